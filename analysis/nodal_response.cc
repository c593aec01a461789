#include "analysis/nodal_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <numbers>

#include "analysis/reciprocal.h"

namespace ladder::analysis {

namespace {

using Complex = std::complex<double>;

// The source's open-circuit volts, as the netlist's "Vcc 1 0 AC 2" has them.
constexpr double kSourceVolts = 2;

// A coil of Q is its inductance in series with 2 pi f0 L / Q, a capacitor
// its capacitance beside 2 pi f0 C / Q, at the Q's frequency f0 (`wq` its
// angular frequency).
Complex Admittance(ElementKind kind, double value, double w, const PartQ& q, double wq) {
  switch (kind) {
    case ElementKind::kInductor:
      return q.coil > 0 ? Reciprocal(Complex(wq * value / q.coil, w * value)) : Complex(0, -1 / (w * value));
    case ElementKind::kCapacitor:
      return Complex(q.capacitor > 0 ? wq * value / q.capacitor : 0, w * value);
    case ElementKind::kResistor:
      break;
  }
  return 1 / value;
}

// d/dw of Admittance: j/(w^2 L) for a lossless coil, -jL/(R + jwL)^2 for a
// lossy one, jC for a capacitor; a resistance does not change with w.
Complex AdmittanceSlope(ElementKind kind, double value, double w, const PartQ& q, double wq) {
  switch (kind) {
    case ElementKind::kInductor: {
      if (!(q.coil > 0)) return Complex(0, 1 / (w * w * value));
      const Complex y = Reciprocal(Complex(wq * value / q.coil, w * value));
      return Complex(0, -value) * y * y;
    }
    case ElementKind::kCapacitor:
      return Complex(0, value);
    case ElementKind::kResistor:
      break;
  }
  return 0;
}

}  // namespace

NodalResponse::NodalResponse(const TwoPortModel& model, PartQ q)
    : q_(q), sourceOhms_(model.sourceOhms), loadOhms_(model.loadOhms) {
  // A coil of 0 H (an element left out of a trap) is a wire: its two nodes
  // are one, named by the lower, so that ground and the input keep theirs.
  const auto wire = [](const Element& e) { return e.kind != ElementKind::kCapacitor && e.value == 0; };
  std::map<int, int> joined;
  const auto root = [&joined](int node) {
    for (auto it = joined.find(node); it != joined.end(); it = joined.find(node)) node = it->second;
    return node;
  };
  for (const Element& element : model.elements) {
    if (wire(element)) {
      const int a = root(element.a), b = root(element.b);
      if (a != b) joined[std::max(a, b)] = std::min(a, b);
    }
  }
  std::map<int, int> unknownOf = {{0, 0}, {model.inputNode, 1}};
  const auto unknown = [&](int node) {
    return unknownOf.try_emplace(root(node), static_cast<int>(unknownOf.size())).first->second;
  };
  for (const Element& element : model.elements) {
    if (wire(element)) continue;
    branches_.push_back({unknown(element.a), unknown(element.b), element.kind, element.value});
  }
  output_ = unknown(model.outputNode);
  unknowns_ = static_cast<int>(unknownOf.size()) - 1;
}

// The admittance matrix of the unknowns, R0 and R2 in it, after Gaussian
// elimination with partial pivoting: U on and above the diagonal, and below
// it, in column k, the multipliers by which step k took row k from the rows
// under it (the rows' later exchanges move only the columns from their own
// step on, so each step's multipliers stay where that step left them).
struct NodalResponse::Factors {
  double w;
  int n;
  std::vector<Complex> y;
  std::vector<int> pivot;    // the row that step k exchanged with row k
  std::vector<int> lastRow;  // the last row that step k took anything from
  std::vector<int> last;     // each row's last nonzero column
};

NodalResponse::Factors NodalResponse::Factor(double hz) const {
  const double w = 2 * std::numbers::pi * hz;
  const int n = unknowns_;
  Factors f{w, n, std::vector<Complex>(static_cast<size_t>(n) * n), std::vector<int>(n), std::vector<int>(n, -1),
            std::vector<int>(n, 0)};
  std::vector<Complex>& y = f.y;
  std::vector<int>& last = f.last;
  // A ladder's matrix is nearly banded: each row's first and last nonzero
  // columns are kept, so that the pivot search, the elimination and the
  // substitution skip the zeros outside them.
  std::vector<int> first(n, n);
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
  stamp(output_, 0, 1 / loadOhms_);
  const double wq = 2 * std::numbers::pi * q_.hz;
  for (const Branch& branch : branches_) stamp(branch.a, branch.b, Admittance(branch.kind, branch.value, w, q_, wq));
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int i = k + 1; i < n; ++i) {
      if (first[i] <= k && std::norm(y[static_cast<size_t>(i) * n + k]) > std::norm(y[static_cast<size_t>(pivot) * n + k])) {
        pivot = i;
      }
    }
    f.pivot[k] = pivot;
    if (pivot != k) {
      for (int j = k; j < n; ++j) std::swap(y[static_cast<size_t>(k) * n + j], y[static_cast<size_t>(pivot) * n + j]);
      std::swap(first[k], first[pivot]);
      std::swap(last[k], last[pivot]);
    }
    const Complex inverse = Reciprocal(y[static_cast<size_t>(k) * n + k]);
    for (int i = k + 1; i < n; ++i) {
      if (first[i] > k) continue;  // nothing in column k to remove
      first[i] = k + 1;
      Complex& factor = y[static_cast<size_t>(i) * n + k];
      factor = factor * inverse;
      if (factor == Complex(0)) continue;
      f.lastRow[k] = i;
      for (int j = k + 1; j <= last[k]; ++j) y[static_cast<size_t>(i) * n + j] -= factor * y[static_cast<size_t>(k) * n + j];
      last[i] = std::max(last[i], last[k]);
    }
  }
  return f;
}

