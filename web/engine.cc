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

// The ladder of `plan` at `hz`.
ladder::sim::TwoPort TwoPortOf(const ladder::Plan& plan, const ladder::analysis::PartQ& q,
                               const std::vector<double>& hz) {
  const ladder::analysis::TwoPortModel model = ladder::analysis::ModelOfPlan(plan);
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

std::string Analysis(double fromHz, double toHz, int points, const ladder::analysis::PartQ& q) {
  const ladder::sim::TwoPort ports = TwoPortOf(PlanHere(), q, Frequencies(fromHz, toHz, points));
  std::vector<double> s21, s11;
  for (size_t i = 0; i < ports.hz.size(); ++i) {
    s21.push_back(ladder::sim::Db(ports.s21[i]));
    s11.push_back(std::max(kReflectionFloorDb, ladder::sim::Db(ports.s11[i])));
  }
  return JsonText({{"hz", ports.hz}, {"s21", s21}, {"s11", s11}, {"delay", ports.groupDelay}});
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
EMSCRIPTEN_KEEPALIVE const char* LadderResponse(double fromHz, double toHz, int points, const char* coilQ,
                                                const char* capacitorQ, double qHz) {
  try {
    response = Analysis(fromHz, toHz, points, {QOf(coilQ, "--q-l"), QOf(capacitorQ, "--q-c"), qHz});
  } catch (const ladder::companion::UsageError& error) {
    response = JsonText({{"error", error.what()}});
  } catch (const std::exception&) {  // the page asks only after the core has read the files
    response = "{\"error\":\"the ladder cannot be analysed\"}";
  }
  return response.c_str();
}

// The same analysis as files beside the value files: "ladder.s2p" (a
// Touchstone two-port) and "ladder.csv" (ladder-sim's columns); 0 when
// written.
EMSCRIPTEN_KEEPALIVE int LadderTwoPortFiles(double fromHz, double toHz, int points, const char* coilQ,
                                            const char* capacitorQ, double qHz) {
  try {
    const ladder::Plan plan = PlanHere();
    const ladder::analysis::PartQ q{QOf(coilQ, "--q-l"), QOf(capacitorQ, "--q-c"), qHz};
    const ladder::sim::TwoPort ports = TwoPortOf(plan, q, Frequencies(fromHz, toHz, points));
    const std::string losses = q.coil > 0 || q.capacitor > 0
                                   ? "coil Q " + ladder::companion::Number(q.coil) + ", capacitor Q " +
                                         ladder::companion::Number(q.capacitor) + " at " +
                                         ladder::companion::Number(q.hz) + " Hz (0: lossless)"
                                   : std::string("lossless parts");
    size_t leftOut = 0;
    ladder::companion::WriteFilesAtomically(
        {{"ladder.s2p", ladder::sim::TouchstoneText(ports, ladder::analysis::ExactDouble(plan.sourceResistance),
                                                    ladder::analysis::ExactDouble(plan.loadResistance),
                                                    "the ladder of vysledek.cir, analysed in the ladder page (" +
                                                        losses + ")")},
         {"ladder.csv", ladder::sim::CsvText(ports, leftOut)}},
        ladder::companion::Replace::kNever);
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

}  // extern "C"
