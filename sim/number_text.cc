#include "sim/number_text.h"

#include <charconv>

namespace ladder::sim {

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

}  // namespace ladder::sim
