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
  double sourceOhms = 0, loadOhms = 0;  // the lines named R0 and R2
};

// The elements of every R, L and C line and the output node of the ".plot" line.
Circuit ParseNetlist(const std::string& text);

// Every node's voltage at `hz` with node 1 held at 1 V; [0] is ground.
std::vector<std::complex<double>> NodeVoltages(const Circuit& circuit, double hz);

// V(out)/V(1) at `hz`.
std::complex<double> Transfer(const Circuit& circuit, double hz);

// The two-port between R0 (node 1 to 2) and R2 (output node to ground):
// S11 from the input impedance, (Zin − R0)/(Zin + R0); |S21|² as the load's
// power over the power available from the source, with the phase of V(out).
struct SParameters {
  std::complex<double> s11, s21;
};
SParameters ForwardS(const Circuit& circuit, double hz);

// Every coil in series with 2·pi·hz·L/Q, every capacitor beside Q/(2·pi·hz·C).
Circuit WithLosses(const Circuit& circuit, double coilQ, double capacitorQ, double hz);

// The transducer loss between R0 and R2, -10 log10 |S21|², in dB.
double TransducerLossDb(const Circuit& circuit, double hz);

// The netlist's own quantity, -20 log10 |V(1)/V(out)|.
double AttenuationDb(const Circuit& circuit, double hz);

}  // namespace ladder::testing
