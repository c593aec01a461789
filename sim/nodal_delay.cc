#include "sim/nodal_delay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <queue>
#include <stdexcept>

namespace ladder::sim {
namespace {

using Complex = std::complex<double>;

// The size a pivot is chosen by, |re| + |im|: as good a guide as the modulus
// and without its square root.
double Size(Complex z) { return std::abs(z.real()) + std::abs(z.imag()); }

// 1 / z without the library's care for infinities, which a finite, nonzero
// pivot never needs (and which takes most of a solve's time).
Complex Reciprocal(Complex z) {
  const double norm = z.real() * z.real() + z.imag() * z.imag();
  return {z.real() / norm, -z.imag() / norm};
}

// A band matrix solved by Gaussian elimination with partial pivoting: the
// rows are kept over the columns from `band` to the left of the diagonal to
// twice `band` to the right, where a row swapped up can reach.
class BandSystem {
 public:
  BandSystem(int n, int band) : n_(n), band_(band), width_(3 * band + 1), a_(static_cast<size_t>(n) * width_) {}

  Complex& At(int row, int column) { return a_[static_cast<size_t>(row) * width_ + (column - row + band_)]; }
  bool InBand(int row, int column) const { return column - row >= -band_ && column - row <= 2 * band_; }

  // Factors in place, recording the pivots; false when singular.
  bool Factor() {
    pivot_.resize(static_cast<size_t>(n_));
    inverse_.resize(static_cast<size_t>(n_));
    for (int k = 0; k < n_; ++k) {
      int best = k;
      for (int i = k + 1; i <= std::min(n_ - 1, k + band_); ++i) {
        if (Size(At(i, k)) > Size(At(best, k))) best = i;
      }
      if (At(best, k) == Complex{}) return false;
      pivot_[static_cast<size_t>(k)] = best;
      if (best != k) SwapRows(k, best, k);
      const Complex inverse = Reciprocal(At(k, k));
      inverse_[static_cast<size_t>(k)] = inverse;
      const int last = std::min(n_ - 1, k + 2 * band_);
      for (int i = k + 1; i <= std::min(n_ - 1, k + band_); ++i) {
        const Complex factor = At(i, k) * inverse;
        At(i, k) = factor;
        if (factor == Complex{}) continue;
        for (int j = k + 1; j <= last; ++j) At(i, j) -= factor * At(k, j);
      }
    }
    return true;
  }

  // Solves the factored system for `b` in place.
  void Solve(std::vector<Complex>& b) {
    for (int k = 0; k < n_; ++k) {
      std::swap(b[static_cast<size_t>(k)], b[static_cast<size_t>(pivot_[static_cast<size_t>(k)])]);
      for (int i = k + 1; i <= std::min(n_ - 1, k + band_); ++i) b[static_cast<size_t>(i)] -= At(i, k) * b[static_cast<size_t>(k)];
    }
    for (int k = n_ - 1; k >= 0; --k) {
      Complex sum = b[static_cast<size_t>(k)];
      for (int j = k + 1; j <= std::min(n_ - 1, k + 2 * band_); ++j) sum -= At(k, j) * b[static_cast<size_t>(j)];
      b[static_cast<size_t>(k)] = sum * inverse_[static_cast<size_t>(k)];
    }
  }

 private:
  // From column `from` on: the multipliers left of it stay with their
  // step, as the forward solve applies each step's swap and then its own.
  void SwapRows(int r, int s, int from) {
    for (int j = from; j <= std::min(n_ - 1, r + 2 * band_); ++j) {
      if (InBand(s, j)) std::swap(At(r, j), At(s, j));
    }
  }

