#include "sim/exact_mask.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "companion/readable.h"

namespace ladder::sim {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// What the analysis says first when a network is no ladder: the verdict's
// own line says that already.
constexpr std::string_view kNotAnalysedPreamble = "the network cannot be analysed exactly: ";
// With part losses a notch is the loss's peak beside a resonance of the
// lossless ladder: looked for in a bracket this wide (relative) around it,
// widened by kBracketGrowth until the peak lies inside, at most to kWidestBracket.
constexpr double kNarrowestBracket = 1e-4, kBracketGrowth = 4, kWidestBracket = 0.25;

bool IsSourceResistor(const NetlistElement& e) { return e.kind == 'R' && e.index == 0 && e.a == "1" && e.b == "2"; }

bool IsLoadResistor(const NetlistElement& e, const NetlistInfo& netlist) {
  return e.kind == 'R' && e.index == 2 && e.a == netlist.outputNode && e.b == "0";
}

analysis::ElementKind KindOf(char kind) {
  if (kind == 'L') return analysis::ElementKind::kInductor;
  if (kind == 'C') return analysis::ElementKind::kCapacitor;
  return analysis::ElementKind::kResistor;
}

bool InAStopBand(const Mask& mask, double hz) {
  for (const MaskBand& band : mask.bands) {
    if (band.kind == MaskBand::Kind::kStop && band.Contains(hz)) return true;
  }
  return false;
}

// The lossy loss's peak near `hz`, where the lossless ladder has a notch:
// the largest loss of the narrowest bracket that holds it inside; none
// when the loss has no peak there.
std::optional<double> PeakNear(const analysis::ExactResponse& response, double hz) {
  for (double width = kNarrowestBracket; width <= kWidestBracket; width *= kBracketGrowth) {
    const double low = hz * (1 - width), high = hz * (1 + width);
    const analysis::LossAt peak = response.LargestLoss(low, high);
    if (peak.hz > low && peak.hz < high) return peak.hz;
  }
  return std::nullopt;
}

}  // namespace

NetlistModel ModelOfNetlist(const NetlistInfo& netlist) {
  NetlistModel made;
  made.model.outputNode = std::stoi(netlist.outputNode);
  made.model.sourceOhms = netlist.sourceOhms;
  made.model.loadOhms = netlist.loadOhms;
  for (size_t i = 0; i < netlist.elements.size(); ++i) {
    const NetlistElement& e = netlist.elements[i];
    if (IsSourceResistor(e)) {
      made.source = i;
      continue;
    }
    if (IsLoadResistor(e, netlist)) {
      made.load = i;
      continue;
    }
    const int a = std::stoi(e.a), b = std::stoi(e.b);
    if (a == 1 || b == 1) {
      throw analysis::NotALadder(e.Name() + " joins the source's node 1 beside R0, outside the two-port between R0 and R2");
    }
    made.model.elements.push_back({KindOf(e.kind), a, b, e.value});
    made.netlistIndex.push_back(i);
  }
  return made;
}

analysis::PartQ PartQOf(const Losses& losses) { return {losses.coilQ, losses.capacitorQ, losses.hz}; }

ExactMask::ExactMask(const NetlistInfo& netlist, const Losses& losses, const Mask& mask, Quantity quantity)
    : model_(ModelOfNetlist(netlist)),
      q_(PartQOf(losses)),
      mask_(mask),
      quantity_(quantity),
      nominal_(model_.model, q_) {}

double ExactMask::OffsetDb(double sourceOhms, double loadOhms) const {
  // -20 log10|V(1)/V(out)| less -10 log10|S21|^2, as S21 = 2 sqrt(R0/R2) V(out)/V(1).
  return quantity_ == Quantity::kAttenuation ? 10 * std::log10(4 * sourceOhms / loadOhms) : 0;
}

MaskVerdict ExactMask::Judged(const analysis::ExactResponse& response, double offsetDb) const {
  MaskVerdict verdict{kInfinity, 0};
  for (const MaskBand& band : mask_.bands) {
    const bool pass = band.kind == MaskBand::Kind::kPass;
    const analysis::LossAt loss = pass ? response.LargestLoss(band.from, band.to) : response.LeastLoss(band.from, band.to);
    const double margin = pass ? band.db - (loss.db + offsetDb) : loss.db + offsetDb - band.db;
    if (margin < verdict.marginDb || (margin == verdict.marginDb && loss.hz < verdict.atHz)) verdict = {margin, loss.hz};
  }
  return verdict;
}

MaskVerdict ExactMask::Judge() const { return Judged(nominal_, OffsetDb(model_.model.sourceOhms, model_.model.loadOhms)); }

MaskVerdict ExactMask::Judge(std::span<const double> values) const {
  return Judged(ResponseOf(values), OffsetDb(values[model_.source], values[model_.load]));
}

analysis::ExactResponse ExactMask::ResponseOf(std::span<const double> values) const {
  std::vector<double> modelValues;
  modelValues.reserve(model_.netlistIndex.size());
  for (size_t i : model_.netlistIndex) modelValues.push_back(values[i]);
  const double sourceOhms = values[model_.source], loadOhms = values[model_.load];
  if (sourceOhms == model_.model.sourceOhms && loadOhms == model_.model.loadOhms) return nominal_.WithValues(modelValues);
  // Other terminations: the chain is found again (the same chain), on a model of them.
  analysis::TwoPortModel terminated = model_.model;
  for (size_t i = 0; i < modelValues.size(); ++i) terminated.elements[i].value = modelValues[i];
  terminated.sourceOhms = sourceOhms;
  terminated.loadOhms = loadOhms;
  return analysis::ExactResponse(terminated, q_);
}

std::vector<double> ExactMask::Notches() const {
  std::vector<double> zeros = analysis::ExactResponse(model_.model).Notches();
  if (q_.Any()) {
    std::vector<double> peaks;
    for (double hz : zeros) {
      if (const std::optional<double> peak = PeakNear(nominal_, hz)) peaks.push_back(*peak);
    }
    zeros = std::move(peaks);
  }
  std::vector<double> inside;
  for (double hz : zeros) {
    if (InAStopBand(mask_, hz)) inside.push_back(hz);
  }
  return inside;
}

StopBandFigures ExactMask::StopBands() const {
  StopBandFigures figures;
  const double offsetDb = OffsetDb(model_.model.sourceOhms, model_.model.loadOhms);
  for (const MaskBand& band : mask_.bands) {
    if (band.kind != MaskBand::Kind::kStop) continue;
    const analysis::LossAt least = nominal_.LeastLoss(band.from, band.to);
    if (!figures.any || least.db + offsetDb < figures.leastLossDb) {
      figures.leastLossDb = least.db + offsetDb;
      figures.leastLossHz = least.hz;
    }
    figures.any = true;
  }
  if (figures.any) figures.notchHz = Notches();
  return figures;
}

std::string WhyNotJudged(const std::exception& error) {
  std::string_view why = error.what();
  if (why.starts_with(kNotAnalysedPreamble)) why.remove_prefix(kNotAnalysedPreamble.size());
  return std::string(why);
}

std::string VerdictHz(double hz) { return std::isinf(hz) ? "infinity" : companion::HzText(hz); }

}  // namespace ladder::sim
