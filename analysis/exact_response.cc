#include "analysis/exact_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <type_traits>

#include "analysis/bounded.h"
#include "analysis/portable_math.h"
#include "analysis/real_roots.h"

namespace ladder::analysis {

// The digits asked for when doubles and their pairs cannot decide: the
// polynomials' degree is twice the ladder's reactive elements, and a
// degree of d asks for about 1.6 d digits (an order-15 band-pass cauer's
// 73 for its derivative's numerator takes more than 40, and 120 hold it),
// then the most there is, which the cross builds' fixed precision also
// has, so that a ladder one platform can judge every platform judges.
struct PreciseStages {
  unsigned digits[2];
};
constexpr unsigned kLeastPreciseDigits = 40;
// The most the verdicts ask for: VerdictDigits of the cross builds.
constexpr unsigned kMostPreciseDigits = 600;
PreciseStages StagesFor(size_t reactive) {
  const unsigned first = std::clamp(static_cast<unsigned>(3.2 * static_cast<double>(reactive)), kLeastPreciseDigits,
                                    kMostPreciseDigits / 2);
  return {{first, kMostPreciseDigits}};
}

struct ExactResponse::Shared {
  LadderChain chain;
  PartQ q;
  double sourceOhms, loadOhms;
  PreciseStages stages;
};

namespace {

// An extreme whose bracket is still this wide (relative) once the sign of
// the derivative's numerator is no longer known inside it is found on the
// loss itself, by golden sections.
constexpr double kPolishedWidth = 1e-10;
// Roots are isolated to stretches this narrow (relative to x): a tenth of
// the finest feature the verdicts' highest Q leaves (1/Q of a frequency).
constexpr double kNarrowestRoot = 1e-13;
constexpr int kMostGoldenRounds = 80;
// Two notches closer than this share of their frequency are one: arms
// tuned alike, to the value files' 8 digits.
constexpr double kSameNotch = 1e-7;

// The frequency scale and the impedance scale the polynomials are made on,
// so that their coefficients lie near 1 for any ladder: w0 is the
// geometric mean of the element's own frequencies (R/L and 1/RC).
struct Scale {
  double w0 = 1, ohms = 1;
  double X(double hz) const {
    const double w = 2 * std::numbers::pi * hz / w0;
    return w * w;
  }
  double Hz(double x) const { return std::sqrt(x) * w0 / (2 * std::numbers::pi); }
};

// w0 is the power of two nearest the geometric mean of the elements' own
// frequencies: found from their binary exponents alone, so that every
// platform scales, and so rounds, alike.
Scale ScaleOf(const LadderChain& chain, std::span<const double> values, double sourceOhms) {
  Scale scale;
  scale.ohms = sourceOhms > 0 ? sourceOhms : 1;
  long exponents = 0, count = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = std::abs(values[i]);
    if (v == 0 || chain.kinds[i] == ElementKind::kResistor) continue;
    const double own = chain.kinds[i] == ElementKind::kInductor ? scale.ohms / v : 1 / (scale.ohms * v);
    if (!(std::isfinite(own) && own > 0)) continue;
    exponents += std::ilogb(own);
    ++count;
  }
  if (count > 0) scale.w0 = std::ldexp(1.0, static_cast<int>(std::lround(static_cast<double>(exponents) / count)));
  return scale;
}

// The series resistance of a coil and the parallel conductance of a
// capacitor of the part Q's, in ohms and siemens.
double CoilLossOhms(const PartQ& q, double henry) {
  return q.coil > 0 ? 2 * std::numbers::pi * q.hz * henry / q.coil : 0;
}
double CapacitorLossSiemens(const PartQ& q, double farad) {
  return q.capacitor > 0 ? 2 * std::numbers::pi * q.hz * farad / q.capacitor : 0;
}

// No coil or capacitor has a Q above this (a superconducting cavity's is
// some 1e11): the verdicts take a part the request gives no Q for with
// this one, at the ladder's own frequency. A lossless ladder's response
// holds features no part can show: the arms of a band-stop cauer that
// resonate together to the value files' 8 digits leave a spike of
// transmission some 1e-17 of its frequency wide, which this Q smooths
// away (a Q of 1e14 leaves some of it), while it moves any loss of the
// ladder by about a nanodecibel and a spike of standard parts' detuning (a
// millionth of the frequency and more) by a thousandth of a decibel at most.
constexpr double kHighestQ = 1e12;

PartQ WithLeastLosses(PartQ q, const Scale& scale) {
  if (q.coil > 0 && q.capacitor > 0) return q;
  if (!(q.hz > 0)) q.hz = scale.w0 / (2 * std::numbers::pi);
  if (!(q.coil > 0)) q.coil = kHighestQ;
  if (!(q.capacitor > 0)) q.capacitor = kHighestQ;
  return q;
}

// 10 log10 of a power ratio, the same bits on every platform.
double DecibelsOf(double ratio) {
  if (std::isinf(ratio)) return ratio > 0 ? INFINITY : -INFINITY;
  if (!(ratio > 0)) return -INFINITY;
  return std::isnormal(ratio) ? portable::PowerDb(ratio) : 10 * std::log10(ratio);
}

// a * b / c in T, its two roundings bounded.
template <typename T>
Bounded<T> Normalised(double a, double b, double c) {
  return Bounded<T>::Rounded(T(a) * T(b) / T(c), 4);
}

// Z = p / q, polynomials in the scaled s.
template <typename T>
struct Impedance {
  BoundedPoly<T> p, q;
};

template <typename T>
Impedance<T> ElementImpedance(ElementKind kind, double value, const PartQ& q, const Scale& scale) {
  const Bounded<T> one(T(1));
  switch (kind) {
    case ElementKind::kResistor:
      return {{Normalised<T>(value, 1, scale.ohms)}, {one}};
    case ElementKind::kInductor:
      return {{Normalised<T>(CoilLossOhms(q, value), 1, scale.ohms), Normalised<T>(value, scale.w0, scale.ohms)}, {one}};
    case ElementKind::kCapacitor:
      break;
  }
  return {{one}, {Normalised<T>(CapacitorLossSiemens(q, value), scale.ohms, 1), Normalised<T>(value, scale.w0 * scale.ohms, 1)}};
}

// The polynomials of one ladder in T: |S21|^2 = n(x) / d(x), and each arm's
// polynomial whose roots are its zeros of transmission (a series arm's
// poles, a shunt arm's zeros of impedance).
template <typename T>
struct Polynomials {
  BoundedPoly<T> n, d;
  std::vector<BoundedPoly<T>> armZeros;
};

// |p(jw)|^2 as a polynomial in x = w^2: p = E(s^2) + s O(s^2) gives
// E(-x)^2 + x O(-x)^2.
template <typename T>
BoundedPoly<T> SquaredMagnitude(const BoundedPoly<T>& p) {
  BoundedPoly<T> even, odd;
  for (size_t k = 0; k < p.size(); ++k) {
    const Bounded<T> c = (k / 2) % 2 ? -p[k] : p[k];
    (k % 2 ? odd : even).push_back(c);
  }
  BoundedPoly<T> oddSquared = Multiply(odd, odd);
  oddSquared.insert(oddSquared.begin(), Bounded<T>());
  BoundedPoly<T> result = Add(Multiply(even, even), oddSquared);
  DropKnownZeros(result);
  return result;
}

template <typename T>
Polynomials<T> PolynomialsOf(const LadderChain& chain, std::span<const double> values,
                             const PartQ& q, double sourceOhms, double loadOhms, const Scale& scale) {
  std::vector<Impedance<T>> z;
  z.reserve(chain.parts.size());
  for (const LadderChain::Part& part : chain.parts) {
    if (part.join == LadderChain::Part::Join::kElement) {
      const size_t e = static_cast<size_t>(part.element);
      z.push_back(ElementImpedance<T>(chain.kinds[e], values[e], q, scale));
      continue;
    }
    const Impedance<T>& a = z[static_cast<size_t>(part.first)];
    const Impedance<T>& b = z[static_cast<size_t>(part.second)];
    BoundedPoly<T> cross = Add(Multiply(a.p, b.q), Multiply(b.p, a.q));
    if (part.join == LadderChain::Part::Join::kSeries) {
      z.push_back({std::move(cross), Multiply(a.q, b.q)});
    } else {
      z.push_back({Multiply(a.p, b.p), std::move(cross)});
    }
  }
  // The chain matrix [[A, B], [C, D]] times the product of the arms'
  // denominators, which is the transmission's numerator.
  const Bounded<T> one(T(1));
  BoundedPoly<T> a{one}, b, c, d{one}, numerator{one};
  Polynomials<T> result;
  for (const LadderChain::Arm& arm : chain.arms) {
    const Impedance<T>& arm_z = z[static_cast<size_t>(arm.part)];
    if (arm.series) {
      // [[q, p], [0, q]]
      BoundedPoly<T> b2 = Add(Multiply(a, arm_z.p), Multiply(b, arm_z.q));
      BoundedPoly<T> d2 = Add(Multiply(c, arm_z.p), Multiply(d, arm_z.q));
      a = Multiply(a, arm_z.q), c = Multiply(c, arm_z.q), b = std::move(b2), d = std::move(d2);
      numerator = Multiply(numerator, arm_z.q);
      result.armZeros.push_back(arm_z.q);
    } else {
      // [[p, 0], [q, p]]
      BoundedPoly<T> a2 = Add(Multiply(a, arm_z.p), Multiply(b, arm_z.q));
      BoundedPoly<T> c2 = Add(Multiply(c, arm_z.p), Multiply(d, arm_z.q));
      b = Multiply(b, arm_z.p), d = Multiply(d, arm_z.p), a = std::move(a2), c = std::move(c2);
      numerator = Multiply(numerator, arm_z.p);
      result.armZeros.push_back(arm_z.p);
    }
  }
  // S21 = 2 sqrt(Rs RL) numerator / (A RL + B + C Rs RL + D Rs), on the impedance scale.
  const Bounded<T> rs = Normalised<T>(sourceOhms, 1, scale.ohms), rl = Normalised<T>(loadOhms, 1, scale.ohms);
  const BoundedPoly<T> denominator =
      Add(Add(Scaled(a, rl), b), Add(Scaled(c, rs * rl), Scaled(d, rs)));
  result.n = Scaled(SquaredMagnitude(numerator), Bounded<T>(T(4)) * rs * rl);
  result.d = SquaredMagnitude(denominator);
  return result;
}

// N'D - ND': its roots are where the loss 10 log10(D/N) stands still.
// Its coefficient of x^k is the sum of (i - j) n_i d_j over i + j = k + 1,
// made so: the terms with i = j, which the two products would each give
// and cancel only to their roundings, are left out, so that the leading
// coefficient of a response with a finite loss at infinity (deg N = deg D)
// is the zero it is, and no root seems to hide at infinity.
template <typename T>
BoundedPoly<T> StationaryNumerator(const Polynomials<T>& poly) {
  const BoundedPoly<T>& n = poly.n;
  const BoundedPoly<T>& d = poly.d;
  if (n.size() + d.size() < 3) return {};
  BoundedPoly<T> r(n.size() + d.size() - 2);
  for (size_t i = 0; i < n.size(); ++i) {
    if (n[i].KnownZero()) continue;
    for (size_t j = 0; j < d.size(); ++j) {
      if (i == j || d[j].KnownZero()) continue;
      const double weight = static_cast<double>(i) - static_cast<double>(j);
      r[i + j - 1] += n[i] * d[j] * Bounded<T>(T(weight));
    }
  }
  DropKnownZeros(r);
  return r;
}

// The loss at x as its polynomials' bounds allow it to be known, in dB.
struct LossRange {
  double low, high;
};
// A loss is held once its range is this narrow: a nanodecibel.
constexpr double kHeldDb = 1e-9;

// p(x) for x <= 1, and x^-deg p(x) = reversed p at 1/x beyond, where
// the powers of x would leave a double's range: the ratio of two such
// values is the ratio of the polynomials times x^(deg d - deg n).
template <typename T>
Bounded<T> Reduced(const BoundedPoly<T>& p, const Bounded<T>& x, const Bounded<T>& inverse, bool beyondOne) {
  return beyondOne ? EvaluateReversed(p, inverse) : Evaluate(p, x);
}

template <typename T>
LossRange LossFrom(const Polynomials<T>& poly, double x) {
  const bool beyondOne = x > 1;
  const Bounded<T> at{T(x)};
  // 1/x rounds once; what it moves is a frequency by an ulp, which no
  // figure shows.
  const Bounded<T> inverse = beyondOne ? Bounded<T>(T(1) / T(x)) : Bounded<T>();
  const Bounded<T> n = Reduced(poly.n, at, inverse, beyondOne), d = Reduced(poly.d, at, inverse, beyondOne);
  if (n.KnownZero()) return {INFINITY, INFINITY};
  // x^(deg d - deg n) in decibels, where the reversed polynomials were taken.
  const double powerDb = beyondOne ? static_cast<double>(static_cast<long>(poly.d.size()) -
                                                         static_cast<long>(poly.n.size())) *
                                         DecibelsOf(x)
                                   : 0;
  const auto db = [powerDb](const T& over, const T& under) -> double {
    if (!(under > T(0))) return INFINITY;
    if (!(over > T(0))) return -INFINITY;
    return DecibelsOf(Arithmetic<T>::ToDouble(over / under)) + powerDb;
  };
  return {db(d.value - T(d.error), n.value + T(n.error)), db(d.value + T(d.error), n.value - T(n.error))};
}

// The most |p| reaches over [from, to], and the least |p(from)| less
// what the rest of its Taylor form can take away (at most 0 where that
// may reach zero): bounds from the coefficients about `from`.
template <typename T>
std::pair<long double, long double> MagnitudeBounds(const BoundedPoly<T>& p, double from, double to) {
  const BoundedPoly<T> s = Shifted(p, Bounded<T>(T(from)));
  const long double h = static_cast<long double>(to - from) * (1 + 0x1p-50L);
  long double power = 1, most = 0, rest = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    const long double size = static_cast<long double>(Arithmetic<T>::Size(s[k].value)) + s[k].error;
    most += size * power;
    if (k > 0) rest += size * power;
    power *= h;
  }
  const long double first =
      s.empty() ? 0 : static_cast<long double>(Arithmetic<T>::Size(s[0].value)) - s[0].error * 2;
  return {most * (1 + 0x1p-40L), std::max(0.0L, (first - rest) * (1 - 0x1p-40L))};
}

