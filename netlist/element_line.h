// One component of the ladder and its one text form:
// letter, index, blank, node A, blank, node B (0 is ground), blank, value.
#pragma once

#include <string>

#include "runtime/number_text.h"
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

inline constexpr size_t kLongestElementLine = 1 + 3 * (kLongestIntText + 1) + kRealTextSize;
// The same text written to `out`; returns its length.
size_t FormatElementLineInto(const ElementLine& line, char* out);

}  // namespace ladder
