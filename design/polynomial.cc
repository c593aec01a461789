#include "design/polynomial.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <string>

#include "design/bisection.h"

namespace ladder::design {

Poly Multiply(const Poly& a, const Poly& b) {
  Poly product(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) product[i + j] += a[i] * b[j];
  }
  return product;
}

Poly Add(Poly a, const Poly& b, Precise scale) {
  if (a.size() < b.size()) a.resize(b.size(), 0);
  for (size_t i = 0; i < b.size(); ++i) a[i] += scale * b[i];
  return a;
}

Poly Mirrored(Poly p) {
  for (size_t i = 1; i < p.size(); i += 2) p[i] = -p[i];
  return p;
}

// A leading coefficient that ought to cancel exactly keeps only rounding
// noise; half the working digits is far above that noise and far below any
// coefficient that belongs to the polynomial.
void Trim(Poly& p) {
  Precise largest = 0;
  for (const Precise& c : p) largest = std::max(largest, Abs(c));
  const Precise noise = RoundingNoise(static_cast<int>(PreciseDigits() / 2)) * largest;
  while (p.size() > 1 && Abs(p.back()) <= noise) p.pop_back();
}

PreciseComplex EvaluateAtJw(const Poly& p, const Precise& w) {
  // p(jw) = E(-w^2) + jw O(-w^2), E and O p's even and odd parts: two real
  // Horner sums in x = -w^2, a quarter of the work of a complex one.
  const Precise x = -(w * w);
  Precise even = 0, odd = 0;
  for (size_t k = p.size(); k-- > 0;) {
    Precise& sum = k % 2 == 0 ? even : odd;
    sum = sum * x + p[k];
  }
  return {std::move(even), odd * w};
}

Poly DivideByResonance(const Poly& p, Precise w) {
  Poly rest = p, quotient(p.size() >= 2 ? p.size() - 2 : 1, 0);
  for (int i = static_cast<int>(p.size()) - 1; i >= 2; --i) {
    const Precise q = rest[i];
    quotient[i - 2] = q;
    rest[i] -= q;
    rest[i - 2] -= q * w * w;
  }
  return quotient;
}

// The Aberth iteration converges cubically once near; this many rounds
// leave room for the slow start from a circle of radius `radius` and the
// clustered roots of high-order elliptic polynomials.
constexpr int kMostAberthRounds = 500;
// Near a root the iteration converges cubically, until the polynomial's
// rounding noise stops it: the closer the roots crowd, the earlier. A round
// that moves no root by more than half the working digits is past the slow
// start; one more round then takes the roots to that noise, whatever it is.

