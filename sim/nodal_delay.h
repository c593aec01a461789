// The group delay of S21, -d arg(S21)/dω, exactly: from the ladder's own
// nodal equations Y(ω) V = J, whose derivative Y dV/dω = J' - Y' V takes one
// more solve with the same factors. ngspice gives S21; a difference of two
// ngspice runs can give its derivative only roughly (off by per cents at low
// frequencies, where the phase barely turns) and not at all across a zero
// of transmission.
#pragma once

#include <complex>
#include <vector>

#include "sim/deck.h"
#include "sim/netlist_info.h"

namespace ladder::sim {

class NodalLadder {
 public:
  // The ladder of the netlist's model, with the part losses the deck gets.
  NodalLadder(const NetlistInfo& netlist, const Losses& losses);

  // NaN where the ladder transmits nothing (a zero of transmission).
  double GroupDelay(double hz) const;

 private:
  struct Branch {
    int a, b;  // unknowns; kGround and kSource for the two fixed nodes
    char kind;
    double value;
    double seriesOhms;  // a coil's loss resistance
  };
  static constexpr int kGround = -1, kSource = -2;
  std::vector<Branch> branches_;
  int unknowns_ = 0;
  int output_ = 0;
  int band_ = 0;  // how far an equation reaches from its own unknown
};

}  // namespace ladder::sim
