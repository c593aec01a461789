// The sweep of the netlists ladder writes (".ac dec 400 5 100meg"): 400
// points to the decade from 5 Hz to 100 MHz, 2,921 in all. ladder-sim
// takes it where a netlist gives no band to centre on, and its density
// for sweeps of the user's own span.
#pragma once

#include "sim/sweep.h"

namespace ladder::sim {

inline constexpr double kNetlistFromHz = 5;
inline constexpr double kNetlistToHz = 100e6;
inline constexpr int kNetlistPointsPerDecade = 400;
inline constexpr int kNetlistPoints = 2921;  // 400 log10(100e6 / 5), and the last point
inline constexpr Sweep kNetlistSweep{kNetlistFromHz, kNetlistToHz, kNetlistPoints, false};

}  // namespace ladder::sim