namespace {

// Rounds of the iteration in long double, which finds the roots to about
// its own precision quickly (cubically once near); the working precision
// then only polishes them.
constexpr int kMostQuickRounds = 200;
constexpr long double kQuickConvergence = 1e-15L;
// Below this largest step the roots are near enough that a round which
// does not shrink it has met the noise of long double arithmetic: a
// crowded or ill-conditioned polynomial's noise lies anywhere from 1e-15
// to 1e-8, and rounds past it only wander there. (Far away, the first
// rounds may grow the step while the estimates gather.)
constexpr long double kQuickNoiseReach = 1e-6L;

long double Abs(const std::complex<long double>& z) { return std::abs(z); }

// One Aberth round over `z` for the polynomial `p` and its derivative.
template <typename Complex, typename Poly, typename Magnitude>
Magnitude AberthRound(const Poly& p, const Poly& derivative, std::vector<Complex>& z, Magnitude one) {
  Magnitude largestStep = 0;
  const size_t n = z.size();
  for (size_t i = 0; i < n; ++i) {
    Complex value = 0, slope = 0;
    for (auto it = p.rbegin(); it != p.rend(); ++it) value = value * z[i] + Complex(*it);
    for (auto it = derivative.rbegin(); it != derivative.rend(); ++it) slope = slope * z[i] + Complex(*it);
    const Complex ratio = value / slope;
    Complex sum = 0;
    for (size_t j = 0; j < n; ++j) {
      if (j != i) sum += Complex(1) / (z[i] - z[j]);
    }
    const Complex step = ratio / (Complex(1) - ratio * sum);
    z[i] -= step;
    largestStep = std::max(largestStep, Magnitude(Abs(step) / std::max(one, Magnitude(Abs(z[i])))));
  }
  return largestStep;
}

// First estimates of the roots, from the coefficients in long double.
std::vector<PreciseComplex> QuickRoots(const Poly& p) {
  using Quick = std::complex<long double>;
  const int n = static_cast<int>(p.size()) - 1;
  std::vector<long double> coefficients, derivative;
  for (const Precise& c : p) coefficients.push_back(ToLongDouble(c));
  for (int i = 1; i <= n; ++i) derivative.push_back(i * coefficients[i]);
  long double radius = 0;
  for (int i = 0; i < n; ++i) {
    radius = std::max(radius, std::pow(std::abs(coefficients[i] / coefficients[n]), 1.0L / (n - i)));
  }
  std::vector<Quick> z(n);
  for (int i = 0; i < n; ++i) z[i] = std::polar(radius, 2 * std::numbers::pi_v<long double> * (i + 0.25L) / n);
  // Near its own precision the iteration may stall rather than converge:
  // it stops as soon as a round no longer shrinks the largest step.
  long double previous = INFINITY;
  for (int round = 0; round < kMostQuickRounds; ++round) {
    const long double step = AberthRound(coefficients, derivative, z, 1.0L);
    if (step < kQuickConvergence || (step < kQuickNoiseReach && step >= previous)) break;
    previous = step;
  }
  std::vector<PreciseComplex> estimates;
  for (const Quick& root : z) estimates.push_back({Precise(root.real()), Precise(root.imag())});
  return estimates;
}

}  // namespace

std::vector<PreciseComplex> Roots(const Poly& p) {
  const int n = static_cast<int>(p.size()) - 1;
  Poly derivative(n);
  for (int i = 1; i <= n; ++i) derivative[i - 1] = i * p[i];
  std::vector<PreciseComplex> z = QuickRoots(p);
  const Precise converged = RoundingNoise(static_cast<int>(PreciseDigits() / 2));
  bool polishing = false;
  for (int round = 0; round < kMostAberthRounds; ++round) {
    const Precise largestStep = AberthRound(p, derivative, z, Precise(1));
    if (polishing) return z;
    polishing = largestStep < converged;
  }
  throw std::runtime_error("the root finder did not converge in " + std::to_string(kMostAberthRounds) +
                           " rounds (degree " + std::to_string(n) + ")");
}

Poly LeftHalfPlaneFactor(const Poly& inX) {
  std::vector<PreciseComplex> product = {1};
  if (inX.size() > 1) {
    for (const PreciseComplex& x : Roots(inX)) {
      PreciseComplex s = Sqrt(x);
      if (s.re > 0) s = PreciseComplex(0) - s;
      std::vector<PreciseComplex> next(product.size() + 1, 0);
      for (size_t i = 0; i < product.size(); ++i) {
        next[i] -= product[i] * s;
        next[i + 1] += product[i];
      }
      product = next;
    }
  }
  // The roots come in conjugate pairs, so the product is real.
  Poly real;
  for (const PreciseComplex& c : product) real.push_back(c.re);
  return real;
}

long double ScaleToHalfPower(std::vector<long double>& b) {
  const Poly exact(b.begin(), b.end());
  const auto gainSquared = [&](long double w) {
    const PreciseComplex value = EvaluateAtJw(exact, w);
    return ToLongDouble(exact[0] * exact[0] / (value.re * value.re + value.im * value.im));
  };
  long double low = 0, high = 1;
  while (gainSquared(high) > 0.5L) high *= 2;
  constexpr int kBisections = 200;  // far past a long double's 64 bits
  Bisect(low, high, kBisections, ArithmeticMiddle<long double>,
         [&](long double middle) { return gainSquared(middle) > 0.5L; });
  const long double w3 = (low + high) / 2;
  for (size_t k = 0; k < b.size(); ++k) b[k] *= std::pow(w3, static_cast<long double>(k));
  return w3;
}

}  // namespace ladder::design
