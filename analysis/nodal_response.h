// The response of a two-port model by nodal analysis: its elements between
// the source and load resistances, solved in complex double one frequency
// at a time. Made from a plan's model, it is the ladder exactly as `ladder`
// will write it (the 6-byte reals the value files hold, on the nodes the
// writer gives them).
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/two_port_model.h"

namespace ladder::analysis {

class NodalResponse {
 public:
  // A coil or resistor of 0 is a wire, a capacitor of 0 F an open.
  explicit NodalResponse(const TwoPortModel& model, PartQ q = {});

  // S21 between the source and load resistances at `hz`.
  std::complex<double> Transmission(double hz) const;
  // The whole two-port at `hz`, each port referred to its termination.
  struct Ports {
    std::complex<double> s11, s21, s12, s22;
  };
  Ports TwoPortAt(double hz) const;
  // |S21|^2 in dB: 0 at best, the transducer gain.
  double GainDb(double hz) const { return 10 * std::log10(std::norm(Transmission(hz))); }
  // The group delay -d arg(S21)/d omega at `hz`, in seconds: the derivative
  // of the node voltages from the same factors of the admittance matrix,
  // Y dV/dw = -(dY/dw) V, with no step and no unwrapping of the phase. NaN
  // where nothing is transmitted.
  double GroupDelay(double hz) const;
  // Every notch (zero of transmission) of the ladder, rising, from its arms:
  // a coil and a capacitor side by side in the series path (a tank, open at
  // its resonance), or in series through a node of their own to ground (a
  // short at its resonance).
  std::vector<double> Notches() const;

 private:
  struct Branch {
    int a, b;  // unknowns: 0 is ground, 1 the ladder's input, ...
    ElementKind kind;
    double value;
  };
  // The admittance matrix at `hz`, factored in place (see the .cc).
  struct Factors;
  Factors Factor(double hz) const;
  // A right-hand side solved with the factors, in place.
  static void Substitute(const Factors& factors, std::vector<std::complex<double>>& b);
  // The node voltages from the source end, and `fromLoadToo` from the load
  // end as well, the source behind that end's termination.
  std::vector<std::vector<std::complex<double>>> Solve(const Factors& factors, bool fromLoadToo) const;

  std::vector<Branch> branches_;
  PartQ q_;
  int unknowns_ = 0;  // the writers leave some node numbers unused
  int output_ = 0;
  double sourceOhms_ = 0, loadOhms_ = 0;
};

}  // namespace ladder::analysis
