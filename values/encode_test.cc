#include "values/encode.h"

#include <gtest/gtest.h>

#include "runtime/number_text.h"

namespace ladder::values {
namespace {

// Each value's record, and what the reader then shows: the decimal the text
// stands for, rounded to eleven digits.
TEST(EncodeValue, RecordsReadBackAsTheirDecimals) {
  struct Case {
    const char* text;
    const char* record;
    const char* reads;
  };
  const Case cases[] = {
      {"0", " 0.0000000E+000\n", " 0.0000000000E+00"},
      {"-0.0", " 0.0000000E+000\n", " 0.0000000000E+00"},
      {"50", " 5.0000000E+001\n", " 5.0000000000E+01"},
      {"-1.5", "-1.5000000E+000\n", "-1.5000000000E+00"},
      {"4.7n", " 4.7000000E-009\n", " 4.7000000000E-09"},
      {"1.5MEG", " 1.5000000E+006\n", " 1.5000000000E+06"},
      {"1e-38", " 1.0000000E-038\n", " 1.0000000000E-38"},
      {"1.7e38", " 1.7000000E+038\n", " 1.7000000000E+38"},
      {"1.2345678e-7", " 1.2345678E-007\n", " 1.2345678000E-07"},
      {"-9.8765432e21", "-9.8765432E+021\n", "-9.8765432000E+21"},
      {"3.14159265358979", " 3.1415927E+000\n", " 3.1415927000E+00"},
      {"99.9999996u", " 1.0000000E-004\n", " 1.0000000000E-04"},
      {"5e-39", " 0.5000000E-038\n", " 5.0000000000E-39"},
      {"3.1234567e-39", " 0.3123457E-038\n", " 3.1234570000E-39"},
      // Rounded once, at the record's own precision below 1E-38: a carry
      // into 1E-38 gives that record, never an exponent of -39.
      {"9.9999995e-39", " 1.0000000E-038\n", " 1.0000000000E-38"},
      {"9.99999999e-39", " 1.0000000E-038\n", " 1.0000000000E-38"},
      {"-9.9999997e-39", "-1.0000000E-038\n", "-1.0000000000E-38"},
      {"9.9999994e-39", " 0.9999999E-038\n", " 9.9999990000E-39"},
  };
  for (const Case& c : cases) {
    const EncodedValue encoded = EncodeValue(c.text, false);
    EXPECT_EQ(encoded.record, c.record) << c.text;
    EXPECT_EQ(FormatReal(encoded.value), c.reads) << c.text;
  }
}

TEST(EncodeValue, WarnsAndRefuses) {
  EXPECT_EQ(EncodeValue("3.14159265", false).warnings.size(), 1u);
  EXPECT_TRUE(EncodeValue("4.7n", false).warnings.empty());
  EXPECT_THROW(EncodeValue("3.14159265", true), EncodeError);
  EXPECT_THROW(EncodeValue("1e39", false), EncodeError);
  EXPECT_THROW(EncodeValue("1.8e38", false), EncodeError);
  EXPECT_THROW(EncodeValue("1e200", false), EncodeError);
  EXPECT_THROW(EncodeValue("ten", false), companion::UsageError);
  EXPECT_THROW(EncodeValue("10MHz", false, companion::Quantity::kInductance), companion::UsageError);
  // Below the 6-byte real's range, where the reader would make 0 of the record.
  for (const char* tiny : {"1e-39", "1e-120", "9.98e-44", "0.9999997e-39", "-2e-39"}) {
    EXPECT_THROW(EncodeValue(tiny, false), EncodeError) << tiny;
  }
}

}  // namespace
}  // namespace ladder::values
