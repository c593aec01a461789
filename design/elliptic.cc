#include "design/elliptic.h"

#include "design/bisection.h"
#include "design/polynomial.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace ladder::design {
namespace {

using Real = long double;
using Complex = PreciseComplex;

constexpr Real kPi = std::numbers::pi_v<Real>;

Real Complementary(Real k) { return std::sqrt((1 - k) * (1 + k)); }

// The modulus k1 that the degree equation n K'(k)/K(k) = K'(k1)/K(k1) gives,
// through the nome: q1 = q^n, k1 = 4 sqrt(q1) (prod (1+q1^2m)/(1+q1^(2m-1)))^4.
Real DegreeModulus(int order, Real k) {
  const Real q = std::exp(-kPi * EllipticK(Complementary(k)) / EllipticK(k));
  const Real q1 = std::pow(q, static_cast<Real>(order));
  // The factors approach 1 as q1^(2m-1): q1 is about 0.5 at most (order 2,
  // a transition band of 1E-12), where the 60th is within 1E-30 of 1.
  constexpr int kFactors = 60;
  constexpr Real kLastFactorTolerance = 1e-12L;
  Real product = 1, factor = 1;
  for (int m = 1; m < kFactors; ++m) {
    factor = (1 + std::pow(q1, 2 * m)) / (1 + std::pow(q1, 2 * m - 1));
    product *= factor;
  }
  if (!(std::abs(factor - 1) < kLastFactorTolerance)) {
    throw std::runtime_error("the degree equation's product did not converge in " + std::to_string(kFactors) + " factors");
  }
  return 4 * std::sqrt(q1) * std::pow(product, 4);
}

Real EpsilonSquared(Real rippleDb) { return std::pow(10.0L, rippleDb / 10) - 1; }

// The classic response's positive reflection zeros, rising: sn(2iK/n, k)
// for an odd order (which has one more at 0), sn((2i-1)K/n, k) for an even
// one; k is the inverse selectivity, and the transmission zeros are 1 / (k
// times each).
std::vector<Real> ReflectionZeros(int order, Real k) {
  std::vector<Real> zeros;
  const Real quarter = EllipticK(k);
  for (int i = 1; i <= order / 2; ++i) zeros.push_back(JacobiSn((order % 2 ? 2 * i : 2 * i - 1) * quarter / order, k));
  return zeros;
}

// x^2 = (alpha w^2 + beta) / (gamma w^2 + 1), from the modified response's
// frequency w to the classic one's x: a bilinear map of the squared
// frequency, so every equiripple band stays equiripple. It keeps 1 at 1,
// takes the classic's highest transmission zero to w = infinity and `toDc`
// (0, or the lowest reflection zero) to w = 0.
struct EvenOrderMap {
  Real alpha = 1, beta = 0, gamma = 0;

