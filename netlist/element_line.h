// One component of the ladder and its one text form:
// letter, index, blank, node A, blank, node B (0 is ground), blank, value.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/number_text.h"
#include "runtime/real48.h"

namespace ladder {

// Index and nodes are checked to be at most 32767 before a line is made,
// and a ladder holds one line per value: 16 bytes each keep it small.
struct ElementLine {
  Real48 value;
  int16_t index = 0;
  int16_t nodeA = 0;
  int16_t nodeB = 0;
  char letter = 'L';

  friend bool operator==(const ElementLine&, const ElementLine&) = default;
};

// Without the line end.
std::string FormatElementLine(const ElementLine& line);

inline constexpr size_t kLongestElementLine = 1 + 3 * (kLongestIntText + 1) + kRealTextSize;
// The same text written to `out`; returns its length.
size_t FormatElementLineInto(const ElementLine& line, char* out);

}  // namespace ladder
