// ladder-sim: simulates the netlist `ladder` wrote in ngspice, as the
// two-port between its terminations, and says what an RF or audio engineer
// reads off it: S21, S11, the group delay, the pass band's figures; as
// CSV, Touchstone and a picture.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "companion/atomic_file.h"
#include "companion/command_line.h"
#include "companion/design_record.h"
#include "companion/kicad_schematic.h"
#include "companion/readable.h"
#include "companion/stdout.h"
#include "input/value_files.h"
#include "ladder_version.h"
#include "runtime/dos_names.h"
#include "sim/band.h"
#include "sim/carried_study.h"
#include "sim/exact_mask.h"
#include "sim/kicad_ladder.h"
#include "sim/mask.h"
#include "sim/memory_limit.h"
#include "sim/netlist_sweep.h"
#include "sim/filter_class.h"
#include "sim/ngspice.h"
#include "sim/output_names.h"
#include "sim/outputs.h"
#include "sim/pass_band.h"
#include "sim/number_text.h"
#include "sim/picture.h"
#include "sim/point_figures.h"
#include "companion/printable_text.h"
#include "sim/simulate.h"
#include "sim/study.h"
#include "sim/study_report.h"
#include "sim/subcircuit.h"
#include "sim/tolerance.h"

namespace ladder::sim {

using companion::PrintableText;
namespace {

constexpr char kProgram[] = "ladder-sim";
// The most points a sweep may have: a million rows of CSV, some 150 MB.
constexpr int kMostPoints = 1'000'000;

struct Request {
  std::string netlist = "vysledek.cir";
  std::string csv, touchstone, picture, subcircuit;
  std::string kicad;  // --kicad
  std::string touchstoneVersion = "1.1";
  std::vector<std::string> passBands, stopBands;  // --pass-band, --stop-band
  bool noRecord = false;                           // --no-record
  bool withRecord = false;                         // --with-record
  bool force = false;                              // --force: outputs written through symbolic links
  bool sweepCarried = false;  // the sweep is the one a worst trial's netlist carries from its study
  std::string quantity;  // --quantity; until given or resolved, s21 or what a worst trial's netlist carries
  double from = 0, to = 0;
  int points = 0;
  bool linear = false;
  double coilQ = 0, capacitorQ = 0, qAt = 0;
  std::vector<double> at;
  // A tolerance study, when any tolerance is given.
  std::string coilTolerance, capacitorTolerance, resistorTolerance, targetYield, worst;
  std::vector<std::string> elementTolerances;
  std::string distribution = "uniform";
  int trials = 0, seed = -1;
  bool Study() const {
    return !coilTolerance.empty() || !capacitorTolerance.empty() || !resistorTolerance.empty() ||
           !elementTolerances.empty();
  }
};


// The default count of trials: enough for a yield to about 3 % at 95 %.
constexpr int kDefaultTrials = 1000;

std::string Hz(double hz) { return companion::HzText(hz); }

std::string Fixed(double value, int decimals = 4) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Db(double db) { return Fixed(db) + " dB"; }

std::string Seconds(double seconds) {
  static const std::pair<double, const char*> kUnits[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  for (const auto& [scale, unit] : kUnits) {
    if (std::abs(seconds) >= scale) return companion::Number(seconds / scale) + " " + unit;
  }
  return companion::Number(seconds / 1e-12) + " ps";
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + i])) != ending[i]) return false;
  }
  return true;
}

std::string SiblingPicture(const std::string& netlist) {
  const size_t slash = netlist.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : netlist.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? netlist : netlist.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return directory + base + ".png";
}

// The study's options read into what the study takes; the frequencies and
// the mask come later.
StudyRequest StudyOf(const Request& request) {
  StudyRequest study;
  Tolerances& t = study.tolerances;
  if (!request.coilTolerance.empty()) t.coils = ReadTolerance(request.coilTolerance, "--tol-l");
  if (!request.capacitorTolerance.empty()) t.capacitors = ReadTolerance(request.capacitorTolerance, "--tol-c");
  if (!request.resistorTolerance.empty()) t.resistors = ReadTolerance(request.resistorTolerance, "--tol-r");
  for (const std::string& text : request.elementTolerances) {
    const auto [name, tolerance] = ReadElementTolerance(text);
    if (!t.elements.emplace(name, tolerance).second) throw companion::UsageError("--tol " + name + " is given twice");
  }
  t.distribution = request.distribution == "normal" ? Distribution::kNormal : Distribution::kUniform;
  study.trials = request.trials > 0 ? request.trials : kDefaultTrials;
  if (request.seed >= 0) study.seed = static_cast<std::uint64_t>(request.seed);
  if (!request.targetYield.empty()) study.targetYield = ReadTargetYield(request.targetYield);
  return study;
}

void CheckStudy(const Request& request) {
  using companion::UsageError;
  if (!request.Study()) {
    const bool asked = request.trials > 0 || request.seed >= 0 || !request.targetYield.empty() ||
                       !request.worst.empty() || request.distribution != "uniform";
    if (asked) {
      throw UsageError("--trials, --seed, --distribution, --target-yield and --worst are for a tolerance study: give "
                       "a tolerance (--tol-l, --tol-c, --tol-r or --tol NAME=PCT)");
    }
    return;
  }
  StudyOf(request);
  if (!request.worst.empty() && !EndsWithIgnoringCase(request.worst, ".cir")) {
    throw UsageError(request.worst + ": the worst trial's netlist must end in .cir");
  }
}

