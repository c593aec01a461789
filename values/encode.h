// Writing value files: each value becomes one 16-byte record that `ladder`
// reads back as the nearest 6-byte real its arithmetic makes of the digits.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/real48.h"
#include "values/decimal.h"

namespace ladder::values {

// The lead-in byte and every record's separator are line feeds, so that a
// value file reads as one record per line in a text editor (after an empty
// first line).
inline constexpr char kLeadIn = '\n';
inline constexpr char kSeparator = '\n';
inline constexpr int kSignificantDigits = 8;

struct EncodedValue {
  std::string record;  // 16 bytes: " 4.7000000E-009\n"
  RoundedDecimal decimal;
  Real48 value;  // what the reader makes of the record
  std::vector<std::string> warnings;
};

class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text` as for ParseQuantity. Rounds to 8 significant digits (a warning, or
// an EncodeError when `exact`); refuses values the reader would stop on and
// warns about values it would read as zero.
EncodedValue EncodeValue(std::string_view text, bool exact);

// The record for an already rounded decimal.
std::string RecordText(const RoundedDecimal& decimal);

// A whole value file: the lead-in byte and the records.
std::string ValueFileBytes(const std::vector<std::string>& records);

// Writes a temporary file beside `path` and renames it into place, so that
// an interrupted write never leaves half a file. Throws std::runtime_error.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace ladder::values
