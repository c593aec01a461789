// What every input must end in: a netlist, or one of the run-time errors the
// tool documents, with an old netlist untouched by any error found before
// writing. Shared by the fuzz targets and the regression test that replays
// their corpus and every reproducer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <string>
#include <utility>

namespace ladder::fuzz {

// One value file, read as `ladder` reads it. Aborts when the oracle fails.
void CheckValueFile(const uint8_t* data, size_t size);

// A whole run on four value files carved from the input: the first eight
// bytes are four little-endian 16-bit fields, one per file, in the order
// coils, capacitors, options, resistors: the file's length in the low 15
// bits (taken modulo what is left; the last file takes the rest), and in the
// top bit whether the file is a repeated record (RepeatedRecord). Then the
// files' bytes. Returns 0 for a netlist, the stop's number for a data error,
// kNoRun for an input too short to carve.
int CheckWholeRun(const uint8_t* data, size_t size);
inline constexpr int kNoRun = -1;
inline constexpr size_t kRepeatedFile = 0x8000;

// The input layout of CheckWholeRun, for making seeds.
struct CarvedFile {
  CarvedFile(std::string text, bool isRepeated = false) : bytes(std::move(text)), repeated(isRepeated) {}
  std::string bytes;
  bool repeated;
};
std::string CarveInput(const std::array<CarvedFile, 4>& files);

// The carved form of a file that holds the lead-in, `record` (16 bytes)
// `count` times, then `rest`.
std::string RepeatedRecord(char leadIn, const std::string& record, uint16_t count, const std::string& rest = "");

}  // namespace ladder::fuzz
