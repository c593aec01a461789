#include "design/standard_parts.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "analysis/portable_math.h"
#include "design/analysis.h"
#include "design/eseries.h"

namespace ladder::design {
namespace {

// A pair of like sizes, as a builder fits one: the smaller part at least a
// tenth of the larger. Below that it trims its partner by less than the
// tolerance of the coarse series' parts (20 % for E6, 10 % for E12).
constexpr double kSmallestPairShare = 0.1;
// Up to this many elements every ladder of the values just below and just
// above each exact one is judged (2^n of them); beyond, and after it, a
// local search takes one element at a time.
constexpr size_t kExhaustiveElements = 10;
// The local search's choices for an element: this many standard values
// below the exact one and as many above.
constexpr size_t kLocalChoices = 3;
// The local search ends where no move of one element or two improves, or
// after judging this many ladders: some seconds for the largest ladders
// (a band ladder of 15 elements and more judges a ladder in about a
// millisecond), and a count, not a clock, so that a request always gives
// the same ladder.
constexpr size_t kMostLocalLadders = 3000;
// Two sums closer than this are one value (the 8 digits of a record).
constexpr double kSameValue = 1e-9;

// The members of the series from a hundredth to ten times the decade of
// `value`: every single part a pair or a neighbour can take.
std::vector<double> SeriesAround(const std::vector<double>& decade, double value) {
  const int exponent = static_cast<int>(std::floor(std::log10(value)));
  std::vector<double> values;
  for (int e = exponent - 2; e <= exponent + 1; ++e) {
    for (double mantissa : decade) {
      // Divided by a power of ten where it is negative, so that 4.7 nF is
      // the double nearest 4.7e-9.
      values.push_back(e < 0 ? mantissa / std::pow(10.0, -e) : mantissa * std::pow(10.0, e));
    }
  }
  return values;
}

// What a slot of the ladder is: the value it holds and the parts it may take.
struct Slot {
  double* value;
  size_t index;  // in its list
  bool coil;
  double exact;                // the exact design's value
  std::vector<Parts> choices;  // rising
  size_t pick = 0;             // into choices
  size_t justBelow = 0;        // the last choice at or below the exact value
};

bool Rounded(const PartsChoice& choice, bool coil) {
  return choice.kinds == PartKinds::kEvery || (choice.kinds == PartKinds::kCoils) == coil;
}

bool SameValue(double a, double b) { return std::abs(a - b) <= kSameValue * std::max(a, b); }

// Nearest rounding: each value alone to its nearest member of the series.
void RoundEachToNearest(std::vector<Slot>& slots, const std::vector<double>& decade) {
  for (Slot& slot : slots) {
    slot.choices = {{NearestPreferred(decade, slot.exact), 0}};
    slot.pick = slot.justBelow = 0;
  }
}

// Where `held` stands among the rising `choices`: the choice of its value,
// which becomes `held` itself (the series' values reached another way can
// differ from it in the last place), or `held` put in its place.
size_t PlaceOf(std::vector<Parts>& choices, const Parts& held) {
  auto at = std::lower_bound(choices.begin(), choices.end(), held.Value(), [](const Parts& parts, double value) {
    return parts.Value() < value && !SameValue(parts.Value(), value);
  });
  if (at != choices.end() && SameValue(at->Value(), held.Value())) {
    *at = held;
  } else {
    at = choices.insert(at, held);
  }
  return static_cast<size_t>(at - choices.begin());
}

size_t LastAtOrBelow(const std::vector<Parts>& choices, double value) {
  const auto above = std::upper_bound(choices.begin(), choices.end(), value * (1 + kSameValue),
                                      [](double v, const Parts& parts) { return v < parts.Value(); });
  return above == choices.begin() ? 0 : static_cast<size_t>(above - choices.begin()) - 1;
}

// Each slot's choices widened to the standard values near its exact one
// (with `pairs`, the sums of two parts too), the parts it holds still its pick.
void WidenChoices(std::vector<Slot>& slots, const std::vector<double>& decade, bool pairs) {
  for (Slot& slot : slots) {
    const Parts held = slot.choices[slot.pick];
    slot.choices = PartsNear(decade, slot.exact, pairs, kLocalChoices);
    slot.pick = PlaceOf(slot.choices, held);
    slot.justBelow = LastAtOrBelow(slot.choices, slot.exact);
  }
}

// Each slot's pick moved to the choice nearest its exact value by ratio.
void HoldNearestChoices(std::vector<Slot>& slots) {
  for (Slot& slot : slots) {
    const auto distance = [&slot](const Parts& parts) { return std::abs(std::log(parts.Value() / slot.exact)); };
    const auto nearest = std::min_element(slot.choices.begin(), slot.choices.end(),
                                          [&](const Parts& x, const Parts& y) { return distance(x) < distance(y); });
    slot.pick = static_cast<size_t>(nearest - slot.choices.begin());
  }
}

std::vector<size_t> PicksOf(const std::vector<Slot>& slots) {
  std::vector<size_t> picks;
  for (const Slot& slot : slots) picks.push_back(slot.pick);
  return picks;
}

// The ladder of one assignment, judged: its worst shortfall against the
// promise (a ladder whose analysis fails is the worst there is).
//
// Most ladders a search tries are worse than the one it holds, and a loss
// at a single frequency proves it: where the ladders judged so far had
// their largest pass-band loss or their least stop-band loss, a ladder
// that already falls short by more than the held ladder's shortfall
// cannot be better, and needs no exact verdict. The others get one.
class Judge {
 public:
  Judge(Design design, int order, const Promise& promise) : design_(std::move(design)), order_(order), promise_(promise) {}

