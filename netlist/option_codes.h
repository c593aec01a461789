// What the option codes of volby.dat mean, as one set of types that the
// core, the designer and the simulator share: the class (its first code),
// the arms (its second) and the first arm (its third). Each enumerator's
// value is the code that selects it.
#pragma once

namespace ladder {

enum class FilterClass { kLowPass = 1, kHighPass = 2, kBandPass = 3, kBandStop = 4 };

// The approximation code: 1 or 2 give plain arms, any other arms with
// resonant traps. The designer writes 2 for a Chebyshev ladder, 1 for the
// other all-pole ones, 3 for the elliptic and inverse Chebyshev.
enum class ApproximationCode { kPlain = 1, kChebyshev = 2, kTraps = 3 };

// The first-arm code: 1 opens the ladder with a series arm, any other with
// a shunt arm; the designer writes 1 or 0.
enum class FirstArm { kShunt = 0, kSeries = 1 };

// The code a value file holds for each.
constexpr int CodeOf(FilterClass c) { return static_cast<int>(c); }
constexpr int CodeOf(ApproximationCode a) { return static_cast<int>(a); }
constexpr int CodeOf(FirstArm f) { return static_cast<int>(f); }

// Where a class passes by nature: low-pass and band-stop at DC, high-pass
// and band-stop towards infinity.
constexpr bool PassesZero(FilterClass c) { return c == FilterClass::kLowPass || c == FilterClass::kBandStop; }
constexpr bool PassesInfinity(FilterClass c) { return c == FilterClass::kHighPass || c == FilterClass::kBandStop; }

}  // namespace ladder
