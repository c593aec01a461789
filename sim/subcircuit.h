// The ladder alone, to take away: a SPICE subcircuit with the ports in, out
// and ref, made from the netlist's model (no text of its file is passed
// on), for a user's own larger circuit.
#pragma once

#include <string>

#include "sim/deck.h"
#include "sim/filter_class.h"
#include "sim/netlist_info.h"

namespace ladder::sim {

// The ports in the order of the .subckt line. The reference is a port of
// its own: a node named 0 or gnd would be the whole circuit's ground in
// SPICE, and a subcircuit whose reference is driven would be shorted.
inline constexpr char kSubcircuitPorts[] = "in out ref";

// A subcircuit name SPICE takes, from a file's name: its stem, every other
// character than a letter, a digit or '_' as '_', and a letter first.
std::string SubcircuitName(const std::string& file);

// "NAME in out ref", as the .subckt line and the summary name it.
std::string SubcircuitHeading(const std::string& file);

// A text as it may stand in a SPICE comment line: control characters (a
// newline would end the comment and start a statement), DEL and bytes that
// are no UTF-8 become '?'.
std::string CommentText(const std::string& text);

// ".subckt NAME in out ref" with every coil and capacitor of the ladder
// between R0 and R2 (not the source, not the terminations, which the
// comments give), its nodes renamed: the ladder's input (node 2) is in,
// the output node out, ground ref. With `losses`, every coil and capacitor
// carries the resistance of its Q at the losses' frequency, as simulated.
std::string SubcircuitText(const NetlistInfo& netlist, const FilterClass& filter, const std::string& name,
                           const Losses& losses);

}  // namespace ladder::sim
