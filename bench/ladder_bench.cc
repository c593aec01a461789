// A whole run on a plain ladder of 16,000 sections: read, plan, write.
#include <benchmark/benchmark.h>

#include "bench/bench_files.h"
#include "input/value_files.h"
#include "netlist/frame.h"
#include "netlist/plan.h"

namespace ladder {
namespace {

void BM_PlainLadderRun(benchmark::State& state) {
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
    WriteNetlist(plan, netlist);
    requests = netlist.systemRequests;
  }
  state.counters["sections"] = sections;
  // Requests to the system for the netlist, per section: open, size query,
  // read of the last 128 bytes, write, close.
  state.counters["netlist_requests_per_section"] = static_cast<double>(requests) / sections;
}
BENCHMARK(BM_PlainLadderRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ladder

BENCHMARK_MAIN();
