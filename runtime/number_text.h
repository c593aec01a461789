// The text forms in which the netlist shows numbers.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/real48.h"

namespace ladder {

// Always 17 characters: a blank or "-", a digit, ".", ten digits, "E", the
// exponent's sign and two digits. Eleven significant digits, rounded from
// twelve truncated ones; integer arithmetic only.
std::string FormatReal(Real48 x);

// Plain decimal, a minus sign when negative, no padding.
std::string FormatInt(int32_t n);

// The reals nearest to 10^(4j), j = 0..9, from which FormatReal builds its
// powers of ten (exposed so that a test can derive them again).
Real48 PowerOfTenThousand(int j);

}  // namespace ladder
