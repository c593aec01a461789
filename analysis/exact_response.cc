#include "analysis/exact_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <optional>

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
template <typename T>
BoundedPoly<T> StationaryNumerator(const Polynomials<T>& poly) {
  BoundedPoly<T> r = Add(Multiply(Derivative(poly.n), poly.d), Scaled(Multiply(poly.n, Derivative(poly.d)), Bounded<T>(T(-1))));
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
  if (!beyondOne) return Evaluate(p, x);
  BoundedPoly<T> reversed(p.rbegin(), p.rend());
  return Evaluate(reversed, inverse);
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

// Runs `work` in doubles, then in more digits, until its signs are decided.
template <typename Work>
auto Decided(const PreciseStages& stages, Work&& work) {
  if (auto result = work.template operator()<double>(false)) return *result;
  if (auto result = work.template operator()<DoubleDouble>(false)) return *result;
  unsigned tried = 0;
  for (size_t i = 0; i < std::size(stages.digits); ++i) {
    WorkingPrecision precision(stages.digits[i]);
    const bool last = i + 1 == std::size(stages.digits) || VerdictDigits() != stages.digits[i];
    if (VerdictDigits() == tried) continue;  // a fixed precision: one try
    tried = VerdictDigits();
    if (auto result = work.template operator()<VerdictPrecise>(last)) return *result;
  }
  throw Undecidable("the ladder's response has roots that cannot be told apart in the analysis's digits: its "
                    "verdicts cannot be found exactly");
}

// The loss at any x of one ladder, from its polynomials in doubles, and
// in more digits where their bounds hold less than kHeldDb: near two
// resonances a hair apart, the doubles' own products of a coil's and a
// capacitor's reactance keep no digit of the loss. The polynomials in more
// digits are made once, when first asked for; the chain, the values and
// the losses outlive the evaluator.
class LossEvaluator {
 public:
  LossEvaluator(const LadderChain& chain, std::span<const double> values, const PartQ& q, double sourceOhms,
                double loadOhms, const Scale& scale, const PreciseStages& stages)
      : chain_(chain), values_(values), q_(q), sourceOhms_(sourceOhms), loadOhms_(loadOhms), scale_(scale),
        stages_(stages), doubles_(Made<double>()) {}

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
    if (const auto done = settled(LossFrom(doubles_, x))) return *done;
    if (!doubleDoubles_) doubleDoubles_ = Made<DoubleDouble>();
    if (const auto done = settled(LossFrom(*doubleDoubles_, x))) return *done;
    for (size_t i = 0; i < std::size(stages_.digits); ++i) {
      WorkingPrecision precision(stages_.digits[i]);
      if (!precise_[i]) precise_[i] = Made<VerdictPrecise>();
      if (const auto done = settled(LossFrom(*precise_[i], x))) return *done;
    }
    throw Undecidable("the ladder's loss at " + std::to_string(x) +
                      " (squared, on its own frequency scale) cannot be held in the analysis's digits");
  }

 private:
  template <typename T>
  Polynomials<T> Made() const {
    return PolynomialsOf<T>(chain_, values_, q_, sourceOhms_, loadOhms_, scale_);
  }

  const LadderChain& chain_;
  std::span<const double> values_;
  const PartQ& q_;
  double sourceOhms_, loadOhms_;
  Scale scale_;
  PreciseStages stages_;
  Polynomials<double> doubles_;
  std::optional<Polynomials<DoubleDouble>> doubleDoubles_;
  std::optional<Polynomials<VerdictPrecise>> precise_[std::size(PreciseStages{}.digits)];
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
}

ExactResponse::ExactResponse(std::shared_ptr<const Shared> shared, std::vector<double> values)
    : shared_(std::move(shared)), values_(std::move(values)) {}

ExactResponse ExactResponse::WithValues(std::span<const double> values) const {
  return ExactResponse(shared_, std::vector<double>(values.begin(), values.end()));
}

double ExactResponse::LossDb(double hz) const {
  const Scale scale = ScaleOf(shared_->chain, values_, shared_->sourceOhms);
  const PartQ q = WithLeastLosses(shared_->q, scale);
  return LossEvaluator(shared_->chain, values_, q, shared_->sourceOhms, shared_->loadOhms, scale, shared_->stages)
      .AtX(scale.X(hz));
}

LossAt ExactResponse::LargestLoss(double fromHz, double toHz) const {
  return Extreme(fromHz, toHz, true);
}

LossAt ExactResponse::LeastLoss(double fromHz, double toHz) const { return Extreme(fromHz, toHz, false); }

