// A ladder of standard parts that meets the request as nearly as such parts
// can: each coil and capacitor taken from a preferred-number series, alone
// or as a pair, and the choice searched for against what was promised, not
// merely rounded value by value.
#pragma once

#include <string>
#include <vector>

#include "design/ladder_design.h"
#include "design/verification.h"

namespace ladder::design {

// Which kinds of element are made of standard parts; the others are
// written exact (coils wound to value, or trimmed capacitors).
enum class PartKinds { kEvery, kCapacitors, kCoils };

enum class Rounding {
  kSearch,   // the ladder of standard values that best meets the request
  kNearest,  // each value alone to its nearest member of the series
};

struct PartsChoice {
  std::vector<double> decade;  // the series' values in one decade, 1 <= v < 10
  PartKinds kinds = PartKinds::kEvery;
  // An element may be two parts: capacitors in parallel, coils in series
  // (either way their values add).
  bool pairs = false;
  Rounding rounding = Rounding::kSearch;
};

// One element as parts: its value is their sum; `second` is 0 for one part.
struct Parts {
  double first = 0, second = 0;
  double Value() const { return first + second; }
};

struct StandardLadder {
  Design design;  // the values replaced by their parts' sums, lists laid out
  // The parts of each listed value, in the lists' order; an element left
  // exact, or left out, has none ({0, 0}).
  std::vector<Parts> coilParts, capacitorParts;
  Fit fit;                 // on the designer's analysis of the arms
  size_t laddersTried = 0;  // how many candidate ladders the search judged
};

// The values near `value` that one part of the series, or with `pairs` two
// of them (the smaller at least a tenth of the larger), give: rising, the
// `each` nearest at or below it and the `each` nearest above.
std::vector<Parts> PartsNear(const std::vector<double>& decade, double value, bool pairs, size_t each);

// The standard-part ladder for `exact`, judged against `promise` (the
// order sets how densely its bands are searched). Deterministic, never
// worse than rounding each value to its nearest member of the series, and
// with pairs never worse than with single parts.
StandardLadder ToStandardParts(const Design& exact, const PartsChoice& choice, int order, const Promise& promise);

}  // namespace ladder::design
