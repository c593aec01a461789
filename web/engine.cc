// The page's engine: the designer's command line, the core's job and the
// analysis of the ladder as written, compiled to WebAssembly and run in the
// page's worker. The worker gives each call a fresh folder of the module's
// in-memory file system as the current directory, and reads the files and
// the two streams from there: the bytes are those of the command line.
#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "analysis/nodal_response.h"
#include "companion/atomic_file.h"
#include "companion/number_reader.h"
#include "companion/readable.h"
#include "companion/usage_error.h"
#include "design/command.h"
#include "input/value_files.h"
#include "netlist/job.h"
#include "netlist/plan.h"
#include "sim/outputs.h"
#include "sim/two_port.h"

namespace {

// The plots' floor for the reflection, which is -inf dB at a reflection zero.
constexpr double kReflectionFloorDb = -200;

// The module starts with a umask of 0777, which would give every file it
// writes no permission at all; a user's usual one instead, set once as the
// module starts.
constexpr mode_t kUsualUmask = 022;
[[maybe_unused]] const mode_t moduleUmask = umask(kUsualUmask);

std::string response;  // the last analysis, which the worker reads before the next call

// The frequencies of a view: `points` log-spaced from `fromHz` to `toHz`.
std::vector<double> Frequencies(double fromHz, double toHz, int points) {
  std::vector<double> hz;
  for (int i = 0; i < points; ++i) {
    hz.push_back(fromHz * std::pow(toHz / fromHz, points == 1 ? 0.0 : double(i) / (points - 1)));
  }
  return hz;
}

// The ladder of the current directory's value files, as written.
ladder::Plan PlanHere() { return ladder::MakePlan(ladder::ReadValueFiles()); }

// The ladder of `model` at `hz`.
ladder::sim::TwoPort TwoPortOf(const ladder::analysis::TwoPortModel& model, const ladder::analysis::PartQ& q,
                               const std::vector<double>& hz) {
  const ladder::analysis::NodalResponse ladder(model, q);
  const double sourceOhms = model.sourceOhms;
  const double loadOhms = model.loadOhms;
  ladder::sim::TwoPort ports;
  for (const double f : hz) {
    const ladder::analysis::NodalResponse::Ports at = ladder.TwoPortAt(f);
    ports.hz.push_back(f);
    ports.s11.push_back(at.s11);
    ports.s21.push_back(at.s21);
    ports.s12.push_back(at.s12);
    ports.s22.push_back(at.s22);
    ports.groupDelay.push_back(ladder.GroupDelay(f));
    // The netlist's own -20 log10 |V(1)/V(out)|, V(1) the source's: S21 =
    // 2 sqrt(R0/R2) V(out)/V(1).
    ports.attenuationDb.push_back(20 * std::log10(std::abs(at.s21) / (2 * std::sqrt(sourceOhms / loadOhms))));
  }
  return ports;
}

// A part's Q as the page's field holds it, read as ladder-sim reads its
// --q-l and --q-c; an empty field is no loss.
double QOf(const char* text, const char* option) {
  if (*text == '\0') return 0;
  double q = 0;
  try {
    q = ladder::companion::ReadNumber(text, ladder::companion::Quantity::kPlain, "");
  } catch (const ladder::companion::UsageError& refusal) {
    throw ladder::companion::UsageError(std::string(option) + ": " + refusal.what());  // as the option's refusal reads
  }
  if (!(q > 0)) throw ladder::companion::UsageError(std::string(option) + ": a Q must be above 0");
  return q;
}

// JSON text; a figure that is no number (a loss of -inf dB at a notch, no
// delay where nothing is transmitted) is null, a gap in the plot.
std::string JsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);  // a message may quote any bytes typed
}

// The curves the page plots, as JSON.
std::string CurvesJson(const ladder::sim::TwoPort& ports) {
  std::vector<double> s21, s11;
  for (size_t i = 0; i < ports.hz.size(); ++i) {
    s21.push_back(ladder::sim::Db(ports.s21[i]));
    s11.push_back(std::max(kReflectionFloorDb, ladder::sim::Db(ports.s11[i])));
  }
  return JsonText({{"hz", ports.hz}, {"s21", s21}, {"s11", s11}, {"delay", ports.groupDelay}});
}

