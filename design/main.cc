// ladder-design: computes the component values of an LC ladder filter and
// writes the four value files that `ladder` turns into its netlist.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>

#include "design/analysis.h"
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

std::string HzText(double hz) {
  static const std::pair<double, const char*> kScales[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""}};
  for (const auto& [scale, prefix] : kScales) {
    if (hz >= scale * 0.9999995 || scale == 1) {
      char text[32];
      std::snprintf(text, sizeof text, "%.6g %sHz", hz / scale, prefix);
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
  int order = 0;
  double rippleDb = 0, ohms = 50;
  bool force = false;
};

Approximation ApproximationFrom(const Options& options) {
  static const std::map<std::string, Response> kResponses = {
      {"butterworth", Response::kButterworth}, {"chebyshev", Response::kChebyshev}, {"bessel", Response::kBessel}};
  Approximation approximation;
  approximation.response = kResponses.at(options.response);
  approximation.order = options.order;
  approximation.rippleDb = options.rippleDb;
  const int largest = approximation.response == Response::kBessel ? 10 : 20;
  if (options.order < 1 || options.order > largest) {
    throw UsageError("--order must be 1 to " + std::to_string(largest) + " for " + options.response);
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
    if (arm.henry > 0) arm.henry = NearestPreferred(decade, arm.henry);
    if (arm.farad > 0) arm.farad = NearestPreferred(decade, arm.farad);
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
    if (design.arms[i].shape != Arm::Shape::kCapacitor) coilArm.push_back(i);
    if (design.arms[i].shape != Arm::Shape::kInductor) capacitorArm.push_back(i);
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

int Run(const Options& options) {
  static const std::map<std::string, FilterClass> kClasses = {{"lowpass", FilterClass::kLowPass},
                                                              {"highpass", FilterClass::kHighPass},
                                                              {"bandpass", FilterClass::kBandPass},
                                                              {"bandstop", FilterClass::kBandStop}};
  const FilterClass filterClass = kClasses.at(options.filterClass);
  const Approximation approximation = ApproximationFrom(options);
  const Band band = BandFrom(options, filterClass);
  if (!(options.ohms > 0)) throw UsageError("--r must be above 0 ohms");
  const bool seriesFirst = options.first == "series";

  Design design = Realise(PrototypeFor(approximation), filterClass, band, options.ohms, seriesFirst,
                          approximation.response == Response::kChebyshev ? 2 : 1);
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
  std::printf("%s %s, order %d", ClassWord(filterClass), options.response.c_str(), options.order);
  if (approximation.response == Response::kChebyshev) std::printf(", ripple %g dB", options.rippleDb);
  std::printf("\n");
  PrintLadder(design, plan);
  std::printf("source R0 %s ohm, load R2 %s ohm, output node %d\n", WithSuffix(design.sourceOhms).c_str(),
              WithSuffix(design.loadOhms).c_str(), plan.ladder.outputNode);
  if (band.fc > 0) std::printf("cut-off %s\n", HzText(band.fc).c_str());
  if (band.f1 > 0) {
    std::printf("band edges %s and %s, centre %s\n", HzText(band.f1).c_str(), HzText(band.f2).c_str(),
                HzText(std::sqrt(band.f1 * band.f2)).c_str());
  }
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
      "their geometric mean."};
  app.footer(
      "Examples:\n"
      "  ladder-design lowpass chebyshev --order 5 --ripple 0.5 --fc 10meg\n"
      "  ladder-design highpass butterworth --order 3 --fc 1MHz --first series\n"
      "  ladder-design bandpass bessel --order 4 --f1 4meg --f2 6meg -C filters/bp\n"
      "  ladder-design bandstop butterworth --order 3 --f1 900k --f2 1.1meg --series E24");
  Options options;
  app.add_option("CLASS", options.filterClass, "lowpass, highpass, bandpass or bandstop")
      ->required()
      ->check(CLI::IsMember({"lowpass", "highpass", "bandpass", "bandstop"}));
  app.add_option("RESPONSE", options.response, "butterworth, chebyshev or bessel")
      ->required()
      ->check(CLI::IsMember({"butterworth", "chebyshev", "bessel"}));
  app.add_option("--order", options.order, "the order, 1 to 20 (bessel 1 to 10)")->required();
  app.add_option("--ripple", options.rippleDb, "chebyshev: the pass-band ripple in dB");
  app.add_option("--fc", options.fc, "low- and high-pass: the cut-off frequency (10meg, 1.5k, 1MHz)");
  app.add_option("--f1", options.f1, "band-pass and band-stop: the lower band edge");
  app.add_option("--f2", options.f2, "band-pass and band-stop: the upper band edge");
  app.add_option("--r", options.ohms, "the source resistance in ohms (default 50); the load follows from the design");
  app.add_option("--first", options.first, "which arm the ladder opens with (default shunt)")
      ->check(CLI::IsMember({"series", "shunt"}));
  app.add_option("-C", options.directory, "where to write the value files (default: the current directory)");
  app.add_flag("--force", options.force, "replace existing value files");
  app.add_option("--series", options.series, "round every component to E6, E12, E24, E48, E96 or E192")
      ->check(CLI::IsMember({"E6", "E12", "E24", "E48", "E96", "E192"}));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return 2;
  }
  try {
    return Run(options);
  } catch (const UsageError& error) {
    std::cerr << kProgram << ": " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << kProgram << ": " << error.what() << "\n";
    return 1;
  }
}
