#include "design/verification.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "design/analysis.h"
#include "design/portable_math.h"

namespace ladder::design {
namespace {

// Points per order across a band: a ripple of order n has n extremes, and
// each is bracketed by many points before it is refined.
constexpr int kSamplesPerOrder = 40;
// Golden-section rounds that refine an extreme within its bracket: the
// bracket shrinks to 0.618^32, about 2e-7 of its width, where a loss that is
// flat at its extreme is off by far less than the tolerances.
constexpr int kRefiningRounds = 32;
// The stop band is searched out to this many times its edge, beyond which an
// elliptic or all-pole loss only grows.
constexpr double kStopBandReach = 1e4;
// The pass band is searched from here (on the prototype's scale) up: below
// it the loss of every response taken stands still, and the band classes map
// 0 itself to 0 Hz or infinity.
constexpr double kPassBandStart = 1e-4;

// The loss at prototype frequency w: the worst of its images in the class
// (two for the band classes, which the rounding of the values can part),
// and the image that gives it.
struct Image {
  double loss, hz;
};
Image WorstImage(const std::function<double(double)>& lossDb, FilterClass filterClass, const Band& band, double w,
                 bool largest) {
  Image worst = {largest ? -INFINITY : INFINITY, 0};
  for (double hz : FrequenciesAt(filterClass, band, w)) {
    if (!(hz > 0 && std::isfinite(hz))) continue;
    const double loss = lossDb(hz);
    if (largest ? loss > worst.loss : loss < worst.loss) worst = {loss, hz};
  }
  return worst;
}
double WorstLoss(const std::function<double(double)>& lossDb, FilterClass filterClass, const Band& band, double w,
                 bool largest) {
  return WorstImage(lossDb, filterClass, band, w, largest).loss;
}

// The largest (or least) value of f, f sampled at `count` points from
// `place(t)`, t in [0, 1], each local extreme refined; where the interior
// local extremes lie goes to `where`, and where the extreme lies to `bestAt`,
// when asked.
double Extreme(const std::function<double(double)>& f, const std::function<double(double)>& place, int count,
               bool largest, std::vector<double>* where = nullptr, double* bestAt = nullptr) {
  std::vector<double> at(count + 1), value(count + 1);
  for (int i = 0; i <= count; ++i) {
    at[i] = place(static_cast<double>(i) / count);
    value[i] = f(at[i]);
  }
  const auto better = [largest](double a, double b) { return largest ? a > b : a < b; };
  double best = value[0], at0 = at[0];
  for (int i = 0; i <= count; ++i) {
    if (better(value[i], best)) best = value[i], at0 = at[i];
    if (i == 0 || i == count || better(value[i - 1], value[i]) || better(value[i + 1], value[i])) continue;
    double a = at[i - 1], b = at[i + 1];
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
    double f1 = f(x1), f2 = f(x2);
    for (int round = 0; round < kRefiningRounds; ++round) {
      if (better(f1, f2)) {
        b = x2, x2 = x1, f2 = f1, x1 = b - ratio * (b - a), f1 = f(x1);
      } else {
        a = x1, x1 = x2, f1 = f2, x2 = a + ratio * (b - a), f2 = f(x2);
      }
    }
    if (better(f1, best)) best = f1, at0 = x1;
    if (better(f2, best)) best = f2, at0 = x2;
    if (where) where->push_back(better(f1, f2) ? x1 : x2);
  }
  if (bestAt) *bestAt = at0;
  return best;
}

std::string Db(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f dB", db);
  return text;
}

}  // namespace

Verification Verify(const std::function<double(double)>& ladderLossDb, FilterClass filterClass, const Band& band,
                    int order, const Promise& promise) {
  const auto lossDb = [&](double hz) { return ladderLossDb(hz) - promise.flatDb; };
  Verification result;
  const int count = kSamplesPerOrder * std::max(order, 1);
  const auto passLoss = [&](double w) { return WorstLoss(lossDb, filterClass, band, w, true); };
  if (promise.edge == Promise::Edge::kRippleBand) {
    // Denser towards the edge, where the ripple's peaks crowd: w = sin(pi t / 2).
    const auto place = [](double t) { return std::max(kPassBandStart, std::sin(std::numbers::pi / 2 * t)); };
    result.passBandDb = Extreme(passLoss, place, count, true);
    if (std::abs(result.passBandDb - promise.passBandDb) > kPassBandToleranceDb) {
      // A loss deeper than half the promised stop band is no ripple: a notch.
      const bool notch = promise.stopBandEdge > 0 && result.passBandDb > promise.stopBandDb / 2;
      result.failures.push_back("the pass band's largest loss is " + Db(result.passBandDb) + ", not the " +
                                Db(promise.passBandDb) + " asked for" +
                                (notch ? " (a notch has moved into the pass band)" : ""));
    }
  } else {
    result.passBandDb = passLoss(1);
    if (std::abs(result.passBandDb - promise.passBandDb) > kPassBandToleranceDb) {
      result.failures.push_back("the loss at the band edge is " + Db(result.passBandDb) + ", not " +
                                Db(promise.passBandDb));
    }
  }
  if (promise.stopBandEdge > 0) {
    const auto stopLoss = [&](double w) { return WorstLoss(lossDb, filterClass, band, w, false); };
    // From the edge outwards, evenly in 1/w: the stop band's minima lie
    // between zeros that crowd the edge.
    const double edge = promise.stopBandEdge;
    const auto place = [edge](double t) { return edge / (1 - t * (1 - 1 / kStopBandReach)); };
    result.stopBandDb = Extreme(stopLoss, place, count, false);
    std::vector<double> notches;
    Extreme(stopLoss, place, count, true, &notches);
    for (double w : notches) {
      for (double hz : FrequenciesAt(filterClass, band, w)) result.notchHz.push_back(hz);
    }
    std::sort(result.notchHz.begin(), result.notchHz.end());
    if (result.stopBandDb < promise.stopBandDb - kStopBandToleranceDb) {
      result.failures.push_back("the stop band's least loss is " + Db(result.stopBandDb) + ", not the " +
                                Db(promise.stopBandDb) + " promised");
    }
  }
  return result;
}

Fit MeasureFit(const std::function<std::complex<double>(double)>& s21, FilterClass filterClass, const Band& band,
               int order, const Promise& promise) {
  // The losses and the sample places by the portable functions: the place
  // of a flat maximum moves with the last bit of a library's log10 or sin.
  const auto lossDb = [&](double hz) { return -portable::PowerDb(std::norm(s21(hz))) - promise.flatDb; };
  const int count = kSamplesPerOrder * std::max(order, 1);
  Fit fit;
  // The whole pass band up to its edge, whatever its edge's definition:
  // rounded values may raise the loss anywhere in it.
  const auto passLoss = [&](double w) { return WorstLoss(lossDb, filterClass, band, w, true); };
  const auto passPlace = [](double t) { return std::max(kPassBandStart, portable::Cos(std::numbers::pi / 2 * (1 - t))); };
  double w = 1;
  fit.passBandDb = Extreme(passLoss, passPlace, count, true, nullptr, &w);
  fit.passBandHz = WorstImage(lossDb, filterClass, band, w, true).hz;
  if (promise.stopBandEdge > 0) {
    const auto stopLoss = [&](double w) { return WorstLoss(lossDb, filterClass, band, w, false); };
    const double edge = promise.stopBandEdge;
    const auto place = [edge](double t) { return edge / (1 - t * (1 - 1 / kStopBandReach)); };
    fit.stopBandDb = Extreme(stopLoss, place, count, false, nullptr, &w);
    fit.stopBandHz = WorstImage(lossDb, filterClass, band, w, false).hz;
  }
  if (promise.phaseErrorDegrees > 0) {
    Verification phase;
    VerifyPhase(s21, band, order, promise, phase);
    fit.phaseErrorDegrees = phase.phaseErrorDegrees;
  }
  return fit;
}

double Fit::PassShortfallDb(const Promise& promise) const { return passBandDb - promise.passBandDb; }

double Fit::StopShortfallDb(const Promise& promise) const {
  return promise.stopBandEdge > 0 ? promise.stopBandDb - stopBandDb : -INFINITY;
}

double Fit::PhaseShortfallDegrees(const Promise& promise) const {
  return promise.phaseErrorDegrees > 0 ? phaseErrorDegrees - promise.phaseErrorDegrees : -INFINITY;
}

double Fit::WorstShortfall(const Promise& promise) const {
  return std::max({PassShortfallDb(promise), StopShortfallDb(promise), PhaseShortfallDegrees(promise)});
}

bool Fit::Meets(const Promise& promise) const {
  return PassShortfallDb(promise) <= kPassBandToleranceDb && StopShortfallDb(promise) <= kStopBandToleranceDb &&
         PhaseShortfallDegrees(promise) <= kPhaseToleranceDegrees;
}

double PhaseDelaySeconds(const Promise& promise, const Band& band) {
  return promise.delay / (2 * std::numbers::pi * band.fc);
}

double PhaseBandEdgeHz(const Promise& promise, const Band& band) { return promise.phaseBandEdge * band.fc; }

void VerifyPhase(const std::function<std::complex<double>(double)>& s21, const Band& band, int order,
                 const Promise& promise, Verification& verification) {
  if (!(promise.phaseErrorDegrees > 0)) return;
  // The error swings once per order: sampled as densely as the ripple, and
  // each swing's extreme refined.
  const double seconds = PhaseDelaySeconds(promise, band), edgeHz = PhaseBandEdgeHz(promise, band);
  const auto error = [&](double hz) {
    return std::abs(std::arg(s21(hz) * std::polar(1.0, 2 * std::numbers::pi * hz * seconds))) * 180 / std::numbers::pi;
  };
  // From just above DC, where the coils' admittance has no value.
  const auto place = [edgeHz](double t) { return edgeHz * std::max(t, kPassBandStart); };
  verification.phaseErrorDegrees = Extreme(error, place, kSamplesPerOrder * std::max(order, 1), true);
  if (!(verification.phaseErrorDegrees <= promise.phaseErrorDegrees + kPhaseToleranceDegrees)) {
    char failure[160];
    std::snprintf(failure, sizeof failure, "the phase strays %.4f deg from the delay, more than %.4g deg",
                  verification.phaseErrorDegrees, promise.phaseErrorDegrees);
    verification.failures.push_back(failure);
  }
}

}  // namespace ladder::design