  Design& design() { return design_; }
  size_t tried() const { return tried_; }
  bool spent(size_t budget) const { return tried_ >= budget; }

  // The whole fit, or (given `toBeat`) one that is cut short once it
  // proves the ladder no better than that.
  Fit FitOf(double toBeat = INFINITY) {
    ++tried_;
    Fit fit = MeasureFit(analysis::ExactResponse(ModelOfDesign(design_)),
                         [this](double hz) { return TransmissionOf(design_, hz); }, design_.filterClass, design_.band,
                         order_, promise_, toBeat);
    Remember({fit.passBandHz, true});
    if (promise_.stopBandEdge > 0) Remember({fit.stopBandHz, false});
    return fit;
  }
  // The ladder's score, or, where a witness shows it above `toBeat`, a
  // score that is no more than its own and still above `toBeat`.
  double Score(const std::vector<Slot>& slots, double toBeat = INFINITY) {
    for (const Slot& slot : slots) *slot.value = slot.choices[slot.pick].Value();
    if (const double witnessed = WitnessedShortfall(); witnessed > toBeat + kWitnessMarginDb) {
      ++tried_;
      return witnessed;
    }
    // A ladder whose verdict cannot be found is the worst there is: the
    // search never takes it.
    try {
      const double worst = FitOf(toBeat).WorstShortfall(promise_);
      return std::isnan(worst) ? INFINITY : worst;
    } catch (const analysis::Undecidable&) {
      return INFINITY;
    }
  }

 private:
  // A witness is believed only where it shows more than this beyond the
  // score to beat: far above what the doubles' own analysis can be off by.
  static constexpr double kWitnessMarginDb = 1e-6;
  static constexpr size_t kMostWitnesses = 16;
  struct Witness {
    double hz;
    bool inPassBand;
  };
  void Remember(Witness w) {
    if (!(w.hz > 0 && std::isfinite(w.hz))) return;
    for (const Witness& known : witnesses_) {
      if (known.hz == w.hz && known.inPassBand == w.inPassBand) return;
    }
    if (witnesses_.size() == kMostWitnesses) witnesses_.erase(witnesses_.begin());
    witnesses_.push_back(w);
  }
  double WitnessedShortfall() const {
    double worst = -INFINITY;
    for (const Witness& w : witnesses_) {
      const double loss = -analysis::portable::PowerDb(std::norm(TransmissionOf(design_, w.hz))) - promise_.flatDb;
      if (!std::isfinite(loss)) continue;
      worst = std::max(worst, w.inPassBand ? loss - promise_.passBandDb : promise_.stopBandDb - loss);
    }
    return worst;
  }