// What a stretch of unknown signs can hold: the least loss it can have
// (for a least-loss verdict) or the most (for a largest-loss one).
template <typename T>
double LossBoundOver(const Polynomials<T>& poly, double from, double to, bool largest) {
  if (!std::isfinite(to)) return largest ? INFINITY : -INFINITY;
  const auto [nMost, nLeast] = MagnitudeBounds(poly.n, from, to);
  const auto [dMost, dLeast] = MagnitudeBounds(poly.d, from, to);
  if (largest) return nLeast > 0 ? DecibelsOf(static_cast<double>(dMost / nLeast)) : INFINITY;
  return dLeast > 0 && nMost > 0 ? DecibelsOf(static_cast<double>(dLeast / nMost)) : -INFINITY;
}

bool HasUnresolved(const Isolation& isolation) {
  return std::any_of(isolation.roots.begin(), isolation.roots.end(), [](const RootInterval& r) { return r.unresolved; });
}

// Whether no point of [from, to] can beat `best`: the stretch's bounds,
// and where they do not settle it, its halves' (to `depth` halvings, and
// `pieces` bounds in all).
template <typename T>
bool CannotBeat(const Polynomials<T>& poly, double from, double to, double best, bool largest, int depth, int& pieces) {
  if (--pieces < 0) return false;
  const double bound = LossBoundOver(poly, from, to, largest);
  if (largest ? bound <= best : bound >= best) return true;
  const double middle = from + (to - from) / 2;
  if (depth == 0 || !(middle > from && middle < to)) return false;
  return CannotBeat(poly, from, middle, best, largest, depth - 1, pieces) &&
         CannotBeat(poly, middle, to, best, largest, depth - 1, pieces);
}
// Halvings of an unresolved stretch, at most: a stretch of 1e-7 of its
// frequency is then bounded in pieces of about 1e-13; and bounds in all.
constexpr int kMostBoundHalvings = 20;
constexpr int kMostBoundPieces = 400;
// The same for a stretch some precision left undecided, before it is
// given to more digits: a few bounds, each costing about what a stretch of
// the isolation does.
constexpr int kMostPruningHalvings = 3;
constexpr int kMostPruningPieces = 8;

