// The standard preferred-number series of component values.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ladder::design {

// The series' values in one decade, 1 <= v < 10, for "E6" ... "E192".
std::optional<std::vector<double>> PreferredNumbers(const std::string& series);

// The series value nearest to `value` by ratio (on a log scale).
double NearestPreferred(const std::vector<double>& decade, double value);

}  // namespace ladder::design
