// Quadruple precision (113-bit significand) for the elliptic synthesis,
// whose polynomial extraction loses too many digits in long double from
// order 11 or so on. A minimal complex type goes with it.
#pragma once

#include <quadmath.h>

namespace ladder::design {

__extension__ typedef __float128 Quad;

struct QuadComplex {
  Quad re = 0, im = 0;

  QuadComplex() = default;
  QuadComplex(Quad real, Quad imaginary = 0) : re(real), im(imaginary) {}

  friend QuadComplex operator+(QuadComplex a, QuadComplex b) { return {a.re + b.re, a.im + b.im}; }
  friend QuadComplex operator-(QuadComplex a, QuadComplex b) { return {a.re - b.re, a.im - b.im}; }
  friend QuadComplex operator*(QuadComplex a, QuadComplex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
  }
  friend QuadComplex operator/(QuadComplex a, QuadComplex b) {
    const Quad d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
  }
  QuadComplex& operator+=(QuadComplex b) { return *this = *this + b; }
  QuadComplex& operator-=(QuadComplex b) { return *this = *this - b; }
};

inline Quad Abs(Quad x) { return fabsq(x); }
inline Quad Abs(QuadComplex z) { return hypotq(z.re, z.im); }

// The principal square root.
inline QuadComplex Sqrt(QuadComplex z) {
  const Quad r = Abs(z);
  const Quad re = sqrtq((r + z.re) / 2);
  const Quad im = sqrtq((r - z.re) / 2);
  return {re, z.im < 0 ? -im : im};
}

inline QuadComplex Polar(Quad r, Quad angle) { return {r * cosq(angle), r * sinq(angle)}; }

}  // namespace ladder::design
