/*
 * Turns typed numbers such as 4.7nF or 1.5MHz into exact decimals and from there into doubles or
 * longs, throwing UsageError for text it cannot accept. A Reading walks the text once, through
 * sign, mantissa, exponent and tail, and gathers digits and a power of ten in one ExactDecimal, so
 * that scaling involves no floating-point rounding. ReadNumber converts that decimal to a double,
 * and the percent, frequency and resistance readers add their range checks to its result.
 * ReadWholeNumber works from the decimal's digits instead and never goes through a double.
 */
#include "companion/number_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace ladder::companion {
namespace {

// A suffix stands for multiplier × 10^exponent. Both are integers so that Read can apply them to
// the decimal digits exactly: 2mil is 2 × 254 with exponent -7, or 5.08e-5.
struct Scale {
  const char* text;  // lower case
  int exponent;
  int multiplier;  // "mil" is 25.4e-6 = 254 × 10^-7
};
// Longest first, so that "meg" and "mil" win over "m".
constexpr std::array<Scale, 10> kScales = {{{"meg", 6, 1},
                                            {"mil", -7, 254},
                                            {"f", -15, 1},
                                            {"p", -12, 1},
                                            {"n", -9, 1},
                                            {"u", -6, 1},
                                            {"m", -3, 1},
                                            {"k", 3, 1},
                                            {"g", 9, 1},
                                            {"t", 12, 1}}};
constexpr Scale kNoScale = {"", 0, 1};

// Exponents are read as far as this; any number with a larger one is beyond
// every range the tools use (a double ends near 1e308).
constexpr long kLargestWrittenExponent = 100000;

constexpr const char* kOhmSign = "\xCE\xA9";  // Ω in UTF-8

// Units are in lower case because they are compared through EqualNoCase. A plain number has none,
// though ScaleOfTail still lets it carry a scale suffix: 5k reads as 5000.
std::vector<std::string_view> UnitsOf(Quantity quantity) {
  switch (quantity) {
    case Quantity::kFrequency: return {"hz"};
    case Quantity::kResistance: return {"ohms", "ohm", kOhmSign};
    case Quantity::kInductance: return {"h"};
    case Quantity::kCapacitance: return {"f"};
    case Quantity::kComponentValue: return {"h", "f", "ohms", "ohm", kOhmSign};
    case Quantity::kDecibels: return {"db"};
    case Quantity::kPlain: return {};
  }
  return {};
}

const char* NameOf(Quantity quantity) {
  switch (quantity) {
    case Quantity::kFrequency: return "a frequency";
    case Quantity::kResistance: return "a resistance";
    case Quantity::kInductance: return "an inductance";
    case Quantity::kCapacitance: return "a capacitance";
    case Quantity::kComponentValue: return "a component value";
    case Quantity::kDecibels: return "decibels";
    case Quantity::kPlain: return "a plain number";
  }
  return "";
}

// Touches ASCII letters only, whatever the locale, so the two bytes of the ohm sign pass through
// unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsUnitOf(std::string_view text, Quantity quantity) {
  for (std::string_view unit : UnitsOf(quantity)) {
    if (EqualNoCase(text, unit)) return true;
  }
  return false;
}

