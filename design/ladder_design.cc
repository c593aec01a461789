#include "design/ladder_design.h"

#include <cmath>
#include <numbers>

namespace ladder::design {
namespace {

using Shape = Arm::Shape;

// A prototype arm of value g (an inductor g in a series arm, a capacitor g
// in a shunt arm, on a 1-ohm, 1-rad/s scale), transformed for the class.
Arm Transform(double g, bool series, FilterClass filterClass, const Band& band, double r) {
  const double w = 2 * std::numbers::pi * band.fc;
  const double w0 = 2 * std::numbers::pi * std::sqrt(band.f1 * band.f2);
  const double dw = 2 * std::numbers::pi * (band.f2 - band.f1);
  Arm arm;
  arm.series = series;
  switch (filterClass) {
    case FilterClass::kLowPass:
      arm.shape = series ? Shape::kInductor : Shape::kCapacitor;
      (series ? arm.henry : arm.farad) = series ? g * r / w : g / (r * w);
      break;
    case FilterClass::kHighPass:
      arm.shape = series ? Shape::kCapacitor : Shape::kInductor;
      (series ? arm.farad : arm.henry) = series ? 1 / (g * r * w) : r / (g * w);
      break;
    case FilterClass::kBandPass:
      arm.shape = series ? Shape::kSeriesLC : Shape::kParallelLC;
      arm.henry = series ? g * r / dw : r * dw / (w0 * w0 * g);
      arm.farad = series ? dw / (w0 * w0 * g * r) : g / (r * dw);
      break;
    case FilterClass::kBandStop:
      arm.shape = series ? Shape::kParallelLC : Shape::kSeriesLC;
      arm.henry = series ? g * r * dw / (w0 * w0) : r / (g * dw);
      arm.farad = series ? 1 / (g * r * dw) : g * dw / (r * w0 * w0);
      break;
  }
  return arm;
}

}  // namespace

void LayOutLists(Design& design) {
  design.coils.clear();
  design.capacitors.clear();
  // Every writer takes its values in arm order: each single element from its
  // own list, each pair with its inductor from the coils and its capacitor
  // from the capacitors. The high-pass writer gets the capacitors as its
  // first list, which still puts every value in the file of its kind.
  for (const Arm& arm : design.arms) {
    if (arm.shape != Shape::kCapacitor) design.coils.push_back(arm.henry);
    if (arm.shape != Shape::kInductor) design.capacitors.push_back(arm.farad);
  }
}

Design Realise(const Prototype& prototype, FilterClass filterClass, const Band& band, double sourceOhms,
               bool seriesFirst, int approximationCode) {
  Design design;
  design.filterClass = filterClass;
  design.approximationCode = approximationCode;
  design.seriesFirst = seriesFirst;
  design.sourceOhms = sourceOhms;
  design.band = band;
  const size_t n = prototype.g.size();
  for (size_t k = 0; k < n; ++k) {
    const bool series = (k % 2 == 0) == seriesFirst;
    design.arms.push_back(Transform(prototype.g[k], series, filterClass, band, sourceOhms));
  }
  // g(n+1) is a resistance after a shunt arm and a conductance after a series one.
  const bool lastSeries = design.arms.back().series;
  design.loadOhms = lastSeries ? sourceOhms / prototype.termination : sourceOhms * prototype.termination;
  LayOutLists(design);
  return design;
}

const char* ClassWord(FilterClass filterClass) {
  static constexpr const char* kWords[] = {"", "low-pass", "high-pass", "band-pass", "band-stop"};
  return kWords[static_cast<int>(filterClass)];
}

}  // namespace ladder::design
