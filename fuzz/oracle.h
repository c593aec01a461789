// What every input must end in: a netlist, or one of the run-time errors the
// tool documents, with an old netlist untouched by any error found before
// writing. Shared by the fuzz targets and the regression test that replays
// their corpus and every reproducer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ladder::fuzz {

// One value file, read as `ladder` reads it. Aborts when the oracle fails.
void CheckValueFile(const uint8_t* data, size_t size);

// A whole run on four value files carved from the input: the first eight
// bytes are four little-endian 16-bit lengths (taken modulo what is left),
// then the files' bytes in the order coils, capacitors, options, resistors.
void CheckWholeRun(const uint8_t* data, size_t size);

// The input layout of CheckWholeRun, for making seeds.
std::string CarveInput(const std::string& coils, const std::string& capacitors, const std::string& options,
                       const std::string& resistors);

}  // namespace ladder::fuzz
