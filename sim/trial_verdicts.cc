/*
 * Turns a study's deviations into element values, judges each trial and summarises the passes as a
 * count and an interval. Values lie flat, trial after trial, so both the modulo in TrialValues and
 * the spans in JudgeTrials depend on that order. An undecidable trial travels on as NaN instead of
 * ending the study.
 */
#include "sim/trial_verdicts.h"

#include <sched.h>

#include <cmath>
#include <limits>

namespace ladder::sim {
namespace {

// The trials a core takes at a time when it judges them.
constexpr size_t kTrialsPerTurn = 16;

}  // namespace

unsigned UsableCores() {
  cpu_set_t set;
  // The call fails where the kernel's mask is larger than cpu_set_t; the hardware count then
  // stands in.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<double> TrialValues(const std::vector<double>& nominal, const std::vector<double>& tolerances,
                                const std::vector<double>& deviations) {
  std::vector<double> values(deviations.size());
  const size_t elements = nominal.size();
  for (size_t i = 0; i < deviations.size(); ++i) {
    const size_t e = i % elements;
    // A nominal 50 with tolerance 0.05 and deviation -0.5 gives 50 * 0.975 = 48.75.
    values[i] = nominal[e] * (1 + tolerances[e] * deviations[i]);
  }
  return values;
}

MaskVerdict VerdictOf(const ExactMask& exact, std::span<const double> values) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  try {
    return exact.Judge(values);
  } catch (const analysis::Undecidable&) {
    return {kNaN, kNaN};
  }
}

Margins JudgeTrials(const ExactMask& exact, const std::vector<double>& values, size_t elements,
                    const StudyProgress& progress, const char* what) {
  const size_t trials = values.size() / elements;
  Margins margins{std::vector<double>(trials), std::vector<double>(trials)};
  ShareOut(trials, kTrialsPerTurn, progress, what, [&] {
    return [&](size_t t) {
      const MaskVerdict verdict = VerdictOf(exact, std::span<const double>(values.data() + t * elements, elements));
      // Slots are sized beforehand and each t is handed out once, so no lock is needed.
      margins.db[t] = verdict.marginDb;
      margins.atHz[t] = verdict.atHz;
    };
  });
  return margins;
}

int CountMet(const Margins& margins) {
  // NaN fails this comparison.
  return static_cast<int>(std::count_if(margins.db.begin(), margins.db.end(),
                                        [](double db) { return db >= -MaskVerdict::kMaskToleranceDb; }));
}

std::pair<double, double> WilsonInterval(int met, int trials) {
  const double n = trials, p = met / n, z2 = kZ95 * kZ95;
  // Needs trials above 0. 100 met of 100 gives about 0.963 to 1.
  const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
  const double half = kZ95 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

}  // namespace ladder::sim
