// A plain arithmetic type on MPFR's C interface: every operation correctly
// rounded to nearest, every result a new number. It carries the precision
// it was made with: a number made from a built-in type takes the default
// precision of the moment, a copy its source's, and an operation's result
// the larger of its operands'. Thin on purpose: the syntheses need no more,
// and MPFR's small header keeps them quick to compile.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <concepts>

namespace ladder::design {

class MpfrNumber {
 public:
  MpfrNumber() { mpfr_init2(value_, DefaultBits()); mpfr_set_zero(value_, 1); }
  template <std::signed_integral T>
  MpfrNumber(T x) : MpfrNumber() {
    mpfr_set_si(value_, static_cast<long>(x), kRound);
  }
  template <std::unsigned_integral T>
  MpfrNumber(T x) : MpfrNumber() {
    mpfr_set_ui(value_, static_cast<unsigned long>(x), kRound);
  }
  template <std::floating_point T>
  MpfrNumber(T x) : MpfrNumber() {
    mpfr_set_ld(value_, static_cast<long double>(x), kRound);
  }
  MpfrNumber(const MpfrNumber& other) {
    mpfr_init2(value_, mpfr_get_prec(other.value_));
    mpfr_set(value_, other.value_, kRound);
  }
  MpfrNumber(MpfrNumber&& other) noexcept {
    mpfr_init2(value_, MPFR_PREC_MIN);  // what the moved-from number keeps
    mpfr_swap(value_, other.value_);
  }
  MpfrNumber& operator=(const MpfrNumber& other) {
    if (this != &other) {
      mpfr_set_prec(value_, mpfr_get_prec(other.value_));
      mpfr_set(value_, other.value_, kRound);
    }
    return *this;
  }
  MpfrNumber& operator=(MpfrNumber&& other) noexcept {
    mpfr_swap(value_, other.value_);
    return *this;
  }
  ~MpfrNumber() { mpfr_clear(value_); }

  // The precision of new numbers, in decimal digits.
  static unsigned default_precision() { return defaultDigits; }
  static void default_precision(unsigned digits10) { defaultDigits = digits10; }

  long double ToLongDouble() const { return mpfr_get_ld(value_, kRound); }

  friend MpfrNumber operator+(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_add, a, b); }
  friend MpfrNumber operator-(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_sub, a, b); }
  friend MpfrNumber operator*(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_mul, a, b); }
  friend MpfrNumber operator/(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_div, a, b); }
  friend MpfrNumber operator-(const MpfrNumber& a) { return Unary(mpfr_neg, a); }
  MpfrNumber& operator+=(const MpfrNumber& b) { return *this = *this + b; }
  MpfrNumber& operator-=(const MpfrNumber& b) { return *this = *this - b; }
  MpfrNumber& operator*=(const MpfrNumber& b) { return *this = *this * b; }
  MpfrNumber& operator/=(const MpfrNumber& b) { return *this = *this / b; }

  friend bool operator==(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_equal_p(a.value_, b.value_); }
  friend bool operator<(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_less_p(a.value_, b.value_); }
  friend bool operator>(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_greater_p(a.value_, b.value_); }
  friend bool operator<=(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_lessequal_p(a.value_, b.value_); }
  friend bool operator>=(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_greaterequal_p(a.value_, b.value_); }

  friend MpfrNumber abs(const MpfrNumber& a) { return Unary(mpfr_abs, a); }
  friend MpfrNumber sqrt(const MpfrNumber& a) { return Unary(mpfr_sqrt, a); }
  friend MpfrNumber exp(const MpfrNumber& a) { return Unary(mpfr_exp, a); }
  friend MpfrNumber log(const MpfrNumber& a) { return Unary(mpfr_log, a); }
  friend MpfrNumber sin(const MpfrNumber& a) { return Unary(mpfr_sin, a); }
  friend MpfrNumber cos(const MpfrNumber& a) { return Unary(mpfr_cos, a); }
  friend MpfrNumber acos(const MpfrNumber& a) { return Unary(mpfr_acos, a); }
  friend MpfrNumber sinh(const MpfrNumber& a) { return Unary(mpfr_sinh, a); }
  friend MpfrNumber cosh(const MpfrNumber& a) { return Unary(mpfr_cosh, a); }
  friend MpfrNumber pow(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_pow, a, b); }
  friend MpfrNumber hypot(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_hypot, a, b); }

 private:
  static constexpr mpfr_rnd_t kRound = MPFR_RNDN;
  // Boost.Multiprecision's default for a variable-precision MPFR number.
  static inline unsigned defaultDigits = 50;

  // Enough bits that every decimal digit asked for is held, and one more:
  // digits x log2(10) = digits x 3.3219..., rounded up.
  static mpfr_prec_t BitsFor(unsigned digits10) {
    return static_cast<mpfr_prec_t>((digits10 * 33220UL + 9999) / 10000 + 1);
  }
  static mpfr_prec_t DefaultBits() { return BitsFor(defaultDigits); }

  struct Bits {
    mpfr_prec_t bits;
  };
  explicit MpfrNumber(Bits precision) { mpfr_init2(value_, precision.bits); }  // its value is set next
  static MpfrNumber WithPrecision(mpfr_prec_t bits) { return MpfrNumber(Bits{bits}); }
  using UnaryOperation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  using BinaryOperation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
  static MpfrNumber Unary(UnaryOperation operation, const MpfrNumber& a) {
    MpfrNumber result = WithPrecision(mpfr_get_prec(a.value_));
    operation(result.value_, a.value_, kRound);
    return result;
  }
  static MpfrNumber Binary(BinaryOperation operation, const MpfrNumber& a, const MpfrNumber& b) {
    MpfrNumber result = WithPrecision(std::max(mpfr_get_prec(a.value_), mpfr_get_prec(b.value_)));
    operation(result.value_, a.value_, b.value_, kRound);
    return result;
  }

  mpfr_t value_;
};

}  // namespace ladder::design
