// The one way the companions read a number from a command line or a list:
// plain decimals and exponents, SPICE's scale suffixes (f p n u m k meg g t,
// and mil, in any case), and a written unit after them when it fits the
// quantity. Everything else is refused with a UsageError that names what was
// typed and shows the accepted forms.
#pragma once

#include <string_view>

#include "companion/decimal.h"
#include "companion/usage_error.h"

namespace ladder::companion {

enum class Quantity {
  kFrequency,       // Hz, with SI case directly before it (1MHz, 1mHz); a bare M or m is ambiguous
  kResistance,      // ohm, ohms, Ω, with SI case directly before it (1Mohm, 1mohm); a bare M or m is ambiguous
  kInductance,      // H
  kCapacitance,     // F
  kComponentValue,  // any of H, F or ohm: a value of a file whose kind is not known
  kPlain,           // no unit: option codes, ratios
  kDecibels,        // dB
};

// The forms a quantity is written in, as a refusal shows them: "write a
// frequency as 1.5e6, 1.5meg, 1.5MHz or 1500k".
const char* FormsOf(Quantity quantity);

// `what` names the option or the place ("--fc", "value 3") in a refusal.
ExactDecimal ReadExact(std::string_view text, Quantity quantity, std::string_view what);

// The nearest double; numbers beyond its range (or too small for it) are refused.
double ReadNumber(std::string_view text, Quantity quantity, std::string_view what);

// A share given in per cent ("5%" or "5"), as a fraction: above 0 % and
// below 100 %, else refused naming `what`, `kind` saying what it is ("a tolerance").
double ReadPercent(std::string_view text, std::string_view what, std::string_view kind);

// A whole number, written as any other number ("5", "5.0", "5e0", "1k");
// a fraction is refused, and so is a number of ten digits or more.
long ReadWholeNumber(std::string_view text, std::string_view what);

// A frequency of 1 Hz or more.
double ReadFrequency(std::string_view text, std::string_view what);

// A resistance above 0 ohms.
double ReadResistance(std::string_view text, std::string_view what);

}  // namespace ladder::companion
