#include "sim/target_yield.h"

#include <algorithm>
#include <cmath>

namespace ladder::sim {
namespace {

// The first step out of the quick search's tolerance when the next trials
// do not bracket it there (squared at each further step), and the ratio
// the confirming study narrows the bracket to: the found tolerance is that
// close to the loosest that confirms the target.
constexpr double kBracketStep = 1.02, kSearchRatio = 1.005;
// A step out aims this far past where the surplus is expected to change
// sign, so as to bracket it at once, and goes at most kLongestStep.
constexpr double kPastTheRoot = 1.01, kLongestStep = 4;
// The confirming trials are drawn from another stream than the study's.
constexpr std::uint64_t kConfirmingStream = 0x5851f42d4c957f2dULL;
// The confirming steps a search takes as a rule, for its progress bar.
constexpr int kUsualConfirmingSteps = 4;
// The bar stops short of its end until the search has ended.
constexpr double kMostShownBeforeTheEnd = 0.99;

struct Group {
  std::string parts;
  std::vector<size_t> members;
};

// Each kind varied, of the elements without a tolerance of their own, then
// each element with one.
std::vector<Group> Groups(const NetlistInfo& netlist, const TargetSearch& search) {
  std::vector<Group> groups;
  const size_t elements = netlist.elements.size();
  for (const auto& [kind, name] : {std::pair{'L', "coils"}, std::pair{'C', "capacitors"}, std::pair{'R', "resistors"}}) {
    Group group{name, {}};
    for (size_t e = 0; e < elements; ++e) {
      if (netlist.elements[e].kind == kind && search.tolerances[e] > 0 && !search.ownTolerance[e]) {
        group.members.push_back(e);
      }
    }
    if (!group.members.empty()) groups.push_back(group);
  }
  for (size_t e = 0; e < elements; ++e) {
    if (search.ownTolerance[e] && search.tolerances[e] > 0) groups.push_back({netlist.elements[e].Name(), {e}});
  }
  return groups;
}

// The steps of a bisection on a logarithmic scale from the least to the
// most searched, to `ratio`, and the two ends tried first.
int BisectionSteps(double ratio) {
  return 2 + static_cast<int>(std::ceil(std::log2(std::log(kMostSearched / kLeastSearched) / std::log(ratio))));
}

// One bar over the whole search: each set of trials judged is its share of
// an estimate of all the trials the search judges; it never goes back.
class SearchProgress {
 public:
  SearchProgress(const StudyProgress& progress, double trials) : progress_(progress), total_(trials) {}

  // The progress of judging `trials` more.
  StudyProgress Judging(double trials) {
    if (!progress_) return nullptr;
    const double before = done_;
    done_ += trials;
    return [this, before, trials](const char*, double share) {
      shown_ = std::max(shown_, std::min(kMostShownBeforeTheEnd, (before + share * trials) / total_));
      progress_("tolerance study: target yield", shown_);
    };
  }
  void End() const {
    if (progress_) progress_("tolerance study: target yield", 1);
  }

 private:
  const StudyProgress& progress_;
  double total_, done_ = 0, shown_ = 0;
};

// One set of trials of a group's search: how many meet the mask with the
// group's members at a tolerance, the other elements at theirs.
class GroupTrials {
 public:
  GroupTrials(const ExactMask& exact, const std::vector<double>& nominal, const TargetSearch& search,
              const Group& group, const std::vector<double>& deviations)
      : exact_(exact), nominal_(nominal), search_(search), group_(group), deviations_(deviations) {}

  int Met(double tolerance, SearchProgress& progress) const {
    std::vector<double> tolerances = search_.tolerances;
    for (size_t e : group_.members) tolerances[e] = tolerance;
    const size_t trials = deviations_.size() / nominal_.size();
    const Margins margins = JudgeTrials(exact_, TrialValues(nominal_, tolerances, deviations_), nominal_.size(),
                                        progress.Judging(static_cast<double>(trials)), "");
    return CountMet(margins);
  }

