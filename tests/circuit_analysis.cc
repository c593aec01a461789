#include "tests/circuit_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace ladder::testing {

Circuit ParseNetlist(const std::string& text) {
  Circuit circuit;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const char kind = line[0];
    if (kind == 'R' || kind == 'L' || kind == 'C') {
      std::istringstream fields(line);
      std::string name, value;
      Element element{kind, 0, 0, 0};
      fields >> name >> element.a >> element.b >> value;
      element.value = std::stod(value);
      if (name == "R0") circuit.sourceOhms = element.value;
      if (name == "R2") circuit.loadOhms = element.value;
      circuit.nodes = std::max({circuit.nodes, element.a, element.b});
      circuit.elements.push_back(element);
    }
    const std::string plot = ".plot ac -20*log10(V(1)/V(";
    if (line.rfind(plot, 0) == 0) circuit.outputNode = std::stoi(line.substr(plot.size()));
  }
  return circuit;
}

namespace {

// Each node's representative: a coil of 0 H is a wire, so its two nodes are
// solved as the lower of them.
std::vector<int> WiredTogether(const Circuit& circuit) {
  std::vector<int> same(static_cast<size_t>(std::max(circuit.nodes, 1)) + 1);
  for (size_t i = 0; i < same.size(); ++i) same[i] = static_cast<int>(i);
  const auto root = [&same](int node) {
    while (same[static_cast<size_t>(node)] != node) node = same[static_cast<size_t>(node)];
    return node;
  };
  for (const Element& e : circuit.elements) {
    if (e.kind != 'L' || e.value != 0) continue;
    const int a = root(e.a), b = root(e.b);
    same[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
  }
  for (int& node : same) node = root(node);
  return same;
}

// The circuit with every 0 H coil's two nodes made one.
Circuit Unwired(const Circuit& wired, const std::vector<int>& same) {
  Circuit circuit = wired;
  circuit.elements.clear();
  for (Element e : wired.elements) {
    if (e.kind == 'L' && e.value == 0) continue;
    e.a = same[static_cast<size_t>(e.a)];
    e.b = same[static_cast<size_t>(e.b)];
    circuit.elements.push_back(e);
  }
  return circuit;
}

}  // namespace

std::vector<std::complex<double>> NodeVoltages(const Circuit& wired, double hz) {
  using Complex = std::complex<double>;
  const std::vector<int> same = WiredTogether(wired);
  const bool anyWire =
      std::any_of(wired.elements.begin(), wired.elements.end(), [](const Element& e) { return e.kind == 'L' && e.value == 0; });
  const Circuit unwired = anyWire ? Unwired(wired, same) : Circuit{};
  const Circuit& circuit = anyWire ? unwired : wired;
  const double w = 2 * std::numbers::pi * hz;
  std::vector<Complex> voltages(static_cast<size_t>(std::max(circuit.nodes, 1)) + 1, 0.0);
  voltages[1] = 1.0;
  // Unknowns: nodes 2..nodes; node 1 is held at 1 V, node 0 is ground.
  const int n = circuit.nodes - 1;
  if (n <= 0) return voltages;
  // The admittance matrix, one row after another, and its right side.
  std::vector<Complex> y(n * n, 0.0), rhs(n, 0.0);
  const auto at = [&y, n](int r, int c) -> Complex& { return y[r * n + c]; };
  // One past each row's last nonzero entry: elimination leaves what lies
  // beyond both rows' ends zero, so it never needs to visit it.
  std::vector<int> end(n, 0);
  const auto row = [](int node) { return node - 2; };
  for (const Element& e : circuit.elements) {
    Complex g;
    if (e.kind == 'R') g = 1.0 / e.value;
    if (e.kind == 'L') g = Complex(0, -1 / (w * e.value));
    if (e.kind == 'C') g = Complex(0, w * e.value);
    for (const auto& [p, q] : {std::pair{e.a, e.b}, std::pair{e.b, e.a}}) {
      if (p < 2) continue;
      int& last = end[row(p)];
      at(row(p), row(p)) += g;
      last = std::max(last, row(p) + 1);
      if (q >= 2) {
        at(row(p), row(q)) -= g;
        last = std::max(last, row(q) + 1);
      }
      if (q == 1) rhs[row(p)] += g;  // the source node's 1 V, moved to the right side
    }
  }
  // Node numbers a writer skips (a short section) belong to no element.
  for (int r = 0; r < n; ++r) {
    if (std::all_of(&at(r, 0), &at(r, 0) + n, [](Complex v) { return v == 0.0; }) && rhs[r] == 0.0) {
      at(r, r) = 1;
      end[r] = std::max(end[r], r + 1);
    }
  }
  const auto swapRows = [&](int a, int b) {
    std::swap_ranges(&at(a, 0), &at(a, 0) + n, &at(b, 0));
    std::swap(rhs[a], rhs[b]);
    std::swap(end[a], end[b]);
  };
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r) {
      if (std::norm(at(r, col)) > std::norm(at(pivot, col))) pivot = r;
    }
    if (pivot != col) swapRows(col, pivot);
    if (std::norm(at(col, col)) == 0) throw std::runtime_error("singular circuit");
    const Complex inverse = std::conj(at(col, col)) / std::norm(at(col, col));
    const int pivotEnd = end[col];
    for (int r = col + 1; r < n; ++r) {
      if (at(r, col) == 0.0) continue;  // a ladder's rows are mostly zero
      const Complex factor = at(r, col) * inverse;
      for (int c = col; c < pivotEnd; ++c) at(r, c) -= factor * at(col, c);
      rhs[r] -= factor * rhs[col];
      end[r] = std::max(end[r], pivotEnd);
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    Complex sum = rhs[r];
    for (int c = r + 1; c < end[r]; ++c) sum -= at(r, c) * voltages[static_cast<size_t>(c) + 2];
    voltages[static_cast<size_t>(r) + 2] = sum * std::conj(at(r, r)) / std::norm(at(r, r));
  }
  for (size_t node = 0; node < voltages.size(); ++node) voltages[node] = voltages[static_cast<size_t>(same[node])];
  return voltages;
}

