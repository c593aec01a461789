#include "design/coupled_resonators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "design/pipeline.h"

namespace ladder::design {
namespace {

Request CoupledBandPassRequest(ResponseKind response, int order, double rippleDb, const char* f1, const char* f2) {
  Request request;
  request.filterClass = FilterClass::kBandPass;
  request.response = response;
  request.order = order;
  request.rippleDb = rippleDb;
  request.f1 = f1;
  request.f2 = f2;
  request.form = BandPassForm::kCoupled;
  return request;
}

// The normalised coupling coefficients K(i, i+1) = k / w and end Qs q = Q w
// of a coupled design, from its elements by the textbook definitions: a
// node's capacitance is its own capacitor and every capacitor to its
// neighbours, an end's capacitor Ce to R0 counting as its parallel
// equivalent Ce Qe^2 / (1 + Qe^2), which loads the node with R0 (1 + Qe^2),
// Qe = 1 / (w0 Ce R0).
struct Normalised {
  std::vector<double> k;
  double qIn = 0, qOut = 0;
};
Normalised NormalisedCouplings(const Summary& summary, double ohms) {
  std::vector<double> series, shunt;
  double henry = 0;
  for (const ElementEntry& e : summary.elements) {
    if (e.coil) {
      if (!e.series) henry = e.value;
      continue;
    }
    (e.series ? series : shunt).push_back(e.value);
  }
  const double w0 = 2 * std::numbers::pi * std::sqrt(summary.band.f1 * summary.band.f2);
  const double w = (summary.band.f2 - summary.band.f1) / std::sqrt(summary.band.f1 * summary.band.f2);
  const size_t n = shunt.size();
  const auto qe = [&](double ce) { return 1 / (w0 * ce * ohms); };
  const auto endFarad = [&](double ce) { return ce * qe(ce) * qe(ce) / (1 + qe(ce) * qe(ce)); };
  std::vector<double> node(n);
  for (size_t i = 0; i < n; ++i) {
    node[i] = shunt[i] + (i == 0 ? endFarad(series[0]) : series[i]) + (i + 1 == n ? endFarad(series[n]) : series[i + 1]);
  }
  Normalised result;
  for (size_t i = 0; i + 1 < n; ++i) result.k.push_back(series[i + 1] / std::sqrt(node[i] * node[i + 1]) / w);
  const auto q = [&](double ce) { return ohms * (1 + qe(ce) * qe(ce)) / (w0 * henry) * w; };
  result.qIn = q(series[0]);
  result.qOut = q(series[n]);
  return result;
}

// A narrow coupled band-pass has the normalised coupling coefficients and
// loaded Qs of the published tables of top-coupled resonators (Zverev,
// Handbook of Filter Synthesis): to 1 % at a relative bandwidth of 0.2 %.
TEST(CoupledBandPass, HasThePublishedCouplingCoefficientsAndLoadedQ) {
  const struct {
    ResponseKind response;
    int order;
    double rippleDb, q;
    std::vector<double> k;
  } table[] = {
      {ResponseKind::kButterworth, 4, 0, 0.7654, {0.8409, 0.5412, 0.8409}},
      {ResponseKind::kChebyshev, 3, 0.1, 1.0316, {0.9180, 0.9180}},
      {ResponseKind::kChebyshev, 5, 0.5, 1.7058, {0.6907, 0.5628, 0.5628, 0.6907}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(CommandWord(row.response)) + " " + std::to_string(row.order));
    const Designed designed = DesignFilter(CoupledBandPassRequest(row.response, row.order, row.rippleDb, "99.9e6", "100.1e6"));
    const Normalised found = NormalisedCouplings(designed.summary, 50);
    ASSERT_EQ(found.k.size(), row.k.size());
    for (size_t i = 0; i < row.k.size(); ++i) EXPECT_NEAR(found.k[i] / row.k[i], 1, 0.01) << i;
    EXPECT_NEAR(found.qIn / row.q, 1, 0.01);
    EXPECT_NEAR(found.qOut / row.q, 1, 0.01);
  }
}

// Every resonator has the one inductance, the one asked for or the
// designer's; every series arm's coil is 0 H.
TEST(CoupledBandPass, EveryResonatorHasTheOneInductance) {
  for (double henry : {0.0, 100e-9}) {
    Request request = CoupledBandPassRequest(ResponseKind::kChebyshev, 5, 0.1, "144e6", "146e6");
    request.resonatorHenry = henry;
    const Designed designed = DesignFilter(request);
    double shunt = 0;
    for (const ElementEntry& e : designed.summary.elements) {
      if (!e.coil) continue;
      if (e.series) {
        EXPECT_EQ(e.value, 0) << e.name;
      } else {
        if (shunt == 0) shunt = e.value;
        EXPECT_EQ(e.value, shunt) << e.name;
      }
    }
    if (henry > 0) {
      EXPECT_NEAR(shunt / henry, 1, 1e-9);
    }
  }
}

// Refused with the reason, before anything else: the wrong class or
// response, a termination the form does not take, a band too wide for it.
TEST(CoupledBandPass, IsRefusedWhereItCannotHold) {
  const struct {
    Request request;
    const char* starts;
  } cases[] = {
      {[] {
         Request r = CoupledBandPassRequest(ResponseKind::kButterworth, 3, 0, "1e6", "2e6");
         r.filterClass = FilterClass::kLowPass;
         r.fc = "1e6";
         return r;
       }(),
       "--form coupled is for a band-pass"},
      {[] {
         Request r = CoupledBandPassRequest(ResponseKind::kCauer, 3, 0.1, "1e6", "1.1e6");
         r.stopbandDb = 40;
         return r;
       }(),
       "--form coupled takes butterworth, chebyshev, bessel, legendre or gaussian; cauer needs the ladder form"},
      {[] {
         Request r = CoupledBandPassRequest(ResponseKind::kButterworth, 3, 0, "1e6", "1.1e6");
         r.loadOhms = 75;
         return r;
       }(),
       "--form coupled matches R0 at both ends"},
      {CoupledBandPassRequest(ResponseKind::kBessel, 5, 0, "100e6", "120e6"),
       "the coupled form cannot hold this pass band: a resonator's own capacitor would be negative at 18.2574 % "
       "relative bandwidth and order 5"},
      {[] {
         Request r = CoupledBandPassRequest(ResponseKind::kButterworth, 3, 0, "1e6", "1.1e6");
         r.form = BandPassForm::kLadder;
         r.resonatorHenry = 1e-6;
         return r;
       }(),
       "--resonator-l is for --form coupled"},
  };
  for (const auto& c : cases) {
    try {
      DesignFilter(c.request);
      ADD_FAILURE() << c.starts;
    } catch (const UsageError& refusal) {
      EXPECT_EQ(std::string(refusal.what()).rfind(c.starts, 0), 0u) << refusal.what();
    }
  }
}

}  // namespace
}  // namespace ladder::design
