#include "runtime/number_text.h"

#include <array>
#include <cstdlib>

namespace ladder {
namespace {

constexpr std::array<Real48, 10> kTenThousandPowers = {
    Real48::FromBits(0x000000000081), Real48::FromBits(0x1c400000008e),
    Real48::FromBits(0x3ebc2000009b), Real48::FromBits(0x68d4a51000a8),
    Real48::FromBits(0x0e1bc9bf04b6), Real48::FromBits(0x2d78ebc5acc3),
    Real48::FromBits(0x53c21bcecdd0), Real48::FromBits(0x013f3978f9de),
    Real48::FromBits(0x1dc5ada82beb), Real48::FromBits(0x4097ce7bc9f8),
};

constexpr int kLargestPower = 38;

// 10^m for m = 0..38, each the power of ten thousand below it times 10.0
// once per remaining place, rounded at every step; made once.
const std::array<RealDivisor, kLargestPower + 1>& PowersOfTen() {
  static const std::array<RealDivisor, kLargestPower + 1> powers = [] {
    std::array<RealDivisor, kLargestPower + 1> table{};
    for (int m = 0; m <= kLargestPower; ++m) {
      Real48 power = kTenThousandPowers[m / 4];
      for (int i = 0; i < m % 4; ++i) power = RealMul(power, kRealTen);
      table[m] = MakeRealDivisor(power);
    }
    return table;
  }();
  return powers;
}

__extension__ typedef unsigned __int128 Wide;

// RealMul(v, 10.0) for a positive v below 16: the product of the
// significands needs 44 bits and is exact, so all that the multiplication
// does is round it half up to 40, as here, without the wide product.
Real48 TenTimes(Real48 v) {
  const uint64_t product = v.Significand() * 10;  // 2^42.3 to 2^43.3
  const int shift = 3 + static_cast<int>(product >> 43);
  const uint64_t rounded = (product + (uint64_t{1} << (shift - 1))) >> shift;
  const int carry = static_cast<int>(rounded >> 40);  // rounded up to 2^40
  return Real48::FromFields(false, v.Exponent() + shift + carry, rounded >> carry);
}

// The first twelve decimal digits of v, 1 <= v < 10, truncated, then
// rounded to eleven on the twelfth, half up: floor(v * 10^10 + 1/2), exact
// in 128 bits, since the twelfth digit is 5 or more exactly when the
// fraction of v * 10^10 is a half or more.
uint64_t ElevenRoundedDigits(Real48 v) {
  const int shift = 168 - v.Exponent();  // v = significand / 2^shift
  return static_cast<uint64_t>((Wide{v.Significand()} * 10'000'000'000u + (Wide{1} << (shift - 1))) >> shift);
}

using number_text_detail::WriteFiveDigits;
using number_text_detail::WritePair;

// The ten digits of n < 10^10, leading zeros kept: two halves of five,
// each in 32-bit arithmetic, side by side.
void WriteTenDigits(uint64_t n, char* out) {
  const auto high = static_cast<uint32_t>(n / 100000);
  WriteFiveDigits(high, out);
  WriteFiveDigits(static_cast<uint32_t>(n - uint64_t{high} * 100000), out + 5);
}

}  // namespace

Real48 PowerOfTenThousand(int j) { return kTenThousandPowers.at(j); }

void FormatRealInto(Real48 x, char* out) {
  constexpr uint64_t kElevenDigits = 100'000'000'000u;  // 10^11: one past the largest rounded value
  uint64_t digits = 0;  // the eleven significant digits, rounded
  int k = 0;
  if (!x.IsZero()) {
    // 77/256 stands in for log10(2): a first guess at the decimal exponent.
    k = (77 * (x.Exponent() - 128) + 5) >> 8;  // an arithmetic shift: the floor of the quotient by 256
    if (k == -39) k = -38;
    const RealDivisor& power = PowersOfTen()[std::abs(k)];
    Real48 v = x.Magnitude();
    v = k <= 0 ? RealMul(v, power.value) : RealDiv(v, power);
    // The guess is one too high about half the time, unpredictably: the
    // product by ten is made either way and chosen without a branch.
    const Real48 tenfold = TenTimes(v);
    const bool belowOne = v.Exponent() < 129;
    v = belowOne ? tenfold : v;
    k -= belowOne ? 1 : 0;
    // A carry out of the first digit gives 1.0000000000 and the next exponent.
    digits = ElevenRoundedDigits(v);
    if (digits == kElevenDigits) {
      digits /= 10;
      ++k;
    }
  }

  const uint64_t lead = digits / 10'000'000'000u;
  *out++ = x.IsNegative() ? '-' : ' ';
  *out++ = static_cast<char>('0' + lead);
  *out++ = '.';
  WriteTenDigits(digits - lead * 10'000'000'000u, out);
  out += 10;
  *out++ = 'E';
  *out++ = k < 0 ? '-' : '+';
  WritePair(static_cast<uint32_t>(std::abs(k)), out);
}

std::string FormatReal(Real48 x) {
  std::string text(kRealTextSize, ' ');
  FormatRealInto(x, text.data());
  return text;
}

namespace {

size_t DecimalDigits(uint32_t n) {
  size_t digits = 1;
  for (uint64_t bound = 10; n >= bound && digits < 10; bound *= 10) ++digits;
  return digits;
}

}  // namespace

size_t number_text_detail::FormatAnyIntInto(int32_t n, char* out) {
  uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  if (n < 0) *out++ = '-';
  const size_t digits = DecimalDigits(magnitude);
  char* at = out + digits;
  while (magnitude >= 100) {
    at -= 2;
    WritePair(magnitude % 100, at);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    WritePair(magnitude, at - 2);
  } else {
    *--at = static_cast<char>('0' + magnitude);
  }
  return digits + (n < 0 ? 1 : 0);
}

std::string FormatInt(int32_t n) {
  char text[kLongestIntText];
  return std::string(text, FormatIntInto(n, text));
}

}  // namespace ladder