// Calls `step` in doubles, in double-doubles, then in each of the stages'
// digits (a fixed precision once), `last` on the final try, until it says
// it is done; Undecidable when no precision does.
template <typename Step>
void InRisingPrecision(const PreciseStages& stages, Step&& step) {
  if (step.template operator()<double>(false)) return;
  if (step.template operator()<DoubleDouble>(false)) return;
  unsigned tried = 0;
  for (size_t i = 0; i < std::size(stages.digits); ++i) {
    WorkingPrecision precision(stages.digits[i]);
    const bool last = i + 1 == std::size(stages.digits) || VerdictDigits() != stages.digits[i];
    if (VerdictDigits() == tried) continue;  // a fixed precision: one try
    tried = VerdictDigits();
    if (step.template operator()<VerdictPrecise>(last)) return;
  }
  throw Undecidable("the ladder's response has roots that cannot be told apart in the analysis's digits: its "
                    "verdicts cannot be found exactly");
}

// Runs `work` in doubles, then in more digits, until its signs are decided.
template <typename Work>
auto Decided(const PreciseStages& stages, Work&& work) {
  decltype(work.template operator()<double>(false)) result;
  InRisingPrecision(stages, [&]<typename T>(bool last) {
    result = work.template operator()<T>(last);
    return result.has_value();
  });
  return *std::move(result);
}

