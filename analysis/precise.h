// Arbitrary precision for the syntheses (MPFR, through a thin type of our own):
// the zero-shifting extraction of an elliptic ladder cancels more digits the
// higher its order, so each synthesis sets a working precision for its order
// (WorkingPrecision) and every Precise made inside it carries that many
// digits. A minimal complex type goes with it.
//
// Where MPFR is not to be had (Debian has no MinGW build of it), the build
// defines LADDER_PRECISE_DIGITS and every Precise carries that many digits,
// at least as many as any synthesis asks for, in Boost's own binary floats.
#pragma once

#include <vector>

#ifdef LADDER_PRECISE_DIGITS
#include <boost/multiprecision/cpp_bin_float.hpp>
#else
#include "analysis/mpfr_number.h"
#endif

namespace ladder::analysis {

#ifdef LADDER_PRECISE_DIGITS
// Without expression templates: every operation yields a plain number, as
// the polynomial code expects of an arithmetic type.
using Precise = boost::multiprecision::number<boost::multiprecision::cpp_bin_float<LADDER_PRECISE_DIGITS>,
                                              boost::multiprecision::et_off>;

inline long double ToLongDouble(const Precise& x) { return x.convert_to<long double>(); }

// The precision is fixed, and above every working precision asked for.
inline unsigned PreciseDigits() { return LADDER_PRECISE_DIGITS; }

// The exact verdicts' own arithmetic, fixed as well: as many digits as the
// most the verdicts ask of MPFR elsewhere, so that every platform decides alike.
using VerdictPrecise = boost::multiprecision::number<boost::multiprecision::cpp_bin_float<600>,
                                                     boost::multiprecision::et_off>;
inline unsigned VerdictDigits() { return 600; }
class WorkingPrecision {
 public:
  explicit WorkingPrecision(unsigned) {}
  WorkingPrecision(const WorkingPrecision&) = delete;
  WorkingPrecision& operator=(const WorkingPrecision&) = delete;
};
#else
using Precise = MpfrNumber;

inline long double ToLongDouble(const Precise& x) { return x.ToLongDouble(); }

// The digits that new Precise values carry.
inline unsigned PreciseDigits() { return Precise::default_precision(); }

// The exact verdicts' own arithmetic: MPFR's, at the working precision.
using VerdictPrecise = Precise;
inline unsigned VerdictDigits() { return PreciseDigits(); }

// The default precision of new Precise values while it lives.
class WorkingPrecision {
 public:
  explicit WorkingPrecision(unsigned digits10) : previous_(Precise::default_precision()) {
    Precise::default_precision(digits10);
  }
  ~WorkingPrecision() { Precise::default_precision(previous_); }
  WorkingPrecision(const WorkingPrecision&) = delete;
  WorkingPrecision& operator=(const WorkingPrecision&) = delete;

 private:
  unsigned previous_;
};
#endif

// 10^-(digits - kept): what is left of a value after all but `kept` of the
// working digits have gone to rounding; 1 when there are no more digits.
// Every trim and root-finding step asks for it, so the power is made once
// per working precision.
inline Precise RoundingNoise(int kept) {
  const int exponent = static_cast<int>(PreciseDigits()) - kept;
  if (exponent <= 0) return Precise(1);
  struct Made {
    unsigned digits;
    int exponent;
    Precise noise;
  };
  thread_local std::vector<Made> made;
  for (const Made& m : made) {
    if (m.digits == PreciseDigits() && m.exponent == exponent) return m.noise;
  }
  made.push_back({PreciseDigits(), exponent, pow(Precise(10), -exponent)});
  return made.back().noise;
}

struct PreciseComplex {
  Precise re = 0, im = 0;

  PreciseComplex() = default;
  PreciseComplex(Precise real, Precise imaginary = 0) : re(std::move(real)), im(std::move(imaginary)) {}
  PreciseComplex(int real) : re(real), im(0) {}

  friend PreciseComplex operator+(const PreciseComplex& a, const PreciseComplex& b) {
    return {a.re + b.re, a.im + b.im};
  }
  friend PreciseComplex operator-(const PreciseComplex& a, const PreciseComplex& b) {
    return {a.re - b.re, a.im - b.im};
  }
  friend PreciseComplex operator*(const PreciseComplex& a, const PreciseComplex& b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
  }
  friend PreciseComplex operator/(const PreciseComplex& a, const PreciseComplex& b) {
    const Precise d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
  }
  PreciseComplex& operator+=(const PreciseComplex& b) { return *this = *this + b; }
  PreciseComplex& operator-=(const PreciseComplex& b) { return *this = *this - b; }
};

inline Precise Abs(const Precise& x) { return abs(x); }
inline Precise Abs(const PreciseComplex& z) { return hypot(z.re, z.im); }

// The principal square root.
inline PreciseComplex Sqrt(const PreciseComplex& z) {
  const Precise r = Abs(z);
  const Precise re = sqrt((r + z.re) / 2);
  const Precise im = sqrt((r - z.re) / 2);
  return {re, z.im < 0 ? Precise(-im) : im};
}

inline PreciseComplex Polar(const Precise& r, const Precise& angle) { return {r * cos(angle), r * sin(angle)}; }


}  // namespace ladder::analysis
