// The two-port quantities of a ladder between its terminations, from the
// node voltages ngspice computes. The source's open-circuit voltage is
// V(1) (R0 lies between node 1 and node 2), so
//   S21 = 2·sqrt(R0/R2)·V(out)/V(1)   (0 dB where all the power available
//                                      from the source reaches the load)
//   S11 = 2·V(2)/V(1) − 1             (referred to R0)
// and, driven from the load end through R2 at node "rev",
//   S22 = 2·V(out)/V(rev) − 1,  S12 = 2·sqrt(R2/R0)·V(2)/V(rev).
#pragma once

#include <complex>
#include <vector>

namespace ladder::sim {

using Complex = std::complex<double>;

// The voltages of one run: the driven node, node 2 and the far end.
struct Waves {
  std::vector<double> hz;
  std::vector<Complex> driven, near, far;
};

struct TwoPort {
  std::vector<double> hz;
  std::vector<Complex> s11, s21, s12, s22;  // s12 and s22 only from a reverse run
  std::vector<double> groupDelay;           // seconds, of S21
  std::vector<double> attenuationDb;        // the netlist's own -20·log10|V(1)/V(out)|
};

// From the forward run; the group delay at each frequency from `delay`
// (the ladder's own exact derivative, sim/nodal_ladder.h).
TwoPort ForwardTwoPort(const Waves& forward, const std::vector<double>& delay, double sourceOhms, double loadOhms);
void AddReverse(TwoPort& twoPort, const Waves& reverse, double sourceOhms, double loadOhms);

// The points of several sweeps in one ascending list; a frequency that two
// sweeps share is kept once.
TwoPort Merged(const std::vector<TwoPort>& parts);

double Db(Complex ratio);
double Degrees(Complex ratio);
// Return loss in dB (positive) and VSWR from a reflection coefficient.
double ReturnLossDb(Complex reflection);
double Vswr(Complex reflection);

}  // namespace ladder::sim
