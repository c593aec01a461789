#include "analysis/real_roots.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ladder::analysis {
namespace {

// Bisection stops here at the latest: the band's own variable u in [0, 1]
// is split at multiples of 2^-52, which a double holds exactly, so that the
// stretches tile the band without a gap or an overlap.
constexpr int kDeepestSplit = 48;

// The fewest and the most sign changes the coefficients can have, each
// coefficient whose sign is not known taken as either sign or as zero.
struct Changes {
  int least = 0, most = 0;
};
template <typename T>
Changes SignChanges(const BoundedPoly<T>& c) {
  // For each sign the last nonzero coefficient may have had (none, -, +):
  // the fewest and most changes up to here; kImpossible where it cannot be.
  constexpr int kImpossible = std::numeric_limits<int>::min() / 4;
  int least[3] = {0, kImpossible, kImpossible}, most[3] = {0, kImpossible, kImpossible};
  const auto reachable = [&](int s) { return most[s] != kImpossible; };
  for (const Bounded<T>& coefficient : c) {
    if (coefficient.KnownZero()) continue;
    const bool canBeNegative = !coefficient.KnownPositive(), canBePositive = !coefficient.KnownNegative();
    const bool canBeZero = canBeNegative && canBePositive;
    int nextLeast[3], nextMost[3];
    for (int s = 0; s < 3; ++s) {
      nextLeast[s] = canBeZero && reachable(s) ? least[s] : std::numeric_limits<int>::max();
      nextMost[s] = canBeZero && reachable(s) ? most[s] : kImpossible;
    }
    for (int to : {1, 2}) {
      if ((to == 1 && !canBeNegative) || (to == 2 && !canBePositive)) continue;
      for (int from = 0; from < 3; ++from) {
        if (!reachable(from)) continue;
        const int change = from != 0 && from != to ? 1 : 0;
        nextLeast[to] = std::min(nextLeast[to], least[from] + change);
        nextMost[to] = std::max(nextMost[to], most[from] + change);
      }
    }
    for (int s = 0; s < 3; ++s) {
      least[s] = nextMost[s] == kImpossible ? 0 : nextLeast[s];
      most[s] = nextMost[s];
    }
  }
  Changes changes{std::numeric_limits<int>::max(), 0};
  for (int s = 0; s < 3; ++s) {
    if (!reachable(s)) continue;
    changes.least = std::min(changes.least, least[s]);
    changes.most = std::max(changes.most, most[s]);
  }
  return changes;
}

// q(from + (to - from) v) for v in [0, 1]: the stretch's own polynomial.
template <typename T>
BoundedPoly<T> OnStretch(const BoundedPoly<T>& q, double from, double to) {
  BoundedPoly<T> r = Shifted(q, Bounded<T>(T(from)));
  const Bounded<T> width = Bounded<T>(T(to)) - Bounded<T>(T(from));
  Bounded<T> power(T(1));
  for (Bounded<T>& c : r) {
    c = c * power;
    power = power * width;
  }
  return r;
}

// The sign changes that bound r's roots in (0, 1): those of (1+t)^n r(1/(1+t)).
template <typename T>
Changes DescartesBound(BoundedPoly<T> r) {
  std::reverse(r.begin(), r.end());
  return SignChanges(Shifted(r, Bounded<T>(T(1))));
}

// The band's x as a polynomial's variable u in [0, 1]: x = from + (to - from) u
// on a finite band, x = from + scale u / (1 - u) on one that reaches infinity.
struct BandMap {
  RootBand band;
  double scale;
  double X(double u) const {
    if (std::isfinite(band.to)) return band.from + (band.to - band.from) * u;
    return u >= 1 ? INFINITY : band.from + scale * u / (1 - u);
  }
};

template <typename T>
BoundedPoly<T> OnUnitInterval(BoundedPoly<T> p, const BandMap& map) {
  DropKnownZeros(p);
  BoundedPoly<T> s = Shifted(p, Bounded<T>(T(map.band.from)));
  if (std::isfinite(map.band.to)) {
    // (to - from) may round: its bound is carried, and the band's ends
    // themselves are judged directly by every caller.
    const Bounded<T> width = Bounded<T>(T(map.band.to)) - Bounded<T>(T(map.band.from));
    Bounded<T> power(T(1));
    for (Bounded<T>& c : s) {
      c = c * power;
      power = power * width;
    }
    return s;
  }
  // (1 - u)^n s(scale u / (1 - u)) = sum of s_k scale^k u^k (1 - u)^(n - k).
  const size_t n = s.size();
  BoundedPoly<T> q(n);
  const Bounded<T> scale(T(map.scale));
  Bounded<T> power(T(1));
  for (size_t k = 0; k < n; ++k) {
    const Bounded<T> term = s[k] * power;
    power = power * scale;
    if (term.KnownZero()) continue;
    // u^k (1 - u)^(n-1-k), its binomial coefficients made in T, where
    // they are exact for every degree a ladder has.
    const size_t m = n - 1 - k;
    Bounded<T> binomial(T(1));
    for (size_t j = 0; j <= m; ++j) {
      q[k + j] += term * (j % 2 ? -binomial : binomial);
      using Error = typename Bounded<T>::Error;
      T next = binomial.value * T(static_cast<double>(m - j)) / T(static_cast<double>(j + 1));
      Error error = binomial.error * Error(static_cast<double>(m - j)) / Error(static_cast<double>(j + 1)) +
                    Arithmetic<T>::Size(next) * Arithmetic<T>::UnitRoundoff() * Error(4);
      binomial = {std::move(next), std::move(error)};
    }
  }
  return q;
}

template <typename T>
int SignOf(const Bounded<T>& v) {
  return v.KnownPositive() ? 1 : v.KnownNegative() ? -1 : 0;
}

// Where the doubles' bounds leave signs unknown, a stretch may split into
// many stretches that each stay unknown: past this many the isolation
// stops and says it could not decide, so that more digits are asked for at
// once rather than after an endless search.
constexpr int kMostStretches = 4000;
// A stretch at a band's end whose signs are lost is taken as it is only
// when it is at most this share of the band.
constexpr double kNarrowEnd = 0x1p-20;

template <typename T>
class Splitter {
 public:
  Splitter(const BoundedPoly<T>& q, const BandMap& map, double narrowest, bool unknownClusters, Isolation& result)
      : q_(q), map_(map), narrowest_(narrowest), unknownClusters_(unknownClusters), result_(result) {}

