// A number of about 32 decimal digits as the unevaluated sum of two
// doubles (hi + lo, |lo| at most half an ulp of hi), from the error-free
// transformations of a double sum and product (Knuth's two-sum, Dekker's
// split). The exact verdicts ask it when doubles cannot decide a sign and
// before MPFR: it costs some ten doubles' operations where an MPFR number
// costs an allocation. No fused multiply-add is used, so that every
// platform (the page's WebAssembly among them) gives the same bits.
#pragma once

#include <cmath>

namespace ladder::analysis {

class DoubleDouble {
 public:
  constexpr DoubleDouble() = default;
  constexpr DoubleDouble(double x) : hi_(x) {}  // NOLINT: a double is a double-double exactly
  constexpr DoubleDouble(int x) : hi_(x) {}     // NOLINT

  double ToDouble() const { return hi_ + lo_; }

  friend DoubleDouble operator+(const DoubleDouble& a, const DoubleDouble& b) {
    const Pair s = TwoSum(a.hi_, b.hi_), t = TwoSum(a.lo_, b.lo_);
    Pair r = QuickTwoSum(s.value, s.error + t.value);
    r = QuickTwoSum(r.value, r.error + t.error);
    return {r.value, r.error};
  }
  friend DoubleDouble operator-(const DoubleDouble& a) { return {-a.hi_, -a.lo_}; }
  friend DoubleDouble operator-(const DoubleDouble& a, const DoubleDouble& b) { return a + -b; }
  friend DoubleDouble operator*(const DoubleDouble& a, const DoubleDouble& b) {
    const Pair p = TwoProduct(a.hi_, b.hi_);
    const Pair r = QuickTwoSum(p.value, p.error + (a.hi_ * b.lo_ + a.lo_ * b.hi_));
    return {r.value, r.error};
  }
  // Three corrections of the doubles' quotient.
  friend DoubleDouble operator/(const DoubleDouble& a, const DoubleDouble& b) {
    const double q1 = a.hi_ / b.hi_;
    DoubleDouble r = a - b * DoubleDouble(q1);
    const double q2 = r.hi_ / b.hi_;
    r = r - b * DoubleDouble(q2);
    const double q3 = r.hi_ / b.hi_;
    const Pair q = QuickTwoSum(q1, q2);
    return DoubleDouble(q.value, q.error) + DoubleDouble(q3);
  }
  DoubleDouble& operator+=(const DoubleDouble& b) { return *this = *this + b; }

  friend bool operator==(const DoubleDouble& a, const DoubleDouble& b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }
  friend bool operator<(const DoubleDouble& a, const DoubleDouble& b) {
    return a.hi_ < b.hi_ || (a.hi_ == b.hi_ && a.lo_ < b.lo_);
  }
  friend bool operator>(const DoubleDouble& a, const DoubleDouble& b) { return b < a; }
  friend bool operator<=(const DoubleDouble& a, const DoubleDouble& b) { return !(b < a); }
  friend bool operator>=(const DoubleDouble& a, const DoubleDouble& b) { return !(a < b); }

  friend DoubleDouble abs(const DoubleDouble& a) { return a.hi_ < 0 || (a.hi_ == 0 && a.lo_ < 0) ? -a : a; }

 private:
  constexpr DoubleDouble(double hi, double lo) : hi_(hi), lo_(lo) {}
  struct Pair {
    double value, error;
  };
  // a + b exactly, as the rounded sum and its error.
  static Pair TwoSum(double a, double b) {
    const double s = a + b, v = s - a;
    return {s, (a - (s - v)) + (b - v)};
  }
  // The same where |a| >= |b|.
  static Pair QuickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
  }
  // a = hi + lo, each of at most 26 significant bits.
  static Pair Split(double a) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double c = kSplitter * a, hi = c - (c - a);
    return {hi, a - hi};
  }
  // a * b exactly, as the rounded product and its error.
  static Pair TwoProduct(double a, double b) {
    const double p = a * b;
    const Pair x = Split(a), y = Split(b);
    return {p, ((x.value * y.value - p) + x.value * y.error + x.error * y.value) + x.error * y.error};
  }

  double hi_ = 0, lo_ = 0;
};

}  // namespace ladder::analysis
