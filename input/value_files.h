// The four value files the tool reads from the current directory.
#pragma once

#include <string>

#include "input/value_list.h"

namespace ladder {

inline constexpr char kCoilFile[] = "civk.dat";
inline constexpr char kCapacitorFile[] = "kond.dat";
inline constexpr char kOptionFile[] = "volby.dat";
inline constexpr char kResistorFile[] = "odp.dat";

struct ValueLists {
  ValueList coils;
  ValueList capacitors;
  ValueList options;
  ValueList resistors;
};

// Reads the four files in their fixed order: coils, capacitors, options,
// resistors. The first file that fails stops the run.
ValueLists ReadValueFiles();
// The same from `directory` ("" for the current one).
ValueLists ReadValueFilesIn(const std::string& directory);

}  // namespace ladder
