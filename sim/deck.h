// The deck that ngspice simulates, generated from the netlist's model alone:
// a title of its own, an AC source, ladder's elements (their names, integer
// nodes and values written afresh), the losses of real parts when asked,
// and a save of only the node voltages the two-port quantities need. No
// text of the netlist's file is passed on, and the file is never changed.
#pragma once

#include <string>
#include <vector>

#include "sim/netlist_info.h"

namespace ladder::sim {

// The quality factors of real coils and capacitors, taken at `hz`: a coil
// gets a series resistance 2·pi·hz·L/Q, a capacitor a parallel conductance
// 2·pi·hz·C/Q. A factor of 0 leaves those parts ideal.
struct Losses {
  double coilQ = 0;
  double capacitorQ = 0;
  double hz = 0;
  bool Any() const { return coilQ > 0 || capacitorQ > 0; }
};

// What one element of the netlist is simulated as: itself, and with the
// losses asked its resistance (RL3 in series through a node qL3 of its
// own, RC2 beside it).
struct SimulatedElement {
  std::string name, a, b;
  double value;
};
std::vector<SimulatedElement> SimulatedElements(const NetlistElement& e, const Losses& losses);

// The node that the reverse deck drives through R2.
inline constexpr char kReverseSourceNode[] = "rev";

// Driven at node 1 through R0, as the netlist is; saves v(1), v(2), v(out).
std::vector<std::string> ForwardDeck(const NetlistInfo& netlist, const Losses& losses);

// Driven from the load end through R2, with R0 from node 2 to ground;
// saves v(rev), v(2), v(out).
std::vector<std::string> ReverseDeck(const NetlistInfo& netlist, const Losses& losses);

}  // namespace ladder::sim
