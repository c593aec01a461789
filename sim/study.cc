#include "sim/study.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <thread>

#include "sim/exact_mask.h"
#include "sim/nodal_ladder.h"
#include "sim/two_port.h"

namespace ladder::sim {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The two-sided 95 % point of the standard normal distribution.
constexpr double kZ95 = 1.959963984540054;
// A part's sensitivity is the margin's change for this much more of it: 1 %.
constexpr double kSensitivityStep = 0.01;
// The yield target's search: between these tolerances, until the loosest
// that reaches it and the tightest that does not lie this close.
constexpr double kLeastSearched = 1e-4, kMostSearched = 0.99, kSearchRatio = 1.005;
// The trials a core takes at a time when it judges them.
constexpr size_t kTrialsPerTurn = 16;

// Each trial's verdict: its worst margin over the mask and where; NaN for
// a trial whose verdict cannot be found exactly.
struct Margins {
  std::vector<double> db, atHz;
};

// The spread of one frequency's trials into row `f`: over its finite
// values (a trial at a zero of transmission has no delay), by rank; each
// figure then `shown` (a power ratio in dB: the ranks are the same).
template <typename Shown>
void SpreadAt(std::vector<double>& values, Spread& spread, size_t f, Shown shown) {
  const auto finite = std::partition(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
  const size_t n = static_cast<size_t>(finite - values.begin());
  if (n == 0) {
    spread.least[f] = spread.p1[f] = spread.p50[f] = spread.p99[f] = spread.most[f] = kNaN;
    return;
  }
  // Each rank found in the part that the one before it left it in: the
  // median in all, the 1st percentile below it, the 99th above it, the
  // least below the 1st and the most above the 99th.
  const auto at = [&](double share) {
    return std::max<size_t>(1, static_cast<size_t>(std::ceil(share * static_cast<double>(n)))) - 1;
  };
  const auto first = values.begin();
  const size_t p50 = at(0.5), p1 = at(0.01), p99 = at(0.99);
  std::nth_element(first, first + static_cast<long>(p50), finite);
  std::nth_element(first, first + static_cast<long>(p1), first + static_cast<long>(p50));
  std::nth_element(first + static_cast<long>(p50) + 1, first + static_cast<long>(std::max(p99, p50 + 1)), finite);
  spread.least[f] = shown(*std::min_element(first, first + static_cast<long>(p1) + 1));
  spread.most[f] = shown(*std::max_element(first + static_cast<long>(p99), finite));
  spread.p50[f] = shown(values[p50]);
  spread.p1[f] = shown(values[p1]);
  spread.p99[f] = shown(values[p99]);
}

void Resize(Spread& spread, size_t points) {
  for (std::vector<double>* row : {&spread.least, &spread.p1, &spread.p50, &spread.p99, &spread.most}) {
    row->assign(points, kNaN);
  }
}

// The cores this process may run on (its affinity, as taskset and
// containers set it), at least one.
unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Items 0 to count - 1 shared out among the cores, `turn` at a time as
// they come free, each core working with the state `worker()` makes for it
// (its work writes only what is its items'); the progress from the first
// core. What any core throws is thrown here, once all have stopped.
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
  for (unsigned core = 1; core < cores; ++core) helpers.emplace_back(run, core);
  run(0);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  if (progress) progress(what, 1);  // the helpers may have taken every item
}

// Every trial (its values, `elements` to a trial) solved at every
// frequency of the sweep by the nodal equations, the frequencies shared out
// among the cores: the curves' spreads into `result`.
void SpreadTrials(const NodalLadder& ladder, const std::vector<double>& values, size_t elements,
                  const std::vector<double>& hz, StudyResult& result, const StudyProgress& progress) {
  const size_t trials = values.size() / elements;
  const auto trial = [&](size_t t) { return std::span<const double>(values.data() + t * elements, elements); };
  ShareOut(hz.size(), 1, progress, "tolerance study: spread", [&] {
    return [&, workspace = NodalLadder::Workspace(ladder), s21 = std::vector<double>(trials),
            s11 = std::vector<double>(trials), delay = std::vector<double>(trials)](size_t f) mutable {
      NodalLadder::Response pair[2];
      for (size_t t = 0; t < trials; ++t) {
        // Two trials solved side by side, the second taken at the next turn.
        if (t % 2 == 0 && t + 1 < trials) ladder.AtPair(hz[f], trial(t), trial(t + 1), workspace, pair);
        const NodalLadder::Response response =
            t % 2 == 1 ? pair[1] : t + 1 < trials ? pair[0] : ladder.At(hz[f], trial(t), workspace);
        s21[t] = std::norm(response.s21) > 0 ? std::norm(response.s21) : kNaN;
        s11[t] = std::norm(response.s11) > 0 ? std::norm(response.s11) : kNaN;
        delay[t] = response.groupDelay;
      }
      const auto db = [](double power) { return 10 * std::log10(power); };
      SpreadAt(s21, result.s21Spread, f, db);
      SpreadAt(s11, result.s11Spread, f, db);
      SpreadAt(delay, result.delaySpread, f, [](double seconds) { return seconds; });
    };
  });
}

// One ladder's verdict; NaN where it cannot be found exactly.
MaskVerdict VerdictOf(const ExactMask& exact, std::span<const double> values) {
  try {
    return exact.Judge(values);
  } catch (const analysis::Undecidable&) {
    return {kNaN, kNaN};
  }
}

// Every trial judged on its exact response, the trials shared out among
// the cores: each one's verdict in its own place, whichever core found it.
Margins JudgeTrials(const ExactMask& exact, const std::vector<double>& values, size_t elements,
                    const StudyProgress& progress, const char* what) {
  const size_t trials = values.size() / elements;
  Margins margins{std::vector<double>(trials), std::vector<double>(trials)};
  ShareOut(trials, kTrialsPerTurn, progress, what, [&] {
    return [&](size_t t) {
      const MaskVerdict verdict = VerdictOf(exact, std::span<const double>(values.data() + t * elements, elements));
      margins.db[t] = verdict.marginDb;
      margins.atHz[t] = verdict.atHz;
    };
  });
  return margins;
}

// The trials' values: each element's nominal value moved by its tolerance
// times the trial's deviation.
std::vector<double> TrialValues(const std::vector<double>& nominal, const std::vector<double>& tolerances,
                                const std::vector<double>& deviations) {
  std::vector<double> values(deviations.size());
  const size_t elements = nominal.size();
  for (size_t i = 0; i < deviations.size(); ++i) {
    const size_t e = i % elements;
    values[i] = nominal[e] * (1 + tolerances[e] * deviations[i]);
  }
  return values;
}

int CountMet(const Margins& margins) {
  return static_cast<int>(std::count_if(margins.db.begin(), margins.db.end(),
                                        [](double db) { return db >= -MaskVerdict::kMaskToleranceDb; }));
}

// The trial of the least margin (the first of equal ones), those without a
// verdict passed over; -1 when no trial has one.
int WorstTrial(const Margins& margins) {
  int worst = -1;
  for (size_t t = 0; t < margins.db.size(); ++t) {
    if (std::isnan(margins.db[t])) continue;
    if (worst < 0 || margins.db[t] < margins.db[static_cast<size_t>(worst)]) worst = static_cast<int>(t);
  }
  return worst;
}

void Sensitivities(const ExactMask& exact, const std::vector<double>& nominal, const NetlistInfo& netlist,
                   StudyResult& result) {
  for (size_t e = 0; e < nominal.size(); ++e) {
    const NetlistElement& element = netlist.elements[e];
    const bool part = element.kind != 'R' && element.value != 0;
    if (!part && result.tolerances[e] == 0) continue;
    std::vector<double> moved = nominal;
    moved[e] *= 1 + kSensitivityStep;
    result.sensitivities.push_back({element.Name(), VerdictOf(exact, moved).marginDb - result.nominalMarginDb});
  }
}

// Each varied part's least-squares slope of the trials' margins on its
// deviation, over the trials with a finite margin, times its span of 2 (-1 to +1).
void Influences(const NetlistInfo& netlist, const std::vector<double>& deviations, const Margins& margins,
                StudyResult& result) {
  const size_t elements = netlist.elements.size();
  for (size_t e = 0; e < elements; ++e) {
    if (result.tolerances[e] == 0) continue;
    double n = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (size_t t = 0; t < margins.db.size(); ++t) {
      if (!std::isfinite(margins.db[t])) continue;
      const double x = deviations[t * elements + e], y = margins.db[t];
      n += 1, sumX += x, sumY += y, sumXX += x * x, sumXY += x * y;
    }
    const double spread = n * sumXX - sumX * sumX;
    const double slope = spread > 0 ? (n * sumXY - sumX * sumY) / spread : 0;
    result.tightenFirst.push_back({netlist.elements[e].Name(), 2 * slope, result.tolerances[e]});
  }
  std::stable_sort(result.tightenFirst.begin(), result.tightenFirst.end(),
                   [](const auto& a, const auto& b) { return std::abs(a.dbAcross) > std::abs(b.dbAcross); });
}

// The loosest tolerance of each kind varied (every part of the kind at it)
// and of each element given its own, the others as given, that reaches the
// yield asked: a bisection on a logarithmic scale, each step a study of the
// same trials (their deviations fixed, so that the yield falls as the
// tolerance grows).
void LoosestTolerances(const ExactMask& exact, const std::vector<double>& nominal, const NetlistInfo& netlist,
                       const StudyRequest& request, const std::vector<double>& deviations,
                       const StudyProgress& progress, StudyResult& result) {
  const size_t elements = netlist.elements.size();
  std::vector<std::pair<std::string, std::vector<size_t>>> groups;
  for (const auto& [kind, name] : {std::pair{'L', "coils"}, std::pair{'C', "capacitors"}, std::pair{'R', "resistors"}}) {
    std::vector<size_t> ofKind;
    for (size_t e = 0; e < elements; ++e) {
      if (netlist.elements[e].kind == kind && result.tolerances[e] > 0) ofKind.push_back(e);
    }
    if (!ofKind.empty()) groups.emplace_back(name, ofKind);
  }
  for (size_t e = 0; e < elements; ++e) {
    if (request.tolerances.elements.count(netlist.elements[e].Name()) && result.tolerances[e] > 0) {
      groups.emplace_back(netlist.elements[e].Name(), std::vector<size_t>{e});
    }
  }
  using Found = StudyResult::Limit::Found;
  for (const auto& group : groups) {
    const std::string& parts = group.first;
    const std::vector<size_t>& members = group.second;
    const std::string what = "target yield, " + parts;
    const auto reaches = [&](double tolerance) {
      std::vector<double> tolerances = result.tolerances;
      for (size_t e : members) tolerances[e] = tolerance;
      const Margins margins =
          JudgeTrials(exact, TrialValues(nominal, tolerances, deviations), elements, progress, what.c_str());
      return CountMet(margins) >= request.targetYield * result.trials;
    };
    if (!reaches(kLeastSearched)) {
      result.limits.push_back({parts, Found::kNotEvenAtTheLeast, kLeastSearched});
    } else if (reaches(kMostSearched)) {
      result.limits.push_back({parts, Found::kAtTheMost, kMostSearched});
    } else {
      double low = kLeastSearched, high = kMostSearched;
      while (high / low > kSearchRatio) {
        const double middle = std::sqrt(low * high);
        (reaches(middle) ? low : high) = middle;
      }
      result.limits.push_back({parts, Found::kReached, low});
    }
  }
}

// The mask the trials are judged against, with the nominal ladder's
// verdict in `result`; none, and `result` saying why, when the ladder has
// no mask or its verdict cannot be found exactly.
std::optional<ExactMask> MaskToJudge(const NetlistInfo& netlist, const Losses& losses, const StudyRequest& request,
                                     StudyResult& result) {
  if (request.mask.bands.empty()) return std::nullopt;
  try {
    std::optional<ExactMask> exact(std::in_place, netlist, losses, request.mask, request.quantity);
    const MaskVerdict nominal = exact->Judge();
    result.nominalMarginDb = nominal.marginDb;
    result.nominalAtHz = nominal.atHz;
    return exact;
  } catch (const analysis::NotALadder& error) {
    result.unjudged = WhyNotJudged(error);
  } catch (const analysis::Undecidable& error) {
    result.unjudged = WhyNotJudged(error);
  }
  return std::nullopt;
}

}  // namespace