// The highest frequency ladder-sim simulates at: a petahertz, past light,
// far past any coil or capacitor, and where a ladder's arithmetic is still
// far inside a double's.
constexpr double kHighestHz = 1e15;

// Frequencies the simulation can visit: none above kHighestHz, and a sweep
// whose points are distinct doubles (a step finer than a double resolves
// would make ngspice run without end).
void CheckFrequencies(const Request& request) {
  using companion::UsageError;
  const std::pair<const char*, double> given[] = {{"--from", request.from}, {"--to", request.to}, {"--q-at", request.qAt}};
  for (const auto& [option, hz] : given) {
    if (hz > kHighestHz) {
      throw UsageError(std::string(option) + " " + ShortestExact(hz) + " Hz lies above " + ShortestExact(kHighestHz) +
                       " Hz, the highest frequency ladder-sim simulates at");
    }
  }
  for (double hz : request.at) {
    if (!(hz > 0 && hz <= kHighestHz)) {
      throw UsageError("--at " + ShortestExact(hz) + " Hz: give a frequency above 0 Hz up to " +
                       ShortestExact(kHighestHz) + " Hz");
    }
  }
  const Sweep sweep{request.from, request.to, request.points ? request.points : kNetlistPoints, request.linear};
  if (request.from > 0 && !SweepIsDistinct(sweep)) {
    throw UsageError("--from " + ShortestExact(request.from) + " Hz to " + ShortestExact(request.to) + " Hz in " +
                     std::to_string(sweep.points) + " points: neighbouring points would be one and the same "
                     "frequency in a double's arithmetic; give fewer points or a wider span");
  }
}

// Everything the command line can get wrong, before any work.
void CheckRequest(Request& request) {
  using companion::UsageError;
  if ((request.from > 0) != (request.to > 0)) throw UsageError("--from and --to go together");
  if (request.from > 0 && !(request.from < request.to)) throw UsageError("--from must lie below --to");
  CheckFrequencies(request);
  if (request.points != 0 && (request.points < 2 || request.points > kMostPoints)) {
    throw UsageError("--points must be 2 to " + std::to_string(kMostPoints));
  }
  if (request.qAt > 0 && request.coilQ == 0 && request.capacitorQ == 0) throw UsageError("--q-at needs --q-l or --q-c");
  if (request.noRecord && request.withRecord) throw UsageError("--no-record and --with-record exclude each other");
  if (!request.touchstone.empty() && !EndsWithIgnoringCase(request.touchstone, ".s2p")) {
    throw UsageError(request.touchstone + ": a Touchstone file's name must end in .s2p");
  }
  if (!request.kicad.empty() && !companion::IsKicadSchematicName(request.kicad)) {
    throw UsageError(request.kicad + ": a KiCad schematic's name must end in .kicad_sch");
  }
  if (request.picture.empty() && request.csv.empty() && request.touchstone.empty() && request.subcircuit.empty() &&
      request.kicad.empty()) {
    request.picture = SiblingPicture(request.netlist);
  }
  for (const std::string& band : request.passBands) ReadMaskBand(band, MaskBand::Kind::kPass);
  for (const std::string& band : request.stopBands) ReadMaskBand(band, MaskBand::Kind::kStop);
  CheckStudy(request);
  if (!request.picture.empty() && !EndsWithIgnoringCase(request.picture, ".png") &&
      !EndsWithIgnoringCase(request.picture, ".svg")) {
    throw UsageError(request.picture + ": the picture's name must end in .png or .svg");
  }
  const std::vector<std::string> outputs = {request.csv == "-" ? "" : request.csv, request.touchstone, request.picture,
                                            request.subcircuit, request.worst, request.kicad};
  RefuseClashingOutputs(outputs, request.netlist);
}

void CheckOutputs(const Request& request) {
  if (!request.csv.empty() && request.csv != "-") CheckOutputTarget(request.csv);
  if (!request.touchstone.empty()) CheckOutputTarget(request.touchstone);
  if (!request.picture.empty()) CheckPictureTarget(request.picture);
  if (!request.subcircuit.empty()) CheckOutputTarget(request.subcircuit);
  if (!request.worst.empty()) CheckOutputTarget(request.worst);
  if (!request.kicad.empty()) CheckOutputTarget(request.kicad);
  // A schematic may have been edited in KiCad since: work of the user's,
  // replaced only when asked.
  if (!request.kicad.empty() && !request.force) companion::CheckReplaceable(request.kicad, companion::Replace::kNever);
}

// The KiCad schematic's .ac directive: the sweep asked for, or a decade
// either side of the band's edges (as probed already, or now), or without
// edges the netlist's own.
companion::AcAnalysis KicadAnalysis(const Request& request, const NetlistInfo& netlist, const Band* probed) {
  if (request.from > 0) return companion::AcOver(request.from, request.to);
  const std::vector<double> edges = probed ? probed->Edges() : ProbeBand(netlist).Edges();
  if (edges.empty()) return {kNetlistPointsPerDecade, kNetlistFromHz, kNetlistToHz};
  return companion::AcAroundBand(edges.front(), edges.back());
}

companion::FileToWrite KicadFile(const Request& request, const NetlistInfo& netlist, const Band* probed = nullptr) {
  return {request.kicad, companion::KicadSchematic(KicadLadderOf(netlist, KicadAnalysis(request, netlist, probed)))};
}

