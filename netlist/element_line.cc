#include "netlist/element_line.h"

#include "runtime/number_text.h"

namespace ladder {

std::string FormatElementLine(const ElementLine& line) {
  std::string text(1, line.letter);
  text += FormatInt(line.index);
  text += ' ';
  text += FormatInt(line.nodeA);
  text += ' ';
  text += FormatInt(line.nodeB);
  text += ' ';
  text += FormatReal(line.value);
  return text;
}

}  // namespace ladder
