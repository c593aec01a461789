#include "sim/two_port.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace ladder::sim {
namespace {

// Two sweeps' points closer than this (relative) are one frequency: far
// below any step a sweep takes, far above the rounding of its arithmetic.
constexpr double kSameFrequency = 1e-12;

}  // namespace

double Db(Complex ratio) { return 20 * std::log10(std::abs(ratio)); }

double Degrees(Complex ratio) { return std::arg(ratio) * 180 / std::numbers::pi; }

double ReturnLossDb(Complex reflection) { return -Db(reflection); }

// A lossless ladder reflects all but a rounding's worth in its stop band,
// and |S11| rounds to 1 or just past it: the VSWR is then the largest that
// a double's last place can tell from total reflection, about 1.8E16.
double Vswr(Complex reflection) {
  constexpr double kMostReflection = 1 - std::numeric_limits<double>::epsilon() / 2;
  const double magnitude = std::min(std::abs(reflection), kMostReflection);
  return (1 + magnitude) / (1 - magnitude);
}

TwoPort ForwardTwoPort(const Waves& forward, const std::vector<double>& delay, double sourceOhms, double loadOhms) {
  if (delay.size() != forward.hz.size()) throw std::logic_error("a delay for every point");
  const double transmission = 2 * std::sqrt(sourceOhms / loadOhms);
  TwoPort result;
  result.hz = forward.hz;
  for (size_t i = 0; i < forward.hz.size(); ++i) {
    const Complex s21 = transmission * forward.far[i] / forward.driven[i];
    result.s21.push_back(s21);
    result.s11.push_back(2.0 * forward.near[i] / forward.driven[i] - 1.0);
    result.groupDelay.push_back(delay[i]);
    result.attenuationDb.push_back(-20 * std::log10(std::abs(forward.driven[i] / forward.far[i])));
  }
  return result;
}

void AddReverse(TwoPort& twoPort, const Waves& reverse, double sourceOhms, double loadOhms) {
  if (reverse.hz.size() != twoPort.hz.size()) throw std::runtime_error("the reverse run gave a different number of points");
  const double transmission = 2 * std::sqrt(loadOhms / sourceOhms);
  for (size_t i = 0; i < reverse.hz.size(); ++i) {
    twoPort.s22.push_back(2.0 * reverse.far[i] / reverse.driven[i] - 1.0);
    twoPort.s12.push_back(transmission * reverse.near[i] / reverse.driven[i]);
  }
}

TwoPort Merged(const std::vector<TwoPort>& parts) {
  if (parts.size() == 1) return parts.front();
  struct Place {
    double hz;
    size_t part, index;
  };
  std::vector<Place> places;
  for (size_t p = 0; p < parts.size(); ++p) {
    for (size_t i = 0; i < parts[p].hz.size(); ++i) places.push_back({parts[p].hz[i], p, i});
  }
  std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.hz < b.hz; });
  TwoPort merged;
  for (const Place& place : places) {
    if (!merged.hz.empty() && place.hz <= merged.hz.back() * (1 + kSameFrequency)) continue;
    const TwoPort& from = parts[place.part];
    merged.hz.push_back(place.hz);
    merged.s11.push_back(from.s11[place.index]);
    merged.s21.push_back(from.s21[place.index]);
    if (!from.s22.empty()) {
      merged.s12.push_back(from.s12[place.index]);
      merged.s22.push_back(from.s22[place.index]);
    }
    merged.groupDelay.push_back(from.groupDelay[place.index]);
    merged.attenuationDb.push_back(from.attenuationDb[place.index]);
  }
  return merged;
}

}  // namespace ladder::sim