// The losses simulated: the Qs asked, at --q-at or the band's centre, else
// those a worst trial's netlist carries, else none.
Losses LossesAsked(const Request& request, const std::optional<CarriedStudy>& carried, const Band& band) {
  const bool userQ = request.coilQ > 0 || request.capacitorQ > 0;
  if (carried && carried->losses.Any() && !userQ) return carried->losses;
  return {request.coilQ, request.capacitorQ, request.qAt > 0 ? request.qAt : band.Centre()};
}

// The subcircuit as a file to write, with the losses simulated.
companion::FileToWrite SubcircuitFile(const Request& request, const NetlistInfo& netlist, const FilterClass& filter,
                                      const Losses& losses) {
  return {request.subcircuit, SubcircuitText(netlist, filter, SubcircuitName(request.subcircuit), losses)};
}

bool HasReactances(const NetlistInfo& netlist) {
  return std::any_of(netlist.elements.begin(), netlist.elements.end(),
                     [](const NetlistElement& e) { return e.kind != 'R' && e.value != 0; });
}

std::vector<Sweep> ChooseSweeps(const Request& request, const NetlistInfo& netlist, const Band& band,
                                const std::optional<CarriedStudy>& carried) {
  if (request.from > 0) return {{request.from, request.to, request.points ? request.points : kNetlistPoints, request.linear}};
  if (request.sweepCarried) return carried->sweeps;
  // A ladder whose band the probe cannot find is not swept as if it had
  // been found: the user is told to choose the sweep.
  if (band.Edges().empty() && HasReactances(netlist)) {
    throw std::runtime_error(request.netlist + ": no 3 dB edge found from " + Hz(band.probedFrom) + " to " +
                             Hz(band.probedTo) +
                             ", the span the values suggest and their resonances: give the sweep with --from and --to");
  }
  std::vector<Sweep> centred = CentredSweeps(band);
  if (request.points == 0 && !request.linear) return centred;
  // Asked for a count or a linear axis: one sweep over the centred span.
  const Sweep& span = centred.front();
  return {{span.from, span.to, request.points ? request.points : span.points, request.linear}};
}

std::string ClassLine(const FilterClass& filter) {
  if (!filter.arms.empty()) return filter.name + " (" + filter.source + ": " + filter.arms + ")";
  return filter.name + " (from the " + filter.source + ")";
}

std::string SweepLine(const TwoPort& twoPort, const char* chosen) {
  return "sweep: " + std::to_string(twoPort.hz.size()) + " points from " + Hz(twoPort.hz.front()) + " to " +
         Hz(twoPort.hz.back()) + chosen;
}

void PrintSummary(const Request& request, const NetlistInfo& netlist, const FilterClass& filter, const TwoPort& twoPort,
                  const PassBandFigures& figures, const Losses& losses) {
  const bool s21 = request.quantity == "s21";
  const std::string loss = s21 ? "insertion loss" : "loss 20 log10|V(1)/V(out)|";
  std::cout << PrintableText(request.netlist) << ": " << ClassLine(filter) << ", the netlist's title \""
            << PrintableText(netlist.title) << "\"\n";
  const char* chosen = request.from > 0         ? ""
                       : request.sweepCarried   ? ", the tolerance study's, which the netlist carries"
                       : HasReactances(netlist) ? ", centred on the filter"
                                                : ", the netlist's own (no coil or capacitor to find a band of)";
  std::cout << SweepLine(twoPort, chosen) << "\n";
  if (losses.Any()) {
    std::cout << "losses: coils " << (losses.coilQ > 0 ? "Q " + companion::Number(losses.coilQ) : std::string("ideal"))
              << ", capacitors "
              << (losses.capacitorQ > 0 ? "Q " + companion::Number(losses.capacitorQ) : std::string("ideal")) << ", at "
              << Hz(losses.hz) << "\n";
  }
  if (!figures.transmits) {
    std::cout << "pass band: none measured: at no point of the sweep does the load receive what a double can tell "
                 "(|S21| is 0, a loss past some 6000 dB); sweep nearer the pass band with --from and --to\n";
    return;
  }
  // Which band the figures are of, and how it was chosen.
  const std::string start = filter.passesZero && request.from == 0 ? "DC" : Hz(twoPort.hz.front());
  std::string measured;
  if (figures.touchesStart && figures.touchesEnd && figures.edges.size() == 2) {  // a band-stop's two bands
    measured = "from " + start + " to " + Hz(figures.edges.front()) + " and from " + Hz(figures.edges.back()) +
               " to the sweep's end";
  } else {
    measured = "from " + (figures.touchesStart || figures.edges.empty() ? start : Hz(figures.edges.front())) +
               (figures.touchesEnd || figures.edges.empty() ? " to the sweep's end" : " to " + Hz(figures.edges.back()));
  }
  std::cout << "measured: the pass band where the " << loss << " stays within 3 dB of its least, " << measured << "\n";
  std::cout << "pass band: " << loss << " ";
  if (figures.monotonic) {
    std::cout << Db(figures.leastLossDb) << " at " << Hz(figures.leastLossHz) << ", no ripple\n";
  } else {
    std::cout << Db(figures.leastLossDb) << " to " << Db(figures.leastLossDb + figures.rippleDb) << ", ripple "
              << Db(figures.rippleDb) << "\n";
  }
  std::cout << "3 dB edges (" << loss << " " << Db(figures.edgeLossDb) << "):";
  for (double edge : figures.edges) std::cout << " " << Hz(edge);
  std::cout << (figures.edges.empty() ? " nowhere in the sweep\n" : "\n");
  std::cout << "return loss: at least " << Db(figures.leastReturnLossDb) << " (VSWR "
            << companion::Number(Vswr(std::polar(std::pow(10.0, -figures.leastReturnLossDb / 20), 0.0))) << ") at "
            << Hz(figures.leastReturnLossHz) << (figures.monotonic ? ", within 1 dB of the least loss\n" : ", across the ripple\n");
  if (figures.delayKnown) {
    std::cout << "group delay: " << Seconds(figures.leastDelay) << " to " << Seconds(figures.mostDelay)
              << " within 3 dB of the least loss (spread " << Seconds(figures.mostDelay - figures.leastDelay) << ")\n";
  } else {
    std::cout << "group delay: cannot be told at any point within 3 dB of the least loss\n";
  }
  const bool cutBelow = figures.touchesStart && !filter.passesZero;
  const bool cutAbove = figures.touchesEnd && !filter.passesInfinity;
  if (cutBelow || cutAbove) {
    std::cout << "warning: the pass band reaches the " << (cutBelow ? "start" : "end") << " of the sweep at "
              << Hz(cutBelow ? twoPort.hz.front() : twoPort.hz.back())
              << "; what lies beyond is not in these figures (widen --from/--to)\n";
  }
}

