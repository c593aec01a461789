#include "values/decimal.h"

#include <array>
#include <cctype>

namespace ladder::values {
namespace {

struct Suffix {
  const char* text;
  int exponent;
  int multiplier;  // "mil" is 25.4e-6 = 254 × 10^-7
};
// Longest first, so that "meg" and "mil" win over "m".
constexpr std::array<Suffix, 10> kSuffixes = {{{"meg", 6, 1},
                                               {"mil", -7, 254},
                                               {"f", -15, 1},
                                               {"p", -12, 1},
                                               {"n", -9, 1},
                                               {"u", -6, 1},
                                               {"m", -3, 1},
                                               {"k", 3, 1},
                                               {"g", 9, 1},
                                               {"t", 12, 1}}};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string MultiplyDigits(const std::string& digits, int factor) {
  std::string product;
  int carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    const int v = (*it - '0') * factor + carry;
    product.insert(product.begin(), static_cast<char>('0' + v % 10));
    carry = v / 10;
  }
  while (carry > 0) {
    product.insert(product.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
  return product;
}

void Normalise(ExactDecimal& value) {
  const size_t first = value.digits.find_first_not_of('0');
  value.digits = first == std::string::npos ? "" : value.digits.substr(first);
  while (!value.digits.empty() && value.digits.back() == '0') {
    value.digits.pop_back();
    ++value.exponent;
  }
  if (value.digits.empty()) {
    value.exponent = 0;
    value.negative = false;
  }
}

}  // namespace

std::optional<ExactDecimal> ParseQuantity(std::string_view text) {
  size_t i = 0;
  ExactDecimal value;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) value.negative = text[i++] == '-';
  bool anyDigit = false;
  while (i < text.size() && IsDigit(text[i])) {
    value.digits += text[i++];
    anyDigit = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      value.digits += text[i++];
      --value.exponent;
      anyDigit = true;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    if (j < text.size() && IsDigit(text[j])) {
      long exponent = 0;
      while (j < text.size() && IsDigit(text[j])) {
        exponent = exponent * 10 + (text[j++] - '0');
        if (exponent > 100000) return std::nullopt;
      }
      value.exponent += static_cast<int>(negative ? -exponent : exponent);
      i = j;
    }
  }
  for (const Suffix& suffix : kSuffixes) {
    if (StartsWithNoCase(text.substr(i), suffix.text)) {
      value.exponent += suffix.exponent;
      if (suffix.multiplier != 1) value.digits = MultiplyDigits(value.digits, suffix.multiplier);
      i += std::string_view(suffix.text).size();
      break;
    }
  }
  // Units after the number are ignored, as SPICE ignores them.
  for (; i < text.size(); ++i) {
    if (!std::isalpha(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  Normalise(value);
  return value;
}

std::optional<ExactDecimal> ParseFrequency(std::string_view text) {
  if (text.size() >= 3 && StartsWithNoCase(text.substr(text.size() - 2), "hz")) {
    const std::string_view number = text.substr(0, text.size() - 2);
    if (number.back() == 'M') {
      std::optional<ExactDecimal> value = ParseQuantity(number.substr(0, number.size() - 1));
      if (value && !value->IsZero()) value->exponent += 6;
      return value;
    }
    return ParseQuantity(number);
  }
  return ParseQuantity(text);
}

RoundedDecimal RoundToSignificant(const ExactDecimal& value, int significant) {
  RoundedDecimal rounded;
  if (value.IsZero()) {
    rounded.digits = std::string(significant, '0');
    return rounded;
  }
  rounded.negative = value.negative;
  std::string digits = value.digits;
  rounded.pointExponent = value.exponent + static_cast<int>(digits.size()) - 1;
  if (static_cast<int>(digits.size()) > significant) {
    const bool roundUp = digits[significant] >= '5';
    rounded.lostDigits = true;
    digits.resize(significant);
    if (roundUp) {
      int i = significant - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++rounded.pointExponent;
      }
    }
  }
  digits.resize(significant, '0');
  rounded.digits = digits;
  return rounded;
}

std::string ToText(const RoundedDecimal& value) {
  std::string digits = value.digits;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string text = value.negative ? "-" : "";
  text += digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  if (value.pointExponent != 0) text += "e" + std::to_string(value.pointExponent);
  return text;
}

}  // namespace ladder::values
