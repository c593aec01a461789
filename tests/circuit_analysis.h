// An independent analysis of a netlist `ladder` wrote: nodal equations of its
// resistors, inductors and capacitors, solved in complex double, with the
// source node held at 1 V. For checking the simulator and the designer.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace ladder::testing {

struct Element {
  char kind;  // 'R', 'L', 'C'
  int a, b;
  double value;
};

struct Circuit {
  std::vector<Element> elements;
  int outputNode = 0;
  int nodes = 0;  // highest node number
};

// The elements of every R, L and C line and the output node of the ".plot" line.
Circuit ParseNetlist(const std::string& text);

// V(out)/V(1) at `hz`.
std::complex<double> Transfer(const Circuit& circuit, double hz);

// The netlist's own quantity, -20 log10 |V(1)/V(out)|.
double AttenuationDb(const Circuit& circuit, double hz);

}  // namespace ladder::testing
