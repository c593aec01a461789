#include "design/polynomial.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <boost/math/constants/constants.hpp>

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
  const Precise noise = RoundingNoise(static_cast<int>(Precise::default_precision() / 2)) * largest;
  while (p.size() > 1 && Abs(p.back()) <= noise) p.pop_back();
}

PreciseComplex Evaluate(const Poly& p, PreciseComplex x) {
  PreciseComplex sum = 0;
  for (auto it = p.rbegin(); it != p.rend(); ++it) sum = sum * x + *it;
  return sum;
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

std::vector<PreciseComplex> Roots(const Poly& p) {
  const int n = static_cast<int>(p.size()) - 1;
  Poly derivative(n);
  for (int i = 1; i <= n; ++i) derivative[i - 1] = i * p[i];
  Precise radius = 0;
  for (int i = 0; i < n; ++i) radius = std::max(radius, Precise(pow(Abs(p[i] / p[n]), Precise(1) / (n - i))));
  const Precise pi = boost::math::constants::pi<Precise>();
  std::vector<PreciseComplex> z(n);
  for (int i = 0; i < n; ++i) z[i] = Polar(radius, 2 * pi * (i + Precise(0.25)) / n);
  const Precise converged = RoundingNoise(static_cast<int>(Precise::default_precision() / 2));
  bool polishing = false;
  for (int round = 0; round < kMostAberthRounds; ++round) {
    Precise largestStep = 0;
    for (int i = 0; i < n; ++i) {
      const PreciseComplex ratio = Evaluate(p, z[i]) / Evaluate(derivative, z[i]);
      PreciseComplex sum = 0;
      for (int j = 0; j < n; ++j) {
        if (j != i) sum += PreciseComplex(1) / (z[i] - z[j]);
      }
      const PreciseComplex step = ratio / (PreciseComplex(1) - ratio * sum);
      z[i] -= step;
      largestStep = std::max(largestStep, Precise(Abs(step) / std::max(Precise(1), Abs(z[i]))));
    }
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

}  // namespace ladder::design
