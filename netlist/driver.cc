// ladder: reads the value files of the current directory and writes the
// netlist "vysledek.cir". No arguments; silent on success.
#include <csignal>
#include <new>

#include "input/value_files.h"
#include "netlist/frame.h"
#include "netlist/plan.h"
#include "runtime/stop.h"

int main() {
  using namespace ladder;
  InstallBreakHandler();
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit fails the write (101), not the process
  try {
    const ValueLists lists = ReadValueFiles();
    const Plan plan = MakePlan(lists);
    BufferedTextFile netlist;
    WriteNetlist(plan, netlist);
    return 0;
  } catch (const RunTimeError& stop) {
    return ReportStop(stop, "ladder");
  } catch (const std::bad_alloc&) {
    ReleaseMemoryReserve();
    return ReportStop(RunTimeError(error::kOutOfMemory, {unit::kChecks, 0x0005}, "memory",
                                   "no memory is left for the netlist's plan"),
                      "ladder");
  }
}
