// The four operations of the 6-byte real, inline: the reader and the
// number formatting call them for every value, and most of their cost would
// otherwise be the calls. Included by real48.h; not for direct use.
#pragma once

#include <bit>
#include <cstdint>

namespace ladder {
namespace real48_detail {

// Each operation builds its result in a 48-bit register: the 40-bit
// significand in bits 47..8 and eight guard bits below it. The register is
// normalised when bit 47 is set.
inline constexpr uint64_t kTopBit = uint64_t{1} << 47;
inline constexpr uint64_t kCarryBit = uint64_t{1} << 48;
inline constexpr int kMaxExponent = 255;

inline constexpr uint16_t kAddSite = 0x0001;
inline constexpr uint16_t kMulSite = 0x0002;
inline constexpr uint16_t kDivSite = 0x0003;

__extension__ typedef unsigned __int128 Wide;

// Out of line: a run that stops has time to spare.
[[noreturn]] void StopOnOverflow(uint16_t site);
[[noreturn]] void StopOnDivisionByZero();

inline uint64_t RegisterOf(Real48 x) { return x.Significand() << 8; }

// The one place where results are rounded: to nearest, halfway cases away
// from zero. Only the first guard bit decides, so the bits lost below it
// on the way here never matter.
inline Real48 RoundAndPack(bool negative, int exponent, uint64_t reg, uint16_t site) {
  reg += 128;
  if (reg & kCarryBit) {
    reg = kTopBit;
    ++exponent;
  }
  if (exponent < 1) return kRealZero;
  if (exponent > kMaxExponent) StopOnOverflow(site);
  return Real48::FromFields(negative, exponent, reg >> 8);
}

// floor(ma * 2^41 / mb) for 40-bit significands, as two 64-bit divisions
// (long division in two steps of 20 and 21 bits) rather than one of 128 bits:
// ma * 2^20 fits 64 bits, and so does the first remainder (below 2^40) * 2^21.
inline uint64_t QuotientOfSignificands(uint64_t ma, uint64_t mb) {
  const uint64_t high = ma << 20;
  const uint64_t first = high / mb, remainder = high % mb;
  return (first << 21) + (remainder << 21) / mb;
}

// The same quotient by a reciprocal R = floor(2^103 / mb) (or 2^64 - 1):
// ma * 2^41 * R / 2^103 falls short of the true quotient by less than
// 2^81 / 2^103, so its floor is the quotient or one less, which the
// remainder tells.
inline uint64_t QuotientOfSignificands(uint64_t ma, uint64_t mb, uint64_t reciprocal) {
  uint64_t quotient = static_cast<uint64_t>((Wide{ma} * reciprocal) >> 62);
  const Wide remainder = (Wide{ma} << 41) - Wide{quotient} * mb;
  if (remainder >= mb) ++quotient;
  return quotient;
}

// The register of a quotient of significands, normalised and rounded.
inline Real48 PackQuotient(Real48 a, Real48 b, uint64_t quotient) {
  // One place to the left when the top bit is clear, without a branch:
  // which of the two it is depends on the operands' bits alone.
  const uint64_t reg = quotient << 6;
  const int low = (reg & kTopBit) == 0 ? 1 : 0;
  const int exponent = a.Exponent() - b.Exponent() + 129 - low;
  return RoundAndPack(a.IsNegative() != b.IsNegative(), exponent, reg << low, kDivSite);
}

}  // namespace real48_detail

inline Real48 RealAdd(Real48 a, Real48 b) {
  using namespace real48_detail;
  if (b.IsZero()) return a;
  if (a.IsZero()) return b;
  const bool aIsSmaller = a.Exponent() <= b.Exponent();
  const Real48 s = aIsSmaller ? a : b;
  const Real48 l = aIsSmaller ? b : a;
  const int shift = l.Exponent() - s.Exponent();
  if (shift >= 41) return l;

  const uint64_t small = RegisterOf(s) >> shift;
  const uint64_t large = RegisterOf(l);
  int exponent = l.Exponent();

  if (s.IsNegative() == l.IsNegative()) {
    // A carry out of the register moves it one place right, without a
    // branch; an exponent that passes the range stops in RoundAndPack.
    const uint64_t sum = small + large;
    const int carry = static_cast<int>(sum >> 48);
    return RoundAndPack(l.IsNegative(), exponent + carry, sum >> carry, kAddSite);
  }

  const bool smallWins = small >= large;
  uint64_t difference = smallWins ? small - large : large - small;
  const bool negative = smallWins ? s.IsNegative() : l.IsNegative();
  if (difference == 0) return kRealZero;
  // Normalised when bit 47 leads: the register has 16 unused bits above it.
  const int leadingZeros = std::countl_zero(difference) - 16;
  if (exponent <= leadingZeros) return kRealZero;  // the exponent would reach 0 on the way
  difference <<= leadingZeros;
  exponent -= leadingZeros;
  return RoundAndPack(negative, exponent, difference, kAddSite);
}

inline Real48 RealMul(Real48 a, Real48 b) {
  using namespace real48_detail;
  if (a.IsZero() || b.IsZero()) return kRealZero;
  const Wide product = Wide{RegisterOf(a)} * RegisterOf(b);
  const uint64_t reg = static_cast<uint64_t>(product >> 48);
  const int low = (reg & kTopBit) == 0 ? 1 : 0;  // as in PackQuotient
  const int exponent = a.Exponent() + b.Exponent() - 128 - low;
  return RoundAndPack(a.IsNegative() != b.IsNegative(), exponent, reg << low, kMulSite);
}

inline Real48 RealDiv(Real48 a, Real48 b) {
  using namespace real48_detail;
  if (b.IsZero()) StopOnDivisionByZero();
  if (a.IsZero()) return kRealZero;
  return PackQuotient(a, b, QuotientOfSignificands(a.Significand(), b.Significand()));
}

inline Real48 RealDiv(Real48 a, const RealDivisor& b) {
  using namespace real48_detail;
  if (b.value.IsZero()) StopOnDivisionByZero();
  if (a.IsZero()) return kRealZero;
  return PackQuotient(a, b.value, QuotientOfSignificands(a.Significand(), b.value.Significand(), b.reciprocal));
}

}  // namespace ladder
