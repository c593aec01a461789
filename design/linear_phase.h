// The all-pole response whose phase follows a pure delay to within an
// equiripple error (linear phase with equiripple error, after Ulbrich and
// Piloty): its phase error from the delay swings between +e and -e as many
// times as the order before it leaves the band.
#pragma once

#include <vector>

namespace ladder::design {

struct LinearPhase {
  std::vector<long double> b;  // B(s) of H = 1/B, lowest power first: B(0) = 1, |B(j)|^2 = 2 (3 dB at 1 rad/s)
  long double delay = 0;       // the delay the phase follows, in seconds at that scale
  long double bandEdge = 0;    // up to where the phase stays within the error, rad/s
};

// The phase errors the equiripple response is found for, in degrees: the
// published tables have 0.05 and 0.5.
inline constexpr double kLeastPhaseErrorDegrees = 0.01, kMostPhaseErrorDegrees = 5;

// Orders 1 to 10, errors from kLeastPhaseErrorDegrees to
// kMostPhaseErrorDegrees; throws std::runtime_error when the iteration
// does not settle.
LinearPhase LinearPhaseResponse(int order, long double errorDegrees);

}  // namespace ladder::design
