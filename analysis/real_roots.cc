#include "analysis/real_roots.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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
// Coefficient by coefficient, lowest first: for each sign the last nonzero
// coefficient may have had (none, -, +), the fewest and most changes up to
// there; kImpossible where it cannot be.
template <typename T>
class SignChangeCount {
 public:
  void Add(const Bounded<T>& coefficient) {
    if (coefficient.KnownZero()) return;
    const bool canBeNegative = !coefficient.KnownPositive(), canBePositive = !coefficient.KnownNegative();
    const bool canBeZero = canBeNegative && canBePositive;
    int nextLeast[3], nextMost[3];
    for (int s = 0; s < 3; ++s) {
      nextLeast[s] = canBeZero && Reachable(s) ? least_[s] : std::numeric_limits<int>::max();
      nextMost[s] = canBeZero && Reachable(s) ? most_[s] : kImpossible;
    }
    for (int to : {1, 2}) {
      if ((to == 1 && !canBeNegative) || (to == 2 && !canBePositive)) continue;
      for (int from = 0; from < 3; ++from) {
        if (!Reachable(from)) continue;
        const int change = from != 0 && from != to ? 1 : 0;
        nextLeast[to] = std::min(nextLeast[to], least_[from] + change);
        nextMost[to] = std::max(nextMost[to], most_[from] + change);
      }
    }
    for (int s = 0; s < 3; ++s) {
      least_[s] = nextMost[s] == kImpossible ? 0 : nextLeast[s];
      most_[s] = nextMost[s];
    }
  }
  Changes Result() const {
    Changes changes{std::numeric_limits<int>::max(), 0};
    for (int s = 0; s < 3; ++s) {
      if (!Reachable(s)) continue;
      changes.least = std::min(changes.least, least_[s]);
      changes.most = std::max(changes.most, most_[s]);
    }
    return changes;
  }

 private:
  static constexpr int kImpossible = std::numeric_limits<int>::min() / 4;
  bool Reachable(int s) const { return most_[s] != kImpossible; }
  int least_[3] = {0, kImpossible, kImpossible}, most_[3] = {0, kImpossible, kImpossible};
};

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

// The sign changes that bound r's roots in (0, 1): those of (1+t)^n r(1/(1+t)),
// its reversal shifted by one. Each pass of the shift leaves one more
// coefficient final, lowest first; unless the `whole` count is asked for,
// the count stops once there are surely two changes or more (the stretch
// is then split, whatever their number).
template <typename T>
Changes DescartesBound(BoundedPoly<T> r, bool whole) {
  std::reverse(r.begin(), r.end());
  SignChangeCount<T> count;
  const size_t n = r.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = n - 1; j-- > i;) r[j] += r[j + 1];
    count.Add(r[i]);
    if (!whole && count.Result().least >= 2) break;
  }
  return count.Result();
}

