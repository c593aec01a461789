#include "sim/number_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace ladder::sim {

// The C++ library of the WebAssembly build (libc++ 14) has no to_chars for
// doubles; there printf's %.*g stands in, which gives the same twelve
// digits and, for the shortest, the same digits in %g's layout.
#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION)

std::string TwelveDigits(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
  return std::string(text, written.ptr);
}

std::string ShortestExact(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

#else

std::string TwelveDigits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

std::string ShortestExact(double value) {
  constexpr int kEnoughDigits = 17;  // every double reads back from 17
  char text[32];
  for (int digits = 1; digits < kEnoughDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) return text;
  }
  std::snprintf(text, sizeof text, "%.*g", kEnoughDigits, value);
  return text;
}

#endif

}  // namespace ladder::sim