// The figures at one frequency, each only where it can be told.
void PrintPoint(const NetlistInfo& netlist, const Losses& losses, double hz) {
  const PointFigures figures = FiguresAt(netlist, losses, hz);
  const TwoPort& point = figures.simulated;
  const double s11 = sim::Db(point.s11[0]);
  std::cout << "at " << Hz(hz) << ": ";
  if (figures.noTransmission) {
    std::cout << "S21 0, a zero of transmission (or a loss past what a double holds): it has no dB, no phase and "
                 "no group delay";
  } else if (!figures.phaseKnown && figures.exactLossDb) {
    std::cout << "S21 " << Db(-*figures.exactLossDb)
              << " (the exact response's; the simulation's S21 is only rounding here, so its phase and group delay "
                 "cannot be told)";
  } else {
    std::cout << "S21 " << Db(sim::Db(point.s21[0])) << ", " << Fixed(Degrees(point.s21[0]), 2) << " deg";
  }
  std::cout << ", S11 " << (std::isfinite(s11) ? Db(s11) : std::string("no number of dB"));
  if (figures.phaseKnown) {
    std::cout << ", group delay " << Seconds(point.groupDelay[0]) << ", loss 20 log10|V(1)/V(out)| "
              << Db(-point.attenuationDb[0]);
  } else if (!figures.noTransmission && !figures.exactLossDb) {
    std::cout << ", group delay cannot be told here";
  }
  std::cout << "\n";
}

std::string TouchstoneComment(const NetlistInfo& netlist, const FilterClass& filter, const Losses& losses,
                              bool renormalised) {
  // The file's name and title as text alone: a line end in either would
  // start a line of data.
  std::string comment = std::string(kProgram) + " " + LADDER_VERSION + ": " + PrintableText(netlist.path) + ", " +
                        ClassLine(filter) + ", the netlist's title \"" + PrintableText(netlist.title) + "\"\n";
  comment += "port 1 R0 = " + companion::Number(netlist.sourceOhms) + " ohm, port 2 R2 = " +
             companion::Number(netlist.loadOhms) + " ohm";
  if (renormalised) {
    comment += "\nrenormalised: both ports referred to " + companion::Number(netlist.sourceOhms) +
               " ohm, as a network analyser of that impedance measures the ladder (the netlist's own load is " +
               companion::Number(netlist.loadOhms) + " ohm; --s2p-version 2.0 refers port 2 to it)";
  }
  if (losses.Any()) {
    comment += "; losses: coils Q " + companion::Number(losses.coilQ) + ", capacitors Q " +
               companion::Number(losses.capacitorQ) + " at " + companion::Number(losses.hz) + " Hz";
  }
  return comment;
}

// The mask: the user's bands where any are given; otherwise the mask the
// netlist carries from the tolerance study that wrote it, or the design
// record's promise where the record is there and names these value files
// (--no-record sets either aside). --with-record keeps that mask beside the
// user's bands; without it, `setAside` names it.
Mask MaskOf(const Request& request, const NetlistInfo& netlist, const std::optional<CarriedStudy>& carried,
            std::string& unused, std::string& setAside) {
  Mask own;
  if (!request.noRecord) own = carried ? carried->mask : MaskFromDesignRecord(netlist, unused).value_or(Mask{});
  if (request.passBands.empty() && request.stopBands.empty()) return own;
  Mask mask;
  if (request.withRecord) {
    mask = own;
  } else if (!own.bands.empty()) {
    setAside = own.sources.front();
  }
  mask.sources.push_back("--pass-band and --stop-band");
  for (const std::string& band : request.passBands) mask.bands.push_back(ReadMaskBand(band, MaskBand::Kind::kPass));
  for (const std::string& band : request.stopBands) mask.bands.push_back(ReadMaskBand(band, MaskBand::Kind::kStop));
  return mask;
}

