#include "netlist/job.h"

#include <new>

#include "input/value_files.h"
#include "netlist/frame.h"
#include "netlist/plan.h"
#include "runtime/directory_lock.h"
#include "runtime/stop.h"
#include "runtime/temporary_files.h"

namespace ladder {
namespace {

constexpr char kProgram[] = "ladder";  // names the stderr line

// The driver's own places in a stop's location.
constexpr Location kLockPlace = {unit::kDriver, 0x0001};
constexpr Location kStartMemoryPlace = {unit::kDriver, 0x0002};

}  // namespace

int MakeNetlistHere() {
  if (!TakeMemoryReserve()) return ReportNoMemoryAtStart(kStartMemoryPlace, kProgram);
  try {
    const DirectoryLock lock(".", DirectoryLockWaitMilliseconds());
    if (lock.outcome() == DirectoryLock::Outcome::kBusy) {
      RunTimeErrorStop(error::kAccessDenied, kLockPlace, "the current directory", "in use by another run");
    }
    // No live run can own a private netlist here while the lock is held:
    // one left by a run that was killed goes, silently, as the run's own
    // would have.
    if (lock.outcome() == DirectoryLock::Outcome::kHeld) RemoveStaleTemporariesBeside(kNetlistFile);
    const ValueLists lists = ReadValueFiles();
    const Plan plan = MakePlan(lists, PlannedLines::kCheckedOnly);
    BufferedTextFile netlist;
    WriteNetlist(plan, netlist);
    return 0;
  } catch (const RunTimeError& stop) {
    return ReportStop(stop, kProgram);
  } catch (const std::bad_alloc&) {
    ReleaseMemoryReserve();
    return ReportStop(RunTimeError(error::kOutOfMemory, {unit::kChecks, 0x0005}, "memory",
                                   "no memory is left for the netlist's plan"),
                      kProgram);
  }
}

}  // namespace ladder
