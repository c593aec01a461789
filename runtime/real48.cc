/*
 * Supplies the out-of-line parts of the 6-byte real: the two run-time error stops, a divisor's
 * reciprocal, equality of the fields and the exact conversion of a 32-bit integer.
 */
#include "runtime/real48.h"

#include "runtime/stop.h"

namespace ladder {
namespace real48_detail {

void StopOnOverflow(uint16_t site) {
  RunTimeErrorStop(error::kRealOverflow, {unit::kArithmetic, site}, "",
                   "a result beyond the 6-byte real's range (about 1.7E+38)");
}

void StopOnDivisionByZero() {
  RunTimeErrorStop(error::kDivisionByZero, {unit::kArithmetic, kDivSite}, "", "division by zero");
}

}  // namespace real48_detail

RealDivisor MakeRealDivisor(Real48 b) {
  RealDivisor divisor{b, 0};
  if (b.IsZero()) return divisor;
  const real48_detail::Wide reciprocal = (real48_detail::Wide{1} << 103) / b.Significand();
  // Only a significand of 2^39 gives 2^64, one too many for 64 bits; larger significands give
  // smaller reciprocals.
  divisor.reciprocal = reciprocal > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(reciprocal);
  return divisor;
}

bool RealEqual(Real48 a, Real48 b) {
  if (a.IsNegative() != b.IsNegative()) return false;
  if (a.Exponent() != b.Exponent()) return false;
  return a.Exponent() == 0 || a.Fraction() == b.Fraction();
}

Real48 RealFromInt(int32_t n) {
  if (n == 0) return kRealZero;
  const uint64_t magnitude = n < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(n))
                                   : static_cast<uint64_t>(n);
  int width = 0;
  while ((magnitude >> width) != 0) ++width;
  // 10 has width 4, so exponent 132 and significand 10 * 2^36; FromFields masks off its leading 1.
  const uint64_t significand = magnitude << (40 - width);
  return Real48::FromFields(n < 0, 128 + width, significand);
}

}  // namespace ladder
