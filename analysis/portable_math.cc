#include "analysis/portable_math.h"

#include <cmath>
#include <numbers>

namespace ladder::analysis::portable {
namespace {

// ln 2 in two parts: the first with its low bits zero, so that k times it
// is exact for any exponent k a double has; the second the rest.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;

// 2 atanh(s) = log((1 + s) / (1 - s)) = 2 (s + s^3/3 + s^5/5 + ...): for
// |s| <= 3 - 2 sqrt(2) = 0.1716 (a mantissa within sqrt 2 of 1), s^2 is at
// most 0.0295 and the terms past s^25 are below 1e-18 of the sum.
double TwiceAtanh(double s) {
  constexpr int kLastOddPower = 25;
  const double s2 = s * s;
  double sum = 0;
  for (int n = kLastOddPower; n >= 3; n -= 2) sum = (sum + 1.0 / n) * s2;
  return 2 * s * (1 + sum);
}

}  // namespace

double Log(double x) {
  // x = m 2^e, m in [sqrt(1/2), sqrt(2)): frexp and the scaling are exact.
  int e = 0;
  double m = std::frexp(x, &e);  // in [1/2, 1)
  if (m < std::numbers::sqrt2 / 2) {
    m *= 2;
    e -= 1;
  }
  const double s = (m - 1) / (m + 1);
  return (e * kLn2High + (TwiceAtanh(s) + e * kLn2Low));
}

double PowerDb(double x) { return 10 / std::numbers::ln10 * Log(x); }

double Exp(double x) {
  // x = k ln 2 + r, |r| <= ln 2 / 2 = 0.347: the Taylor terms past r^17/17!
  // are below 1e-19.
  constexpr int kLastPower = 17;
  const double k = std::round(x / std::numbers::ln2);
  const double r = (x - k * kLn2High) - k * kLn2Low;
  double sum = 1;
  for (int n = kLastPower; n >= 1; --n) sum = 1 + sum * r / n;
  return std::ldexp(sum, static_cast<int>(k));
}

double Cos(double x) {
  // cos(pi - x) = -cos(x) brings x into [0, pi/2], where the Taylor terms
  // past x^26/26! are below 1e-21 and none is larger than 1.24.
  constexpr int kLastPower = 26;
  x = std::fabs(x);
  const bool reflected = x > std::numbers::pi / 2;
  if (reflected) x = std::numbers::pi - x;
  const double x2 = x * x;
  double sum = 1;
  for (int n = kLastPower; n >= 2; n -= 2) sum = 1 - sum * x2 / (n * (n - 1));
  return reflected ? -sum : sum;
}

}  // namespace ladder::analysis::portable