std::string LossesText(const ladder::analysis::PartQ& q) {
  if (!q.Any()) return "lossless parts";
  return "coil Q " + ladder::companion::Number(q.coil) + ", capacitor Q " + ladder::companion::Number(q.capacitor) +
         " at " + ladder::companion::Number(q.hz) + " Hz (0: lossless)";
}

// "ladder.s2p" and "ladder.csv" beside the value files. The Touchstone
// file is version 1.1, which every RF tool reads: with unequal
// terminations, the ladder as a network analyser of R0 measures it (both
// ports referred to R0), as ladder-sim writes it by default.
void WriteTwoPortFiles(const ladder::analysis::TwoPortModel& model, const ladder::analysis::PartQ& q,
                       const std::vector<double>& hz, const ladder::sim::TwoPort& asWritten) {
  const bool renormalise = model.loadOhms != model.sourceOhms;
  ladder::analysis::TwoPortModel measured = model;
  measured.loadOhms = model.sourceOhms;
  std::string comment = "the ladder of vysledek.cir, analysed in the ladder page (" + LossesText(q) + ")\nport 1 R0 = " +
                        ladder::companion::Number(model.sourceOhms) + " ohm, port 2 R2 = " +
                        ladder::companion::Number(model.loadOhms) + " ohm";
  if (renormalise) {
    comment += "\nrenormalised: both ports referred to " + ladder::companion::Number(model.sourceOhms) +
               " ohm, as a network analyser of that impedance measures the ladder (ladder-sim --s2p-version 2.0 "
               "refers port 2 to its own load)";
  }
  const ladder::sim::TwoPort ports = renormalise ? TwoPortOf(measured, q, hz) : asWritten;
  size_t leftOut = 0;
  ladder::companion::WriteFilesAtomically(
      {{"ladder.s2p", ladder::sim::TouchstoneText(ports, measured.sourceOhms, measured.loadOhms, comment)},
       {"ladder.csv", ladder::sim::CsvText(asWritten, leftOut)}},
      ladder::companion::Replace::kNever);
}

// The curves of the current directory's ladder, and with `files` its
// Touchstone file and CSV, from one analysis.
std::string Analysis(double fromHz, double toHz, int points, const ladder::analysis::PartQ& q, bool files) {
  const ladder::analysis::TwoPortModel model = ladder::analysis::ModelOfPlan(PlanHere());
  const std::vector<double> hz = Frequencies(fromHz, toHz, points);
  const ladder::sim::TwoPort ports = TwoPortOf(model, q, hz);
  if (files) WriteTwoPortFiles(model, q, hz, ports);
  return CurvesJson(ports);
}

}  // namespace

extern "C" {

// ladder-design with these arguments (argv[0] the program's name) in the
// current directory: its exit status.
EMSCRIPTEN_KEEPALIVE int LadderDesign(int argc, char** argv) {
  const int status = ladder::design::RunDesignCommand(argc, argv);
  std::fflush(nullptr);
  return status;
}

// ladder in the current directory: its exit status.
EMSCRIPTEN_KEEPALIVE int LadderNetlist() {
  const int status = ladder::MakeNetlistHere();
  std::fflush(nullptr);
  return status;
}

// The response of the ladder that the current directory's value files
// describe, its coils and capacitors of the Qs typed (empty: lossless) at
// `qHz`, as JSON: S21 and S11 in dB and the group delay in seconds at
// `points` log-spaced frequencies; {"error": ...} with the refusal of a Q.
// With `files` not 0, the same analysis also as "ladder.s2p" (a Touchstone
// two-port) and "ladder.csv" (ladder-sim's columns) beside the value files.
EMSCRIPTEN_KEEPALIVE const char* LadderResponse(double fromHz, double toHz, int points, const char* coilQ,
                                                const char* capacitorQ, double qHz, int files) {
  try {
    response = Analysis(fromHz, toHz, points, {QOf(coilQ, "--q-l"), QOf(capacitorQ, "--q-c"), qHz}, files != 0);
  } catch (const ladder::companion::UsageError& error) {
    response = JsonText({{"error", error.what()}});
  } catch (const std::exception&) {  // the page asks only after the core has read the files
    response = "{\"error\":\"the ladder cannot be analysed\"}";
  }
  return response.c_str();
}

}  // extern "C"
