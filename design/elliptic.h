// Elliptic (Cauer) low-pass prototypes: equiripple in the pass band and in
// the stop band, with transmission zeros from the Jacobi elliptic functions.
// Normalised to a 1-ohm source and load and to the ripple-band edge 1 rad/s.
#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

namespace ladder::design {

// The complete elliptic integral of the first kind, K(k), modulus k.
long double EllipticK(long double k);
// The Jacobi elliptic function sn(u, k).
long double JacobiSn(long double u, long double k);

// An even order's response, modified because no passive ladder ends in the
// classic one's finite loss at infinity: a map of the frequency that keeps
// both bands equiripple moves its highest transmission zero to infinity.
// kEqualTerminations also moves its lowest reflection zero to DC, so that
// the ladder ends in the source's resistance; kUnequalLoad keeps the loss
// Amax at DC and ends in the load that gives it.
enum class EvenForm { kEqualTerminations, kUnequalLoad };

struct EllipticTarget {
  int order = 0;
  long double rippleDb = 0;   // Amax
  long double selectivity = 0;  // the stop-band edge over the ripple-band edge, above 1
  unsigned digits = 0;          // the synthesis' working precision; 0: the one chosen for the order
  EvenForm evenForm = EvenForm::kEqualTerminations;  // even orders only
};

// The working precision chosen for an order and its stop band, in decimal digits.
unsigned SynthesisDigits(int order, long double stopbandDb);

// The smallest odd order whose stop band reaches `stopbandDb` from
// `selectivity` on; nullopt when that is more than `largest`.
std::optional<int> MinimumOddOrder(long double rippleDb, long double stopbandDb, long double selectivity, int largest);
// The least loss in the stop band of a design.
long double AchievedStopbandDb(const EllipticTarget& target);
// The widest transition band the designer searches: a stop band from a
// million times the ripple band's edge. No elliptic filter is asked for a
// wider one; beyond it the loss grows as any all-pole filter's would.
inline constexpr long double kLargestSelectivity = 1e6L;
// The selectivity at which `order` just reaches `stopbandDb`; nullopt when
// even kLargestSelectivity gives less (AchievedStopbandDb there says how much).
std::optional<long double> SelectivityFor(int order, long double rippleDb, long double stopbandDb,
                                          EvenForm evenForm = EvenForm::kEqualTerminations);

// The ladder, shunt arm first: capacitors C1, C3, ... to ground and between
// them series arms of an inductor in parallel with a capacitor, each
// resonant at one transmission zero. An even order ends in a plain series
// inductor after its last shunt capacitor: the last arm's capacitor is 0
// there, left out, and its zero pair at infinity is not in `zeros`.
struct EllipticLadder {
  std::vector<long double> shuntC;  // (order + 1) / 2 values
  std::vector<long double> armL;    // order / 2 values
  std::vector<long double> armC;
  std::vector<long double> zeros;   // the arms' resonances: the finite transmission zeros, rad/s
  long double termination = 1;      // the load the synthesis ends in, in ohms on the 1-ohm scale
};

// No order of the zeros gives positive elements: with tiny ripple and a
// stop band that begins right at the ripple band, the ladder of this form
// needs a negative capacitor whichever zero it takes first.
class NotRealisable : public std::runtime_error {
 public:
  NotRealisable() : std::runtime_error("no order of the transmission zeros gives a ladder of positive elements") {}
};

// By zero-shifting pole extraction (Saal & Ulbrich) from the input admittance
// of the doubly terminated network. Throws NotRealisable.
EllipticLadder SynthesiseElliptic(const EllipticTarget& target);

// Chebyshev's type II (inverse Chebyshev) on the 3 dB scale: maximally flat
// at DC, 3 dB down at 1 rad/s, equiripple at Amin from the stop edge on. An
// even order's highest zero is moved to infinity by the elliptic map, which
// keeps every reflection zero at DC: equally terminated.
struct InverseChebyshev {
  long double stopEdge = 0;          // where the stop band begins, rad/s
  std::vector<long double> zeros;    // the finite transmission zeros, rising
};
InverseChebyshev InverseChebyshevFor(int order, long double stopbandDb);
// The smallest odd order whose stop band reaches `stopbandDb` from
// `stopEdge` (on the 3 dB scale) on; nullopt when that is more than `largest`.
std::optional<int> MinimumInverseChebyshevOrder(long double stopbandDb, long double stopEdge, int largest);
// The ladder, in the form and by the synthesis of the elliptic one. Throws NotRealisable: with little stop-band loss the zeros crowd
// the pass band and the ladder needs a negative capacitor, as the elliptic
// one does with a stop band right at its ripple band.
EllipticLadder SynthesiseInverseChebyshev(int order, long double stopbandDb);
// The highest elliptic and inverse-Chebyshev order the designer takes:
// beyond it the transition band gains little for every further pair of
// elements.
inline constexpr int kLargestEllipticOrder = 15;
// The least: a single trap needs a coil and a capacitor beside the arms.
inline constexpr int kLeastEllipticOrder = 2;
// The least stop-band loss above `stopbandDb`, to 0.1 dB, whose ladder has
// positive elements at this order; nullopt when none up to `largest` has.
// Below an order's least loss, that loss from a table; searched for above.
std::optional<long double> LeastRealisableStopband(int order, long double stopbandDb, long double largest);
// The table's least loss for an order from 3 to 15.
long double TabulatedLeastRealisableStopband(int order);

// The least selectivity above target.selectivity, to about 0.1 % of its
// distance from 1, at which the order and ripple give positive elements;
// nullopt when none up to `largest` does.
std::optional<long double> LeastRealisableSelectivity(const EllipticTarget& target, long double largest);

}  // namespace ladder::design
