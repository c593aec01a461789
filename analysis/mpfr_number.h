// A plain arithmetic type on MPFR's C interface: every operation correctly
// rounded to nearest, its result a new number (or a temporary operand's
// storage, reused). It carries the precision
// it was made with: a number made from a built-in type takes the default
// precision of the moment, a copy its source's, and an operation's result
// the larger of its operands'. Thin on purpose: the syntheses need no more,
// and MPFR's small header keeps them quick to compile.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstring>
#include <type_traits>
#include <utility>

namespace ladder::analysis {

class MpfrNumber;
template <typename A, typename B>
concept BothNumbers = std::same_as<std::remove_cvref_t<A>, MpfrNumber> && std::same_as<std::remove_cvref_t<B>, MpfrNumber>;

class MpfrNumber {
 public:
  MpfrNumber() {
    FreeCachesAtThreadEnd();
    mpfr_init2(value_, DefaultBits());
    mpfr_set_zero(value_, 1);
  }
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
    FreeCachesAtThreadEnd();
    mpfr_init2(value_, Bits(other));
    mpfr_set(value_, other.value_, kRound);
  }
  // A move takes the other's digits and leaves it holding none, so that
  // temporaries cost no allocation; a moved-from number may only be
  // assigned to or destroyed.
  MpfrNumber(MpfrNumber&& other) noexcept : live_(other.live_) {
    mpfr_swap(value_, other.value_);
    other.live_ = false;
  }
  MpfrNumber& operator=(const MpfrNumber& other) {
    if (this == &other) return *this;
    if (live_) {
      mpfr_set_prec(value_, Bits(other));
    } else {
      mpfr_init2(value_, Bits(other));
      live_ = true;
    }
    mpfr_set(value_, other.value_, kRound);
    return *this;
  }
  MpfrNumber& operator=(MpfrNumber&& other) noexcept {
    mpfr_swap(value_, other.value_);
    std::swap(live_, other.live_);
    return *this;
  }
  ~MpfrNumber() {
    if (live_) mpfr_clear(value_);
  }

  // The precision of new numbers, in decimal digits.
  static unsigned default_precision() { return defaultDigits; }
  static void default_precision(unsigned digits10) { defaultDigits = digits10; }

  long double ToLongDouble() const { return mpfr_get_ld(value_, kRound); }
  bool IsZero() const { return mpfr_zero_p(value_) != 0; }
  // A bound at least |x| (and within 2^-31 of it, or the least normal long
  // double below that), from its exponent and leading 32 bits alone: what
  // error bounds need, at a fraction of a rounded conversion's cost.
  long double MagnitudeBound() const {
    if (mpfr_zero_p(value_)) return 0;
    if (!mpfr_regular_p(value_)) return HUGE_VALL;
    constexpr int kLeadingBits = 32;
    const mp_limb_t top = value_->_mpfr_d[(mpfr_get_prec(value_) - 1) / GMP_NUMB_BITS];
    const auto leading = static_cast<unsigned long long>(top >> (GMP_NUMB_BITS - kLeadingBits));
    return TimesPowerOfTwo(leading + 1, static_cast<long>(mpfr_get_exp(value_)) - kLeadingBits);
  }

