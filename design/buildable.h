// Values that cannot be built as the ladder needs them: nothing is refused
// for them, but the designer says which elements they are.
#pragma once

#include <string>
#include <vector>

#include "design/report.h"

namespace ladder::design {

// One warning for each element outside what real parts give.
std::vector<std::string> UnbuildableValues(const std::vector<ElementEntry>& elements);

}  // namespace ladder::design
