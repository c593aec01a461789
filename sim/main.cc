// ladder-sim: simulates the netlist `ladder` wrote in ngspice, as the
// two-port between its terminations, and says what an RF or audio engineer
// reads off it: S21, S11, the group delay, the pass band's figures; as
// CSV, Touchstone and a picture.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "companion/atomic_file.h"
#include "companion/command_line.h"
#include "companion/design_record.h"
#include "companion/readable.h"
#include "companion/stdout.h"
#include "input/value_files.h"
#include "ladder_version.h"
#include "runtime/dos_names.h"
#include "sim/band.h"
#include "sim/exact_mask.h"
#include "sim/mask.h"
#include "sim/filter_class.h"
#include "sim/ngspice.h"
#include "sim/outputs.h"
#include "sim/pass_band.h"
#include "sim/picture.h"
#include "sim/simulate.h"
#include "sim/study.h"
#include "sim/study_report.h"
#include "sim/subcircuit.h"
#include "sim/tolerance.h"

namespace ladder::sim {
namespace {

constexpr char kProgram[] = "ladder-sim";
// The most points a sweep may have: a million rows of CSV, some 150 MB.
constexpr int kMostPoints = 1'000'000;

struct Request {
  std::string netlist = "vysledek.cir";
  std::string csv, touchstone, picture, subcircuit;
  std::string touchstoneVersion = "1.1";
  std::vector<std::string> passBands, stopBands;  // --pass-band, --stop-band
  bool noRecord = false;                           // --no-record
  std::string quantity = "s21";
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

// An output never replaces what the run reads: the netlist, or a value file
// beside it (compared as the files they name, links and case variants
// followed).
void RefuseAnInput(const std::string& output, const std::string& netlist) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::exists(output, error)) return;
  const fs::path folder = fs::path(ResolveDosName(netlist)).parent_path();
  std::vector<fs::path> inputs = {ResolveDosName(netlist)};
  for (const char* name : {kCoilFile, kCapacitorFile, kOptionFile, kResistorFile}) {
    inputs.push_back(fs::path(ResolveDosName((folder / name).string())));
  }
  for (const fs::path& input : inputs) {
    if (fs::equivalent(output, input, error)) {
      throw companion::UsageError(output + " is " + (input == inputs.front() ? "the netlist" : "a value file") +
                                  " the simulation reads; name another output");
    }
  }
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
  if (!request.targetYield.empty()) study.targetYield = ReadTolerance(request.targetYield, "--target-yield");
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

// Everything the command line can get wrong, before any work.
void CheckRequest(Request& request) {
  using companion::UsageError;
  if ((request.from > 0) != (request.to > 0)) throw UsageError("--from and --to go together");
  if (request.from > 0 && !(request.from < request.to)) throw UsageError("--from must lie below --to");
  if (request.points != 0 && (request.points < 2 || request.points > kMostPoints)) {
    throw UsageError("--points must be 2 to " + std::to_string(kMostPoints));
  }
  if (request.qAt > 0 && request.coilQ == 0 && request.capacitorQ == 0) throw UsageError("--q-at needs --q-l or --q-c");
  if (!request.touchstone.empty() && !EndsWithIgnoringCase(request.touchstone, ".s2p")) {
    throw UsageError(request.touchstone + ": a Touchstone file's name must end in .s2p");
  }
  if (request.picture.empty() && request.csv.empty() && request.touchstone.empty() && request.subcircuit.empty()) {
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
                                            request.subcircuit, request.worst};
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (!outputs[i].empty() && outputs[i] == outputs[j]) throw UsageError(outputs[i] + " is named for two outputs");
    }
  }
  for (const std::string& output : outputs) {
    if (!output.empty()) RefuseAnInput(output, request.netlist);
  }
}