// The band's x as a polynomial's variable u in [0, 1] (PointOfBand).
struct BandMap {
  RootBand band;
  double scale;
  double X(double u) const {
    if (std::isfinite(band.to)) return band.from + (band.to - band.from) * u;
    return u >= 1 ? INFINITY : band.from + scale * u / (1 - u);
  }
};
double InfiniteBandScale(RootBand band) { return std::max(std::abs(band.from), 1.0); }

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
  Splitter(const BoundedPoly<T>& q, const BandMap& map, double narrowest, bool unknownClusters, const RootFound& found,
           Isolation& result)
      : q_(q), map_(map), narrowest_(narrowest), unknownClusters_(unknownClusters), found_(found), result_(result) {}

  // False once the isolation has given up. `own` is q on the stretch, when
  // its parent made it.
  bool Split(double from, double to, int depth, const BoundedPoly<T>* own = nullptr) {
    if (++stretches_ > kMostStretches) return GiveUp();
    depth_ = depth;
    BoundedPoly<T> made;
    if (!own) made = OnStretch(q_, from, to), own = &made;
    const double x0 = map_.X(from), x1 = map_.X(to);
    const double reach = std::max({std::abs(x0), std::abs(x1), std::numeric_limits<double>::min()});
    const bool narrow = depth >= kDeepestSplit || (std::isfinite(x1) && x1 - x0 <= narrowest_ * reach);
    const Changes changes = DescartesBound(*own, narrow);
    if (changes.most == 0) return true;
    if (changes.least == 1 && changes.most == 1) {
      if (!found_) {
        result_.roots.push_back({x0, x1, true});
        return true;
      }
      if (found_({x0, x1, true})) return true;
      result_.stopped = true;
      return false;
    }
    if (narrow) return Cluster(from, to, changes, true);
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
    if constexpr (HalvesInPlace()) {
      if (middle - from == to - middle && from + 2 * (middle - from) == to) {
        // Halves made from this stretch's own polynomial r: r(v / 2) by
        // exact scalings, r((1 + v) / 2) from that by sums alone. Made
        // afresh from q, each would cost a shift by products.
        BoundedPoly<T> lower = *own;
        for (size_t k = 1; k < lower.size(); ++k) lower[k].Scale2(-static_cast<int>(k));
        const BoundedPoly<T> upper = ShiftedByOne(lower);
        return Split(from, middle, depth + 1, &lower) && Split(middle, to, depth + 1, &upper);
      }
    }
    return Split(from, middle, depth + 1) && Split(middle, to, depth + 1);
  }

 private:
  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  // A stretch too narrow to split, or one whose signs are lost everywhere a
  // split could go. Its roots are decided when its signs are known; where
  // they are not, it may still be taken at a band's end: there the loss
  // stands still to within the bounds (a maximally flat response at DC has
  // a root of many orders there), and its ends and middle are judged. An
  // unknown stretch inside the band asks for more digits, for itself alone.
  bool Cluster(double from, double to, Changes changes, bool narrow) {
    const bool atAnEnd = (from == 0 || to == 1) && to - from <= kNarrowEnd;
    const bool decided = atAnEnd || (narrow && changes.least == changes.most);
    if (!decided && !unknownClusters_) {
      result_.decided = false;
      result_.undecided.push_back({from, to, depth_});
      return true;
    }
    result_.roots.push_back({map_.X(from), map_.X(to), false, !decided});
    return true;
  }
  // Too many stretches: the whole band is asked of more digits.
  // Numbers of many digits: their exponents hold any scaling by halves, and
  // their products cost far more than their sums.
  static constexpr bool HalvesInPlace() { return std::is_same_v<T, VerdictPrecise>; }
  bool GiveUp() {
    result_.decided = false;
    result_.roots.clear();
    result_.undecided.clear();
    return false;
  }
  const BoundedPoly<T>& q_;
  const BandMap& map_;
  double narrowest_;
  bool unknownClusters_;
  const RootFound& found_;
  Isolation& result_;
  int stretches_ = 0;
  int depth_ = 0;
};

// The number of fewest binary digits strictly between a and b (a < b):
// the multiple of the largest power of two that one lies between them;
// NaN where no double does.
double SimplestBetween(double a, double b) {
  if (a < 0 && b > 0) return 0;
  if (b <= 0) return -SimplestBetween(-b, -a);
  for (int exponent = std::ilogb(b) + 1;; --exponent) {
    const double step = std::ldexp(1.0, exponent);
    const bool belowAnUlp = step < std::abs(a) * std::numeric_limits<double>::epsilon();
    if (belowAnUlp || step < std::numeric_limits<double>::denorm_min()) return std::numeric_limits<double>::quiet_NaN();
    const double candidate = (std::floor(a / step) + 1) * step;
    if (candidate > a && candidate < b) return candidate;
  }
}

// A chord's point is kept this share of the width a narrowing ends at
// away from the bracket's ends.
constexpr double kNearEnd = 0.5;

// The points a narrowing tries, from the values at the bracket's ends: the
// chord's zero, with a halving after every two chord steps that did not
// halve the bracket between them, and only halvings once a chord's point
// has lost its sign.
class FalsePosition {
 public:
  FalsePosition(double atFrom, double atTo) : atFrom_(atFrom), atTo_(atTo) {}

