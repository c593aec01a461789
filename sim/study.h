// A tolerance study: the ladder built many times from parts within their
// tolerances, each trial judged against the mask on its exact response (as
// the nominal ladder is: sim/exact_mask.h) and, for the picture and the CSV,
// solved at every frequency of the sweep (walked from the load, or by the
// nodal equations where the ladder is no chain); how many trials meet the
// mask, how far the curves spread, the worst trial, which parts the margin
// hangs on, and how loose each kind of part may be for a yield asked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/deck.h"
#include "sim/mask.h"
#include "sim/netlist_info.h"
#include "sim/pass_band.h"
#include "sim/target_yield.h"
#include "sim/tolerance.h"
#include "sim/trial_verdicts.h"

namespace ladder::sim {

struct StudyRequest {
  Tolerances tolerances;
  int trials = 1000;
  std::uint64_t seed = 1;
  double targetYield = 0;  // 0.99 for 99 %; 0 for none
  std::vector<double> hz;  // the sweep's frequencies, for the curves and their spread
  Quantity quantity = Quantity::kS21;
  Mask mask;
  bool spread = false;  // the envelope at each frequency (for the CSV and the picture)
};

// The distribution of a curve's trials at each frequency: the least, the
// 1st, 50th and 99th percentile (nearest rank) and the most.
struct Spread {
  std::vector<double> least, p1, p50, p99, most;
};

struct StudyResult {
  std::vector<double> tolerances;  // each element's, in the netlist's order
  int trials = 0;
  bool masked = false;   // the trials were judged against a mask
  std::string unjudged;  // why not, when the mask cannot be judged exactly on this ladder
  int met = 0;
  int undecided = 0;  // trials whose verdict cannot be found exactly: counted as missed
  double yield = 0, low = 0, high = 0;  // the share that met the mask, and its 95 % interval
  double nominalMarginDb = 0, nominalAtHz = 0;
  int worstTrial = -1;
  double worstMarginDb = 0, worstAtHz = 0;
  std::vector<double> worstValues;  // in the netlist's order
  // The nominal curves (S21 and S11 in dB, the group delay in seconds) and their spreads.
  std::vector<double> hz, s21Db, s11Db, delay;
  Spread s21Spread, s11Spread, delaySpread;
  // The change of the nominal ladder's worst margin for 1 % more of each
  // part, in the netlist's order: every coil, capacitor and varied resistor.
  struct Sensitivity {
    std::string element;
    double dbPerPercent;
  };
  std::vector<Sensitivity> sensitivities;
  // The varied parts in the order to tighten them: by how far the trials'
  // margins follow each part across its tolerance (the least-squares slope
  // of a trial's margin on the part's deviation, from its -tolerance to its
  // +tolerance), which weighs what makes the trials fail, wherever that is.
  struct Influence {
    std::string element;
    double dbAcross;
    double tolerance;
  };
  std::vector<Influence> tightenFirst;
  // For the yield asked: the loosest tolerance of each kind varied, and of
  // each element given a tolerance of its own, that still reaches it, the
  // others as given.
  using Limit = YieldLimit;
  std::vector<Limit> limits;
};

// Throws UsageError for a tolerance of an element the netlist lacks.
StudyResult RunStudy(const NetlistInfo& netlist, const Losses& losses, const StudyRequest& request,
                     const StudyProgress& progress);

// The bytes a study keeps for `elements` elements (its trials, and a
// target's confirming ones): what the trials must fit in.
double StudyBytes(const StudyRequest& request, size_t elements);

}  // namespace ladder::sim
