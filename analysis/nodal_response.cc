#include "design/netlist_response.h"

#include "design/reciprocal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <stdexcept>

namespace ladder::design {

double ExactDouble(Real48 x) {
  if (x.IsZero()) return 0;
  const double magnitude = std::ldexp(static_cast<double>(x.Significand()), x.Exponent() - 168);
  return x.IsNegative() ? -magnitude : magnitude;
}

NetlistResponse::NetlistResponse(const Plan& plan, PartQ q)
    : q_(q), sourceOhms_(ExactDouble(plan.sourceResistance)), loadOhms_(ExactDouble(plan.loadResistance)) {
  // A coil of 0 H (an element left out of a trap) is a wire: its two nodes
  // are one, named by the lower, so that ground and the input keep theirs.
  std::map<int, int> joined;
  const auto root = [&joined](int node) {
    for (auto it = joined.find(node); it != joined.end(); it = joined.find(node)) node = it->second;
    return node;
  };
  for (const ElementLine& line : plan.ladder.elements) {
    if (line.letter == 'L' && ExactDouble(line.value) == 0) {
      const int a = root(line.nodeA), b = root(line.nodeB);
      if (a != b) joined[std::max(a, b)] = std::min(a, b);
    }
  }
  std::map<int, int> unknownOf = {{0, 0}, {kLadderInputNode, 1}};
  const auto unknown = [&](int node) {
    return unknownOf.try_emplace(root(node), static_cast<int>(unknownOf.size())).first->second;
  };
  for (const ElementLine& line : plan.ladder.elements) {
    if (line.letter != 'L' && line.letter != 'C') throw std::logic_error("a ladder element that is no L or C");
    const double value = ExactDouble(line.value);
    if (line.letter == 'L' && value == 0) continue;
    branches_.push_back({unknown(line.nodeA), unknown(line.nodeB), line.letter == 'L', value});
  }
  output_ = unknown(plan.ladder.outputNode);
  unknowns_ = static_cast<int>(unknownOf.size()) - 1;
}

namespace {

}  // namespace

namespace {

// The source's open-circuit volts, as the netlist's "Vcc 1 0 AC 2" has them.
constexpr double kSourceVolts = 2;

}  // namespace

// Gaussian elimination with partial pivoting on the admittance matrix, R0
// and R2 in it, with a right-hand side for each end driven: the source of
// kSourceVolts behind that end's termination, as a current into it.
std::vector<std::vector<std::complex<double>>> NetlistResponse::Solve(double hz, bool fromLoadToo) const {
  using Complex = std::complex<double>;
  const double w = 2 * std::numbers::pi * hz;
  const int n = unknowns_;
  std::vector<Complex> y(static_cast<size_t>(n) * n);
  std::vector<std::vector<Complex>> currents(fromLoadToo ? 2 : 1, std::vector<Complex>(n));
  // A ladder's matrix is nearly banded: each row's first and last nonzero
  // columns are kept, so that the pivot search, the elimination and the
  // substitution skip the zeros outside them.
  std::vector<int> first(n, n), last(n, 0);
  const auto at = [&](int row, int column) -> Complex& {
    first[row - 1] = std::min(first[row - 1], column - 1);
    last[row - 1] = std::max(last[row - 1], column - 1);
    return y[static_cast<size_t>(row - 1) * n + (column - 1)];
  };
  const auto stamp = [&](int a, int b, Complex admittance) {
    if (a >= 1) at(a, a) += admittance;
    if (b >= 1) at(b, b) += admittance;
    if (a >= 1 && b >= 1) {
      at(a, b) -= admittance;
      at(b, a) -= admittance;
    }
  };
  at(1, 1) += 1 / sourceOhms_;
  currents[0][0] += kSourceVolts / sourceOhms_;
  if (fromLoadToo) currents[1][output_ - 1] += kSourceVolts / loadOhms_;
  stamp(output_, 0, 1 / loadOhms_);
  const double wq = 2 * std::numbers::pi * q_.hz;
  for (const Branch& branch : branches_) {
    if (branch.inductor) {
      stamp(branch.a, branch.b, q_.coil > 0 ? Reciprocal(Complex(wq * branch.value / q_.coil, w * branch.value))
                                            : Complex(0, -1 / (w * branch.value)));
    } else {
      stamp(branch.a, branch.b, Complex(q_.capacitor > 0 ? wq * branch.value / q_.capacitor : 0, w * branch.value));
    }
  }
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int i = k + 1; i < n; ++i) {
      if (first[i] <= k && std::norm(y[static_cast<size_t>(i) * n + k]) > std::norm(y[static_cast<size_t>(pivot) * n + k])) {
        pivot = i;
      }
    }
    if (pivot != k) {
      for (int j = k; j < n; ++j) std::swap(y[static_cast<size_t>(k) * n + j], y[static_cast<size_t>(pivot) * n + j]);
      for (std::vector<Complex>& current : currents) std::swap(current[k], current[pivot]);
      std::swap(first[k], first[pivot]);
      std::swap(last[k], last[pivot]);
    }
    const Complex inverse = Reciprocal(y[static_cast<size_t>(k) * n + k]);
    for (int i = k + 1; i < n; ++i) {
      if (first[i] > k) continue;  // nothing in column k to remove
      first[i] = k + 1;
      const Complex factor = y[static_cast<size_t>(i) * n + k] * inverse;
      if (factor == Complex(0)) continue;
      for (int j = k; j <= last[k]; ++j) y[static_cast<size_t>(i) * n + j] -= factor * y[static_cast<size_t>(k) * n + j];
      last[i] = std::max(last[i], last[k]);
      for (std::vector<Complex>& current : currents) current[i] -= factor * current[k];
    }
  }
  std::vector<std::vector<Complex>> voltages(currents.size(), std::vector<Complex>(n));
  for (size_t c = 0; c < currents.size(); ++c) {
    std::vector<Complex>& v = voltages[c];
    for (int k = n - 1; k >= 0; --k) {
      Complex sum = currents[c][k];
      for (int j = k + 1; j <= last[k]; ++j) sum -= y[static_cast<size_t>(k) * n + j] * v[j];
      v[k] = sum * Reciprocal(y[static_cast<size_t>(k) * n + k]);
    }
  }
  return voltages;
}