// These three quantities cover every unit in UnitsOf, since kComponentValue includes henry, farad
// and ohm. A unit added to a quantity outside the three would be reported as unknown letters
// instead of as a unit that does not fit.
bool IsAnyUnit(std::string_view text) {
  for (Quantity quantity : {Quantity::kFrequency, Quantity::kComponentValue, Quantity::kDecibels}) {
    if (IsUnitOf(text, quantity)) return true;
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One pass over one text. Each reading step takes the index where it starts and returns the index
// where it stopped, adding to the same ExactDecimal. The text and its name are held as views, so a
// Reading must not outlive the caller's strings.
class Reading {
 public:
  Reading(std::string_view text, Quantity quantity, std::string_view what)
      : text_(text), quantity_(quantity), what_(what) {}

  // An empty what_ leaves the name out, so the message begins with the quoted text; otherwise it
  // reads like: name "5x": cause.
  [[noreturn]] void Refuse(const std::string& cause) const {
    const std::string typed = "\"" + std::string(text_) + "\": " + cause;
    throw UsageError(what_.empty() ? typed : std::string(what_) + " " + typed);
  }
  [[noreturn]] void RefuseWithForms(const std::string& cause) const {
    Refuse(cause + "; " + FormsOf(quantity_));
  }

  ExactDecimal Read() {
    if (text_.empty()) RefuseWithForms("empty");
    ExactDecimal value;
    size_t i = 0;
    // Only one sign is skipped. A second one, or a leading space, reaches ReadMantissa and is
    // refused there as no number.
    if (text_[0] == '+' || text_[0] == '-') value.negative = text_[i++] == '-';
    const std::string_view unsigned_ = text_.substr(i);
    if (EqualNoCase(unsigned_, "inf") || EqualNoCase(unsigned_, "infinity") || EqualNoCase(unsigned_, "nan")) {
      Refuse("infinities and NaN are not values");
    }
    i = ReadMantissa(i, value);
    i = ReadExponent(i, value);
    const Scale scale = ScaleOfTail(text_.substr(i));
    // Written exponent and suffix add up, so 1e3k is 1e6.
    value.exponent += scale.exponent;
    if (scale.multiplier != 1) value.digits = MultiplyDigits(value.digits, scale.multiplier);
    Normalise(value);
    return value;
  }

 private:
  // Collects the digits without the point and lowers the exponent by one for each digit after it:
  // 1.50 gives digits 150 and exponent -2. Both ".5" and "5." pass, while a lone "." has no digit
  // and is refused.
  size_t ReadMantissa(size_t i, ExactDecimal& value) const {
    bool anyDigit = false;
    for (; i < text_.size() && IsDigit(text_[i]); ++i, anyDigit = true) value.digits += text_[i];
    if (i < text_.size() && text_[i] == '.') {
      for (++i; i < text_.size() && IsDigit(text_[i]); ++i, anyDigit = true) {
        value.digits += text_[i];
        --value.exponent;
      }
    }
    if (!anyDigit) RefuseWithForms("not a number");
    return i;
  }

  // An e directly after the mantissa always starts an exponent, so digits must follow it. Without
  // an e the index comes back unchanged.
  size_t ReadExponent(size_t i, ExactDecimal& value) const {
    if (i >= text_.size() || Lower(text_[i]) != 'e') return i;
    size_t j = i + 1;
    bool negative = false;
    if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) negative = text_[j++] == '-';
    if (j >= text_.size() || !IsDigit(text_[j])) RefuseWithForms("the exponent after \"e\" has no digits");
    // An exponent past every range is held at one more than the largest:
    // the number is then beyond (or below) every range, and refused as such
    // by whoever reads it, like any other number out of its range.
    long exponent = 0;
    for (; j < text_.size() && IsDigit(text_[j]); ++j) {
      // Capping at every digit keeps the product small, at most 1000019 before the cap, so neither
      // the long nor the later cast to int can overflow however many digits are typed.
      exponent = std::min(exponent * 10 + (text_[j] - '0'), kLargestWrittenExponent + 1);
    }
    value.exponent += static_cast<int>(negative ? -exponent : exponent);
    return j;
  }

  // What follows the number: a scale suffix, a unit, or both.
  Scale ScaleOfTail(std::string_view tail) const {
    if (tail.empty()) return kNoScale;
    // For these two the unit is taken off the end first, because the case of the prefix matters.
    // In the suffix loop below, which ignores case, 1MHz would come out as millihertz.
    if (quantity_ == Quantity::kFrequency || quantity_ == Quantity::kResistance) {
      for (std::string_view unit : UnitsOf(quantity_)) {
        if (tail.size() >= unit.size() && EqualNoCase(tail.substr(tail.size() - unit.size()), unit)) {
          return ScaleBeforeUnit(tail.substr(0, tail.size() - unit.size()), unit);
        }
      }
    }
    // The suffix first, as SPICE reads it: "1F" is a femtofarad there too.
    for (const Scale& scale : kScales) {
      const size_t length = std::string_view(scale.text).size();
      if (tail.size() < length || !EqualNoCase(tail.substr(0, length), scale.text)) continue;
      const std::string_view unit = tail.substr(length);
      if (unit.empty()) {
        // Only a single letter is ambiguous; 1meg also begins with m but has length 3 and is
        // accepted.
        if (TakesSiCase() && length == 1 && Lower(tail[0]) == 'm') RefuseAmbiguousM();
        return scale;
      }
      if (IsUnitOf(unit, quantity_)) return scale;
      // A known unit of another quantity gets its own message: 5kohm read as a frequency is told
      // that ohm does not fit.
      if (IsAnyUnit(unit)) RefuseUnit(unit);
    }
    // Reached by units that begin with no suffix, such as H or dB. A bare F never gets here, since
    // the loop has already taken it as femto.
    if (IsUnitOf(tail, quantity_)) return kNoScale;
    if (IsAnyUnit(tail)) RefuseUnit(tail);
    RefuseWithForms("unknown letters \"" + std::string(tail) + "\" after the number");
  }

  // Frequencies and resistances are written by people, with SI prefixes:
  // before the unit M is mega and m milli (1MHz, 1mHz, 1Mohm, 1mohm), and a
  // bare M or m, which SPICE reads as milli, means either to someone.
  bool TakesSiCase() const { return quantity_ == Quantity::kFrequency || quantity_ == Quantity::kResistance; }

  // The exact-case tests for M and m must come before the loop, which would match either of them
  // to milli. Other prefixes may be in any case, so 1KHz and 1MEGHz both work.
  Scale ScaleBeforeUnit(std::string_view prefix, std::string_view unit) const {
    if (prefix.empty()) return kNoScale;
    if (prefix == "M") return {"M", 6, 1};
    if (prefix == "m") return {"m", -3, 1};
    for (const Scale& scale : kScales) {
      if (EqualNoCase(prefix, scale.text)) return scale;
    }
    const std::string written = quantity_ == Quantity::kFrequency ? "Hz" : std::string(unit);
    RefuseWithForms("unknown prefix \"" + std::string(prefix) + "\" before " + written);
  }

  // Drops exactly one character to recover the number, so it may be called only when the text ends
  // in that single letter: 5M suggests 5meg, 5MHz or 5mHz.
  [[noreturn]] void RefuseAmbiguousM() const {
    const std::string number(text_.substr(0, text_.size() - 1));
    const bool frequency = quantity_ == Quantity::kFrequency;
    const std::string unit = frequency ? "Hz" : "ohm";
    Refuse("ambiguous, since SPICE reads a bare M or m as milli: write " + number + "meg or " + number + "M" +
           unit + " (or " + number + "m" + unit + (frequency ? " for millihertz)" : " for milliohms)"));
  }

  [[noreturn]] void RefuseUnit(std::string_view unit) const {
    RefuseWithForms("the unit \"" + std::string(unit) + "\" does not fit " + NameOf(quantity_));
  }

  std::string_view text_;
  Quantity quantity_;
  std::string_view what_;
};

}  // namespace

