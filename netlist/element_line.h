// One component of the ladder and its one text form:
// letter, index, blank, node A, blank, node B (0 is ground), blank, value.
#pragma once

#include <string>

#include "runtime/real48.h"

namespace ladder {

struct ElementLine {
  char letter = 'L';
  int index = 0;
  int nodeA = 0;
  int nodeB = 0;
  Real48 value;

  friend bool operator==(const ElementLine&, const ElementLine&) = default;
};

// Without the line end.
std::string FormatElementLine(const ElementLine& line);

}  // namespace ladder
