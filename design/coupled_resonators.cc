#include "design/coupled_resonators.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <numbers>

#include "companion/readable.h"
#include "design/analysis.h"
#include "design/linear_solve.h"
#include "analysis/portable_math.h"
#include "design/verification.h"

namespace ladder::design {
namespace {

using Shape = Component::Shape;

// The designer's own inductance makes the smallest coupling capacitor this
// large before tuning: above 1 pF, below which the board's strays are of
// the capacitor's size, by more than tuning moves it.
constexpr double kLeastCouplingFarad = 1.2e-12;
// The designer's inductance matches the ends with room: the end resonator's
// loaded Q times its reactance at least twice R0.
constexpr double kEndReach = 2;
// The pass band is fitted at this many points per resonator, spaced as a
// Chebyshev polynomial's extremes, which crowd the edges as the ripple does.
constexpr int kFitPointsPerResonator = 40;
// Levenberg-Marquardt rounds: the narrow-band start is within a few per cent
// of the tuned values and converges in some ten; a fit that has not reached
// its tolerance by then does not.
constexpr int kMostTuningRounds = 200;
// The tuning ends when the fit departs from the exact pass band by less
// than this: far inside the check's 0.001 dB.
constexpr double kTunedDb = 1e-5;
// The second fit holds its conditions this many times harder than it keeps
// the first fit's shape: they come out a millionth of the shape's misfit.
constexpr double kHard = 1000;
// A ripple band's peaks inside the band are held below the ripple at the
// fitted points by this share of it and this much more: the fitted points
// are a 40th of a ripple's period apart, where a peak between two of them
// rises by at most 1 - cos(pi / 80), 0.08 % of the ripple.
constexpr double kRippleMarginShare = 0.001, kRippleMarginDb = 0.0002;
// The departure from the exact pass band that the notes give is sampled at
// this many points across it.
constexpr int kDepartureSamples = 400;
// The weight that keeps the tuned values near the textbook ones where the
// pass band leaves them free: a misfit of 0.005 dB for a 10 % step, far
// more than what an end's Q traded against its neighbour's changes in the
// band, far less than what the held conditions weigh.
constexpr double kPinned = 0.05;
// The skirts are sought outwards from the band's edges in steps that start
// at this share of the edge and double.
constexpr double kFirstSkirtStep = 1e-3;
// A step of the values' logarithms for the Jacobian's differences.
constexpr double kStep = 1e-7;

double Omega0(const Band& band) { return 2 * std::numbers::pi * std::sqrt(band.f1 * band.f2); }
double RelativeBandwidth(const Band& band) { return (band.f2 - band.f1) / std::sqrt(band.f1 * band.f2); }

// The parallel equivalent, at w, of a resistance r behind a series capacitor
// c: a resistance r (1 + Qe^2) beside a capacitance c Qe^2 / (1 + Qe^2),
// Qe = 1 / (w c r).
struct Parallel {
  double ohms, farad;
};
Parallel EndEquivalent(double r, double c, double w) {
  const double qe = 1 / (w * c * r);
  return {r * (1 + qe * qe), c * qe * qe / (1 + qe * qe)};
}

// The end capacitor that makes a resistance r look like `parallelOhms` at w.
double EndCapacitor(double r, double parallelOhms, double w) {
  const double qe = std::sqrt(parallelOhms / r - 1);
  return 1 / (w * r * qe);
}

// The capacitors of the arms in order, series arm first: end, resonator,
// coupling, ..., resonator, end.
std::vector<double*> Capacitors(Design& design) {
  std::vector<double*> farads;
  for (Arm& arm : design.arms) farads.push_back(&arm.components[0].farad);
  return farads;
}

Design Laid(const std::vector<double>& farads, double henry, double ohms, const Band& band) {
  Design design;
  design.filterClass = FilterClass::kBandPass;
  design.approximation = ApproximationCode::kPlain;
  design.seriesFirst = true;
  design.sourceOhms = design.loadOhms = ohms;
  design.band = band;
  for (size_t i = 0; i < farads.size(); ++i) {
    // The series arms' coils are 0 H: not fitted.
    design.arms.push_back(i % 2 == 0 ? Arm{true, false, {{Shape::kSeriesLC, 0, farads[i]}}}
                                     : Arm{false, true, {{Shape::kParallelLC, henry, farads[i]}}});
  }
  LayOutLists(design);
  return design;
}

// The narrow-band design: coupling coefficients k = w / sqrt(g(i) g(i+1)),
// end Qs g0 g1 / w and g(n) g(n+1) / w, every node resonant at the centre.
std::vector<double> StartingCapacitors(const std::vector<double>& g, double termination, double henry, double ohms,
                                       const Band& band) {
  const double w0 = Omega0(band), w = RelativeBandwidth(band);
  const size_t n = g.size();
  const double node = 1 / (w0 * w0 * henry);
  std::vector<double> coupling(n + 1);  // coupling[i] between resonators i and i+1 (1-based); 0 and n the ends
  for (size_t i = 1; i < n; ++i) coupling[i] = w / std::sqrt(g[i - 1] * g[i]) * node;
  const double qs[2] = {g[0] / w, g[n - 1] * termination / w};
  Parallel ends[2];
  for (int end = 0; end < 2; ++end) {
    const double parallelOhms = qs[end] * w0 * henry;
    if (!(parallelOhms > ohms)) {
      throw UsageError("the coupled form cannot match " + companion::WithSuffix(ohms) + " ohm to resonators of " +
                       companion::WithSuffix(henry) + "H: their loaded Q of " + companion::Number(qs[end]) +
                       " needs a reactance above " + companion::WithSuffix(ohms / qs[end]) +
                       " ohm at the centre; a larger --resonator-l does");
    }
    coupling[end == 0 ? 0 : n] = EndCapacitor(ohms, parallelOhms, w0);
    ends[end] = EndEquivalent(ohms, coupling[end == 0 ? 0 : n], w0);
  }
  std::vector<double> farads = {coupling[0]};
  for (size_t i = 1; i <= n; ++i) {
    const double left = i == 1 ? ends[0].farad : coupling[i - 1];
    const double right = i == n ? ends[1].farad : coupling[i];
    farads.push_back(node - left - right);
    farads.push_back(coupling[i]);
  }
  return farads;
}

// The gain in dB as GainDb gives it, the same bits on every platform: the
// tuning's path, and so the values it ends at, then are too.
double PortableGainDb(const Design& design, double hz) { return analysis::portable::PowerDb(std::norm(TransmissionOf(design, hz))); }

// Levenberg-Marquardt on the capacitors' logarithms (they stay positive):
// the least sum of squares of `residuals`, from `farads` on.
void LeastSquares(std::vector<double>& farads,
                  const std::function<std::vector<double>(const std::vector<double>&)>& residuals) {
  const auto squares = [](const std::vector<double>& r) {
    double sum = 0;
    for (double v : r) sum += v * v;
    return std::isnan(sum) ? INFINITY : sum;
  };
  const auto valuesOf = [](const std::vector<double>& logs) {
    std::vector<double> values(logs.size());
    for (size_t i = 0; i < logs.size(); ++i) values[i] = analysis::portable::Exp(logs[i]);
    return values;
  };
  std::vector<double> logs(farads.size());
  for (size_t i = 0; i < farads.size(); ++i) logs[i] = analysis::portable::Log(farads[i]);
  std::vector<double> r = residuals(valuesOf(logs));
  double lambda = 1e-3;
  for (int round = 0; round < kMostTuningRounds && squares(r) > kTunedDb * kTunedDb; ++round) {
    const size_t p = logs.size();
    std::vector<std::vector<double>> jacobian(p);
    for (size_t i = 0; i < p; ++i) {
      std::vector<double> moved = logs;
      moved[i] += kStep;
      const std::vector<double> rm = residuals(valuesOf(moved));
      jacobian[i].resize(r.size());
      for (size_t j = 0; j < r.size(); ++j) jacobian[i][j] = (rm[j] - r[j]) / kStep;
    }
    std::vector<std::vector<double>> normal(p, std::vector<double>(p));
    std::vector<double> gradient(p);
    for (size_t a = 0; a < p; ++a) {
      for (size_t b = 0; b < p; ++b) {
        for (size_t j = 0; j < r.size(); ++j) normal[a][b] += jacobian[a][j] * jacobian[b][j];
      }
      for (size_t j = 0; j < r.size(); ++j) gradient[a] -= jacobian[a][j] * r[j];
    }
    bool stepped = false;
    while (!stepped && lambda < 1e12) {
      std::vector<std::vector<double>> damped = normal;
      for (size_t a = 0; a < p; ++a) damped[a][a] *= 1 + lambda;
      const std::optional<std::vector<double>> delta = SolveLinear(damped, gradient);
      if (!delta) {  // a singular system: damped harder, the step is a shorter one down the gradient
        lambda *= 10;
        continue;
      }
      std::vector<double> trial = logs;
      for (size_t a = 0; a < p; ++a) trial[a] += (*delta)[a];
      const std::vector<double> rt = residuals(valuesOf(trial));
      if (squares(rt) < squares(r)) {
        logs = trial, r = rt, lambda = std::max(lambda / 10, 1e-12), stepped = true;
      } else {
        lambda *= 10;
      }
    }
    if (!stepped) break;  // no step lowers the misfit: the fit is as good as it gets
  }
  farads = valuesOf(logs);
}

// Tunes the coupled ladder in two fits. First its pass-band loss to the
// exact design's, point by point, which brings its shape there; the form
// cannot follow it exactly. Then what the check asks of a pass band, held
// hard (the loss at both edges the promise's, and for a ripple band no
// loss above the ripple anywhere inside), with the shape of the first fit
// kept softly for the freedom that remains.
void Tune(std::vector<double>& farads, double henry, double ohms, const Band& band, const Design& exact,
          const Promise& promise, size_t n) {
  const int points = kFitPointsPerResonator * static_cast<int>(n);
  std::vector<double> at, target;
  for (int j = 0; j < points; ++j) {
    const double omega = -analysis::portable::Cos(std::numbers::pi * j / (points - 1));
    const std::vector<double> images = FrequenciesAt(FilterClass::kBandPass, band, std::abs(omega));
    at.push_back(omega < 0 ? images[0] : images[1]);
    target.push_back(-PortableGainDb(exact, at.back()) - promise.flatDb);
  }
  // The textbook design pins what the pass band cannot tell apart (an
  // end's Q traded against its neighbour's coupling leaves a Butterworth's
  // band the same to 1e-6 dB): a kPinned misfit for each relative step away.
  const std::vector<double> start = farads;
  const auto pin = [&](const std::vector<double>& values, std::vector<double>& r) {
    for (size_t i = 0; i < values.size(); ++i) r.push_back(kPinned * analysis::portable::Log(values[i] / start[i]));
  };
  const auto lossesOf = [&](const std::vector<double>& values) {
    const Design design = Laid(values, henry, ohms, band);
    std::vector<double> loss(at.size());
    for (size_t j = 0; j < at.size(); ++j) loss[j] = -PortableGainDb(design, at[j]);
    return loss;
  };
  LeastSquares(farads, [&](const std::vector<double>& values) {
    std::vector<double> r = lossesOf(values);
    for (size_t j = 0; j < r.size(); ++j) r[j] -= target[j];
    pin(values, r);
    return r;
  });
  const bool rippleBand = promise.edge == Promise::Edge::kRippleBand;
  const double margin = kRippleMarginShare * promise.passBandDb + kRippleMarginDb;
  LeastSquares(farads, [&](const std::vector<double>& values) {
    const std::vector<double> loss = lossesOf(values);
    std::vector<double> r = {kHard * (loss.front() - promise.passBandDb), kHard * (loss.back() - promise.passBandDb)};
    for (size_t j = 1; j + 1 < loss.size(); ++j) {
      r.push_back(loss[j] - target[j]);
      if (rippleBand) r.push_back(kHard * std::max(0.0, loss[j] - (promise.passBandDb - margin)));
    }
    pin(values, r);
    return r;
  });
}

// The skirts as they come out, at 20 and 40 dB: not symmetrical about the
// centre, as the exact transform's are on a log scale.
std::string SkirtsNote(const Design& design, const Band& band) {
  const auto loss = [&design](double hz) { return -GainDb(design, hz); };
  const auto crossing = [&](double edge, bool up, double level) {
    // Outwards in steps that double, then halved down to the level.
    double inner = edge, outer = edge;
    for (double step = kFirstSkirtStep; loss(outer) < level && step < 1e6; step *= 2) {
      inner = outer, outer = up ? edge * (1 + step) : edge / (1 + step);
    }
    for (int i = 0; i < 60; ++i) {
      const double middle = std::sqrt(inner * outer);
      (loss(middle) < level ? inner : outer) = middle;
    }
    return std::sqrt(inner * outer);
  };
  const double centre = std::sqrt(band.f1 * band.f2);
  std::string note = "skirts, not symmetrical:";
  for (double level : {20.0, 40.0}) {
    note += " " + companion::Number(level) + " dB at " + companion::HzText(centre - crossing(band.f1, false, level)) +
            " below the centre and " + companion::HzText(crossing(band.f2, true, level) - centre) + " above" +
            (level == 20 ? ";" : "");
  }
  return note;
}

// The default inductance: a reactance of R0 at the centre, or less where
// that would make a coupling capacitor smaller than kLeastCouplingFarad;
// but never so little that an end cannot be matched (its resonator's
// loaded Q times the reactance must exceed R0: kEndReach times over).
double ChosenHenry(const std::vector<double>& g, double termination, double ohms, const Band& band) {
  const double w0 = Omega0(band), w = RelativeBandwidth(band);
  double henry = ohms / w0;
  for (size_t i = 1; i < g.size(); ++i) {
    const double k = w / std::sqrt(g[i - 1] * g[i]);
    henry = std::min(henry, k / (w0 * w0 * kLeastCouplingFarad));
  }
  const double leastQ = std::min(g.front(), g.back() * termination) / w;
  return std::max(henry, kEndReach * ohms / (leastQ * w0));
}

}  // namespace

void MeasureCouplings(CoupledResonators& coupled, double ohms) {
  const std::vector<double*> farads = Capacitors(coupled.design);
  const double w0 = Omega0(coupled.design.band);
  const size_t n = (farads.size() - 1) / 2;
  const Parallel first = EndEquivalent(ohms, *farads.front(), w0), last = EndEquivalent(ohms, *farads.back(), w0);
  std::vector<double> node(n);
  for (size_t i = 0; i < n; ++i) {
    node[i] = *farads[2 * i + 1] + (i == 0 ? first.farad : *farads[2 * i]) +
              (i + 1 == n ? last.farad : *farads[2 * i + 2]);
  }
  coupled.couplings.clear();
  for (size_t i = 0; i + 1 < n; ++i) coupled.couplings.push_back(*farads[2 * i + 2] / std::sqrt(node[i] * node[i + 1]));
  coupled.inputQ = first.ohms / (w0 * coupled.henry);
  coupled.outputQ = last.ohms / (w0 * coupled.henry);
}

CoupledResonators CoupledBandPass(const Prepared& prepared, const Band& band, double ohms, double henry,
                                  const Design& exact) {
  std::vector<double> g;
  for (const Arm& arm : prepared.arms) g.push_back(arm.components[0].henry + arm.components[0].farad);
  CoupledResonators coupled;
  coupled.henry = henry > 0 ? henry : ChosenHenry(g, prepared.termination, ohms, band);
  std::vector<double> farads = StartingCapacitors(g, prepared.termination, coupled.henry, ohms, band);
  const double percent = 100 * RelativeBandwidth(band);
  const auto tooWide = [&](const std::string& why) {
    return UsageError("the coupled form cannot hold this pass band: " + why + " at " + companion::Number(percent) +
                      " % relative bandwidth and order " + std::to_string(g.size()) +
                      "; a narrower band, or the ladder form, does");
  };
  for (size_t i = 1; i < farads.size(); i += 2) {
    if (!(farads[i] > 0)) throw tooWide("a resonator's own capacitor would be negative");
  }
  Tune(farads, coupled.henry, ohms, band, exact, prepared.promise, g.size());
  coupled.design = Laid(farads, coupled.henry, ohms, band);
  // The check that the ladder as written will meet, here with the reason a
  // failure has.
  const Verification held = Verify(analysis::ExactResponse(ModelOfDesign(coupled.design)), FilterClass::kBandPass,
                                   band, prepared.promise);
  if (!held.failures.empty()) throw tooWide("tuned, " + held.failures.front());
  coupled.departureDb = 0;
  for (int i = 0; i <= kDepartureSamples; ++i) {
    const double hz = band.f1 * std::pow(band.f2 / band.f1, static_cast<double>(i) / kDepartureSamples);
    coupled.departureDb = std::max(coupled.departureDb, std::abs(GainDb(coupled.design, hz) - GainDb(exact, hz)));
  }
  MeasureCouplings(coupled, ohms);
  std::string couplings;
  for (size_t i = 0; i < coupled.couplings.size(); ++i) {
    couplings += (i ? ", k(" : "k(") + std::to_string(i + 1) + "," + std::to_string(i + 2) + ") " +
                 companion::Number(coupled.couplings[i]);
  }
  coupled.notes.push_back("coupled resonators: " + std::to_string(g.size()) + " of " +
                          companion::WithSuffix(coupled.henry) + "H, coupled by series capacitors and matched to " +
                          companion::WithSuffix(ohms) + " ohm at each end by one; the series arms' coils are 0 H, "
                          "not fitted");
  coupled.notes.push_back("tuned to the pass band asked, its loss within " + companion::Number(coupled.departureDb) +
                          " dB of the exact design's there; loaded Q " + companion::Number(coupled.inputQ) + " and " +
                          companion::Number(coupled.outputQ) + (couplings.empty() ? "" : "; " + couplings));
  coupled.notes.push_back(SkirtsNote(coupled.design, band));
  return coupled;
}

}  // namespace ladder::design
