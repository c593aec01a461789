#include "design/prototype.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace ladder::design {
namespace {

using Poly = std::vector<long double>;  // lowest power first
using Complex = std::complex<long double>;

Complex Evaluate(const Poly& p, Complex x) {
  Complex sum = 0;
  for (auto it = p.rbegin(); it != p.rend(); ++it) sum = sum * x + *it;
  return sum;
}

Poly Multiply(const Poly& a, const Poly& b) {
  Poly product(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) product[i + j] += a[i] * b[j];
  }
  return product;
}

// p(-s)
Poly Mirrored(Poly p) {
  for (size_t i = 1; i < p.size(); i += 2) p[i] = -p[i];
  return p;
}

// All roots of a real polynomial (degree >= 1) by the Aberth iteration.
std::vector<Complex> Roots(const Poly& p) {
  const int n = static_cast<int>(p.size()) - 1;
  Poly derivative(n);
  for (int i = 1; i <= n; ++i) derivative[i - 1] = i * p[i];
  long double radius = 0;
  for (int i = 0; i < n; ++i) radius = std::max(radius, std::pow(std::abs(p[i] / p[n]), 1.0L / (n - i)));
  std::vector<Complex> z(n);
  for (int i = 0; i < n; ++i) z[i] = std::polar(radius, 2 * std::numbers::pi_v<long double> * (i + 0.25L) / n);
  for (int iteration = 0; iteration < 500; ++iteration) {
    long double largestStep = 0;
    for (int i = 0; i < n; ++i) {
      const Complex ratio = Evaluate(p, z[i]) / Evaluate(derivative, z[i]);
      Complex sum = 0;
      for (int j = 0; j < n; ++j) {
        if (j != i) sum += 1.0L / (z[i] - z[j]);
      }
      const Complex step = ratio / (1.0L - ratio * sum);
      z[i] -= step;
      largestStep = std::max(largestStep, std::abs(step) / std::max(1.0L, std::abs(z[i])));
    }
    if (largestStep < 1e-18L) break;
  }
  return z;
}

}  // namespace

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
  Poly theta(order + 1);
  for (int k = 0; k <= order; ++k) {
    // (2n-k)! / (2^(n-k) k! (n-k)!)
    long double c = 1;
    for (int i = order - k + 1; i <= 2 * order - k; ++i) c *= i;  // (2n-k)! / (n-k)!
    for (int i = 2; i <= k; ++i) c /= i;
    c /= std::pow(2.0L, order - k);
    theta[k] = c;
  }
  // Scale the frequency so that |B(0)/B(j)|^2 = 1/2.
  const auto gainSquared = [&](long double w) { return std::norm(theta[0] / Evaluate(theta, Complex(0, w))); };
  long double low = 0, high = 1;
  while (gainSquared(high) > 0.5L) high *= 2;
  for (int i = 0; i < 200; ++i) {
    const long double middle = (low + high) / 2;
    (gainSquared(middle) > 0.5L ? low : high) = middle;
  }
  const long double w3 = (low + high) / 2;
  for (int k = 0; k <= order; ++k) theta[k] *= std::pow(w3, k);
  return theta;
}

Prototype SynthesiseAllPole(const std::vector<long double>& b) {
  const int n = static_cast<int>(b.size()) - 1;
  // |S11|^2 = 1 - |S21|^2: its numerator N(s) = B(s)B(-s) - B(0)^2, an even
  // polynomial s^(2m) M(s^2). S11's numerator h takes the left-half-plane
  // square roots of M's roots.
  Poly numerator = Multiply(b, Mirrored(b));
  numerator[0] -= b[0] * b[0];
  int m = 0;
  while (2 * m < static_cast<int>(numerator.size()) && std::abs(numerator[2 * m]) <= 1e-14L * std::abs(numerator.back())) ++m;
  Poly inX;  // M(x), x = s^2
  for (size_t i = 2 * m; i < numerator.size(); i += 2) inX.push_back(numerator[i]);
  Poly h = {b[n]};
  for (int i = 0; i < m; ++i) h = Multiply(h, {0, 1});
  if (inX.size() > 1) {
    std::vector<Complex> roots = Roots(inX);
    Poly complexFactor = {1};
    std::vector<Complex> chosen;
    for (const Complex& x : roots) {
      Complex s = std::sqrt(x);
      if (s.real() > 0) s = -s;
      chosen.push_back(s);
    }
    // Multiply out (s - s_i); the roots come in conjugate pairs, so the result is real.
    std::vector<Complex> product = {1};
    for (const Complex& s : chosen) {
      std::vector<Complex> next(product.size() + 1, 0);
      for (size_t i = 0; i < product.size(); ++i) {
        next[i] -= product[i] * s;
        next[i + 1] += product[i];
      }
      product = next;
    }
    Poly real;
    for (const Complex& c : product) real.push_back(c.real());
    h = Multiply(h, real);
  }
  // Zin = (B + h) / (B - h): the leading terms cancel in B - h, so Zin starts
  // with a series inductor; the continued fraction gives the elements.
  Poly p(n + 1), q(n);
  for (int i = 0; i <= n; ++i) p[i] = b[i] + h[i];
  for (int i = 0; i < n; ++i) q[i] = b[i] - h[i];
  Prototype prototype;
  for (int k = 0; k < n; ++k) {
    const long double g = p.back() / q.back();
    prototype.g.push_back(static_cast<double>(g));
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
  prototype.termination = static_cast<double>(p[0] / q[0]);
  return prototype;
}

Prototype Bessel(int order) { return SynthesiseAllPole(BesselPolynomial(order)); }

}  // namespace ladder::design
