// How loose each kind of part (and each part given a tolerance of its own)
// may be for a yield asked: the loosest tolerance whose yield's lower 95 %
// bound still reaches it, the others as given. A quick search on the
// study's own trials guesses it, aiming at the share of trials met that
// puts the confirming study's lower bound at the target; the confirming
// study, on trials of its own, brackets and finds it. Each set of trials is
// drawn once and kept through every step (common random numbers, so that
// the yield falls steadily as the tolerance grows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/exact_mask.h"
#include "sim/netlist_info.h"
#include "sim/tolerance.h"
#include "sim/trial_verdicts.h"

namespace ladder::sim {

struct YieldLimit {
  std::string parts;  // "coils", "capacitors", "resistors" or an element's name
  enum class Found { kReached, kNotEvenAtTheLeast, kAtTheMost } found;
  double tolerance;
  // The confirming study at `tolerance`: its trials, how many met the
  // mask, and the yield's 95 % interval.
  int trials = 0, met = 0;
  double low = 0, high = 0;
};

// What the search takes: the study's own trials (their deviations, with
// `trials` of them), each element's tolerance as given, and which elements
// were given one of their own (they keep it in their kind's search).
struct TargetSearch {
  double target = 0;  // 0.99 for 99 %
  int trials = 0;
  std::uint64_t seed = 0;
  Distribution distribution = Distribution::kUniform;
  std::vector<double> tolerances;    // each element's, in the netlist's order
  std::vector<bool> ownTolerance;    // in the same order
  const std::vector<double>* deviations = nullptr;  // the study's, `trials` times the elements
};

// The search's tolerances lie between these.
inline constexpr double kLeastSearched = 1e-4, kMostSearched = 0.99;
// The confirming study's most trials.
inline constexpr int kMostConfirmingTrials = 1'000'000;

// The trials of the study that confirms a limit: enough that the yield's
// 95 % interval at the target is narrower than a tenth of what the target
// leaves below 100 % (0.1 % for 99 %), at least the study's own and at
// most kMostConfirmingTrials.
int ConfirmingTrials(double target, int studyTrials);
// The trials a search keeps besides the study's: the confirming study's.
int SearchTrials(double target, int studyTrials);

// For each kind varied and each element given its own tolerance, in that
// order.
std::vector<YieldLimit> LoosestTolerances(const ExactMask& exact, const NetlistInfo& netlist,
                                          const std::vector<double>& nominal, const TargetSearch& search,
                                          const StudyProgress& progress);

}  // namespace ladder::sim
