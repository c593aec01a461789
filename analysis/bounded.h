// A number that carries a bound on its own rounding error: what the exact
// verdicts decide signs with. Every operation rounds once and adds that
// rounding (half an ulp of its result, at most `UnitRoundoff`) to the
// bounds it inherits, so |exact - value| <= error holds through a whole
// computation in any precision. A sign is known where |value| > error;
// where it is not, the caller asks again in more digits.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/double_double.h"
#include "analysis/precise.h"

namespace ladder::analysis {

// The relative rounding of one operation, and the absolute floor where a
// result leaves the normal range (MPFR and Boost's floats have none).
template <typename T>
struct Arithmetic;
// Each gives the type its bounds are kept in, and a value's magnitude in
// that type (never below the value's own).
template <>
struct Arithmetic<double> {
  using Error = double;
  static double UnitRoundoff() { return std::numeric_limits<double>::epsilon(); }  // twice the half-ulp: margin for the bound's own rounding
  static double Underflow() { return std::numeric_limits<double>::min(); }
  static double Magnitude(double x) { return std::abs(x); }
  static double Size(double x) { return std::abs(x); }
  static double ToDouble(double x) { return x; }
  static bool IsZero(double x) { return x == 0; }
};
// Its bounds in doubles, which hold a bound's few digits as well and cost a
// tenth: a magnitude rounded to a double is raised by an ulp, and the unit
// roundoff's margin over the sums' and products' 4 units of 2^-106 covers
// the doubles' own rounding of the bounds.
template <>
struct Arithmetic<DoubleDouble> {
  using Error = double;
  static double UnitRoundoff() { return 0x1p-100; }
  // Where the low double leaves the normal range.
  static double Underflow() { return 0x1p-960; }
  static DoubleDouble Magnitude(const DoubleDouble& x) { return abs(x); }
  static double Size(const DoubleDouble& x) { return std::abs(x.ToDouble()) * (1 + 0x1p-51); }
  static double ToDouble(const DoubleDouble& x) { return x.ToDouble(); }
  static bool IsZero(const DoubleDouble& x) { return x == DoubleDouble(0); }
};
// Its bounds in long doubles, which spares three of every four operations
// in many digits: a bound needs only its own few, and a long double's range
// (to 1e-4951) holds the rounding of any precision asked for.
template <>
struct Arithmetic<VerdictPrecise> {
  using Error = long double;
#ifdef LADDER_PRECISE_DIGITS
  static long double Size(const VerdictPrecise& x) { return std::abs(ToLongDouble(x)) * (1 + 0x1p-60L); }
#else
  static long double Size(const VerdictPrecise& x) { return x.MagnitudeBound(); }
#endif
  // 10^-digits is above 2^-bits for every precision Precise is made with.
  static long double UnitRoundoff() {
    thread_local unsigned digits = 0;
    thread_local long double roundoff = 0;
    if (digits != VerdictDigits()) digits = VerdictDigits(), roundoff = 2 * std::pow(10.0L, -static_cast<long double>(digits));
    return roundoff;
  }
  static long double Underflow() { return std::numeric_limits<long double>::min(); }
  static VerdictPrecise Magnitude(const VerdictPrecise& x) { return abs(x); }
  static long double ToLongDouble(const VerdictPrecise& x) {
#ifdef LADDER_PRECISE_DIGITS
    return x.convert_to<long double>();
#else
    return x.ToLongDouble();
#endif
  }
  static double ToDouble(const VerdictPrecise& x) { return static_cast<double>(ToLongDouble(x)); }
  // Without a number made for the zero.
  static bool IsZero(const VerdictPrecise& x) {
#ifdef LADDER_PRECISE_DIGITS
    return x.is_zero();
#else
    return x.IsZero();
#endif
  }
};

template <typename T>
struct Bounded {
  using Error = typename Arithmetic<T>::Error;
  T value{0};
  Error error{0};  // at least |exact - value|

  Bounded() = default;
  explicit Bounded(T exact) : value(std::move(exact)) {}
  Bounded(T v, Error e) : value(std::move(v)), error(std::move(e)) {}

  bool KnownPositive() const { return value > error; }
  bool KnownNegative() const { return value < -error; }
  bool KnownZero() const { return error == Error(0) && Arithmetic<T>::IsZero(value); }

  // A value rounded `times` times into T (a quotient, a conversion).
  static Bounded Rounded(T v, int times = 1) {
    Error e = Rounding(v) * Error(times);
    return {std::move(v), std::move(e)};
  }