// One ladder's polynomials in each precision, each made when first asked
// for and kept for every later verdict of the same values (a verdict asks
// for the same polynomials again and again: each extreme, each crossing,
// each loss polished). Safe to share between threads.
template <typename T>
class MadeOnce {
 public:
  template <typename Make>
  const T& Get(Make&& make) {
    std::call_once(once_, [&] { made_.emplace(make()); });
    return *made_;
  }

 private:
  std::once_flag once_;
  std::optional<T> made_;
};

template <typename T>
struct PrecisionSlot {
  MadeOnce<Polynomials<T>> polynomials;
  MadeOnce<BoundedPoly<T>> stationary;
};

}  // namespace

struct ExactResponse::Made {
  Made(std::shared_ptr<const Shared> ladder, std::vector<double> elementValues)
      : shared(std::move(ladder)), values(std::move(elementValues)), stages(shared->stages),
        scale(ScaleOf(shared->chain, values, shared->sourceOhms)), q(WithLeastLosses(shared->q, scale)) {}

  std::shared_ptr<const Shared> shared;
  std::vector<double> values;
  PreciseStages stages;
  Scale scale;
  PartQ q;
  PrecisionSlot<double> doubles;
  PrecisionSlot<DoubleDouble> doubleDoubles;
  PrecisionSlot<VerdictPrecise> precise[std::size(PreciseStages{}.digits)];