  // `least`: the step below which the chord's point is taken at that
  // distance from the end it nears, so that a root within it of an end is
  // closed in one step rather than by halvings from the other end (the
  // chord's point rounds to the end there, and the end beyond never moves).
  double Next(double from, double to, double least) const {
    const double middle = from + (to - from) / 2;
    if (bisecting_ || halveNext_) return middle;
    const double span = atTo_ - atFrom_;
    if (!(std::isfinite(span) && span != 0 && std::isfinite(atFrom_))) return middle;
    double at = from - atFrom_ * ((to - from) / span);
    if (to - from > 2 * least) at = std::clamp(at, from + least, to - least);
    return at > from && at < to ? at : middle;
  }
  // One end moved to the point tried, where p is `value`; the bracket was
  // `before` wide and is `after`.
  void Moved(bool fromMoved, double value, double before, double after) {
    if (halveNext_) {
      halveNext_ = false;
      steps_ = 0;
    } else if (!bisecting_) {
      if (steps_ == 0) pairStart_ = before;
      if (++steps_ == kChordSteps) steps_ = 0, halveNext_ = after > pairStart_ / 2;
    }
    // The Illinois rule: an end kept twice has its value halved.
    (fromMoved ? atFrom_ : atTo_) = value;
    if (lastMoved_ == (fromMoved ? kFrom : kTo)) (fromMoved ? atTo_ : atFrom_) /= 2;
    lastMoved_ = fromMoved ? kFrom : kTo;
  }
  bool Bisecting() const { return bisecting_; }
  void Bisect() { bisecting_ = true; }

 private:
  static constexpr int kChordSteps = 2;
  enum Side { kNone, kFrom, kTo };
  double atFrom_, atTo_;
  bool bisecting_ = false, halveNext_ = false;
  int steps_ = 0;
  double pairStart_ = 0;
  Side lastMoved_ = kNone;
};

}  // namespace

double PointOfBand(RootBand band, double u) { return BandMap{band, InfiniteBandScale(band)}.X(u); }

template <typename T>
int SignAt(const BoundedPoly<T>& p, double x) {
  return SignOf(Evaluate(p, Bounded<T>(T(x))));
}

template <typename T>
Isolation IsolateRoots(const BoundedPoly<T>& p, RootBand band, double narrowest, bool unknownClusters,
                       const std::vector<BandStretch>* within, const RootFound& found) {
  Isolation result;
  BoundedPoly<T> trimmed = p;
  DropKnownZeros(trimmed);
  if (trimmed.size() <= 1 || !(band.to > band.from)) return result;
  const BandMap map{band, InfiniteBandScale(band)};
  const BoundedPoly<T> q = OnUnitInterval(trimmed, map);
  Splitter<T> splitter(q, map, narrowest, unknownClusters, found, result);
  if (!within) {
    splitter.Split(0.0, 1.0, 0);
  } else {
    for (const BandStretch& stretch : *within) {
      if (!splitter.Split(stretch.from, stretch.to, stretch.depth)) break;
    }
  }
  std::sort(result.roots.begin(), result.roots.end(),
            [](const RootInterval& a, const RootInterval& b) { return a.from < b.from; });
  return result;
}

