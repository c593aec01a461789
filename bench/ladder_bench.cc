// A whole run on a plain ladder of 16,000 sections: read, plan, write.
#include <benchmark/benchmark.h>

#include "bench/bench_files.h"
#include "input/value_files.h"
#include "netlist/frame.h"
#include "netlist/plan.h"

namespace ladder {
namespace {

// Arg 0: the netlist made privately and put in place whole, as ladder
// writes it; 1: written in place and reopened for every section, as the
// original did, for the system calls that saves.
void BM_PlainLadderRun(benchmark::State& state) {
  const Replacement replacement = state.range(0) == 0 ? Replacement::kWhole : Replacement::kInPlace;
  bench::ScratchDir dir;
  const int sections = 16000;
  bench::WriteNumberedValueFile(kCoilFile, sections, 100000);
  bench::WriteNumberedValueFile(kCapacitorFile, sections, 300000);
  bench::WriteValueFileOf(kOptionFile, " 1.0000000E+000\n 1.0000000E+000\n 1.0000000E+000\n");
  bench::WriteValueFileOf(kResistorFile, " 5.0000000E+001\n 5.0000000E+001\n");
  long requests = 0;
  for (auto _ : state) {
    const ValueLists lists = ReadValueFiles();
    const Plan plan = MakePlan(lists);
    BufferedTextFile netlist;
    WriteNetlist(plan, netlist, replacement);
    requests = netlist.systemRequests;
  }
  state.counters["sections"] = sections;
  // Requests to the system for the netlist, per section: in place, an open,
  // a size query, a read of the last 128 bytes, the writes and a close; made
  // whole, the writes alone.
  state.counters["netlist_requests_per_section"] = static_cast<double>(requests) / sections;
}
BENCHMARK(BM_PlainLadderRun)->ArgName("in_place")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ladder

BENCHMARK_MAIN();
