// Writing value files: each value becomes one 16-byte record that `ladder`
// reads back as the nearest 6-byte real its arithmetic makes of the digits.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "companion/decimal.h"
#include "companion/number_reader.h"
#include "input/reader_tables.h"
#include "runtime/real48.h"

namespace ladder::values {

// The lead-in byte and every record's separator are line feeds, so that a
// value file reads as one record per line in a text editor (after an empty
// first line).
inline constexpr char kLeadIn = '\n';
inline constexpr char kSeparator = '\n';
// A record holds a digit before its point and kFractionPlaces after it.
inline constexpr int kSignificantDigits = 1 + kFractionPlaces;

// A computed value (a designed element) as the text of its record's digits,
// "d.dddddddde±xx": the double rounded once to kSignificantDigits.
std::string RecordDigits(double value);
// That value as a double again: what the value file holds of it.
double AsRecorded(double value);

struct EncodedValue {
  std::string record;  // 16 bytes: " 4.7000000E-009\n"
  companion::RoundedDecimal decimal;
  Real48 value;  // what the reader makes of the record
  std::vector<std::string> warnings;
};

class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that is a number but cannot be stored as asked: status 1.
// (A text that is no number is a companion::UsageError: status 2.)
// `text` as the number reader takes it for `quantity`. Rounds to 8
// significant digits (a warning, or an EncodeError when `exact`); refuses
// values the reader would stop on or would read as zero.
EncodedValue EncodeValue(std::string_view text, bool exact,
                         companion::Quantity quantity = companion::Quantity::kComponentValue,
                         std::string_view what = "value");

// The quantity a value file holds, from its name (case-insensitive):
// coils, capacitors, resistors or option codes; any value otherwise.
companion::Quantity QuantityOfFile(const std::string& path);

// The record for an already rounded decimal.
std::string RecordText(const companion::RoundedDecimal& decimal);

// A whole value file: the lead-in byte and the records.
std::string ValueFileBytes(const std::vector<std::string>& records);

}  // namespace ladder::values
