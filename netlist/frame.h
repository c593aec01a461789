// Writing the netlist "vysledek.cir": the head, each planned section in a
// block of its own, and the tail. The file is closed between blocks, so what
// is on disk is complete up to the last block.
#pragma once

#include "netlist/plan.h"
#include "runtime/files.h"

namespace ladder {

inline constexpr char kNetlistFile[] = "vysledek.cir";

// I/O errors are the only failures left here; each stops the run.
void WriteNetlist(const Plan& plan, BufferedTextFile& netlist);

}  // namespace ladder
