// Bisection of a bracket to the resolution of its numbers.
#pragma once

namespace ladder::design {

// Up to `rounds` halvings of the bracket [low, high]: `middleOf` gives the
// point between its ends (the arithmetic or the geometric mean), and
// `isLow(middle)` says whether that point becomes its low end. It stops once
// the middle rounds to an end: that round leaves the bracket either as it
// was or closed on one number, where every later round would leave it, so
// the ends are those that all the rounds give.
template <typename Real, typename MiddleOf, typename IsLow>
void Bisect(Real& low, Real& high, int rounds, MiddleOf middleOf, IsLow isLow) {
  for (int i = 0; i < rounds; ++i) {
    const Real middle = middleOf(low, high);
    const bool last = middle == low || middle == high;
    (isLow(middle) ? low : high) = middle;
    if (last) return;
  }
}

template <typename Real>
Real ArithmeticMiddle(Real low, Real high) {
  return (low + high) / 2;
}

}  // namespace ladder::design