  // Each operator takes plain numbers, or any mix of numbers and
  // temporaries, whose storage then holds the result.
  template <typename A, typename B>
    requires BothNumbers<A, B>
  friend MpfrNumber operator+(A&& a, B&& b) { return Binary(mpfr_add, std::forward<A>(a), std::forward<B>(b)); }
  template <typename A, typename B>
    requires BothNumbers<A, B>
  friend MpfrNumber operator-(A&& a, B&& b) { return Binary(mpfr_sub, std::forward<A>(a), std::forward<B>(b)); }
  template <typename A, typename B>
    requires BothNumbers<A, B>
  friend MpfrNumber operator*(A&& a, B&& b) { return Binary(mpfr_mul, std::forward<A>(a), std::forward<B>(b)); }
  template <typename A, typename B>
    requires BothNumbers<A, B>
  friend MpfrNumber operator/(A&& a, B&& b) { return Binary(mpfr_div, std::forward<A>(a), std::forward<B>(b)); }
  // With a built-in number on either side, made a number first.
  friend MpfrNumber operator+(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_add, a, b); }
  friend MpfrNumber operator-(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_sub, a, b); }
  friend MpfrNumber operator*(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_mul, a, b); }
  friend MpfrNumber operator/(const MpfrNumber& a, const MpfrNumber& b) { return Binary(mpfr_div, a, b); }
  friend MpfrNumber operator-(const MpfrNumber& a) { return Unary(mpfr_neg, a); }
  friend MpfrNumber operator-(MpfrNumber&& a) {
    mpfr_neg(a.value_, a.value_, kRound);
    return std::move(a);
  }
  MpfrNumber& operator+=(const MpfrNumber& b) { return InPlace(mpfr_add, b); }
  MpfrNumber& operator-=(const MpfrNumber& b) { return InPlace(mpfr_sub, b); }
  MpfrNumber& operator*=(const MpfrNumber& b) { return InPlace(mpfr_mul, b); }
  MpfrNumber& operator/=(const MpfrNumber& b) { return InPlace(mpfr_div, b); }

  friend bool operator==(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_equal_p(a.value_, b.value_); }
  friend bool operator<(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_less_p(a.value_, b.value_); }
  friend bool operator>(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_greater_p(a.value_, b.value_); }
  friend bool operator<=(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_lessequal_p(a.value_, b.value_); }
  friend bool operator>=(const MpfrNumber& a, const MpfrNumber& b) { return mpfr_greaterequal_p(a.value_, b.value_); }
  // Against a double, without making a number of it.
  friend bool operator>(const MpfrNumber& a, long double b) { return mpfr_cmp_ld(a.value_, b) > 0; }
  friend bool operator<(const MpfrNumber& a, long double b) { return mpfr_cmp_ld(a.value_, b) < 0; }
  double ToDouble() const { return mpfr_get_d(value_, kRound); }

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
  // a 2^power, exact.
  friend MpfrNumber ldexp(const MpfrNumber& a, int power) {
    MpfrNumber result(Precision{Bits(a)});
    mpfr_mul_2si(result.value_, a.value_, power, kRound);
    return result;
  }

 private:
  static constexpr mpfr_rnd_t kRound = MPFR_RNDN;
  // Boost.Multiprecision's default for a variable-precision MPFR number;
  // each thread sets its own, so that designs on two threads cannot change
  // each other's digits.
  static inline thread_local unsigned defaultDigits = 50;

  // Enough bits that every decimal digit asked for is held, and one more:
  // digits x log2(10) = digits x 3.3219..., rounded up.
  // MPFR caches its constants for each thread that computes them; a thread
  // that has made a number frees them when it ends (a design on a worker
  // thread would otherwise leave them behind).
  static void FreeCachesAtThreadEnd() {
    struct Caches {
      ~Caches() { mpfr_free_cache(); }
    };
    thread_local Caches caches;
    (void)caches;
  }

  // m 2^power as a long double, m nonzero and exact in it; the least
  // normal long double where it is below that, infinity above the range.
  // On x86 put together from its fields: std::ldexp's range checks cost
  // more than the rest of a bound's arithmetic.
  static long double TimesPowerOfTwo(unsigned long long m, long power) {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
    constexpr long kBias = 16383, kTopBit = 63, kMostExponent = 0x7ffe;
    const int shift = __builtin_clzll(m);
    const long exponent = power + kTopBit - shift + kBias;
    if (exponent < 1) return LDBL_MIN;
    if (exponent > kMostExponent) return HUGE_VALL;
    struct {
      unsigned long long significand;
      unsigned short signAndExponent;
    } fields{m << shift, static_cast<unsigned short>(exponent)};
    long double result;
    static_assert(sizeof fields.significand + sizeof fields.signAndExponent <= sizeof result);
    std::memcpy(&result, &fields, sizeof fields.significand + sizeof fields.signAndExponent);
    return result;
#else
    const long double result =
        std::ldexp(static_cast<long double>(m), static_cast<int>(std::clamp(power, -100000L, 100000L)));
    return result < LDBL_MIN ? LDBL_MIN : result;
#endif
  }

  static mpfr_prec_t BitsFor(unsigned digits10) {
    return static_cast<mpfr_prec_t>((digits10 * 33220UL + 9999) / 10000 + 1);
  }
  static mpfr_prec_t DefaultBits() { return BitsFor(defaultDigits); }
  static mpfr_prec_t Bits(const MpfrNumber& x) { return mpfr_get_prec(x.value_); }

  struct Precision {
    mpfr_prec_t bits;
  };
  explicit MpfrNumber(Precision precision) { mpfr_init2(value_, precision.bits); }  // its value is set next
  using UnaryOperation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  using BinaryOperation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
  static MpfrNumber Unary(UnaryOperation operation, const MpfrNumber& a) {
    MpfrNumber result(Precision{Bits(a)});
    operation(result.value_, a.value_, kRound);
    return result;
  }
  // The result carries the larger operand's precision. A temporary operand
  // of that precision takes it in place: MPFR rounds an operation once to
  // its destination's precision, whatever that destination held, so the
  // value is the one a new number would get.
  template <typename A, typename B>
  static MpfrNumber Binary(BinaryOperation operation, A&& a, B&& b) {
    const mpfr_prec_t bits = std::max(Bits(a), Bits(b));
    if constexpr (std::is_rvalue_reference_v<A&&>) {
      if (Bits(a) == bits) {
        operation(a.value_, a.value_, b.value_, kRound);
        return std::move(a);
      }
    }
    if constexpr (std::is_rvalue_reference_v<B&&>) {
      if (Bits(b) == bits) {
        operation(b.value_, a.value_, b.value_, kRound);
        return std::move(b);
      }
    }
    MpfrNumber result(Precision{bits});
    operation(result.value_, a.value_, b.value_, kRound);
    return result;
  }
  MpfrNumber& InPlace(BinaryOperation operation, const MpfrNumber& b) {
    if (Bits(*this) >= Bits(b)) {
      operation(value_, value_, b.value_, kRound);
      return *this;
    }
    return *this = Binary(operation, *this, b);
  }

  mpfr_t value_{};
  bool live_ = true;  // false once moved from: it holds no digits
};

}  // namespace ladder::analysis
