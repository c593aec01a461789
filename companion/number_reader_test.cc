#include "companion/number_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace ladder::companion {
namespace {

// What the reader makes of a text: "digits e exponent", or the refusal's
// words after the quoted text.
std::string Read(const char* text, Quantity quantity) {
  try {
    const ExactDecimal value = ReadExact(text, quantity, "--x");
    // Zero has an empty digit string, so it is written as "0" to give "0e0".
    return (value.negative ? "-" : "") + (value.IsZero() ? "0" : value.digits) + "e" + std::to_string(value.exponent);
  } catch (const UsageError& refusal) {
    const std::string message = refusal.what();
    const std::string typed = std::string("--x \"") + text + "\": ";
    // rfind from position 0 can only match at the start, so this tests for a prefix without
    // searching the whole message.
    EXPECT_EQ(message.rfind(typed, 0), 0u) << message;  // the refusal names what was typed
    return "refused: " + message.substr(typed.size());
  }
}

// The one table every companion reads its numbers by.
TEST(NumberReader, ReadsOrRefusesEveryForm) {
  using Q = Quantity;
  struct Case {
    const char* text;
    Quantity quantity;
    const char* expected;  // a prefix of the refusal is enough
  };
  const Case cases[] = {
      // Plain decimals, exponents and SPICE suffixes, in any case.
      {"50", Q::kResistance, "5e1"},
      {"-1.5", Q::kComponentValue, "-15e-1"},
      {".5", Q::kPlain, "5e-1"},
      {"+7", Q::kPlain, "7e0"},
      {"-0", Q::kPlain, "0e0"},
      {"4.7e-9", Q::kCapacitance, "47e-10"},
      {"4.7E+9", Q::kComponentValue, "47e8"},
      {"4.7n", Q::kCapacitance, "47e-10"},
      {"1.5MEG", Q::kResistance, "15e5"},
      {"1.5M", Q::kComponentValue, "15e-4"},  // SPICE's milli, in a value of no known kind
      {"10K", Q::kResistance, "1e4"},
      {"2mil", Q::kComponentValue, "508e-7"},
      {"1f", Q::kCapacitance, "1e-15"},
      {"1F", Q::kCapacitance, "1e-15"},  // as SPICE reads it
      {"3p", Q::kCapacitance, "3e-12"},
      {"22u", Q::kInductance, "22e-6"},
      {"1g", Q::kFrequency, "1e9"},
      {"1t", Q::kFrequency, "1e12"},
      {"1e3k", Q::kResistance, "1e6"},
      {"12345678901234567890", Q::kPlain, "1234567890123456789e1"},
      // Units that fit.
      {"4.7nF", Q::kCapacitance, "47e-10"},
      {"4.7uH", Q::kInductance, "47e-7"},
      {"100H", Q::kInductance, "1e2"},
      {"10kOhm", Q::kResistance, "1e4"},
      {"10kohms", Q::kResistance, "1e4"},
      {"75\xCE\xA9", Q::kResistance, "75e0"},
      {"1.5kΩ", Q::kComponentValue, "15e2"},
      {"2.2uH", Q::kComponentValue, "22e-7"},
      {"0.5dB", Q::kDecibels, "5e-1"},
      // Frequencies: SI case directly before Hz.
      {"1MHz", Q::kFrequency, "1e6"},
      {"1mHz", Q::kFrequency, "1e-3"},
      {"2.5kHz", Q::kFrequency, "25e2"},
      {"3GHz", Q::kFrequency, "3e9"},
      {"5hz", Q::kFrequency, "5e0"},
      {"10meg", Q::kFrequency, "1e7"},
      {"10megHz", Q::kFrequency, "1e7"},
      // Refused.
      {"", Q::kPlain, "refused: empty"},
      {"abc", Q::kPlain, "refused: not a number"},
      {"-", Q::kPlain, "refused: not a number"},
      {"Hz", Q::kFrequency, "refused: not a number"},
      {"e5", Q::kPlain, "refused: not a number"},
      {"1.2.3", Q::kPlain, "refused: unknown letters \".3\""},
      {"4.7 n", Q::kCapacitance, "refused: unknown letters \" n\""},
      {"1_000", Q::kPlain, "refused: unknown letters"},
      {"1e", Q::kPlain, "refused: the exponent after \"e\" has no digits"},
      {"1e+", Q::kPlain, "refused: the exponent after \"e\" has no digits"},
      {"1xyz", Q::kFrequency, "refused: unknown letters \"xyz\""},
      {"10Mx", Q::kFrequency, "refused: unknown letters \"Mx\""},
      {"10MHzz", Q::kFrequency, "refused: unknown letters \"MHzz\""},
      {"10M", Q::kFrequency, "refused: ambiguous, since SPICE reads a bare M or m as milli: write 10meg or 10MHz"},
      {"10m", Q::kFrequency, "refused: ambiguous"},
      // Resistances as frequencies: SI case before the unit, a bare M or m refused.
      {"10Mohm", Q::kResistance, "1e7"},
      {"10mohm", Q::kResistance, "1e-2"},
      {"4.7M\xCE\xA9", Q::kResistance, "47e5"},
      {"2.2kOhms", Q::kResistance, "22e2"},
      {"10M", Q::kResistance,
       "refused: ambiguous, since SPICE reads a bare M or m as milli: write 10meg or 10Mohm (or 10mohm for milliohms)"},
      {"10m", Q::kResistance, "refused: ambiguous"},
      {"10Mohm", Q::kComponentValue, "1e-2"},  // SPICE's reading, where the kind is not known
      {"1xohm", Q::kResistance, "refused: unknown prefix \"x\" before ohm"},
      {"10MHz", Q::kInductance, "refused: the unit \"Hz\" does not fit an inductance"},
      {"10MHz", Q::kComponentValue, "refused: the unit \"Hz\" does not fit a component value"},
      {"10uH", Q::kCapacitance, "refused: the unit \"H\" does not fit a capacitance"},
      {"50ohm", Q::kFrequency, "refused: the unit \"ohm\" does not fit a frequency"},
      {"1F", Q::kPlain, "1e-15"},
      {"1dB", Q::kPlain, "refused: the unit \"dB\" does not fit a plain number"},
      {"1xHz", Q::kFrequency, "refused: unknown prefix \"x\" before Hz"},
      {"inf", Q::kDecibels, "refused: infinities and NaN are not values"},
      {"-Infinity", Q::kPlain, "refused: infinities and NaN are not values"},
      {"NaN", Q::kFrequency, "refused: infinities and NaN are not values"},
      // An exponent past every range is held just past the largest one
      // read, so that the number is refused for its range wherever it goes.
      {"1e999999", Q::kPlain, "1e100001"},
      {"1e-999999", Q::kPlain, "1e-100001"},
  };
  for (const Case& c : cases) {
    const std::string result = Read(c.text, c.quantity);
    EXPECT_EQ(result.substr(0, std::string(c.expected).size()), c.expected) << c.text;
  }
}

TEST(NumberReader, RefusalsShowTheAcceptedForms) {
  // Two checks in one: the inner catch compares the whole message, and the outer macro fails if
  // nothing was thrown, in which case the inner comparison would never run.
  EXPECT_THROW(
      {
        try {
          ReadFrequency("1xyz", "--fc");
        } catch (const UsageError& refusal) {
          EXPECT_STREQ(refusal.what(),
                       "--fc \"1xyz\": unknown letters \"xyz\" after the number; write a frequency as 1.5e6, 1.5meg, "
                       "1.5MHz or 1500k");
          // Passes the exception on, since EXPECT_THROW has to see it too.
          throw;
        }
      },
      UsageError);
}

TEST(NumberReader, ChecksRangesOfDoublesFrequenciesAndResistances) {
  EXPECT_DOUBLE_EQ(ReadFrequency("10MHz", "--fc"), 1e7);
  EXPECT_DOUBLE_EQ(ReadFrequency("1", "--fc"), 1);
  EXPECT_DOUBLE_EQ(ReadResistance("1.5k", "--r"), 1500);
  // Compared exactly, because EXPECT_DOUBLE_EQ would accept a neighbouring double and so miss a
  // rounding slip.
  EXPECT_EQ(ReadNumber("0.1", Quantity::kPlain, "x"), 0.1);  // the nearest double, as strtod rounds
  // The first four read as numbers and fail the 1 Hz limit. The last two fail earlier, when the
  // decimal is turned into a double: one is too large, the other too small.
  const char* refusedFrequencies[] = {"0.5", "1mHz", "0", "-10meg", "1e400", "1e-400"};
  for (const char* text : refusedFrequencies) EXPECT_THROW(ReadFrequency(text, "--fc"), UsageError) << text;
  // The last three surround the point where exponents are held: 100000 is kept as typed, 100001 is
  // the held value itself, and the longest is brought down to it. All of them must end as a
  // refusal for range.
  const char* refusedResistances[] = {"0", "-50", "1e-400", "1e309", "1e100000", "1e100001", "1e999999999999"};
  for (const char* text : refusedResistances) EXPECT_THROW(ReadResistance(text, "--r"), UsageError) << text;
}

// Whole numbers are read as every other number is, and a refusal quotes the
// text: the same mistake is refused the same way in every option.
TEST(NumberReader, ReadsWholeNumbersAsNumbers) {
  const struct {
    const char* text;
    long value;
  } accepted[] = {{"5", 5}, {"05", 5}, {"010", 10}, {"5.0", 5}, {"5e0", 5}, {"0.5e1", 5}, {"1k", 1000}, {"-3", -3},
                  {"0", 0}, {"999999999", 999999999}};
  for (const auto& c : accepted) EXPECT_EQ(ReadWholeNumber(c.text, "--order"), c.value) << c.text;
  const struct {
    const char* text;
    const char* message;
  } refused[] = {{"5.5", "--order \"5.5\": not a whole number"},
                 {"0x5", "--order \"0x5\": unknown letters \"x5\" after the number; write a number as 1, 0.5 or 2.5e3"},
                 {"1e10", "--order \"1e10\": beyond the range of whole numbers the tools take, -999999999 to 999999999"},
                 {"-1000000000", "--order \"-1000000000\": beyond the range of whole numbers the tools take, -999999999 to 999999999"},
                 {"1e100001", "--order \"1e100001\": beyond the range of whole numbers the tools take, -999999999 to 999999999"},
                 {"1e-100001", "--order \"1e-100001\": not a whole number"},
                 {"five", "--order \"five\": not a number; write a number as 1, 0.5 or 2.5e3"}};
  for (const auto& c : refused) {
    try {
      ReadWholeNumber(c.text, "--order");
      ADD_FAILURE() << c.text;
    } catch (const UsageError& refusal) {
      EXPECT_STREQ(refusal.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace ladder::companion
