// What `ladder` will build from a directory's value files, in words.
#pragma once

#include <string>

#include "input/value_files.h"
#include "netlist/plan.h"

namespace ladder::values {

// Several lines: class, arms, first arm, writer, sections, elements and the
// values used of each list, output node, source and load resistance.
std::string DescribePlan(const Plan& plan, const ValueLists& lists);

}  // namespace ladder::values
