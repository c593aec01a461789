#include "sim/pass_band.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ladder::sim {
namespace {

constexpr double kEdgeDb = 3;
// A loss peak counts as ripple when it stands this far above the least
// loss: far above the solver's noise on a flat band (about 1e-12 dB), far
// below any ripple a designer asks for (0.001 dB and up).
constexpr double kRippleFloorDb = 1e-4;
// Without ripple, the return loss is taken where the loss is within this
// of its least.
constexpr double kFlatBandDb = 1;
// Bisection on the interpolating cubic until the bracket is this small
// (relative): below the six digits an edge is printed with.
constexpr double kEdgeTolerance = 1e-10;

double Cubic(const double (&x)[4], const double (&y)[4], double at) {
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    double term = y[i];
    for (int j = 0; j < 4; ++j) {
      if (j != i) term *= (at - x[j]) / (x[i] - x[j]);
    }
    sum += term;
  }
  return sum;
}

}  // namespace

std::vector<double> LossDb(const TwoPort& twoPort, Quantity quantity) {
  std::vector<double> loss;
  for (size_t i = 0; i < twoPort.hz.size(); ++i) {
    loss.push_back(quantity == Quantity::kS21 ? -Db(twoPort.s21[i]) : -twoPort.attenuationDb[i]);
  }
  return loss;
}

double EdgeBetween(const std::vector<double>& hz, const std::vector<double>& lossDb, size_t i, double level) {
  const size_t n = hz.size();
  if (n < 4) {
    const double t = (level - lossDb[i]) / (lossDb[i + 1] - lossDb[i]);
    return hz[i] * std::pow(hz[i + 1] / hz[i], t);
  }
  const size_t first = std::min(i == 0 ? 0 : i - 1, n - 4);
  double x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = std::log(hz[first + k]);
    y[k] = lossDb[first + k];
  }
  double low = std::log(hz[i]), high = std::log(hz[i + 1]);
  const bool risesAcross = lossDb[i] < level;
  while (high - low > kEdgeTolerance) {
    const double middle = (low + high) / 2;
    ((Cubic(x, y, middle) < level) == risesAcross ? low : high) = middle;
  }
  return std::exp((low + high) / 2);
}

PassBandFigures MeasurePassBand(const TwoPort& twoPort, Quantity quantity) {
  // A loss that is no number (nothing driven, nothing received) counts as
  // no transmission.
  std::vector<double> loss = LossDb(twoPort, quantity);
  for (double& db : loss) db = std::isnan(db) ? std::numeric_limits<double>::infinity() : db;
  const std::vector<double>& hz = twoPort.hz;
  const size_t n = loss.size();
  PassBandFigures figures;
  const size_t least = static_cast<size_t>(std::min_element(loss.begin(), loss.end()) - loss.begin());
  if (n == 0 || !std::isfinite(loss[least])) {
    figures.transmits = false;
    return figures;
  }
  figures.leastLossDb = loss[least];
  figures.leastLossHz = hz[least];
  figures.edgeLossDb = figures.leastLossDb + kEdgeDb;
  std::vector<bool> inBand(n);
  for (size_t i = 0; i < n; ++i) inBand[i] = loss[i] <= figures.edgeLossDb;
  figures.touchesStart = inBand.front();
  figures.touchesEnd = inBand.back();

  std::vector<double> edges;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (inBand[i] != inBand[i + 1]) edges.push_back(EdgeBetween(hz, loss, i, figures.edgeLossDb));
  }
  if (!edges.empty()) figures.edges = edges.size() == 1 ? edges : std::vector<double>{edges.front(), edges.back()};

  // Ripple: the loss peaks inside the band, an end of the sweep included
  // when the loss falls away from it.
  double highestPeak = figures.leastLossDb;
  for (size_t i = 0; i < n; ++i) {
    if (!inBand[i]) continue;
    const bool aboveLeft = i == 0 ? n > 1 && loss[0] > loss[1] : loss[i] >= loss[i - 1];
    const bool aboveRight = i + 1 == n ? n > 1 && loss[i] > loss[i - 1] : loss[i] > loss[i + 1];
    const bool interior = i > 0 && i + 1 < n && inBand[i - 1] && inBand[i + 1];
    const bool peak = interior ? aboveLeft && aboveRight : (i == 0 ? aboveLeft : i + 1 == n ? aboveRight : false);
    if (peak && loss[i] - figures.leastLossDb > kRippleFloorDb) highestPeak = std::max(highestPeak, loss[i]);
  }
  figures.monotonic = highestPeak == figures.leastLossDb;
  figures.rippleDb = highestPeak - figures.leastLossDb;
  const double rippleLimit = figures.monotonic ? figures.leastLossDb + kFlatBandDb : highestPeak + kRippleFloorDb;

  for (size_t i = 0; i < n; ++i) {
    const double delay = twoPort.groupDelay[i];
    if (!inBand[i] || !std::isfinite(delay)) continue;
    if (!figures.delayKnown || delay < figures.leastDelay) figures.leastDelay = delay;
    if (!figures.delayKnown || delay > figures.mostDelay) figures.mostDelay = delay;
    figures.delayKnown = true;
  }
  bool first = true;
  for (size_t i = 0; i < n; ++i) {
    if (loss[i] > rippleLimit) continue;
    const double returnLoss = ReturnLossDb(twoPort.s11[i]);
    if (first || returnLoss < figures.leastReturnLossDb) {
      figures.leastReturnLossDb = returnLoss;
      figures.leastReturnLossHz = hz[i];
    }
    first = false;
  }
  return figures;
}

}  // namespace ladder::sim
