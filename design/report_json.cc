// The summary as JSON, through nlohmann/json: one translation unit includes it.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "design/analysis.h"
#include "design/report.h"
#include "values/encode.h"

namespace ladder::design {
namespace {

using nlohmann::ordered_json;

// A figure the designer computed, to 10 significant digits: far finer than
// any check it passes (0.001 dB), and the same on every platform, whose
// arithmetic (MPFR or fixed-precision floats, each system's libm) differs
// in the last digits of a double.
constexpr int kFigureDigits = 10;
double Figure(double value) {
  if (!std::isfinite(value) || value == 0) return value;
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", kFigureDigits, value);
  return std::strtod(text, nullptr);
}
std::vector<double> Figures(std::vector<double> values) {
  for (double& value : values) value = Figure(value);
  return values;
}


ordered_json BandJson(const Band& band) {
  if (band.fc > 0) return {{"fc_hz", band.fc}};
  return {{"f1_hz", band.f1}, {"f2_hz", band.f2}, {"centre_hz", Figure(std::sqrt(band.f1 * band.f2))}};
}

const char* KindsWord(PartKinds kinds) {
  switch (kinds) {
    case PartKinds::kCapacitors:
      return "capacitors";
    case PartKinds::kCoils:
      return "coils";
    case PartKinds::kEvery:
      break;
  }
  return "every";
}

// A figure of the fit: where it lies against what was asked.
ordered_json FitPart(const char* figure, double db, double hz, double asked, double shortfall) {
  return {{figure, Figure(db)}, {"at_hz", Figure(hz)}, {"asked_db", Figure(asked)}, {"shortfall_db", Figure(shortfall)}};
}

// The ladder of standard parts: met or missed, and by how much (a
// shortfall at most 0 is a margin).
ordered_json PartsJson(const PartsReport& parts, const Promise& promise) {
  const Fit& fit = parts.fit;
  ordered_json json = {{"series", parts.series},
                       {"parts", KindsWord(parts.kinds)},
                       {"pairs", parts.pairs},
                       {"method", parts.rounding == Rounding::kSearch ? "search" : "nearest"},
                       {"ladders_tried", parts.laddersTried},
                       {"meets_request", fit.Meets(promise)},
                       {"worst_shortfall", Figure(fit.WorstShortfall(promise))},
                       {"pass_band", FitPart("largest_loss_db", fit.passBandDb, fit.passBandHz, promise.passBandDb,
                                             fit.PassShortfallDb(promise))}};
  if (promise.stopBandEdge > 0) {
    json["stop_band"] =
        FitPart("least_loss_db", fit.stopBandDb, fit.stopBandHz, promise.stopBandDb, fit.StopShortfallDb(promise));
  }
  if (promise.phaseErrorDegrees > 0) {
    json["phase"] = {{"largest_error_deg", Figure(fit.phaseErrorDegrees)},
                     {"asked_deg", promise.phaseErrorDegrees},
                     {"shortfall_deg", Figure(fit.PhaseShortfallDegrees(promise))}};
  }
  if (!fit.askedEdgeHz.empty()) {
    ordered_json edges = ordered_json::array();
    for (size_t i = 0; i < fit.askedEdgeHz.size(); ++i) {
      const double found = i < fit.edgeHz.size() ? fit.edgeHz[i] : NAN;
      edges.push_back({{"asked_hz", fit.askedEdgeHz[i]},
                       {"found_hz", std::isfinite(found) ? ordered_json(Figure(found)) : ordered_json(nullptr)}});
    }
    json["edges"] = {{"tolerance", promise.edgeTolerance},
                     {"at", edges},
                     {"shortfall_percent", Figure(fit.EdgeShortfallPercent(promise))}};
  }
  json["deviation_db"] = Figure(parts.deviationDb);
  return json;
}

// What was asked, as the numbers the designer read.
ordered_json RequestJson(const Request& request, const Band& band) {
  ordered_json json = {{"class", CommandWord(request.filterClass)}, {"response", CommandWord(request.response)}};
  if (request.order != kNoOrder) json["order"] = request.order;
  if (request.rippleDb > 0) json["ripple_db"] = request.rippleDb;
  if (request.stopbandDb > 0) json["stopband_db"] = request.stopbandDb;
  if (request.selectivity > 0) json["selectivity"] = request.selectivity;
  if (request.modified) json["modified"] = *request.modified == EvenForm::kUnequalLoad ? "b" : "c";
  if (request.phaseErrorDegrees > 0) json["phase_error_deg"] = request.phaseErrorDegrees;
  for (const auto& [text, name] : {std::pair{request.fs, "fs_hz"}, {request.fs1, "fs1_hz"}, {request.fs2, "fs2_hz"}}) {
    if (!text.empty()) json[name] = std::stod(text);
  }
  json["band"] = BandJson(band);
  json["source_ohms"] = request.ohms;
  if (request.loadOhms > 0) json["load_ohms"] = request.loadOhms;
  json["first"] = request.firstArm == FirstArm::kSeries ? "series" : "shunt";
  if (request.form == BandPassForm::kCoupled) {
    json["form"] = "coupled";
    if (request.resonatorHenry > 0) json["resonator_henry"] = request.resonatorHenry;
  }
  if (!request.series.empty()) {
    json["series"] = request.series;
    json["parts"] = KindsWord(request.partKinds);
    json["pairs"] = request.pairs;
    json["rounding"] = request.rounding == Rounding::kSearch ? "search" : "nearest";
    json["must_meet"] = request.mustMeet;
  }
  return json;
}

ordered_json VerifiedJson(const Summary& summary) {
  const Promise& promise = summary.promise;
  const Verification& verification = summary.verification;
  ordered_json passBand = {{"edge", promise.edge == Promise::Edge::kRippleBand ? "ripple band" : "half power"},
                           {"loss_db", Figure(verification.passBandDb)},
                           {"promised_db", Figure(promise.passBandDb)}};
  ordered_json json = {{"on", summary.parts ? "the rounded ladder" : "the ladder as written"},
                       {"pass_band", passBand},
                       {"flat_loss_db", Figure(promise.flatDb)}};
  if (promise.stopBandEdge > 0) {
    json["stop_band"] = {{"from_hz", Figures(FrequenciesAt(summary.filterClass, summary.band, promise.stopBandEdge))},
                         {"least_loss_db", Figure(verification.stopBandDb)},
                         {"promised_db", Figure(promise.stopBandDb)}};
  }
  if (!verification.notchHz.empty()) json["notches_hz"] = Figures(verification.notchHz);
  if (promise.phaseErrorDegrees > 0) {
    json["phase"] = {{"delay_s", Figure(PhaseDelaySeconds(promise, summary.band))},
                     {"up_to_hz", Figure(PhaseBandEdgeHz(promise, summary.band))},
                     {"largest_error_deg", Figure(verification.phaseErrorDegrees)},
                     {"promised_deg", promise.phaseErrorDegrees}};
  }
  return json;
}

}  // namespace

std::string SummaryJson(const Summary& summary, const Request& request, const std::vector<std::string>& files,
                        const std::string& digest) {
  ordered_json elements = ordered_json::array();
  for (const ElementEntry& e : summary.elements) {
    ordered_json element = {{"name", e.name},
                            {"nodes", {e.nodeA, e.nodeB}},
                            {"arm", e.series ? "series" : "shunt"},
                            {"value", values::AsRecorded(e.value)},
                            {"unit", e.coil ? "H" : "F"}};
    // Two parts: capacitors in parallel, coils in series.
    if (e.parts.second > 0) element["parts"] = {values::AsRecorded(e.parts.first), values::AsRecorded(e.parts.second)};
    elements.push_back(element);
  }
  ordered_json json = {{"schema", companion::kDesignRecordSchema},
                       {"request", RequestJson(request, summary.band)},
                       {"order", summary.order},
                       {"heading", summary.heading},
                       {"elements", elements},
                       {"source_ohms", values::AsRecorded(summary.sourceOhms)},
                       {"load_ohms", values::AsRecorded(summary.loadOhms)},
                       {"output_node", summary.outputNode},
                       {"verified", VerifiedJson(summary)}};
  if (summary.parts) json["standard_parts"] = PartsJson(*summary.parts, summary.parts->asked);
  json["notes"] = summary.notes;
  json["warnings"] = summary.warnings;
  json["value_files_digest"] = digest;
  json["files"] = files;
  return json.dump(2) + "\n";
}

}  // namespace ladder::design
