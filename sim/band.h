// Where a ladder passes, found before the sweep the user sees: a coarse run
// over the span its elements' own frequencies suggest, zoomed in on the
// highest transmission until it no longer rises.
#pragma once

#include <vector>

#include "sim/netlist_info.h"
#include "sim/sweep.h"

namespace ladder::sim {

// One stretch of frequencies where S21 stays within 3 dB of its peak.
struct PassRegion {
  double from, to;
  bool openBelow, openAbove;  // it reaches the probe's end rather than a 3 dB edge
};

struct Band {
  double peakDb = 0;                // the highest S21 found
  double peakHz = 0;
  double probedFrom = 0, probedTo = 0;  // the span the probe ran over
  std::vector<PassRegion> regions;  // ascending
  // The 3 dB edges: the lowest and the highest crossing, one when they are the same.
  std::vector<double> Edges() const;
  // A frequency for the losses of real parts: the edge of a low- or
  // high-pass, the geometric middle of the two edges otherwise.
  double Centre() const;
};

// Runs the lossless ladder in ngspice. A ladder that never comes within
// 3 dB of its peak anywhere else (no edge) gives no regions.
Band ProbeBand(const NetlistInfo& netlist);

// The sweep centred on the band: a decade below its lowest edge to a
// decade above its highest, 400 points to the decade as the netlist's own
// sweep has, and a linear sweep of 1,001 points through each pass region
// so that its ripple is sampled finely. Without edges, the netlist's own
// 5 Hz to 100 MHz.
std::vector<Sweep> CentredSweeps(const Band& band);

// How far the fine sweep, and the picture's close-up of the pass band,
// reach past the 3 dB edges: by this share of the band's own width (on a
// logarithmic axis) past each of two edges, by this factor past a lone one.
inline constexpr double kEdgeMarginShare = 0.15;
inline constexpr double kLoneEdgeMargin = 1.25;

// A sweep of about `perDecade` points to the decade that ngspice makes in
// one run: `to` moves by less than a step when the count would rest on
// rounding.
Sweep DecadeSweep(double from, double to, int perDecade);

}  // namespace ladder::sim