 private:
  const ExactMask& exact_;
  const std::vector<double>& nominal_;
  const TargetSearch& search_;
  const Group& group_;
  const std::vector<double>& deviations_;
};

// The share of trials that meet which, at `trials` of the confirming
// study, puts the Wilson lower bound at the target: what the searches
// before it aim at, so that their answer is where the confirming study's
// will be.
double AimedShare(double target, int trials) {
  return target + kZ95 * std::sqrt(target * (1 - target) / trials);
}

// The quick search on the study's own trials: a bisection over the whole
// searched span to kBracketStep, clamped to it.
double QuickGuess(const GroupTrials& trials, int count, double aim, SearchProgress& progress) {
  const auto reaches = [&](double tolerance) { return trials.Met(tolerance, progress) >= aim * count; };
  if (!reaches(kLeastSearched)) return kLeastSearched;
  if (reaches(kMostSearched)) return kMostSearched;
  double low = kLeastSearched, high = kMostSearched;
  while (high / low > kBracketStep) {
    const double middle = std::sqrt(low * high);
    (reaches(middle) ? low : high) = middle;
  }
  return low;
}

// The least count of `trials` whose Wilson lower bound reaches the target.
int LeastCountConfirming(double target, int trials) {
  int low = 0, high = trials + 1;  // fails at low, holds at high (trials + 1 stands for "never")
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    (WilsonInterval(middle, trials).first >= target ? high : low) = middle;
  }
  return high;
}

// The loosest tolerance at which `surplus` (the count that met at a
// tolerance less the count needed) is at least 0, from a guess: out from it
// in steps growing from kBracketStep until the sign changes, then false
// position on the logarithm of the tolerance (the Illinois kind: an end
// kept twice has its surplus halved), each interpolated step followed by
// one across it by half the resolution, until the bracket is within
// kSearchRatio.
struct Loosest {
  double tolerance;
  YieldLimit::Found found;
  int surplus;
};
// The next tolerance out from `at` (its surplus `surplus`), looser or
// tighter, while the surplus keeps its sign: beyond where the line through
// it and the one before meets 0 by kPastTheRoot, at least kBracketStep and
// at most kLongestStep away; without a line that points so, `step` away.
double StepOut(double at, int surplus, double before, int surplusBefore, double step, bool looser) {
  const double direction = looser ? 1 : -1;
  double distance = std::log(step);
  if (before > 0 && surplus != surplusBefore) {
    const double x = std::log(at), slope = (surplus - surplusBefore) / (x - std::log(before));
    const double toRoot = direction * (-surplus / slope);
    if (toRoot > 0) {
      distance = std::clamp(toRoot + std::log(kPastTheRoot), std::log(kBracketStep), std::log(kLongestStep));
    }
  }
  return std::clamp(at * std::exp(direction * distance), kLeastSearched, kMostSearched);
}

template <typename Surplus>
Loosest LoosestFrom(double guess, const Surplus& surplus) {
  using Found = YieldLimit::Found;
  double low = guess, high = guess, before = 0;
  int atLow = surplus(guess), atHigh = atLow, atBefore = 0;
  if (atLow >= 0) {
    for (double step = kBracketStep; atHigh >= 0; step *= step) {
      if (high == kMostSearched) return {high, Found::kAtTheMost, atHigh};
      before = low, atBefore = atLow;
      low = high, atLow = atHigh;
      high = StepOut(low, atLow, before == low ? 0 : before, atBefore, step, true);
      atHigh = surplus(high);
    }
  } else {
    for (double step = kBracketStep; atLow < 0; step *= step) {
      if (low == kLeastSearched) return {low, Found::kNotEvenAtTheLeast, atLow};
      before = high, atBefore = atHigh;
      high = low, atHigh = atLow;
      low = StepOut(high, atHigh, before == high ? 0 : before, atBefore, step, false);
      atLow = surplus(low);
    }
  }
  double weightLow = atLow, weightHigh = atHigh;
  int kept = 0;  // +1 when the low end was kept last, -1 the high
  bool across = false;
  double last = 0;
  bool lastHeld = false;
  const double inside = std::pow(kSearchRatio, 0.05);
  while (high / low > kSearchRatio) {
    double tolerance;
    if (across) {
      tolerance = lastHeld ? last * std::sqrt(kSearchRatio) : last / std::sqrt(kSearchRatio);
    } else {
      const double share = weightLow / (weightLow - weightHigh);
      tolerance = low * std::pow(high / low, share);
    }
    tolerance = std::clamp(tolerance, low * inside, high / inside);
    const int at = surplus(tolerance);
    last = tolerance, lastHeld = at >= 0, across = !across;
    if (lastHeld) {
      low = tolerance, atLow = at, weightLow = at;
      if (kept == 1) weightHigh /= 2;
      kept = 1;
    } else {
      high = tolerance, atHigh = at, weightHigh = at;
      if (kept == -1) weightLow /= 2;
      kept = -1;
    }
    if (weightLow == weightHigh) weightLow += 1;  // no interpolation between equal counts
  }
  return {low, Found::kReached, atLow};
}

}  // namespace

int ConfirmingTrials(double target, int studyTrials) {
  const double halfWidth = (1 - target) / 10 / 2;
  const double needed = std::ceil(kZ95 * kZ95 * target * (1 - target) / (halfWidth * halfWidth));
  return std::max(studyTrials, static_cast<int>(std::min<double>(kMostConfirmingTrials, needed)));
}

int SearchTrials(double target, int studyTrials) { return ConfirmingTrials(target, studyTrials); }

std::vector<YieldLimit> LoosestTolerances(const ExactMask& exact, const NetlistInfo& netlist,
                                          const std::vector<double>& nominal, const TargetSearch& search,
                                          const StudyProgress& progress) {
  const std::vector<Group> groups = Groups(netlist, search);
  const int count = ConfirmingTrials(search.target, search.trials);
  const int needed = LeastCountConfirming(search.target, count);
  const std::vector<double> confirming =
      TrialDeviations(count, nominal.size(), search.distribution, search.seed ^ kConfirmingStream);
  const double aim = AimedShare(search.target, count);
  const double perGroup = static_cast<double>(search.trials) * BisectionSteps(kBracketStep) +
                          static_cast<double>(count) * kUsualConfirmingSteps;
  SearchProgress shown(progress, perGroup * static_cast<double>(groups.size()));
  std::vector<YieldLimit> limits;
  for (const Group& group : groups) {
    const GroupTrials quick(exact, nominal, search, group, *search.deviations);
    const GroupTrials confirm(exact, nominal, search, group, confirming);
    const double guess = QuickGuess(quick, search.trials, aim, shown);
    const Loosest found = LoosestFrom(guess, [&](double tolerance) { return confirm.Met(tolerance, shown) - needed; });
    YieldLimit limit{group.parts, found.found, found.tolerance, count, found.surplus + needed, 0, 0};
    std::tie(limit.low, limit.high) = WilsonInterval(limit.met, count);
    limits.push_back(limit);
  }
  shown.End();
  return limits;
}

}  // namespace ladder::sim
