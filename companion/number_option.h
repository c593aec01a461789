// Numeric command-line options read by the number reader while CLI11
// parses, so that every argument is checked before the work starts and a
// refusal ends with status 2.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "companion/number_reader.h"

namespace ladder::companion {

// The option's text becomes the plain decimal of the value read (17
// significant digits: the double itself), which CLI11 then stores.
inline CLI::Validator NumberOption(Quantity quantity) {
  return CLI::Validator(
      [quantity](std::string& text) -> std::string {
        try {
          double value = 0;
          if (quantity == Quantity::kFrequency) {
            value = ReadFrequency(text, "");
          } else if (quantity == Quantity::kResistance) {
            value = ReadResistance(text, "");
          } else {
            value = ReadNumber(text, quantity, "");
          }
          char plain[40];
          std::snprintf(plain, sizeof plain, "%.17g", value);
          text = plain;
          return "";
        } catch (const UsageError& refusal) {
          return refusal.what();
        }
      },
      "NUMBER", "number");
}

// A path that names something: an empty one would mean the root directory to some calls.
inline CLI::Validator NonEmptyPath() {
  return CLI::Validator([](std::string& text) -> std::string { return text.empty() ? "an empty path" : ""; }, "PATH",
                        "path");
}

}  // namespace ladder::companion