// S21 = 2 V(out) / Vs * sqrt(R0 / R2).
std::complex<double> NetlistResponse::Transmission(double hz) const {
  return 2.0 * Solve(hz, false)[0][output_ - 1] / kSourceVolts * std::sqrt(sourceOhms_ / loadOhms_);
}

// Driven from the source end and from the load end: S11 = 2 V(in)/Vs - 1,
// S12 = 2 V(in)/Vs sqrt(R2/R0) from the load end, S22 likewise.
NetlistResponse::Ports NetlistResponse::TwoPortAt(double hz) const {
  const std::vector<std::vector<std::complex<double>>> v = Solve(hz, true);
  const double sourceToLoad = std::sqrt(sourceOhms_ / loadOhms_);
  return {2.0 * v[0][0] / kSourceVolts - 1.0, 2.0 * v[0][output_ - 1] / kSourceVolts * sourceToLoad,
          2.0 * v[1][0] / kSourceVolts / sourceToLoad, 2.0 * v[1][output_ - 1] / kSourceVolts - 1.0};
}

std::vector<double> NetlistResponse::Notches() const {
  std::vector<const Branch*> fitted;  // a capacitor of 0 F is an open: no part
  std::map<int, int> branchesAt;
  for (const Branch& branch : branches_) {
    if (!(branch.value > 0)) continue;
    fitted.push_back(&branch);
    ++branchesAt[branch.a];
    ++branchesAt[branch.b];
  }
  std::vector<double> notches;
  for (const Branch* l : fitted) {
    if (!l->inductor) continue;
    for (const Branch* c : fitted) {
      if (c->inductor) continue;
      const bool tank = std::minmax(l->a, l->b) == std::minmax(c->a, c->b) && l->a != 0 && l->b != 0;
      bool toGround = false;
      for (int m : {l->a, l->b}) {
        const int far = m == l->a ? l->b : l->a;
        const bool cAtM = c->a == m || c->b == m;
        const int cFar = c->a == m ? c->b : c->a;
        toGround = toGround || (m != 0 && branchesAt[m] == 2 && cAtM && ((far == 0) != (cFar == 0)));
      }
      if (tank || toGround) notches.push_back(1 / (2 * std::numbers::pi * std::sqrt(l->value * c->value)));
    }
  }
  std::sort(notches.begin(), notches.end());
  constexpr double kSameNotch = 1e-9;  // two arms tuned alike give one notch
  std::vector<double> distinct;
  for (double hz : notches) {
    if (distinct.empty() || hz > distinct.back() * (1 + kSameNotch)) distinct.push_back(hz);
  }
  return distinct;
}

}  // namespace ladder::design