  // False once the isolation has given up.
  bool Split(double from, double to, int depth) {
    if (++stretches_ > kMostStretches) return GiveUp();
    const Changes changes = DescartesBound(OnStretch(q_, from, to));
    if (changes.most == 0) return true;
    const double x0 = map_.X(from), x1 = map_.X(to);
    if (changes.least == 1 && changes.most == 1) {
      result_.roots.push_back({x0, x1, true});
      return true;
    }
    const double reach = std::max({std::abs(x0), std::abs(x1), std::numeric_limits<double>::min()});
    if (depth >= kDeepestSplit || (std::isfinite(x1) && x1 - x0 <= narrowest_ * reach)) return Cluster(from, to, changes, true);
    // Split where q's sign is known, so that no root hides on the split.
    const double width = to - from;
    double middle = NaN;
    for (double share : {0.5, 0.375, 0.625}) {
      const double at = from + width * share;
      if (SignOf(Evaluate(q_, Bounded<T>(T(at)))) != 0) {
        middle = at;
        break;
      }
    }
    if (std::isnan(middle)) return Cluster(from, to, changes, false);
    return Split(from, middle, depth + 1) && Split(middle, to, depth + 1);
  }

 private:
  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  // A stretch too narrow to split, or one whose signs are lost everywhere a
  // split could go. Its roots are decided when its signs are known; where
  // they are not, it may still be taken at a band's end: there the loss
  // stands still to within the bounds (a maximally flat response at DC has
  // a root of many orders there), and its ends and middle are judged. An
  // unknown stretch inside the band asks for more digits.
  bool Cluster(double from, double to, Changes changes, bool narrow) {
    const bool atAnEnd = (from == 0 || to == 1) && to - from <= kNarrowEnd;
    const bool decided = atAnEnd || (narrow && changes.least == changes.most);
    if (!decided && !unknownClusters_) return GiveUp();
    result_.roots.push_back({map_.X(from), map_.X(to), false, !decided});
    return true;
  }
  bool GiveUp() {
    result_.decided = false;
    return false;
  }
  const BoundedPoly<T>& q_;
  const BandMap& map_;
  double narrowest_;
  bool unknownClusters_;
  Isolation& result_;
  int stretches_ = 0;
};

}  // namespace