  EvenOrderMap(Real highestZero, Real toDc) : beta(toDc * toDc) {
    gamma = (1 - beta) / (highestZero * highestZero - 1);
    alpha = highestZero * highestZero * gamma;
  }
  // w^2 for the classic x^2.
  Real Modified(Real xSquared) const { return (xSquared - beta) / (alpha - gamma * xSquared); }
};

EvenOrderMap EllipticMap(int order, Real k, EvenForm form) {
  const std::vector<Real> reflection = ReflectionZeros(order, k);
  return EvenOrderMap(1 / (k * reflection.front()), form == EvenForm::kEqualTerminations ? reflection.front() : 0);
}

// The stop-band edge after the map: the classic's 1/k, moved outwards.
Real ModifiedEdge(int order, Real classicSelectivity, EvenForm form) {
  return std::sqrt(EllipticMap(order, 1 / classicSelectivity, form).Modified(classicSelectivity * classicSelectivity));
}

// The classic selectivity whose modified response has its stop band from
// `target.selectivity` (the map only moves the edge outwards, so it lies
// between 1 and that).
Real ClassicSelectivity(const EllipticTarget& target) {
  if (target.order % 2) return target.selectivity;
  Real low = 1, high = target.selectivity;
  constexpr int kBisections = 200;  // far more than the 64 bits of a long double need
  Bisect(low, high, kBisections, ArithmeticMiddle<Real>,
         [&](Real middle) { return ModifiedEdge(target.order, middle, target.evenForm) < target.selectivity; });
  // The map moves the edge by a smooth function of k: the bracket ends on it.
  constexpr Real kEdgeTolerance = 1e-12L;
  if (!(std::abs(ModifiedEdge(target.order, high, target.evenForm) / target.selectivity - 1) < kEdgeTolerance)) {
    throw std::runtime_error("no classic elliptic response maps to this even-order stop-band edge");
  }
  return high;
}

// The classic response's least stop-band loss: its characteristic function
// is 1/k1 at the stop-band edge. The map keeps every stop-band minimum of the
// classic response below its highest zero, so it holds for both.
Real ClassicStopbandDb(int order, Real rippleDb, Real classicSelectivity) {
  const Real edge = 1 / DegreeModulus(order, 1 / classicSelectivity);
  return 10 * std::log10(1 + EpsilonSquared(rippleDb) * edge * edge);
}

// The zero-shifting extraction cancels digits at every section, the more the
// closer the zeros crowd the band edge. Measured on the hardest requests the
// designer takes (selectivity 1.003, ripple 0.01 to 3 dB, orders 3 to 15),
// a design repeated with twice the digits moves no element by more than
// 1e-20 of its value at this many digits; what the value files keep is 8.
// A wide stop band costs digits of its own: the coefficients then span as
// many decades as the loss does tens of dB (the characteristic function
// squared), and the last sections' terms cancel across that span.
constexpr unsigned kBaseDigits = 24;
constexpr unsigned kDigitsPerOrder = 3;
constexpr long double kDecibelsPerDigit = 10;

// What is left of Y = n/d as the zeros are taken, and the ladder so far.
struct Extraction {
  Poly n, d;
  EllipticLadder ladder;
  bool positive = true;
};

// Zero-shifting, one transmission zero: remove from Y = n/d the shunt
// capacitor that leaves a zero of the admittance at w, then the series tank
// that the impedance then has as a pole there.
void ExtractZero(Extraction& x, const Precise& w) {
  Poly& n = x.n;
  Poly& d = x.d;
  const Complex s(0, w);
  const Complex dAtS = EvaluateAtJw(d, w);
  const Precise c = (EvaluateAtJw(n, w) / dAtS / s).re;
  n = Add(n, Multiply({0, 1}, d), -c);  // Y - sC
  const Poly reduced = DivideByResonance(n, w);
  // Z = d / ((s^2 + w^2) reduced): its pole at jw is the tank s/C / (s^2 + w^2).
  const Precise inverseC = (dAtS / (s * EvaluateAtJw(reduced, w))).re;
  // Z - tank = (d - s reduced / C) / ((s^2 + w^2) reduced)
  Poly numerator = Add(d, Multiply({0, 1}, reduced), -inverseC);
  numerator = DivideByResonance(numerator, w);
  const Precise tankC = 1 / inverseC;
  x.ladder.shuntC.push_back(ToLongDouble(c));
  x.ladder.armC.push_back(ToLongDouble(tankC));
  x.ladder.armL.push_back(ToLongDouble(1 / (tankC * w * w)));
  x.ladder.zeros.push_back(ToLongDouble(w));
  x.positive = x.positive && c > 0 && tankC > 0;
  // The rest is Z = numerator / reduced, so Y = reduced / numerator.
  n = reduced;
  d = numerator;
  Trim(n);
  Trim(d);
}

// The ladder's end, once every zero is taken.
void ExtractEnd(Extraction& x) {
  const Poly& n = x.n;
  const Poly& d = x.d;
  if (n.size() == 2 && d.size() == 1) {  // an odd order: Y = sC + G is left
    x.ladder.shuntC.push_back(ToLongDouble(n[1] / d[0]));
    x.ladder.termination = ToLongDouble(d[0] / n[0]);
    x.positive = x.positive && x.ladder.shuntC.back() > 0;
    return;
  }
  if (n.size() == 3 && d.size() == 2) {  // an even order: Y = sC + 1 / (sL + R)
    // Y - sC = (n0 + (n1 - C d0) s) / d: the s term cancels, to the rounding
    // of the terms it is the difference of (their scale is not n0's: with a
    // stop band of hundreds of dB the coefficients span many decades).
    const Precise c = n[2] / d[1];
    if (Abs(n[1] - c * d[0]) > RoundingNoise(static_cast<int>(PreciseDigits() / 2)) * Abs(n[1])) {
      throw std::runtime_error("the elliptic synthesis did not end in C, L and a load");
    }
    const Poly rest = {n[0]};
    const Precise l = d[1] / rest[0];
    x.ladder.shuntC.push_back(ToLongDouble(c));
    x.ladder.armL.push_back(ToLongDouble(l));
    x.ladder.armC.push_back(0);  // a plain inductor: its capacitor left out
    x.ladder.termination = ToLongDouble(d[0] / rest[0]);
    x.positive = x.positive && c > 0 && l > 0;
    return;
  }
  throw std::runtime_error("the elliptic synthesis did not end in C and a load");
}

Extraction Extract(Extraction x, const std::vector<Precise>& zeros) {
  for (const Precise& w : zeros) ExtractZero(x, w);
  ExtractEnd(x);
  return x;
}

// The first order of the zeros, in lexicographic order of the ascending
// `remaining`, whose ladder is positive throughout. A zero that leaves a
// negative element fails every order that begins so, so the search takes
// no order past it: the answer is that of trying every permutation in turn,
// found in a fraction of the extractions.
std::optional<EllipticLadder> FirstPositiveOrder(const Extraction& sofar, std::vector<Precise>& remaining) {
  if (remaining.empty()) {
    Extraction end = sofar;
    ExtractEnd(end);
    return end.positive ? std::optional(std::move(end.ladder)) : std::nullopt;
  }
  for (size_t i = 0; i < remaining.size(); ++i) {
    if (i > 0 && remaining[i] == remaining[i - 1]) continue;  // the same order again
    Extraction next = sofar;
    ExtractZero(next, remaining[i]);
    if (!next.positive) continue;
    const Precise w = remaining[i];
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(i));
    std::optional<EllipticLadder> found = FirstPositiveOrder(next, remaining);
    remaining.insert(remaining.begin() + static_cast<std::ptrdiff_t>(i), w);
    if (found) return found;
  }
  return std::nullopt;
}

