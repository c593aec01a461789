// Real polynomials in arbitrary precision, lowest power first, for the
// ladder syntheses.
#pragma once

#include <vector>

#include "analysis/precise.h"

namespace ladder::design {

// The syntheses' arithmetic is the analysis's own.
using analysis::Abs;
using analysis::Polar;
using analysis::Precise;
using analysis::PreciseComplex;
using analysis::PreciseDigits;
using analysis::RoundingNoise;
using analysis::Sqrt;
using analysis::ToLongDouble;
using analysis::WorkingPrecision;

using Poly = std::vector<Precise>;

Poly Multiply(const Poly& a, const Poly& b);
// a + scale * b
Poly Add(Poly a, const Poly& b, Precise scale = 1);
// p(-s)
Poly Mirrored(Poly p);
// Drops leading coefficients that are rounding noise beside the largest.
void Trim(Poly& p);
// p(jw), for real w.
PreciseComplex EvaluateAtJw(const Poly& p, const Precise& w);
// p / (s^2 + w^2), the remainder dropped (it vanishes where the factor is exact).
Poly DivideByResonance(const Poly& p, Precise w);
// All roots (degree >= 1), by the Aberth iteration.
std::vector<PreciseComplex> Roots(const Poly& p);
// Scales B(s) of an all-pole H = B(0)/B(s) in frequency, B(s) becoming
// B(w3 s), so that its gain is 3 dB down at 1 rad/s; returns w3, where it was.
long double ScaleToHalfPower(std::vector<long double>& b);
// prod (s - s_i) over the left-half-plane square roots s_i of the roots of
// `inX`, a polynomial in x = s^2: the Hurwitz factor of an even polynomial.
Poly LeftHalfPlaneFactor(const Poly& inX);

}  // namespace ladder::design
