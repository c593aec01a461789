// The text forms in which the netlist shows numbers.
#pragma once

#include <cstddef>
#include <cstdint>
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
// The same text written to `out`; returns its length.
size_t FormatIntInto(int32_t n, char* out);

// The reals nearest to 10^(4j), j = 0..9, from which FormatReal builds its
// powers of ten (exposed so that a test can derive them again).
Real48 PowerOfTenThousand(int j);

}  // namespace ladder