// The ladder of K = F/P from a 1-ohm source, by zero-shifting: E
// from the Feldtkeller equation, then the zeros of P taken in an order that
// leaves every element positive. Throws NotRealisable.
EllipticLadder SynthesiseFromZeros(const Poly& p, const Poly& f, std::vector<Precise> transmission) {
  // E(s)E(-s) = P(s)P(-s) + F(s)F(-s) (Feldtkeller), P even; E takes the
  // left-half-plane roots.
  const Poly feldtkeller = Add(Multiply(p, p), Multiply(f, Mirrored(f)));
  Poly inX;  // in x = s^2
  for (size_t i = 0; i < feldtkeller.size(); i += 2) inX.push_back(feldtkeller[i]);
  Poly e = LeftHalfPlaneFactor(inX);
  for (Precise& coefficient : e) coefficient *= f.back();  // its leading coefficient is F's

  // Y = (E + F) / (E - F): the leading terms cancel below, so the network
  // opens with a shunt capacitor.
  Poly numerator = Add(e, f), denominator = Add(e, f, -1);
  denominator.pop_back();
  Trim(numerator);
  Trim(denominator);

  // The order of the zeros along the ladder decides whether every element
  // comes out positive; the usual good one alternates from the outermost.
  std::vector<Precise> order = std::move(transmission);
  std::sort(order.begin(), order.end());
  std::vector<Precise> alternating;
  for (size_t lo = 0, hi = order.size(); lo < hi;) {
    alternating.push_back(order[--hi]);
    if (lo < hi) alternating.push_back(order[lo++]);
  }
  const Extraction start{numerator, denominator, {}, true};
  Extraction best = Extract(start, alternating);
  if (best.positive) return best.ladder;
  if (std::optional<EllipticLadder> found = FirstPositiveOrder(start, order)) return *found;
  throw NotRealisable();
}

}  // namespace

