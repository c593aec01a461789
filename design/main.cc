// ladder-design: computes the component values of an LC ladder filter and
// writes the four value files that `ladder` turns into its netlist.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <map>

#include "companion/command_line.h"
#include "design/analysis.h"
#include "design/elliptic.h"
#include "design/eseries.h"
#include "design/ladder_design.h"
#include "design/prototype.h"
#include "input/value_files.h"
#include "netlist/plan.h"
#include "runtime/number_text.h"
#include "values/decimal.h"
#include "values/encode.h"

namespace ladder::design {
namespace {

constexpr char kProgram[] = "ladder-design";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

double Frequency(const std::string& text, const char* option) {
  const auto value = values::ParseFrequency(text);
  if (!value || value->negative || value->IsZero()) throw UsageError(std::string(option) + " " + text + ": not a frequency");
  return std::stod(value->digits + "e" + std::to_string(value->exponent));
}

// 3.1831e-9 -> "3.1831n"
std::string WithSuffix(double value) {
  static const std::pair<double, const char*> kScales[] = {{1e12, "t"}, {1e9, "g"}, {1e6, "meg"}, {1e3, "k"}, {1, ""},
                                                           {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"},   {1e-12, "p"}, {1e-15, "f"}};
  for (const auto& [scale, suffix] : kScales) {
    if (std::abs(value) >= scale * 0.9999995 || scale == 1e-15) {
      char text[32];
      std::snprintf(text, sizeof text, "%.5g%s", value / scale, suffix);
      return text;
    }
  }
  return "0";
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string HzText(double hz, int digits = 6) {
  static const std::pair<double, const char*> kScales[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""}};
  for (const auto& [scale, prefix] : kScales) {
    if (hz >= scale * 0.9999995 || scale == 1) {
      char text[40];
      std::snprintf(text, sizeof text, "%.*g %sHz", digits, hz / scale, prefix);
      return text;
    }
  }
  return "";
}

// The record that `ladder` reads for a designed value: eight significant
// digits, printed from the double without a second rounding.
values::EncodedValue Encoded(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.7e", value);
  return values::EncodeValue(text, false);
}

ValueList ListOf(const std::vector<double>& values, std::vector<std::string>& records) {
  std::vector<Real48> reals;
  for (double value : values) {
    const values::EncodedValue encoded = Encoded(value);
    records.push_back(encoded.record);
    reals.push_back(encoded.value);
  }
  return ValueList::Of(reals);
}

struct Options {
  std::string filterClass, response, fc, f1, f2, first = "shunt", directory = ".", series;
  std::string fs, fs1, fs2;  // cauer: stop-band edges
  int order = 0;
  double rippleDb = 0, stopbandDb = 0, selectivity = 0, ohms = 50;
  bool force = false;
};

bool IsCauer(const Options& options) { return options.response == "cauer"; }

Approximation ApproximationFrom(const Options& options) {
  static const std::map<std::string, Response> kResponses = {
      {"butterworth", Response::kButterworth}, {"chebyshev", Response::kChebyshev}, {"bessel", Response::kBessel}};
  if (options.order == 0) throw UsageError("--order is required for " + options.response);
  Approximation approximation;
  approximation.response = kResponses.at(options.response);
  approximation.order = options.order;
  approximation.rippleDb = options.rippleDb;
  const int largest = approximation.response == Response::kBessel ? 10 : 20;
  if (options.order < 1 || options.order > largest) {
    throw UsageError("--order must be 1 to " + std::to_string(largest) + " for " + options.response);
  }
  if (options.stopbandDb > 0 || !options.fs.empty() || !options.fs1.empty() || !options.fs2.empty() ||
      options.selectivity > 0) {
    throw UsageError("--stopband, --fs, --fs1, --fs2 and --selectivity are for cauer");
  }
  if (approximation.response == Response::kChebyshev && !(options.rippleDb > 0)) {
    throw UsageError("chebyshev needs --ripple DB, the pass-band ripple (above 0)");
  }
  return approximation;
}

Band BandFrom(const Options& options, FilterClass filterClass) {
  Band band;
  if (filterClass == FilterClass::kLowPass || filterClass == FilterClass::kHighPass) {
    if (options.fc.empty()) throw UsageError(std::string(ClassWord(filterClass)) + " needs --fc F");
    band.fc = Frequency(options.fc, "--fc");
  } else {
    if (options.f1.empty() || options.f2.empty()) throw UsageError(std::string(ClassWord(filterClass)) + " needs --f1 F --f2 F");
    band.f1 = Frequency(options.f1, "--f1");
    band.f2 = Frequency(options.f2, "--f2");
    if (!(band.f1 < band.f2)) throw UsageError("--f1 must be below --f2");
  }
  return band;
}

Prototype PrototypeFor(const Approximation& approximation) {
  switch (approximation.response) {
    case Response::kButterworth:
      return Butterworth(approximation.order);
    case Response::kChebyshev:
      return Chebyshev(approximation.order, approximation.rippleDb);
    case Response::kBessel:
      return Bessel(approximation.order);
  }
  return {};
}

// Rounds every component to the series; returns the largest deviation of
// the rounded ladder's gain from the exact one over the pass band, in dB.
double RoundToSeries(Design& design, const std::vector<double>& decade) {
  const Design exact = design;
  for (Arm& arm : design.arms) {
    for (Part& part : arm.parts) {
      if (part.henry > 0) part.henry = NearestPreferred(decade, part.henry);
      if (part.farad > 0) part.farad = NearestPreferred(decade, part.farad);
    }
  }
  LayOutLists(design);
  double deviation = 0;
  for (double hz : PassBandFrequencies(design.filterClass, design.band, 2000)) {
    deviation = std::max(deviation, std::abs(GainDb(design, hz) - GainDb(exact, hz)));
  }
  return deviation;
}

void RefuseToReplace(const std::string& directory, bool force) {
  if (force) return;
  for (const char* name : {kCoilFile, kCapacitorFile, kOptionFile, kResistorFile}) {
    struct stat info;
    if (stat((directory + "/" + name).c_str(), &info) == 0) {
      throw std::runtime_error(directory + "/" + name + " exists; --force replaces the value files");
    }
  }
}

std::string ArmWord(const Arm& arm) { return arm.series ? "series" : "shunt"; }

void PrintLadder(const Design& design, const Plan& plan) {
  // In a well-formed ladder the i-th L line carries the i-th coil value and
  // the i-th C line the i-th capacitor value, so each line finds its arm.
  std::vector<size_t> coilArm, capacitorArm;
  for (size_t i = 0; i < design.arms.size(); ++i) {
    for (const Part& part : design.arms[i].parts) {
      if (part.shape != Part::Shape::kCapacitor) coilArm.push_back(i);
      if (part.shape != Part::Shape::kInductor) capacitorArm.push_back(i);
    }
  }
  size_t coils = 0, capacitors = 0;
  std::printf("%-8s %-6s %-6s %-7s %s\n", "element", "node", "node", "arm", "value");
  for (const Section& section : plan.ladder.sections) {
    for (const ElementLine& line : section) {
      const bool coil = line.letter == 'L';
      const Arm& arm = design.arms[coil ? coilArm[coils] : capacitorArm[capacitors]];
      const double value = coil ? design.coils[coils++] : design.capacitors[capacitors++];
      const std::string name = std::string(1, line.letter) + FormatInt(line.index);
      std::printf("%-8s %-6d %-6d %-7s %s%s\n", name.c_str(), line.nodeA, line.nodeB, ArmWord(arm).c_str(),
                  WithSuffix(value).c_str(), coil ? "H" : "F");
    }
  }
  if (coils != design.coils.size() || capacitors != design.capacitors.size()) {
    throw std::logic_error("the writer would pass over designed values");
  }
}

// The prototype a response gives, as arms, with what the heading says of it.
struct Prepared {
  std::vector<Arm> arms;
  double loadOhms = 0;
  int approximationCode = 1;
  std::string heading;
  std::vector<std::string> notes;
};

Prepared PrepareAllPole(const Options& options, const std::string& classWord) {
  const Approximation approximation = ApproximationFrom(options);
  const Prototype prototype = PrototypeFor(approximation);
  const bool seriesFirst = options.first == "series";
  Prepared prepared;
  prepared.arms = PrototypeArms(prototype, seriesFirst);
  prepared.loadOhms = LoadOhms(prototype, seriesFirst, options.ohms);
  prepared.approximationCode = approximation.response == Response::kChebyshev ? 2 : 1;
  prepared.heading = classWord + " " + options.response + ", order " + std::to_string(options.order);
  if (approximation.response == Response::kChebyshev) prepared.heading += ", ripple " + Number(options.rippleDb) + " dB";
  return prepared;
}

// The frequencies, in Hz, at which the prototype frequency is +-w (one for
// low- and high-pass, two for the band classes).
std::vector<double> FrequenciesOf(FilterClass filterClass, const Band& band, double w) {
  const double f0Squared = band.f1 * band.f2, b = band.f2 - band.f1;
  switch (filterClass) {
    case FilterClass::kLowPass:
      return {w * band.fc};
    case FilterClass::kHighPass:
      return {band.fc / w};
    case FilterClass::kBandPass: {
      const double root = std::sqrt(w * w * b * b + 4 * f0Squared);
      return {(root - w * b) / 2, (root + w * b) / 2};
    }
    case FilterClass::kBandStop: {
      const double root = std::sqrt(b * b + 4 * w * w * f0Squared);
      return {(root - b) / (2 * w), (root + b) / (2 * w)};
    }
  }
  return {};
}

// The stop-band edge the user gave, as a selectivity; 0 when none was given.
double SelectivityOf(const Options& options, FilterClass filterClass, const Band& band) {
  if (options.selectivity > 0) return options.selectivity;
  std::vector<double> edges;
  for (const auto& [text, name] : {std::pair{options.fs, "--fs"}, {options.fs1, "--fs1"}, {options.fs2, "--fs2"}}) {
    if (!text.empty()) edges.push_back(Frequency(text, name));
  }
  if (edges.empty()) return 0;
  double selectivity = 1e300;
  for (double edge : edges) selectivity = std::min(selectivity, std::abs(PrototypeFrequency(filterClass, band, edge)));
  if (!(selectivity > 1)) throw UsageError("the stop-band edge must lie beyond the ripple band");
  return selectivity;
}

std::string HzList(const std::vector<double>& frequencies, int digits) {
  std::string text;
  for (double hz : frequencies) text += (text.empty() ? "" : ", ") + HzText(hz, digits);
  return text;
}

Prepared PrepareCauer(const Options& options, FilterClass filterClass, const Band& band) {
  if (!(options.rippleDb > 0)) throw UsageError("cauer needs --ripple DB, the pass-band ripple (above 0)");
  EllipticTarget target{options.order, options.rippleDb, SelectivityOf(options, filterClass, band)};
  const bool haveOrder = options.order > 0, haveStopband = options.stopbandDb > 0, haveEdge = target.selectivity > 0;
  if (haveOrder + haveStopband + haveEdge != 2) {
    throw UsageError("cauer takes two of --order, --stopband and the stop-band edge (--fs, --fs1/--fs2 or --selectivity)");
  }
  if (haveOrder && (options.order % 2 == 0 || options.order < 3 || options.order > 15)) {
    throw UsageError("cauer orders are odd, 3 to 15: an even order cannot be equally terminated");
  }
  if (haveStopband && !(options.stopbandDb > options.rippleDb)) throw UsageError("--stopband must exceed --ripple");
  if (!haveOrder) target.order = MinimumOddOrder(target.rippleDb, options.stopbandDb, target.selectivity);
  if (!haveEdge) target.selectivity = SelectivityFor(target.order, target.rippleDb, options.stopbandDb);
  if (target.order > 15) throw UsageError("that needs order " + std::to_string(target.order) + "; cauer goes to 15");
  const EllipticLadder ladder = SynthesiseElliptic(target);

  Prepared prepared;
  prepared.approximationCode = 3;
  prepared.loadOhms = options.ohms;  // odd orders are equally terminated
  const bool seriesFirst = options.first == "series";
  const size_t shunts = ladder.shuntC.size();
  for (size_t i = 0; i < shunts; ++i) {
    // Shunt first: C to ground, then L parallel to C in the main line. Series
    // first is the dual: L in the main line, then L in series with C to ground.
    const double c = static_cast<double>(ladder.shuntC[i]);
    prepared.arms.push_back(seriesFirst ? Arm{true, false, {{Part::Shape::kInductor, c, 0}}}
                                        : Arm{false, false, {{Part::Shape::kCapacitor, 0, c}}});
    if (i + 1 == shunts) break;
    const double l = static_cast<double>(ladder.armL[i]), tank = static_cast<double>(ladder.armC[i]);
    prepared.arms.push_back(seriesFirst
                                ? Arm{false, false, {{Part::Shape::kInductor, tank, 0}, {Part::Shape::kCapacitor, 0, l}}}
                                : Arm{true, true, {{Part::Shape::kInductor, l, 0}, {Part::Shape::kCapacitor, 0, tank}}});
  }
  const std::string word = ClassWord(filterClass);
  prepared.heading = word + " cauer, order " + std::to_string(target.order) + ", ripple " + Number(options.rippleDb) + " dB";
  const double achieved = static_cast<double>(AchievedStopbandDb(target));
  prepared.notes.push_back("stop band: at least " + Number(achieved) + " dB from " +
                           HzList(FrequenciesOf(filterClass, band, static_cast<double>(target.selectivity)), 9) +
                           " (selectivity " + Number(static_cast<double>(target.selectivity)) + ")");
  std::vector<double> zeros;
  for (long double w : ladder.zeros) {
    for (double hz : FrequenciesOf(filterClass, band, static_cast<double>(w))) zeros.push_back(hz);
  }
  std::sort(zeros.begin(), zeros.end());
  prepared.notes.push_back("transmission zeros: " + HzList(zeros, 9));
  return prepared;
}

int Run(const Options& options) {
  static const std::map<std::string, FilterClass> kClasses = {{"lowpass", FilterClass::kLowPass},
                                                              {"highpass", FilterClass::kHighPass},
                                                              {"bandpass", FilterClass::kBandPass},
                                                              {"bandstop", FilterClass::kBandStop}};
  const FilterClass filterClass = kClasses.at(options.filterClass);
  const Band band = BandFrom(options, filterClass);
  if (!(options.ohms > 0)) throw UsageError("--r must be above 0 ohms");
  const bool seriesFirst = options.first == "series";
  const Prepared prepared = IsCauer(options) ? PrepareCauer(options, filterClass, band)
                                             : PrepareAllPole(options, ClassWord(filterClass));

  Design design = Realise(prepared.arms, prepared.loadOhms, filterClass, band, options.ohms, seriesFirst,
                          prepared.approximationCode);
  std::optional<double> deviation;
  if (!options.series.empty()) deviation = RoundToSeries(design, *PreferredNumbers(options.series));

  std::map<std::string, std::vector<std::string>> records;
  ValueLists lists;
  lists.coils = ListOf(design.coils, records[kCoilFile]);
  lists.capacitors = ListOf(design.capacitors, records[kCapacitorFile]);
  lists.options = ListOf({static_cast<double>(filterClass), static_cast<double>(design.approximationCode),
                          seriesFirst ? 1.0 : 0.0},
                         records[kOptionFile]);
  lists.resistors = ListOf({design.sourceOhms, design.loadOhms}, records[kResistorFile]);
  // The very checks `ladder` makes: a design it would refuse is never written.
  const Plan plan = MakePlan(lists);

  RefuseToReplace(options.directory, options.force);
  std::printf("%s\n", prepared.heading.c_str());
  PrintLadder(design, plan);
  std::printf("source R0 %s ohm, load R2 %s ohm, output node %d\n", WithSuffix(design.sourceOhms).c_str(),
              WithSuffix(design.loadOhms).c_str(), plan.ladder.outputNode);
  if (band.fc > 0) std::printf("cut-off %s\n", HzText(band.fc).c_str());
  if (band.f1 > 0) {
    std::printf("band edges %s and %s, centre %s\n", HzText(band.f1).c_str(), HzText(band.f2).c_str(),
                HzText(std::sqrt(band.f1 * band.f2)).c_str());
  }
  for (const std::string& note : prepared.notes) std::printf("%s\n", note.c_str());
  if (deviation) {
    std::printf("rounded to %s: the gain departs from the exact design by at most %.4f dB in the pass band\n",
                options.series.c_str(), *deviation);
  }
  for (double edge : {band.fc, band.f1, band.f2}) {
    if (edge > 0 && (edge < 5 || edge > 1e8)) {
      std::fprintf(stderr, "%s: warning: %s lies outside the netlist's sweep, 5 Hz to 100 MHz\n", kProgram,
                   HzText(edge).c_str());
    }
  }
  std::error_code created;
  std::filesystem::create_directories(options.directory, created);
  for (const auto& [name, fileRecords] : records) {
    values::WriteFileAtomically(options.directory + "/" + name, values::ValueFileBytes(fileRecords));
  }
  std::printf("wrote %s/{civk,kond,volby,odp}.dat\n", options.directory.c_str());
  return 0;
}

}  // namespace
}  // namespace ladder::design

int main(int argc, char** argv) {
  using namespace ladder::design;
  CLI::App app{
      "Designs an LC ladder filter and writes the value files civk.dat, kond.dat, volby.dat and odp.dat that "
      "ladder turns into a netlist. The cut-off is the -3 dB point of the transducer gain for butterworth and "
      "bessel, and the edge of the ripple band for chebyshev; band edges are --f1 and --f2 with the centre at "
      "their geometric mean. cauer (elliptic) takes --ripple and two of --order, --stopband and the stop-band edge, "
      "and computes the third; its fc, f1 and f2 are the ripple-band edges too. Cauer ladders use the trap writers."};
  app.footer(
      "Examples:\n"
      "  ladder-design lowpass chebyshev --order 5 --ripple 0.5 --fc 10meg\n"
      "  ladder-design highpass butterworth --order 3 --fc 1MHz --first series\n"
      "  ladder-design bandpass bessel --order 4 --f1 4meg --f2 6meg -C filters/bp\n"
      "  ladder-design bandstop butterworth --order 3 --f1 900k --f2 1.1meg --series E24\n"
      "  ladder-design lowpass cauer --order 5 --ripple 0.5 --stopband 50 --fc 1meg\n"
      "  ladder-design bandpass cauer --ripple 0.5 --stopband 50 --f1 5meg --f2 7meg --fs1 4.5meg --fs2 7.8meg");
  Options options;
  app.add_option("CLASS", options.filterClass, "lowpass, highpass, bandpass or bandstop")
      ->required()
      ->check(CLI::IsMember({"lowpass", "highpass", "bandpass", "bandstop"}));
  app.add_option("RESPONSE", options.response, "butterworth, chebyshev or bessel")
      ->required()
      ->check(CLI::IsMember({"butterworth", "chebyshev", "bessel", "cauer"}));
  app.add_option("--order", options.order, "the order, 1 to 20 (bessel 1 to 10; cauer odd, 3 to 15)");
  app.add_option("--ripple", options.rippleDb, "chebyshev and cauer: the pass-band ripple in dB (Amax)");
  app.add_option("--stopband", options.stopbandDb, "cauer: the least stop-band attenuation in dB (Amin)");
  app.add_option("--fs", options.fs, "cauer, low- and high-pass: the stop-band edge");
  app.add_option("--fs1", options.fs1, "cauer, band-pass and band-stop: the lower stop-band edge");
  app.add_option("--fs2", options.fs2, "cauer, band-pass and band-stop: the upper stop-band edge");
  app.add_option("--selectivity", options.selectivity, "cauer: the stop-band edge as a multiple of the ripple band's");
  app.add_option("--fc", options.fc, "low- and high-pass: the cut-off frequency (10meg, 1.5k, 1MHz)");
  app.add_option("--f1", options.f1, "band-pass and band-stop: the lower band edge");
  app.add_option("--f2", options.f2, "band-pass and band-stop: the upper band edge");
  app.add_option("--r", options.ohms, "the source resistance in ohms (default 50); the load follows from the design");
  app.add_option("--first", options.first, "which arm the ladder opens with (default shunt)")
      ->check(CLI::IsMember({"series", "shunt"}));
  app.add_option("-C", options.directory, "where to write the value files, made if missing (default: the current directory)");
  app.add_flag("--force", options.force, "replace existing value files");
  app.add_option("--series", options.series, "round every component to E6, E12, E24, E48, E96 or E192")
      ->check(CLI::IsMember({"E6", "E12", "E24", "E48", "E96", "E192"}));
  if (const auto status = ladder::companion::ParseCommandLine(app, argc, argv)) return *status;
  try {
    return Run(options);
  } catch (const UsageError& error) {
    std::cerr << kProgram << ": " << error.what() << "\n";
    return ladder::companion::kBadUsage;
  } catch (const std::exception& error) {
    std::cerr << kProgram << ": " << error.what() << "\n";
    return 1;
  }
}
