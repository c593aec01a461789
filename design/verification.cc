#include "design/verification.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "design/analysis.h"

namespace ladder::design {
namespace {

// Points per order across the phase band: its error swings once per
// order, and each swing's extreme is refined.
constexpr int kSamplesPerOrder = 40;
// Golden-section rounds that refine an extreme within its bracket: the
// bracket shrinks to 0.618^32, about 2e-7 of its width, where a phase that
// is flat at its extreme is off by far less than the tolerance.
constexpr int kRefiningRounds = 32;
// The phase band is sampled from here (on its edge's scale) up: at DC a
// coil's admittance has no value.
constexpr double kPhaseBandStart = 1e-4;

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

std::vector<HzSpan> PassSpans(FilterClass filterClass, const Band& band) {
  const std::vector<double> edges = FrequenciesAt(filterClass, band, 1);
  switch (filterClass) {
    case FilterClass::kLowPass:
      return {{0, edges[0]}};
    case FilterClass::kHighPass:
      return {{edges[0], INFINITY}};
    case FilterClass::kBandPass:
      return {{edges[0], edges[1]}};
    case FilterClass::kBandStop:
      return {{0, edges[0]}, {edges[1], INFINITY}};
  }
  return {};
}

std::vector<HzSpan> StopSpans(FilterClass filterClass, const Band& band, double edge) {
  const std::vector<double> edges = FrequenciesAt(filterClass, band, edge);
  switch (filterClass) {
    case FilterClass::kLowPass:
      return {{edges[0], INFINITY}};
    case FilterClass::kHighPass:
      return {{0, edges[0]}};
    case FilterClass::kBandPass:
      return {{0, edges[0]}, {edges[1], INFINITY}};
    case FilterClass::kBandStop:
      return {{edges[0], edges[1]}};
  }
  return {};
}

namespace {

// The largest (or least) loss over the spans, beyond the flat loss; given
// `enough` (beyond the flat loss too), the first loss found beyond it.
analysis::LossAt WorstOver(const analysis::ExactResponse& ladder, const std::vector<HzSpan>& spans, bool largest,
                           double flatDb, double enough = NAN) {
  const double rawEnough = std::isnan(enough) ? (largest ? INFINITY : -INFINITY) : enough + flatDb;
  const auto beyond = [largest](double u, double v) { return largest ? u > v : u < v; };
  analysis::LossAt worst{largest ? -INFINITY : INFINITY, 0};
  for (const HzSpan& span : spans) {
    const analysis::LossAt at = largest ? ladder.LargestLoss(span.from, span.to, rawEnough)
                                        : ladder.LeastLoss(span.from, span.to, rawEnough);
    if (beyond(at.db, worst.db)) worst = at;
    if (beyond(worst.db, rawEnough)) break;
  }
  worst.db -= flatDb;
  return worst;
}

// The largest loss at the edge's images, beyond the flat loss.
double EdgeLoss(const analysis::ExactResponse& ladder, FilterClass filterClass, const Band& band, double flatDb) {
  double worst = -INFINITY;
  for (double hz : FrequenciesAt(filterClass, band, 1)) worst = std::max(worst, ladder.LossDb(hz) - flatDb);
  return worst;
}

// The loss that marks the pass band's edge.
double EdgeLevelDb(const Promise& promise) { return promise.passBandDb + promise.flatDb; }

// Where the ladder's pass band ends on each side of it: of the crossings
// of the edge's loss between the pass band's middle and the stop band's
// edge (or without one, the band's far end), the one furthest from the
// middle, in the prototype's terms, that is still short of the stop band.
std::vector<double> EdgesFound(const analysis::ExactResponse& ladder, FilterClass filterClass, const Band& band,
                               const Promise& promise) {
  const std::vector<double> asked = FrequenciesAt(filterClass, band, 1);
  const double middle = asked.size() == 2 ? std::sqrt(asked[0] * asked[1]) : 0;
  const double stop = promise.stopBandEdge > 0 ? promise.stopBandEdge : INFINITY;
  const std::vector<double> stopEdges = std::isfinite(stop) ? FrequenciesAt(filterClass, band, stop) : std::vector<double>{};
  std::vector<HzSpan> sides;
  switch (filterClass) {
    case FilterClass::kLowPass:
      sides = {{0, stopEdges.empty() ? INFINITY : stopEdges[0]}};
      break;
    case FilterClass::kHighPass:
      sides = {{stopEdges.empty() ? 0 : stopEdges[0], INFINITY}};
      break;
    case FilterClass::kBandPass:
      sides = {{stopEdges.empty() ? 0 : stopEdges[0], middle}, {middle, stopEdges.empty() ? INFINITY : stopEdges[1]}};
      break;
    case FilterClass::kBandStop:
      sides = {{0, stopEdges.empty() ? middle : stopEdges[0]}, {stopEdges.empty() ? middle : stopEdges[1], INFINITY}};
      break;
  }
  std::vector<double> found;
  for (const HzSpan& side : sides) {
    double edge = NAN, reach = -INFINITY;
    for (double hz : ladder.Crossings(EdgeLevelDb(promise), side.from, side.to)) {
      const double w = std::abs(PrototypeFrequency(filterClass, band, hz));
      if (w < stop && w > reach) edge = hz, reach = w;
    }
    found.push_back(edge);
  }
  return found;
}

}  // namespace

Verification Verify(const analysis::ExactResponse& ladder, FilterClass filterClass, const Band& band,
                    const Promise& promise) {
  Verification result;
  if (promise.edge == Promise::Edge::kRippleBand) {
    result.passBandDb = WorstOver(ladder, PassSpans(filterClass, band), true, promise.flatDb).db;
    if (std::abs(result.passBandDb - promise.passBandDb) > kPassBandToleranceDb) {
      // A loss deeper than half the promised stop band is no ripple: a notch.
      const bool notch = promise.stopBandEdge > 0 && result.passBandDb > promise.stopBandDb / 2;
      result.failures.push_back("the pass band's largest loss is " + Db(result.passBandDb) + ", not the " +
                                Db(promise.passBandDb) + " asked for" +
                                (notch ? " (a notch has moved into the pass band)" : ""));
    }
  } else {
    result.passBandDb = EdgeLoss(ladder, filterClass, band, promise.flatDb);
    if (std::abs(result.passBandDb - promise.passBandDb) > kPassBandToleranceDb) {
      result.failures.push_back("the loss at the band edge is " + Db(result.passBandDb) + ", not " +
                                Db(promise.passBandDb));
    }
  }
  if (promise.stopBandEdge > 0) {
    result.stopBandDb =
        WorstOver(ladder, StopSpans(filterClass, band, promise.stopBandEdge), false, promise.flatDb).db;
    if (result.stopBandDb < promise.stopBandDb - kStopBandToleranceDb) {
      result.failures.push_back("the stop band's least loss is " + Db(result.stopBandDb) + ", not the " +
                                Db(promise.stopBandDb) + " promised");
    }
  }
  result.notchHz = ladder.Notches();
  return result;
}

Fit MeasureFit(const analysis::ExactResponse& ladder, const std::function<std::complex<double>(double)>& s21,
               FilterClass filterClass, const Band& band, int order, const Promise& promise, double toBeat) {
  Fit fit;
  // Cut short where the parts measured so far already fall short by more
  // than `toBeat`; the parts left read as met.
  const auto cutShort = [&](double worstSoFar, bool phaseLeft, bool passLeft) {
    if (!(worstSoFar > toBeat)) return false;
    fit.cut = true;
    if (phaseLeft && promise.phaseErrorDegrees > 0) fit.phaseErrorDegrees = -INFINITY;
    if (passLeft) fit.passBandDb = -INFINITY;
    if (promise.stopBandEdge > 0) fit.stopBandDb = INFINITY;
    return true;
  };
  // The edges and the phase first: a few crossings and a sampled phase
  // cost far less than the extremes of a band.
  if (promise.edgeTolerance > 0) {
    fit.askedEdgeHz = FrequenciesAt(filterClass, band, 1);
    fit.edgeHz = EdgesFound(ladder, filterClass, band, promise);
    if (cutShort(fit.EdgeShortfallPercent(promise), true, true)) return fit;
  }
  if (promise.phaseErrorDegrees > 0) {
    Verification phase;
    VerifyPhase(s21, band, order, promise, phase);
    fit.phaseErrorDegrees = phase.phaseErrorDegrees;
    const double worst = std::max(fit.EdgeShortfallPercent(promise), fit.PhaseShortfallDegrees(promise));
    if (cutShort(worst, false, true)) return fit;
  }
  // The whole pass band up to its edge, whatever its edge's definition:
  // rounded values may raise the loss anywhere in it. Each band's search
  // itself ends at the first loss that falls short by more than `toBeat`.
  const analysis::LossAt pass =
      WorstOver(ladder, PassSpans(filterClass, band), true, promise.flatDb, promise.passBandDb + toBeat);
  fit.passBandDb = pass.db, fit.passBandHz = pass.hz;
  const double worst = std::max(
      {fit.EdgeShortfallPercent(promise), fit.PhaseShortfallDegrees(promise), fit.PassShortfallDb(promise)});
  if (cutShort(worst, false, false)) return fit;
  if (promise.stopBandEdge > 0) {
    const analysis::LossAt stop = WorstOver(ladder, StopSpans(filterClass, band, promise.stopBandEdge), false,
                                            promise.flatDb, promise.stopBandDb - toBeat);
    fit.stopBandDb = stop.db, fit.stopBandHz = stop.hz;
    fit.cut = fit.StopShortfallDb(promise) > toBeat;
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

double Fit::EdgeShortfallPercent(const Promise& promise) const {
  if (!(promise.edgeTolerance > 0) || askedEdgeHz.empty()) return -INFINITY;
  double worst = -INFINITY;
  for (size_t i = 0; i < askedEdgeHz.size(); ++i) {
    const double moved = i < edgeHz.size() && std::isfinite(edgeHz[i]) ? std::abs(edgeHz[i] / askedEdgeHz[i] - 1) : INFINITY;
    worst = std::max(worst, 100 * (moved - promise.edgeTolerance));
  }
  return worst;
}

double Fit::WorstShortfall(const Promise& promise) const {
  return std::max({PassShortfallDb(promise), StopShortfallDb(promise), PhaseShortfallDegrees(promise),
                   EdgeShortfallPercent(promise)});
}

bool Fit::Meets(const Promise& promise) const {
  return PassShortfallDb(promise) <= kPassBandToleranceDb && StopShortfallDb(promise) <= kStopBandToleranceDb &&
         PhaseShortfallDegrees(promise) <= kPhaseToleranceDegrees && EdgeShortfallPercent(promise) <= 0;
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
  const auto place = [edgeHz](double t) { return edgeHz * std::max(t, kPhaseBandStart); };
  verification.phaseErrorDegrees = Extreme(error, place, kSamplesPerOrder * std::max(order, 1), true);
  if (!(verification.phaseErrorDegrees <= promise.phaseErrorDegrees + kPhaseToleranceDegrees)) {
    char failure[160];
    std::snprintf(failure, sizeof failure, "the phase strays %.4f deg from the delay, more than %.4g deg",
                  verification.phaseErrorDegrees, promise.phaseErrorDegrees);
    verification.failures.push_back(failure);
  }
}

}  // namespace ladder::design