void PrintStopBands(const StopBandFigures& stop) {
  if (!stop.any) return;
  std::cout << "stop band: least loss " << Db(stop.leastLossDb) << " at " << VerdictHz(stop.leastLossHz);
  if (!stop.notchHz.empty()) {
    std::cout << ", notches at";
    for (double hz : stop.notchHz) std::cout << " " << Hz(hz);
  }
  std::cout << "\n";
}

void PrintVerdict(const MaskVerdict& verdict) {
  if (verdict.Met()) {
    std::cout << "mask: met\n";
  } else {
    std::cout << "mask: missed by " << Db(-verdict.marginDb) << " at " << VerdictHz(verdict.atHz) << "\n";
  }
}

// The mask's bands, and the verdict on the ladder's exact response with the
// simulation's part losses; none claimed where it cannot be found exactly.
void PrintMask(const Mask& mask, const std::string& unused, const std::string& setAside, const NetlistInfo& netlist,
               const Losses& losses, Quantity quantity, const std::optional<CarriedStudy>& carried) {
  if (!unused.empty()) std::cout << "design record: " << companion::kDesignRecordFile << " not used: " << PrintableText(unused) << "\n";
  if (!setAside.empty()) {
    std::cout << "set aside: the mask from " << PrintableText(setAside)
              << ", for --pass-band and --stop-band (--with-record keeps both)\n";
  }
  if (mask.bands.empty()) return;
  std::string sources;
  for (const std::string& source : mask.sources) sources += (sources.empty() ? "" : " and ") + source;
  std::cout << "mask (" << PrintableText(sources) << "): " << DescribeMask(mask) << ", judged on the ladder's exact response\n";
  try {
    const ExactMask exact(netlist, losses, mask, quantity);
    const StopBandFigures stop = exact.StopBands();
    const MaskVerdict verdict = exact.Judge();
    PrintStopBands(stop);
    PrintVerdict(verdict);
    if (carried && mask.sources.front() == carried->mask.sources.front()) std::cout << CarriedMarginLine(*carried, verdict);
  } catch (const analysis::NotALadder& error) {
    std::cout << "mask: cannot be judged exactly: " << WhyNotJudged(error) << "\n";
  } catch (const analysis::Undecidable& error) {
    std::cout << "mask: cannot be judged exactly: " << WhyNotJudged(error) << "\n";
  }
}

// A centred sweep of a band that passes down to DC (a low-pass, a
// band-stop's lower band) starts a decade below its edge, where a Bessel
// still loses 0.03 dB: the figures take in one more point four decades
// below the edge, where every response's loss is its DC loss to 1e-7 dB.
// A band that passes up to infinity (a high-pass, a band-stop's upper
// band) ends a decade above its edge, the mirror image: one more point
// four decades above it. The files keep the sweep as it is.
TwoPort MeasuredToBothEnds(const TwoPort& twoPort, const NetlistInfo& netlist, const Losses& losses,
                           const Band& band, const FilterClass& filter, const Request& request) {
  constexpr double kDecadesToTheEnd = 1e4;
  if (request.from > 0 || band.Edges().empty()) return twoPort;
  const bool s22 = !twoPort.s22.empty();
  std::vector<TwoPort> parts{twoPort};
  if (filter.passesZero) {
    const double hz = band.Edges().front() / kDecadesToTheEnd;
    parts.push_back(SimulateTwoPort(netlist, losses, {{hz, hz, 1, false}}, s22));
  }
  if (filter.passesInfinity) {
    const double hz = band.Edges().back() * kDecadesToTheEnd;
    parts.push_back(SimulateTwoPort(netlist, losses, {{hz, hz, 1, false}}, s22));
  }
  return Merged(parts);
}

// The same ladder into another load: R2 of `ohms`.
NetlistInfo WithLoad(const NetlistInfo& netlist, double ohms) {
  NetlistInfo loaded = netlist;
  for (NetlistElement& e : loaded.elements) {
    if (e.kind == 'R' && e.index == 2 && e.a == netlist.outputNode && e.b == "0") e.value = ohms;
  }
  loaded.loadOhms = ohms;
  return loaded;
}

// The study, checked against the netlist before any work: every element
// named is there, the trials fit in memory, a worst trial has a mask to be
// worst against.
StudyRequest CheckedStudy(const Request& request, const NetlistInfo& netlist, const Mask& mask) {
  StudyRequest study = StudyOf(request);
  ElementTolerances(netlist, study.tolerances);
  const MemoryLimit memory = UsableMemory(UsableCores());
  if (const double bytes = StudyBytes(study, netlist.elements.size()); bytes > memory.bytes) {
    constexpr double kGiB = 1 << 30;
    throw companion::UsageError("--trials " + std::to_string(study.trials) + ": the study would keep " +
                                Fixed(bytes / kGiB, 2) + " GiB, more than the " + Fixed(memory.bytes / kGiB, 2) +
                                " GiB this process may have (" + memory.what + ")");
  }
  if (mask.bands.empty() && (!request.worst.empty() || study.targetYield > 0)) {
    throw companion::UsageError(std::string(request.worst.empty() ? "--target-yield" : "--worst") +
                                " needs a mask to measure the trials against: the design record, or --pass-band and "
                                "--stop-band");
  }
  return study;
}