  // The slot of T at the working precision now set.
  template <typename T>
  PrecisionSlot<T>& Slot() {
    if constexpr (std::is_same_v<T, double>) {
      return doubles;
    } else if constexpr (std::is_same_v<T, DoubleDouble>) {
      return doubleDoubles;
    } else {
      for (size_t i = 0; i + 1 < std::size(precise); ++i) {
        if (stages.digits[i] == VerdictDigits()) return precise[i];
      }
      return precise[std::size(precise) - 1];
    }
  }
  template <typename T>
  const Polynomials<T>& PolynomialsIn() {
    return Slot<T>().polynomials.Get(
        [&] { return PolynomialsOf<T>(shared->chain, values, q, shared->sourceOhms, shared->loadOhms, scale); });
  }
  template <typename T>
  const BoundedPoly<T>& StationaryIn() {
    return Slot<T>().stationary.Get([&] { return StationaryNumerator(PolynomialsIn<T>()); });
  }
};

namespace {

// What one precision found in the stretches of a band it was given, and
// where it could not decide.
template <typename Found>
struct Piece {
  std::vector<Found> found;
  std::vector<BandStretch> undecided;
};

// Runs `work` on a band in doubles, then in more digits, each precision on
// the stretches that those before it left undecided alone (all of the band
// where `work` gave up on it, std::nullopt), until every stretch is decided.
template <typename Found, typename Work>
std::vector<Found> DecidedByStretches(const PreciseStages& stages, Work&& work) {
  std::vector<Found> all;
  std::optional<std::vector<BandStretch>> left;  // none: the whole band
  const auto finished = [&](std::optional<Piece<Found>> piece) {
    if (!piece) return false;
    all.insert(all.end(), piece->found.begin(), piece->found.end());
    if (piece->undecided.empty()) return true;
    left = std::move(piece->undecided);
    return false;
  };
  InRisingPrecision(stages, [&]<typename T>(bool last) {
    return finished(work.template operator()<T>(last, left ? &*left : nullptr));
  });
  return all;
}

// Whether an isolation gave up on the whole band.
bool GaveUp(const Isolation& isolation) { return !isolation.decided && isolation.undecided.empty(); }

// The loss at any x of one ladder, from its polynomials in doubles, and
// in more digits where their bounds hold less than kHeldDb: near two
// resonances a hair apart, the doubles' own products of a coil's and a
// capacitor's reactance keep no digit of the loss.
class LossEvaluator {
 public:
  explicit LossEvaluator(ExactResponse::Made& made) : made_(made) {}

  double AtX(double x) { return *Judged(x, [](LossRange) { return false; }); }

  // The loss at x, in as many digits as it takes; nothing once `beside(range)`
  // says that what is known of it already settles what it is wanted for.
  template <typename Beside>
  std::optional<double> Judged(double x, Beside&& beside) {
    const auto settled = [&](LossRange range) -> std::optional<std::optional<double>> {
      if (range.high - range.low <= kHeldDb || range.low == range.high) return (range.low + range.high) / 2;
      if (beside(range)) return std::optional<double>();
      return std::nullopt;
    };
    if (const auto done = settled(LossFrom(made_.PolynomialsIn<double>(), x))) return *done;
    if (const auto done = settled(LossFrom(made_.PolynomialsIn<DoubleDouble>(), x))) return *done;
    for (unsigned digits : made_.stages.digits) {
      WorkingPrecision precision(digits);
      if (const auto done = settled(LossFrom(made_.PolynomialsIn<VerdictPrecise>(), x))) return *done;
    }
    throw Undecidable("the ladder's loss at " + std::to_string(x) +
                      " (squared, on its own frequency scale) cannot be held in the analysis's digits");
  }