void CheckOutputs(const Request& request) {
  if (!request.csv.empty() && request.csv != "-") CheckOutputTarget(request.csv);
  if (!request.touchstone.empty()) CheckOutputTarget(request.touchstone);
  if (!request.picture.empty()) CheckPictureTarget(request.picture);
  if (!request.subcircuit.empty()) CheckOutputTarget(request.subcircuit);
  if (!request.worst.empty()) CheckOutputTarget(request.worst);
}

// The subcircuit as a file to write.
companion::FileToWrite SubcircuitFile(const Request& request, const NetlistInfo& netlist, const FilterClass& filter) {
  return {request.subcircuit, SubcircuitText(netlist, filter, SubcircuitName(request.subcircuit))};
}

bool HasReactances(const NetlistInfo& netlist) {
  return std::any_of(netlist.elements.begin(), netlist.elements.end(),
                     [](const NetlistElement& e) { return e.kind != 'R' && e.value != 0; });
}

std::vector<Sweep> ChooseSweeps(const Request& request, const NetlistInfo& netlist, const Band& band) {
  if (request.from > 0) return {{request.from, request.to, request.points ? request.points : 2921, request.linear}};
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
  std::cout << request.netlist << ": " << ClassLine(filter) << ", the netlist's title \"" << netlist.title << "\"\n";
  const char* chosen = request.from > 0         ? ""
                       : HasReactances(netlist) ? ", centred on the filter"
                                                : ", the netlist's own (no coil or capacitor to find a band of)";
  std::cout << SweepLine(twoPort, chosen) << "\n";
  if (losses.Any()) {
    std::cout << "losses: coils " << (losses.coilQ > 0 ? "Q " + companion::Number(losses.coilQ) : std::string("ideal"))
              << ", capacitors "
              << (losses.capacitorQ > 0 ? "Q " + companion::Number(losses.capacitorQ) : std::string("ideal")) << ", at "
              << Hz(losses.hz) << "\n";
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
  std::cout << "group delay: " << Seconds(figures.leastDelay) << " to " << Seconds(figures.mostDelay)
            << " within 3 dB of the least loss (spread " << Seconds(figures.mostDelay - figures.leastDelay) << ")\n";
  const bool cutBelow = figures.touchesStart && !filter.passesZero;
  const bool cutAbove = figures.touchesEnd && !filter.passesInfinity;
  if (cutBelow || cutAbove) {
    std::cout << "warning: the pass band reaches the " << (cutBelow ? "start" : "end") << " of the sweep at "
              << Hz(cutBelow ? twoPort.hz.front() : twoPort.hz.back())
              << "; what lies beyond is not in these figures (widen --from/--to)\n";
  }
}

void PrintPoint(const NetlistInfo& netlist, const Losses& losses, double hz) {
  const TwoPort point = SimulateTwoPort(netlist, losses, {{hz, hz, 1, true}}, false);
  std::cout << "at " << Hz(hz) << ": S21 " << Db(sim::Db(point.s21[0])) << ", " << Fixed(Degrees(point.s21[0]), 2)
            << " deg, S11 " << Db(sim::Db(point.s11[0])) << ", group delay " << Seconds(point.groupDelay[0])
            << ", loss 20 log10|V(1)/V(out)| " << Db(-point.attenuationDb[0]) << "\n";
}

std::string TouchstoneComment(const NetlistInfo& netlist, const FilterClass& filter, const Losses& losses,
                              bool renormalised) {
  std::string comment = std::string(kProgram) + " " + LADDER_VERSION + ": " + netlist.path + ", " + ClassLine(filter) +
                        ", the netlist's title \"" + netlist.title + "\"\n";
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

// The mask: the design record's promise, where the record is there and
// names these value files, and the user's bands on top of it.
Mask MaskOf(const Request& request, const NetlistInfo& netlist, std::string& unused) {
  Mask mask = request.noRecord ? Mask{} : MaskFromDesignRecord(netlist, unused).value_or(Mask{});
  if (!request.passBands.empty() || !request.stopBands.empty()) mask.sources.push_back("--pass-band and --stop-band");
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
void PrintMask(const Mask& mask, const std::string& unused, const NetlistInfo& netlist, const Losses& losses,
               Quantity quantity) {
  if (!unused.empty()) std::cout << "design record: " << companion::kDesignRecordFile << " not used: " << unused << "\n";
  if (mask.bands.empty()) return;
  std::string sources;
  for (const std::string& source : mask.sources) sources += (sources.empty() ? "" : " and ") + source;
  std::cout << "mask (" << sources << "): " << DescribeMask(mask) << ", judged on the ladder's exact response\n";
  try {
    const ExactMask exact(netlist, losses, mask, quantity);
    const StopBandFigures stop = exact.StopBands();
    const MaskVerdict verdict = exact.Judge();
    PrintStopBands(stop);
    PrintVerdict(verdict);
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
// The files keep the sweep as it is.
TwoPort MeasuredFromDc(const TwoPort& twoPort, const NetlistInfo& netlist, const Losses& losses, const Band& band,
                       const FilterClass& filter, const Request& request) {
  constexpr double kDecadesToDc = 1e4;
  if (request.from > 0 || !filter.passesZero || band.Edges().empty()) return twoPort;
  const double hz = band.Edges().front() / kDecadesToDc;
  const TwoPort dc = SimulateTwoPort(netlist, losses, {{hz, hz, 1, false}}, !twoPort.s22.empty());
  return Merged({dc, twoPort});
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
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  if (StudyBytes(study.trials, netlist.elements.size()) > memory) {
    throw companion::UsageError("--trials " + std::to_string(study.trials) + ": the study would keep more than this "
                                "machine's " + companion::Number(memory / (1 << 30)) + " GiB of memory");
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

int Run(Request& request) {
  CheckRequest(request);
  CheckOutputs(request);
  const NetlistInfo netlist = ReadNetlist(request.netlist);
  for (const std::string& warning : netlist.warnings) std::cerr << kProgram << ": warning: " << warning << "\n";
  const FilterClass filter = ClassifyFilter(netlist);
  if (!request.subcircuit.empty() && request.csv.empty() && request.touchstone.empty() && request.picture.empty()) {
    // The subcircuit alone needs no simulation.
    companion::WriteFilesAtomically({SubcircuitFile(request, netlist, filter)}, companion::Replace::kRegularFile);
    std::cout << "subcircuit: " << request.subcircuit << " (" << SubcircuitName(request.subcircuit) << " in out gnd)\n";
    return 0;
  }
  std::string unusedRecord;
  const Mask mask = MaskOf(request, netlist, unusedRecord);
  std::optional<StudyRequest> study;
  if (request.Study()) study = CheckedStudy(request, netlist, mask);
  const bool needBand = request.from == 0 || ((request.coilQ > 0 || request.capacitorQ > 0) && request.qAt == 0);
  const Band band = needBand ? ProbeBand(netlist) : Band{};
  const Losses losses{request.coilQ, request.capacitorQ, request.qAt > 0 ? request.qAt : band.Centre()};
  const std::vector<Sweep> sweeps = ChooseSweeps(request, netlist, band);
  const TwoPort twoPort = SimulateTwoPort(netlist, losses, sweeps, !request.touchstone.empty());
  const Quantity quantity = request.quantity == "s21" ? Quantity::kS21 : Quantity::kAttenuation;
  const PassBandFigures figures = MeasurePassBand(MeasuredFromDc(twoPort, netlist, losses, band, filter, request), quantity);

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
  if (request.csv == "-") {
    std::cout << csv;
    if (const std::string line = LeftOutLine(leftOut, twoPort.hz.size()); !line.empty()) {
      std::cerr << kProgram << ": " << line << "\n";
    }
  } else {
    PrintSummary(request, netlist, filter, twoPort, figures, losses);
    PrintMask(mask, unusedRecord, netlist, losses, quantity);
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
    outputs.push_back({request.touchstone, TouchstoneText(ports, measured.sourceOhms, measured.loadOhms,
                                                          TouchstoneComment(netlist, filter, losses, renormalise))});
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
    outputs.push_back({request.worst, WorstTrialNetlist(netlist, *studied)});
    shown.push_back("worst trial: " + request.worst);
  } else if (!request.worst.empty()) {
    shown.push_back("worst trial: " + request.worst + " not written, no trial was judged");
  }
  if (!request.subcircuit.empty()) {
    outputs.push_back(SubcircuitFile(request, netlist, filter));
    shown.push_back("subcircuit: " + request.subcircuit + " (" + SubcircuitName(request.subcircuit) + " in out gnd)");
  }
  companion::WriteFilesAtomically(outputs, companion::Replace::kRegularFile);
  if (request.csv != "-") {
    for (const std::string& line : shown) std::cout << line << "\n";
  }
  return 0;
}

}  // namespace
}  // namespace ladder::sim

int main(int argc, char** argv) {
  using ladder::companion::Quantity;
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
            "and gnd (named for FILE's stem), for a circuit of your own; alone it needs no simulation")
      .Number("--q-l", request.coilQ, "give every coil the series resistance of this Q", Quantity::kPlain)
      .Number("--q-c", request.capacitorQ, "give every capacitor the parallel conductance of this Q", Quantity::kPlain)
      .Number("--q-at", request.qAt, "the frequency the Qs hold at (default: the pass band's centre)",
              Quantity::kFrequency)
      .Numbers("--at", request.at, "also print the figures at exactly this frequency", Quantity::kFrequency)
      .Texts("--pass-band", request.passBands,
             "F1:F2[:DB]: a pass band of the mask, with the most loss allowed in it (default 3 dB; F1 may be 0); "
             "may be repeated")
      .Texts("--stop-band", request.stopBands,
             "F1:F2:DB: a stop band of the mask, with the least loss required in it; may be repeated")
      .Flag("--no-record", request.noRecord,
            "measure against --pass-band and --stop-band alone, not the design record beside the value files")
      .Text("--tol-l", request.coilTolerance,
            "a tolerance study: every coil within this tolerance in per cent (5%); with any tolerance the "
            "ladder is built --trials times from parts within theirs, and the yield against the mask, the spread of "
            "the curves (the CSV and the picture), the worst trial and the parts to tighten are given")
      .Text("--tol-c", request.capacitorTolerance, "every capacitor within this tolerance (2%)")
      .Text("--tol-r", request.resistorTolerance, "R0 and R2 within this tolerance (1%)")
      .Texts("--tol", request.elementTolerances, "NAME=PCT: one element's own tolerance (L3=1%), over its kind's; may be repeated")
      .Choice("--distribution", request.distribution,
              "uniform (default) over the tolerance, or normal with the tolerance at 3 sigma, cut there",
              {"uniform", "normal"})
      .Integer("--trials", request.trials, "the study's trials (default 1000)", 1)
      .Integer("--seed", request.seed, "the trials' seed (default 1): the same seed, the same study", 0)
      .Text("--target-yield", request.targetYield,
            "PCT: also find, for each kind of part varied and each element given its own tolerance, the loosest "
            "tolerance that still gives this yield")
      .Path("--worst", request.worst, "write the study's worst trial as a netlist FILE.cir, to simulate again");
  if (const auto status = line.Parse(argc, argv)) return *status;
  int status = 0;
  try {
    if (request.coilQ < 0 || request.capacitorQ < 0) throw ladder::companion::UsageError("a Q must be above 0");
    status = ladder::sim::Run(request);
  } catch (const ladder::companion::UsageError& error) {
    std::cout.flush();
    std::cerr << ladder::sim::kProgram << ": " << error.what() << "\n";
    status = ladder::companion::kBadUsage;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << ladder::sim::kProgram << ": " << error.what() << "\n";
    status = ladder::companion::kJobFailed;
  }
  return ladder::companion::FinishStdout(ladder::sim::kProgram, status);
}
