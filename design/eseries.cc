/*
 * Builds one decade of a preferred-number series, by thinning the E24 list or rounding a geometric
 * progression, and snaps component values to it. NearestPreferred takes such a decade and scales
 * it to the value's own size.
 */
#include "design/eseries.h"

#include <cmath>

namespace ladder::design {
namespace {

// The two-digit series are historical lists, not all on the formula.
const std::vector<double> kE24 = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0,
                                  3.3, 3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};

// A step of 2 gives 1.0, 1.2, 1.5, ...; the step must not be 0, or the loop never ends.
std::vector<double> EveryNth(const std::vector<double>& values, size_t step) {
  std::vector<double> picked;
  for (size_t i = 0; i < values.size(); i += step) picked.push_back(values[i]);
  return picked;
}

// E48, E96, E192: 10^(i/n) to three digits, with the one listed exception.
std::vector<double> ThreeDigitSeries(int n) {
  std::vector<double> values;
  for (int i = 0; i < n; ++i) {
    double value = std::round(100 * std::pow(10.0, static_cast<double>(i) / n)) / 100;
    if (n == 192 && std::abs(value - 9.20) < 1e-9) value = 9.19;
    values.push_back(value);
  }
  return values;
}

}  // namespace

std::optional<std::vector<double>> PreferredNumbers(const std::string& series) {
  if (series == "E24") return kE24;
  if (series == "E12") return EveryNth(kE24, 2);
  if (series == "E6") return EveryNth(kE24, 4);
  if (series == "E48") return ThreeDigitSeries(48);
  if (series == "E96") return ThreeDigitSeries(96);
  if (series == "E192") return ThreeDigitSeries(192);
  return std::nullopt;
}

double NearestPreferred(const std::vector<double>& decade, double value) {
  // The value must be above zero, since its logarithm is taken, and the decade must not be empty.
  const double exponent = std::floor(std::log10(value));
  const double scale = std::pow(10.0, exponent);
  double best = decade.front() * scale, bestDistance = 1e300;
  for (double candidate : decade) {
    // The neighbouring decades count too: for 9.8 in E6 the next decade's 1.0, that is 10, is
    // nearer than 6.8.
    for (double s : {scale / 10, scale, scale * 10}) {
      const double distance = std::abs(std::log(value / (candidate * s)));
      if (distance < bestDistance) {
        bestDistance = distance;
        best = candidate * s;
      }
    }
  }
  return best;
}

}  // namespace ladder::design
