#include "companion/readable.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "runtime/platform.h"

namespace ladder::companion {

std::string WithSuffix(double value) {
  if (value == 0) return "0";
  static const std::pair<double, const char*> kScales[] = {{1e12, "t"}, {1e9, "g"}, {1e6, "meg"}, {1e3, "k"}, {1, ""},
                                                           {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"},   {1e-12, "p"}, {1e-15, "f"}};
  for (const auto& [scale, suffix] : kScales) {
    if (std::abs(value) >= scale * 0.9999995 || scale == 1e-15) {
      char text[32];
      std::snprintf(text, sizeof text, "%.5g%s", value / scale, suffix);
      return text;
    }
  }
  return "0";
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string HzText(double hz, int digits) {
  static const std::pair<double, const char*> kScales[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""}};
  for (const auto& [scale, prefix] : kScales) {
    if (hz >= scale * 0.9999995 || scale == 1) {
      char text[40];
      std::snprintf(text, sizeof text, "%.*g %sHz", digits, hz / scale, prefix);
      return text;
    }
  }
  return "";
}

std::string HzList(const std::vector<double>& frequencies, int digits) {
  std::string text;
  for (double hz : frequencies) text += (text.empty() ? "" : ", ") + HzText(hz, digits);
  return text;
}

std::string FileFault(const std::string& name, const std::string& what, int systemError) {
  return name + ": " + what + ": " + platform::ErrorText(systemError);
}

}  // namespace ladder::companion
