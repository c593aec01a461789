/*
 * Works on decimal numbers held as digit strings with a power of ten, so that no step passes
 * through binary floating point. Normalising comes first: rounding counts the digits to place the
 * point, and the text is then made from the rounded form.
 */
#include "companion/decimal.h"

namespace ladder::companion {

// Long multiplication from the last digit: 47 × 254 writes 8 and carries 177, writes 3 and carries
// 119, and the second loop writes out that carry to give 11938.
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
    // Zero has a single form, so "-0" and "0e5" come out alike.
    value.exponent = 0;
    value.negative = false;
  }
}

RoundedDecimal RoundToSignificant(const ExactDecimal& value, int significant) {
  RoundedDecimal rounded;
  if (value.IsZero()) {
    rounded.digits = std::string(significant, '0');
    return rounded;
  }
  rounded.negative = value.negative;
  std::string digits = value.digits;
  // Leading zeros would be counted here, hence the need for a normalised value: 47 × 10^-4 gives
  // -4 + 2 - 1 = -3, for 4.7e-3.
  rounded.pointExponent = value.exponent + static_cast<int>(digits.size()) - 1;
  if (static_cast<int>(digits.size()) > significant) {
    const bool roundUp = digits[significant] >= '5';
    // A normalised value ends in a nonzero digit, so cutting it does lose something.
    rounded.lostDigits = true;
    digits.resize(significant);
    if (roundUp) {
      int i = significant - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        // The digits were all nines and are now all zeros: 9.99999995 at eight digits becomes
        // 10000000 with the point one place on.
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

}  // namespace ladder::companion
