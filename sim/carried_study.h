// What the netlist of a tolerance study's worst trial carries of the study,
// so that it is measured again as the study measured it wherever it is
// copied: the mask, the sweep, the part losses and the margin the study
// found (and in which quantity), in comment lines ("* ladder-sim: ...") that ngspice passes over
// and ladder-sim reads back with a reader of its own, never run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/deck.h"
#include "sim/exact_mask.h"
#include "sim/mask.h"
#include "sim/netlist_info.h"
#include "sim/pass_band.h"
#include "sim/sweep.h"

namespace ladder::sim {

struct CarriedStudy {
  Mask mask;
  std::vector<Sweep> sweeps;
  Losses losses;          // none when !losses.Any()
  Quantity quantity = Quantity::kS21;  // what the mask was judged in
  MaskVerdict verdict{};  // the study's, of this trial
};

// The comment lines, each ending in "\n".
std::string CarriedStudyLines(const CarriedStudy& study);

// The study a netlist carries; nothing when none of its comments is one of
// those lines. Throws std::runtime_error, naming the netlist and the line,
// for such a line that is not as CarriedStudyLines writes it.
std::optional<CarriedStudy> ReadCarriedStudy(const NetlistInfo& netlist);

// "margin: 0.1940 dB at 7.5 MHz, as the tolerance study that wrote this
// netlist found" (or what the study found, where it differs).
std::string CarriedMarginLine(const CarriedStudy& study, const MaskVerdict& verdict);

}  // namespace ladder::sim