 private:
  ExactResponse::Made& made_;
};

double GoldenExtreme(const std::function<double(double)>& loss, double a, double b, bool largest) {
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  const auto better = [largest](double u, double v) { return largest ? u > v : u < v; };
  double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
  double f1 = loss(x1), f2 = loss(x2);
  for (int round = 0; round < kMostGoldenRounds && b - a > 1e-15 * std::max(std::abs(a), std::abs(b)); ++round) {
    if (better(f1, f2)) {
      b = x2, x2 = x1, f2 = f1, x1 = b - ratio * (b - a), f1 = loss(x1);
    } else {
      a = x1, x1 = x2, f1 = f2, x2 = a + ratio * (b - a), f2 = loss(x2);
    }
  }
  return better(f1, f2) ? x1 : x2;
}

}  // namespace

ExactResponse::ExactResponse(const TwoPortModel& model, PartQ q) {
  std::string why;
  std::optional<LadderChain> chain = ChainOf(model, why);
  if (!chain) throw NotALadder("the network cannot be analysed exactly: " + why);
  size_t reactive = 0;
  for (const Element& e : model.elements) reactive += e.kind != ElementKind::kResistor && e.value != 0;
  auto shared =
      std::make_shared<Shared>(Shared{std::move(*chain), q, model.sourceOhms, model.loadOhms, StagesFor(reactive)});
  shared_ = std::move(shared);
  for (const Element& e : model.elements) values_.push_back(e.value);
  made_ = std::make_shared<Made>(shared_, values_);
}

ExactResponse::ExactResponse(std::shared_ptr<const Shared> shared, std::vector<double> values)
    : shared_(std::move(shared)), values_(std::move(values)), made_(std::make_shared<Made>(shared_, values_)) {}

ExactResponse ExactResponse::WithValues(std::span<const double> values) const {
  return ExactResponse(shared_, std::vector<double>(values.begin(), values.end()));
}

double ExactResponse::LossDb(double hz) const { return LossEvaluator(*made_).AtX(made_->scale.X(hz)); }

LossAt ExactResponse::LargestLoss(double fromHz, double toHz, double enough) const {
  return Extreme(fromHz, toHz, true, enough);
}

LossAt ExactResponse::LeastLoss(double fromHz, double toHz, double enough) const {
  return Extreme(fromHz, toHz, false, enough);
}

