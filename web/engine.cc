// The page's engine: the designer's command line, the core's job and the
// analysis of the ladder as written, compiled to WebAssembly and run in the
// page's worker. The worker gives each call a fresh folder of the module's
// in-memory file system as the current directory, and reads the files and
// the two streams from there: the bytes are those of the command line.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <exception>
#include <numbers>
#include <string>

#include "design/command.h"
#include "design/netlist_response.h"
#include "input/value_files.h"
#include "netlist/job.h"
#include "netlist/plan.h"

namespace {

// The relative step of the central difference that gives the group delay:
// small beside the narrowest band the designer makes (a Q of some 10^4), and
// far above double's rounding of the phase (1e-16 / 1e-7 leaves 9 digits).
constexpr double kDelayStep = 1e-7;

// Below this the reflection of a lossless ladder (1 - |S21|^2) is rounding.
constexpr double kReflectionFloorDb = -200;

// The module starts with a umask of 0777, which would give every file it
// writes no permission at all; a user's usual one instead.
constexpr mode_t kUsualUmask = 022;

std::string response;  // the last analysis, which the worker reads before the next call

void AppendNumber(std::string& text, double value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.10g", value);
  text += digits;
}

void AppendArray(std::string& text, const char* name, const std::vector<double>& values) {
  text += '"';
  text += name;
  text += "\":[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) text += ',';
    AppendNumber(text, values[i]);
  }
  text += ']';
}

// The group delay -d(arg S21)/d(omega), from the phase turned between two
// nearby frequencies (the ratio's argument needs no unwrapping).
double GroupDelay(const ladder::design::NetlistResponse& ladder, double hz) {
  const std::complex<double> below = ladder.Transmission(hz * (1 - kDelayStep));
  const std::complex<double> above = ladder.Transmission(hz * (1 + kDelayStep));
  return -std::arg(above / below) / (2 * std::numbers::pi * hz * 2 * kDelayStep);
}

std::string Analysis(double fromHz, double toHz, int points) {
  const ladder::design::NetlistResponse ladder(ladder::MakePlan(ladder::ReadValueFiles()));
  std::vector<double> hz, s21, s11, delay;
  for (int i = 0; i < points; ++i) {
    const double f = fromHz * std::pow(toHz / fromHz, points == 1 ? 0.0 : double(i) / (points - 1));
    const double power = std::norm(ladder.Transmission(f));
    hz.push_back(f);
    s21.push_back(10 * std::log10(power));
    s11.push_back(power >= 1 ? kReflectionFloorDb : std::max(kReflectionFloorDb, 10 * std::log10(1 - power)));
    delay.push_back(GroupDelay(ladder, f));
  }
  std::string text = "{";
  AppendArray(text, "hz", hz);
  text += ',';
  AppendArray(text, "s21", s21);
  text += ',';
  AppendArray(text, "s11", s11);
  text += ',';
  AppendArray(text, "delay", delay);
  text += '}';
  return text;
}

}  // namespace

extern "C" {

// ladder-design with these arguments (argv[0] the program's name) in the
// current directory: its exit status.
EMSCRIPTEN_KEEPALIVE int LadderDesign(int argc, char** argv) {
  umask(kUsualUmask);
  const int status = ladder::design::RunDesignCommand(argc, argv);
  std::fflush(nullptr);
  return status;
}

// ladder in the current directory: its exit status.
EMSCRIPTEN_KEEPALIVE int LadderNetlist() {
  umask(kUsualUmask);
  const int status = ladder::MakeNetlistHere();
  std::fflush(nullptr);
  return status;
}

// The response of the ladder that the current directory's value files
// describe, as JSON: S21 and S11 in dB and the group delay in seconds at
// `points` log-spaced frequencies; {"error": ...} when they cannot be read.
EMSCRIPTEN_KEEPALIVE const char* LadderResponse(double fromHz, double toHz, int points) {
  try {
    response = Analysis(fromHz, toHz, points);
  } catch (const std::exception&) {  // the page asks only after the core has read the files
    response = "{\"error\":\"the ladder cannot be analysed\"}";
  }
  return response.c_str();
}

}  // extern "C"
