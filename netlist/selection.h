// The option codes and the choice of section writer they make.
#pragma once

#include <optional>

#include "input/value_files.h"
#include "netlist/option_codes.h"
#include "netlist/sections.h"

namespace ladder {

// The class, approximation and first-arm codes, read from the first three
// options and compared with whole numbers by exact equality.
//   class 1 low-pass, 2 high-pass, 3 band-pass, 4 band-stop, other: no ladder
//   approximation 1 or 2 plain arms, other: arms with resonant traps
//   first arm 1 series arm first, other: shunt arm first
// `filterClass` is ClassOf(lists.options). Returns no call when it selects
// no writer; stops with 100 when it selects one and the other two codes are missing.
std::optional<WriterCall> SelectWriter(const ValueLists& lists, std::optional<FilterClass> filterClass);

// The class the first code selects, or none (a missing code stops).
std::optional<FilterClass> ClassOf(const ValueList& options);

}  // namespace ladder
