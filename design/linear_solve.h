// A small dense linear system, A x = y, by elimination with partial
// pivoting: what the designer's iterations (Newton's, Levenberg-Marquardt's)
// solve at every step, in their own arithmetic.
#pragma once

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace ladder::design {

// nullopt for a singular system (a pivot of 0).
template <typename Real>
std::optional<std::vector<Real>> SolveLinear(std::vector<std::vector<Real>> a, std::vector<Real> y) {
  const size_t n = y.size();
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r) {
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    }
    std::swap(a[c], a[pivot]);
    std::swap(y[c], y[pivot]);
    if (a[c][c] == 0) return std::nullopt;
    for (size_t r = c + 1; r < n; ++r) {
      const Real factor = a[r][c] / a[c][c];
      for (size_t k = c; k < n; ++k) a[r][k] -= factor * a[c][k];
      y[r] -= factor * y[c];
    }
  }
  std::vector<Real> x(n);
  for (size_t r = n; r-- > 0;) {
    Real sum = y[r];
    for (size_t k = r + 1; k < n; ++k) sum -= a[r][k] * x[k];
    x[r] = sum / a[r][r];
  }
  return x;
}

}  // namespace ladder::design
