#include "design/report.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "companion/readable.h"
#include "runtime/number_text.h"

namespace ladder::design {
namespace {

std::string Line(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

std::vector<ElementEntry> ElementsOf(const Design& design, const Plan& plan, const std::vector<Parts>& coilParts,
                                     const std::vector<Parts>& capacitorParts) {
  // In a well-formed ladder the i-th L line carries the i-th coil value and
  // the i-th C line the i-th capacitor value, so each line finds its arm.
  std::vector<size_t> coilArm, capacitorArm;
  for (size_t i = 0; i < design.arms.size(); ++i) {
    for (const Component& component : design.arms[i].components) {
      if (component.shape != Component::Shape::kCapacitor) coilArm.push_back(i);
      if (component.shape != Component::Shape::kInductor) capacitorArm.push_back(i);
    }
  }
  std::vector<ElementEntry> elements;
  size_t coils = 0, capacitors = 0;
  for (size_t section = 0; section < plan.ladder.SectionCount(); ++section) {
    for (const ElementLine& line : plan.ladder.SectionAt(section)) {
      const bool coil = line.letter == 'L';
      if (coil ? coils >= coilArm.size() : capacitors >= capacitorArm.size()) break;
      const size_t armIndex = coil ? coilArm[coils] : capacitorArm[capacitors];
      const Arm& arm = design.arms[armIndex];
      const size_t index = coil ? coils++ : capacitors++;
      const double value = coil ? design.coils[index] : design.capacitors[index];
      const std::vector<Parts>& parts = coil ? coilParts : capacitorParts;
      elements.push_back({std::string(1, line.letter) + FormatInt(line.index), line.nodeA, line.nodeB, arm.series,
                          coil, value, index < parts.size() ? parts[index] : Parts{}, armIndex});
    }
  }
  if (coils != design.coils.size() || capacitors != design.capacitors.size()) {
    throw std::logic_error("the writer would pass over designed values");
  }
  return elements;
}

std::string FitText(const Fit& fit, const Promise& promise, bool missesOnly) {
  std::vector<std::string> parts;
  const auto add = [&](double shortfall, double tolerance, const std::string& text) {
    if (!missesOnly || shortfall > tolerance) parts.push_back(text);
  };
  const char* beyond = promise.flatDb > 0 ? " beyond the flat loss" : "";
  add(fit.PassShortfallDb(promise), kPassBandToleranceDb,
      Line("pass band up to %.4f dB%s, asked %.4g dB, at ", fit.passBandDb, beyond, promise.passBandDb) +
          companion::HzText(fit.passBandHz));
  if (promise.stopBandEdge > 0) {
    add(fit.StopShortfallDb(promise), kStopBandToleranceDb,
        Line("stop band down to %.4f dB, asked %.4g dB, at ", fit.stopBandDb, promise.stopBandDb) +
            companion::HzText(fit.stopBandHz));
  }
  if (!fit.askedEdgeHz.empty()) {
    std::string edges;
    for (size_t i = 0; i < fit.askedEdgeHz.size(); ++i) {
      const double found = i < fit.edgeHz.size() ? fit.edgeHz[i] : NAN;
      edges += (i ? ", " : "") + (std::isfinite(found) ? companion::HzText(found) : std::string("none")) +
               " (asked " + companion::HzText(fit.askedEdgeHz[i]) + ")";
    }
    add(fit.EdgeShortfallPercent(promise), 0,
        Line("edges within %.4g %% at ", 100 * promise.edgeTolerance) + edges);
  }
  if (promise.phaseErrorDegrees > 0) {
    add(fit.PhaseShortfallDegrees(promise), kPhaseToleranceDegrees,
        Line("phase within %.4f deg of the delay, asked %.4g deg", fit.phaseErrorDegrees, promise.phaseErrorDegrees));
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

namespace {

// "1.83nF = 1.5nF + 330pF in parallel", or the value alone.
std::string ValueText(const ElementEntry& e) {
  const char* unit = e.coil ? "H" : "F";
  std::string text = companion::WithSuffix(e.value) + unit;
  if (e.parts.second > 0) {
    text += " = " + companion::WithSuffix(e.parts.first) + unit + " + " + companion::WithSuffix(e.parts.second) + unit +
            (e.coil ? " in series" : " in parallel");
  }
  return text;
}

std::string KindsText(const PartsReport& parts) {
  switch (parts.kinds) {
    case PartKinds::kCapacitors:
      return parts.series + " capacitors, the coils wound to value";
    case PartKinds::kCoils:
      return parts.series + " coils, the capacitors exact";
    case PartKinds::kEvery:
      break;
  }
  return parts.series + " coils and capacitors";
}

}  // namespace

std::string SummaryText(const Summary& summary) {
  std::string text = summary.heading + "\n";
  text += Line("%-8s %-6s %-6s %-7s %s\n", "element", "node", "node", "arm", "value");
  for (const ElementEntry& e : summary.elements) {
    text += Line("%-8s %-6d %-6d %-7s %s\n", e.name.c_str(), e.nodeA, e.nodeB, e.series ? "series" : "shunt",
                 ValueText(e).c_str());
  }
  text += "source R0 " + companion::WithSuffix(summary.sourceOhms) + " ohm, load R2 " +
          companion::WithSuffix(summary.loadOhms) + " ohm, output node " + FormatInt(summary.outputNode) + "\n";
  const Band& band = summary.band;
  if (band.fc > 0) text += "cut-off " + companion::HzText(band.fc) + "\n";
  if (band.f1 > 0) {
    text += "band edges " + companion::HzText(band.f1) + " and " + companion::HzText(band.f2) + ", centre " +
            companion::HzText(std::sqrt(band.f1 * band.f2)) + "\n";
  }
  for (const std::string& note : summary.notes) text += note + "\n";
  const char* measured = summary.parts ? "measured on the rounded ladder" : "verified on the ladder as written";
  const char* flat = summary.promise.flatDb > 0 ? " beyond the flat loss" : "";
  const bool ripple = summary.promise.edge == Promise::Edge::kRippleBand;
  text += Line(ripple ? "%s: pass-band loss at most %.4f dB%s" : "%s: loss at the band edge %.4f dB%s", measured,
               summary.verification.passBandDb, flat);
  if (summary.promise.stopBandEdge > 0) text += Line(", stop band at least %.4f dB", summary.verification.stopBandDb);
  if (summary.promise.phaseErrorDegrees > 0) {
    const double seconds = PhaseDelaySeconds(summary.promise, summary.band);
    // Nine digits: at the band's end the phase is some radians, and its
    // error a thousandth of one.
    text += Line(", phase within %.4f deg of a %.9g ns delay up to ", summary.verification.phaseErrorDegrees,
                 seconds * 1e9) +
            companion::HzText(PhaseBandEdgeHz(summary.promise, summary.band), 9);
  }
  text += "\n";
  if (const std::optional<PartsReport>& parts = summary.parts) {
    text += "standard parts: " + KindsText(*parts) + (parts->pairs ? ", one or two to an element" : "") +
            ", the terminations exact; " +
            (parts->rounding == Rounding::kSearch
                 ? "the best of " + std::to_string(parts->laddersTried) + " ladders tried"
                 : std::string("each value to its nearest")) +
            "\n";
    const bool meets = parts->fit.Meets(parts->asked);
    text += std::string(meets ? "meets the request: " : "misses the request: ") +
            FitText(parts->fit, parts->asked, !meets) + "\n";
    text += Line("rounded to %s: the gain departs from the exact design by at most %.4f dB in the pass band\n",
                 parts->series.c_str(), parts->deviationDb);
    if (!summary.verification.notchHz.empty()) {
      text += "the rounded ladder's notches: " + companion::HzList(summary.verification.notchHz, 6) + "\n";
    }
  }
  return text;
}

}  // namespace ladder::design
