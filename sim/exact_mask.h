// The mask judged on the ladder's exact response (analysis/exact_response.h),
// not at the sweep's points: each pass band's largest loss and each stop
// band's least, every extreme inside a band located, so that a narrow
// feature or a band's edge between two points of a sweep cannot slip
// through. The same verdict judges every trial of a tolerance study.
#pragma once

#include <exception>
#include <span>
#include <string>
#include <vector>

#include "analysis/exact_response.h"
#include "analysis/two_port_model.h"
#include "sim/deck.h"
#include "sim/mask.h"
#include "sim/netlist_info.h"
#include "sim/pass_band.h"

namespace ladder::sim {

// The analysis's model of a netlist's ladder: R0 and R2 found once and left
// out of its elements (they are its terminations), the nodes parsed to
// integers once; and where each of its elements and the two terminations
// stand among the netlist's elements. Throws analysis::NotALadder for an
// element besides R0 at the source's node 1, which lies outside the
// two-port the model is.
struct NetlistModel {
  analysis::TwoPortModel model;
  std::vector<size_t> netlistIndex;  // of each of the model's elements
  size_t source = 0, load = 0;       // R0's and R2's
};
NetlistModel ModelOfNetlist(const NetlistInfo& netlist);

// The simulation's part losses as the analysis takes them.
analysis::PartQ PartQOf(const Losses& losses);

// The smallest margin over the mask's bands (the allowed loss less the
// largest in a pass band, the least loss less the required in a stop band)
// and where; at infinity for a stop band whose least loss is its limit there.
struct MaskVerdict {
  double marginDb = 0;
  double atHz = 0;
  bool Met() const { return marginDb >= -kMaskToleranceDb; }
  // Half the last digit a margin is printed with, so that no verdict reads
  // "missed by 0.0000 dB": above what the netlist's rounded values move the
  // loss by (a design that promises 55.3874882 dB is 55.3874871 dB as
  // written), far below any margin that matters.
  static constexpr double kMaskToleranceDb = 5e-5;
};

// The stop bands' least loss and where, and the ladder's notches inside
// them: its zeros of transmission, or with part losses, which leave no
// zero on the axis, the loss's peak beside each.
struct StopBandFigures {
  bool any = false;  // the mask has a stop band
  double leastLossDb = 0, leastLossHz = 0;
  std::vector<double> notchHz;
};

class ExactMask {
 public:
  // The netlist's ladder with the simulation's part losses, against `mask`
  // in `quantity`. Throws analysis::NotALadder.
  ExactMask(const NetlistInfo& netlist, const Losses& losses, const Mask& mask, Quantity quantity);

  // The netlist's own ladder; and the same with other values, one for each
  // of the netlist's elements in its order (R0 and R2 among them). Throw
  // analysis::Undecidable.
  MaskVerdict Judge() const;
  MaskVerdict Judge(std::span<const double> values) const;

  StopBandFigures StopBands() const;

 private:
  analysis::ExactResponse ResponseOf(std::span<const double> values) const;
  MaskVerdict Judged(const analysis::ExactResponse& response, double offsetDb) const;
  // What the quantity asked adds to the transducer loss, for these terminations.
  double OffsetDb(double sourceOhms, double loadOhms) const;
  std::vector<double> Notches() const;

  NetlistModel model_;
  analysis::PartQ q_;
  Mask mask_;
  Quantity quantity_;
  analysis::ExactResponse nominal_;
};

// Why a verdict could not be found exactly, from what the analysis threw
// (analysis::NotALadder or analysis::Undecidable), without its preamble.
std::string WhyNotJudged(const std::exception& error);

// "1.9539 MHz", or "infinity".
std::string VerdictHz(double hz);

}  // namespace ladder::sim
