// Low-pass prototypes: the element values g1..gn of a doubly terminated
// ladder normalised to a 1-ohm source and a cut-off of 1 rad/s, and the
// termination g(n+1).
#pragma once

#include <vector>

namespace ladder::design {

struct Prototype {
  std::vector<double> g;  // g1..gn: alternately the series and shunt arms (or the reverse: the dual is the same list)
  double termination = 1;  // g(n+1): a resistance after a shunt g(n), a conductance after a series g(n)
};

// Cut-off at the -3 dB point of the transducer gain.
Prototype Butterworth(int order);
// Cut-off at the edge of the ripple band. Even orders need the unequal termination.
Prototype Chebyshev(int order, double rippleDb);
// Synthesised from the Bessel polynomial, scaled so that the gain is 3 dB
// down at the cut-off (the tables' unit-delay normalisation scaled in frequency).
Prototype Bessel(int order);

// The reverse Bessel polynomial's coefficients, lowest power first, scaled so
// that |B(0)/B(j)|^2 = 1/2.
std::vector<long double> BesselPolynomial(int order);

// Darlington synthesis of an equally terminated all-pole ladder with
// S21(s) = B(0)/B(s); exposed so that the closed forms can be checked by it.
Prototype SynthesiseAllPole(const std::vector<long double>& b);

// An all-pole response by name, for the ladders between unequal terminations.
struct AllPoleResponse {
  // Legendre: Papoulis' optimum-L, the steepest cut-off of a monotonic
  // response; Gaussian: exp(-a w^2) truncated at the order, 3 dB at w = 1;
  // linear phase: the phase within an equiripple error of a pure delay.
  enum class Kind { kButterworth, kChebyshev, kBessel, kLegendre, kGaussian, kLinearPhase };
  Kind kind = Kind::kButterworth;
  int order = 1;
  double rippleDb = 0;  // Chebyshev
  double phaseErrorDegrees = 0;  // linear phase
};

// The equally terminated ladder of a response without a closed form (Bessel,
// Legendre, Gaussian, linear phase), by the Darlington synthesis.
Prototype EquallyTerminated(const AllPoleResponse& response);

// 1/|H(jw)|^2 - 1 as a polynomial in w^2, lowest power first, for the
// responses defined that way (Legendre's L_n, the truncated Gaussian);
// exposed for the tests.
std::vector<double> SquaredMagnitudeExcess(const AllPoleResponse& response);

// The largest of |H(jw)/H(0)|^2: 1 + eps^2 for an even-order Chebyshev (its
// ripple peaks lie above its value at DC), the peak that an equiripple phase
// lifts the gain to for a linear phase (a little above 1 at some orders and
// errors, from 1 degree on), 1 for the others, whose gain only falls.
double PeakOverDc(const AllPoleResponse& response);

// The two ladders of `response` whose transducer gain is
// dcGain |H(jw)/H(0)|^2 (0 < dcGain <= 1 / PeakOverDc): the reflection zeros
// taken in the left half-plane, then in the right. At DC the ladder is its
// load, so dcGain = 4 r / (1 + r)^2 for the load ratio r it ends in.
std::vector<Prototype> UnequallyTerminated(const AllPoleResponse& response, double dcGain);

}  // namespace ladder::design
