// The trials of a tolerance study as values and verdicts: each trial's
// values from its deviations, each judged on its exact response, the
// trials shared out among the cores that this process may run on.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sim/exact_mask.h"

namespace ladder::sim {

// The work done so far, from 0 to 1, and what it is of.
using StudyProgress = std::function<void(const char* what, double done)>;

// Each trial's verdict: its worst margin over the mask and where; NaN for
// a trial whose verdict cannot be found exactly.
struct Margins {
  std::vector<double> db, atHz;
};

// The cores this process may run on (its affinity, as taskset and
// containers set it), at least one.
unsigned UsableCores();

// Items 0 to count - 1 shared out among the cores, `turn` at a time as
// they come free, each core working with the state `worker()` makes for it
// (its work writes only what is its items'); the progress from the first
// core; with fewer threads when no more can be started. What any core
// throws is thrown here, once all have stopped.
template <typename Worker>
void ShareOut(size_t count, size_t turn, const StudyProgress& progress, const char* what, const Worker& worker) {
  const size_t turns = (count + turn - 1) / turn;
  const unsigned cores = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(UsableCores(), turns)));
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(cores);
  const auto run = [&](unsigned core) {
    try {
      auto work = worker();
      for (size_t first = next.fetch_add(turn); first < count && !failed; first = next.fetch_add(turn)) {
        for (size_t i = first; i < std::min(count, first + turn); ++i) work(i);
        if (core == 0 && progress) progress(what, static_cast<double>(std::min(next.load(), count)) / count);
      }
    } catch (...) {
      errors[core] = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (unsigned core = 1; core < cores; ++core) helpers.emplace_back(run, core);
  } catch (const std::system_error&) {
    // No thread more to be had (no memory for its stack): the ones there share it all.
  }
  run(0);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  if (progress) progress(what, 1);  // the helpers may have taken every item
}

// The trials' values: each element's nominal value moved by its tolerance
// times the trial's deviation (`nominal.size()` to a trial).
std::vector<double> TrialValues(const std::vector<double>& nominal, const std::vector<double>& tolerances,
                                const std::vector<double>& deviations);

// One ladder's verdict; NaN where it cannot be found exactly.
MaskVerdict VerdictOf(const ExactMask& exact, std::span<const double> values);

// Every trial (`elements` values to a trial) judged on its exact response:
// each one's verdict in its own place, whichever core found it.
Margins JudgeTrials(const ExactMask& exact, const std::vector<double>& values, size_t elements,
                    const StudyProgress& progress, const char* what);

// The trials that meet the mask; one without a verdict does not.
int CountMet(const Margins& margins);

// The two-sided 95 % point of the standard normal distribution.
inline constexpr double kZ95 = 1.959963984540054;
// Wilson's score interval for `met` of `trials`, at 95 %.
std::pair<double, double> WilsonInterval(int met, int trials);

}  // namespace ladder::sim