// The switch has no default, which lets compilers warn when a new Quantity lacks a case; the
// return after it serves only values outside the enumeration.
const char* FormsOf(Quantity quantity) {
  switch (quantity) {
    case Quantity::kFrequency: return "write a frequency as 1.5e6, 1.5meg, 1.5MHz or 1500k";
    case Quantity::kResistance: return "write a resistance as 50, 1.5k, 1.5kohm or 1.5e3";
    case Quantity::kInductance: return "write an inductance as 4.7u, 4.7uH or 4.7e-6";
    case Quantity::kCapacitance: return "write a capacitance as 470p, 470pF or 4.7e-10";
    case Quantity::kComponentValue: return "write a value as 4.7e-9, 4.7n, 4.7nF, 2.2uH, 1.5k or 50ohm";
    case Quantity::kDecibels: return "write decibels as 0.5, 0.5dB or 6e1";
    case Quantity::kPlain: return "write a number as 1, 0.5 or 2.5e3";
  }
  return "";
}

ExactDecimal ReadExact(std::string_view text, Quantity quantity, std::string_view what) {
  return Reading(text, quantity, what).Read();
}

// Rounding happens in one place, the strtod call: 4.7n becomes 47e-10, the same decimal value as
// 4.7e-9. Any zero returns early as plain 0, so -0 loses its sign.
double ReadNumber(std::string_view text, Quantity quantity, std::string_view what) {
  const ExactDecimal value = ReadExact(text, quantity, what);
  if (value.IsZero()) return 0;
  // Written without a decimal point, so strtod reads it alike in every locale.
  const std::string plain = (value.negative ? "-" : "") + value.digits + "e" + std::to_string(value.exponent);
  // strtod sets errno on a range error but does not clear it on success, so an older ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  const double number = std::strtod(plain.c_str(), nullptr);
  // Tested before errno, because overflow sets ERANGE too and would be reported as too small.
  if (std::isinf(number)) Reading(text, quantity, what).Refuse("beyond the range of numbers (about 1.8e308)");
  if (errno == ERANGE || number == 0) Reading(text, quantity, what).Refuse("too small to be told from 0");
  return number;
}

