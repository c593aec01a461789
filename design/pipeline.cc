#include "design/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "analysis/exact_response.h"
#include "analysis/nodal_response.h"
#include "companion/digest.h"
#include "companion/readable.h"
#include "design/analysis.h"
#include "design/buildable.h"
#include "design/coupled_resonators.h"
#include "design/eseries.h"
#include "design/verification.h"
#include "input/value_files.h"
#include "netlist/plan.h"
#include "values/encode.h"

namespace ladder::design {
namespace {

// The record that `ladder` reads for a designed value: its significant
// digits, printed from the double without a second rounding.
values::EncodedValue Encoded(double value) { return values::EncodeValue(values::RecordDigits(value), false); }

// A value the 6-byte real cannot hold is refused, naming it: written, it
// would be read as 0 or stop the run.
ValueList ListOf(const std::vector<double>& values, std::vector<std::string>& records, const char* file,
                 const char* what) {
  std::vector<Real48> reals;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      throw std::runtime_error(std::string(what) + " " + std::to_string(i + 1) + " of " + file +
                               " comes out beyond any number: the request is beyond what the designer can compute; "
                               "nothing is written");
    }
    try {
      const values::EncodedValue encoded = Encoded(values[i]);
      records.push_back(encoded.record);
      reals.push_back(encoded.value);
    } catch (const values::EncodeError& refusal) {
      throw std::runtime_error(std::string(what) + " " + std::to_string(i + 1) + " of " + file + ", " +
                               companion::Number(values[i]) + ", cannot be stored: " + refusal.what() +
                               "; nothing is written");
    }
  }
  return ValueList::Of(reals);
}

// The largest departure of the rounded ladder's gain from the exact one
// over the pass band, in dB.
double DeviationDb(const Design& exact, const Design& rounded) {
  double deviation = 0;
  for (double hz : PassBandFrequencies(exact.filterClass, exact.band, 2000)) {
    deviation = std::max(deviation, std::abs(GainDb(rounded, hz) - GainDb(exact, hz)));
  }
  return deviation;
}

// What standard parts are judged by: the request itself. A design may
// promise more stop band than was asked (an order rounded up gives it),
// which the parts may spend.
// Its stop band starts where the request put its edge, which a design may
// have moved inwards (an inverse Chebyshev's order rounded up), and its
// pass band's edges are held where they were asked.
Promise AskedOf(const Prepared& prepared, const Request& request, const Band& band) {
  Promise asked = prepared.promise;
  if (request.stopbandDb > 0 && asked.stopBandEdge > 0) asked.stopBandDb = std::min(asked.stopBandDb, request.stopbandDb);
  std::vector<std::string> said;  // the design said it already
  if (const double edge = SelectivityOf(request, request.filterClass, band, said); edge > 0 && asked.stopBandEdge > 0) {
    asked.stopBandEdge = edge;
  }
  asked.edgeTolerance = request.edgeTolerance;
  return asked;
}

// The coupled form: a band-pass of an all-pole response whose promise is
// its loss, equally terminated.
void CheckCoupledForm(const Request& request) {
  if (request.form != BandPassForm::kCoupled) {
    if (request.resonatorHenry > 0) throw UsageError("--resonator-l is for --form coupled");
    return;
  }
  if (request.filterClass != FilterClass::kBandPass) throw UsageError("--form coupled is for a band-pass");
  static constexpr ResponseKind kResponses[] = {ResponseKind::kButterworth, ResponseKind::kChebyshev,
                                                 ResponseKind::kBessel, ResponseKind::kLegendre,
                                                 ResponseKind::kGaussian};
  if (std::find(std::begin(kResponses), std::end(kResponses), request.response) == std::end(kResponses)) {
    throw UsageError("--form coupled takes butterworth, chebyshev, bessel, legendre or gaussian; " +
                     std::string(CommandWord(request.response)) + " needs the ladder form");
  }
  if (request.loadOhms > 0) throw UsageError("--form coupled matches R0 at both ends; --load is for the ladder form");
  if (request.firstArm == FirstArm::kSeries) {
    throw UsageError("--form coupled opens and ends with its coupling capacitors; --first is for the ladder form");
  }
}

