// The response of the ladder exactly as `ladder` will write it: the element
// lines of its plan (the 6-byte reals the value files hold, on the nodes the
// writer gives them), between R0 and R2, solved by nodal analysis.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "netlist/plan.h"

namespace ladder::design {

// The losses of real parts, as ladder-sim takes them: every coil the series
// resistance, every capacitor the parallel conductance, of its Q at `hz`
// (a Q of 0: lossless).
struct PartQ {
  double coil = 0, capacitor = 0;
  double hz = 0;
};

class NetlistResponse {
 public:
  explicit NetlistResponse(const Plan& plan, PartQ q = {});

  // S21 between R0 and R2 at `hz`.
  std::complex<double> Transmission(double hz) const;
  // The whole two-port at `hz`, each port referred to its termination.
  struct Ports {
    std::complex<double> s11, s21, s12, s22;
  };
  Ports TwoPortAt(double hz) const;
  // |S21|^2 in dB: 0 at best, the transducer gain.
  double GainDb(double hz) const { return 10 * std::log10(std::norm(Transmission(hz))); }
  // Every notch (zero of transmission) of the ladder, rising, from its arms:
  // a coil and a capacitor side by side in the series path (a tank, open at
  // its resonance), or in series through a node of their own to ground (a
  // short at its resonance).
  std::vector<double> Notches() const;

 private:
  // The node voltages driven from the source end, and `fromLoadToo` from
  // the load end as well, the source behind that end's termination.
  std::vector<std::vector<std::complex<double>>> Solve(double hz, bool fromLoadToo) const;

  struct Branch {
    int a, b;  // nodes, 0 is ground
    bool inductor;
    double value;
  };
  std::vector<Branch> branches_;  // nodes as unknowns: 0 is ground, 1 the ladder's input, ...
  PartQ q_;
  int unknowns_ = 0;               // the writers leave some node numbers unused
  int output_ = 0;
  double sourceOhms_ = 0, loadOhms_ = 0;
};

// The exact value of a 6-byte real (its 40-bit significand fits a double).
double ExactDouble(Real48 x);

}  // namespace ladder::design
