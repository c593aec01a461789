#include "design/linear_phase.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>

#include "design/bisection.h"
#include "design/linear_solve.h"
#include "design/polynomial.h"

namespace ladder::design {
namespace {

using Real = long double;
using Complex = std::complex<Real>;
using Coefficients = std::vector<Real>;  // lowest power first

constexpr Real kPi = std::numbers::pi_v<Real>;

// The phase error from a unit delay, arg(B(jw) e^(-jw)) = arg B(jw) - w,
// brought into (-pi, pi]: near 0 inside the band, where it is asked for.
// In real arithmetic: it is most of the iteration's time, so the delay's
// turn is taken off the angle rather than turning B by a sine and cosine.
Real PhaseError(const Coefficients& b, Real w) {
  Real re = 0, im = 0;  // B(jw) by Horner's rule, (re + j im)(jw) = -im w + j re w
  for (size_t k = b.size(); k-- > 0;) {
    const Real next = -im * w + b[k];
    im = re * w;
    re = next;
  }
  // atan2 lies in (-pi, pi] and w >= 0: whole turns added bring the
  // difference into the same range.
  Real error = std::atan2(im, re) - w;
  while (error <= -kPi) error += 2 * kPi;
  return error;
}

std::vector<Real> Solve(std::vector<std::vector<Real>> a, std::vector<Real> y) {
  std::optional<std::vector<Real>> x = SolveLinear(std::move(a), std::move(y));
  if (!x) throw std::runtime_error("the linear-phase iteration met a singular system");
  return *std::move(x);
}

// The B whose phase is exactly the delay's at every crossing z_k:
// Im(B(jz) e^(-jz)) = 0 is linear in b_1..b_n.
Coefficients Interpolating(const std::vector<Real>& z) {
  const size_t n = z.size();
  std::vector<std::vector<Real>> a(n, std::vector<Real>(n));
  std::vector<Real> y(n);
  for (size_t i = 0; i < n; ++i) {
    const Complex turn = std::polar<Real>(1, -z[i]);
    Complex power = 1;
    for (size_t k = 0; k < n; ++k) a[i][k] = ((power *= Complex(0, z[i])) * turn).imag();
    y[i] = -turn.imag();
  }
  Coefficients b = {1};
  for (Real x : Solve(a, y)) b.push_back(x);
  return b;
}

// The error's extreme between each two crossings (0 the first): the largest
// of a scan, refined by golden sections on |error|.
std::vector<Real> Extremes(const Coefficients& b, const std::vector<Real>& z) {
  constexpr int kScan = 24;  // each swing is one smooth hump: a coarse scan finds it
  constexpr int kSections = 60;  // (0.618)^60 of the bracket: the extreme's size then moves by its square
  const Real golden = (std::sqrt(Real(5)) - 1) / 2;
  std::vector<Real> extremes;
  Real lo = 0;
  for (Real hi : z) {
    const auto size = [&](Real w) { return std::abs(PhaseError(b, w)); };
    int best = 1;
    Real largest = size(lo + (hi - lo) / kScan);
    for (int i = 2; i < kScan; ++i) {
      const Real here = size(lo + (hi - lo) * i / kScan);
      if (here > largest) {
        largest = here;
        best = i;
      }
    }
    // Golden sections: of the two inner points, the one kept is an inner
    // point of the next bracket, so each section takes one new evaluation.
    Real a = lo + (hi - lo) * (best - 1) / kScan, c = lo + (hi - lo) * (best + 1) / kScan;
    Real x1 = c - golden * (c - a), x2 = a + golden * (c - a);
    Real f1 = size(x1), f2 = size(x2);
    for (int i = 0; i < kSections; ++i) {
      if (f1 > f2) {
        c = x2;  // the hump's top lies left of x2
        x2 = x1, f2 = f1;
        x1 = c - golden * (c - a), f1 = size(x1);
      } else {
        a = x1;
        x1 = x2, f1 = f2;
        x2 = a + golden * (c - a), f2 = size(x2);
      }
    }
    extremes.push_back(PhaseError(b, (a + c) / 2));
    lo = hi;
  }
  return extremes;
}

// How far the extremes are from all being `error` in size.
Real Mismatch(const std::vector<Real>& extremes, Real error) {
  Real worst = 0;
  for (Real e : extremes) worst = std::max(worst, std::abs(std::abs(e) - error));
  return worst;
}

Real LargestExtreme(const std::vector<Real>& z) {
  Real largest = 0;
  for (Real e : Extremes(Interpolating(z), z)) largest = std::max(largest, std::abs(e));
  return largest;
}

// An equiripple error crosses zero where a Chebyshev polynomial of the odd
// degree 2n + 1 does: crowded towards the band's end. A scale that gives
// the error asked is the iteration's start.
std::vector<Real> ChebyshevCrossings(int n, Real scale) {
  std::vector<Real> z;
  for (int k = 1; k <= n; ++k) z.push_back(scale * std::cos((2 * n + 1 - 2 * k) * kPi / (4 * n + 2)));
  return z;
}

std::vector<Real> StartingCrossings(int n, Real error) {
  constexpr int kMostSteps = 400;
  Real low = Real(0.2) * n, high = low;
  for (int i = 0; LargestExtreme(ChebyshevCrossings(n, high)) <= error; ++i) {
    if (i == kMostSteps) throw std::runtime_error("the linear-phase start found no band for this error");
    low = high;
    high *= Real(1.1);
  }
  constexpr int kBisections = 30;  // a start within 1e-9 of the bracket: Newton's method does the rest
  for (int i = 0; i < kBisections; ++i) {
    const Real middle = (low + high) / 2;
    (LargestExtreme(ChebyshevCrossings(n, middle)) > error ? high : low) = middle;
  }
  return ChebyshevCrossings(n, low);
}

bool Rising(const std::vector<Real>& z) {
  if (!(z.front() > 0)) return false;
  for (size_t i = 1; i < z.size(); ++i) {
    if (!(z[i] > z[i - 1])) return false;
  }
  return true;
}

// Newton's method on the crossings until every extreme has the error's
// size, each step halved until it brings the extremes closer.
std::vector<Real> EquirippleCrossings(int n, Real error) {
  std::vector<Real> z = StartingCrossings(n, error);
  constexpr Real kSettled = 1e-10L;  // of the error: far below what 8 digits of element values show
  constexpr int kMostIterations = 60;
  constexpr Real kStep = 1e-7L;  // of a crossing, for the differences: a long double keeps 19 digits
  constexpr int kMostHalvings = 30;
  for (int iteration = 0; iteration < kMostIterations; ++iteration) {
    const std::vector<Real> extremes = Extremes(Interpolating(z), z);
    const Real mismatch = Mismatch(extremes, error);
    if (mismatch < kSettled * error) return z;
    std::vector<std::vector<Real>> jacobian(z.size(), std::vector<Real>(z.size()));
    std::vector<Real> residual(z.size());
    for (size_t i = 0; i < z.size(); ++i) residual[i] = error - std::abs(extremes[i]);
    for (size_t j = 0; j < z.size(); ++j) {
      std::vector<Real> moved = z;
      const Real h = kStep * z[j];
      moved[j] += h;
      const std::vector<Real> shifted = Extremes(Interpolating(moved), moved);
      for (size_t i = 0; i < z.size(); ++i) jacobian[i][j] = (std::abs(shifted[i]) - std::abs(extremes[i])) / h;
    }
    const std::vector<Real> step = Solve(jacobian, residual);
    Real share = 1;
    for (int halving = 0;; ++halving) {
      if (halving == kMostHalvings) throw std::runtime_error("the linear-phase iteration stalled");
      std::vector<Real> next = z;
      for (size_t i = 0; i < z.size(); ++i) next[i] += share * step[i];
      if (Rising(next) && Mismatch(Extremes(Interpolating(next), next), error) < mismatch) {
        z = next;
        break;
      }
      share /= 2;
    }
  }
  throw std::runtime_error("the linear-phase iteration did not settle in " + std::to_string(kMostIterations) +
                           " steps");
}

// Routh's test: every root in the left half-plane when the first column of
// the Routh array, n + 1 rows, is positive.
bool Hurwitz(const Coefficients& b) {
  const size_t n = b.size() - 1;
  std::vector<Real> upper, lower;  // the array's first two rows, from the highest power
  for (size_t i = 0; i <= n; ++i) (i % 2 == 0 ? upper : lower).push_back(b[n - i]);
  for (size_t row = 0;; ++row) {
    if (upper.empty() || !(upper.front() > 0)) return false;
    if (row == n) return true;
    if (lower.empty() || !(lower.front() > 0)) return false;
    std::vector<Real> next;
    for (size_t i = 0; i + 1 < upper.size(); ++i) {
      next.push_back(upper[i + 1] - upper.front() / lower.front() * (i + 1 < lower.size() ? lower[i + 1] : 0));
    }
    upper = std::move(lower);
    lower = std::move(next);
  }
}

// Past the last crossing the error grows: where it reaches `error` again.
Real BandEdge(const Coefficients& b, const std::vector<Real>& z, Real error) {
  const Real stride = (z.back() - (z.size() > 1 ? z[z.size() - 2] : 0)) / 16;
  Real low = z.back(), high = low;
  while (std::abs(PhaseError(b, high)) < error) {
    low = high;
    high += stride;
  }
  constexpr int kBisections = 100;
  Bisect(low, high, kBisections, ArithmeticMiddle<Real>,
         [&](Real middle) { return std::abs(PhaseError(b, middle)) < error; });
  return low;
}

}  // namespace

LinearPhase LinearPhaseResponse(int order, long double errorDegrees) {
  // A design asks for its response several times (the prototype, the
  // promise, the other first arm): the iteration runs once, on each thread.
  thread_local std::map<std::pair<int, long double>, LinearPhase> computed;
  if (const auto it = computed.find({order, errorDegrees}); it != computed.end()) return it->second;
  if (order < 1 || order > 10) throw std::runtime_error("linear-phase orders are 1 to 10");
  if (!(errorDegrees >= kLeastPhaseErrorDegrees && errorDegrees <= kMostPhaseErrorDegrees)) {
    throw std::runtime_error("the phase error is out of the range the response is found for");
  }
  const Real error = errorDegrees * kPi / 180;
  const std::vector<Real> z = EquirippleCrossings(order, error);
  Coefficients b = Interpolating(z);
  if (!Hurwitz(b)) throw std::runtime_error("the linear-phase denominator has a root off the left half-plane");
  const Real edge = BandEdge(b, z, error);
  // From the unit delay to the 3 dB scale: the delay becomes w3.
  const Real w3 = ScaleToHalfPower(b);
  return computed[{order, errorDegrees}] = {b, w3, edge / w3};
}

}  // namespace ladder::design
