#include "values/encode.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "input/read_value_file.h"
#include "input/value_files.h"
#include "runtime/number_text.h"
#include "runtime/stop.h"

namespace ladder::values {
namespace {

using companion::ExactDecimal;
using companion::RoundedDecimal;
using companion::RoundToSignificant;

constexpr int kLargestRecordExponent = 99;
// The reader builds 10^n by repeated multiplication, so exponents from 39 up
// overflow in either direction; smaller values move into the fraction digits.
constexpr int kSmallestRecordExponent = -38;

// d.ddd × 10^e with e below -38, as 0.00ddd × 10^-38 with fewer digits.
// A rounding can carry into a new leading digit at most once per digit of
// the record, so the loop ends within that many rounds.
RoundedDecimal ShiftedIntoFraction(const ExactDecimal& value, int pointExponent) {
  for (int round = 0; round <= kSignificantDigits; ++round) {
    const int shift = kSmallestRecordExponent - pointExponent;
    if (shift >= kSignificantDigits) return RoundToSignificant(ExactDecimal{}, kSignificantDigits);
    RoundedDecimal rounded = RoundToSignificant(value, kSignificantDigits - shift);
    if (rounded.pointExponent != pointExponent) {  // the rounding carried into a new digit
      pointExponent = rounded.pointExponent;
      if (pointExponent >= kSmallestRecordExponent) {
        // It carried up to 1E-38 itself (9.9999996E-39): that rounding is
        // the record's, at the same last place; rounding the value afresh
        // would round it a second time, back below 1E-38.
        rounded.digits.resize(kSignificantDigits, '0');
        return rounded;
      }
      continue;
    }
    rounded.digits = std::string(shift, '0') + rounded.digits;
    rounded.pointExponent = kSmallestRecordExponent;
    rounded.lostDigits = rounded.lostDigits || value.digits.size() > static_cast<size_t>(kSignificantDigits - shift);
    return rounded;
  }
  return RoundToSignificant(ExactDecimal{}, kSignificantDigits);
}

std::string TwoDigits(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

[[noreturn]] void Refuse(std::string_view text, const std::string& why) {
  throw EncodeError("\"" + std::string(text) + "\": " + why);
}

}  // namespace

std::string RecordText(const RoundedDecimal& decimal) {
  const bool zero = decimal.digits.find_first_not_of('0') == std::string::npos;
  const int exponent = zero ? 0 : decimal.pointExponent;
  std::string record;
  record += decimal.negative && !zero ? '-' : ' ';
  record += decimal.digits[0];
  record += '.';
  record += decimal.digits.substr(1, 7);
  record += 'E';
  record += exponent < 0 ? '-' : '+';
  record += '0';
  record += TwoDigits(exponent < 0 ? -exponent : exponent);
  record += kSeparator;
  return record;
}

EncodedValue EncodeValue(std::string_view text, bool exact, companion::Quantity quantity, std::string_view what) {
  const std::optional<ExactDecimal> parsed = companion::ReadExact(text, quantity, what);
  EncodedValue encoded;
  encoded.decimal = RoundToSignificant(*parsed, kSignificantDigits);
  if (!parsed->IsZero() && encoded.decimal.pointExponent < kSmallestRecordExponent) {
    encoded.decimal = ShiftedIntoFraction(*parsed, encoded.decimal.pointExponent);
  }
  if (encoded.decimal.lostDigits) {
    if (exact) Refuse(text, "has more digits than a record holds (8 significant digits)");
    encoded.warnings.push_back("\"" + std::string(text) + "\" is rounded to " + companion::ToText(encoded.decimal));
  }
  if (encoded.decimal.pointExponent > kLargestRecordExponent) {
    Refuse(text, "is beyond the 6-byte real's range (about 1.7E+38)");
  }
  encoded.record = RecordText(encoded.decimal);
  try {
    encoded.value = RecordValue(encoded.record);
  } catch (const RunTimeError&) {
    Refuse(text, "is beyond the 6-byte real's range (about 1.7E+38); ladder would stop with run-time error 205");
  }
  if (encoded.value.IsZero() && !parsed->IsZero()) {
    Refuse(text, "is below the 6-byte real's range (about 2.9E-39): ladder would read it as 0");
  }
  return encoded;
}

std::string RecordDigits(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*e", kSignificantDigits - 1, value);
  return text;
}

double AsRecorded(double value) { return std::strtod(RecordDigits(value).c_str(), nullptr); }

std::string ValueFileBytes(const std::vector<std::string>& records) {
  std::string bytes(1, kLeadIn);
  for (const std::string& record : records) bytes += record;
  return bytes;
}

companion::Quantity QuantityOfFile(const std::string& path) {
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == kCoilFile) return companion::Quantity::kInductance;
  if (name == kCapacitorFile) return companion::Quantity::kCapacitance;
  if (name == kResistorFile) return companion::Quantity::kResistance;
  if (name == kOptionFile) return companion::Quantity::kPlain;
  return companion::Quantity::kComponentValue;
}

}  // namespace ladder::values