template <typename T>
int SignAt(const BoundedPoly<T>& p, double x) {
  return SignOf(Evaluate(p, Bounded<T>(T(x))));
}

template <typename T>
Isolation IsolateRoots(const BoundedPoly<T>& p, RootBand band, double narrowest, bool unknownClusters) {
  Isolation result;
  BoundedPoly<T> trimmed = p;
  DropKnownZeros(trimmed);
  if (trimmed.size() <= 1 || !(band.to > band.from)) return result;
  const BandMap map{band, std::max(std::abs(band.from), 1.0)};
  const BoundedPoly<T> q = OnUnitInterval(trimmed, map);
  Splitter<T>(q, map, narrowest, unknownClusters, result).Split(0.0, 1.0, 0);
  std::sort(result.roots.begin(), result.roots.end(),
            [](const RootInterval& a, const RootInterval& b) { return a.from < b.from; });
  return result;
}

template <typename T>
RootInterval NarrowRoot(const BoundedPoly<T>& p, RootInterval root, double narrowest) {
  if (!root.simple) return root;
  const int below = SignAt(p, root.from);
  if (!std::isfinite(root.to)) {
    // A root beyond every finite end: bracketed by doubling.
    double end = std::max(2 * std::abs(root.from), 1.0);
    while (std::isfinite(end) && SignAt(p, end) == below) end *= 2;
    if (!std::isfinite(end)) return root;
    root.to = end;
  }
  const int above = SignAt(p, root.to);
  if (below == 0 || above == 0 || below == above) return root;
  while (root.to - root.from > narrowest * std::max(std::abs(root.from), std::abs(root.to))) {
    const double width = root.to - root.from, middle = root.from + width / 2;
    if (middle <= root.from || middle >= root.to) break;
    if (const int sign = SignAt(p, middle); sign != 0) {
      (sign == below ? root.from : root.to) = middle;
      continue;
    }
    // The root lies where p's sign is lost, around the middle: closed in
    // on from both sides while the quarters still have theirs.
    const double lower = root.from + width / 4, upper = root.to - width / 4;
    const int lowerSign = SignAt(p, lower), upperSign = SignAt(p, upper);
    if (lowerSign == below) root.from = lower;
    if (upperSign == above) root.to = upper;
    if (lowerSign != below && upperSign != above) break;
  }
  return root;
}

template Isolation IsolateRoots(const BoundedPoly<double>&, RootBand, double, bool);
template Isolation IsolateRoots(const BoundedPoly<DoubleDouble>&, RootBand, double, bool);
template Isolation IsolateRoots(const BoundedPoly<VerdictPrecise>&, RootBand, double, bool);
template RootInterval NarrowRoot(const BoundedPoly<double>&, RootInterval, double);
template RootInterval NarrowRoot(const BoundedPoly<DoubleDouble>&, RootInterval, double);
template RootInterval NarrowRoot(const BoundedPoly<VerdictPrecise>&, RootInterval, double);
template int SignAt(const BoundedPoly<double>&, double);
template int SignAt(const BoundedPoly<DoubleDouble>&, double);
template int SignAt(const BoundedPoly<VerdictPrecise>&, double);

}  // namespace ladder::analysis