// A bar on standard error while the study runs, when that is a terminal.
StudyProgress ProgressBar() {
  if (!isatty(STDERR_FILENO)) return nullptr;
  return [shown = -1, was = std::string()](const char* what, double done) mutable {
    constexpr int kWidth = 30;
    const int percent = static_cast<int>(done * 100);
    if (percent == shown && was == what) return;
    shown = percent, was = what;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s: %-32s [%s%s] %3d %%", kProgram, what, std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), percent);
    std::fflush(stderr);
  };
}

void ClearProgressBar() {
  if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\r%80s\r", "");
}

// The report on standard output is written out before the outputs are put
// in place: a report that is lost (a full medium) fails the job with the
// old set kept, and no status but 0 comes with a new set.
void ReportWritten() {
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return;
  const int error = errno;
  // Said once, here: the last flush of the run is not to say it again.
  std::clearerr(stdout);
  std::cout.clear();
  throw std::runtime_error(std::string("cannot write to standard output: ") +
                           (error == ENOSPC ? "the medium is full" : error != 0 ? std::strerror(error) : "write error") +
                           "; no output was replaced");
}

int Run(Request& request) {
  if (request.force) companion::WriteThroughLinks();
  // The netlist's folder holds the set it was made from, which a stopped
  // design may have left half replaced.
  companion::RepairInterruptedReplacements({std::filesystem::path(request.netlist).parent_path().string()});
  CheckRequest(request);
  CheckOutputs(request);
  const NetlistInfo netlist = ReadNetlist(request.netlist);
  for (const std::string& warning : netlist.warnings) std::cerr << kProgram << ": warning: " << PrintableText(warning) << "\n";
  const FilterClass filter = ClassifyFilter(netlist);
  if (request.csv.empty() && request.touchstone.empty() && request.picture.empty()) {
    // The subcircuit and the KiCad schematic alone need no simulation.
    std::vector<companion::FileToWrite> drawn;
    if (!request.subcircuit.empty()) {
      const bool probe = (request.coilQ > 0 || request.capacitorQ > 0) && request.qAt == 0;
      const Losses losses = LossesAsked(request, ReadCarriedStudy(netlist), probe ? ProbeBand(netlist) : Band{});
      drawn.push_back(SubcircuitFile(request, netlist, filter, losses));
    }
    if (!request.kicad.empty()) drawn.push_back(KicadFile(request, netlist));
    if (!request.subcircuit.empty()) {
      std::cout << "subcircuit: " << PrintableText(request.subcircuit) << " (" << SubcircuitHeading(request.subcircuit) << ")\n";
    }
    if (!request.kicad.empty()) std::cout << "kicad schematic: " << PrintableText(request.kicad) << "\n";
    ReportWritten();
    companion::WriteFilesAtomically(drawn, companion::Replace::kRegularFile);
    return 0;
  }
  const std::optional<CarriedStudy> carried = ReadCarriedStudy(netlist);
  if (request.quantity.empty()) {
    request.quantity = carried && carried->quantity == Quantity::kAttenuation ? "attenuation" : "s21";
  }
  std::string unusedRecord, setAside;
  const Mask mask = MaskOf(request, netlist, carried, unusedRecord, setAside);
  std::optional<StudyRequest> study;
  if (request.Study()) study = CheckedStudy(request, netlist, mask);
  request.sweepCarried = carried && !carried->sweeps.empty() && request.from == 0 && request.points == 0 && !request.linear;
  const bool userQ = request.coilQ > 0 || request.capacitorQ > 0;
  const bool needBand = (request.from == 0 && !request.sweepCarried) || (userQ && request.qAt == 0);
  const Band band = needBand ? ProbeBand(netlist) : Band{};
  const Losses losses = LossesAsked(request, carried, band);
  const std::vector<Sweep> sweeps = ChooseSweeps(request, netlist, band, carried);
  TwoPort twoPort = SimulateTwoPort(netlist, losses, sweeps, !request.touchstone.empty());
  ForgetTheDelayWhereItIsRounding(twoPort, netlist, losses);
  const Quantity quantity = request.quantity == "s21" ? Quantity::kS21 : Quantity::kAttenuation;
  const PassBandFigures figures = MeasurePassBand(MeasuredToBothEnds(twoPort, netlist, losses, band, filter, request), quantity);

  std::optional<StudyResult> studied;
  if (study) {
    study->hz = twoPort.hz;
    study->quantity = quantity;
    study->mask = mask;
    study->spread = !request.csv.empty() || !request.picture.empty();
    studied = RunStudy(netlist, losses, *study, ProgressBar());
    ClearProgressBar();
  }

  size_t leftOut = 0;
  const std::string csv = request.csv.empty() ? "" : studied ? SpreadCsv(*studied, leftOut) : CsvText(twoPort, leftOut);
  if (!request.csv.empty()) RefuseNoRows(request.csv == "-" ? "the CSV" : request.csv, leftOut, twoPort.hz.size());
  if (request.csv == "-") {
    std::cout << csv;
    if (const std::string line = LeftOutLine(leftOut, twoPort.hz.size()); !line.empty()) {
      std::cerr << kProgram << ": " << line << "\n";
    }
  } else {
    PrintSummary(request, netlist, filter, twoPort, figures, losses);
    PrintMask(mask, unusedRecord, setAside, netlist, losses, quantity, carried);
    for (double hz : request.at) PrintPoint(netlist, losses, hz);
    if (studied) std::cout << StudySummary(netlist, *study, *studied, request.worst);
  }
  // The outputs are made first and then put in place together: a failure
  // or a break leaves all of them old or all of them new.
  std::vector<companion::FileToWrite> outputs;
  std::vector<std::string> shown;
  if (!request.csv.empty() && request.csv != "-") {
    outputs.push_back({request.csv, csv});
    if (const std::string line = LeftOutLine(leftOut, twoPort.hz.size()); !line.empty()) shown.push_back(line);
    shown.push_back("data: " + request.csv);
  }
  if (!request.touchstone.empty()) {
    // Unequal terminations in version 1.1: the ladder as measured with both
    // ports at R0, simulated so (the S-parameters renormalised to R0).
    const bool renormalise = request.touchstoneVersion == "1.1" && netlist.loadOhms != netlist.sourceOhms;
    const NetlistInfo measured = renormalise ? WithLoad(netlist, netlist.sourceOhms) : netlist;
    const TwoPort ports = renormalise ? SimulateTwoPort(measured, losses, sweeps, true) : twoPort;
    size_t touchstoneLeftOut = 0;
    outputs.push_back({request.touchstone, TouchstoneText(ports, measured.sourceOhms, measured.loadOhms,
                                                          TouchstoneComment(netlist, filter, losses, renormalise),
                                                          touchstoneLeftOut)});
    RefuseNoRows(request.touchstone, touchstoneLeftOut, ports.hz.size());
    if (touchstoneLeftOut > 0) shown.push_back(TouchstoneLeftOutLine(touchstoneLeftOut, ports.hz.size()));
    shown.push_back("touchstone: " + request.touchstone);
  }
  if (!request.picture.empty()) {
    std::string title = ClassLine(filter) + ", netlist " + request.netlist + " \"" + netlist.title + "\"";
    if (losses.Any()) {
      title += ", coils Q " + (losses.coilQ > 0 ? companion::Number(losses.coilQ) : std::string("ideal")) +
               ", capacitors Q " + (losses.capacitorQ > 0 ? companion::Number(losses.capacitorQ) : std::string("ideal")) +
               " at " + Hz(losses.hz);
    }
    if (studied) title += ", the spread of " + std::to_string(studied->trials) + " trials of a tolerance study";
    outputs.push_back({request.picture, DrawPicture(request.picture, twoPort,
                                                    {title, quantity, figures, filter.passesZero, filter.passesInfinity, request.at, mask,
                                                     studied ? &*studied : nullptr})});
    shown.push_back("picture: " + request.picture);
  }
  if (!request.worst.empty() && studied->worstTrial >= 0) {
    const CarriedStudy record{mask, sweeps, losses, quantity, {studied->worstMarginDb, studied->worstAtHz}};
    outputs.push_back({request.worst, WorstTrialNetlist(netlist, *studied, record)});
    shown.push_back("worst trial: " + request.worst);
  } else if (!request.worst.empty()) {
    shown.push_back("worst trial: " + request.worst + " not written, no trial was judged");
  }
  if (!request.subcircuit.empty()) {
    outputs.push_back(SubcircuitFile(request, netlist, filter, losses));
    shown.push_back("subcircuit: " + request.subcircuit + " (" + SubcircuitHeading(request.subcircuit) + ")");
  }
  if (!request.kicad.empty()) {
    outputs.push_back(KicadFile(request, netlist, needBand ? &band : nullptr));
    shown.push_back("kicad schematic: " + request.kicad);
  }
  if (request.csv != "-") {
    for (const std::string& line : shown) std::cout << PrintableText(line) << "\n";
  }
  ReportWritten();
  companion::WriteFilesAtomically(outputs, companion::Replace::kRegularFile);
  return 0;
}

}  // namespace
}  // namespace ladder::sim