unsigned SynthesisDigits(int order, long double stopbandDb) {
  const long double span = std::ceil(std::max(stopbandDb, 0.0L) / kDecibelsPerDigit);
  return kBaseDigits + kDigitsPerOrder * static_cast<unsigned>(order) + static_cast<unsigned>(span);
}

// The arithmetic-geometric mean converges quadratically: from any modulus
// the designer meets (k' down to 1E-20) it reaches a long double's
// resolution within 10 rounds. It stops there, or after 40 rounds where the
// last two means differ by an ulp or so; one still 100 ulps apart has failed.
constexpr int kMeanRounds = 40;
constexpr Real kMeanTolerance = 1e-19L;
constexpr Real kMeanFailure = 1e-17L;

long double EllipticK(long double k) {
  Real a = 1, b = Complementary(k);
  if (b == 0) return std::numeric_limits<Real>::infinity();  // K(1): a stop band past every order
  for (int i = 0; i < kMeanRounds && std::abs(a - b) > kMeanTolerance * a; ++i) {
    const Real next = (a + b) / 2;
    b = std::sqrt(a * b);
    a = next;
  }
  if (!(std::abs(a - b) <= kMeanFailure * a)) throw std::runtime_error("the arithmetic-geometric mean for K did not converge");
  return kPi / (2 * a);
}

// The arithmetic-geometric mean scale, then back through the angles.
long double JacobiSn(long double u, long double k) {
  std::vector<Real> a = {1}, c = {k};
  Real b = Complementary(k);
  while (std::abs(c.back()) > kMeanTolerance && a.size() < kMeanRounds) {
    const Real next = (a.back() + b) / 2;
    c.push_back((a.back() - b) / 2);
    b = std::sqrt(a.back() * b);
    a.push_back(next);
  }
  if (!(std::abs(c.back()) <= kMeanFailure)) throw std::runtime_error("the arithmetic-geometric mean for sn did not converge");
  const size_t last = a.size() - 1;
  Real phi = std::ldexp(a[last] * u, static_cast<int>(last));
  for (size_t i = last; i > 0; --i) phi = (phi + std::asin(c[i] / a[i] * std::sin(phi))) / 2;
  return std::sin(phi);
}

// The least odd order from 3 at or above `order`, compared before any
// conversion: a stop band of hundreds of dB needs an order beyond every
// integer (or one that is no number at all).
std::optional<int> OddOrderAtLeast(Real order, int largest) {
  if (!(order <= largest)) return std::nullopt;
  int n = static_cast<int>(std::ceil(order - 1e-9L));
  if (n % 2 == 0) ++n;
  return std::max(n, 3);
}

std::optional<int> MinimumOddOrder(long double rippleDb, long double stopbandDb, long double selectivity,
                                   int largest) {
  const Real k = 1 / selectivity;
  const Real k1 = std::sqrt(EpsilonSquared(rippleDb) / EpsilonSquared(stopbandDb));
  return OddOrderAtLeast(EllipticK(k) * EllipticK(Complementary(k1)) / (EllipticK(Complementary(k)) * EllipticK(k1)),
                         largest);
}

long double AchievedStopbandDb(const EllipticTarget& target) {
  return ClassicStopbandDb(target.order, target.rippleDb, ClassicSelectivity(target));
}

