/*
 * Turns normalised ladder arms into a filter in ohms, henries and farads. An all-pole prototype
 * goes through PrototypeArms and LoadOhms, which must be given the same seriesFirst; Realise then
 * transforms each component on its own and finally lays out the value lists from the finished
 * arms.
 */
#include "design/ladder_design.h"

#include <cmath>
#include <numbers>

namespace ladder::design {
namespace {

using Shape = Component::Shape;

// A prototype inductor or capacitor of normalised value g, transformed for the class.
Component Transform(const Component& prototype, FilterClass filterClass, const Band& band, double r) {
  const bool inductor = prototype.shape == Shape::kInductor;
  const double g = inductor ? prototype.henry : prototype.farad;
  if (g == 0) {
    // Left out, a short (0 H) or an open (0 F), it stays left out: the
    // class's element or pair with every value 0 is the same short or open
    // in a low-pass and a band-stop, the only classes that meet one.
    Component shape = Transform(inductor ? Component{Shape::kInductor, 1, 0} : Component{Shape::kCapacitor, 0, 1},
                                filterClass, band, r);
    // The recursive call used a unit value only to learn the shape, which avoids dividing by g =
    // 0.
    shape.henry = shape.farad = 0;
    return shape;
  }
  const double w = 2 * std::numbers::pi * band.fc;
  const double w0 = 2 * std::numbers::pi * std::sqrt(band.f1 * band.f2);
  const double dw = 2 * std::numbers::pi * (band.f2 - band.f1);
  // With g = 1, r = 50 and fc = 1 MHz, a low-pass inductor becomes 7.96 uH and a capacitor 3.18
  // nF. Each band-pass or band-stop pair has L * C = 1 / w0^2, so it resonates at the geometric
  // mean of the band edges.
  switch (filterClass) {
    case FilterClass::kLowPass:
      return inductor ? Component{Shape::kInductor, g * r / w, 0} : Component{Shape::kCapacitor, 0, g / (r * w)};
    case FilterClass::kHighPass:
      return inductor ? Component{Shape::kCapacitor, 0, 1 / (g * r * w)} : Component{Shape::kInductor, r / (g * w), 0};
    case FilterClass::kBandPass:
      return inductor ? Component{Shape::kSeriesLC, g * r / dw, dw / (w0 * w0 * g * r)}
                      : Component{Shape::kParallelLC, r * dw / (w0 * w0 * g), g / (r * dw)};
    case FilterClass::kBandStop:
      return inductor ? Component{Shape::kParallelLC, g * r * dw / (w0 * w0), 1 / (g * r * dw)}
                      : Component{Shape::kSeriesLC, r / (g * dw), g * dw / (r * w0 * w0)};
  }
  return prototype;
}

}  // namespace

std::vector<Arm> PrototypeArms(const Prototype& prototype, bool seriesFirst) {
  std::vector<Arm> arms;
  for (size_t k = 0; k < prototype.g.size(); ++k) {
    // With seriesFirst false, even k gives shunt capacitors and odd k series inductors.
    const bool series = (k % 2 == 0) == seriesFirst;
    const double g = prototype.g[k];
    arms.push_back({series, false, {series ? Component{Shape::kInductor, g, 0} : Component{Shape::kCapacitor, 0, g}}});
  }
  return arms;
}

double LoadOhms(const Prototype& prototype, bool seriesFirst, double sourceOhms) {
  // An odd count ends in the kind of arm it began with. Shunt first, 50 ohms and a termination of
  // 2 give 100 ohms for three elements but 25 for two.
  const bool lastSeries = (prototype.g.size() % 2 == 1) == seriesFirst;
  return lastSeries ? sourceOhms / prototype.termination : sourceOhms * prototype.termination;
}

void LayOutLists(Design& design) {
  design.coils.clear();
  design.capacitors.clear();
  ForEachListedValue(design, [&design](double value, bool coil) {
    (coil ? design.coils : design.capacitors).push_back(value);
  });
}

Design Realise(const std::vector<Arm>& prototypeArms, double loadOhms, FilterClass filterClass, const Band& band,
               double sourceOhms, FirstArm firstArm, ApproximationCode approximation) {
  Design design;
  design.filterClass = filterClass;
  design.approximation = approximation;
  design.seriesFirst = firstArm == FirstArm::kSeries;
  design.sourceOhms = sourceOhms;
  design.loadOhms = loadOhms;
  design.band = band;
  for (const Arm& prototype : prototypeArms) {
    Arm arm = prototype;
    // Scaled by the source resistance alone; loadOhms is already in ohms and is stored unchanged.
    for (Component& component : arm.components) component = Transform(component, filterClass, band, sourceOhms);
    design.arms.push_back(arm);
  }
  LayOutLists(design);
  return design;
}

const char* ClassWord(FilterClass filterClass) {
  // Indexed by the enum's numeric value, so the words must stay in the order of the codes, with 0
  // giving an empty word.
  static constexpr const char* kWords[] = {"", "low-pass", "high-pass", "band-pass", "band-stop"};
  return kWords[static_cast<int>(filterClass)];
}

}  // namespace ladder::design
