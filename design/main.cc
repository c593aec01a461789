// ladder-design: computes the component values of an LC ladder filter and
// writes the four value files that `ladder` turns into its netlist.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "companion/atomic_file.h"
#include "companion/command_line.h"
#include "companion/stdout.h"
#include "design/analysis.h"
#include "design/eseries.h"
#include "design/ladder_design.h"
#include "design/netlist_response.h"
#include "design/verification.h"
#include "companion/readable.h"
#include "design/buildable.h"
#include "design/report.h"
#include "design/request.h"
#include "input/value_files.h"
#include "netlist/plan.h"
#include "runtime/number_text.h"
#include "runtime/platform.h"
#include "runtime/platform_path.h"
#include "values/encode.h"

namespace ladder::design {
namespace {

constexpr char kProgram[] = "ladder-design";

// The record that `ladder` reads for a designed value: eight significant
// digits, printed from the double without a second rounding.
values::EncodedValue Encoded(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.7e", value);
  return values::EncodeValue(text, false);
}

// A value the 6-byte real cannot hold is refused, naming it: written, it
// would be read as 0 or stop the run.
ValueList ListOf(const std::vector<double>& values, std::vector<std::string>& records, const char* file,
                 const char* what) {
  std::vector<Real48> reals;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      throw std::runtime_error(std::string(what) + " " + std::to_string(i + 1) + " of " + file +
                               " comes out beyond any number: the request is beyond what the designer can compute; "
                               "nothing is written");
    }
    try {
      const values::EncodedValue encoded = Encoded(values[i]);
      records.push_back(encoded.record);
      reals.push_back(encoded.value);
    } catch (const values::EncodeError& refusal) {
      throw std::runtime_error(std::string(what) + " " + std::to_string(i + 1) + " of " + file + ", " +
                               companion::Number(values[i]) + ", cannot be stored: " + refusal.what() +
                               "; nothing is written");
    }
  }
  return ValueList::Of(reals);
}

// Rounds every component to the series; returns the largest deviation of
// the rounded ladder's gain from the exact one over the pass band, in dB.
double RoundToSeries(Design& design, const std::vector<double>& decade) {
  const Design exact = design;
  for (Arm& arm : design.arms) {
    for (Component& component : arm.components) {
      if (component.henry > 0) component.henry = NearestPreferred(decade, component.henry);
      if (component.farad > 0) component.farad = NearestPreferred(decade, component.farad);
    }
  }
  LayOutLists(design);
  double deviation = 0;
  for (double hz : PassBandFrequencies(design.filterClass, design.band, 2000)) {
    deviation = std::max(deviation, std::abs(GainDb(design, hz) - GainDb(exact, hz)));
  }
  return deviation;
}

// Said before the work is shown; the writer enforces it again at the rename.
void RefuseToReplace(const std::string& directory, bool force) {
  if (force) return;
  for (const char* name : {kCoilFile, kCapacitorFile, kOptionFile, kResistorFile}) {
    if (platform::NameExists(directory + "/" + name)) {
      throw std::runtime_error(directory + "/" + name + " exists; --force replaces the value files");
    }
  }
}

// The coils to be fitted: a 0 H coil left out of a trap is a wire.
size_t FittedCoils(const std::vector<double>& coils) {
  return static_cast<size_t>(std::count_if(coils.begin(), coils.end(), [](double henry) { return henry != 0; }));
}