std::optional<long double> SelectivityFor(int order, long double rippleDb, long double stopbandDb, EvenForm evenForm) {
  // The narrowest transition band searched: 1E-12 of the edge, far inside
  // what the value files' 8 digits can tell from no transition band at all.
  constexpr Real kSmallestSelectivity = 1 + 1e-12L;
  // Bisections of the logarithm of [1 + 1E-12, 1E6]: 200 halve its span of
  // about 14 decades far below a long double's resolution.
  constexpr int kBisections = 200;
  Real low = kSmallestSelectivity, high = kLargestSelectivity;
  if (ClassicStopbandDb(order, rippleDb, high) < stopbandDb) return std::nullopt;
  if (ClassicStopbandDb(order, rippleDb, low) >= stopbandDb) {
    throw std::runtime_error("a stop band that close to the ripple needs a transition band narrower than 1E-12 of the edge");
  }
  Bisect(
      low, high, kBisections, [](Real a, Real b) { return std::sqrt(a * b); },
      [&](Real middle) { return !(ClassicStopbandDb(order, rippleDb, middle) >= stopbandDb); });
  return order % 2 ? high : ModifiedEdge(order, high, evenForm);
}

EllipticLadder SynthesiseElliptic(const EllipticTarget& target) {
  const int n = target.order;
  if (n < 2) throw std::runtime_error("the elliptic synthesis takes orders from 2");
  const WorkingPrecision precision(target.digits != 0 ? target.digits : SynthesisDigits(n, AchievedStopbandDb(target)));
  const Real k = 1 / ClassicSelectivity(target);
  // K(s) = F(s)/P(s) with |K(jw)| = eps |R(w)|: P = prod (s^2 + p^2) over the
  // transmission zeros, F = c prod (s^2 + z^2) over the reflection zeros (s
  // once more for an odd order), c from R(1) = 1. An even order's zeros are
  // the classic ones through the map, less the highest transmission zero.
  std::vector<Precise> transmission;
  Poly p = {1}, f = n % 2 ? Poly{0, 1} : Poly{1};
  if (n % 2) {
    for (Real z : ReflectionZeros(n, k)) {
      f = Multiply(f, {Precise(z) * z, 0, 1});
      transmission.push_back(1 / (Precise(k) * z));
    }
  } else {
    const EvenOrderMap map = EllipticMap(n, k, target.evenForm);
    const std::vector<Real> reflection = ReflectionZeros(n, k);
    for (size_t i = 0; i < reflection.size(); ++i) {
      const bool toDc = i == 0 && target.evenForm == EvenForm::kEqualTerminations;
      f = Multiply(f, {toDc ? Precise(0) : Precise(map.Modified(reflection[i] * reflection[i])), 0, 1});
      if (i > 0) transmission.push_back(sqrt(Precise(map.Modified(1 / (k * k * reflection[i] * reflection[i])))));
    }
  }
  for (const Precise& w : transmission) p = Multiply(p, {w * w, 0, 1});
  const Precise scale =
      sqrt(pow(Precise(10), Precise(target.rippleDb) / 10) - 1) * Abs(EvaluateAtJw(p, 1) / EvaluateAtJw(f, 1));
  for (Precise& coefficient : f) coefficient *= scale;
  return SynthesiseFromZeros(p, f, transmission);
}

InverseChebyshev InverseChebyshevFor(int order, long double stopbandDb) {
  const Real epsilon = 1 / std::sqrt(EpsilonSquared(stopbandDb));  // the stop band's ripple factor
  InverseChebyshev shape;
  // |K(jw)| = 1 / (eps T_n(ws / w)) is 1 at w = 1 (3 dB) when T_n(ws) = 1/eps.
  shape.stopEdge = std::cosh(std::acosh(1 / epsilon) / order);
  for (int i = 1; 2 * i < order + 1; ++i) {
    shape.zeros.push_back(shape.stopEdge / std::cos((2 * i - 1) * kPi / (2 * order)));
  }
  if (order % 2 == 0) {  // the highest zero to infinity; DC, 1 and the equiripple stay
    const EvenOrderMap map(shape.zeros.back(), 0);
    shape.zeros.pop_back();
    for (Real& zero : shape.zeros) zero = std::sqrt(map.Modified(zero * zero));
    shape.stopEdge = std::sqrt(map.Modified(shape.stopEdge * shape.stopEdge));
  }
  return shape;
}

