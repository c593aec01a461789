// The 6-byte real: sign, 8-bit exponent biased by 129 (0 means zero) and a
// 39-bit fraction behind an implicit leading 1. Every component value and
// option code is one, and the netlist's last digit depends on the exact
// rounding of these operations, so they work on integers only.
#pragma once

#include <cstdint>

namespace ladder {

class Real48 {
 public:
  static constexpr int kFractionBits = 39;
  static constexpr uint64_t kFractionMask = (uint64_t{1} << kFractionBits) - 1;

  constexpr Real48() = default;

  // The 48 bits as they lie in memory, lowest address first: the exponent,
  // then the fraction from its lowest bits up, the sign in the top bit.
  static constexpr Real48 FromBits(uint64_t bits) { return Real48(bits & kAllBits); }
  static constexpr Real48 FromFields(bool negative, int exponent, uint64_t fraction) {
    return FromBits((uint64_t{negative} << 47) | ((fraction & kFractionMask) << 8) |
                    static_cast<uint8_t>(exponent));
  }
  constexpr uint64_t Bits() const { return bits_; }

  constexpr bool IsNegative() const { return (bits_ >> 47) != 0; }
  constexpr int Exponent() const { return static_cast<int>(bits_ & 0xFF); }
  constexpr uint64_t Fraction() const { return (bits_ >> 8) & kFractionMask; }
  constexpr bool IsZero() const { return Exponent() == 0; }
  // The 40-bit significand with its leading 1 (meaningless for zero).
  constexpr uint64_t Significand() const { return Fraction() | (uint64_t{1} << kFractionBits); }
  constexpr Real48 Magnitude() const { return FromBits(bits_ & ~(uint64_t{1} << 47)); }
  constexpr Real48 Negated() const { return FromBits(bits_ ^ (uint64_t{1} << 47)); }

  friend constexpr bool operator==(Real48, Real48) = default;  // all 48 bits

 private:
  static constexpr uint64_t kAllBits = (uint64_t{1} << 48) - 1;
  constexpr explicit Real48(uint64_t bits) : bits_(bits) {}
  uint64_t bits_ = 0;
};

inline constexpr Real48 kRealZero{};
inline constexpr Real48 kRealOne = Real48::FromFields(false, 129, 0);
inline constexpr Real48 kRealTen = Real48::FromFields(false, 132, uint64_t{1} << 37);
inline constexpr Real48 kRealMinusOne = kRealOne.Negated();

// Results beyond the range stop the run with run-time error 205; a divisor
// of zero with 200. Results below the range become zero without an error.
// Defined inline in real48_arithmetic.h.
inline Real48 RealAdd(Real48 a, Real48 b);
inline Real48 RealMul(Real48 a, Real48 b);
inline Real48 RealDiv(Real48 a, Real48 b);
// A divisor used again and again (the powers of ten of the reader and of
// the number formatting), with the reciprocal of its significand: dividing
// by it takes two multiplications instead of two divisions, for the same 48
// bits as RealDiv.
struct RealDivisor {
  Real48 value;
  uint64_t reciprocal = 0;  // min(floor(2^103 / significand), 2^64 - 1)
};
RealDivisor MakeRealDivisor(Real48 b);
inline Real48 RealDiv(Real48 a, const RealDivisor& b);

// Exact comparison of the fields: two zeros of different sign are unequal.
bool RealEqual(Real48 a, Real48 b);
Real48 RealFromInt(int32_t n);

}  // namespace ladder

#include "runtime/real48_arithmetic.h"  // IWYU pragma: export
