// The text forms in which the netlist shows numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/real48.h"

namespace ladder {

// Always 17 characters: a blank or "-", a digit, ".", ten digits, "E", the
// exponent's sign and two digits. Eleven significant digits, rounded from
// twelve truncated ones; integer arithmetic only.
std::string FormatReal(Real48 x);
inline constexpr size_t kRealTextSize = 17;
// The same 17 characters written to `out`, for callers that build lines
// without a string per number.
void FormatRealInto(Real48 x, char* out);

// Plain decimal, a minus sign when negative, no padding.
std::string FormatInt(int32_t n);
inline constexpr size_t kLongestIntText = 11;  // "-2147483648"

namespace number_text_detail {

// "00" to "99": two digits a step.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

inline void WritePair(uint32_t n, char* out) { std::memcpy(out, &kDigitPairs[2 * n], 2); }

// The five digits of n < 10^5, leading zeros kept.
inline void WriteFiveDigits(uint32_t n, char* out) {
  const uint32_t rest = n % 10000;
  out[0] = static_cast<char>('0' + n / 10000);
  WritePair(rest / 100, out + 1);
  WritePair(rest % 100, out + 3);
}

// n below 100,000 (every index and node of a netlist), inline: by its
// count of digits, a pair at a time.
inline size_t FormatFiveDigitsAtMost(uint32_t n, char* out) {
  if (n < 100) {
    if (n < 10) {
      out[0] = static_cast<char>('0' + n);
      return 1;
    }
    WritePair(n, out);
    return 2;
  }
  if (n < 10000) {
    const uint32_t high = n / 100, low = n % 100;
    if (n < 1000) {
      out[0] = static_cast<char>('0' + high);
      WritePair(low, out + 1);
      return 3;
    }
    WritePair(high, out);
    WritePair(low, out + 2);
    return 4;
  }
  WriteFiveDigits(n, out);
  return 5;
}

size_t FormatAnyIntInto(int32_t n, char* out);

}  // namespace number_text_detail

// The same text written to `out`; returns its length.
inline size_t FormatIntInto(int32_t n, char* out) {
  using namespace number_text_detail;
  return n >= 0 && n < 100000 ? FormatFiveDigitsAtMost(static_cast<uint32_t>(n), out) : FormatAnyIntInto(n, out);
}

// The reals nearest to 10^(4j), j = 0..9, from which FormatReal builds its
// powers of ten (exposed so that a test can derive them again).
Real48 PowerOfTenThousand(int j);

}  // namespace ladder
