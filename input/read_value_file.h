// Value files: one lead-in byte, then 16-byte records of sign, one integer
// digit, point, seven fraction digits, exponent letter, exponent sign, a
// lead byte, two exponent digits and a separator. Places 2, 10, 12 and 15
// and the lead-in are never looked at.
#pragma once

#include <string>
#include <string_view>

#include "input/value_list.h"
#include "runtime/real48.h"

namespace ladder {

inline constexpr int kRecordSize = 16;

// Reads the named file into `list`, replacing what it held. Stops the run on
// a missing or unreadable file (2, 5, ...), an empty or cut-short file (100),
// a byte that is not a digit in a digit place (106) and a value beyond the
// range (205); `list` then holds the records read before the fault.
void ReadValueFile(ValueList& list, const std::string& name);

// The value of one record in memory (16 bytes, the separator included),
// converted exactly as ReadValueFile converts it, with the same stops.
Real48 RecordValue(std::string_view record);

// Adds the digit ch, divided by scale, to acc; when scale is 1.0 also adds
// it to n. A character other than "0".."9" stops the run with 106.
void AddDigit(int& n, Real48& acc, char ch, Real48 scale);

// AddDigit with scale = 10^place (place 0 to 7) as the reader builds it, the
// quotient taken from the reader's tables: the same bits, without dividing.
void AddPlaceDigit(int& n, Real48& acc, char ch, int place);

// The value of a digit character; anything else stops the run with 106.
int DigitValue(char ch);

}  // namespace ladder
