#include "design/polynomial.h"

#include <algorithm>

namespace ladder::design {

Poly Multiply(const Poly& a, const Poly& b) {
  Poly product(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) product[i + j] += a[i] * b[j];
  }
  return product;
}

Poly Add(Poly a, const Poly& b, Quad scale) {
  if (a.size() < b.size()) a.resize(b.size(), 0);
  for (size_t i = 0; i < b.size(); ++i) a[i] += scale * b[i];
  return a;
}

Poly Mirrored(Poly p) {
  for (size_t i = 1; i < p.size(); i += 2) p[i] = -p[i];
  return p;
}

void Trim(Poly& p) {
  Quad largest = 0;
  for (Quad c : p) largest = std::max(largest, Abs(c));
  while (p.size() > 1 && Abs(p.back()) <= Quad(1e-24L) * largest) p.pop_back();
}

QuadComplex Evaluate(const Poly& p, QuadComplex x) {
  QuadComplex sum = 0;
  for (auto it = p.rbegin(); it != p.rend(); ++it) sum = sum * x + *it;
  return sum;
}

Poly DivideByResonance(const Poly& p, Quad w) {
  Poly rest = p, quotient(p.size() >= 2 ? p.size() - 2 : 1, 0);
  for (int i = static_cast<int>(p.size()) - 1; i >= 2; --i) {
    const Quad q = rest[i];
    quotient[i - 2] = q;
    rest[i] -= q;
    rest[i - 2] -= q * w * w;
  }
  return quotient;
}

std::vector<QuadComplex> Roots(const Poly& p) {
  const int n = static_cast<int>(p.size()) - 1;
  Poly derivative(n);
  for (int i = 1; i <= n; ++i) derivative[i - 1] = i * p[i];
  Quad radius = 0;
  for (int i = 0; i < n; ++i) radius = std::max(radius, powq(Abs(p[i] / p[n]), Quad(1) / (n - i)));
  std::vector<QuadComplex> z(n);
  for (int i = 0; i < n; ++i) z[i] = Polar(radius, 2 * acosq(Quad(-1)) * (i + Quad(0.25)) / n);
  for (int iteration = 0; iteration < 2000; ++iteration) {
    Quad largestStep = 0;
    for (int i = 0; i < n; ++i) {
      const QuadComplex ratio = Evaluate(p, z[i]) / Evaluate(derivative, z[i]);
      QuadComplex sum = 0;
      for (int j = 0; j < n; ++j) {
        if (j != i) sum += QuadComplex(1) / (z[i] - z[j]);
      }
      const QuadComplex step = ratio / (QuadComplex(1) - ratio * sum);
      z[i] -= step;
      largestStep = std::max(largestStep, Abs(step) / std::max(Quad(1), Abs(z[i])));
    }
    if (largestStep < Quad(1e-32L)) break;
  }
  return z;
}

Poly LeftHalfPlaneFactor(const Poly& inX) {
  std::vector<QuadComplex> product = {1};
  if (inX.size() > 1) {
    for (const QuadComplex& x : Roots(inX)) {
      QuadComplex s = Sqrt(x);
      if (s.re > 0) s = QuadComplex(0) - s;
      std::vector<QuadComplex> next(product.size() + 1, 0);
      for (size_t i = 0; i < product.size(); ++i) {
        next[i] -= product[i] * s;
        next[i + 1] += product[i];
      }
      product = next;
    }
  }
  // The roots come in conjugate pairs, so the product is real.
  Poly real;
  for (const QuadComplex& c : product) real.push_back(c.re);
  return real;
}

}  // namespace ladder::design
