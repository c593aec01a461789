#include "fuzz/companion_oracle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "companion/number_reader.h"
#include "fuzz/scratch.h"
#include "input/read_value_file.h"
#include "runtime/number_text.h"
#include "runtime/stop.h"
#include "values/encode.h"

namespace ladder::fuzz {
namespace {

// Longer texts add nothing the reader has not seen in a shorter one.
constexpr size_t kLongestText = 64;

constexpr companion::Quantity kQuantities[] = {
    companion::Quantity::kFrequency,   companion::Quantity::kResistance,     companion::Quantity::kInductance,
    companion::Quantity::kCapacitance, companion::Quantity::kComponentValue, companion::Quantity::kPlain,
    companion::Quantity::kDecibels,
};

void ExpectRefusalNamesTheText(const std::string& message, std::string_view text) {
  if (message.empty()) Fail("an empty refusal");
  if (!text.empty() && text.find('\0') == std::string_view::npos && message.find(text) == std::string::npos &&
      message.find("value") == std::string::npos) {
    Fail("the refusal \"" + message + "\" does not name the text");
  }
}

// FormatReal's eleven digits, rounded half up to `count`: the digits decode
// shows, at the precision encode wrote.
std::string LeadingDigitsOf(Real48 value, size_t count, int& pointExponent) {
  const std::string text = FormatReal(value);  // " d.ddddddddddE+xx"
  std::string digits = text.substr(1, 1) + text.substr(3, 10);
  pointExponent = std::atoi(text.c_str() + 14);
  const bool up = digits[count] >= '5';
  digits.resize(count);
  if (up) {
    size_t i = count;
    for (; i > 0 && digits[i - 1] == '9'; --i) digits[i - 1] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      digits = "1" + std::string(count - 1, '0');
      ++pointExponent;
    }
  }
  return digits;
}

// The 6-byte real's largest magnitude, (2 - 2^-39) * 2^126, and its
// smallest, 2^-129. A record of 8 digits (fewer below 1E-38) may round a
// value within 1E-7 of either end past it; anything further inside is held.
constexpr double kLargestReal = 1.7014118346046923e38;
constexpr double kSmallestReal = 2.938735877055719e-39;
constexpr double kRecordRounding = 1e-7;

// A value refused for the real's range lies outside it, as the number
// reader (not the encoder's own rounding) reads it.
void ExpectOutsideTheRealsRange(const std::string& message, std::string_view text) {
  if (message.find("range") == std::string::npos) return;
  double size = 0;
  try {
    size = std::fabs(companion::ReadNumber(text, companion::Quantity::kComponentValue, "value"));
  } catch (const companion::UsageError&) {
    return;  // beyond (or below) even a double's range
  }
  if (size < kLargestReal * (1 - kRecordRounding) && size > kSmallestReal * (1 + kRecordRounding)) {
    Fail("a value the 6-byte real holds is refused: " + message);
  }
}

}  // namespace

void CheckNumberText(const uint8_t* data, size_t size) {
  if (size == 0 || size > kLongestText) return;
  const companion::Quantity quantity = kQuantities[data[0] % std::size(kQuantities)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  double value = 0;
  try {
    value = companion::ReadNumber(text, quantity, "value");
  } catch (const companion::UsageError& refusal) {
    ExpectRefusalNamesTheText(refusal.what(), text);
    return;
  }
  if (!std::isfinite(value)) Fail("a number out of range was accepted");
  // The plain form the companions echo reads back to the same number.
  char plain[40];
  std::snprintf(plain, sizeof plain, "%.17g", value);
  try {
    if (companion::ReadNumber(plain, companion::Quantity::kPlain, "value") != value) Fail("the echo reads differently");
  } catch (const companion::UsageError& refusal) {
    Fail(std::string("the echo \"") + plain + "\" is refused: " + refusal.what());
  }
}

void CheckEncodeRoundTrip(const uint8_t* data, size_t size) {
  if (size > kLongestText) return;
  EnterScratchDirectory();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  values::EncodedValue encoded;
  try {
    encoded = values::EncodeValue(text, false);
  } catch (const companion::UsageError& refusal) {
    ExpectRefusalNamesTheText(refusal.what(), text);
    return;
  } catch (const values::EncodeError& refusal) {
    ExpectRefusalNamesTheText(refusal.what(), text);
    ExpectOutsideTheRealsRange(refusal.what(), text);
    return;
  }
  if (encoded.record.size() != 16 || encoded.record.back() != values::kSeparator) Fail("a record of the wrong form");
  WriteScratchFile("civk.dat", values::ValueFileBytes({encoded.record}));
  ValueList list;
  try {
    ReadValueFile(list, "civk.dat");
  } catch (const RunTimeError& stop) {
    Fail("ladder stops on an encoded record: " + stop.Explanation());
  }
  if (list.Length() != 1 || !(list.first->Value == encoded.value)) Fail("the record reads as another real");
  if (encoded.value.IsZero()) {
    if (encoded.decimal.digits != "00000000") Fail("a nonzero value reads as zero");
    return;
  }
  if (encoded.value.IsNegative() != encoded.decimal.negative) Fail("the record reads with the other sign");
  // Below 1E-38 a record holds its digits behind leading zeros (0.43E-038):
  // only those after the zeros are significant.
  const std::string& written = encoded.decimal.digits;
  const size_t zeros = written.find_first_not_of('0');
  const std::string significant = written.substr(zeros);
  int pointExponent = 0;
  if (LeadingDigitsOf(encoded.value, significant.size(), pointExponent) != significant ||
      pointExponent != encoded.decimal.pointExponent - static_cast<int>(zeros)) {
    Fail("decode shows " + FormatReal(encoded.value) + " for " + encoded.record.substr(0, 15));
  }
}

}  // namespace ladder::fuzz
