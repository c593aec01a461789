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

constexpr int kDigits = 12;

int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

Real48 PowerOfTen(int magnitude) {
  Real48 power = kTenThousandPowers[magnitude / 4];
  for (int i = 0; i < magnitude % 4; ++i) power = RealMul(power, kRealTen);
  return power;
}

// Twelve decimal digits of v, 1 <= v < 10, truncated.
std::array<int, kDigits> ExpandDigits(Real48 v) {
  const int shift = 168 - v.Exponent();  // v = significand / 2^shift
  const uint64_t mask = (uint64_t{1} << shift) - 1;
  uint64_t rest = v.Significand();
  std::array<int, kDigits> digits{};
  for (int& digit : digits) {
    digit = static_cast<int>(rest >> shift);
    rest = (rest & mask) * 10;
  }
  return digits;
}

// Rounds the twelve digits to eleven; returns true when the carry ran out
// of the first digit and the decimal exponent must grow.
bool RoundToEleven(std::array<int, kDigits>& digits) {
  if (digits[kDigits - 1] < 5) return false;
  for (int i = kDigits - 2; i >= 0; --i) {
    if (++digits[i] <= 9) return false;
    digits[i] = 0;
  }
  digits[0] = 1;
  return true;
}

}  // namespace

Real48 PowerOfTenThousand(int j) { return kTenThousandPowers.at(j); }

void FormatRealInto(Real48 x, char* out) {
  std::array<int, kDigits> digits{};
  int k = 0;
  if (!x.IsZero()) {
    // 77/256 stands in for log10(2): a first guess at the decimal exponent.
    k = FloorDiv(77 * (x.Exponent() - 128) + 5, 256);
    if (k == -39) k = -38;
    const Real48 power = PowerOfTen(std::abs(k));
    Real48 v = x.Magnitude();
    v = k <= 0 ? RealMul(v, power) : RealDiv(v, power);
    if (v.Exponent() < 129) {
      v = RealMul(v, kRealTen);
      --k;
    }
    digits = ExpandDigits(v);
  }
  if (RoundToEleven(digits)) ++k;

  *out++ = x.IsNegative() ? '-' : ' ';
  *out++ = static_cast<char>('0' + digits[0]);
  *out++ = '.';
  for (int i = 1; i < kDigits - 1; ++i) *out++ = static_cast<char>('0' + digits[i]);
  *out++ = 'E';
  *out++ = k < 0 ? '-' : '+';
  const int magnitude = std::abs(k);
  *out++ = static_cast<char>('0' + magnitude / 10);
  *out = static_cast<char>('0' + magnitude % 10);
}

std::string FormatReal(Real48 x) {
  std::string text(kRealTextSize, ' ');
  FormatRealInto(x, text.data());
  return text;
}

namespace {

// "00" to "99": two digits a step, the netlist's node numbers and indices
// being most of what it prints.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

size_t DecimalDigits(uint32_t n) {
  size_t digits = 1;
  for (uint64_t bound = 10; n >= bound && digits < 10; bound *= 10) ++digits;
  return digits;
}

}  // namespace

size_t FormatIntInto(int32_t n, char* out) {
  uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  if (n < 0) *out++ = '-';
  const size_t digits = DecimalDigits(magnitude);
  char* at = out + digits;
  while (magnitude >= 100) {
    const uint32_t pair = magnitude % 100;
    magnitude /= 100;
    *--at = kDigitPairs[2 * pair + 1];
    *--at = kDigitPairs[2 * pair];
  }
  if (magnitude >= 10) {
    *--at = kDigitPairs[2 * magnitude + 1];
    *--at = kDigitPairs[2 * magnitude];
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
