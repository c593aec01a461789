#include "sim/study.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "sim/exact_mask.h"
#include "sim/nodal_ladder.h"
#include "sim/spread_ranks.h"
#include "sim/target_yield.h"
#include "sim/trial_walk.h"
#include "sim/two_port.h"

namespace ladder::sim {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A part's sensitivity is the margin's change for this much more of it: 1 %.
constexpr double kSensitivityStep = 0.01;

// The spread of one frequency's trials into row `f`: over its finite
// values (a trial at a zero of transmission has no delay), by rank; each
// figure then `shown` (a power ratio in dB: the ranks are the same).
template <typename Shown>
void SpreadAt(std::vector<double>& values, RankScratch& scratch, Spread& spread, size_t f, Shown shown) {
  const RankFigures figures = FiguresByRank(values, scratch);
  spread.least[f] = shown(figures.least);
  spread.p1[f] = shown(figures.p1);
  spread.p50[f] = shown(figures.p50);
  spread.p99[f] = shown(figures.p99);
  spread.most[f] = shown(figures.most);
}

void Resize(Spread& spread, size_t points) {
  for (std::vector<double>* row : {&spread.least, &spread.p1, &spread.p50, &spread.p99, &spread.most}) {
    row->assign(points, kNaN);
  }
}

// Each trial's |S21|², |S11|² and group delay at `hz` into its slots (a
// power of 0 as NaN: it has no dB): a block at a time by the walk where the
// ladder has one and it gives finite figures, else by the nodal solve.
class TrialCurves {
 public:
  TrialCurves(const NodalLadder& ladder, const std::optional<TrialWalk>& walk, const std::vector<double>& byElement,
              const std::vector<double>& values, size_t elements)
      : ladder_(ladder), walk_(walk), byElement_(byElement), values_(values), elements_(elements), workspace_(ladder) {}

  void At(double hz, std::vector<double>& s21, std::vector<double>& s11, std::vector<double>& delay) {
    const size_t trials = values_.size() / elements_;
    for (size_t first = 0; first < trials; first += TrialWalk::kBlock) {
      const size_t count = std::min(TrialWalk::kBlock, trials - first);
      if (walk_ && walk_->At(hz, byElement_, first, count, {s21, s11, delay})) continue;
      for (size_t t = first; t < first + count; ++t) Solved(hz, t, s21, s11, delay);
    }
  }

 private:
  void Solved(double hz, size_t t, std::vector<double>& s21, std::vector<double>& s11, std::vector<double>& delay) {
    const NodalLadder::Response response =
        ladder_.At(hz, std::span<const double>(values_.data() + t * elements_, elements_), workspace_);
    s21[t] = std::norm(response.s21) > 0 ? std::norm(response.s21) : kNaN;
    s11[t] = std::norm(response.s11) > 0 ? std::norm(response.s11) : kNaN;
    delay[t] = response.groupDelay;
  }
  const NodalLadder& ladder_;
  const std::optional<TrialWalk>& walk_;
  const std::vector<double>& byElement_;
  const std::vector<double>& values_;
  size_t elements_;
  NodalLadder::Workspace workspace_;
};

// Every trial (its values, `elements` to a trial) solved at every
// frequency of the sweep, the frequencies shared out among the cores: the
// curves' spreads into `result`.
void SpreadTrials(const NodalLadder& ladder, const std::vector<double>& values, size_t elements,
                  const std::vector<double>& hz, StudyResult& result, const StudyProgress& progress) {
  const size_t trials = values.size() / elements;
  const std::optional<TrialWalk> walk = TrialWalk::Of(ladder);
  const std::vector<double> byElement = walk ? TrialWalk::ByElement(values, elements) : std::vector<double>();
  ShareOut(hz.size(), 1, progress, "tolerance study: spread", [&] {
    return [&, curves = TrialCurves(ladder, walk, byElement, values, elements), s21 = std::vector<double>(trials),
            s11 = std::vector<double>(trials), delay = std::vector<double>(trials),
            scratch = RankScratch()](size_t f) mutable {
      curves.At(hz[f], s21, s11, delay);
      const auto db = [](double power) { return 10 * std::log10(power); };
      SpreadAt(s21, scratch, result.s21Spread, f, db);
      SpreadAt(s11, scratch, result.s11Spread, f, db);
      SpreadAt(delay, scratch, result.delaySpread, f, [](double seconds) { return seconds; });
    };
  });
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

double StudyBytes(const StudyRequest& request, size_t elements) {
  const double cores = UsableCores(), trials = request.trials;
  // Deviations and values, a trial's margin and where, and on each core its three curves at one frequency.
  const double perTrial = 16.0 * static_cast<double>(elements) + 16;
  double bytes = trials * (perTrial + cores * 24);
  // The spread's copy of the values element by element, and on each core each trial's bucket of its ranks.
  if (request.spread) bytes += trials * (8.0 * static_cast<double>(elements) + cores * 2);
  // A target's search keeps the study's trials and its own.
  if (request.targetYield > 0) bytes += SearchTrials(request.targetYield, request.trials) * perTrial;
  return bytes;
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
    std::vector<bool> own;
    for (const NetlistElement& e : netlist.elements) own.push_back(request.tolerances.elements.count(e.Name()) > 0);
    const TargetSearch search{request.targetYield, request.trials, request.seed, request.tolerances.distribution,
                              result.tolerances, own, &deviations};
    result.limits = LoosestTolerances(*exact, netlist, ladder.Values(), search, progress);
  }
  return result;
}

}  // namespace ladder::sim
