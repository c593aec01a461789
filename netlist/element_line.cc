#include "netlist/element_line.h"

namespace ladder {

size_t FormatElementLineInto(const ElementLine& line, char* out) {
  char* at = out;
  *at++ = line.letter;
  at += FormatIntInto(line.index, at);
  *at++ = ' ';
  at += FormatIntInto(line.nodeA, at);
  *at++ = ' ';
  at += FormatIntInto(line.nodeB, at);
  *at++ = ' ';
  FormatRealInto(line.value, at);
  return static_cast<size_t>(at - out) + kRealTextSize;
}

std::string FormatElementLine(const ElementLine& line) {
  char text[kLongestElementLine];
  return std::string(text, FormatElementLineInto(line, text));
}

}  // namespace ladder