int main(int argc, char** argv) {
  using ladder::companion::Quantity;
  const std::string kToleranceForm = "a tolerance in per cent, as 5%";
  ladder::companion::CommandLine line{
      "ladder-sim",
      "Simulates a netlist written by ladder in ngspice (libngspice, in the process) as the two-port between its "
      "source resistance R0 and its load R2, and prints the pass band's insertion loss and ripple, its 3 dB edges, "
      "its return loss and group delay. S21 = 2 sqrt(R0/R2) V(out)/V(1), S11 = 2 V(2)/V(1) - 1. Without --from and "
      "--to the sweep is centred on the filter: a decade below its lowest edge to a decade above its highest. The "
      "netlist file is never changed. With no output named it draws NETLIST's name with .png beside it."};
  ladder::sim::Request request;
  line.Text("NETLIST", request.netlist, "the netlist (default: vysledek.cir)")
      .Number("--from", request.from, "the sweep's lowest frequency: 1meg, 10k, 1.5e6, or 1MHz",
              Quantity::kFrequency)
      .Number("--to", request.to, "the sweep's highest frequency", Quantity::kFrequency)
      .Integer("--points", request.points, "points in all, 2 or more (default: 2921 with --from/--to)", 2)
      .Flag("--linear", request.linear, "a linear sweep instead of a logarithmic one")
      .Choice("--quantity", request.quantity,
              "what the summary and picture show: s21 (default) or attenuation, the netlist's own "
              "-20 log10 |V(1)/V(out)|",
              {"s21", "attenuation"})
      .Path("--csv", request.csv,
            "write frequency_hz,s21_db,s21_deg,s11_db,s11_deg,return_loss_db,vswr,group_delay_s,attenuation_db "
            "(- for stdout, in place of the summary)")
      .Path("--s2p", request.touchstone, "write a Touchstone two-port file (S11 S21 S12 S22)")
      .Choice("--s2p-version", request.touchstoneVersion,
              "1.1 (default): both ports referred to R0, as a network analyser measures the ladder, which every "
              "reader takes; 2.0: each port referred to its own termination, R0 and R2",
              {"1.1", "2.0"})
      .Path("--plot", request.picture, "draw S21, the pass band, S11 and the group delay into FILE.png or FILE.svg")
      .Path("--subckt", request.subcircuit,
            "write the ladder alone, without its source and terminations, as a SPICE .subckt with the ports in, out "
            "and ref, the ladder's reference, a port of its own (named for FILE's stem), for a circuit of your own; "
            "with --q-l or --q-c its coils and capacitors carry the losses simulated; alone it needs no simulation")
      .Path("--kicad", request.kicad,
            "write the netlist as a KiCad 6 schematic FILE.kicad_sch: the standard R, L and C symbols with the "
            "netlist's names and values, the source and load, IN and OUT labels and an .ac directive over the sweep, "
            "ready for KiCad's simulator; alone it needs no simulation")
      .PositiveNumber("--q-l", request.coilQ,
                      "give every coil the series resistance of this Q, above 0 (without it the coils are lossless)",
                      Quantity::kPlain, "a Q must be above 0 (leave --q-l out for lossless coils)")
      .PositiveNumber("--q-c", request.capacitorQ,
                      "give every capacitor the parallel conductance of this Q, above 0 (without it the capacitors "
                      "are lossless)",
                      Quantity::kPlain, "a Q must be above 0 (leave --q-c out for lossless capacitors)")
      .Number("--q-at", request.qAt, "the frequency the Qs hold at (default: the pass band's centre)",
              Quantity::kFrequency)
      .Numbers("--at", request.at, "also print the figures at exactly this frequency; one frequency each time it is given: --at 1meg --at 2meg",
               Quantity::kFrequency)
      .Texts("--pass-band", request.passBands,
             "F1:F2[:DB]: a pass band of the mask, with the most loss allowed in it (default 3 dB; F1 may be 0); "
             "one band each time it is given: --pass-band 0:1meg --pass-band 3meg:4meg:1")
      .Texts("--stop-band", request.stopBands,
             "F1:F2:DB: a stop band of the mask, with the least loss required in it; one band each time it is given")
      .Flag("--no-record", request.noRecord,
            "measure against --pass-band and --stop-band alone, never the design record beside the value files (nor "
            "the mask a worst trial's netlist carries)")
      .Flag("--with-record", request.withRecord,
            "keep the design record's mask (or the one the netlist carries) beside --pass-band and --stop-band, which "
            "otherwise replace it")
      .Text("--tol-l", request.coilTolerance,
            "a tolerance study: every coil within this tolerance in per cent (5%); with any tolerance the "
            "ladder is built --trials times from parts within theirs, and the yield against the mask, the spread of "
            "the curves (the CSV and the picture), the worst trial and the parts to tighten are given", kToleranceForm)
      .Text("--tol-c", request.capacitorTolerance, "every capacitor within this tolerance (2%)", kToleranceForm)
      .Text("--tol-r", request.resistorTolerance, "R0 and R2 within this tolerance (1%)", kToleranceForm)
      .Texts("--tol", request.elementTolerances, "NAME=PCT: one element's own tolerance (L3=1%), over its kind's; one element each time it is given: "
             "--tol L1=1% --tol C2=0.5%")
      .Choice("--distribution", request.distribution,
              "uniform (default) over the tolerance, or normal with the tolerance at 3 sigma, cut there",
              {"uniform", "normal"})
      .Integer("--trials", request.trials, "the study's trials (default 1000)", 1)
      .Integer("--seed", request.seed, "the trials' seed, 0 to 999999999 (default 1): the same seed, the same study", 0)
      .Text("--target-yield", request.targetYield,
            "PCT: also find, for each kind of part varied (the parts with a tolerance of their own keeping theirs) and "
            "each element given its own tolerance, the loosest tolerance whose yield's lower 95 % bound still reaches "
            "PCT, confirmed by a study of its own large enough to tell it (152122 trials for 99 %)",
            "a yield in per cent, as 95%")
      .Path("--worst", request.worst,
            "write the study's worst trial as a netlist FILE.cir that ngspice -b runs, carrying the study's mask, sweep "
            "and losses in comments, so that ladder-sim FILE.cir measures it again as the study did");
  line.Flag("--force", request.force,
            "write an output that is a symbolic link: its target is replaced (without it such an output is refused); "
            "replace an existing --kicad schematic, which may hold edits of the user's");
  if (const auto status = line.Parse(argc, argv)) return *status;
  int status = 0;
  try {
    status = ladder::sim::Run(request);
  } catch (const ladder::companion::UsageError& error) {
    std::cout.flush();
    std::cerr << ladder::sim::kProgram << ": " << ladder::sim::PrintableText(error.what()) << "\n";
    status = ladder::companion::kBadUsage;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << ladder::sim::kProgram << ": out of memory: the work did not fit in what this process may have "
                 "(fewer --trials or --points need less)\n";
    status = ladder::companion::kJobFailed;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << ladder::sim::kProgram << ": " << ladder::sim::PrintableText(error.what()) << "\n";
    status = ladder::companion::kJobFailed;
  }
  return ladder::companion::FinishStdout(ladder::sim::kProgram, status);
}
