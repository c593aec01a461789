// The ladder alone, to take away: a SPICE subcircuit with the ports in, out
// and ground, made from the netlist's model (no text of its file is passed
// on), for a user's own larger circuit.
#pragma once

#include <string>

#include "sim/filter_class.h"
#include "sim/netlist_info.h"

namespace ladder::sim {

// A subcircuit name SPICE takes, from a file's name: its stem, every other
// character than a letter, a digit or '_' as '_', and a letter first.
std::string SubcircuitName(const std::string& file);

// ".subckt NAME in out gnd" with every coil and capacitor of the ladder
// between R0 and R2 (not the source, not the terminations, which the
// comments give), its nodes renamed: the ladder's input (node 2) is in,
// the output node out, ground gnd.
std::string SubcircuitText(const NetlistInfo& netlist, const FilterClass& filter, const std::string& name);

}  // namespace ladder::sim
