// The designed ladder as its KiCad schematic draws it: the elements as the
// netlist names and writes them, R0 from the source's node 1, R2 to ground.
#pragma once

#include "companion/kicad_schematic.h"
#include "design/report.h"

namespace ladder::design {

companion::KicadLadder KicadLadderOf(const Summary& summary);

}  // namespace ladder::design