// Options for standard parts without a series to take them from.
void CheckPartsOptions(const Request& request) {
  if (!request.series.empty()) return;
  const std::pair<bool, const char*> given[] = {{request.partKinds != PartKinds::kEvery, "--only"},
                                                {request.pairs, "--pairs"},
                                                {request.rounding != Rounding::kSearch, "--rounding"},
                                                {request.mustMeet, "--must-meet"},
                                                {request.edgeTolerance != kDefaultEdgeTolerance, "--edge-tolerance"}};
  for (const auto& [asked, option] : given) {
    if (asked) throw UsageError(std::string(option) + " is for standard parts: it needs --series");
  }
}

// The coils to be fitted: a 0 H coil left out of a trap is a wire.
size_t FittedCoils(const std::vector<double>& coils) {
  return static_cast<size_t>(std::count_if(coils.begin(), coils.end(), [](double henry) { return henry != 0; }));
}

// How many coils the same response takes with the other first arm; none
// when that arm cannot give it (an even order with a free load). A trap
// ladder's other first arm is its dual, every prototype inductor a
// capacitor and the reverse, so its coils are counted without a synthesis:
// a low-pass gets one for each prototype capacitor, a high-pass for each
// inductor, a band filter one for every element either way.
std::optional<size_t> CoilsWithTheOtherFirstArm(const Request& options, FilterClass filterClass, const Band& band,
                                                const Prepared& prepared) {
  if (prepared.approximation == ApproximationCode::kTraps) {
    size_t inductors = 0, capacitors = 0;
    for (const Arm& arm : prepared.arms) {
      for (const Component& component : arm.components) {
        if (component.shape == Component::Shape::kInductor && component.henry != 0) ++inductors;
        if (component.shape == Component::Shape::kCapacitor && component.farad != 0) ++capacitors;
      }
    }
    if (filterClass == FilterClass::kLowPass) return capacitors;
    if (filterClass == FilterClass::kHighPass) return inductors;
    return inductors + capacitors;
  }
  Request other = options;
  other.firstArm = options.firstArm == FirstArm::kSeries ? FirstArm::kShunt : FirstArm::kSeries;
  try {
    const Prepared dual = Prepare(other, filterClass, band);
    return FittedCoils(Realise(dual.arms, dual.loadOhms, filterClass, band, other.ohms, other.firstArm,
                               dual.approximation)
                           .coils);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// "the best E12 ladder", or "the E12 ladder" of nearest rounding.
std::string LadderOf(const PartsReport& parts) {
  return std::string(parts.rounding == Rounding::kSearch ? "the best " : "the ") + parts.series + " ladder";
}

// The warnings a builder wants before the files: the rounded ladder's
// shortfalls, values no part gives, edges outside the netlist's own sweep.
std::vector<std::string> WarningsOf(const Summary& summary, const Prepared& prepared, const Band& band) {
  std::vector<std::string> warnings;
  if (summary.parts && !summary.parts->fit.Meets(summary.parts->asked)) {
    warnings.push_back(LadderOf(*summary.parts) + " misses the request: " +
                       FitText(summary.parts->fit, summary.parts->asked, true));
  }
  for (const std::string& warning : UnbuildableValues(summary.elements)) warnings.push_back(warning);
  std::vector<double> shown = {band.fc, band.f1, band.f2};
  shown.insert(shown.end(), prepared.markedHz.begin(), prepared.markedHz.end());
  for (double edge : shown) {
    if (edge > 0 && (edge < 5 || edge > 1e8)) {
      warnings.push_back(companion::HzText(edge) +
                         " lies outside the netlist's own sweep, 5 Hz to 100 MHz; ladder-sim sweeps around the filter");
    }
  }
  return warnings;
}


// A design whose ladder as written misses its promise; `failures` says how.
struct FailedCheck : std::runtime_error {
  FailedCheck(const std::string& what, std::string failures) : std::runtime_error(what), failures(std::move(failures)) {}
  std::string failures;
};

// An elliptic transition band narrower than this share of the band's edge
// meets the limits of the value files' 8 digits and of the syntheses'
// arithmetic before it meets any other.
constexpr double kNarrowTransition = 1e-3;
// The search for the least stop-band edge that works: the transition band
// doubled until a design holds, then halved in ratio this many times.
constexpr int kMostWidenings = 40, kEdgeBisections = 12;
// The suggested edge is shown to at most this many digits of its distance
// from 1.
constexpr int kMostSuggestedDigits = 6;

// The stop-band edge a cauer request gives itself, on the prototype's
// scale; nullopt when the order and the stop band set it, or for another
// response.
std::optional<double> GivenSelectivity(const Request& request, const Band& band) {
  if (request.response != ResponseKind::kCauer) return std::nullopt;
  std::vector<std::string> notes;  // said already, by the design that failed
  const double selectivity = SelectivityOf(request, request.filterClass, band, notes);
  return selectivity > 0 ? std::optional(selectivity) : std::nullopt;
}

Designed DesignOnce(const Request& options, const std::function<void(Design&)>& alter);

// The least selectivity above `failing` at which the request, with its edge
// there, gives a design that holds.
std::optional<double> LeastWorkingSelectivity(Request request, double failing) {
  request.fs.clear(), request.fs1.clear(), request.fs2.clear();
  const auto works = [&request](double selectivity) {
    request.selectivity = selectivity;
    try {
      DesignOnce(request, {});
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  double below = failing - 1, above = below;
  for (int i = 0; i < kMostWidenings && !works(1 + above); ++i) below = above, above *= 2;
  if (!works(1 + above)) return std::nullopt;
  for (int i = 0; i < kEdgeBisections; ++i) {
    const double middle = std::sqrt(below * above);
    (works(1 + middle) ? above : below) = middle;
  }
  // As the refusal prints it: the distance from 1 rounded up to three
  // digits, or more where that does not hold (near its limit a design may
  // hold at one edge and not at one a little wider).
  for (int digits = 3; digits <= kMostSuggestedDigits; ++digits) {
    const double scale = std::pow(10.0, digits - 1 - std::floor(std::log10(above)));
    const double shown = 1 + std::ceil(above * scale) / scale;
    if (works(shown)) return shown;
  }
  return 1 + above;
}

// A narrow transition band's failure, whatever inside gave it, said as its
// cause and the change that helps.
std::string NarrowTransitionRefusal(const Request& request, const Band& band, double selectivity,
                                    const std::exception& failure) {
  std::string text = "the transition band, to " + SelectivityText(selectivity) + " times the band's edge, is narrower than ";
  text += request.order != kNoOrder ? "an order-" + std::to_string(request.order) + " elliptic ladder" : "an elliptic ladder";
  const auto* check = dynamic_cast<const FailedCheck*>(&failure);
  text += " can be held to in the value files' 8 digits and the designer's arithmetic (" +
          (check ? "as written, " + check->failures : std::string(failure.what())) + ")";
  if (const std::optional<double> least = LeastWorkingSelectivity(request, selectivity)) {
    char shown[40];
    std::snprintf(shown, sizeof shown, "%.15g", *least);
    text += "; the least stop-band edge that works for this request is " + std::string(shown) +
            " times the band's edge, " + companion::HzList(FrequenciesAt(request.filterClass, band, *least), 9);
  }
  return text + ": widen the transition band (--selectivity, --fs); more ripple does not help";
}

}  // namespace

Designed DesignFilter(const Request& options, const std::function<void(Design&)>& alter) {
  try {
    return DesignOnce(options, alter);
  } catch (const UsageError&) {
    throw;
  } catch (const ExplainedRefusal&) {
    throw;
  } catch (const std::runtime_error& failure) {
    if (alter) throw;
    const Band band = BandFrom(options, options.filterClass);
    const std::optional<double> selectivity = GivenSelectivity(options, band);
    if (!selectivity || *selectivity - 1 >= kNarrowTransition) throw;
    throw ExplainedRefusal(NarrowTransitionRefusal(options, band, *selectivity, failure));
  }
}

namespace {

Designed DesignOnce(const Request& options, const std::function<void(Design&)>& alter) {
  CheckPartsOptions(options);
  CheckCoupledForm(options);
  const FilterClass filterClass = options.filterClass;
  const Band band = BandFrom(options, filterClass);
  const bool seriesFirst = options.firstArm == FirstArm::kSeries;
  const Prepared prepared = Prepare(options, filterClass, band);

  Design design = Realise(prepared.arms, prepared.loadOhms, filterClass, band, options.ohms, options.firstArm,
                          prepared.approximation);
  std::vector<std::string> formNotes;
  if (options.form == BandPassForm::kCoupled) {
    CoupledResonators coupled = CoupledBandPass(prepared, band, options.ohms, options.resonatorHenry, design);
    design = std::move(coupled.design);
    formNotes = std::move(coupled.notes);
  }
  if (alter) {
    alter(design);
    LayOutLists(design);
  }
  std::optional<StandardLadder> standard;
  std::optional<PartsReport> parts;
  if (!options.series.empty()) {
    const PartsChoice choice = {*PreferredNumbers(options.series), options.partKinds, options.pairs, options.rounding};
    const Promise asked = AskedOf(prepared, options, band);
    standard = ToStandardParts(design, choice, prepared.order, asked);
    parts = PartsReport{options.series, options.partKinds, options.pairs,           options.rounding,
                        standard->laddersTried, asked, {}, DeviationDb(design, standard->design)};
    design = standard->design;
  }

  std::map<std::string, std::vector<std::string>> records;
  ValueLists lists;
  lists.coils = ListOf(design.coils, records[kCoilFile], kCoilFile, "inductance");
  lists.capacitors = ListOf(design.capacitors, records[kCapacitorFile], kCapacitorFile, "capacitance");
  const FirstArm firstArm = design.seriesFirst ? FirstArm::kSeries : FirstArm::kShunt;
  lists.options = ListOf({static_cast<double>(CodeOf(filterClass)), static_cast<double>(CodeOf(design.approximation)),
                          static_cast<double>(CodeOf(firstArm))},
                         records[kOptionFile], kOptionFile, "option code");
  lists.resistors = ListOf({design.sourceOhms, design.loadOhms}, records[kResistorFile], kResistorFile, "resistance");
  // The very checks `ladder` makes: a design it would refuse is never written.
  const Plan plan = MakePlan(lists);

  // The ladder as it will be written, against what the request promises.
  const analysis::TwoPortModel model = analysis::ModelOfPlan(plan);
  const analysis::NodalResponse response(model);
  const analysis::ExactResponse exact(model);
  Verification verification = Verify(exact, filterClass, band, prepared.promise);
  VerifyPhase([&response](double hz) { return response.Transmission(hz); }, band, prepared.order, prepared.promise,
              verification);
  if (parts) {
    // Standard parts are judged by whether they stay within the request,
    // as written; they need not reach the ripple the design was made with.
    parts->fit = MeasureFit(exact, [&response](double hz) { return response.Transmission(hz); }, filterClass, band,
                            prepared.order, parts->asked);
    if (options.mustMeet && !parts->fit.Meets(parts->asked)) {
      throw std::runtime_error(LadderOf(*parts) + " misses the request: " +
                               FitText(parts->fit, parts->asked, true) +
                               "; with --must-meet nothing is written. Pairs of parts, a finer series or more "
                               "margin in the request may do");
    }
  } else if (!verification.failures.empty()) {
    std::string failures;
    for (const std::string& failure : verification.failures) failures += (failures.empty() ? "" : "; ") + failure;
    throw FailedCheck("the design fails its check on the ladder as written: " + failures +
                          "; nothing is written. A lower order, more ripple or a wider transition band may do",
                      failures);
  }

  Designed designed;
  Summary& summary = designed.summary;
  summary.filterClass = filterClass;
  summary.heading = prepared.heading;
  summary.elements = standard ? ElementsOf(design, plan, standard->coilParts, standard->capacitorParts)
                               : ElementsOf(design, plan);
  summary.sourceOhms = design.sourceOhms;
  summary.loadOhms = design.loadOhms;
  summary.outputNode = plan.ladder.outputNode;
  summary.band = band;
  summary.order = prepared.order;
  summary.notes = prepared.notes;
  summary.notes.insert(summary.notes.end(), formNotes.begin(), formNotes.end());
  if (const std::optional<size_t> coils = options.form == BandPassForm::kCoupled
                                              ? std::nullopt
                                              : CoilsWithTheOtherFirstArm(options, filterClass, band, prepared);
      coils && *coils < FittedCoils(design.coils)) {
    summary.notes.push_back("--first " + std::string(seriesFirst ? "shunt" : "series") +
                            " gives the same response with " + std::to_string(*coils) + " coils instead of " +
                            std::to_string(FittedCoils(design.coils)));
  }
  // A ladder of standard parts is held to the request, which the record
  // then gives as the mask; an exact one to all it promises.
  summary.promise = parts ? parts->asked : prepared.promise;
  summary.verification = verification;
  summary.parts = parts;
  summary.warnings = WarningsOf(summary, prepared, band);
  for (const auto& [name, fileRecords] : records) designed.valueFiles.push_back({name, values::ValueFileBytes(fileRecords)});
  designed.digest = DigestOf(designed.valueFiles);
  return designed;
}

}  // namespace

std::string DesignRecord(const Designed& designed, const Request& request, const std::vector<std::string>& files) {
  return SummaryJson(designed.summary, request, files, designed.digest);
}

}  // namespace ladder::design
