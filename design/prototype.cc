#include "design/prototype.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "design/linear_phase.h"
#include "design/polynomial.h"

namespace ladder::design {
Prototype Butterworth(int order) {
  Prototype prototype;
  for (int k = 1; k <= order; ++k) prototype.g.push_back(2 * std::sin((2 * k - 1) * std::numbers::pi / (2 * order)));
  return prototype;
}

Prototype Chebyshev(int order, double rippleDb) {
  const double beta = std::log(1 / std::tanh(rippleDb / (40 / std::numbers::ln10)));
  const double gamma = std::sinh(beta / (2 * order));
  const auto a = [&](int k) { return std::sin((2 * k - 1) * std::numbers::pi / (2 * order)); };
  const auto b = [&](int k) { return gamma * gamma + std::pow(std::sin(k * std::numbers::pi / order), 2); };
  Prototype prototype;
  prototype.g.push_back(2 * a(1) / gamma);
  for (int k = 2; k <= order; ++k) {
    prototype.g.push_back(4 * a(k - 1) * a(k) / (b(k - 1) * prototype.g.back()));
  }
  prototype.termination = order % 2 ? 1 : std::pow(1 / std::tanh(beta / 4), 2);
  return prototype;
}

std::vector<long double> BesselPolynomial(int order) {
  std::vector<long double> theta(order + 1);
  for (int k = 0; k <= order; ++k) {
    // (2n-k)! / (2^(n-k) k! (n-k)!)
    long double c = 1;
    for (int i = order - k + 1; i <= 2 * order - k; ++i) c *= i;  // (2n-k)! / (n-k)!
    for (int i = 2; i <= k; ++i) c /= i;
    c /= std::pow(2.0L, order - k);
    theta[k] = c;
  }
  ScaleToHalfPower(theta);
  return theta;
}

namespace {

// Darlington synthesis of the all-pole ladder with |S21(jw)|^2 =
// dcGain |B(0)/B(jw)|^2, series arm first; `mirrored` takes the reflection
// zeros in the right half-plane.
Prototype Synthesise(const Poly& b, const Precise& dcGain, bool mirrored) {
  const int n = static_cast<int>(b.size()) - 1;
  // |S11|^2 = 1 - |S21|^2: its numerator N(s) = B(s)B(-s) - dcGain B(0)^2, an
  // even polynomial s^(2m) M(s^2). S11's numerator h takes the left-half-plane
  // square roots of M's roots (or their mirror images).
  Poly numerator = Multiply(b, Mirrored(b));
  numerator[0] -= dcGain * b[0] * b[0];
  // A coefficient that cancels but for the rounding of B's coefficients
  // belongs to the zero at s = 0: compare it with the terms it is made of.
  Poly magnitudes = b;
  for (Precise& c : magnitudes) c = Abs(c);
  const Poly scale = Multiply(magnitudes, magnitudes);
  int m = 0;
  while (2 * m < static_cast<int>(numerator.size()) && Abs(numerator[2 * m]) <= Precise(1e-15L) * scale[2 * m]) ++m;
  Poly inX;  // M(x), x = s^2
  for (size_t i = 2 * m; i < numerator.size(); i += 2) inX.push_back(numerator[i]);
  Poly h = {b[n]};
  for (int i = 0; i < m; ++i) h = Multiply(h, {0, 1});
  Poly factor = LeftHalfPlaneFactor(inX);
  if (mirrored) {
    // prod (s + s_i) = (-1)^deg prod (-s - s_i)
    const bool odd = (factor.size() - 1) % 2 == 1;
    factor = Mirrored(factor);
    if (odd) for (Precise& c : factor) c = -c;
  }
  h = Multiply(h, factor);
  // Zin = (B + h) / (B - h): the leading terms cancel in B - h, so Zin starts
  // with a series inductor; the continued fraction gives the elements.
  Poly p(n + 1), q(n);
  for (int i = 0; i <= n; ++i) p[i] = b[i] + h[i];
  for (int i = 0; i < n; ++i) q[i] = b[i] - h[i];
  Prototype prototype;
  for (int k = 0; k < n; ++k) {
    const Precise g = p.back() / q.back();
    prototype.g.push_back(static_cast<double>(ToLongDouble(g)));
    Poly rest(p.size() - 1, 0);
    for (size_t i = 0; i + 1 < p.size(); ++i) rest[i] = p[i] - (i >= 1 ? g * q[i - 1] : 0);
    // Before the last element the top term of the rest vanishes too (the
    // ladder's structure); after it the rest is the termination.
    if (k + 1 < n) rest.pop_back();
    p = q;
    q = rest;
    if (q.empty() || q.back() == 0) throw std::runtime_error("the ladder synthesis broke down");
  }
  // What is left is the termination: a resistance after a shunt g(n), a
  // conductance after a series one, in either case p/q.
  prototype.termination = static_cast<double>(ToLongDouble(p[0] / q[0]));
  return prototype;
}

Poly ToPoly(const std::vector<long double>& coefficients) { return Poly(coefficients.begin(), coefficients.end()); }

// prod (s - p) over the poles p_k = -sin(t_k) sinh(a) + j cos(t_k) cosh(a),
// t_k = (2k - 1) pi / 2n, on Chebyshev's ellipse (Butterworth's unit circle
// when sinh(a) = cosh(a) = 1). The conjugate poles k and n + 1 - k give one
// real quadratic; an odd order's middle pole is real.
Poly FromPoles(int n, const Precise& sinhA, const Precise& coshA) {
  const Precise pi = acos(Precise(-1));
  Poly b = {1};
  for (int k = 1; 2 * k <= n; ++k) {
    const Precise t = (2 * k - 1) * pi / (2 * n);
    const Precise re = -sin(t) * sinhA, im = cos(t) * coshA;
    b = Multiply(b, {re * re + im * im, -2 * re, 1});
  }
  if (n % 2 == 1) b = Multiply(b, {sinhA, 1});  // the real pole at -sinh(a)
  return b;
}

// Legendre's polynomials P_0..P_k by their recurrence, in x.
std::vector<Poly> LegendrePolynomials(int k) {
  std::vector<Poly> p = {{1}, {0, 1}};
  for (int i = 1; i < k; ++i) {
    // (i + 1) P_(i+1) = (2i + 1) x P_i - i P_(i-1)
    Poly next = Add(Multiply(p[i], {0, Precise(2 * i + 1) / (i + 1)}), p[i - 1], Precise(-i) / (i + 1));
    p.push_back(next);
  }
  p.resize(k + 1);
  return p;
}

// Papoulis' optimum-L polynomial L_n(w^2), in t = w^2 (Proc. IRE 46, 1958):
// L_n = integral from -1 to 2t - 1 of v(x)^2 dx for odd n = 2k + 1, with
// v = sum a_i P_i, a_i = (2i + 1) / (sqrt 2 (k + 1)); for even n = 2k + 2 of
// (x + 1) v(x)^2 with a_i = (2i + 1) / sqrt((k + 1)(k + 2)) for i of k's
// parity and 0 for the others. So dL/dw is w times a square (monotonic),
// as steep at w = 1 as that allows, and L(1) = 1.
Poly OptimumL(int n) {
  const bool odd = n % 2 == 1;
  const int k = odd ? (n - 1) / 2 : (n - 2) / 2;
  const std::vector<Poly> legendre = LegendrePolynomials(k);
  Poly v = {0};
  for (int i = 0; i <= k; ++i) {
    if (!odd && i % 2 != k % 2) continue;
    const Precise a = odd ? Precise(2 * i + 1) / (sqrt(Precise(2)) * (k + 1))
                          : Precise(2 * i + 1) / sqrt(Precise((k + 1) * (k + 2)));
    v = Add(v, legendre[i], a);
  }
  Poly integrand = Multiply(v, v);
  if (!odd) integrand = Multiply(integrand, {1, 1});
  // The antiderivative F, then F(2t - 1) - F(-1).
  Poly antiderivative = {0};
  for (size_t i = 0; i < integrand.size(); ++i) antiderivative.push_back(integrand[i] / Precise(i + 1));
  Poly inT = {0};
  Poly power = {1};  // (2t - 1)^i
  Precise atMinusOne = 0;
  for (size_t i = 0; i < antiderivative.size(); ++i) {
    inT = Add(inT, power, antiderivative[i]);
    atMinusOne += antiderivative[i] * (i % 2 ? -1 : 1);
    power = Multiply(power, {-1, 2});
  }
  inT[0] -= atMinusOne;
  inT[0] = 0;  // L(0) = 0 exactly
  return inT;
}

// sum (a t)^j / j! - 1 for j up to n, with a such that it is 1 at t = 1:
// the Gaussian's 1/|H|^2 = exp(a w^2), truncated, 3 dB down at w = 1.
Poly TruncatedGaussian(int n) {
  const auto series = [n](const Precise& a) {
    Precise sum = 0, term = 1;
    for (int j = 1; j <= n; ++j) sum += (term *= a / j);
    return sum;  // without the constant 1
  };
  // The sum rises with a from 0 and reaches 1 below a = 1 (e - 1 > 1 at n >= 2; a = 1 at n = 1).
  Precise low = 0, high = 1;
  constexpr int kHalvings = 210;  // 2^-210 lies below the 60 digits worked in
  for (int i = 0; i < kHalvings; ++i) {
    const Precise middle = (low + high) / 2;
    (series(middle) < 1 ? low : high) = middle;
  }
  const Precise a = (low + high) / 2;
  Poly inT = {0};
  Precise coefficient = 1;
  for (int j = 1; j <= n; ++j) inT.push_back(coefficient *= a / j);
  return inT;
}

Poly Excess(const AllPoleResponse& response) {
  return response.kind == AllPoleResponse::Kind::kLegendre ? OptimumL(response.order)
                                                           : TruncatedGaussian(response.order);
}

// B(s) with B(s) B(-s) = 1 + E(-s^2) for |H(jw)|^2 = 1 / (1 + E(w^2)).
Poly FromSquaredMagnitude(const Poly& excess) {
  Poly inX = excess;  // in x = s^2 = -w^2
  inX[0] += 1;
  for (size_t i = 1; i < inX.size(); i += 2) inX[i] = -inX[i];
  return LeftHalfPlaneFactor(inX);
}

Poly Denominator(const AllPoleResponse& response) {
  const int n = response.order;
  switch (response.kind) {
    case AllPoleResponse::Kind::kButterworth:
      return FromPoles(n, 1, 1);
    case AllPoleResponse::Kind::kChebyshev: {
      const Precise epsilon = sqrt(pow(Precise(10), Precise(response.rippleDb) / 10) - 1);
      const Precise a = log(1 / epsilon + sqrt(1 / (epsilon * epsilon) + 1)) / n;  // asinh(1/eps) / n
      return FromPoles(n, sinh(a), cosh(a));
    }
    case AllPoleResponse::Kind::kBessel:
      return ToPoly(BesselPolynomial(n));
    case AllPoleResponse::Kind::kLegendre:
    case AllPoleResponse::Kind::kGaussian:
      return FromSquaredMagnitude(Excess(response));
    case AllPoleResponse::Kind::kLinearPhase:
      return ToPoly(LinearPhaseResponse(n, response.phaseErrorDegrees).b);
  }
  throw std::logic_error("an all-pole response without a denominator");
}

}  // namespace

Prototype SynthesiseAllPole(const std::vector<long double>& coefficients) {
  return Synthesise(ToPoly(coefficients), 1, false);
}

// The Bessel polynomial's coefficients come in long double (19 digits); the
// Darlington synthesis from them loses a few digits per order, and 60 leave
// far more than the 8 that the value files keep at the highest order taken.
constexpr unsigned kAllPoleDigits = 60;

Prototype Bessel(int order) { return EquallyTerminated({AllPoleResponse::Kind::kBessel, order}); }

Prototype EquallyTerminated(const AllPoleResponse& response) {
  const WorkingPrecision precision(kAllPoleDigits);
  return Synthesise(Denominator(response), 1, false);
}

std::vector<double> SquaredMagnitudeExcess(const AllPoleResponse& response) {
  const WorkingPrecision precision(kAllPoleDigits);
  std::vector<double> coefficients;
  for (const Precise& c : Excess(response)) coefficients.push_back(static_cast<double>(ToLongDouble(c)));
  return coefficients;
}

namespace {

// The largest of |B(0) / B(jw)|^2 over w >= 0, from B's coefficients
// (lowest power first): every peak of an all-pole response lies inside its
// pass band, below kPeakReach rad/s, found among kPeakSamples points and
// refined by golden section.
constexpr long double kPeakReach = 2;
constexpr int kPeakSamples = 4000;
constexpr int kPeakRefiningRounds = 100;
long double PeakOfAllPole(const std::vector<long double>& b) {
  const auto gain = [&b](long double w) {
    std::complex<long double> value = 0;
    for (size_t i = b.size(); i-- > 0;) value = value * std::complex<long double>(0, w) + b[i];
    return b[0] * b[0] / std::norm(value);
  };
  long double best = 0, at = 0;
  for (int i = 0; i <= kPeakSamples; ++i) {
    const long double w = kPeakReach * i / kPeakSamples;
    if (gain(w) > best) best = gain(w), at = w;
  }
  const long double ratio = (std::sqrt(5.0L) - 1) / 2;
  long double a = std::max(0.0L, at - kPeakReach / kPeakSamples), c = at + kPeakReach / kPeakSamples;
  for (int round = 0; round < kPeakRefiningRounds; ++round) {
    const long double x1 = c - ratio * (c - a), x2 = a + ratio * (c - a);
    (gain(x1) > gain(x2) ? c : a) = gain(x1) > gain(x2) ? x2 : x1;
  }
  return std::max(best, gain((a + c) / 2));
}

// A peak found numerically is taken this much higher, so that the ladder's
// gain stays at or below 1 (at most 4e-11 dB of loss more at DC); a peak
// within kFlat of the gain at DC is the rounding of a gain flat there.
constexpr long double kPeakMargin = 1e-11L, kFlat = 1e-12L;

}  // namespace

double PeakOverDc(const AllPoleResponse& response) {
  if (response.kind == AllPoleResponse::Kind::kLinearPhase) {
    const long double peak = PeakOfAllPole(LinearPhaseResponse(response.order, response.phaseErrorDegrees).b);
    return peak > 1 + kFlat ? static_cast<double>(peak * (1 + kPeakMargin)) : 1;
  }
  if (response.kind != AllPoleResponse::Kind::kChebyshev || response.order % 2 == 1) return 1;
  return std::pow(10, response.rippleDb / 10);  // 1 + eps^2
}

std::vector<Prototype> UnequallyTerminated(const AllPoleResponse& response, double dcGain) {
  const WorkingPrecision precision(kAllPoleDigits);
  const Poly b = Denominator(response);
  return {Synthesise(b, dcGain, false), Synthesise(b, dcGain, true)};
}

}  // namespace ladder::design
