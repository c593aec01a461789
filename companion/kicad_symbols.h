// The standard library's symbols a ladder's KiCad schematic embeds.
#pragma once

namespace ladder::companion {

// Device:C, Device:L, Device:R, Simulation_SPICE:VSIN, pspice:0 (the
// simulator's ground) and power:PWR_FLAG (which tells the electrical rules
// check that the source drives the ground), each line indented as inside lib_symbols, the first
// line empty and the last ending in a newline.
extern const char kKicadLibrarySymbols[];

}  // namespace ladder::companion
