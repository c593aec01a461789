// Writing the netlist "vysledek.cir": the head, each planned section in a
// block of its own, and the tail. The new netlist is made beside the old one
// under a private name and takes its place only once whole and on the
// medium, so a stop at any point leaves the old netlist as it was.
#pragma once

#include "netlist/plan.h"
#include "runtime/files.h"

namespace ladder {

inline constexpr char kNetlistFile[] = "vysledek.cir";

// I/O errors are the only failures left here; each stops the run. The
// ValueLists that the plan was made from must still be there.
// Replacement::kInPlace writes as the original did, reopening the file for
// every block: for comparison only (the benchmarks).
void WriteNetlist(const Plan& plan, BufferedTextFile& netlist, Replacement replacement = Replacement::kWhole);

}  // namespace ladder