std::pair<double, double> WilsonInterval(int met, int trials) {
  const double n = trials, p = met / n, z2 = kZ95 * kZ95;
  const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
  const double half = kZ95 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

double StudyBytes(int trials, size_t elements) {
  const double cores = UsableCores();
  // Deviations and values, a trial's margin and where, and on each core its three curves at one frequency.
  return static_cast<double>(trials) * (16.0 * static_cast<double>(elements) + 16 + cores * 24);
}

StudyResult RunStudy(const NetlistInfo& netlist, const Losses& losses, const StudyRequest& request,
                     const StudyProgress& progress) {
  StudyResult result;
  result.tolerances = ElementTolerances(netlist, request.tolerances);
  result.trials = request.trials;
  result.hz = request.hz;
  const NodalLadder ladder(netlist, losses);
  const size_t elements = netlist.elements.size();

  // The nominal ladder's curves.
  NodalLadder::Workspace workspace(ladder);
  for (double hz : request.hz) {
    const NodalLadder::Response response = ladder.At(hz, ladder.Values(), workspace);
    result.s21Db.push_back(Db(response.s21));
    result.s11Db.push_back(Db(response.s11));
    result.delay.push_back(response.groupDelay);
  }

  const std::vector<double> deviations = TrialDeviations(request.trials, elements, request.tolerances.distribution, request.seed);
  const std::vector<double> values = TrialValues(ladder.Values(), result.tolerances, deviations);
  if (request.spread) {
    for (Spread* spread : {&result.s21Spread, &result.s11Spread, &result.delaySpread}) Resize(*spread, request.hz.size());
    SpreadTrials(ladder, values, elements, request.hz, result, progress);
  }
  const std::optional<ExactMask> exact = MaskToJudge(netlist, losses, request, result);
  result.masked = exact.has_value();
  if (!exact) return result;
  const Margins margins = JudgeTrials(*exact, values, elements, progress, "tolerance study: verdicts");
  result.met = CountMet(margins);
  result.undecided = static_cast<int>(std::count_if(margins.db.begin(), margins.db.end(), [](double db) { return std::isnan(db); }));
  result.yield = static_cast<double>(result.met) / request.trials;
  std::tie(result.low, result.high) = WilsonInterval(result.met, request.trials);
  result.worstTrial = WorstTrial(margins);
  if (result.worstTrial >= 0) {
    const size_t worst = static_cast<size_t>(result.worstTrial);
    result.worstMarginDb = margins.db[worst];
    result.worstAtHz = margins.atHz[worst];
    result.worstValues.assign(values.begin() + static_cast<long>(worst * elements),
                              values.begin() + static_cast<long>((worst + 1) * elements));
  }
  Sensitivities(*exact, ladder.Values(), netlist, result);
  Influences(netlist, deviations, margins, result);
  if (request.targetYield > 0) {
    LoosestTolerances(*exact, ladder.Values(), netlist, request, deviations, progress, result);
  }
  return result;
}

}  // namespace ladder::sim