LossAt ExactResponse::Extreme(double fromHz, double toHz, bool largest, double enough) const {
  const Scale& scale = made_->scale;
  const RootBand band{scale.X(fromHz), std::isinf(toHz) ? INFINITY : scale.X(toHz)};
  LossEvaluator loss(*made_);
  const auto lossAtX = [&loss](double x) { return loss.AtX(x); };
  const auto better = [largest](double u, double v) { return largest ? u > v : u < v; };
  LossAt best{loss.AtX(band.from), fromHz};
  const auto beyondEnough = [&] { return better(best.db, enough); };
  // A point whose loss cannot beat the best so far is not asked for more digits.
  const auto consider = [&](double x) {
    const std::optional<double> db = loss.Judged(x, [&](LossRange range) {
      return largest ? range.high <= best.db : range.low >= best.db;
    });
    if (db && better(*db, best.db)) best = {*db, scale.Hz(x)};
  };
  if (std::isinf(toHz)) {
    // The loss at infinity, the limit of the polynomials' leading terms.
    const Polynomials<double>& poly = made_->PolynomialsIn<double>();
    if (poly.n.size() <= poly.d.size() && !poly.n.empty()) {
      const double limit = poly.n.size() < poly.d.size() ? INFINITY
                                                          : DecibelsOf(poly.d.back().value / poly.n.back().value);
      if (better(limit, best.db)) best = {limit, INFINITY};
    }
  } else {
    consider(band.to);
  }
  // Each place where the loss stands still, and whether it peaks there
  // (the loss rises below it: N'D - ND', which is -N^2 (D/N)', is negative).
  struct Stationary {
    RootInterval bracket;
    bool peak, dip;
    double bound;  // for an unresolved stretch: the best it can offer the verdict
  };
  // A bracket the doubles could not narrow to where the loss is flat is
  // narrowed on the same numerator in more digits, a few evaluations of
  // one polynomial, before the loss itself is searched.
  const auto narrowedFurther = [&](RootInterval bracket) {
    const auto wide = [](const RootInterval& b) {
      return b.simple && std::isfinite(b.to) && b.to - b.from > kPolishedWidth * b.to;
    };
    if (wide(bracket)) bracket = NarrowRoot(made_->StationaryIn<DoubleDouble>(), bracket);
    for (size_t i = 0; i < std::size(made_->stages.digits) && wide(bracket); ++i) {
      WorkingPrecision precision(made_->stages.digits[i]);
      bracket = NarrowRoot(made_->StationaryIn<VerdictPrecise>(), bracket);
    }
    return bracket;
  };
  const auto judge = [&](const Stationary& stationary) {
    if (largest ? stationary.dip : stationary.peak) return;  // it cannot hold the extreme asked for
    const RootInterval bracket = narrowedFurther(stationary.bracket);
    const double to = std::isfinite(bracket.to) ? bracket.to : std::max(2 * bracket.from, 1.0);
    const double middle = bracket.from + (to - bracket.from) / 2;
    if (bracket.simple && to - bracket.from > kPolishedWidth * to) {
      consider(GoldenExtreme(lossAtX, bracket.from, to, largest));
    } else if (bracket.simple) {
      // One extreme inside, the loss flat across the bracket to far below
      // what it is held to: its middle stands for it.
      consider(middle);
    } else {
      for (double x : {bracket.from, middle, to}) {
        if (x >= band.from && x <= band.to) consider(x);
      }
    }
  };
  // Each precision judges the extremes it isolates at once, so that a
  // stretch it leaves undecided goes on to more digits only where what it
  // can hold might beat the best found so far; the unresolved stretches of
  // the last are kept, to be judged against the best of all.
  std::vector<Stationary> unresolved = DecidedByStretches<Stationary>(
      made_->stages,
      [&]<typename T>(bool lastTry, const std::vector<BandStretch>* within) -> std::optional<Piece<Stationary>> {
        const Polynomials<T>& poly = made_->PolynomialsIn<T>();
        const BoundedPoly<T>& r = made_->StationaryIn<T>();
        if (beyondEnough()) return Piece<Stationary>{};
        const auto judgeRoot = [&](const RootInterval& root) {
          // A simple root whose kind its bracket already shows, and which
          // cannot hold the extreme asked for, is not narrowed.
          if (const int side = root.simple ? SignAt(r, root.from) : 0; largest ? side > 0 : side < 0) return true;
          const RootInterval narrowed = NarrowRoot(r, root);
          const int below = narrowed.simple ? SignAt(r, narrowed.from) : 0;
          judge({narrowed, below < 0, below > 0, 0});
          return !beyondEnough();
        };
        // The simple roots are judged as they are found, so that the
        // isolation ends at the first point beyond `enough`.
        Isolation isolation = IsolateRoots(r, band, kNarrowestRoot, lastTry, within, judgeRoot);
        if (isolation.stopped) return Piece<Stationary>{};
        if (GaveUp(isolation)) return std::nullopt;
        Piece<Stationary> piece{{}, std::move(isolation.undecided)};
        for (const RootInterval& root : isolation.roots) {
          if (root.unresolved) {
            piece.found.push_back({root, false, false, LossBoundOver(poly, root.from, root.to, largest)});
          } else if (!judgeRoot(root)) {
            return Piece<Stationary>{};
          }
        }
        std::erase_if(piece.undecided, [&](const BandStretch& stretch) {
          int pieces = kMostPruningPieces;
          return CannotBeat(poly, PointOfBand(band, stretch.from), PointOfBand(band, stretch.to), best.db, largest,
                            kMostPruningHalvings, pieces);
        });
        return piece;
      });
  // A stretch whose signs no precision told apart (arms that resonate
  // together, their roots a hair apart) stands only where what it can hold
  // could not beat the extreme found elsewhere.
  for (const Stationary& stationary : unresolved) {
    if (beyondEnough()) break;
    if (largest ? stationary.bound <= best.db : stationary.bound >= best.db) continue;
    WorkingPrecision precision(shared_->stages.digits[std::size(shared_->stages.digits) - 1]);
    const Polynomials<VerdictPrecise>& poly = made_->PolynomialsIn<VerdictPrecise>();
    int pieces = kMostBoundPieces;
    if (CannotBeat(poly, stationary.bracket.from, stationary.bracket.to, best.db, largest, kMostBoundHalvings, pieces)) {
      continue;
    }
    throw Undecidable("the ladder's response has roots closer together than the analysis's digits can tell "
                      "apart: its verdicts cannot be found exactly");
  }
  return best;
}

