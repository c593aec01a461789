// Real polynomials in quadruple precision, lowest power first, for the
// ladder syntheses.
#pragma once

#include <vector>

#include "design/quad.h"

namespace ladder::design {

using Poly = std::vector<Quad>;

Poly Multiply(const Poly& a, const Poly& b);
// a + scale * b
Poly Add(Poly a, const Poly& b, Quad scale = 1);
// p(-s)
Poly Mirrored(Poly p);
// Drops leading coefficients that are rounding noise beside the largest.
void Trim(Poly& p);
QuadComplex Evaluate(const Poly& p, QuadComplex x);
// p / (s^2 + w^2), the remainder dropped (it vanishes where the factor is exact).
Poly DivideByResonance(const Poly& p, Quad w);
// All roots (degree >= 1), by the Aberth iteration.
std::vector<QuadComplex> Roots(const Poly& p);
// prod (s - s_i) over the left-half-plane square roots s_i of the roots of
// `inX`, a polynomial in x = s^2: the Hurwitz factor of an even polynomial.
Poly LeftHalfPlaneFactor(const Poly& inX);

}  // namespace ladder::design
