// The designer's own analysis of a ladder: chain (ABCD) matrices of its
// arms between the two terminations, and the frequency maps of the classes.
#pragma once

#include <complex>
#include <vector>

#include "analysis/two_port_model.h"
#include "design/ladder_design.h"

namespace ladder::design {

// S21 of the ladder between its source and load resistances.
std::complex<double> TransmissionOf(const Design& design, double hz);

// The design's arms as the analysis's two-port: each arm's components
// between its main-line nodes (in series through nodes of their own, or
// side by side), a shunt arm's to ground.
analysis::TwoPortModel ModelOfDesign(const Design& design);

// |S21|^2 in dB (0 at best, negative elsewhere).
double GainDb(const Design& design, double hz);

// The normalised low-pass frequency that `hz` maps to in the class.
double PrototypeFrequency(FilterClass filterClass, const Band& band, double hz);

// The frequencies, in Hz, at which the prototype frequency is +-w: one for
// low- and high-pass, two for the band classes.
std::vector<double> FrequenciesAt(FilterClass filterClass, const Band& band, double w);

// Frequencies across the pass band (within 5 Hz to 100 MHz), log-spaced.
std::vector<double> PassBandFrequencies(FilterClass filterClass, const Band& band, int count);

}  // namespace ladder::design