namespace {

// The narrowing of a simple root's bracket by false position, until it is
// `narrowest` wide (relative) or p's sign is lost at a point it tries;
// `below` is p's sign at its lower end, where p is `atFrom`, and `atTo` at
// its upper one. Where the sign is lost, with `closeInOnLoss`, the bracket
// is halved from there on, and closed in on from both sides around its
// middle while the quarters still have their signs; without, it ends.
template <typename T>
RootInterval NarrowedByChords(const BoundedPoly<T>& p, RootInterval root, double narrowest, int below, double atFrom,
                              double atTo, bool closeInOnLoss) {
  FalsePosition chord{atFrom, atTo};
  const int above = -below;
  while (root.to - root.from > narrowest * std::max(std::abs(root.from), std::abs(root.to))) {
    const double width = root.to - root.from;
    const double least = kNearEnd * narrowest * std::max(std::abs(root.from), std::abs(root.to));
    const double next = chord.Next(root.from, root.to, least);
    if (!(next > root.from && next < root.to)) break;
    if (const Bounded<T> value = Evaluate(p, Bounded<T>(T(next))); const int sign = SignOf(value)) {
      const bool fromMoves = sign == below;
      (fromMoves ? root.from : root.to) = next;
      chord.Moved(fromMoves, Arithmetic<T>::ToDouble(value.value), width, root.to - root.from);
      continue;
    }
    if (!closeInOnLoss) break;
    if (!chord.Bisecting()) {
      // The chord's point lies where p's sign is lost: the halving from here on.
      chord.Bisect();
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

// The narrowing of the same bracket by halvings at the simplest binary
// fraction inside it, to `narrowest` (relative), where p's sign is known
// to be `below` up to known.from and `above` from known.to on (p's one
// root lies between them); where a point's sign is lost, the bracket is
// closed in on from both sides while its quarters have theirs.
template <typename T>
RootInterval NarrowedByHalvings(const BoundedPoly<T>& p, RootInterval root, double narrowest, int below, int above,
                                const RootInterval& known) {
  const auto signAt = [&](double x) {
    if (x <= known.from) return below;
    if (x >= known.to) return above;
    return SignAt(p, x);
  };
  while (root.to - root.from > narrowest * std::max(std::abs(root.from), std::abs(root.to))) {
    const double width = root.to - root.from;
    const double next = SimplestBetween(root.from, root.to);
    if (!(next > root.from && next < root.to)) break;
    if (const int sign = signAt(next)) {
      (sign == below ? root.from : root.to) = next;
      continue;
    }
    const double lower = root.from + width / 4, upper = root.to - width / 4;
    const int lowerSign = signAt(lower), upperSign = signAt(upper);
    if (lowerSign == below) root.from = lower;
    if (upperSign == above) root.to = upper;
    if (lowerSign != below && upperSign != above) break;
  }
  return root;
}

}  // namespace

template <typename T>
RootInterval NarrowRoot(const BoundedPoly<T>& p, RootInterval root, double narrowest) {
  if (!root.simple) return root;
  const Bounded<T> atFrom = Evaluate(p, Bounded<T>(T(root.from)));
  const int below = SignOf(atFrom);
  if (!std::isfinite(root.to)) {
    // A root beyond every finite end: bracketed by doubling.
    double end = std::max(2 * std::abs(root.from), 1.0);
    while (std::isfinite(end) && SignAt(p, end) == below) end *= 2;
    if (!std::isfinite(end)) return root;
    root.to = end;
  }
  const Bounded<T> atTo = Evaluate(p, Bounded<T>(T(root.to)));
  const int above = SignOf(atTo);
  if (below == 0 || above == 0 || below == above) return root;
  // A simple root is closed in on in a few evaluations rather than fifty
  // halvings; only the signs decide which end moves, so it never leaves.
  // In many digits the bracket ends where halvings at the simplest binary
  // fraction inside it would end: its points rest on signs alone, which
  // MPFR's digits and the cross builds' share, and not on where the bracket
  // began (a stretch isolated in fewer digits or more), so that every
  // platform narrows a root to the same bracket. The chords go first there
  // too, and each halving's point that lies outside the bracket they left
  // has its sign from them (p has one root inside), not from p again.
  const double atFromValue = Arithmetic<T>::ToDouble(atFrom.value), atToValue = Arithmetic<T>::ToDouble(atTo.value);
  if constexpr (std::is_same_v<T, VerdictPrecise>) {
    const RootInterval known = NarrowedByChords(p, root, narrowest, below, atFromValue, atToValue, false);
    return NarrowedByHalvings(p, root, narrowest, below, above, known);
  } else {
    return NarrowedByChords(p, root, narrowest, below, atFromValue, atToValue, true);
  }
}

template Isolation IsolateRoots(const BoundedPoly<double>&, RootBand, double, bool, const std::vector<BandStretch>*,
                                const RootFound&);
template Isolation IsolateRoots(const BoundedPoly<DoubleDouble>&, RootBand, double, bool,
                                const std::vector<BandStretch>*, const RootFound&);
template Isolation IsolateRoots(const BoundedPoly<VerdictPrecise>&, RootBand, double, bool,
                                const std::vector<BandStretch>*, const RootFound&);
template RootInterval NarrowRoot(const BoundedPoly<double>&, RootInterval, double);
template RootInterval NarrowRoot(const BoundedPoly<DoubleDouble>&, RootInterval, double);
template RootInterval NarrowRoot(const BoundedPoly<VerdictPrecise>&, RootInterval, double);
template int SignAt(const BoundedPoly<double>&, double);
template int SignAt(const BoundedPoly<DoubleDouble>&, double);
template int SignAt(const BoundedPoly<VerdictPrecise>&, double);

}  // namespace ladder::analysis
