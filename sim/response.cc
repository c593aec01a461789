/*
 * Puts a voltage ratio in decibels and names a curve's shape by testing its ends, then its
 * interior, against its peak.
 */
#include "sim/response.h"

#include <algorithm>
#include <cmath>

namespace ladder::sim {

double AttenuationDb(std::complex<double> v1, std::complex<double> vout) {
  // Loss comes out negative: v1 twice vout gives about -6.02 dB, so a curve's maximum is its least
  // loss.
  return -20.0 * std::log10(std::abs(v1 / vout));
}

PassBand FindPassBand(const Curve& curve) {
  const auto top = std::max_element(curve.db.begin(), curve.db.end());
  if (top == curve.db.end()) return {};
  return {*top, curve.hz[static_cast<size_t>(top - curve.db.begin())]};
}

std::string ClassOfCurve(const Curve& curve) {
  if (curve.db.empty()) return "flat";
  const double edge = FindPassBand(curve).db - 3.0;
  const bool lowPasses = curve.db.front() >= edge, highPasses = curve.db.back() >= edge;
  if (lowPasses && !highPasses) return "low-pass";
  if (!lowPasses && highPasses) return "high-pass";
  if (!lowPasses && !highPasses) return "band-pass";
  // Both ends pass here, so one interior point below the edge decides: with a peak of -1 dB,
  // anything under -4 dB.
  const bool dips = std::any_of(curve.db.begin(), curve.db.end(), [&](double db) { return db < edge; });
  return dips ? "band-stop" : "flat";
}

}  // namespace ladder::sim
