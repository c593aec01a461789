// Numbers as ladder-sim's files carry them.
#pragma once

#include <string>

namespace ladder::sim {

// Twelve significant digits, as printf's %.12g writes them (without its
// locale and arguments): more than any simulation is exact to, few enough
// for a row to stay readable.
std::string TwelveDigits(double value);

// The shortest text that reads back as the same double: a frequency exactly
// as simulated, so that a sweep's grid can be checked to the last bit.
std::string ShortestExact(double value);

}  // namespace ladder::sim
