// 1/z of a complex number by one formula on every platform: conj(z)/|z|^2,
// two real divisions. The division of two complex numbers is left to the
// run-time library (__divdc3), whose algorithms differ (libgcc scales by
// Smith's ratio, compiler-rt by powers of two) and round differently in the
// last bit: enough to move a fitted ladder's sixth digit. It also skips the
// library's care for infinities and NaN, which the analyses never meet.
#pragma once

#include <complex>

namespace ladder::analysis {

inline std::complex<double> Reciprocal(std::complex<double> z) { return std::conj(z) / std::norm(z); }

}  // namespace ladder::analysis
