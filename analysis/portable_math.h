// Elementary functions whose every result is the same bits on every
// platform: IEEE double arithmetic alone, no C library. Each platform's
// own log, exp and cos round their last bit their own way, and a fit that
// walks a long shallow valley (the coupled form's tuning) carries such a
// difference into the values it writes. These are within a few units in
// the last place of the exact result, which a fit does not notice.
#pragma once

namespace ladder::analysis::portable {

// The natural logarithm of x > 0 (finite and normal).
double Log(double x);
// 10 log10(x) for x > 0: a power ratio in decibels.
double PowerDb(double x);
// e^x, for results in the normal range.
double Exp(double x);
// cos(x) for |x| <= pi.
double Cos(double x);

}  // namespace ladder::analysis::portable
