// A narrow band-pass as it is built: shunt resonators of one inductance,
// coupled by series capacitors, each end coupled to its termination by a
// series capacitor that also matches it. The exact band-pass transform of
// such a request gives coils of picohenries beside nanofarads; this form
// keeps every coil alike and of a size that can be wound.
//
// It is a narrow-band equivalent, not the exact transform: its values start
// from the prototype's coupling coefficients and loaded Qs and are then
// tuned until the pass band is the exact design's (its ripple and edges).
// Its skirts come out as they do: steeper above the band than below.
#pragma once

#include <string>
#include <vector>

#include "design/ladder_design.h"
#include "design/request.h"

namespace ladder::design {

struct CoupledResonators {
  Design design;  // series arm first: end capacitor, resonator, coupling capacitor, ..., end capacitor
  double henry = 0;                 // of every resonator
  std::vector<double> couplings;    // k(i, i+1) of the tuned resonators
  double inputQ = 0, outputQ = 0;   // the end resonators' Q, loaded by the terminations through their capacitors
  double departureDb = 0;           // the tuned pass band's largest departure from the exact design's
  std::vector<std::string> notes;
};

// The coupled form of the band-pass that `exact` realises from `prepared`;
// `henry` 0 lets the designer choose the inductance. Throws UsageError where
// the form cannot hold the pass band (too wide a band for it, or an
// inductance its ends cannot be matched with).
CoupledResonators CoupledBandPass(const Prepared& prepared, const Band& band, double ohms, double henry,
                                  const Design& exact);

// The coupling coefficients and end Qs that a coupled design's arms give:
// k(i, i+1) = C(i, i+1) / sqrt(Cnode(i) Cnode(i+1)), each node's capacitance
// to ground with its neighbours' ends grounded.
void MeasureCouplings(CoupledResonators& coupled, double ohms);

}  // namespace ladder::design