// How many coils the same response takes with the other first arm; none
// when that arm cannot give it (an even order with a free load). A trap
// ladder's other first arm is its dual, every prototype inductor a
// capacitor and the reverse, so its coils are counted without a synthesis:
// a low-pass gets one for each prototype capacitor, a high-pass for each
// inductor, a band filter one for every element either way.
std::optional<size_t> CoilsWithTheOtherFirstArm(const Request& options, FilterClass filterClass, const Band& band,
                                                const Prepared& prepared) {
  if (prepared.approximationCode == 3) {
    size_t inductors = 0, capacitors = 0;
    for (const Arm& arm : prepared.arms) {
      for (const Component& component : arm.components) {
        if (component.shape == Component::Shape::kInductor && component.henry != 0) ++inductors;
        if (component.shape == Component::Shape::kCapacitor && component.farad != 0) ++capacitors;
      }
    }
    if (filterClass == FilterClass::kLowPass) return capacitors;
    if (filterClass == FilterClass::kHighPass) return inductors;
    return inductors + capacitors;
  }
  Request other = options;
  other.first = options.first == "series" ? "shunt" : "series";
  try {
    const Prepared dual = Prepare(other, filterClass, band);
    return FittedCoils(Realise(dual.arms, dual.loadOhms, filterClass, band, other.ohms, other.first == "series",
                               dual.approximationCode)
                           .coils);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int Run(const Request& options) {
  static const std::map<std::string, FilterClass> kClasses = {{"lowpass", FilterClass::kLowPass},
                                                              {"highpass", FilterClass::kHighPass},
                                                              {"bandpass", FilterClass::kBandPass},
                                                              {"bandstop", FilterClass::kBandStop}};
  const FilterClass filterClass = kClasses.at(options.filterClass);
  const Band band = BandFrom(options, filterClass);
  const bool seriesFirst = options.first == "series";
  const Prepared prepared = Prepare(options, filterClass, band);

  Design design = Realise(prepared.arms, prepared.loadOhms, filterClass, band, options.ohms, seriesFirst,
                          prepared.approximationCode);
  std::optional<double> deviation;
  if (!options.series.empty()) deviation = RoundToSeries(design, *PreferredNumbers(options.series));

  std::map<std::string, std::vector<std::string>> records;
  ValueLists lists;
  lists.coils = ListOf(design.coils, records[kCoilFile], kCoilFile, "inductance");
  lists.capacitors = ListOf(design.capacitors, records[kCapacitorFile], kCapacitorFile, "capacitance");
  lists.options = ListOf({static_cast<double>(filterClass), static_cast<double>(design.approximationCode),
                          seriesFirst ? 1.0 : 0.0},
                         records[kOptionFile], kOptionFile, "option code");
  lists.resistors = ListOf({design.sourceOhms, design.loadOhms}, records[kResistorFile], kResistorFile, "resistance");
  // The very checks `ladder` makes: a design it would refuse is never written.
  const Plan plan = MakePlan(lists);

  // The ladder as it will be written, against what the request promises.
  const NetlistResponse response(plan);
  Verification verification =
      Verify([&response](double hz) { return -response.GainDb(hz); }, filterClass, band, prepared.order, prepared.promise);
  VerifyPhase([&response](double hz) { return response.Transmission(hz); }, band, prepared.order, prepared.promise,
              verification);
  if (!deviation && !verification.failures.empty()) {
    std::string failures;
    for (const std::string& failure : verification.failures) failures += (failures.empty() ? "" : "; ") + failure;
    throw std::runtime_error("the design fails its check on the ladder as written: " + failures +
                             "; nothing is written. A lower order, more ripple or a wider transition band may do");
  }

  RefuseToReplace(options.directory, options.force);
  Summary summary;
  summary.filterClass = filterClass;
  summary.heading = prepared.heading;
  summary.elements = ElementsOf(design, plan);
  summary.sourceOhms = design.sourceOhms;
  summary.loadOhms = design.loadOhms;
  summary.outputNode = plan.ladder.outputNode;
  summary.band = band;
  summary.notes = prepared.notes;
  if (const std::optional<size_t> coils = CoilsWithTheOtherFirstArm(options, filterClass, band, prepared);
      coils && *coils < FittedCoils(design.coils)) {
    summary.notes.push_back("--first " + std::string(seriesFirst ? "shunt" : "series") +
                            " gives the same response with " + std::to_string(*coils) + " coils instead of " +
                            std::to_string(FittedCoils(design.coils)));
  }
  summary.promise = prepared.promise;
  summary.verification = verification;
  summary.deviation = deviation;
  summary.series = options.series;
  if (!options.json) std::fputs(SummaryText(summary).c_str(), stdout);
  if (deviation) {
    for (const std::string& failure : verification.failures) {
      summary.warnings.push_back("rounded to " + options.series + ", " + failure);
    }
  }
  for (const std::string& warning : UnbuildableValues(summary.elements)) summary.warnings.push_back(warning);
  std::vector<double> shown = {band.fc, band.f1, band.f2};
  shown.insert(shown.end(), prepared.markedHz.begin(), prepared.markedHz.end());
  for (double edge : shown) {
    if (edge > 0 && (edge < 5 || edge > 1e8)) {
      summary.warnings.push_back(companion::HzText(edge) +
                                 " lies outside the netlist's own sweep, 5 Hz to 100 MHz; ladder-sim sweeps around the filter");
    }
  }
  for (const std::string& warning : summary.warnings) std::fprintf(stderr, "%s: warning: %s\n", kProgram, warning.c_str());
  std::error_code created;
  std::filesystem::create_directories(platform::PathOf(options.directory), created);
  std::vector<companion::FileToWrite> files;
  for (const auto& [name, fileRecords] : records) {
    files.push_back({options.directory + "/" + name, values::ValueFileBytes(fileRecords)});
  }
  companion::WriteFilesAtomically(files, options.force ? companion::Replace::kRegularFile : companion::Replace::kNever);
  if (options.json) {
    std::vector<std::string> written;
    for (const companion::FileToWrite& file : files) written.push_back(file.path);
    std::fputs(SummaryJson(summary, options, written).c_str(), stdout);
  } else {
    std::printf("wrote %s/{civk,kond,volby,odp}.dat\n", options.directory.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace ladder::design

int main(int argc, char** argv) {
  using namespace ladder::design;
  using ladder::companion::Quantity;
  ladder::companion::CommandLine line{
      kProgram,
      "Designs an LC ladder filter and writes the value files civk.dat, kond.dat, volby.dat and odp.dat that "
      "ladder turns into a netlist. The cut-off is the -3 dB point of the transducer gain for butterworth, "
      "bessel, legendre, gaussian, linear-phase and inverse-chebyshev, and the edge of the ripple band for chebyshev; band edges are --f1 and --f2 with the centre at "
      "their geometric mean. cauer (elliptic) takes --ripple and two of --order, --stopband and the stop-band edge, "
      "and computes the third; its fc, f1 and f2 are the ripple-band edges too. Cauer ladders use the trap writers."};
  line.Footer(
      "Examples:\n"
      "  ladder-design lowpass chebyshev --order 5 --ripple 0.5 --fc 10meg\n"
      "  ladder-design highpass butterworth --order 3 --fc 1MHz --first series\n"
      "  ladder-design bandpass bessel --order 4 --f1 4meg --f2 6meg -C filters/bp\n"
      "  ladder-design bandstop butterworth --order 3 --f1 900k --f2 1.1meg --series E24\n"
      "  ladder-design lowpass cauer --order 5 --ripple 0.5 --stopband 50 --fc 1meg\n"
      "  ladder-design lowpass cauer --order 6 --ripple 0.5 --stopband 50 --fc 1meg --modified b\n"
      "  ladder-design lowpass linear-phase --order 7 --phase-error 0.05 --fc 1meg\n"
      "  ladder-design bandpass cauer --ripple 0.5 --stopband 50 --f1 5meg --f2 7meg --fs1 4.5meg --fs2 7.8meg");
  Request options;
  line.Choice("CLASS", options.filterClass, "lowpass, highpass, bandpass or bandstop",
              {"lowpass", "highpass", "bandpass", "bandstop"})
      .Required();
  line.Choice("RESPONSE", options.response,
              "butterworth, chebyshev, bessel, legendre, gaussian, linear-phase, inverse-chebyshev or cauer",
              {"butterworth", "chebyshev", "bessel", "legendre", "gaussian", "linear-phase", "inverse-chebyshev",
               "cauer"})
      .Required();
  line.Integer("--order", options.order,
               "the order, 1 to 20 (bessel, legendre, gaussian, linear-phase 1 to 10; cauer and inverse-chebyshev 2 to 15, "
               "even orders low-pass and band-stop only)",
               1);
  // A pass band that may lose 100 dB is none; a stop band of 1000 dB (a
  // power ratio of 1e100) is past any measurement, and far past what the
  // designer's double-precision checks can tell from a ladder's rounding.
  line.Number("--ripple", options.rippleDb, "chebyshev and cauer: the pass-band ripple in dB (Amax), at most 100",
              Quantity::kDecibels, {100, "more than 100 dB of ripple leaves no pass band"});
  line.Number("--phase-error", options.phaseErrorDegrees,
              "linear-phase: the phase's equiripple error from a pure delay, in degrees (0.05 and 0.5 as in the "
              "published tables; 0.01 to 5)",
              Quantity::kPlain);
  line.Number("--stopband", options.stopbandDb,
              "cauer, inverse-chebyshev: the least stop-band attenuation in dB (Amin), at most 1000", Quantity::kDecibels,
              {1000, "more than 1000 dB of stop band is past any measurement"});
  line.Number("--fs", options.fs, "cauer, inverse-chebyshev, low- and high-pass: the stop-band edge", Quantity::kFrequency);
  line.Number("--fs1", options.fs1, "cauer, band-pass and band-stop: the lower stop-band edge", Quantity::kFrequency);
  line.Number("--fs2", options.fs2, "cauer, band-pass and band-stop: the upper stop-band edge", Quantity::kFrequency);
  line.Choice("--modified", options.modified,
              "an even-order cauer's modified response: c (default) equally terminated, with its lowest reflection "
              "zero at DC; b keeps the loss Amax at DC and ends in the unequal load that gives it",
              {"b", "c"}, true);
  line.Number("--selectivity", options.selectivity, "cauer: the stop-band edge as a multiple of the ripple band's", Quantity::kPlain);
  line.Number("--fc", options.fc, "low- and high-pass: the cut-off frequency (10meg, 1.5k, 1MHz; a bare 10M is ambiguous)", Quantity::kFrequency);
  line.Number("--f1", options.f1, "band-pass and band-stop: the lower band edge", Quantity::kFrequency);
  line.Number("--f2", options.f2, "band-pass and band-stop: the upper band edge", Quantity::kFrequency);
  line.Number("--r", options.ohms, "the source resistance in ohms (default 50); the load follows from the design", Quantity::kResistance);
  line.Number("--load", options.loadOhms,
              "all-pole responses: the load resistance in ohms (default: the design's own, R0 but for "
              "an even-order chebyshev); the ladder keeps the response's shape below the flat loss of the mismatch",
              Quantity::kResistance);
  line.Choice("--first", options.first, "which arm the ladder opens with (default shunt)", {"series", "shunt"});
  line.Path("-C", options.directory, "where to write the value files, made if missing (default: the current directory)");
  line.Flag("--force", options.force, "replace existing value files");
  line.Flag("--json", options.json,
            "show the design on standard output as one JSON object (the request, the elements, the verified "
            "figures, the files written) instead of the text");
  line.Choice("--series", options.series, "round every component to E6, E12, E24, E48, E96 or E192",
              {"E6", "E12", "E24", "E48", "E96", "E192"}, true);
  if (const auto status = line.Parse(argc, argv)) return *status;
  int status = 0;
  try {
    status = Run(options);
  } catch (const ladder::companion::UsageError& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << error.what() << "\n";
    status = ladder::companion::kBadUsage;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << error.what() << "\n";
    status = ladder::companion::kJobFailed;
  }
  return ladder::companion::FinishStdout(kProgram, status);
}
