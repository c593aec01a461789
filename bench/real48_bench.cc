// The exact arithmetic, the number text and the value reader, per operation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "input/read_value_file.h"
#include "runtime/number_text.h"
#include "runtime/real48.h"

namespace ladder {
namespace {

std::vector<Real48> Operands(size_t count) {
  std::mt19937_64 engine(7);
  std::vector<Real48> values;
  for (size_t i = 0; i < count; ++i) {
    values.push_back(Real48::FromFields(engine() & 1, 100 + static_cast<int>(engine() % 60), engine()));
  }
  return values;
}

template <Real48 (*Operation)(Real48, Real48)>
void BM_Operation(benchmark::State& state) {
  const std::vector<Real48> values = Operands(1024);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Operation(values[i & 1023], values[(i + 1) & 1023]));
    ++i;
  }
}
BENCHMARK(BM_Operation<RealAdd>)->Name("RealAdd");
BENCHMARK(BM_Operation<RealMul>)->Name("RealMul");
BENCHMARK(BM_Operation<RealDiv>)->Name("RealDiv");

void BM_FormatReal(benchmark::State& state) {
  const std::vector<Real48> values = Operands(1024);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FormatReal(values[i++ & 1023]));
}
BENCHMARK(BM_FormatReal);

// ns per record of a 100,000-record file.
void BM_ReadValueFile(benchmark::State& state) {
  bench::ScratchDir dir;
  const int records = 100000;
  bench::WriteNumberedValueFile("civk.dat", records, 1);
  for (auto _ : state) {
    ValueList list;
    ReadValueFile(list, "civk.dat");
    benchmark::DoNotOptimize(list.first);
  }
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * records, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadValueFile)->Unit(benchmark::kMillisecond);

// The same file read the way a C program would: 1 MiB blocks, each record
// converted by strtod. The reader's goal is at most 1.2 times this.
void BM_ReadValueFileWithStrtod(benchmark::State& state) {
  bench::ScratchDir dir;
  const int records = 100000;
  bench::WriteNumberedValueFile("civk.dat", records, 1);
  std::vector<char> block(1 << 20);
  std::vector<double> values;
  for (auto _ : state) {
    values.clear();
    std::FILE* file = std::fopen("civk.dat", "rb");
    std::string bytes;
    for (size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) bytes.append(block.data(), got);
    std::fclose(file);
    for (size_t at = 1; at + 16 <= bytes.size(); at += 16) values.push_back(std::strtod(bytes.c_str() + at, nullptr));
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * records, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadValueFileWithStrtod)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ladder
