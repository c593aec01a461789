#include "sim/nodal_ladder.h"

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

// A band matrix solved by Gaussian elimination with partial pivoting, in
// storage it is lent: the rows are kept over the columns from `band` to the
// left of the diagonal to twice `band` to the right, where a row swapped up
// can reach.
class BandSystem {
 public:
  BandSystem(int n, int band, Complex* a, Complex* inverse, int* pivot)
      : n_(n), band_(band), width_(3 * band + 1), a_(a), inverse_(inverse), pivot_(pivot) {
    std::fill(a_, a_ + static_cast<size_t>(n_) * width_, Complex{});
  }

  Complex& At(int row, int column) { return a_[static_cast<size_t>(row) * width_ + (column - row + band_)]; }
  bool InBand(int row, int column) const { return column - row >= -band_ && column - row <= 2 * band_; }

  // Factors in place, recording the pivots; false when singular.
  bool Factor() {
    for (int k = 0; k < n_; ++k) {
      int best = k;
      for (int i = k + 1; i <= std::min(n_ - 1, k + band_); ++i) {
        if (Size(At(i, k)) > Size(At(best, k))) best = i;
      }
      if (At(best, k) == Complex{}) return false;
      pivot_[k] = best;
      if (best != k) SwapRows(k, best, k);
      const Complex inverse = Reciprocal(At(k, k));
      inverse_[k] = inverse;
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
  void Solve(Complex* b) {
    for (int k = 0; k < n_; ++k) {
      std::swap(b[k], b[pivot_[k]]);
      for (int i = k + 1; i <= std::min(n_ - 1, k + band_); ++i) b[i] -= At(i, k) * b[k];
    }
    for (int k = n_ - 1; k >= 0; --k) {
      Complex sum = b[k];
      for (int j = k + 1; j <= std::min(n_ - 1, k + 2 * band_); ++j) sum -= At(k, j) * b[j];
      b[k] = sum * inverse_[k];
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
  Complex* a_;
  Complex* inverse_;  // of each pivot
  int* pivot_;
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
  const auto leftOut = [](const NetlistElement& e) { return (e.kind == 'L' || e.kind == 'C') && e.value == 0; };
  std::map<int, std::vector<int>> neighbours;
  for (const NetlistElement& e : netlist.elements) {
    if (leftOut(e)) continue;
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
  // A value of 0 stays 0 under any relative change: the structure holds for every trial.
  const double omega = 2 * std::numbers::pi * losses.hz;
  for (size_t i = 0; i < netlist.elements.size(); ++i) {
    const NetlistElement& e = netlist.elements[i];
    values_.push_back(e.value);
    if (e.kind == 'R' && e.index == 0 && e.a == "1" && e.b == "2") sourceElement_ = static_cast<int>(i);
    if (e.kind == 'R' && e.index == 2 && e.a == netlist.outputNode && e.b == "0") loadElement_ = static_cast<int>(i);
    if (leftOut(e)) continue;
    const int a = unknownOf.at(root(std::stoi(e.a))), b = unknownOf.at(root(std::stoi(e.b)));
    double lossPerValue = 0;
    if (e.kind == 'L' && losses.coilQ > 0) lossPerValue = omega / losses.coilQ;
    if (e.kind == 'C' && losses.capacitorQ > 0) lossPerValue = omega / losses.capacitorQ;
    branches_.push_back({a, b, e.kind, static_cast<int>(i), lossPerValue});
  }
  if (sourceElement_ < 0 || loadElement_ < 0) throw std::runtime_error(netlist.path + ": no R0 from node 1 to 2 or no R2 at the output");
  output_ = unknownOf.at(root(std::stoi(netlist.outputNode)));
  input_ = unknownOf.at(root(2));
  for (const Branch& branch : branches_) {
    if (branch.a >= 0 && branch.b >= 0) band_ = std::max(band_, std::abs(branch.a - branch.b));
  }
}

NodalLadder::Workspace::Workspace(const NodalLadder& ladder)
    : matrix_(static_cast<size_t>(ladder.unknowns_) * (3 * ladder.band_ + 1)),
      rhs_(static_cast<size_t>(ladder.unknowns_)),
      slope_(static_cast<size_t>(ladder.unknowns_)),
      admittance_(ladder.branches_.size()),
      admittanceSlope_(ladder.branches_.size()),
      inverse_(static_cast<size_t>(ladder.unknowns_)),
      pivot_(static_cast<size_t>(ladder.unknowns_)) {}

NodalLadder::Response NodalLadder::At(double hz, std::span<const double> values, Workspace& work) const {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double omega = 2 * std::numbers::pi * hz;
  const Complex j(0, 1);
  BandSystem y(unknowns_, band_, work.matrix_.data(), work.inverse_.data(), work.pivot_.data());
  Complex* rhs = work.rhs_.data();
  std::fill(rhs, rhs + unknowns_, Complex{});
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& branch = branches_[i];
    const double value = values[static_cast<size_t>(branch.element)];
    Complex yb, slope;  // y and dy/dω
    if (branch.kind == 'R') {
      yb = 1 / value;
    } else if (branch.kind == 'C') {
      yb = Complex(branch.lossPerValue * value, omega * value), slope = j * value;
    } else {
      yb = Reciprocal(Complex(branch.lossPerValue * value, omega * value));
      slope = -j * value * yb * yb;
    }
    work.admittance_[i] = yb, work.admittanceSlope_[i] = slope;
    const auto stamp = [&](int node, int other) {
      if (node < 0) return;
      y.At(node, node) += yb;
      if (other >= 0) y.At(node, other) -= yb;
      if (other == kSource) rhs[node] += yb;  // the source holds its node at 1 V
    };
    stamp(branch.a, branch.b);
    stamp(branch.b, branch.a);
  }
  if (!y.Factor()) return {kNaN, kNaN, kNaN, kNaN};
  y.Solve(rhs);
  const auto voltage = [rhs](int node) { return node >= 0 ? rhs[node] : Complex(node == kSource ? 1 : 0); };
  // J' - Y' V: each branch's slope times the voltage across it (the
  // source's 1 V and ground's 0 V among them, which is J').
  Complex* slope = work.slope_.data();
  std::fill(slope, slope + unknowns_, Complex{});
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& branch = branches_[i];
    if (branch.kind == 'R') continue;
    const Complex across = voltage(branch.a) - voltage(branch.b);
    if (branch.a >= 0) slope[branch.a] -= work.admittanceSlope_[i] * across;
    if (branch.b >= 0) slope[branch.b] += work.admittanceSlope_[i] * across;
  }
  y.Solve(slope);
  const Complex out = voltage(output_);
  const double r0 = values[static_cast<size_t>(sourceElement_)], r2 = values[static_cast<size_t>(loadElement_)];
  Response response{2 * std::sqrt(r0 / r2) * out, 2.0 * voltage(input_) - 1.0, out, kNaN};
  if (out == Complex{}) return response;
  const Complex outSlope = output_ >= 0 ? slope[output_] : Complex{};
  response.groupDelay = -(outSlope * Reciprocal(out)).imag();
  return response;
}

double NodalLadder::GroupDelay(double hz) const {
  Workspace work(*this);
  return At(hz, values_, work).groupDelay;
}

}  // namespace ladder::sim
