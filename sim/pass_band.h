// What the user reads off a simulated ladder: the pass band's insertion
// loss and ripple, its 3 dB edges, its return loss and the spread of its
// group delay.
#pragma once

#include <vector>

#include "sim/two_port.h"

namespace ladder::sim {

// The curve the figures are taken of: S21, or the netlist's own
// -20·log10|V(1)/V(out)|, both as a loss in dB (positive where it attenuates).
enum class Quantity { kS21, kAttenuation };
std::vector<double> LossDb(const TwoPort& twoPort, Quantity quantity);

struct PassBandFigures {
  double leastLossDb = 0, leastLossHz = 0;
  double rippleDb = 0;   // the highest loss peak inside the band above the least loss; 0 when it rises monotonically
  bool monotonic = true;
  std::vector<double> edges;  // where the loss is 3 dB above its least: the lowest and the highest such point
  double edgeLossDb = 0;
  // Over the ripple band (where the loss stays within the ripple), or within
  // 1 dB of the least loss when there is no ripple.
  double leastReturnLossDb = 0, leastReturnLossHz = 0;
  // Over the points within 3 dB of the least loss where the delay is a
  // number; `delayKnown` says whether any is.
  double leastDelay = 0, mostDelay = 0;
  bool delayKnown = false;
  bool touchesStart = false, touchesEnd = false;  // a 3 dB region reaches the sweep's first or last point
  // Whether any point transmits what a double can tell: a long ladder far
  // into its stop band has |S21| = 0 at every point, and then none of the
  // figures above is measured.
  bool transmits = true;
};

PassBandFigures MeasurePassBand(const TwoPort& twoPort, Quantity quantity);

// The loss's 3 dB edge between points i and i + 1, from the cubic through
// the four points around them on a logarithmic frequency axis.
double EdgeBetween(const std::vector<double>& hz, const std::vector<double>& lossDb, size_t i, double level);

}  // namespace ladder::sim