  friend Bounded operator+(const Bounded& a, const Bounded& b) {
    T v = a.value + b.value;
    Error e = a.error + b.error + Rounding(v);
    return {std::move(v), std::move(e)};
  }
  friend Bounded operator-(const Bounded& a, const Bounded& b) {
    T v = a.value - b.value;
    Error e = a.error + b.error + Rounding(v);
    return {std::move(v), std::move(e)};
  }
  friend Bounded operator-(const Bounded& a) { return {-a.value, a.error}; }
  friend Bounded operator*(const Bounded& a, const Bounded& b) {
    T v = a.value * b.value;
    Error e = Arithmetic<T>::Size(a.value) * b.error + Arithmetic<T>::Size(b.value) * a.error + a.error * b.error +
              Rounding(v);
    return {std::move(v), std::move(e)};
  }
  // In place: the same value and bound as *this + b, without a new number.
  Bounded& operator+=(const Bounded& b) {
    if constexpr (requires { value += b.value; }) {
      value += b.value;
    } else {
      value = value + b.value;
    }
    error = error + b.error + Rounding(value);
    return *this;
  }
  // Times 2^power, exactly (binary floats whose exponents reach far enough:
  // those of many digits).
  void Scale2(int power) {
    value = ldexp(value, power);
    error = std::ldexp(error, power);
  }

  // *this + a * b, in place: the same roundings, and so the same value and
  // bound, as the two operations, without a new number for either result
  // (in many digits each would be an allocation). `scratch` holds the
  // product.
  void AddProduct(const Bounded& a, const Bounded& b, T& scratch) {
    if constexpr (requires { scratch *= b.value; }) {
      scratch = a.value;
      scratch *= b.value;
    } else {
      scratch = a.value * b.value;
    }
    const Error productError = Arithmetic<T>::Size(a.value) * b.error + Arithmetic<T>::Size(b.value) * a.error +
                               a.error * b.error + Rounding(scratch);
    if constexpr (requires { value += scratch; }) {
      value += scratch;
    } else {
      value = value + scratch;
    }
    error = error + productError + Rounding(value);
  }

 private:
  // Exact results (a sum of exact zeros) add nothing, so that a coefficient
  // that is zero by the ladder's shape stays known to be zero.
  static Error Rounding(const T& v) {
    if (Arithmetic<T>::IsZero(v)) return Error(0);
    return Arithmetic<T>::Size(v) * Arithmetic<T>::UnitRoundoff() + Arithmetic<T>::Underflow();
  }
};

// A real polynomial of bounded coefficients, lowest power first.
template <typename T>
using BoundedPoly = std::vector<Bounded<T>>;

template <typename T>
BoundedPoly<T> Multiply(const BoundedPoly<T>& a, const BoundedPoly<T>& b) {
  if (a.empty() || b.empty()) return {};
  BoundedPoly<T> product(a.size() + b.size() - 1);
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].KnownZero()) continue;
    for (size_t j = 0; j < b.size(); ++j) {
      if (!b[j].KnownZero()) product[i + j] += a[i] * b[j];
    }
  }
  return product;
}

template <typename T>
BoundedPoly<T> Add(BoundedPoly<T> a, const BoundedPoly<T>& b) {
  if (a.size() < b.size()) a.resize(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    if (!b[i].KnownZero()) a[i] += b[i];
  }
  return a;
}

template <typename T>
BoundedPoly<T> Scaled(BoundedPoly<T> p, const Bounded<T>& factor) {
  for (Bounded<T>& c : p) {
    if (!c.KnownZero()) c = c * factor;
  }
  return p;
}

template <typename T>
BoundedPoly<T> Derivative(const BoundedPoly<T>& p) {
  BoundedPoly<T> d;
  for (size_t k = 1; k < p.size(); ++k) d.push_back(p[k] * Bounded<T>(T(static_cast<double>(k))));
  return d;
}

// Drops leading coefficients that are exactly zero.
template <typename T>
void DropKnownZeros(BoundedPoly<T>& p) {
  while (!p.empty() && p.back().KnownZero()) p.pop_back();
}

// p(x) by Horner's rule, its bound carried along.
template <typename T>
Bounded<T> Evaluate(const BoundedPoly<T>& p, const Bounded<T>& x) {
  Bounded<T> sum;
  for (size_t k = p.size(); k-- > 0;) sum = sum * x + p[k];
  return sum;
}

// x^deg p(1/x) at `inverse` = 1/x, the reversed polynomial by Horner's
// rule, without reversing a copy.
template <typename T>
Bounded<T> EvaluateReversed(const BoundedPoly<T>& p, const Bounded<T>& inverse) {
  Bounded<T> sum;
  for (const Bounded<T>& c : p) sum = sum * inverse + c;
  return sum;
}

// p(x + 1): the repeated synthetic division by sums alone.
template <typename T>
BoundedPoly<T> ShiftedByOne(BoundedPoly<T> p) {
  const size_t n = p.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    for (size_t j = n - 1; j-- > i;) p[j] += p[j + 1];
  }
  return p;
}

// p(x + shift), by the repeated synthetic division.
template <typename T>
BoundedPoly<T> Shifted(BoundedPoly<T> p, const Bounded<T>& shift) {
  const size_t n = p.size();
  T scratch{0};
  for (size_t i = 0; i + 1 < n; ++i) {
    for (size_t j = n - 1; j-- > i;) p[j].AddProduct(p[j + 1], shift, scratch);
  }
  return p;
}

}  // namespace ladder::analysis