std::optional<int> MinimumInverseChebyshevOrder(long double stopbandDb, long double stopEdge, int largest) {
  return OddOrderAtLeast(std::acosh(std::sqrt(EpsilonSquared(stopbandDb))) / std::acosh(stopEdge), largest);
}

EllipticLadder SynthesiseInverseChebyshev(int order, long double stopbandDb) {
  if (order < 2) throw std::runtime_error("the inverse Chebyshev synthesis takes orders from 2");
  const WorkingPrecision precision(SynthesisDigits(order, stopbandDb));
  std::vector<Precise> transmission;
  for (Real w : InverseChebyshevFor(order, stopbandDb).zeros) transmission.push_back(w);
  // K(s) = F(s)/P(s): every reflection zero at s = 0 (the maximally flat
  // pass band), P = prod (s^2 + p^2); |K(j1)| = 1 at the 3 dB point.
  Poly p = {1}, f(order + 1, 0);
  f[order] = 1;
  for (Precise w : transmission) p = Multiply(p, {w * w, 0, 1});
  const Precise scale = Abs(EvaluateAtJw(p, 1) / EvaluateAtJw(f, 1));
  for (Precise& coefficient : f) coefficient *= scale;
  return SynthesiseFromZeros(p, f, transmission);
}

namespace {

// The inverse-Chebyshev zeros depend on the order and the stop-band loss
// alone, and so does whether their ladder is positive: the least loss that
// gives one, to 0.1 dB, is a constant of each order. Found by synthesising
// every 0.1 dB from 1 dB up: none below an entry gives a ladder, every one
// from it to 60 dB above does. A test checks both sides of every entry. (A
// failing synthesis tries every order of the zeros: searching for the edge
// at run time cost a refusal some 15 syntheses.) 0: not tabulated (order 2
// gives a ladder from 1 dB, and what it gives below is left to the search).
constexpr long double kLeastRealisableStopbandDb[kLargestEllipticOrder + 1] = {
    0, 0, 0, 3.1, 7.0, 24.1, 16.3, 42.0, 25.2, 58.6, 33.9, 74.7, 42.5, 90.6, 50.9, 106.3};

}  // namespace

long double TabulatedLeastRealisableStopband(int order) { return kLeastRealisableStopbandDb[order]; }

std::optional<long double> LeastRealisableStopband(int order, long double stopbandDb, long double largest) {
  if (order >= 2 && order <= kLargestEllipticOrder && stopbandDb < kLeastRealisableStopbandDb[order]) {
    return kLeastRealisableStopbandDb[order];
  }
  const auto realisable = [order](long double db) {
    try {
      SynthesiseInverseChebyshev(order, db);
      return true;
    } catch (const NotRealisable&) {
      return false;
    }
  };
  constexpr long double kResolutionDb = 0.1;
  long double low = stopbandDb, high = stopbandDb;
  do {  // the loss grows by half each time until a ladder comes out
    low = high;
    high *= 1.5L;
    if (high > largest) return std::nullopt;
  } while (!realisable(high));
  while (high - low > kResolutionDb / 2) {
    const long double middle = (low + high) / 2;
    (realisable(middle) ? high : low) = middle;
  }
  return std::ceil(high / kResolutionDb) * kResolutionDb;
}

std::optional<long double> LeastRealisableSelectivity(const EllipticTarget& target, long double largest) {
  const auto realisable = [&](long double selectivity) {
    EllipticTarget trial = target;
    trial.selectivity = selectivity;
    try {
      SynthesiseElliptic(trial);
      return true;
    } catch (const NotRealisable&) {
      return false;
    }
  };
  // The distance from 1 doubles until a ladder comes out, then is halved
  // in its logarithm: ten steps bring the bracket within 0.1 %.
  constexpr int kBisections = 10;
  long double low = target.selectivity - 1, high = low;
  do {
    low = high;
    high *= 2;
    if (1 + high > largest) return std::nullopt;
  } while (!realisable(1 + high));
  for (int i = 0; i < kBisections; ++i) {
    const long double middle = std::sqrt(low * high);
    (realisable(1 + middle) ? high : low) = middle;
  }
  return 1 + high;
}

}  // namespace ladder::design