  int n_, band_, width_;
  std::vector<Complex> a_;
  std::vector<int> pivot_;
  std::vector<Complex> inverse_;  // of each pivot
};

}  // namespace

NodalLadder::NodalLadder(const NetlistInfo& netlist, const Losses& losses) {
  // A coil of 0 H is a wire: its nodes are one.
  std::map<int, int> joined;
  const auto root = [&joined](int node) {
    for (auto it = joined.find(node); it != joined.end(); it = joined.find(node)) node = it->second;
    return node;
  };
  for (const NetlistElement& e : netlist.elements) {
    if (e.kind == 'L' && e.value == 0) {
      const int a = root(std::stoi(e.a)), b = root(std::stoi(e.b));
      if (a != b) joined[std::max(a, b)] = std::min(a, b);
    }
  }
  // The unknowns in breadth-first order from the source, so that a ladder's
  // equations lie in a narrow band whatever its node numbers.
  std::map<int, std::vector<int>> neighbours;
  for (const NetlistElement& e : netlist.elements) {
    if ((e.kind == 'L' && e.value == 0) || (e.kind == 'C' && e.value == 0)) continue;
    const int a = root(std::stoi(e.a)), b = root(std::stoi(e.b));
    neighbours[a].push_back(b);
    neighbours[b].push_back(a);
  }
  std::map<int, int> unknownOf = {{0, kGround}, {1, kSource}};
  std::queue<int> queue;
  queue.push(1);
  while (!queue.empty()) {
    const int node = queue.front();
    queue.pop();
    for (int next : neighbours[node]) {
      if (unknownOf.try_emplace(next, unknowns_).second) {
        ++unknowns_;
        queue.push(next);
      }
    }
  }
  const double omega = 2 * std::numbers::pi * losses.hz;
  for (const NetlistElement& e : netlist.elements) {
    if ((e.kind == 'L' && e.value == 0) || (e.kind == 'C' && e.value == 0)) continue;
    const int a = unknownOf.at(root(std::stoi(e.a))), b = unknownOf.at(root(std::stoi(e.b)));
    const double coilOhms = e.kind == 'L' && losses.coilQ > 0 ? omega * e.value / losses.coilQ : 0;
    branches_.push_back({a, b, e.kind, e.value, coilOhms});
    if (e.kind == 'C' && losses.capacitorQ > 0) branches_.push_back({a, b, 'R', losses.capacitorQ / (omega * e.value), 0});
  }
  output_ = unknownOf.at(root(std::stoi(netlist.outputNode)));
  for (const Branch& branch : branches_) {
    if (branch.a >= 0 && branch.b >= 0) band_ = std::max(band_, std::abs(branch.a - branch.b));
  }
}

double NodalLadder::GroupDelay(double hz) const {
  const double omega = 2 * std::numbers::pi * hz;
  const Complex j(0, 1);
  BandSystem y(unknowns_, band_);
  std::vector<Complex> rhs(static_cast<size_t>(unknowns_));
  struct Admittance {
    Complex value, slope;  // y and dy/dω
  };
  std::vector<Admittance> admittances;
  for (const Branch& branch : branches_) {
    Admittance yb;
    if (branch.kind == 'R') {
      yb = {1 / branch.value, 0};
    } else if (branch.kind == 'C') {
      yb = {j * omega * branch.value, j * branch.value};
    } else {
      const Complex z = branch.seriesOhms + j * omega * branch.value;
      const Complex y = Reciprocal(z);
      yb = {y, -j * branch.value * y * y};
    }
    admittances.push_back(yb);
    const auto stamp = [&](int node, int other) {
      if (node < 0) return;
      y.At(node, node) += yb.value;
      if (other >= 0) y.At(node, other) -= yb.value;
      if (other == kSource) rhs[static_cast<size_t>(node)] += yb.value;  // the source holds its node at 1 V
    };
    stamp(branch.a, branch.b);
    stamp(branch.b, branch.a);
  }
  if (!y.Factor()) return std::numeric_limits<double>::quiet_NaN();
  std::vector<Complex> v = rhs;
  y.Solve(v);
  const auto voltage = [&v](int node) { return node >= 0 ? v[static_cast<size_t>(node)] : Complex(node == kSource ? 1 : 0); };
  // J' - Y' V: each branch's slope times the voltage across it (the
  // source's 1 V and ground's 0 V among them, which is J').
  std::vector<Complex> slope(static_cast<size_t>(unknowns_));
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& branch = branches_[i];
    const Complex across = voltage(branch.a) - voltage(branch.b);
    if (branch.a >= 0) slope[static_cast<size_t>(branch.a)] -= admittances[i].slope * across;
    if (branch.b >= 0) slope[static_cast<size_t>(branch.b)] += admittances[i].slope * across;
  }
  y.Solve(slope);
  const Complex out = voltage(output_);
  if (out == Complex{}) return std::numeric_limits<double>::quiet_NaN();
  const Complex outSlope = output_ >= 0 ? slope[static_cast<size_t>(output_)] : Complex{};
  return -(outSlope * Reciprocal(out)).imag();
}

}  // namespace ladder::sim
