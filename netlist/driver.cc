// ladder: reads the value files of the current directory and writes the
// netlist "vysledek.cir". Silent on success; arguments are ignored, except
// that --help, -h and --version (and on Windows /?, its own way of asking)
// answer and touch no file.
#include <cstdio>
#include <cstring>

#include "input/node_memory.h"
#include "ladder_version.h"
#include "netlist/job.h"
#include "runtime/platform.h"
#include "runtime/stop.h"

namespace {

constexpr char kHelp[] =
    "Usage: ladder\n"
    "Reads the value files civk.dat (coils), kond.dat (capacitors), volby.dat (option codes)\n"
    "and odp.dat (source and load resistance) from the current directory and writes the\n"
    "SPICE netlist vysledek.cir, which charts the filter's attenuation from 5 Hz to 100 MHz.\n"
    "Prints nothing when all goes well. A stop prints \"Runtime error NNN at UUUU:SSSS.\" on\n"
    "standard output, one plain line on standard error, and ends with status NNN.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
#ifdef _WIN32
    "See docs\\ladder.md (beside the bin folder of the programs) for the value-file format,\n"
    "the option codes and the error numbers.\n";
#else
    "See ladder(1) for the value-file format, the option codes and the error numbers.\n";
#endif

// The ways of asking for the help text: on Windows /? too, which its own
// programs answer (elsewhere it is a path, and ignored as every argument is).
#ifdef _WIN32
constexpr const char* kHelpFlags[] = {"--help", "-h", "/?"};
#else
constexpr const char* kHelpFlags[] = {"--help", "-h"};
#endif

// The first of the help flags and --version among the arguments, or nullptr.
const char* InformationAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) return "--version";
    for (const char* flag : kHelpFlags) {
      if (std::strcmp(argv[i], flag) == 0) return flag;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ladder;
  platform::BinaryStandardStreams();  // the message line ends in CR LF, as the original's did
  if (const char* flag = InformationAsked(argc, argv)) {
    std::fputs(std::strcmp(flag, "--version") == 0 ? "ladder " LADDER_VERSION "\n" : kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  PlaceLongListsInHugePages();  // the core keeps its lists to the end
  InstallBreakHandler();
  platform::ReportFileSizeLimitAsError();  // the write fails (101), not the process
  platform::ReportClosedPipeAsError();     // a closed stdout loses the message line, not the stderr line or the status
  return ladder::MakeNetlistHere();
}
