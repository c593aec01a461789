// A netlist's model as its KiCad schematic draws it.
#pragma once

#include "companion/kicad_schematic.h"
#include "sim/netlist_info.h"

namespace ladder::sim {

// Every R, L and C of the netlist in its order, R0 and R2 among them, the
// values as numbers (no text of the file is passed on), IN at node 2 and
// OUT at the output node; `analysis` for the directive.
companion::KicadLadder KicadLadderOf(const NetlistInfo& netlist, const companion::AcAnalysis& analysis);

}  // namespace ladder::sim
