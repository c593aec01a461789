#include "sim/study.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <span>
#include <thread>

#include "sim/nodal_ladder.h"
#include "sim/two_port.h"

namespace ladder::sim {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The two-sided 95 % point of the standard normal distribution.
constexpr double kZ95 = 1.959963984540054;
// A part's sensitivity is the margin's change for this much more of it: 1 %.
constexpr double kSensitivityStep = 0.01;
// The yield target's search: between these tolerances, until the loosest
// that reaches it and the tightest that does not lie this close.
constexpr double kLeastSearched = 1e-4, kMostSearched = 0.99, kSearchRatio = 1.005;

// The mask at each frequency of the sweep: the most loss its pass bands
// allow there and the least its stop bands require.
struct Limits {
  std::vector<double> most, least;
  std::vector<bool> inside;
  bool any = false;
  // The same as power ratios, so that a trial's margin is found without a
  // logarithm at every point: a pass band's margin is 10 log10(|S21|^2
  // 10^(most/10)), a stop band's 10 log10(10^(-least/10) / |S21|^2).
  std::vector<double> passFactor, stopFactor;
};

Limits LimitsOf(const Mask& mask, const std::vector<double>& hz) {
  Limits limits;
  limits.most.assign(hz.size(), kInfinity);
  limits.least.assign(hz.size(), -kInfinity);
  limits.inside.assign(hz.size(), false);
  for (const MaskBand& band : mask.bands) {
    for (size_t f = 0; f < hz.size(); ++f) {
      if (!band.Contains(hz[f])) continue;
      limits.inside[f] = true;
      limits.any = true;
      if (band.kind == MaskBand::Kind::kPass) limits.most[f] = std::min(limits.most[f], band.db);
      if (band.kind == MaskBand::Kind::kStop) limits.least[f] = std::max(limits.least[f], band.db);
    }
  }
  for (size_t f = 0; f < hz.size(); ++f) {
    limits.passFactor.push_back(std::isfinite(limits.most[f]) ? std::pow(10.0, limits.most[f] / 10) : kInfinity);
    limits.stopFactor.push_back(std::isfinite(limits.least[f]) ? std::pow(10.0, -limits.least[f] / 10) : kInfinity);
  }
  return limits;
}

// Each trial's worst margin over the sweep and where; +inf for a trial no
// point of which lay in the mask. While the trials are solved, the margin
// is kept as a power ratio (see Limits), and in dB once they are.
struct Margins {
  std::vector<double> db, atHz;
  void Take(size_t trial, double margin, double hz) {
    // The lower frequency of two equal margins, whichever thread found which.
    if (margin < db[trial] || (margin == db[trial] && hz < atHz[trial])) db[trial] = margin, atHz[trial] = hz;
  }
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

// Every trial (its values, `elements` to a trial) solved at every
// frequency, the frequencies shared out among the cores as they come free:
// each trial's worst margin, and with `result` the curves' spreads.
Margins SolveTrials(const NodalLadder& ladder, const std::vector<double>& values, size_t elements,
                    const std::vector<double>& hz, Quantity quantity, const Limits& limits, StudyResult* result,
                    const StudyProgress& progress, const char* what) {
  const size_t trials = values.size() / elements;
  const unsigned cores = std::min<unsigned>(UsableCores(), static_cast<unsigned>(hz.size()));
  std::atomic<size_t> next{0};
  std::vector<Margins> found(cores, Margins{std::vector<double>(trials, kInfinity), std::vector<double>(trials, 0)});
  const auto work = [&](unsigned core) {
    NodalLadder::Workspace workspace(ladder);
    std::vector<double> s21, s11, delay;
    if (result) s21.resize(trials), s11.resize(trials), delay.resize(trials);
    Margins& margins = found[core];
    for (size_t f = next++; f < hz.size(); f = next++) {
      const auto trial = [&](size_t t) { return std::span<const double>(values.data() + t * elements, elements); };
      NodalLadder::Response pair[2];
      for (size_t t = 0; t < trials; ++t) {
        // Two trials solved side by side, the second taken at the next turn.
        if (t % 2 == 0 && t + 1 < trials) ladder.AtPair(hz[f], trial(t), trial(t + 1), workspace, pair);
        const NodalLadder::Response response =
            t % 2 == 1 ? pair[1] : t + 1 < trials ? pair[0] : ladder.At(hz[f], trial(t), workspace);
        const double s21Power = std::norm(response.s21);
        const double power = quantity == Quantity::kS21 ? s21Power : std::norm(response.out);
        if (limits.inside[f] && power > 0 && std::isfinite(power)) {
          margins.Take(t, std::min(power * limits.passFactor[f], limits.stopFactor[f] / power), hz[f]);
        }
        if (result) {
          s21[t] = s21Power > 0 ? s21Power : kNaN;
          s11[t] = std::norm(response.s11) > 0 ? std::norm(response.s11) : kNaN;
          delay[t] = response.groupDelay;
        }
      }
      if (result) {
        const auto db = [](double power) { return 10 * std::log10(power); };
        SpreadAt(s21, result->s21Spread, f, db);
        SpreadAt(s11, result->s11Spread, f, db);
        SpreadAt(delay, result->delaySpread, f, [](double seconds) { return seconds; });
      }
      if (core == 0 && progress) progress(what, static_cast<double>(std::min(next.load(), hz.size())) / hz.size());
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned core = 1; core < cores; ++core) helpers.emplace_back(work, core);
  work(0);
  for (std::thread& helper : helpers) helper.join();
  if (progress) progress(what, 1);  // the helpers may have taken every frequency
  for (unsigned core = 1; core < cores; ++core) {
    for (size_t t = 0; t < trials; ++t) found[0].Take(t, found[core].db[t], found[core].atHz[t]);
  }
  for (double& margin : found[0].db) margin = std::isinf(margin) ? margin : 10 * std::log10(margin);
  return found[0];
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

// The one ladder's worst margin.
double MarginOf(const NodalLadder& ladder, const std::vector<double>& values, const StudyRequest& request,
                const Limits& limits, double* atHz = nullptr) {
  const Margins margins = SolveTrials(ladder, values, values.size(), request.hz, request.quantity, limits, nullptr,
                                      nullptr, "");
  if (atHz) *atHz = margins.atHz[0];
  return margins.db[0];
}

void Sensitivities(const NodalLadder& ladder, const NetlistInfo& netlist, const StudyRequest& request,
                   const Limits& limits, StudyResult& result) {
  const std::vector<double>& nominal = ladder.Values();
  for (size_t e = 0; e < nominal.size(); ++e) {
    const NetlistElement& element = netlist.elements[e];
    const bool part = element.kind != 'R' && element.value != 0;
    if (!part && result.tolerances[e] == 0) continue;
    std::vector<double> moved = nominal;
    moved[e] *= 1 + kSensitivityStep;
    result.sensitivities.push_back({element.Name(), MarginOf(ladder, moved, request, limits) - result.nominalMarginDb});
  }
}

// Each varied part's least-squares slope of the trials' margins on its
// deviation, over the trials measured, times its span of 2 (-1 to +1).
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
void LoosestTolerances(const NodalLadder& ladder, const NetlistInfo& netlist, const StudyRequest& request,
                       const Limits& limits, const std::vector<double>& deviations, const StudyProgress& progress,
                       StudyResult& result) {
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
      const Margins margins = SolveTrials(ladder, TrialValues(ladder.Values(), tolerances, deviations), elements,
                                          request.hz, request.quantity, limits, nullptr, progress, what.c_str());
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

}  // namespace

std::pair<double, double> WilsonInterval(int met, int trials) {
  const double n = trials, p = met / n, z2 = kZ95 * kZ95;
  const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
  const double half = kZ95 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

double StudyBytes(int trials, size_t elements) {
  const double cores = UsableCores();
  // Deviations and values, a trial's margin and where on each core, and its three curves at one frequency.
  return static_cast<double>(trials) * (16.0 * static_cast<double>(elements) + cores * 40);
}

StudyResult RunStudy(const NetlistInfo& netlist, const Losses& losses, const StudyRequest& request,
                     const StudyProgress& progress) {
  StudyResult result;
  result.tolerances = ElementTolerances(netlist, request.tolerances);
  result.trials = request.trials;
  result.hz = request.hz;
  const NodalLadder ladder(netlist, losses);
  const Limits limits = LimitsOf(request.mask, request.hz);
  const size_t elements = netlist.elements.size();

  // The nominal ladder's curves and margin.
  NodalLadder::Workspace workspace(ladder);
  for (double hz : request.hz) {
    const NodalLadder::Response response = ladder.At(hz, ladder.Values(), workspace);
    result.s21Db.push_back(Db(response.s21));
    result.s11Db.push_back(Db(response.s11));
    result.delay.push_back(response.groupDelay);
  }
  result.nominalMarginDb = MarginOf(ladder, ladder.Values(), request, limits, &result.nominalAtHz);
  result.masked = limits.any && std::isfinite(result.nominalMarginDb);

  const std::vector<double> deviations = TrialDeviations(request.trials, elements, request.tolerances.distribution, request.seed);
  const std::vector<double> values = TrialValues(ladder.Values(), result.tolerances, deviations);
  if (request.spread) {
    for (Spread* spread : {&result.s21Spread, &result.s11Spread, &result.delaySpread}) Resize(*spread, request.hz.size());
  }
  const Margins margins = SolveTrials(ladder, values, elements, request.hz, request.quantity, limits,
                                      request.spread ? &result : nullptr, progress, "tolerance study");
  if (!result.masked) return result;
  result.met = CountMet(margins);
  result.yield = static_cast<double>(result.met) / request.trials;
  std::tie(result.low, result.high) = WilsonInterval(result.met, request.trials);
  const auto worst = std::min_element(margins.db.begin(), margins.db.end());
  result.worstTrial = static_cast<int>(worst - margins.db.begin());
  result.worstMarginDb = *worst;
  result.worstAtHz = margins.atHz[static_cast<size_t>(result.worstTrial)];
  result.worstValues.assign(values.begin() + static_cast<long>(result.worstTrial * elements),
                            values.begin() + static_cast<long>((result.worstTrial + 1) * elements));
  Sensitivities(ladder, netlist, request, limits, result);
  Influences(netlist, deviations, margins, result);
  if (request.targetYield > 0) LoosestTolerances(ladder, netlist, request, limits, deviations, progress, result);
  return result;
}

}  // namespace ladder::sim
