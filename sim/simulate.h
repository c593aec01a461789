// Runs a netlist's AC analysis in ngspice and reads the curve back.
#pragma once

#include "sim/netlist_info.h"
#include "sim/response.h"

namespace ladder::sim {

// The netlist unchanged, its ".ac" sweep included. Throws SimulationError.
Curve SimulateNetlist(const NetlistInfo& netlist);

// The curve's value at exactly `hz` (a SPICE number), by a single-point AC
// run of the netlist loaded last.
double SimulateAt(const NetlistInfo& netlist, const std::string& hz);

// Every frequency where the curve crosses `level`: bracketed by the sweep,
// then found by bisection with single-point runs, not by interpolation.
std::vector<double> RefinedCrossings(const NetlistInfo& netlist, const Curve& curve, double level);

}  // namespace ladder::sim
