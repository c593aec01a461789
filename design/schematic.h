// The ladder as a schematic: an SVG drawing of the source and R0, each arm
// with its elements' names and values as the netlist has them, and the load
// R2. ladder-design writes it with --schematic; the page shows it.
#pragma once

#include <string>

#include "design/report.h"

namespace ladder::design {

// The whole SVG document; the same bytes for the same design.
std::string SchematicSvg(const Summary& summary);

}  // namespace ladder::design
