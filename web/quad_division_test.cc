// The long-double division the WebAssembly build links, against exact
// rationals: each quotient q of a / b must be the nearest long double, ties
// to even, which integers of any size decide: |a/b - q| <= ulp/2.
#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

using Integer = boost::multiprecision::cpp_int;
using Bits = unsigned __int128;

// x = m * 2^e exactly, m an integer.
void Exact(long double x, Integer& m, int& e) {
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(x), &exponent);  // in [0.5, 1)
  m = Integer(static_cast<unsigned long long>(std::ldexp(fraction, 64)));  // the top 64 bits
  const long double rest = std::ldexp(fraction, 64) - static_cast<long double>(static_cast<unsigned long long>(std::ldexp(fraction, 64)));
  m = (m << 64) + Integer(static_cast<unsigned long long>(std::ldexp(rest, 64)));
  e = exponent - 128;
}

// Compares |a| / |b| with |q| + half * ulp(q) (half = -1, 0, 1 halves).
int Compare(long double a, long double b, long double q, int half) {
  Integer ma, mb, mq;
  int ea, eb, eq;
  Exact(a, ma, ea);
  Exact(b, mb, eb);
  Exact(q, mq, eq);
  // ulp(q) in the same scale: q's last significant bit.
  int qe;
  std::frexp(q, &qe);
  const int ulpExponent = std::max(qe - 113, std::numeric_limits<long double>::min_exponent - 113);
  // a/b <> q + half*ulp/2  <=>  ma*2^ea*2 <> (2*mq*2^eq + half*2^ulpExponent) * mb*2^eb
  Integer left = ma * 2, right = mq * 2 * mb;
  int leftExp = ea, rightExp = eq + eb;
  Integer halfTerm = Integer(half < 0 ? -half : half) * mb;
  int halfExp = ulpExponent + eb;
  const int low = std::min({leftExp, rightExp, halfExp});
  left <<= (leftExp - low);
  right <<= (rightExp - low);
  halfTerm <<= (halfExp - low);
  if (half < 0) {
    right -= halfTerm;
  } else {
    right += halfTerm;
  }
  return left < right ? -1 : left > right ? 1 : 0;
}

bool IsNearest(long double a, long double b, long double q) {
  const int above = Compare(a, b, q, 1), below = Compare(a, b, q, -1);
  if (above < 0 && below > 0) return true;
  if (above > 0 || below < 0) return false;
  Bits bits;
  std::memcpy(&bits, &q, sizeof bits);
  return (bits & 1) == 0;  // a tie goes to the even one
}

int failures = 0;
void Check(long double a, long double b) {
  const long double q = a / b;
  if (std::isfinite(q) && q != 0 && !IsNearest(a, b, q)) {
    if (++failures <= 10) std::printf("FAIL %.36Lg / %.36Lg = %.36Lg\n", a, b, q);
  }
}

}  // namespace

int main() {
  const long double one = 1, below = std::nextafter(one, 0.0L);
  // The quotients the library's own division gets wrong, and their kin.
  long double d = one;
  for (int i = 0; i < 256; ++i) {
    d = std::nextafter(d, 0.0L);
    Check(one, d);
    Check(std::nextafter(one, 2.0L), d);
  }
  Check(3, below);
  Check(std::nextafter(2.0L, 0.0L), below);
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> unit(0.5, 1);
  std::uniform_int_distribution<int> exponent(-200, 200);
  for (int i = 0; i < 200000; ++i) {
    const long double a = std::ldexp(static_cast<long double>(unit(random)) + std::ldexp(static_cast<long double>(unit(random)), -53), exponent(random));
    const long double b = std::ldexp(static_cast<long double>(unit(random)) + std::ldexp(static_cast<long double>(unit(random)), -60), exponent(random));
    Check(a, b);
    Check(-a, b);
  }
  // Subnormal quotients and operands.
  const long double tiny = std::numeric_limits<long double>::denorm_min();
  const long double least = std::numeric_limits<long double>::min();
  for (int i = 1; i < 200; ++i) {
    Check(least * i / 7, 3.0L * i);
    Check(tiny * i, 1.5L);
    Check(least, 1 + i / 256.0L);
  }
  // What IEEE defines outright.
  const long double inf = std::numeric_limits<long double>::infinity();
  const bool specials = std::isnan(inf / inf) && std::isnan(0.0L / std::copysign(0.0L, one)) &&
                        (one / 0.0L) == inf && (-one / 0.0L) == -inf && (one / inf) == 0 &&
                        std::signbit(-one / inf) && std::isnan(std::numeric_limits<long double>::quiet_NaN() / one) &&
                        (std::numeric_limits<long double>::max() / 0.5L) == inf && (6.0L / 3.0L) == 2;
  if (!specials) {
    std::printf("FAIL: the special cases\n");
    ++failures;
  }
  std::printf("%s: %d failures\n", failures ? "FAILED" : "passed", failures);
  return failures ? 1 : 0;
}
