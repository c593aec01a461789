// What kind of filter a netlist holds: from the value files `ladder` wrote
// it from when they lie beside it and describe it, else from the element
// topology (which nodes pass a signal at zero and at infinite frequency).
// Never from the shape of the simulated curve.
#pragma once

#include <string>

#include "sim/netlist_info.h"

namespace ladder::sim {

struct FilterClass {
  std::string name;       // "low-pass", "high-pass", "band-pass" or "band-stop"
  std::string arms;       // "plain arms, shunt arm first, 3 sections", from value files only
  std::string source;     // "volby.dat" or "element topology"
  bool passesZero = false;      // at 0 Hz
  bool passesInfinity = false;  // at infinite frequency
};

FilterClass ClassifyFilter(const NetlistInfo& netlist);

// The class from the element topology alone.
FilterClass ClassFromTopology(const NetlistInfo& netlist);

}  // namespace ladder::sim