// The right-hand side `b` taken through the elimination's steps as they
// were made, then back-substituted: the solution, in place.
void NodalResponse::Substitute(const Factors& f, std::vector<Complex>& b) {
  const int n = f.n;
  const std::vector<Complex>& y = f.y;
  for (int k = 0; k < n; ++k) {
    if (f.pivot[k] != k) std::swap(b[k], b[f.pivot[k]]);
    for (int i = k + 1; i <= f.lastRow[k]; ++i) {
      const Complex factor = y[static_cast<size_t>(i) * n + k];
      if (factor != Complex(0)) b[i] -= factor * b[k];
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    Complex sum = b[k];
    for (int j = k + 1; j <= f.last[k]; ++j) sum -= y[static_cast<size_t>(k) * n + j] * b[j];
    b[k] = sum * Reciprocal(y[static_cast<size_t>(k) * n + k]);
  }
}

// Each end driven: the source of kSourceVolts behind that end's
// termination, as a current into it.
std::vector<std::vector<Complex>> NodalResponse::Solve(const Factors& f, bool fromLoadToo) const {
  std::vector<std::vector<Complex>> voltages(fromLoadToo ? 2 : 1, std::vector<Complex>(f.n));
  voltages[0][0] += kSourceVolts / sourceOhms_;
  if (fromLoadToo) voltages[1][output_ - 1] += kSourceVolts / loadOhms_;
  for (std::vector<Complex>& v : voltages) Substitute(f, v);
  return voltages;
}

// S21 = 2 V(out) / Vs * sqrt(R0 / R2).
Complex NodalResponse::Transmission(double hz) const {
  return 2.0 * Solve(Factor(hz), false)[0][output_ - 1] / kSourceVolts * std::sqrt(sourceOhms_ / loadOhms_);
}

// Driven from the source end and from the load end: S11 = 2 V(in)/Vs - 1,
// S12 = 2 V(in)/Vs sqrt(R2/R0) from the load end, S22 likewise.
NodalResponse::Ports NodalResponse::TwoPortAt(double hz) const {
  const std::vector<std::vector<Complex>> v = Solve(Factor(hz), true);
  const double sourceToLoad = std::sqrt(sourceOhms_ / loadOhms_);
  return {2.0 * v[0][0] / kSourceVolts - 1.0, 2.0 * v[0][output_ - 1] / kSourceVolts * sourceToLoad,
          2.0 * v[1][0] / kSourceVolts / sourceToLoad, 2.0 * v[1][output_ - 1] / kSourceVolts - 1.0};
}

// The source current does not change with w, so Y V = I gives
// Y dV/dw = -(dY/dw) V, solved with the factors of the same Y. S21 is a
// positive multiple of V(out): its phase turns as V(out)'s, and
// d arg V / dw = Im(dV/dw / V).
double NodalResponse::GroupDelay(double hz) const {
  const Factors f = Factor(hz);
  const std::vector<Complex> v = Solve(f, false)[0];
  const Complex out = v[output_ - 1];
  if (out == Complex(0)) return std::numeric_limits<double>::quiet_NaN();
  const auto volts = [&v](int unknown) { return unknown >= 1 ? v[unknown - 1] : Complex(0); };
  std::vector<Complex> slope(f.n);
  const double wq = 2 * std::numbers::pi * q_.hz;
  for (const Branch& branch : branches_) {
    const Complex flow =
        AdmittanceSlope(branch.kind, branch.value, f.w, q_, wq) * (volts(branch.a) - volts(branch.b));
    if (branch.a >= 1) slope[branch.a - 1] -= flow;
    if (branch.b >= 1) slope[branch.b - 1] += flow;
  }
  Substitute(f, slope);
  return -(slope[output_ - 1] * Reciprocal(out)).imag();
}

std::vector<double> NodalResponse::Notches() const {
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
    if (l->kind != ElementKind::kInductor) continue;
    for (const Branch* c : fitted) {
      if (c->kind != ElementKind::kCapacitor) continue;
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

}  // namespace ladder::analysis