std::vector<double> ExactResponse::Crossings(double db, double fromHz, double toHz) const {
  const Scale& scale = made_->scale;
  const RootBand band{scale.X(fromHz), std::isinf(toHz) ? INFINITY : scale.X(toHz)};
  const double level = analysis::portable::Exp(db / 10 * std::numbers::ln10);
  // The loss is `db` where D - level N vanishes.
  const auto crossing = [&]<typename T>() {
    const Polynomials<T>& poly = made_->PolynomialsIn<T>();
    BoundedPoly<T> f = Add(poly.d, Scaled(poly.n, Bounded<T>(T(-level))));
    DropKnownZeros(f);
    return f;
  };
  // A root the digits that isolated it could not narrow to where its
  // frequency is held is narrowed on the same polynomial in more digits.
  const auto narrowedFurther = [&](RootInterval root) {
    const auto wide = [](const RootInterval& r) {
      return r.simple && std::isfinite(r.to) && r.to - r.from > kPolishedWidth * r.to;
    };
    if (wide(root)) root = NarrowRoot(crossing.template operator()<DoubleDouble>(), root);
    for (size_t i = 0; i < std::size(made_->stages.digits) && wide(root); ++i) {
      WorkingPrecision precision(made_->stages.digits[i]);
      root = NarrowRoot(crossing.template operator()<VerdictPrecise>(), root);
    }
    return root;
  };
  std::vector<double> xs = DecidedByStretches<double>(
      made_->stages,
      [&]<typename T>(bool lastTry, const std::vector<BandStretch>* within) -> std::optional<Piece<double>> {
        const BoundedPoly<T> f = crossing.template operator()<T>();
        Isolation isolation = IsolateRoots(f, band, kNarrowestRoot, lastTry, within);
        if (GaveUp(isolation) || HasUnresolved(isolation)) return std::nullopt;
        Piece<double> piece{{}, std::move(isolation.undecided)};
        for (const RootInterval& root : isolation.roots) {
          if (root.simple) {
            const RootInterval narrowed = narrowedFurther(NarrowRoot(f, root));
            const double to = std::isfinite(narrowed.to) ? narrowed.to : narrowed.from;
            piece.found.push_back(narrowed.from + (to - narrowed.from) / 2);
            continue;
          }
          // A cluster crosses where f's sign differs on its two sides, and only touches where it does not.
          const int below = SignAt(f, root.from), above = std::isfinite(root.to) ? SignAt(f, root.to) : below;
          if (below == 0 || above == 0) return std::nullopt;
          if (below != above) piece.found.push_back(root.from + (root.to - root.from) / 2);
        }
        return piece;
      });
  std::sort(xs.begin(), xs.end());
  std::vector<double> hz;
  for (double x : xs) hz.push_back(scale.Hz(x));
  return hz;
}

std::vector<double> ExactResponse::Notches() const {
  const Scale& scale = made_->scale;
  const std::vector<double> xs = Decided(shared_->stages, [&]<typename T>(bool lastTry) -> std::optional<std::vector<double>> {
    const Polynomials<T> poly =
        PolynomialsOf<T>(shared_->chain, values_, PartQ{}, shared_->sourceOhms, shared_->loadOhms, scale);
    std::vector<double> found;
    for (const BoundedPoly<T>& zeros : poly.armZeros) {
      // a(jw) = E(-x) + jw O(-x) is zero on the axis only where both parts
      // are: a lossless arm's polynomial is even or odd, a lossy one's has
      // no zero on the axis.
      BoundedPoly<T> even, odd;
      for (size_t k = 0; k < zeros.size(); ++k) {
        const Bounded<T> c = (k / 2) % 2 ? -zeros[k] : zeros[k];
        (k % 2 ? odd : even).push_back(c);
      }
      DropKnownZeros(even), DropKnownZeros(odd);
      if (!even.empty() && !odd.empty()) continue;
      const BoundedPoly<T>& part = even.empty() ? odd : even;
      const Isolation isolation = IsolateRoots(part, {0, INFINITY}, kNarrowestRoot, lastTry);
      if (!isolation.decided || HasUnresolved(isolation)) return std::nullopt;
      for (const RootInterval& root : isolation.roots) {
        const RootInterval narrowed = NarrowRoot(part, root);
        const double to = std::isfinite(narrowed.to) ? narrowed.to : narrowed.from;
        found.push_back(narrowed.from + (to - narrowed.from) / 2);
      }
    }
    return found;
  });
  std::vector<double> hz;
  for (double x : xs) hz.push_back(scale.Hz(x));
  std::sort(hz.begin(), hz.end());
  std::vector<double> distinct;
  for (double f : hz) {
    if (distinct.empty() || f > distinct.back() * (1 + kSameNotch)) distinct.push_back(f);
  }
  return distinct;
}

}  // namespace ladder::analysis
