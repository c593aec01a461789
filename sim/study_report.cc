#include "sim/study_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "companion/readable.h"
#include "sim/exact_mask.h"
#include "sim/number_text.h"
#include "sim/netlist_sweep.h"

namespace ladder::sim {
namespace {

constexpr double kDecade = 10;

std::string Fixed(double value, int decimals) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Percent(double share, int decimals = 2) { return Fixed(100 * share, decimals) + " %"; }

// A tolerance as typed: 5 %, 0.5 %, 2.31 %.
std::string Tolerance(double share) { return companion::Number(100 * share) + " %"; }

// A tolerance the target's search found, to its resolution: three
// digits, rounded down, so that the tolerance shown is no looser than the
// one the confirming study judged.
std::string FoundTolerance(double share) {
  // A product's rounding must not take a digit away: 6.79 % scaled by 100 may be 678.9999...
  constexpr double kRoundingGuard = 1 + 1e-12;
  const double percent = 100 * share;
  const int digits = 2 - static_cast<int>(std::floor(std::log10(percent)));
  const double scale = std::pow(10.0, digits);
  return companion::Number(std::floor(percent * scale * kRoundingGuard) / scale) + " %";
}

// A name the user typed, on one line of a netlist: control characters shown as '?'.
std::string OnOneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::string VariedLine(const NetlistInfo& netlist, const StudyRequest& request, const StudyResult& result) {
  const Tolerances& t = request.tolerances;
  std::string varied;
  const auto add = [&varied](const std::string& text) { varied += (varied.empty() ? "" : ", ") + text; };
  if (t.coils > 0) add("coils " + Tolerance(t.coils));
  if (t.capacitors > 0) add("capacitors " + Tolerance(t.capacitors));
  if (t.resistors > 0) add("resistors " + Tolerance(t.resistors));
  for (const auto& [name, tolerance] : t.elements) add(name + " " + Tolerance(tolerance));
  size_t count = 0;
  for (double tolerance : result.tolerances) count += tolerance > 0;
  const std::string spread =
      result.s21Spread.p1.empty() ? "" : ", the spread over the sweep's " + std::to_string(result.hz.size()) + " points";
  return "tolerance study: " + std::to_string(result.trials) + " trials (a Latin hypercube, seed " +
         std::to_string(request.seed) + "), " +
         (t.distribution == Distribution::kUniform ? "uniform" : "normal with the tolerance at 3 sigma") + ": " +
         varied + "; " + std::to_string(count) + " of the " + std::to_string(netlist.elements.size()) +
         " elements varied, each trial judged on its exact response" + spread + "\n";
}

// Where the trials' S21 spreads most between its 1st and 99th percentile
// across the pass band: the mask's pass bands, or without one the nominal
// curve within 3 dB of its least loss.
std::string SpreadLine(const StudyRequest& request, const StudyResult& result) {
  if (result.s21Spread.p1.empty()) return "";
  constexpr double kPassBandDb = 3;
  double best = -std::numeric_limits<double>::infinity();
  for (double db : result.s21Db) best = std::isfinite(db) ? std::max(best, db) : best;
  const bool masked = std::any_of(request.mask.bands.begin(), request.mask.bands.end(),
                                  [](const MaskBand& band) { return band.kind == MaskBand::Kind::kPass; });
  const auto inPassBand = [&](size_t f) {
    if (!masked) return result.s21Db[f] >= best - kPassBandDb;
    return std::any_of(request.mask.bands.begin(), request.mask.bands.end(), [&](const MaskBand& band) {
      return band.kind == MaskBand::Kind::kPass && band.Contains(result.hz[f]);
    });
  };
  double widest = -1, at = 0;
  for (size_t f = 0; f < result.hz.size(); ++f) {
    const double width = result.s21Spread.p99[f] - result.s21Spread.p1[f];
    if (inPassBand(f) && std::isfinite(width) && width > widest) widest = width, at = result.hz[f];
  }
  if (widest < 0) return "";
  return std::string("spread: across the ") + (masked ? "mask's pass band" : "pass band (within 3 dB)") +
         ", S21's 1st and 99th percentile at most " + Fixed(widest, 4) + " dB apart, at " + companion::HzText(at) +
         "\n";
}

// A limit's confirming study: "yield 99.06 %, 95 % interval 99.01 % to 99.11 %, 152122 trials".
std::string Confirmation(const StudyResult::Limit& limit) {
  return "yield " + Percent(static_cast<double>(limit.met) / limit.trials) + ", 95 % interval " +
         Percent(limit.low) + " to " + Percent(limit.high) + ", " + std::to_string(limit.trials) + " trials";
}

std::string LimitsLine(const StudyRequest& request, const StudyResult& result) {
  if (result.limits.empty()) return "";
  std::string line = "target yield " + companion::Number(100 * request.targetYield) + " %, its 95 % lower bound:";
  for (size_t i = 0; i < result.limits.size(); ++i) {
    const StudyResult::Limit& limit = result.limits[i];
    line += (i ? "; " : " ") + limit.parts + " ";
    switch (limit.found) {
      case StudyResult::Limit::Found::kReached:
        line += "at most " + FoundTolerance(limit.tolerance);
        break;
      case StudyResult::Limit::Found::kNotEvenAtTheLeast:
        line += "not even at " + Tolerance(limit.tolerance);
        break;
      case StudyResult::Limit::Found::kAtTheMost:
        line += Tolerance(limit.tolerance) + " and more";
        break;
    }
    line += " (" + Confirmation(limit) + ")";
  }
  return line + "; each with the others as given\n";
}

std::string YieldLines(const StudyResult& result) {
  std::string text = "yield: " + Percent(result.yield) + " (95 % interval " + Percent(result.low) + " to " +
                     Percent(result.high) + ", " + std::to_string(result.trials) + " trials)\n";
  if (result.undecided > 0) {
    text += "undecided: " + std::to_string(result.undecided) +
            " trials whose verdict cannot be found exactly, counted as missed\n";
  }
  return text;
}

std::string MarginLine(const StudyResult& result) {
  std::string line = "margin: nominal " + Fixed(result.nominalMarginDb, 4) + " dB at " + VerdictHz(result.nominalAtHz);
  if (result.worstTrial >= 0) {
    line += ", worst trial " + std::to_string(result.worstTrial + 1) + " " + Fixed(result.worstMarginDb, 4) +
            " dB at " + VerdictHz(result.worstAtHz);
  }
  return line + "\n";
}

}  // namespace

std::string StudySummary(const NetlistInfo& netlist, const StudyRequest& request, const StudyResult& result,
                         const std::string& worstFile) {
  std::string text = VariedLine(netlist, request, result);
  if (!result.unjudged.empty()) {
    return text + "yield: cannot be judged exactly: " + result.unjudged + "\n" + SpreadLine(request, result);
  }
  if (!result.masked) {
    return text + "yield: not measured, no mask is known (the design record, or --pass-band and --stop-band, give one)\n" +
           SpreadLine(request, result);
  }
  text += YieldLines(result) + MarginLine(result);
  if (result.worstTrial < 0) return text + LimitsLine(request, result) + SpreadLine(request, result);
  std::string values;
  for (size_t e = 0; e < netlist.elements.size(); ++e) {
    if (result.tolerances[e] > 0) values += " " + netlist.elements[e].Name() + "=" + companion::WithSuffix(result.worstValues[e]);
  }
  text += "worst trial:" + values + (worstFile.empty() ? " (--worst FILE writes it as a netlist)" : "") + "\n";
  std::string sensitivity;
  for (const auto& s : result.sensitivities) sensitivity += " " + s.element + " " + Fixed(s.dbPerPercent, 4);
  text += "sensitivity, the worst margin's change in dB for 1 % more of each part:" + sensitivity + "\n";
  std::string tighten;
  for (size_t i = 0; i < result.tightenFirst.size() && i < 3; ++i) {
    const auto& s = result.tightenFirst[i];
    tighten += (i ? ", " : " ") + s.element + " (its " + Tolerance(s.tolerance) + " moves the margin " +
               Fixed(std::abs(s.dbAcross), 4) + " dB)";
  }
  text += "tighten first:" + tighten + "\n";
  return text + LimitsLine(request, result) + SpreadLine(request, result);
}

std::string SpreadCsv(const StudyResult& result, size_t& leftOut) {
  std::string text = "frequency_hz";
  for (const char* curve : {"s21_db", "s11_db", "group_delay_s"}) {
    for (const char* column : {"nominal", "least", "p1", "p50", "p99", "most"}) {
      text += std::string(",") + curve + "_" + column;
    }
  }
  text += "\n";
  leftOut = 0;
  for (size_t f = 0; f < result.hz.size(); ++f) {
    std::vector<double> row;
    const std::pair<const std::vector<double>*, const Spread*> curves[] = {
        {&result.s21Db, &result.s21Spread}, {&result.s11Db, &result.s11Spread}, {&result.delay, &result.delaySpread}};
    for (const auto& [nominal, spread] : curves) {
      row.insert(row.end(), {(*nominal)[f], spread->least[f], spread->p1[f], spread->p50[f], spread->p99[f],
                             spread->most[f]});
    }
    if (!std::all_of(row.begin(), row.end(), [](double x) { return std::isfinite(x); })) {
      ++leftOut;
      continue;
    }
    text += ShortestExact(result.hz[f]);
    for (double figure : row) text += "," + TwelveDigits(figure);
    text += "\n";
  }
  return text;
}

std::string WorstTrialNetlist(const NetlistInfo& netlist, const StudyResult& result, const CarriedStudy& carried) {
  std::string text = "ladder-sim: the worst trial of a tolerance study\n";
  text += "* trial " + std::to_string(result.worstTrial + 1) + " of a tolerance study of " + OnOneLine(netlist.path) +
          ": margin " + Fixed(result.worstMarginDb, 4) + " dB at " + VerdictHz(result.worstAtHz) + "\n";
  text += CarriedStudyLines(carried);
  if (carried.losses.Any()) text += "* ngspice runs the parts ideal; ladder-sim gives them the losses above\n";
  text += "Vcc 1 0 DC 0 AC 1\n";
  for (size_t e = 0; e < netlist.elements.size(); ++e) {
    const NetlistElement& element = netlist.elements[e];
    text += element.Name() + " " + element.a + " " + element.b + " " + ShortestExact(result.worstValues[e]) + "\n";
  }
  // ngspice's own run: the study's span, and the output's level with the
  // source at 1 V, which is -20 log10 |V(1)/V(out)|.
  double from = result.hz.empty() ? kNetlistFromHz : result.hz.front(), to = result.hz.empty() ? kNetlistToHz : result.hz.back();
  if (!(to > from)) to = from * kDecade;
  text += ".ac dec " + std::to_string(kNetlistPointsPerDecade) + " " + ShortestExact(from) + " " + ShortestExact(to) +
          "\n.print ac vdb(" + netlist.outputNode + ")\n.end\n";
  return text;
}

}  // namespace ladder::sim