std::complex<double> Transfer(const Circuit& circuit, double hz) {
  return NodeVoltages(circuit, hz)[static_cast<size_t>(circuit.outputNode)];
}

SParameters ForwardS(const Circuit& circuit, double hz) {
  const std::vector<std::complex<double>> v = NodeVoltages(circuit, hz);
  const double r0 = circuit.sourceOhms, r2 = circuit.loadOhms;
  // S11 from the impedance the ladder shows the source, S21 from the power
  // the load takes out of what the source can give, 1/(4·R0) at 1 V.
  const std::complex<double> input = v[2] / ((1.0 - v[2]) / r0);
  const std::complex<double> out = v[static_cast<size_t>(circuit.outputNode)];
  const double delivered = std::norm(out) / r2, available = 1 / (4 * r0);
  return {(input - r0) / (input + r0), std::polar(std::sqrt(delivered / available), std::arg(out))};
}

Circuit WithLosses(const Circuit& circuit, double coilQ, double capacitorQ, double hz) {
  const double w = 2 * std::numbers::pi * hz;
  Circuit lossy = circuit;
  lossy.elements.clear();
  for (const Element& e : circuit.elements) {
    if (e.kind == 'L' && coilQ > 0 && e.value != 0) {
      const int inner = ++lossy.nodes;
      lossy.elements.push_back({'L', e.a, inner, e.value});
      lossy.elements.push_back({'R', inner, e.b, w * e.value / coilQ});
      continue;
    }
    lossy.elements.push_back(e);
    if (e.kind == 'C' && capacitorQ > 0 && e.value != 0) lossy.elements.push_back({'R', e.a, e.b, capacitorQ / (w * e.value)});
  }
  return lossy;
}

double TransducerLossDb(const Circuit& circuit, double hz) {
  return -10 * std::log10(std::norm(ForwardS(circuit, hz).s21));
}

double AttenuationDb(const Circuit& circuit, double hz) {
  return -20.0 * std::log10(std::abs(1.0 / Transfer(circuit, hz)));
}

}  // namespace ladder::testing
