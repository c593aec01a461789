#include "values/decimal.h"

#include <gtest/gtest.h>

namespace ladder::values {
namespace {

std::string Parsed(std::string_view text) {
  const auto value = ParseQuantity(text);
  if (!value) return "invalid";
  return (value->negative ? "-" : "") + (value->IsZero() ? "0" : value->digits) + "e" +
         std::to_string(value->exponent);
}

TEST(ParseQuantity, ReadsNumbersAsSpiceDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"50", "5e1"},          {"-1.5", "-15e-1"},      {"4.7e-9", "47e-10"},  {"4.7E+9", "47e8"},
      {"4.7n", "47e-10"},     {"4.7nF", "47e-10"},     {"1.5MEG", "15e5"},    {"1.5meg", "15e5"},
      {"1.5M", "15e-4"},      {"10kOhm", "1e4"},       {"10K", "1e4"},        {"2mil", "508e-7"},
      {"1f", "1e-15"},        {"3p", "3e-12"},         {"22u", "22e-6"},      {"1g", "1e9"},
      {"1t", "1e12"},         {".5", "5e-1"},          {"+7", "7e0"},         {"0.000", "0e0"},
      {"-0", "0e0"},          {"1e3k", "1e6"},         {"100H", "1e2"},       {"12345678901234567890", "1234567890123456789e1"},
      {"", "invalid"},        {"abc", "invalid"},      {"1.2.3", "invalid"},  {"4.7 n", "invalid"},
      {"-", "invalid"},       {"1e", "1e0"},           {"e5", "invalid"},     {"1_000", "invalid"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Parsed(text), expected) << text;
}

TEST(ParseFrequency, TakesSiPrefixesBeforeHz) {
  const std::pair<const char*, const char*> cases[] = {
      {"1MHz", "1e6"}, {"1mHz", "1e-3"}, {"2.5kHz", "25e2"}, {"10meg", "1e7"}, {"1M", "1e-3"},
      {"5hz", "5e0"},  {"3GHz", "3e9"},  {"Hz", "invalid"},  {"1MHzz", "1e-3"}};  // without the unit at the end, SPICE rules
  for (const auto& [text, expected] : cases) {
    const auto value = ParseFrequency(text);
    EXPECT_EQ(value ? value->digits + "e" + std::to_string(value->exponent) : "invalid", expected) << text;
  }
}

TEST(RoundToSignificant, RoundsHalfAwayFromZero) {
  struct Case {
    const char* text;
    const char* rounded;
    bool lost;
  };
  const Case cases[] = {
      {"1.23456784", "1.2345678", true},  {"1.23456785", "1.2345679", true},
      {"-1.23456785", "-1.2345679", true}, {"9.99999995", "1e1", true},
      {"9.99999994", "9.9999999", true},  {"1.2345678", "1.2345678", false},
      {"0.0047", "4.7e-3", false},        {"0", "0", false},
  };
  for (const Case& c : cases) {
    const RoundedDecimal rounded = RoundToSignificant(*ParseQuantity(c.text), 8);
    EXPECT_EQ(ToText(rounded), c.rounded) << c.text;
    EXPECT_EQ(rounded.lostDigits, c.lost) << c.text;
    EXPECT_EQ(rounded.digits.size(), 8u) << c.text;
  }
}

}  // namespace
}  // namespace ladder::values
