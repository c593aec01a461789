#include "design/analysis.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "analysis/reciprocal.h"

namespace ladder::design {
namespace {

using analysis::Reciprocal;

using Complex = std::complex<double>;

struct Chain {
  Complex a = 1, b = 0, c = 0, d = 1;
  Chain Then(const Chain& next) const {
    return {a * next.a + b * next.c, a * next.b + b * next.d, c * next.a + d * next.c, c * next.b + d * next.d};
  }
};

Complex ImpedanceOf(const Component& component, double w) {
  const Complex jwl(0, w * component.henry), jwc(0, w * component.farad);
  switch (component.shape) {
    case Component::Shape::kInductor:
      return jwl;
    case Component::Shape::kCapacitor:
      return Reciprocal(jwc);
    case Component::Shape::kSeriesLC:
      return jwl + Reciprocal(jwc);
    case Component::Shape::kParallelLC:
      return Reciprocal(Reciprocal(jwl) + jwc);
  }
  return 0;
}

// A component left out: a 0 F capacitor (alone or with a coil in series)
// is an open, a 0 H coil (alone or with a capacitor beside it) a short.
bool IsOpen(const Component& c) {
  return c.farad == 0 && (c.shape == Component::Shape::kCapacitor || c.shape == Component::Shape::kSeriesLC);
}
bool IsShort(const Component& c) {
  return c.henry == 0 && (c.shape == Component::Shape::kInductor || c.shape == Component::Shape::kParallelLC);
}

// The arm's impedance; nullopt for an open arm.
std::optional<Complex> ImpedanceOf(const Arm& arm, double w) {
  Complex sum = 0;
  bool any = false;
  for (const Component& component : arm.components) {
    if (arm.partsInParallel ? IsShort(component) : IsOpen(component)) return arm.partsInParallel ? Complex(0) : std::optional<Complex>();
    if (arm.partsInParallel ? IsOpen(component) : IsShort(component)) continue;
    sum += arm.partsInParallel ? Reciprocal(ImpedanceOf(component, w)) : ImpedanceOf(component, w);
    any = true;
  }
  if (!arm.partsInParallel) return sum;
  return any ? Reciprocal(sum) : std::optional<Complex>();
}

// The nodes that the components of an arm meet at, past every main-line node.
constexpr int kFirstInnerNode = 1 << 20;

void AddComponent(const Component& c, int a, int b, int& inner, analysis::TwoPortModel& model) {
  using analysis::ElementKind;
  switch (c.shape) {
    case Component::Shape::kInductor:
      model.elements.push_back({ElementKind::kInductor, a, b, c.henry});
      return;
    case Component::Shape::kCapacitor:
      model.elements.push_back({ElementKind::kCapacitor, a, b, c.farad});
      return;
    case Component::Shape::kSeriesLC: {
      const int middle = inner++;
      model.elements.push_back({ElementKind::kInductor, a, middle, c.henry});
      model.elements.push_back({ElementKind::kCapacitor, middle, b, c.farad});
      return;
    }
    case Component::Shape::kParallelLC:
      model.elements.push_back({ElementKind::kInductor, a, b, c.henry});
      model.elements.push_back({ElementKind::kCapacitor, a, b, c.farad});
      return;
  }
}

}  // namespace

analysis::TwoPortModel ModelOfDesign(const Design& design) {
  analysis::TwoPortModel model;
  model.sourceOhms = design.sourceOhms;
  model.loadOhms = design.loadOhms;
  int node = model.inputNode, inner = kFirstInnerNode;
  for (const Arm& arm : design.arms) {
    const int from = node, to = arm.series ? ++node : 0;
    if (arm.partsInParallel) {
      for (const Component& c : arm.components) AddComponent(c, from, to, inner, model);
      continue;
    }
    int at = from;
    for (size_t i = 0; i < arm.components.size(); ++i) {
      const int next = i + 1 == arm.components.size() ? to : inner++;
      AddComponent(arm.components[i], at, next, inner, model);
      at = next;
    }
  }
  model.outputNode = node;
  return model;
}

std::complex<double> TransmissionOf(const Design& design, double hz) {
  const double w = 2 * std::numbers::pi * hz;
  Chain chain;
  for (const Arm& arm : design.arms) {
    const std::optional<Complex> z = ImpedanceOf(arm, w);
    if (!z && arm.series) return 0;  // the main line cut
    if (!z) continue;                // a shunt arm that is no arm
    chain = chain.Then(arm.series ? Chain{1, *z, 0, 1} : Chain{1, 0, Reciprocal(*z), 1});
  }
  const double rs = design.sourceOhms, rl = design.loadOhms;
  return 2 * std::sqrt(rs * rl) * Reciprocal(chain.a * rl + chain.b + chain.c * rs * rl + chain.d * rs);
}

double GainDb(const Design& design, double hz) { return 10 * std::log10(std::norm(TransmissionOf(design, hz))); }

double PrototypeFrequency(FilterClass filterClass, const Band& band, double hz) {
  const double f0Squared = band.f1 * band.f2, bandwidth = band.f2 - band.f1;
  switch (filterClass) {
    case FilterClass::kLowPass:
      return hz / band.fc;
    case FilterClass::kHighPass:
      return band.fc / hz;
    case FilterClass::kBandPass:
      return (hz * hz - f0Squared) / (hz * bandwidth);
    case FilterClass::kBandStop:
      return hz * bandwidth / (f0Squared - hz * hz);
  }
  return 0;
}

std::vector<double> FrequenciesAt(FilterClass filterClass, const Band& band, double w) {
  const double f0Squared = band.f1 * band.f2, b = band.f2 - band.f1;
  switch (filterClass) {
    case FilterClass::kLowPass:
      return {w * band.fc};
    case FilterClass::kHighPass:
      return {band.fc / w};
    case FilterClass::kBandPass: {
      const double root = std::sqrt(w * w * b * b + 4 * f0Squared);
      return {(root - w * b) / 2, (root + w * b) / 2};
    }
    case FilterClass::kBandStop: {
      const double root = std::sqrt(b * b + 4 * w * w * f0Squared);
      return {(root - b) / (2 * w), (root + b) / (2 * w)};
    }
  }
  return {};
}

std::vector<double> PassBandFrequencies(FilterClass filterClass, const Band& band, int count) {
  std::vector<std::pair<double, double>> spans;
  switch (filterClass) {
    case FilterClass::kLowPass:
      spans = {{5, band.fc}};
      break;
    case FilterClass::kHighPass:
      spans = {{band.fc, 1e8}};
      break;
    case FilterClass::kBandPass:
      spans = {{band.f1, band.f2}};
      break;
    case FilterClass::kBandStop:
      spans = {{5, band.f1}, {band.f2, 1e8}};
      break;
  }
  std::vector<double> frequencies;
  for (auto [low, high] : spans) {
    low = std::max(low, 5.0);
    high = std::min(high, 1e8);
    if (low >= high) continue;
    for (int i = 0; i < count; ++i) {
      frequencies.push_back(low * std::pow(high / low, static_cast<double>(i) / (count - 1)));
    }
  }
  return frequencies;
}

}  // namespace ladder::design
