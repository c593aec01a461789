// Everything the netlist will hold, decided before the file is touched.
#pragma once

#include <optional>

#include "input/value_files.h"
#include "netlist/option_codes.h"
#include "netlist/sections.h"

namespace ladder {

struct Plan {
  Real48 sourceResistance;
  Real48 loadResistance;
  std::optional<FilterClass> filterClass;  // none when no writer runs
  std::optional<WriterCall> writer;  // its lists point into the ValueLists planned from
  Ladder ladder;                      // output node 2 and no sections without a writer
};

// Whether the plan keeps the ladder's lines or only checks them: the
// netlist's writer walks the writer's frame again and needs none of them.
enum class PlannedLines { kKept, kCheckedOnly };

inline constexpr int kLadderInputNode = 2;

// Runs every check that can fail on the data, in the order in which the
// netlist first uses each thing: the source resistor, the option codes, the
// ladder (values, node numbers and indices, output node), the load resistor.
// A failure stops with 100 (a value the netlist needs is missing) or 215 (a
// number the netlist would show passes 32767).
Plan MakePlan(const ValueLists& lists, PlannedLines lines = PlannedLines::kKept);

// "low-pass", "high-pass", "band-pass", "band-stop", or "none".
const char* ClassName(std::optional<FilterClass> filterClass);

}  // namespace ladder