  Design design_;
  int order_;
  const Promise& promise_;
  size_t tried_ = 0;
  std::vector<Witness> witnesses_;
};

// Every ladder of the value just below or just above each exact one; the
// ladder held, whose score is `best`, stays unless one of them is better.
void SearchEveryNeighbour(std::vector<Slot>& slots, Judge& judge, double& best) {
  std::vector<size_t> bestPicks = PicksOf(slots);
  for (size_t mask = 0; mask < (size_t{1} << slots.size()); ++mask) {
    for (size_t i = 0; i < slots.size(); ++i) {
      slots[i].pick = std::min(slots[i].justBelow + ((mask >> i) & 1), slots[i].choices.size() - 1);
    }
    const double score = judge.Score(slots, best);
    if (score < best) best = score, bestPicks = PicksOf(slots);
  }
  for (size_t i = 0; i < slots.size(); ++i) slots[i].pick = bestPicks[i];
}

// One element at a time, to every choice it has; true when that improved.
bool ImproveOne(std::vector<Slot>& slots, Judge& judge, double& best, size_t budget) {
  bool improved = false;
  for (Slot& slot : slots) {
    const size_t kept = slot.pick;
    size_t bestPick = kept;
    for (size_t pick = 0; pick < slot.choices.size(); ++pick) {
      if (pick == kept || judge.spent(budget)) continue;
      slot.pick = pick;
      const double score = judge.Score(slots, best);
      if (score < best) best = score, bestPick = pick, improved = true;
    }
    slot.pick = bestPick;
  }
  return improved;
}

// Two elements at once, each a step up or down: what one element alone
// cannot mend, such as a resonance kept while both its parts move.
bool ImproveTwo(std::vector<Slot>& slots, Judge& judge, double& best, size_t budget) {
  const auto stepped = [](const Slot& slot, int step) {
    const long pick = static_cast<long>(slot.pick) + step;
    return pick >= 0 && pick < static_cast<long>(slot.choices.size());
  };
  for (size_t i = 0; i < slots.size(); ++i) {
    for (size_t j = i + 1; j < slots.size(); ++j) {
      for (int stepI : {-1, 1}) {
        for (int stepJ : {-1, 1}) {
          if (judge.spent(budget)) return false;
          if (!stepped(slots[i], stepI) || !stepped(slots[j], stepJ)) continue;
          slots[i].pick += static_cast<size_t>(stepI), slots[j].pick += static_cast<size_t>(stepJ);
          const double score = judge.Score(slots, best);
          if (score < best) {
            best = score;
            return true;
          }
          slots[i].pick -= static_cast<size_t>(stepI), slots[j].pick -= static_cast<size_t>(stepJ);
        }
      }
    }
  }
  return false;
}

// Moves of one element, then of two, for as long as they improve.
void SearchLocally(std::vector<Slot>& slots, Judge& judge, double& best) {
  const size_t budget = judge.tried() + kMostLocalLadders;
  while (ImproveOne(slots, judge, best, budget) || ImproveTwo(slots, judge, best, budget)) {
  }
}

// The search from the ladder the slots hold, whose score is `best`.
void SearchFrom(std::vector<Slot>& slots, Judge& judge, double& best) {
  if (slots.size() <= kExhaustiveElements) SearchEveryNeighbour(slots, judge, best);
  SearchLocally(slots, judge, best);
}

// Pairs, searched from the ladder the single parts ended at. A ladder too
// large to judge every neighbour of is searched again from each value's
// nearest sum of parts, whose neighbourhood the single parts' local minimum
// can lie far from; that ladder is taken only where it ends strictly better.
void SearchPairs(std::vector<Slot>& slots, Judge& judge, double& best, const std::vector<double>& decade) {
  WidenChoices(slots, decade, true);
  std::vector<Slot> fromNearest = slots;
  SearchFrom(slots, judge, best);
  if (slots.size() <= kExhaustiveElements) return;
  HoldNearestChoices(fromNearest);
  double nearestBest = judge.Score(fromNearest);
  SearchLocally(fromNearest, judge, nearestBest);
  if (nearestBest < best) best = nearestBest, slots = std::move(fromNearest);
}

}  // namespace

std::vector<Parts> PartsNear(const std::vector<double>& decade, double value, bool pairs, size_t each) {
  const std::vector<double> singles = SeriesAround(decade, value);
  std::vector<Parts> all;
  for (double a : singles) all.push_back({a, 0});
  if (pairs) {
    for (double a : singles) {
      if (a < value / 2 || a > value) continue;  // the larger part of a pair that reaches the value
      for (double b : singles) {
        if (b <= a && b >= kSmallestPairShare * a * (1 - kSameValue)) all.push_back({a, b});
      }
    }
  }
  // By value; of equal sums one part before two, then the larger first part.
  std::stable_sort(all.begin(), all.end(), [](const Parts& x, const Parts& y) {
    if (std::abs(x.Value() - y.Value()) > kSameValue * y.Value()) return x.Value() < y.Value();
    if ((x.second == 0) != (y.second == 0)) return x.second == 0;
    return x.first > y.first;
  });
  std::vector<Parts> distinct;
  for (const Parts& parts : all) {
    if (distinct.empty() || parts.Value() > distinct.back().Value() * (1 + kSameValue)) distinct.push_back(parts);
  }
  const auto above = std::upper_bound(distinct.begin(), distinct.end(), value * (1 + kSameValue),
                                      [](double v, const Parts& parts) { return v < parts.Value(); });
  const size_t split = static_cast<size_t>(above - distinct.begin());
  const size_t from = split >= each ? split - each : 0;
  const size_t to = std::min(distinct.size(), split + each);
  return {distinct.begin() + static_cast<std::ptrdiff_t>(from), distinct.begin() + static_cast<std::ptrdiff_t>(to)};
}

StandardLadder ToStandardParts(const Design& exact, const PartsChoice& choice, int order, const Promise& promise) {
  Judge judge(exact, order, promise);
  std::vector<Slot> slots;
  size_t coils = 0, capacitors = 0;
  ForEachListedValue(judge.design(), [&](double& value, bool coil) {
    const size_t index = coil ? coils++ : capacitors++;
    if (value > 0 && Rounded(choice, coil)) slots.push_back({&value, index, coil, value, {}, 0, 0});
  });

  // Nearest rounding first. The search of single parts starts from its
  // very ladder and score, and the search of pairs from where that ended;
  // each moves only to a strictly better ladder, so single parts end no
  // worse than nearest rounding, and pairs no worse than single parts.
  RoundEachToNearest(slots, choice.decade);
  double best = judge.Score(slots);
  if (choice.rounding == Rounding::kSearch && !slots.empty()) {
    WidenChoices(slots, choice.decade, false);
    SearchFrom(slots, judge, best);
    if (choice.pairs) SearchPairs(slots, judge, best, choice.decade);
  }

  StandardLadder ladder;
  ladder.coilParts.assign(exact.coils.size(), {});
  ladder.capacitorParts.assign(exact.capacitors.size(), {});
  for (const Slot& slot : slots) {
    *slot.value = slot.choices[slot.pick].Value();
    (slot.coil ? ladder.coilParts : ladder.capacitorParts)[slot.index] = slot.choices[slot.pick];
  }
  ladder.design = judge.design();
  LayOutLists(ladder.design);
  ladder.fit = judge.FitOf();
  ladder.laddersTried = judge.tried();
  return ladder;
}

}  // namespace ladder::design
