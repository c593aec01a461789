// The figures at one frequency (--at), each only where it can be told: at a
// zero of transmission, or where the simulated S21 is only its arithmetic's
// rounding (beside a notch, deep in a long ladder's stop band), S21 has no
// phase to tell and no group delay.
#pragma once

#include <optional>

#include "sim/deck.h"
#include "sim/netlist_info.h"
#include "sim/two_port.h"

namespace ladder::sim {

struct PointFigures {
  TwoPort simulated;  // the one point, as ngspice gives it
  // The exact response's insertion loss (analysis/exact_response.h), where
  // the analysis takes the ladder; +infinity at a zero of transmission.
  std::optional<double> exactLossDb;
  // S21 is 0, exactly (the exact loss is infinite) or in a double.
  bool noTransmission = false;
  // The simulated S21 is the exact one to kAgreementDb: its phase and the
  // group delay are the ladder's, not rounding.
  bool phaseKnown = false;
};

// How far the simulated loss may lie from the exact one for its phase to be
// believed: the simulation agrees to 1e-6 dB wherever its S21 is more than
// rounding, and is off by decibels where it is not.
inline constexpr double kAgreementDb = 0.01;

PointFigures FiguresAt(const NetlistInfo& netlist, const Losses& losses, double hz);

// The same for a sweep: at each point beside a zero of transmission (within
// kBesideANotch of one) whose simulated S21 is not the exact one, the group
// delay is made NaN, no number, so that the CSV leaves the point out and
// the figures and the picture pass it over (the delay there is rounding: 0,
// or any value).
inline constexpr double kBesideANotch = 1e-6;  // relative
void ForgetTheDelayWhereItIsRounding(TwoPort& twoPort, const NetlistInfo& netlist, const Losses& losses);

}  // namespace ladder::sim