LossAt ExactResponse::Extreme(double fromHz, double toHz, bool largest) const {
  const Scale scale = ScaleOf(shared_->chain, values_, shared_->sourceOhms);
  const RootBand band{scale.X(fromHz), std::isinf(toHz) ? INFINITY : scale.X(toHz)};
  const PartQ q = WithLeastLosses(shared_->q, scale);
  LossEvaluator loss(shared_->chain, values_, q, shared_->sourceOhms, shared_->loadOhms, scale, shared_->stages);
  const auto lossAtX = [&loss](double x) { return loss.AtX(x); };
  const auto better = [largest](double u, double v) { return largest ? u > v : u < v; };
  LossAt best{loss.AtX(band.from), fromHz};
  // A point whose loss cannot beat the best so far is not asked for more digits.
  const auto consider = [&](double x) {
    const std::optional<double> db = loss.Judged(x, [&](LossRange range) {
      return largest ? range.high <= best.db : range.low >= best.db;
    });
    if (db && better(*db, best.db)) best = {*db, scale.Hz(x)};
  };
  if (std::isinf(toHz)) {
    // The loss at infinity, the limit of the polynomials' leading terms.
    const Polynomials<double> poly =
        PolynomialsOf<double>(shared_->chain, values_, q, shared_->sourceOhms, shared_->loadOhms, scale);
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
  const std::vector<Stationary> stationaries = Decided(shared_->stages, [&]<typename T>(bool lastTry) -> std::optional<std::vector<Stationary>> {
    const Polynomials<T> poly =
        PolynomialsOf<T>(shared_->chain, values_, q, shared_->sourceOhms, shared_->loadOhms, scale);
    const BoundedPoly<T> r = StationaryNumerator(poly);
    const Isolation isolation = IsolateRoots(r, band, kNarrowestRoot, lastTry);
    if (!isolation.decided) return std::nullopt;
    std::vector<Stationary> found;
    for (const RootInterval& root : isolation.roots) {
      if (root.unresolved) {
        found.push_back({root, false, false, LossBoundOver(poly, root.from, root.to, largest)});
        continue;
      }
      const RootInterval narrowed = NarrowRoot(r, root);
      const int below = narrowed.simple ? SignAt(r, narrowed.from) : 0;
      found.push_back({narrowed, below < 0, below > 0, 0});
    }
    return found;
  });
  for (const Stationary& stationary : stationaries) {
    if (largest ? stationary.dip : stationary.peak) continue;  // it cannot hold the extreme asked for
    if (stationary.bracket.unresolved) continue;  // judged last, against the best found

    const RootInterval& bracket = stationary.bracket;
    const double to = std::isfinite(bracket.to) ? bracket.to : std::max(2 * bracket.from, 1.0);
    if (bracket.simple && to - bracket.from > kPolishedWidth * to) {
      consider(GoldenExtreme(lossAtX, bracket.from, to, largest));
    } else {
      for (double x : {bracket.from, bracket.from + (to - bracket.from) / 2, to}) {
        if (x >= band.from && x <= band.to) consider(x);
      }
    }
  }
  // A stretch whose signs no precision told apart (arms that resonate
  // together, their roots a hair apart) stands only where what it can hold
  // could not beat the extreme found elsewhere.
  for (const Stationary& stationary : stationaries) {
    if (!stationary.bracket.unresolved) continue;
    if (largest ? stationary.bound <= best.db : stationary.bound >= best.db) continue;
    WorkingPrecision precision(shared_->stages.digits[std::size(shared_->stages.digits) - 1]);
    const Polynomials<VerdictPrecise> poly =
        PolynomialsOf<VerdictPrecise>(shared_->chain, values_, q, shared_->sourceOhms, shared_->loadOhms, scale);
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
  const Scale scale = ScaleOf(shared_->chain, values_, shared_->sourceOhms);
  const RootBand band{scale.X(fromHz), std::isinf(toHz) ? INFINITY : scale.X(toHz)};
  const double level = analysis::portable::Exp(db / 10 * std::numbers::ln10);
  const PartQ q = WithLeastLosses(shared_->q, scale);
  const std::vector<double> xs = Decided(shared_->stages, [&]<typename T>(bool lastTry) -> std::optional<std::vector<double>> {
    const Polynomials<T> poly =
        PolynomialsOf<T>(shared_->chain, values_, q, shared_->sourceOhms, shared_->loadOhms, scale);
    // The loss is `db` where D - level N vanishes.
    BoundedPoly<T> f = Add(poly.d, Scaled(poly.n, Bounded<T>(T(-level))));
    DropKnownZeros(f);
    const Isolation isolation = IsolateRoots(f, band, kNarrowestRoot, lastTry);
    if (!isolation.decided || HasUnresolved(isolation)) return std::nullopt;
    std::vector<double> found;
    for (const RootInterval& root : isolation.roots) {
      if (root.simple) {
        const RootInterval narrowed = NarrowRoot(f, root);
        const double to = std::isfinite(narrowed.to) ? narrowed.to : narrowed.from;
        found.push_back(narrowed.from + (to - narrowed.from) / 2);
        continue;
      }
      // A cluster crosses where f's sign differs on its two sides, and only touches where it does not.
      const int below = SignAt(f, root.from), above = std::isfinite(root.to) ? SignAt(f, root.to) : below;
      if (below == 0 || above == 0) return std::nullopt;
      if (below != above) found.push_back(root.from + (root.to - root.from) / 2);
    }
    return found;
  });
  std::vector<double> hz;
  for (double x : xs) hz.push_back(scale.Hz(x));
  return hz;
}

std::vector<double> ExactResponse::Notches() const {
  const Scale scale = ScaleOf(shared_->chain, values_, shared_->sourceOhms);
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
