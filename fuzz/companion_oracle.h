// What the companions' number reading must hold for any text: a number or a
// refusal that names the text, never a hang or a crash; and for the value
// files, that what `encode` writes is read back to the same eight digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ladder::fuzz {

// The first byte picks the quantity; the rest is the text. Aborts when the
// oracle fails.
void CheckNumberText(const uint8_t* data, size_t size);

// The input is a value as typed; an accepted value's record is written and
// read back with the reader `ladder` uses.
void CheckEncodeRoundTrip(const uint8_t* data, size_t size);

}  // namespace ladder::fuzz
