#include "design/standard_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "design/eseries.h"
#include "design/pipeline.h"

namespace ladder::design {
namespace {

// Whether `value` is a member of the series: its mantissa one of the
// decade's, to the 8 digits of a record.
bool IsMember(const std::vector<double>& decade, double value) {
  const double mantissa = value / std::pow(10.0, std::floor(std::log10(value) + 1e-12));
  for (double member : decade) {
    if (std::abs(mantissa / member - 1) < 1e-8) return true;
  }
  return false;
}

// The neighbours of a value, worked out by hand from the E6 and E12 lists.
TEST(PartsNear, GivesTheNeighboursOfAValueAloneOrAsPairs) {
  const struct {
    const char* series;
    double value;
    bool pairs;
    size_t each;
    std::vector<Parts> expected;
  } cases[] = {
      // A member counts as at or below itself.
      {"E12", 4.7e-9, false, 1, {{4.7e-9, 0}, {5.6e-9, 0}}},
      {"E12", 5e-9, false, 2, {{3.9e-9, 0}, {4.7e-9, 0}, {5.6e-9, 0}, {6.8e-9, 0}}},
      // Across a decade.
      {"E6", 0.99e-6, false, 1, {{0.68e-6, 0}, {1e-6, 0}}},
      // 1.5 n + 330 p is 1.83 n exactly; above it 1.2 n + 680 p = 1.88 n
      // (1.8 n + 180 p, 1.5 n + 390 p and 2.2 n are further).
      {"E12", 1.83e-9, true, 1, {{1.5e-9, 0.33e-9}, {1.2e-9, 0.68e-9}}},
      // One part where one gives the value; no pair below a tenth.
      {"E12", 2.2e-6, true, 1, {{2.2e-6, 0}, {1.8e-6, 0.47e-6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.series) + " " + std::to_string(c.value));
    const std::vector<Parts> near = PartsNear(*PreferredNumbers(c.series), c.value, c.pairs, c.each);
    ASSERT_EQ(near.size(), c.expected.size());
    for (size_t i = 0; i < near.size(); ++i) {
      EXPECT_NEAR(near[i].first / c.expected[i].first, 1, 1e-12) << i;
      EXPECT_NEAR(near[i].second, c.expected[i].second, 1e-12 * c.value) << i;
    }
  }
}

Request Asked(FilterClass filterClass, ResponseKind response, int order, const char* series) {
  Request request;
  request.filterClass = filterClass;
  request.response = response;
  request.order = order;
  if (filterClass == FilterClass::kBandPass || filterClass == FilterClass::kBandStop) {
    request.f1 = "1e6", request.f2 = "1.5e6";
  } else {
    request.fc = "1e6";
  }
  if (response == ResponseKind::kChebyshev || response == ResponseKind::kCauer) request.rippleDb = 0.5;
  if (response == ResponseKind::kCauer) request.stopbandDb = 50;
  request.series = series;
  return request;
}

// A band-stop of E96 parts that nearest rounding misses by 0.14 dB of pass
// band, where a search that set out from every value just below, and kept
// that ladder when no other was strictly better, was left with no stop band.
Request BandStopOfE96() {
  Request request = Asked(FilterClass::kBandStop, ResponseKind::kCauer, kNoOrder, "E96");
  request.f1 = "7.60724e6", request.f2 = "1.02573e7";
  request.fs1 = "8.19574e6", request.fs2 = "9.52075e6";
  request.rippleDb = 1, request.stopbandDb = 30;
  request.ohms = 75;
  request.firstArm = FirstArm::kSeries;
  return request;
}

double WorstShortfall(const Designed& designed) {
  return designed.summary.parts->fit.WorstShortfall(designed.summary.parts->asked);
}

// Nearest rounding, the search, and the search with pairs, each at least as
// good as the one before, on the ladder as written; every value a member of
// the series or the sum of two, the smaller at least a tenth of the larger;
// the terminations exact. A cauer of order 9 has more elements than every
// ladder of neighbours is judged for.
TEST(StandardParts, TheSearchIsNeverWorseThanNearestRoundingNorPairsThanSingleParts) {
  const Request requests[] = {Asked(FilterClass::kLowPass, ResponseKind::kChebyshev, 5, "E12"),
                              Asked(FilterClass::kLowPass, ResponseKind::kCauer, 5, "E12"),
                              Asked(FilterClass::kHighPass, ResponseKind::kButterworth, 4, "E6"),
                              Asked(FilterClass::kBandPass, ResponseKind::kChebyshev, 3, "E24"),
                              Asked(FilterClass::kBandStop, ResponseKind::kCauer, 3, "E12"),
                              Asked(FilterClass::kLowPass, ResponseKind::kCauer, 9, "E24"),
                              BandStopOfE96()};
  for (const Request& base : requests) {
    SCOPED_TRACE(std::string(CommandWord(base.response)) + " " + CommandWord(base.filterClass) + " " + base.series);
    Request exact = base;
    exact.series.clear();
    const Designed exactDesign = DesignFilter(exact);
    double previous = INFINITY;
    for (const auto& [rounding, pairs] : {std::pair{Rounding::kNearest, false}, {Rounding::kSearch, false},
                                          {Rounding::kSearch, true}}) {
      Request request = base;
      request.rounding = rounding;
      request.pairs = pairs;
      const Designed designed = DesignFilter(request);
      const double worst = WorstShortfall(designed);
      EXPECT_LE(worst, previous + 1e-12) << "pairs " << pairs;
      previous = worst;
      EXPECT_EQ(designed.summary.sourceOhms, exactDesign.summary.sourceOhms);
      EXPECT_EQ(designed.summary.loadOhms, exactDesign.summary.loadOhms);
      const std::vector<double> decade = *PreferredNumbers(base.series);
      for (const ElementEntry& e : designed.summary.elements) {
        if (e.value == 0) continue;
        if (e.parts.second == 0) {
          EXPECT_TRUE(IsMember(decade, e.value)) << e.name << " " << e.value;
          continue;
        }
        EXPECT_TRUE(pairs) << e.name;
        EXPECT_TRUE(IsMember(decade, e.parts.first) && IsMember(decade, e.parts.second)) << e.name;
        EXPECT_GE(e.parts.second, e.parts.first / 10 * (1 - 1e-9)) << e.name;
        EXPECT_LE(e.parts.second, e.parts.first) << e.name;
        EXPECT_NEAR(e.parts.first + e.parts.second, e.value, 1e-8 * e.value) << e.name;
      }
    }
  }
}

// The same request gives the same files, whatever ran before it.
TEST(StandardParts, TheSearchIsDeterministic) {
  Request request = Asked(FilterClass::kLowPass, ResponseKind::kCauer, 7, "E12");
  request.pairs = true;
  const Designed a = DesignFilter(request);
  DesignFilter(Asked(FilterClass::kBandPass, ResponseKind::kChebyshev, 3, "E6"));
  const Designed b = DesignFilter(request);
  EXPECT_EQ(a.digest, b.digest);
}

// --only capacitors leaves every coil as the exact design has it, byte for
// byte in civk.dat, and the reverse.
TEST(StandardParts, OnlyOneKindIsMadeOfStandardParts) {
  const Request exact = Asked(FilterClass::kBandPass, ResponseKind::kChebyshev, 3, "");
  const Designed exactDesign = DesignFilter(exact);
  for (const auto& [kinds, kept] : {std::pair{PartKinds::kCapacitors, kCoilFile}, {PartKinds::kCoils, kCapacitorFile}}) {
    Request request = exact;
    request.series = "E12";
    request.partKinds = kinds;
    const Designed designed = DesignFilter(request);
    for (size_t i = 0; i < designed.valueFiles.size(); ++i) {
      const bool same = designed.valueFiles[i].bytes == exactDesign.valueFiles[i].bytes;
      const std::string& name = designed.valueFiles[i].name;
      if (name == kept || name == kOptionFile || name == kResistorFile) {
        EXPECT_TRUE(same) << name;
      } else {
        EXPECT_FALSE(same) << name;
      }
    }
  }
}

// A miss is written, and said; with --must-meet it is refused with the
// figures, and a ladder that meets is still written.
TEST(StandardParts, MustMeetRefusesALadderThatMissesTheRequest) {
  Request request = Asked(FilterClass::kLowPass, ResponseKind::kCauer, 7, "E6");
  request.rippleDb = 0.1;
  const Designed missed = DesignFilter(request);
  ASSERT_FALSE(missed.summary.parts->fit.Meets(missed.summary.parts->asked));
  ASSERT_FALSE(missed.summary.warnings.empty());
  EXPECT_EQ(missed.summary.warnings[0].rfind("the best E6 ladder misses the request: pass band up to ", 0), 0u)
      << missed.summary.warnings[0];
  request.mustMeet = true;
  try {
    DesignFilter(request);
    ADD_FAILURE() << "a ladder that misses was accepted";
  } catch (const std::runtime_error& refusal) {
    const std::string what = refusal.what();
    EXPECT_EQ(what.rfind("the best E6 ladder misses the request: pass band up to ", 0), 0u) << what;
    EXPECT_NE(what.find("; with --must-meet nothing is written"), std::string::npos) << what;
  }
  Request easy = Asked(FilterClass::kLowPass, ResponseKind::kButterworth, 3, "E24");
  easy.pairs = true;
  easy.mustMeet = true;
  const Designed met = DesignFilter(easy);
  EXPECT_TRUE(met.summary.parts->fit.Meets(met.summary.parts->asked));
  EXPECT_EQ(met.valueFiles.size(), 4u);
}

TEST(StandardParts, ItsOptionsNeedASeries) {
  const Request base = Asked(FilterClass::kLowPass, ResponseKind::kButterworth, 3, "");
  const std::function<void(Request&)> asks[] = {[](Request& r) { r.pairs = true; },
                                                [](Request& r) { r.mustMeet = true; },
                                                [](Request& r) { r.partKinds = PartKinds::kCoils; },
                                                [](Request& r) { r.rounding = Rounding::kNearest; }};
  for (const auto& ask : asks) {
    Request request = base;
    ask(request);
    EXPECT_THROW(DesignFilter(request), UsageError);
  }
}

}  // namespace
}  // namespace ladder::design
