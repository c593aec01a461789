#include "design/request.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "analysis/portable_math.h"
#include "design/analysis.h"
#include "design/elliptic.h"
#include "design/linear_phase.h"
#include "design/prototype.h"
#include "companion/readable.h"
#include "companion/number_reader.h"

namespace ladder::design {
namespace {

using Response = AllPoleResponse::Kind;

struct Approximation {
  Response response = Response::kButterworth;
  int order = 1;
  double rippleDb = 0;
  double phaseErrorDegrees = 0;
};


bool IsCauer(const Request& request) { return request.response == ResponseKind::kCauer; }

// The response's name, for messages.
std::string Named(const Request& request) { return CommandWord(request.response); }

Approximation ApproximationFrom(const Request& request) {
  static const std::map<ResponseKind, Response> kResponses = {
      {ResponseKind::kButterworth, Response::kButterworth}, {ResponseKind::kChebyshev, Response::kChebyshev},
      {ResponseKind::kBessel, Response::kBessel},           {ResponseKind::kLegendre, Response::kLegendre},
      {ResponseKind::kGaussian, Response::kGaussian},       {ResponseKind::kLinearPhase, Response::kLinearPhase}};
  if (request.order == kNoOrder) {
    throw UsageError("--order is required for " + Named(request) +
                     ", or --stopband with the stop-band edge (--fs, --fs1/--fs2 or --selectivity), which computes it");
  }
  Approximation approximation;
  approximation.response = kResponses.at(request.response);
  approximation.order = request.order;
  approximation.rippleDb = request.rippleDb;
  approximation.phaseErrorDegrees = request.phaseErrorDegrees;
  // The synthesised responses to the order their 60 digits are proved for.
  const bool closedForm = approximation.response == Response::kButterworth || approximation.response == Response::kChebyshev;
  const int largest = closedForm ? 20 : 10;
  if (request.order < 1 || request.order > largest) {
    throw UsageError("--order must be 1 to " + std::to_string(largest) + " for " + Named(request));
  }
  if (request.stopbandDb > 0 || !request.fs.empty() || !request.fs1.empty() || !request.fs2.empty() ||
      request.selectivity > 0) {
    throw UsageError("--stopband and the stop-band edge compute the order of " + Named(request) +
                     ": give them or --order, not both");
  }
  if (request.modified) throw UsageError("--modified is for an even-order cauer");
  if (approximation.response == Response::kChebyshev && !(request.rippleDb > 0)) {
    if (!(request.loadOhms > 0) || request.loadOhms == request.ohms) {
      throw UsageError("chebyshev needs --ripple DB, the pass-band ripple (above 0), or --load OHMS alone for the "
                       "impedance-transforming chebyshev");
    }
    // The impedance-transforming Chebyshev: an even order's loss at DC is
    // its ripple, and a ladder at DC is its terminations' mismatch, so the
    // ripple that equals the mismatch ends in exactly that load and matches
    // the two at every reflection zero.
    if (request.order % 2) {
      throw UsageError("an odd-order chebyshev passes DC without loss, so it cannot match " +
                       companion::WithSuffix(request.ohms) + " ohm to " + companion::WithSuffix(request.loadOhms) +
                       " ohm: take an even order, or give --ripple for a ladder into the unmatched load");
    }
    const double r = request.loadOhms / request.ohms;
    approximation.rippleDb = analysis::portable::PowerDb((1 + r) * (1 + r) / (4 * r));
  }
  if (approximation.response != Response::kChebyshev && request.rippleDb != 0) {
    throw UsageError("--ripple is for chebyshev and cauer; " + Named(request) + " has no ripple");
  }
  const bool linearPhase = approximation.response == Response::kLinearPhase;
  if (linearPhase &&
      !(request.phaseErrorDegrees >= kLeastPhaseErrorDegrees && request.phaseErrorDegrees <= kMostPhaseErrorDegrees)) {
    throw UsageError("linear-phase needs --phase-error DEG, " + companion::Number(kLeastPhaseErrorDegrees) + " to " +
                     companion::Number(kMostPhaseErrorDegrees) +
                     " degrees (the published tables have 0.05 and 0.5)");
  }
  if (!linearPhase && request.phaseErrorDegrees != 0) throw UsageError("--phase-error is for linear-phase");
  return approximation;
}


Prototype PrototypeFor(const Approximation& approximation) {
  switch (approximation.response) {
    case Response::kButterworth:
      return Butterworth(approximation.order);
    case Response::kChebyshev:
      return Chebyshev(approximation.order, approximation.rippleDb);
    case Response::kBessel:
      return Bessel(approximation.order);
    case Response::kLegendre:
    case Response::kGaussian:
      return EquallyTerminated({approximation.response, approximation.order});
    case Response::kLinearPhase: {
      // Where its phase lifts the gain above DC, an equally terminated
      // ladder cannot give it: the load that keeps the peak at full gain,
      // on the same side of R0 as an even-order Chebyshev's.
      const AllPoleResponse response{approximation.response, approximation.order, 0, approximation.phaseErrorDegrees};
      const double peak = PeakOverDc(response);
      if (peak == 1) return EquallyTerminated(response);
      for (const Prototype& candidate : UnequallyTerminated(response, 1 / peak)) {
        if (candidate.termination > 1) return candidate;
      }
      throw std::logic_error("no unequally terminated linear-phase ladder with its load above R0");
    }
  }
  return {};
}


// Loads within this share of each other are one load: the 8 digits of the
// value files and the synthesis's own rounding lie far below it.
constexpr double kSameLoad = 1e-6;

// A transducer gain within this of 1 is the response's own, or its dual's,
// termination, which the closed forms give.
constexpr double kNoGain = 1e-9;

bool SameLoad(double a, double b) { return std::abs(a - b) <= kSameLoad * std::max(a, b); }

std::string Ohms(double ohms) { return companion::WithSuffix(ohms) + " ohm"; }

// The prototype that ends in the load asked for, and the flat loss that the
// mismatch of the terminations adds. Throws when the response cannot end there.
Prototype PrototypeForLoad(const Approximation& approximation, const Request& request, bool seriesFirst,
                           double& flatDb) {
  const AllPoleResponse response{approximation.response, approximation.order, approximation.rippleDb,
                                 approximation.phaseErrorDegrees};
  const double r = request.loadOhms / request.ohms;
  const double dcGain = 4 * r / ((1 + r) * (1 + r));  // the ladder at DC is its load
  const double peak = PeakOverDc(response);
  // The loss the figures are measured from: a ripple band's from its peaks,
  // a linear phase's 3 dB from DC. The same bits on every platform, as the
  // losses it is taken from: a pass band's figure is their small remainder.
  flatDb = -analysis::portable::PowerDb(approximation.response == Response::kLinearPhase ? dcGain
                                                                                         : std::min(1.0, dcGain * peak));
  const Prototype closedForm = PrototypeFor(approximation);
  const double ownLoad = LoadOhms(closedForm, seriesFirst, request.ohms);
  if (SameLoad(ownLoad, request.loadOhms)) {
    flatDb = 0;
    return closedForm;  // the response's own load
  }
  if (dcGain * peak > 1 + kNoGain) {
    // An even-order Chebyshev's ripple, or a linear phase's lift, has a peak
    // above DC: the load must keep the peak's gain at 1 or below.
    const double theoretical = LoadOhms(closedForm, false, 1);
    const double low = std::min(theoretical, 1 / theoretical), high = std::max(theoretical, 1 / theoretical);
    const std::string what = approximation.response == Response::kChebyshev
                                 ? "an even-order chebyshev with " + companion::Number(approximation.rippleDb) +
                                       " dB of ripple"
                                 : "a linear-phase of order " + std::to_string(approximation.order) + " within " +
                                       companion::Number(approximation.phaseErrorDegrees) + " deg";
    throw UsageError(what + " needs a load of at most " + Ohms(low * request.ohms) + " or at least " +
                     Ohms(high * request.ohms) + " with a " + Ohms(request.ohms) + " source; " +
                     Ohms(request.loadOhms) + " lies between");
  }
  std::vector<double> loads = {ownLoad};
  if (dcGain * peak < 1 - kNoGain) {
    for (const Prototype& candidate : UnequallyTerminated(response, dcGain)) {
      const double load = LoadOhms(candidate, seriesFirst, request.ohms);
      if (SameLoad(load, request.loadOhms)) return candidate;
      loads.push_back(load);
    }
  }
  // An even order ends in a series arm after a shunt first arm and the other
  // way round: each takes the loads on one side of R0.
  const bool below = loads.back() < request.ohms;
  throw UsageError("a " + Named(request) + " ladder of order " + std::to_string(approximation.order) +
                   " that opens with a " + (seriesFirst ? "series" : "shunt") + " arm takes loads " + (below ? "below" : "above") +
                   " the source's " + Ohms(request.ohms) + ": --first " + (seriesFirst ? "shunt" : "series") +
                   " takes " + Ohms(request.loadOhms));
}

Prepared PrepareAllPole(const Request& request, const std::string& classWord) {
  const Approximation approximation = ApproximationFrom(request);
  const bool seriesFirst = request.firstArm == FirstArm::kSeries;
  double flatDb = 0;
  const Prototype prototype = request.loadOhms > 0 ? PrototypeForLoad(approximation, request, seriesFirst, flatDb)
                                                   : PrototypeFor(approximation);
  Prepared prepared;
  prepared.arms = PrototypeArms(prototype, seriesFirst);
  prepared.loadOhms = request.loadOhms > 0 ? request.loadOhms : LoadOhms(prototype, seriesFirst, request.ohms);
  prepared.termination = prototype.termination;
  std::string liftNote;
  if (request.loadOhms == 0 && approximation.response == Response::kLinearPhase) {
    const double peak = PeakOverDc({approximation.response, approximation.order, 0, approximation.phaseErrorDegrees});
    if (peak > 1) {
      // The loss at DC, from which the cut-off's 3 dB are measured.
      flatDb = analysis::portable::PowerDb(peak);
      liftNote = "the equiripple phase lifts the gain " + companion::Number(flatDb) +
                 " dB above its value at DC, which an equally terminated ladder cannot give: the load is " +
                 Ohms(prepared.loadOhms) + ", the ladder loses that much at DC, and the 3 dB cut-off is measured "
                 "from there";
    }
  }
  if (!liftNote.empty()) {
    prepared.notes.push_back(liftNote);
  } else if (flatDb > 0) {
    // An even-order chebyshev has its ripple's loss at DC already: the flat
    // loss is the mismatch less that, and the note says so.
    const double mismatchDb =
        analysis::portable::PowerDb((request.ohms + request.loadOhms) * (request.ohms + request.loadOhms) /
                                    (4 * request.ohms * request.loadOhms));
    std::string note = "flat loss " + companion::Number(flatDb) + " dB: the mismatch of " + Ohms(request.ohms) +
                       " and " + Ohms(request.loadOhms);
    if (std::abs(mismatchDb - flatDb) > 1e-9 * mismatchDb) {
      note += ", " + companion::Number(mismatchDb) + " dB, less the " + companion::Number(mismatchDb - flatDb) +
              " dB of ripple that an even order has at DC";
    }
    prepared.notes.push_back(note + "; the ladder drives the load unmatched (it keeps the response's shape, not a "
                                    "match of the two resistances)");
  }
  prepared.approximation = approximation.response == Response::kChebyshev ? ApproximationCode::kChebyshev : ApproximationCode::kPlain;
  prepared.heading = classWord + " " + Named(request) + ", order " + std::to_string(request.order);
  if (approximation.response == Response::kChebyshev) {
    prepared.heading += ", ripple " + companion::Number(approximation.rippleDb) + " dB";
    if (!(request.rippleDb > 0)) {
      prepared.notes.push_back("impedance-transforming: the ripple follows from " + Ohms(request.ohms) + " and " +
                               Ohms(request.loadOhms) + ", their mismatch; the ladder matches them at each of its " +
                               std::to_string(request.order / 2) + " reflection zeros and loses the mismatch at DC "
                               "and at each ripple peak");
    }
  }
  if (approximation.response == Response::kLinearPhase) {
    prepared.heading += ", phase error " + companion::Number(request.phaseErrorDegrees) + " deg";
  }
  prepared.order = request.order;
  prepared.promise = approximation.response == Response::kChebyshev
                         ? Promise{Promise::Edge::kRippleBand, approximation.rippleDb}
                         : Promise{Promise::Edge::kHalfPower, 10 * std::log10(2.0)};
  prepared.promise.flatDb = flatDb;
  if (approximation.response == Response::kLinearPhase) {
    const LinearPhase phase = LinearPhaseResponse(request.order, request.phaseErrorDegrees);
    if (classWord == ClassWord(FilterClass::kLowPass)) {
      prepared.promise.phaseErrorDegrees = request.phaseErrorDegrees;
      prepared.promise.delay = static_cast<double>(phase.delay);
      prepared.promise.phaseBandEdge = static_cast<double>(phase.bandEdge);
    } else {
      prepared.notes.push_back("the phase is linear in the low-pass prototype; the " + classWord +
                               " transformation does not keep it");
    }
  }
  return prepared;
}

}  // namespace

double SelectivityOf(const Request& request, FilterClass filterClass, const Band& band,
                     std::vector<std::string>& notes) {
  if (request.selectivity != 0) {
    if (!(request.selectivity > 1)) {
      throw UsageError("the stop-band edge must lie beyond the ripple band: --selectivity must be above 1");
    }
    return request.selectivity;
  }
  std::vector<double> edges;
  for (const auto& [text, name] : {std::pair{request.fs, "--fs"}, {request.fs1, "--fs1"}, {request.fs2, "--fs2"}}) {
    if (!text.empty()) edges.push_back(Frequency(text, name));
  }
  if (edges.empty()) return 0;
  double selectivity = 1e300;
  for (double edge : edges) selectivity = std::min(selectivity, std::abs(PrototypeFrequency(filterClass, band, edge)));
  if (!(selectivity > 1)) {
    throw UsageError(filterClass == FilterClass::kBandStop
                         ? "the stop-band edges must lie between --f1 and --f2"
                         : "the stop-band edge must lie beyond the ripple band");
  }
  if (edges.size() == 2 && std::abs(std::abs(PrototypeFrequency(filterClass, band, edges[0])) -
                                    std::abs(PrototypeFrequency(filterClass, band, edges[1]))) > 1e-9 * selectivity) {
    notes.push_back("stop-band edges tightened to geometric symmetry about the centre: " +
                    companion::HzList(FrequenciesAt(filterClass, band, selectivity), 9) + " used");
  }
  return selectivity;
}

namespace {

// What to ask for instead of an elliptic ladder that needs a negative
// element: a wider transition band where the user gave its edge, a larger
// stop band (whose edge lies further out) where the order and the stop band
// set it.
std::string NearestRealisable(const EllipticTarget& target, FilterClass filterClass, const Band& band,
                              bool edgeGiven) {
  constexpr long double kLargestSuggested = 10;  // beyond it an elliptic filter has no transition band worth the name
  const std::optional<long double> least = LeastRealisableSelectivity(target, kLargestSuggested);
  if (!least) return edgeGiven ? ": raise the ripple or take another response" : ": ask for a lower order";
  // Rounded up to the six digits shown, so that asking for it gives a ladder.
  const double scale = std::pow(10.0, 5 - std::floor(std::log10(static_cast<double>(*least))));
  const double selectivity = std::ceil(static_cast<double>(*least) * scale) / scale;
  if (!edgeGiven) {
    EllipticTarget widened = target;
    widened.selectivity = selectivity;
    const double stopband = std::ceil(static_cast<double>(AchievedStopbandDb(widened)) * 100) / 100;
    return "; at order " + std::to_string(target.order) + " and this ripple the least stop band that gives one is " +
           companion::Number(stopband) + " dB, from " + companion::HzList(FrequenciesAt(filterClass, band, selectivity), 6) +
           ": ask for that much (--stopband) or a lower order";
  }
  return "; at order " + std::to_string(target.order) + " and this ripple the least that gives one is " +
         companion::Number(selectivity) + ", a stop band from " +
         companion::HzList(FrequenciesAt(filterClass, band, selectivity), 6) +
         ": widen the transition band (--selectivity, --fs) or raise the ripple";
}

// Whether the synthesis carries a target out: its digits run out where
// the transmission zeros crowd the band edge (a selectivity a hair above 1)
// or lie so far out that the ladder's end is lost in the rounding.
bool Synthesised(const EllipticTarget& target) {
  try {
    SynthesiseElliptic(target);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// A stop band near `askedDb`, below it or above it, that `works`; none
// within ten halvings or doublings, or beyond the largest stop band taken.
std::optional<double> NearestWorkingStopband(const std::function<bool(double)>& works, double askedDb, bool below) {
  constexpr int kSteps = 10, kBisections = 30;
  constexpr double kShownDb = 0.01, kLargestDb = 1000;
  double good = askedDb, bad = askedDb;
  for (int i = 0; i < kSteps && !works(good); ++i) {
    bad = good;
    good = below ? good / 2 : std::min(good * 2, kLargestDb);
  }
  if (!works(good)) return std::nullopt;
  for (int i = 0; i < kBisections && std::abs(bad - good) > kShownDb / 2; ++i) {
    const double middle = (good + bad) / 2;
    (works(middle) ? good : bad) = middle;
  }
  // Near the boundary the rounding decides, now one way, now the other: the
  // figure shown keeps a margin from it, and is tried itself.
  constexpr double kMargin = 0.05;
  for (int i = 0; i < kSteps; ++i) {
    good = below ? std::floor(good * (1 - kMargin)) : std::ceil(good * (1 + kMargin) / kShownDb) * kShownDb;
    if (good > kLargestDb) return std::nullopt;
    if (works(good)) return good;
  }
  return std::nullopt;
}

// Below this selectivity an elliptic ladder's zeros crowd the band edge.
constexpr long double kCrowdedSelectivity = 1.01L;

// The cauer stop band near `askedDb` whose ladder the synthesis carries
// out at the target's order and ripple.
std::optional<double> NearestSynthesisedStopband(EllipticTarget target, double askedDb, bool below) {
  const auto works = [&target](double stopbandDb) {
    if (!(stopbandDb > target.rippleDb)) return false;
    try {
      const std::optional<long double> selectivity =
          SelectivityFor(target.order, target.rippleDb, stopbandDb, target.evenForm);
      if (!selectivity) return false;
      target.selectivity = *selectivity;
    } catch (const std::runtime_error&) {
      return false;  // a transition band narrower than the arithmetic tells
    }
    return Synthesised(target);
  };
  return NearestWorkingStopband(works, askedDb, below);
}

// The stop band to ask for instead, below or above the one asked: one
// whose ladder the synthesis carries out.
std::string WithinTheSynthesis(const EllipticTarget& target, double stopbandDb, bool below) {
  const std::optional<double> nearest = NearestSynthesisedStopband(target, stopbandDb, below);
  if (!nearest) return below ? ": ask for less --stopband" : ": ask for more --stopband or a lower order";
  return "; at order " + std::to_string(target.order) + " and this ripple a stop band of " +
         companion::Number(*nearest) + " dB is within the synthesis's digits: ask for that much (--stopband) or " +
         (below ? "less" : "more, or a lower order");
}

// What to ask for instead of an elliptic ladder the synthesis cannot carry
// out: with the stop band given, a larger one where the zeros crowd the
// edge, a smaller one where they lie far out.
std::string BeyondTheSynthesis(const EllipticTarget& target, double stopbandDb, bool edgeGiven) {
  const std::string beyond = "cauer of order " + std::to_string(target.order) + " with " +
                             companion::Number(target.rippleDb) + " dB of ripple at selectivity " +
                             SelectivityText(static_cast<double>(target.selectivity)) +
                             " lies beyond the digits of the synthesis";
  const bool crowded = target.selectivity < kCrowdedSelectivity;
  if (!edgeGiven && stopbandDb > 0) return beyond + WithinTheSynthesis(target, stopbandDb, !crowded);
  if (crowded) return beyond + ": widen the transition band (--selectivity, --fs) or ask for a lower order";
  return beyond + ": bring the stop-band edge nearer the pass band (--selectivity, --fs)";
}

// What an order and ripple can give at most, for a stop band asked beyond it.
std::string StopbandOutOfReach(EllipticTarget target, double stopbandDb) {
  target.selectivity = kLargestSelectivity;
  const double reach = std::floor(static_cast<double>(AchievedStopbandDb(target)) * 100) / 100;
  static_assert(kLargestSelectivity == 1e6L, "the message names it");
  return "cauer of order " + std::to_string(target.order) + " and " + companion::Number(target.rippleDb) +
         " dB of ripple reaches at most " + companion::Number(reach) +
         " dB of stop band, with its stop band from a million times the ripple band's edge; " +
         companion::Number(stopbandDb) + " dB needs a higher --order or less --stopband";
}

// An even-order trap ladder ends in two plain arms, which the trap writers
// give as a trap with one element left out (0 H or 0 F): a low-pass and a
// band-stop keep that open or short through their transformation; a
// high-pass or a band-pass would need an infinite value instead.
// "cauer orders are 2 to 15": the orders the elliptic synthesis takes.
std::string EllipticOrders(const std::string& response) {
  return response + " orders are " + std::to_string(kLeastEllipticOrder) + " to " + std::to_string(kLargestEllipticOrder);
}

void RefuseEvenOrderTraps(const std::string& response, int order, FilterClass filterClass) {
  if (order % 2 || filterClass == FilterClass::kLowPass || filterClass == FilterClass::kBandStop) return;
  throw UsageError(std::string("an even-order ") + response + " " + ClassWord(filterClass) +
                   " would need a plain " + (filterClass == FilterClass::kHighPass ? "series capacitor" : "resonator") +
                   " beside its last one, which the trap writers have no place for: take an odd order "
                   "(even orders are for low-pass and band-stop)");
}

// What the value files hold in place of an even order's plain last arm.
std::string LeftOutNote(FilterClass filterClass, bool seriesFirst) {
  if (filterClass == FilterClass::kLowPass) {
    return seriesFirst ? "the ladder ends in a plain shunt capacitor: the 0 H coil in series with it is a wire"
                       : "the ladder ends in a plain series coil: the 0 F capacitor beside it is left out";
  }
  return seriesFirst ? "the last shunt arm is its series resonator alone: the 0 H, 0 F tank before it is a wire"
                     : "the last series arm is its tank alone: the 0 H, 0 F resonator across it is left out";
}

// The request's prepared form of a trap ladder (elliptic or inverse
// Chebyshev): its arms, the stop band and its zeros in the notes.
Prepared FromTrapLadder(const EllipticLadder& ladder, const Request& request, FilterClass filterClass,
                        const Band& band, const std::string& heading, const Promise& promise) {
  Prepared prepared;
  prepared.approximation = ApproximationCode::kTraps;
  prepared.loadOhms = request.ohms;  // equally terminated but for an even-order cauer of form b
  const bool seriesFirst = request.firstArm == FirstArm::kSeries;
  const size_t shunts = ladder.shuntC.size();
  for (size_t i = 0; i < shunts; ++i) {
    // Shunt first: C to ground, then L parallel to C in the main line. Series
    // first is the dual: L in the main line, then L in series with C to ground.
    const double c = static_cast<double>(ladder.shuntC[i]);
    prepared.arms.push_back(seriesFirst ? Arm{true, false, {{Component::Shape::kInductor, c, 0}}}
                                        : Arm{false, false, {{Component::Shape::kCapacitor, 0, c}}});
    if (i == ladder.armL.size()) break;
    const double l = static_cast<double>(ladder.armL[i]), tank = static_cast<double>(ladder.armC[i]);
    prepared.arms.push_back(seriesFirst
                                ? Arm{false, false, {{Component::Shape::kInductor, tank, 0}, {Component::Shape::kCapacitor, 0, l}}}
                                : Arm{true, true, {{Component::Shape::kInductor, l, 0}, {Component::Shape::kCapacitor, 0, tank}}});
  }
  prepared.heading = heading;
  const std::vector<double> stopEdges = FrequenciesAt(filterClass, band, promise.stopBandEdge);
  prepared.notes.push_back("stop band: at least " + companion::Number(promise.stopBandDb) + " dB from " +
                           companion::HzList(stopEdges, 9) + " (selectivity " +
                           companion::Number(promise.stopBandEdge) + ")");
  std::vector<double> zeros;
  for (long double w : ladder.zeros) {
    for (double hz : FrequenciesAt(filterClass, band, static_cast<double>(w))) zeros.push_back(hz);
  }
  std::sort(zeros.begin(), zeros.end());
  if (!zeros.empty()) prepared.notes.push_back("transmission zeros: " + companion::HzList(zeros, 9));
  if (ladder.armL.size() == shunts) prepared.notes.push_back(LeftOutNote(filterClass, seriesFirst));
  prepared.markedHz = stopEdges;
  prepared.markedHz.insert(prepared.markedHz.end(), zeros.begin(), zeros.end());
  prepared.promise = promise;
  return prepared;
}

Prepared PrepareCauer(const Request& request, FilterClass filterClass, const Band& band) {
  if (!(request.rippleDb > 0)) throw UsageError("cauer needs --ripple DB, the pass-band ripple (above 0)");
  if (request.loadOhms > 0) throw UsageError("--load is for the all-pole responses; cauer is equally terminated");
  std::vector<std::string> notes;
  EllipticTarget target{request.order, request.rippleDb, SelectivityOf(request, filterClass, band, notes)};
  const bool haveOrder = request.order != kNoOrder, haveStopband = request.stopbandDb > 0,
             haveEdge = target.selectivity > 0;
  if (haveOrder + haveStopband + haveEdge != 2) {
    throw UsageError("cauer takes two of --order, --stopband and the stop-band edge (--fs, --fs1/--fs2 or --selectivity)");
  }
  if (haveOrder && (request.order < kLeastEllipticOrder || request.order > kLargestEllipticOrder)) {
    throw UsageError(EllipticOrders("cauer"));
  }
  if (haveOrder) RefuseEvenOrderTraps("cauer", request.order, filterClass);
  if (request.modified && haveOrder && request.order % 2) {
    throw UsageError("--modified is for an even --order of cauer; odd orders are the classic response");
  }
  target.evenForm = request.modified.value_or(EvenForm::kEqualTerminations);
  if (haveStopband && !(request.stopbandDb > request.rippleDb)) throw UsageError("--stopband must exceed --ripple");
  if (!haveOrder) {
    const std::optional<int> order =
        MinimumOddOrder(target.rippleDb, request.stopbandDb, target.selectivity, kLargestEllipticOrder);
    if (!order) {
      throw UsageError("that needs an order above " + std::to_string(kLargestEllipticOrder) + ", the largest cauer takes: " +
                       "ask for less stop-band loss (--stopband) or a wider transition band");
    }
    target.order = *order;
    // The even order below, where the class takes one, saves a coil and a
    // capacitor when its modified response still reaches the stop band.
    if (filterClass == FilterClass::kLowPass || filterClass == FilterClass::kBandStop) {
      EllipticTarget even = target;
      for (even.order = 2; even.order < target.order; even.order += 2) {
        if (AchievedStopbandDb(even) >= request.stopbandDb) {
          target.order = even.order;
          break;
        }
      }
    }
    if (target.order % 2 && request.modified) {
      notes.push_back("--modified does not apply: the least order, " + std::to_string(target.order) + ", is odd");
    }
  }
  if (!haveEdge) {
    std::optional<long double> selectivity;
    try {
      selectivity = SelectivityFor(target.order, target.rippleDb, request.stopbandDb, target.evenForm);
    } catch (const std::runtime_error& tooNear) {
      throw ExplainedRefusal(tooNear.what() + WithinTheSynthesis(target, request.stopbandDb, false));
    }
    if (!selectivity) throw UsageError(StopbandOutOfReach(target, request.stopbandDb));
    target.selectivity = *selectivity;
  }
  EllipticLadder ladder;
  try {
    ladder = SynthesiseElliptic(target);
  } catch (const NotRealisable& refusal) {
    throw ExplainedRefusal(std::string(refusal.what()) + " at selectivity " +
                           SelectivityText(static_cast<double>(target.selectivity)) +
                           NearestRealisable(target, filterClass, band, haveEdge));
  } catch (const std::runtime_error&) {
    // A transition band given too narrow: the designer names the least
    // stop-band edge that works for the whole request.
    if (haveEdge && target.selectivity < kCrowdedSelectivity) throw;
    throw ExplainedRefusal(BeyondTheSynthesis(target, request.stopbandDb, haveEdge));
  }

  const double achieved = static_cast<double>(AchievedStopbandDb(target));
  const std::string heading = std::string(ClassWord(filterClass)) + " cauer, order " + std::to_string(target.order) +
                              ", ripple " + companion::Number(request.rippleDb) + " dB";
  Prepared prepared = FromTrapLadder(ladder, request, filterClass, band, heading,
                                     {Promise::Edge::kRippleBand, request.rippleDb,
                                      static_cast<double>(target.selectivity), achieved});
  if (target.order % 2 == 0) {
    const bool unequal = target.evenForm == EvenForm::kUnequalLoad;
    if (unequal) {
      // The synthesis ends in a resistance after the shunt-first ladder's
      // series coil; the series-first dual ends in that conductance.
      const double r = static_cast<double>(ladder.termination);
      prepared.loadOhms = request.firstArm == FirstArm::kSeries ? request.ohms / r : request.ohms * r;
    }
    std::string note = "even order: the modified elliptic response ";
    note += unequal ? "b, its highest transmission zero moved to infinity; the loss at DC is the ripple, and the load "
                    : "c, its highest transmission zero moved to infinity and its lowest reflection zero to DC, "
                      "equally terminated";
    if (unequal) note += Ohms(prepared.loadOhms) + " gives it";
    notes.push_back(note);
  }
  prepared.notes.insert(prepared.notes.begin(), notes.begin(), notes.end());
  prepared.order = target.order;
  return prepared;
}

// An inverse Chebyshev takes Amin and two of the order, the 3 dB point and
// the stop-band edge (low- and high-pass; band filters their 3 dB edges and
// the order).
Prepared PrepareInverseChebyshev(const Request& request, FilterClass filterClass, const Band& band) {
  if (!(request.stopbandDb > 0)) throw UsageError("inverse-chebyshev needs --stopband DB, the least stop-band loss (above 0)");
  if (request.modified) throw UsageError("--modified is for an even-order cauer");
  const bool band2 = filterClass == FilterClass::kBandPass || filterClass == FilterClass::kBandStop;
  if (request.rippleDb != 0 || request.selectivity > 0 || (!band2 && (!request.fs1.empty() || !request.fs2.empty()))) {
    throw UsageError("inverse-chebyshev takes --stopband with two of --order, --fc and --fs; its pass band has no ripple");
  }
  const bool bandEdges = !request.fs1.empty() || !request.fs2.empty();
  const int given = (request.order != kNoOrder) + !request.fc.empty() + !request.fs.empty();
  if (band2 ? !request.fs.empty() || (request.order != kNoOrder) == bandEdges : given != 2) {
    throw UsageError(band2 ? "a band inverse-chebyshev takes its 3 dB edges --f1 and --f2, --stopband, and --order or "
                             "the stop-band edges --fs1/--fs2 (which compute the order)"
                           : "inverse-chebyshev takes --stopband and two of --order, --fc (the 3 dB point) and --fs");
  }
  int order = request.order;
  std::vector<std::string> edgeNotes;
  if (order == kNoOrder) {
    const double edge = band2 ? SelectivityOf(request, filterClass, band, edgeNotes)
                              : std::abs(PrototypeFrequency(filterClass, band, Frequency(request.fs, "--fs")));
    if (!(edge > 1)) throw UsageError("the stop-band edge --fs must lie beyond the 3 dB point --fc");
    const std::optional<int> least = MinimumInverseChebyshevOrder(request.stopbandDb, edge, kLargestEllipticOrder);
    if (!least) {
      throw UsageError("that needs an order above " + std::to_string(kLargestEllipticOrder) +
                       ": ask for less stop-band loss (--stopband) or a stop band further out (" +
                       (band2 ? "--fs1/--fs2" : "--fs") + ")");
    }
    order = *least;
    // As with cauer: the even order below, when its modified response
    // reaches and the class takes one; where it takes none, the odd order
    // above.
    const bool takesEven = filterClass == FilterClass::kLowPass || filterClass == FilterClass::kBandStop;
    if (!takesEven && order % 2 == 0) ++order;
    if (order > kLargestEllipticOrder) {
      throw UsageError("that needs an order above " + std::to_string(kLargestEllipticOrder) +
                       ": ask for less stop-band loss (--stopband) or a stop band further out (" +
                       (band2 ? "--fs1/--fs2" : "--fs") + ")");
    }
    for (int even = 2; takesEven && even < order; even += 2) {
      if (InverseChebyshevFor(even, request.stopbandDb).stopEdge <= edge) order = even;
    }
  } else if (order < kLeastEllipticOrder || order > kLargestEllipticOrder) {
    throw UsageError(EllipticOrders("inverse-chebyshev"));
  }
  RefuseEvenOrderTraps("inverse-chebyshev", order, filterClass);
  const long double stopEdge = InverseChebyshevFor(order, request.stopbandDb).stopEdge;
  EllipticLadder ladder;
  try {
    ladder = SynthesiseInverseChebyshev(order, request.stopbandDb);
  } catch (const NotRealisable& refusal) {
    constexpr long double kMostSuggestedDb = 300;  // beyond what any analysis here can confirm
    const std::optional<long double> least = LeastRealisableStopband(order, request.stopbandDb, kMostSuggestedDb);
    throw ExplainedRefusal(std::string(refusal.what()) + " at " + companion::Number(request.stopbandDb) +
                             " dB: the zeros crowd the pass band" +
                             (least ? "; at order " + std::to_string(order) + " the least stop band that gives one is " +
                                          companion::Number(static_cast<double>(*least)) +
                                          " dB: ask for that much (--stopband) or a lower order"
                                    : "; ask for a lower order"));
  } catch (const std::runtime_error&) {
    const auto works = [order](double stopbandDb) {
      try {
        SynthesiseInverseChebyshev(order, stopbandDb);
        return true;
      } catch (const std::runtime_error&) {
        return false;
      }
    };
    const std::optional<double> nearest = NearestWorkingStopband(works, request.stopbandDb, true);
    throw ExplainedRefusal("inverse-chebyshev of order " + std::to_string(order) + " with " +
                           companion::Number(request.stopbandDb) + " dB of stop band lies beyond the digits of the synthesis" +
                           (nearest ? "; at order " + std::to_string(order) + " a stop band of " +
                                          companion::Number(*nearest) + " dB is within the synthesis's digits: ask for that much (--stopband) or less"
                                    : ": ask for less --stopband"));
  }
  const std::string heading = std::string(ClassWord(filterClass)) + " inverse-chebyshev, order " +
                              std::to_string(order) + ", stop band " + companion::Number(request.stopbandDb) + " dB";
  Prepared prepared = FromTrapLadder(ladder, request, filterClass, band, heading,
                                     {Promise::Edge::kHalfPower, 10 * std::log10(2.0), static_cast<double>(stopEdge),
                                      request.stopbandDb});
  prepared.notes.insert(prepared.notes.end(), edgeNotes.begin(), edgeNotes.end());
  prepared.order = order;
  return prepared;
}

}  // namespace

std::string SelectivityText(double selectivity) {
  // Three digits of the distance from 1, and never fewer than six in all.
  const int digits = std::max(6, 3 - static_cast<int>(std::floor(std::log10(selectivity - 1))));
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, selectivity);
  return text;
}

double Frequency(const std::string& text, const char* option) {
  return companion::ReadFrequency(text, option);
}

void CheckResonatorInductance(double henry, const std::string& typed) {
  if (!(henry > 0)) throw UsageError("--resonator-l: \"" + typed + "\": an inductance must be above 0 H");
}

Band BandFrom(const Request& request, FilterClass filterClass) {
  Band band;
  if (filterClass == FilterClass::kLowPass || filterClass == FilterClass::kHighPass) {
    if (request.fc.empty() && request.response == ResponseKind::kInverseChebyshev && !request.fs.empty() &&
        request.order != kNoOrder && request.order >= 1 && request.stopbandDb > 0) {
      // The 3 dB point from the stop-band edge: it lies the stop edge's ratio inside it.
      const double ratio = static_cast<double>(InverseChebyshevFor(request.order, request.stopbandDb).stopEdge);
      const double fs = Frequency(request.fs, "--fs");
      band.fc = filterClass == FilterClass::kLowPass ? fs / ratio : fs * ratio;
      return band;
    }
    if (request.fc.empty()) throw UsageError(std::string(ClassWord(filterClass)) + " needs --fc F");
    band.fc = Frequency(request.fc, "--fc");
  } else {
    if (request.f1.empty() || request.f2.empty()) throw UsageError(std::string(ClassWord(filterClass)) + " needs --f1 F --f2 F");
    band.f1 = Frequency(request.f1, "--f1");
    band.f2 = Frequency(request.f2, "--f2");
    if (!(band.f1 < band.f2)) throw UsageError("--f1 must be below --f2");
  }
  return band;
}

// An all-pole response of the least order whose ladder loses the asked
// stop band from its edge (or both edges) on: each order in turn, its
// ladder realised and analysed there, as it will be written. The stop band
// then joins the promise that the ladder as written is verified against.
Prepared PrepareAllPoleForStopBand(const Request& request, FilterClass filterClass, const Band& band) {
  std::vector<std::string> notes;
  const double selectivity = SelectivityOf(request, filterClass, band, notes);
  if (!(selectivity > 0)) {
    throw UsageError(Named(request) + " takes --order, or --stopband with the stop-band edge (--fs, --fs1/--fs2 or "
                                        "--selectivity) to compute it");
  }
  const bool closedForm =
      request.response == ResponseKind::kButterworth || request.response == ResponseKind::kChebyshev;
  const int largest = closedForm ? 20 : 10;
  const std::vector<double> edges = FrequenciesAt(filterClass, band, selectivity);
  // An order that cannot end in the load asked (an even one, into a load on
  // the other side of R0) is passed over: a higher one may. When no order
  // can, the refusal says why.
  std::optional<UsageError> refusedForLoad;
  bool anyTaken = false;
  for (int order = 1; order <= largest; ++order) {
    Request trial = request;
    trial.order = order;
    trial.stopbandDb = trial.selectivity = 0;
    trial.fs.clear(), trial.fs1.clear(), trial.fs2.clear();
    Prepared prepared;
    try {
      prepared = PrepareAllPole(trial, ClassWord(filterClass));
    } catch (const UsageError& refusal) {
      if (!(request.loadOhms > 0)) throw;
      refusedForLoad = refusal;
      continue;
    }
    anyTaken = true;
    const Design design = Realise(prepared.arms, prepared.loadOhms, filterClass, band, request.ohms, request.firstArm,
                                  prepared.approximation);
    double least = std::numeric_limits<double>::infinity();
    for (double hz : edges) least = std::min(least, -GainDb(design, hz) - prepared.promise.flatDb);
    if (least < request.stopbandDb) continue;
    prepared.notes.insert(prepared.notes.begin(), notes.begin(), notes.end());
    prepared.notes.push_back("order " + std::to_string(order) + ", the least that loses " +
                             companion::Number(request.stopbandDb) + " dB from " + companion::HzList(edges, 6) +
                             " (" + companion::Number(least) + " dB there)");
    prepared.promise.stopBandEdge = selectivity;
    prepared.promise.stopBandDb = request.stopbandDb;
    return prepared;
  }
  if (refusedForLoad && !anyTaken) throw *refusedForLoad;
  throw UsageError("that needs an order above " + std::to_string(largest) + ", the largest " + Named(request) +
                   " takes: ask for less stop-band loss (--stopband) or a wider transition band");
}

Prepared Prepare(const Request& request, FilterClass filterClass, const Band& band) {
  if (IsCauer(request)) return PrepareCauer(request, filterClass, band);
  if (request.response == ResponseKind::kInverseChebyshev) {
    if (request.loadOhms > 0) throw UsageError("--load is for the all-pole responses; inverse-chebyshev is equally terminated");
    return PrepareInverseChebyshev(request, filterClass, band);
  }
  if (request.order == kNoOrder && request.stopbandDb > 0) return PrepareAllPoleForStopBand(request, filterClass, band);
  return PrepareAllPole(request, ClassWord(filterClass));
}

namespace {

constexpr std::pair<FilterClass, const char*> kCommandWords[] = {{FilterClass::kLowPass, "lowpass"},
                                                                 {FilterClass::kHighPass, "highpass"},
                                                                 {FilterClass::kBandPass, "bandpass"},
                                                                 {FilterClass::kBandStop, "bandstop"}};
constexpr std::pair<ResponseKind, const char*> kResponseWords[] = {
    {ResponseKind::kButterworth, "butterworth"}, {ResponseKind::kChebyshev, "chebyshev"},
    {ResponseKind::kBessel, "bessel"},           {ResponseKind::kLegendre, "legendre"},
    {ResponseKind::kGaussian, "gaussian"},       {ResponseKind::kLinearPhase, "linear-phase"},
    {ResponseKind::kInverseChebyshev, "inverse-chebyshev"}, {ResponseKind::kCauer, "cauer"}};

// A value's word in a table of the command line's words, and a word's value.
template <typename Value, size_t N>
const char* WordIn(const std::pair<Value, const char*> (&table)[N], Value value) {
  for (const auto& [candidate, word] : table) {
    if (candidate == value) return word;
  }
  return "";
}
template <typename Value, size_t N>
std::optional<Value> ValueIn(const std::pair<Value, const char*> (&table)[N], std::string_view word) {
  for (const auto& [value, candidate] : table) {
    if (word == candidate) return value;
  }
  return std::nullopt;
}

}  // namespace

const char* CommandWord(ResponseKind response) { return WordIn(kResponseWords, response); }
std::optional<ResponseKind> ResponseOfCommandWord(std::string_view word) { return ValueIn(kResponseWords, word); }
const char* CommandWord(FilterClass filterClass) { return WordIn(kCommandWords, filterClass); }
std::optional<FilterClass> ClassOfCommandWord(std::string_view word) { return ValueIn(kCommandWords, word); }

}  // namespace ladder::design