// Returns a fraction, and the % sign is optional: 5% and 5 both give 0.05, and 0.5 means half a
// percent, 0.005. Both limits are excluded.
double ReadPercent(std::string_view text, std::string_view what, std::string_view kind) {
  std::string_view number = text;
  if (number.ends_with('%')) number.remove_suffix(1);
  const double percent = ReadNumber(number, Quantity::kPlain, what);
  if (!(percent > 0 && percent < 100)) {
    throw UsageError(std::string(what) + " \"" + std::string(text) + "\": " + std::string(kind) +
                     " must lie above 0 % and below 100 %");
  }
  return percent / 100;
}

long ReadWholeNumber(std::string_view text, std::string_view what) {
  const Reading reading(text, Quantity::kPlain, what);
  const ExactDecimal value = ReadExact(text, Quantity::kPlain, what);
  // Zero returns before the exponent is looked at, so a zero written with decimals still counts as
  // whole.
  if (value.IsZero()) return 0;
  if (value.exponent < 0) reading.Refuse("not a whole number");
  constexpr int kMostDigits = 9;  // every whole number the tools take has as many or fewer
  // Counts the final digits before building them: 1.5k is 15 with exponent 2, four digits. The
  // limit keeps a huge exponent from asking for a huge string, and nine digits fit even a 32-bit
  // long. The cast relies on the negative exponents having been refused above.
  if (value.digits.size() + static_cast<size_t>(value.exponent) > kMostDigits) {
    const std::string largest(kMostDigits, '9');
    reading.Refuse("beyond the range of whole numbers the tools take, -" + largest + " to " + largest);
  }
  const long size = std::stol(value.digits + std::string(static_cast<size_t>(value.exponent), '0'));
  return value.negative ? -size : size;
}

// The lower limit also refuses zero, negative values and millihertz such as 1mHz, which is read
// correctly as 0.001 first.
double ReadFrequency(std::string_view text, std::string_view what) {
  const double hz = ReadNumber(text, Quantity::kFrequency, what);
  if (!(hz >= 1)) Reading(text, Quantity::kFrequency, what).Refuse("a frequency must be 1 Hz or more");
  return hz;
}

// Zero and negative values are refused, but there is no other lower limit, so 1mohm passes as
// 0.001.
double ReadResistance(std::string_view text, std::string_view what) {
  const double ohms = ReadNumber(text, Quantity::kResistance, what);
  if (!(ohms > 0)) Reading(text, Quantity::kResistance, what).Refuse("a resistance must be above 0 ohms");
  return ohms;
}

}  // namespace ladder::companion
