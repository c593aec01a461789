// ladder-design, then ladder, then an independent analysis of the netlist:
// the transducer gain must be the ideal response of the approximation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <complex>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>

#include "tests/circuit_analysis.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

struct Filter {
  std::string filterClass;  // lowpass, highpass, bandpass, bandstop
  std::string response;     // butterworth, chebyshev, bessel
  int order;
  double rippleDb = 0;
  double loadOhms = 0;  // --load; 0: the design's own
  double stopbandDb = 0;  // inverse-chebyshev: Amin
};

const double kFc = 1e6, kF1 = 5e6, kF2 = 7e6;

std::string DesignCommand(const Filter& filter, const std::string& first) {
  std::string command = Built("ladder-design") + " " + filter.filterClass + " " + filter.response + " --order " +
                        std::to_string(filter.order) + " --first " + first + " --force";
  if (filter.rippleDb > 0) command += " --ripple " + std::to_string(filter.rippleDb);
  if (filter.loadOhms > 0) command += " --load " + std::to_string(filter.loadOhms);
  if (filter.stopbandDb > 0) command += " --stopband " + std::to_string(filter.stopbandDb);
  command += filter.filterClass == "lowpass" || filter.filterClass == "highpass" ? " --fc 1meg" : " --f1 5meg --f2 7meg";
  return command;
}

// The reverse Bessel polynomial scaled to 3 dB at 1 rad/s, derived here again.
std::vector<double> Bessel(int n) {
  std::vector<double> theta(n + 1);
  for (int k = 0; k <= n; ++k) {
    theta[k] = std::tgamma(2 * n - k + 1) / (std::pow(2, n - k) * std::tgamma(k + 1) * std::tgamma(n - k + 1));
  }
  const auto gain = [&](double w) {
    std::complex<double> value = 0;
    for (int k = n; k >= 0; --k) value = value * std::complex<double>(0, w) + theta[k];
    return std::norm(theta[0] / value);
  };
  double low = 0, high = 10;
  for (int i = 0; i < 200; ++i) (gain((low + high) / 2) > 0.5 ? low : high) = (low + high) / 2;
  for (int k = 0; k <= n; ++k) theta[k] *= std::pow(low, k);
  return theta;
}

// Papoulis' optimum-L polynomials L_n(t), t = w^2, as published (A. Papoulis,
// "Optimum filters with monotonic response", Proc. IRE 46, 1958; the table
// of Legendre filters in the filter handbooks), highest power first.
double OptimumL(int n, double t) {
  static const std::vector<std::vector<double>> kPublished = {
      {}, {1, 0}, {1, 0, 0}, {3, -3, 1, 0}, {6, -8, 3, 0, 0}, {20, -40, 28, -8, 1, 0},
  };
  if (n >= static_cast<int>(kPublished.size())) throw std::invalid_argument("no published L_n for this order");
  double value = 0;
  for (double c : kPublished[n]) value = value * t + c;
  return value;
}

// sum of x^k / k! for k up to n: exp(x) truncated.
double TruncatedExp(int n, double x) {
  double sum = 1, term = 1;
  for (int k = 1; k <= n; ++k) sum += (term *= x / k);
  return sum;
}

// The a that puts the truncated exp(a w^2) at 2 (3 dB) for w = 1.
double GaussianScale(int n) {
  double low = 0, high = 2;
  for (int i = 0; i < 200; ++i) (TruncatedExp(n, (low + high) / 2) < 2 ? low : high) = (low + high) / 2;
  return low;
}

// The flat loss of a free load R2 against the 50-ohm source, in dB (0 or
// below): at DC the ladder is its load, 4 R0 R2 / (R0 + R2)^2, and an
// even-order Chebyshev's ripple peaks lie 1 + eps^2 above its DC gain.
double FlatGainDb(const Filter& filter) {
  if (filter.loadOhms == 0) return 0;
  const double r = filter.loadOhms / 50;
  const double peak = filter.response == "chebyshev" && filter.order % 2 == 0 ? std::pow(10, filter.rippleDb / 10) : 1;
  return 10 * std::log10(4 * r / ((1 + r) * (1 + r)) * peak);
}

double IdealGainDb(const Filter& filter, double hz) {
  double w = 0;
  if (filter.filterClass == "lowpass") w = hz / kFc;
  if (filter.filterClass == "highpass") w = kFc / hz;
  if (filter.filterClass == "bandpass") w = (hz * hz - kF1 * kF2) / (hz * (kF2 - kF1));
  if (filter.filterClass == "bandstop") w = hz * (kF2 - kF1) / (kF1 * kF2 - hz * hz);
  w = std::abs(w);
  const int n = filter.order;
  if (filter.response == "butterworth") return -10 * std::log10(1 + std::pow(w, 2 * n));
  if (filter.response == "chebyshev") {
    const double e2 = std::pow(10, filter.rippleDb / 10) - 1;
    const double t = w <= 1 ? std::cos(n * std::acos(w)) : std::cosh(n * std::acosh(w));
    return -10 * std::log10(1 + e2 * t * t);
  }
  if (filter.response == "inverse-chebyshev") {
    // |S21|^2 = 1 / (1 + 1 / (e^2 T_n(ws/w)^2)), e^2 = 1 / (10^(Amin/10) - 1),
    // with T_n(ws) = 1/e for 3 dB at w = 1.
    const double e = 1 / std::sqrt(std::pow(10, filter.stopbandDb / 10) - 1);
    const double ws = std::cosh(std::acosh(1 / e) / n);
    if (n % 2 == 0) {
      // An even order's highest zero p moved to infinity: the classic
      // response at x^2 = p^2 w^2 / (p^2 - 1 + w^2), which keeps 0 and 1.
      const double p = ws / std::cos((n - 1) * std::numbers::pi / (2 * n));
      w = std::sqrt(p * p * w * w / (p * p - 1 + w * w));
    }
    const double x = ws / w;
    const double t = x <= 1 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(x));
    return -10 * std::log10(1 + 1 / (e * e * t * t));
  }
  if (filter.response == "legendre") return -10 * std::log10(1 + OptimumL(n, w * w));
  if (filter.response == "gaussian") return -10 * std::log10(TruncatedExp(n, GaussianScale(n) * w * w));
  const std::vector<double> b = Bessel(n);
  std::complex<double> value = 0;
  for (int k = n; k >= 0; --k) value = value * std::complex<double>(0, w) + b[k];
  return 10 * std::log10(std::norm(b[0] / value));
}

// (4 Rs / RL) |V(out)/V(1)|^2 of the netlist, in dB.
double TransducerGainDb(const Circuit& circuit, double hz) { return -TransducerLossDb(circuit, hz); }

void ExpectIdealResponse(const Filter& filter, const std::string& first) {
  const std::string what = filter.filterClass + " " + filter.response + " " + std::to_string(filter.order) + " " + first;
  SCOPED_TRACE(what);
  TempDir dir;
  const RunResult design = Shell(DesignCommand(filter, first));
  ASSERT_EQ(design.status, 0) << what << design.err;
  ASSERT_EQ(Shell(Built("ladder")).status, 0) << what;
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  double worst = 0;
  int compared = 0;
  for (int i = 0; i <= 1200; ++i) {
    const double hz = 1e4 * std::pow(10.0, 4.0 * i / 1200);  // 10 kHz to 100 MHz
    const double ideal = IdealGainDb(filter, hz) + FlatGainDb(filter);
    if (ideal < -60) continue;
    worst = std::max(worst, std::abs(TransducerGainDb(circuit, hz) - ideal));
    ++compared;
  }
  EXPECT_LT(worst, 0.01) << what;
  EXPECT_GT(compared, 100) << what;
  // The same checks as `ladder`: a well-formed ladder that uses every value.
  const RunResult check = Shell(Built("ladder-values") + " check");
  EXPECT_NE(check.out.find("every value is used"), std::string::npos) << what << check.out;
}

TEST(LadderDesign, EveryClassAndFirstArmGivesTheIdealResponse) {
  const Filter filters[] = {
      {"lowpass", "butterworth", 5},   {"lowpass", "chebyshev", 5, 0.5},  {"lowpass", "chebyshev", 4, 0.5},
      {"lowpass", "bessel", 4},        {"highpass", "butterworth", 5},    {"highpass", "chebyshev", 4, 1},
      {"highpass", "bessel", 3},       {"bandpass", "butterworth", 3},    {"bandpass", "chebyshev", 4, 0.5},
      {"bandpass", "bessel", 5},       {"bandstop", "butterworth", 4},    {"bandstop", "chebyshev", 3, 0.1},
      {"bandstop", "bessel", 4},       {"lowpass", "legendre", 5},        {"highpass", "legendre", 4},
      {"bandpass", "legendre", 3},     {"lowpass", "gaussian", 6},        {"bandstop", "gaussian", 3},
      {"lowpass", "inverse-chebyshev", 5, 0, 0, 40},   {"highpass", "inverse-chebyshev", 7, 0, 0, 60},
      {"bandpass", "inverse-chebyshev", 5, 0, 0, 50},  {"bandstop", "inverse-chebyshev", 3, 0, 0, 30},
      {"lowpass", "inverse-chebyshev", 6, 0, 0, 40},   {"bandstop", "inverse-chebyshev", 4, 0, 0, 30},
  };
  for (const Filter& filter : filters) {
    for (const char* first : {"series", "shunt"}) ExpectIdealResponse(filter, first);
  }
}

// Linear phase with equiripple error, by its definition on the netlist: the
// phase of S21 follows the printed delay to within the error up to the
// printed band edge, swinging to +e and -e alternately as many times as the
// order, and the loss is 3 dB at the cut-off, from its loss at DC.
TEST(LadderDesign, LinearPhaseFollowsItsDelayWithinTheErrorUpToItsEdge) {
  const struct {
    int order;
    double degrees;
    const char* first;
  } cases[] = {{3, 0.05, "shunt"}, {7, 0.05, "series"}, {10, 0.05, "shunt"}, {4, 0.5, "series"}, {9, 0.5, "shunt"},
               // Their phase lifts the gain above DC: the ladder ends in the load that gives it.
               {6, 1, "shunt"},     {4, 2, "series"},     {10, 5, "shunt"}};
  for (const auto& c : cases) {
    char request[160];
    std::snprintf(request, sizeof request, " lowpass linear-phase --order %d --phase-error %g --fc 1meg --first %s",
                  c.order, c.degrees, c.first);
    SCOPED_TRACE(request);
    TempDir dir;
    const RunResult design = Shell(Built("ladder-design") + request);
    ASSERT_EQ(design.status, 0) << design.err;
    ASSERT_EQ(Shell(Built("ladder")).status, 0);
    const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
    // A lift: the ladder loses it at DC, reaches full gain at the peak, and
    // its 3 dB are measured from DC.
    const size_t lifted = design.out.find("lifts the gain ");
    EXPECT_EQ(lifted != std::string::npos, c.degrees >= 1) << design.out;
    const double liftDb = lifted == std::string::npos ? 0 : std::stod(design.out.substr(lifted + 15));
    double peakDb = -1e9;
    for (int i = 0; i <= 20000; ++i) peakDb = std::max(peakDb, TransducerGainDb(circuit, kFc * i / 20000));
    EXPECT_NEAR(peakDb, 0, 1e-5);
    EXPECT_NEAR(TransducerGainDb(circuit, 1), -liftDb, 1e-5);
    EXPECT_NEAR(TransducerGainDb(circuit, kFc), -10 * std::log10(2.0) - liftDb, 0.001);

    const size_t at = design.out.find(" deg of a ");
    ASSERT_NE(at, std::string::npos) << design.out;
    std::istringstream figures(design.out.substr(at + 10));
    double nanoseconds = 0, edge = 0;
    std::string unit, delayWord, upWord, toWord, edgeUnit;
    figures >> nanoseconds >> unit >> delayWord >> upWord >> toWord >> edge >> edgeUnit;
    ASSERT_EQ(unit + delayWord + upWord + toWord + edgeUnit, "nsdelayuptoMHz") << design.out;
    const double seconds = nanoseconds * 1e-9, edgeHz = edge * 1e6;
    const double error = c.degrees * std::numbers::pi / 180;
    const auto phaseError = [&](double hz) {
      return std::arg(Transfer(circuit, hz) * std::polar(1.0, 2 * std::numbers::pi * hz * seconds));
    };
    constexpr int kSamples = 20000;
    constexpr double kAllowed = 0.001 * std::numbers::pi / 180;  // the printed digits' share
    const Swings swings = SwingsOf(phaseError, edgeHz, kSamples, error - kAllowed);
    EXPECT_LE(swings.largest, error + kAllowed);
    EXPECT_EQ(swings.reaching, c.order + 1) << "each of the order's swings, and the last to the edge";
    EXPECT_GT(std::abs(phaseError(edgeHz * 1.02)), error);
  }
}

// A free load keeps the response's shape below the flat loss of the mismatch.
TEST(LadderDesign, AFreeLoadKeepsTheShapeBelowTheFlatLoss) {
  const struct {
    Filter filter;
    const char* first;
  } cases[] = {
      {{"lowpass", "butterworth", 5, 0, 100}, "shunt"},  {{"lowpass", "butterworth", 5, 0, 25}, "series"},
      {{"lowpass", "butterworth", 4, 0, 25}, "shunt"},   {{"lowpass", "butterworth", 4, 0, 200}, "series"},
      {{"lowpass", "chebyshev", 5, 0.1, 75}, "shunt"},   {{"lowpass", "chebyshev", 4, 0.5, 150}, "series"},
      {{"lowpass", "chebyshev", 4, 0.5, 10}, "shunt"},   {{"highpass", "bessel", 5, 0, 600}, "shunt"},
      {{"bandpass", "butterworth", 3, 0, 75}, "series"}, {{"bandstop", "chebyshev", 3, 1, 30}, "shunt"},
      {{"lowpass", "butterworth", 12, 0, 1000}, "series"}, {{"lowpass", "legendre", 5, 0, 30}, "shunt"},
      {{"lowpass", "gaussian", 4, 0, 20}, "shunt"},
  };
  for (const auto& c : cases) ExpectIdealResponse(c.filter, c.first);
  // The note gives the mismatch, 10 log10((R0+R2)^2/(4 R0 R2)) = 1.9382 dB
  // for 50 and 12.5 ohm, and what an even order's ripple takes off it.
  TempDir dir;
  const RunResult run =
      Shell(Built("ladder-design") + " lowpass chebyshev --order 4 --ripple 0.1 --fc 1meg --load 12.5");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("flat loss 1.8382 dB: the mismatch of 50 ohm and 12.5 ohm, 1.9382 dB, less the 0.1 dB of "
                         "ripple that an even order has at DC; the ladder drives the load unmatched"),
            std::string::npos)
      << run.out;
}

// With a stop band and a free load, the order is the least that can end in
// the load: a Butterworth needs order 6 for 36 dB at twice its cut-off
// (10 log10(1 + 2^12) = 36.12 dB), but an even order that opens with a
// shunt arm takes only loads below R0, so into 300 ohm it is order 7, and
// 6 again when the ladder opens with a series arm.
TEST(LadderDesign, AFreeLoadWithAStopBandTakesTheLeastOrderThatEndsInIt) {
  TempDir dir;
  const double mismatchDb = 10 * std::log10(350.0 * 350.0 / (4 * 50 * 300));
  for (const auto& [first, order] : {std::pair{"shunt", 7}, std::pair{"series", 6}}) {
    const RunResult run = Shell(Built("ladder-design") + " lowpass butterworth --fc 1meg --fs 2meg --stopband 36 " +
                                "--load 300 --force --first " + first);
    ASSERT_EQ(run.status, 0) << first << ": " << run.err;
    EXPECT_NE(run.out.find(", order " + std::to_string(order) + "\n"), std::string::npos) << run.out;
    ASSERT_EQ(Shell(Built("ladder")).status, 0);
    const Circuit netlist = ParseNetlist(ReadFile("vysledek.cir"));
    EXPECT_LE(TransducerGainDb(netlist, 2e6), -36 - mismatchDb) << first;
    EXPECT_NEAR(TransducerGainDb(netlist, 1e6), -3.0103 - mismatchDb, 1e-3) << first;
  }
}

TEST(LadderDesign, AFreeLoadTheResponseCannotEndInIsRefusedWithWhatWorks) {
  TempDir dir;
  const std::string design = Built("ladder-design") + " lowpass ";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"chebyshev --order 4 --ripple 0.5 --fc 1meg --load 60",
       "an even-order chebyshev with 0.5 dB of ripple needs a load of at most 25.201 ohm or at least 99.203 ohm "
       "with a 50 ohm source; 60 ohm lies between"},
      {"butterworth --order 4 --fc 1meg --load 100",
       "a butterworth ladder of order 4 that opens with a shunt arm takes loads below the source's 50 ohm: "
       "--first series takes 100 ohm"},
      {"cauer --order 5 --ripple 0.5 --stopband 40 --fc 1meg --load 75",
       "--load is for the all-pole responses; cauer is equally terminated"},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(design + c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err, "ladder-design: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST(LadderDesign, InverseChebyshevRefusesWhatTheTrapLaddersCannotGive) {
  TempDir dir;
  const std::string design = Built("ladder-design") + " lowpass inverse-chebyshev --fc 1meg ";
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"--order 16 --stopband 40", 2, "inverse-chebyshev orders are 2 to 15"},
      {"--order 5 --stopband 40 --fs 2meg", 2,
       "inverse-chebyshev takes --stopband and two of --order, --fc (the 3 dB point) and --fs"},
      {"--order 7 --stopband 30", 1,
       "no order of the transmission zeros gives a ladder of positive elements at 30 dB: the zeros crowd the pass "
       "band; at order 7 the least stop band that gives one is 42 dB: ask for that much (--stopband) or a lower order"},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(design + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.err, "ladder-design: " + c.message + "\n");
  }
  // The suggestion holds.
  EXPECT_EQ(Shell(design + "--order 7 --stopband 42").status, 0);
  EXPECT_TRUE(FileExists("civk.dat"));
}

// Where the synthesis runs out of digits (transmission zeros crowding the
// band edge, or lying so far out that the ladder's end is lost in the
// rounding) the refusal names the request and a stop band the synthesis
// carries out, and asking for that one gives a ladder.
TEST(LadderDesign, ARequestBeyondTheSynthesisIsToldAStopBandWithinIt) {
  TempDir dir;
  const std::string design = Built("ladder-design") + " lowpass ";
  const std::string beyond = " lies beyond the digits of the synthesis; at order ";
  const struct {
    std::string request, message, within;
  } cases[] = {
      {"cauer --order 8 --ripple 0.1 --stopband 999",
       "cauer of order 8 with 0.1 dB of ripple at selectivity 685248" + beyond +
           "8 and this ripple a stop band of 916 dB is within the synthesis's digits: ask for that much (--stopband) or less",
       "cauer --order 8 --ripple 0.1 --stopband 916"},
      {"cauer --order 11 --ripple 0.1 --stopband 1.0001",
       "cauer of order 11 with 0.1 dB of ripple at selectivity 1.00000000525" + beyond +
           "11 and this ripple a stop band of 17.24 dB is within the synthesis's digits: ask for that much (--stopband) or more, or a "
           "lower order",
       "cauer --order 11 --ripple 0.1 --stopband 17.24"},
      {"inverse-chebyshev --order 12 --stopband 999",
       "inverse-chebyshev of order 12 with 999 dB of stop band" + beyond +
           "12 a stop band of 855 dB is within the synthesis's digits: ask for that much (--stopband) or less",
       "inverse-chebyshev --order 12 --stopband 855"},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(design + c.request + " --fc 1meg");
    EXPECT_EQ(run.status, 1) << c.request;
    EXPECT_FALSE(FileExists("civk.dat")) << c.request;
    std::string within = c.within;
    if (WindowsBuild()) {
      // Where the digits run out depends on the arithmetic (Boost's there,
      // MPFR's here), so the figure may differ: the one offered must hold.
      const std::regex offered(R"(stop band (of|that gives one is) ([0-9.]+) dB)");
      std::smatch figure;
      ASSERT_TRUE(std::regex_search(run.err, figure, offered)) << run.err;
      within = std::regex_replace(c.within, std::regex("--stopband [0-9.]+"), "--stopband " + figure[2].str());
    } else {
      EXPECT_EQ(run.err, "ladder-design: " + c.message + "\n") << c.request;
    }
    const RunResult ran = Shell(design + within + " --fc 1meg -C within --force");
    EXPECT_EQ(ran.status, 0) << within << ran.err;
    EXPECT_TRUE(FileExists("within/civk.dat")) << within;
  }
}

TEST(LadderDesign, EvenOrderChebyshevTakesTheTheoreticalLoad) {
  TempDir dir;
  // 0.5 dB, n = 4: g5 = coth^2(beta/4) = 1.9841; the last arm is a series
  // inductor with a shunt arm first, so the load is 50 / 1.9841.
  ASSERT_EQ(Shell(Built("ladder-design") + " lowpass chebyshev --order 4 --ripple 0.5 --fc 1meg").status, 0);
  const RunResult decoded = Shell(Built("ladder-values") + " decode odp.dat");
  const double beta = std::log(1 / std::tanh(0.5 / (40 / std::log(10.0))));
  const double g5 = std::pow(1 / std::tanh(beta / 4), 2);
  ASSERT_NEAR(g5, 1.9841, 5e-5);
  ASSERT_EQ(decoded.out.substr(0, 20), "1\t 5.0000000000E+01\n");
  EXPECT_NEAR(std::stod(decoded.out.substr(22)), 50 / g5, 1e-6);
}

// --load alone on an even-order chebyshev: the impedance-transforming
// low-pass. Its ripple is the mismatch of 50 and 12.5 ohm, 10 log10((1 +
// r)^2 / 4r) = 1.9382 dB; the netlist loses exactly that at DC and no more
// in its pass band, and matches the two (full gain) where T4 is 0, at
// cos(pi/8) and cos(3pi/8) of the cut-off. An odd order cannot, and says why.
TEST(LadderDesign, TheImpedanceTransformingChebyshevMatchesItsTerminations) {
  TempDir dir;
  const RunResult design = Shell(Built("ladder-design") + " lowpass chebyshev --order 4 --fc 1meg --load 12.5");
  ASSERT_EQ(design.status, 0) << design.err;
  const double mismatchDb = 10 * std::log10(1.25 * 1.25 / (4 * 0.25));
  EXPECT_NE(design.out.find("ripple 1.9382 dB"), std::string::npos) << design.out;
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  EXPECT_NEAR(TransducerGainDb(circuit, 1), -mismatchDb, 1e-6);
  double worst = 0;
  for (int i = 1; i <= 10000; ++i) worst = std::min(worst, TransducerGainDb(circuit, kFc * i / 10000));
  EXPECT_NEAR(worst, -mismatchDb, 1e-4);
  for (double x : {std::cos(std::numbers::pi / 8), std::cos(3 * std::numbers::pi / 8)}) {
    EXPECT_NEAR(TransducerGainDb(circuit, kFc * x), 0, 1e-6) << x;
  }
  const RunResult odd = Shell(Built("ladder-design") + " lowpass chebyshev --order 5 --fc 1meg --load 12.5 --force");
  EXPECT_EQ(odd.status, 2);
  EXPECT_EQ(odd.err, "ladder-design: an odd-order chebyshev passes DC without loss, so it cannot match 50 ohm to "
                     "12.5 ohm: take an even order, or give --ripple for a ladder into the unmatched load\n");
}

TEST(LadderDesign, RoundsToE24AndReportsTheDeviationTheNetlistShows) {
  TempDir dir;
  const std::string base = Built("ladder-design") + " bandpass butterworth --order 3 --f1 5meg --f2 7meg";
  ASSERT_EQ(Shell(base).status, 0);
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  const Circuit exact = ParseNetlist(ReadFile("vysledek.cir"));
  const RunResult rounded = Shell(base + " --series E24 --force");
  ASSERT_EQ(rounded.status, 0) << rounded.err;
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  const std::set<std::string> e24 = {"10", "11", "12", "13", "15", "16", "18", "20", "22", "24", "27", "30",
                                     "33", "36", "39", "43", "47", "51", "56", "62", "68", "75", "82", "91"};
  for (const Element& e : circuit.elements) {
    if (e.kind == 'R') continue;
    char mantissa[32];
    std::snprintf(mantissa, sizeof mantissa, "%.1e", e.value);
    EXPECT_TRUE(e24.count(std::string(1, mantissa[0]) + mantissa[2])) << e.value;
    EXPECT_NEAR(e.value / std::stod(mantissa), 1, 1e-7) << e.value;
  }
  double worst = 0;
  for (int i = 0; i < 2000; ++i) {
    const double hz = 5e6 * std::pow(7.0 / 5.0, i / 1999.0);
    worst = std::max(worst, std::abs(TransducerGainDb(circuit, hz) - TransducerGainDb(exact, hz)));
  }
  const std::string prefix = "the gain departs from the exact design by at most ";
  const size_t at = rounded.out.find(prefix);
  ASSERT_NE(at, std::string::npos) << rounded.out;
  EXPECT_NEAR(std::stod(rounded.out.substr(at + prefix.size())), worst, 0.01);
}

TEST(LadderDesign, RefusesToReplaceValueFilesAndBadRequests) {
  TempDir dir;
  WriteFile("odp.dat", "mine");
  RunResult run = Shell(Built("ladder-design") + " lowpass butterworth --order 3 --fc 1meg");
  EXPECT_EQ(run.status, 1);
  // The folder in the system's own form: .\odp.dat is what a Windows user reads.
  EXPECT_EQ(run.err, std::string("ladder-design: ") + (WindowsBuild() ? ".\\" : "./") +
                         "odp.dat exists; --force replaces the value files\n");
  EXPECT_EQ(ReadFile("odp.dat"), "mine");
  EXPECT_FALSE(FileExists("civk.dat"));
  EXPECT_EQ(Shell(Built("ladder-design") + " lowpass chebyshev --order 3 --fc 1meg").status, 2);
  EXPECT_EQ(Shell(Built("ladder-design") + " lowpass bessel --order 11 --fc 1meg").status, 2);
  EXPECT_EQ(Shell(Built("ladder-design") + " bandpass butterworth --order 3 --f1 7meg --f2 5meg").status, 2);
  EXPECT_EQ(Shell(Built("ladder-design") + " notch butterworth --order 3").status, 2);
  run = Shell(Built("ladder-design") + " lowpass butterworth --order 3 --fc 200meg -C sub/dir");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ladder-design: warning: 200 MHz lies outside the netlist's own sweep, 5 Hz to 100 MHz; ladder-sim sweeps around the filter\n");
  EXPECT_TRUE(FileExists("sub/dir/odp.dat"));
  EXPECT_EQ(Shell(Built("ladder-design") + " --help").status, 0);
}

// Numbers of every kind are read one way: a refusal quotes what was typed,
// and the same mistake ends with the same status whatever its size.
// Every all-pole response computes the least order that reaches a stop
// band: Butterworth and Chebyshev as their textbook formulas give it,
// n >= acosh-or-log of the loss ratio over that of the selectivity; the
// others by the tests' own analysis of the netlists of that order and the
// one below, which must and must not reach the stop band at its edge.
TEST(LadderDesign, EveryResponseComputesTheLeastOrderForAStopBand) {
  TempDir dir;
  const auto orderOf = [](const std::string& out) {
    const size_t at = out.find(", order ");
    return at == std::string::npos ? 0 : std::stoi(out.substr(at + 8));
  };
  const double lossRatio = std::pow(10, 40 / 10.0) - 1;
  const struct {
    const char* request;
    int textbook;  // 0 where no closed form
    double stopEdge;
  } cases[] = {
      {"lowpass butterworth --fc 1meg --fs 2meg --stopband 40",
       static_cast<int>(std::ceil(std::log10(lossRatio) / (2 * std::log10(2)))), 2e6},
      {"lowpass chebyshev --ripple 0.5 --fc 1meg --fs 2meg --stopband 40",
       static_cast<int>(std::ceil(std::acosh(std::sqrt(lossRatio / (std::pow(10, 0.05) - 1))) / std::acosh(2))), 2e6},
      {"highpass butterworth --fc 1meg --fs 400k --stopband 40",
       static_cast<int>(std::ceil(std::log10(lossRatio) / (2 * std::log10(2.5)))), 4e5},
      {"lowpass bessel --fc 1meg --fs 4meg --stopband 40", 0, 4e6},
      {"lowpass legendre --fc 1meg --fs 2meg --stopband 40", 0, 2e6},
      {"lowpass gaussian --fc 1meg --fs 5meg --stopband 40", 0, 5e6},
      {"lowpass linear-phase --phase-error 0.5 --fc 1meg --fs 4meg --stopband 40", 0, 4e6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const RunResult run = Shell(Built("ladder-design") + " " + c.request + " --force");
    ASSERT_EQ(run.status, 0) << run.err;
    const int order = orderOf(run.out);
    ASSERT_GT(order, 0) << run.out;
    if (c.textbook > 0) {
      EXPECT_EQ(order, c.textbook);
    }
    ASSERT_EQ(Shell(Built("ladder")).status, 0);
    EXPECT_LE(TransducerGainDb(ParseNetlist(ReadFile("vysledek.cir")), c.stopEdge), -40) << order;
    if (order == 1) continue;
    std::string lower = c.request;
    lower.replace(lower.find(" --stopband 40"), 14, "");
    lower.replace(lower.find(" --fs "), lower.find(" ", lower.find(" --fs ") + 6) - lower.find(" --fs "), "");
    ASSERT_EQ(Shell(Built("ladder-design") + " " + lower + " --order " + std::to_string(order - 1) + " --force && " +
                    Built("ladder")).status, 0);
    EXPECT_GT(TransducerGainDb(ParseNetlist(ReadFile("vysledek.cir")), c.stopEdge), -40) << order - 1;
  }
  const RunResult none = Shell(Built("ladder-design") + " lowpass gaussian --fc 1meg --fs 1.1meg --stopband 90");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "ladder-design: that needs an order above 10, the largest gaussian takes: ask for less stop-band "
                      "loss (--stopband) or a wider transition band\n");
}

// A band inverse Chebyshev computes its order from its stop-band edges as
// the textbook formula gives it, n >= acosh(sqrt(10^(Amin/10) - 1)) /
// acosh(Ws), Ws the prototype frequency of the nearer edge (the 3 dB point
// at 1), rounded up to odd for a band-pass; the netlist of that order loses Amin at both edges, and the one of
// the order below that the class takes does not at the nearer one.
TEST(LadderDesign, BandInverseChebyshevComputesItsOrderFromItsStopBandEdges) {
  TempDir dir;
  const struct {
    const char* request;
    double f1, f2, fs1, fs2, stopbandDb;
    bool bandStop;
  } cases[] = {
      {"bandpass inverse-chebyshev --f1 1meg --f2 1.2meg --fs1 800k --fs2 1.5meg --stopband 40", 1e6, 1.2e6, 8e5, 1.5e6,
       40, false},
      // 3.32 by the formula: order 4, which a band-pass trap ladder cannot take.
      {"bandpass inverse-chebyshev --f1 1meg --f2 1.2meg --fs1 900k --fs2 1.3meg --stopband 30", 1e6, 1.2e6, 9e5, 1.3e6,
       30, false},
      {"bandstop inverse-chebyshev --f1 1meg --f2 1.5meg --fs1 1.1meg --fs2 1.35meg --stopband 30", 1e6, 1.5e6, 1.1e6,
       1.35e6, 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const double f0Squared = c.f1 * c.f2, width = c.f2 - c.f1;
    const auto prototype = [&](double hz) {
      return std::abs(c.bandStop ? hz * width / (f0Squared - hz * hz) : (hz * hz - f0Squared) / (hz * width));
    };
    const double ws = std::min(prototype(c.fs1), prototype(c.fs2));
    int textbook =
        static_cast<int>(std::ceil(std::acosh(std::sqrt(std::pow(10, c.stopbandDb / 10) - 1)) / std::acosh(ws)));
    if (!c.bandStop && textbook % 2 == 0) ++textbook;
    const RunResult run = Shell(Built("ladder-design") + " " + c.request + " --force");
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t at = run.out.find(", order ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const int order = std::stoi(run.out.substr(at + 8));
    EXPECT_EQ(order, textbook);
    ASSERT_EQ(Shell(Built("ladder")).status, 0);
    const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
    EXPECT_LE(TransducerGainDb(circuit, c.fs1), -c.stopbandDb + 0.01);
    EXPECT_LE(TransducerGainDb(circuit, c.fs2), -c.stopbandDb + 0.01);
    std::string lower = c.request;
    lower = lower.substr(0, lower.find(" --fs1")) + lower.substr(lower.find(" --stopband"));
    // The order below that the class takes: a band-pass trap ladder is of odd order.
    const int below = order - (c.bandStop ? 1 : 2);
    if (below < 2) continue;  // the least order there is
    ASSERT_EQ(Shell(Built("ladder-design") + " " + lower + " --order " + std::to_string(below) + " --force && " +
                    Built("ladder")).status, 0);
    const double nearer = prototype(c.fs1) < prototype(c.fs2) ? c.fs1 : c.fs2;
    EXPECT_GT(TransducerGainDb(ParseNetlist(ReadFile("vysledek.cir")), nearer), -c.stopbandDb);
  }
}

TEST(LadderDesign, RefusesNumbersAsTyped) {
  TempDir dir;
  const std::string design = Built("ladder-design") + " -C out ";
  const std::string lowpass = "lowpass chebyshev --fc 1meg ";
  const std::string coupled = "bandpass butterworth --order 3 --f1 10meg --f2 10.5meg --form coupled --resonator-l";
  const std::string help = "\nTry 'ladder-design --help' for more information.\n";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {lowpass + "--order 0x5 --ripple 1", "ladder-design: --order: \"0x5\": unknown letters \"x5\" after the number; write a number as 1, 0.5 or 2.5e3" + help},
      {lowpass + "--order 5.5 --ripple 1", "ladder-design: --order: \"5.5\": not a whole number" + help},
      {lowpass + "--order -1 --ripple 1", "ladder-design: --order: \"-1\": must be 1 or more" + help},
      {lowpass + "--order 0 --ripple 1", "ladder-design: --order: \"0\": must be 1 or more" + help},
      {lowpass + "--order 5 --ripple 1e300", "ladder-design: --ripple: \"1e300\": more than 100 dB of ripple leaves no pass band" + help},
      {lowpass + "--order 5 --ripple 1e100000", "ladder-design: --ripple: \"1e100000\": beyond the range of numbers (about 1.8e308)" + help},
      {lowpass + "--order 5 --ripple 1e100001", "ladder-design: --ripple: \"1e100001\": beyond the range of numbers (about 1.8e308)" + help},
      // No coil of 0 H or less resonates: refused once the line is parsed.
      {coupled + " -1", "ladder-design: --resonator-l: \"-1\": an inductance must be above 0 H\n"},
      {coupled + " 0", "ladder-design: --resonator-l: \"0\": an inductance must be above 0 H\n"},
      {coupled + " -0", "ladder-design: --resonator-l: \"-0\": an inductance must be above 0 H\n"},
      {coupled + "=-4.7uH", "ladder-design: --resonator-l: \"-4.7uH\": an inductance must be above 0 H\n"},
      // A bare M is milli to SPICE and mega to people, for a resistance as for a frequency.
      {lowpass + "--order 5 --ripple 1 --r 10M",
       "ladder-design: --r: \"10M\": ambiguous, since SPICE reads a bare M or m as milli: write 10meg or 10Mohm (or "
       "10mohm for milliohms)" + help},
      {lowpass + "--order 5 --ripple 1 --load 2m",
       "ladder-design: --load: \"2m\": ambiguous, since SPICE reads a bare M or m as milli: write 2meg or 2Mohm (or "
       "2mohm for milliohms)" + help},
      {lowpass + "--ripple 1 --order 1e9",
       "ladder-design: --order: \"1e9\": beyond the range of whole numbers the tools take, -999999999 to 999999999" + help},
      // An option left without its value is named with what it takes, not the word it would have swallowed.
      {lowpass + "--order --ripple 1", "ladder-design: --order needs a value: a whole number, 1 or more" + help},
      {lowpass + "--ripple 1 --order", "ladder-design: --order needs a value: a whole number, 1 or more" + help},
      {lowpass + "--order 5 --ripple=", "ladder-design: --ripple needs a value: write decibels as 0.5, 0.5dB or 6e1" + help},
      {lowpass + "--order 5 --ripple 1 -C", "ladder-design: -C needs a value: a path" + help},
      {lowpass + "--order 5 --ripple 1 --first", "ladder-design: --first needs a value: one of series or shunt" + help},
      {lowpass + "--order 5 --ripple 1 --edge-tolerance", "ladder-design: --edge-tolerance needs a value: a share in per cent, as 1%" + help},
      {lowpass + "--order 5 --ripple 1 --order 3", "ladder-design: --order is given more than once: give it once" + help},
      {lowpass + "--order 5 --ripple 1 --series E7",
       "ladder-design: --series: \"E7\": not one of E6, E12, E24, E48, E96 or E192" + help},
      {"lowpass", "ladder-design: RESPONSE is required: one of butterworth, chebyshev, bessel, legendre, gaussian, "
                  "linear-phase, inverse-chebyshev or cauer" + help},
      {"", "ladder-design: CLASS is required: one of lowpass, highpass, bandpass or bandstop" + help},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(design + c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err, c.message) << c.arguments;
    EXPECT_FALSE(FileExists("out")) << c.arguments;
  }
  // A whole number is a number like any other: 5.0 and 05 are 5.
  for (const char* order : {"5.0", "05", "5e0"}) {
    const RunResult run = Shell(design + lowpass + "--ripple 1 --force --order " + order);
    EXPECT_EQ(run.status, 0) << order << run.err;
    EXPECT_NE(run.out.find("order 5"), std::string::npos) << order;
  }
  const RunResult coil = Shell(design + coupled + " 1u --force");
  EXPECT_EQ(coil.status, 0) << coil.err;
  EXPECT_NE(coil.out.find("coupled resonators: 3 of 1uH,"), std::string::npos) << coil.out;
}

// Every designed example's value files and netlist come back byte for byte
// from its request.
TEST(LadderDesign, RegeneratesEveryDesignedExample) {
  std::istringstream list(ReadFile(Source("scripts/designed-examples.txt")));
  int designed = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::string name = line.substr(0, line.find(' '));
    const std::string request = line.substr(name.size());
    TempDir dir;
    const RunResult run = Shell(Built("ladder-design") + request + " && " + Built("ladder"));
    ASSERT_EQ(run.status, 0) << name << "\n" << run.err;
    for (const char* file : {"civk.dat", "kond.dat", "volby.dat", "odp.dat", "vysledek.cir"}) {
      EXPECT_EQ(ReadFile(file), ReadFile(Source("examples/" + name + "/" + file))) << name << "/" << file;
    }
    // The design record too, the same on every platform: its figures are
    // given to digits that the platforms' arithmetic agrees in.
    EXPECT_EQ(ReadFile("ladder-design.json"), ReadFile(Source("examples/" + name + "/ladder-design.json"))) << name;
    ++designed;
  }
  EXPECT_EQ(designed, 9) << "scripts/designed-examples.txt was not read whole";
}

// --json gives the design as written: each element with the nodes and value
// of its netlist line, the verified figures, the files. Python's json module
// reads it, one fact a line.
TEST(LadderDesign, JsonShowsTheLadderAsTheNetlistHasIt) {
  TempDir dir;
  const RunResult run = Shell(Built("ladder-design") +
                              " bandpass cauer --order 3 --ripple 0.5 --stopband 30 --f1 5meg --f2 7meg --json -C f");
  ASSERT_EQ(run.status, 0) << run.err;
  WriteFile("design.json", run.out);
  const RunResult facts = Shell(
      "python3 -c 'import json; d = json.load(open(\"design.json\"))\n"
      "for e in d[\"elements\"]: print(e[\"name\"][0], e[\"nodes\"][0], e[\"nodes\"][1], repr(e[\"value\"]), e[\"unit\"])\n"
      "v = d[\"verified\"]\n"
      "print(d[\"request\"][\"response\"], d[\"request\"][\"band\"][\"f1_hz\"], d[\"output_node\"], len(d[\"files\"]))\n"
      "print(v[\"pass_band\"][\"loss_db\"], v[\"stop_band\"][\"least_loss_db\"], len(v[\"stop_band\"][\"from_hz\"]))\n"
      "r = json.load(open(\"f/ladder-design.json\"))\n"
      "print(d[\"schema\"], d[\"order\"], r[\"value_files_digest\"] == d[\"value_files_digest\"], r[\"files\"])'");
  ASSERT_EQ(facts.status, 0) << facts.err;
  ASSERT_EQ(Shell("cd f && " + Built("ladder")).status, 0);
  const Circuit circuit = ParseNetlist(ReadFile("f/vysledek.cir"));
  std::istringstream lines(facts.out);
  for (const Element& e : circuit.elements) {
    if (e.kind == 'R') continue;
    char kind = 0;
    int a = 0, b = 0;
    double value = 0;
    std::string unit;
    ASSERT_TRUE(lines >> kind >> a >> b >> value >> unit) << facts.out;
    EXPECT_EQ(kind, e.kind);
    EXPECT_EQ(a, e.a);
    EXPECT_EQ(b, e.b);
    EXPECT_NEAR(value, e.value, 1e-7 * e.value);
    EXPECT_EQ(unit, e.kind == 'L' ? "H" : "F");
  }
  std::string response;
  double f1 = 0, passDb = 0, stopDb = 0;
  int outputNode = 0, files = 0, stopEdges = 0;
  ASSERT_TRUE(lines >> response >> f1 >> outputNode >> files >> passDb >> stopDb >> stopEdges) << facts.out;
  EXPECT_EQ(response, "cauer");
  EXPECT_EQ(f1, 5e6);
  EXPECT_EQ(outputNode, circuit.outputNode);
  EXPECT_EQ(files, 5);  // the value files and the design record
  EXPECT_NEAR(passDb, 0.5, 0.001);
  EXPECT_GE(stopDb, 30 - 0.01);
  EXPECT_EQ(stopEdges, 2);
  // The record beside the value files is the same design, naming its files by their own names.
  std::string rest;
  std::getline(lines, rest);
  std::getline(lines, rest);
  EXPECT_EQ(rest, "ladder-design/1 3 True ['civk.dat', 'kond.dat', 'odp.dat', 'volby.dat']");
}

// Values no real part gives are named, and nothing is refused for them; a
// first arm that needs fewer coils is pointed out.
TEST(LadderDesign, WarnsOfValuesNoPartGives) {
  TempDir dir;
  const RunResult run = Shell(Built("ladder-design") + " lowpass butterworth --order 5 --fc 1GHz --first series");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "ladder-design: warning: L1 = 4.9182nH lies below 10nH, where the part's own leads and the board's strays rival it\n"
            "ladder-design: warning: L3 = 4.9182nH lies below 10nH, where the part's own leads and the board's strays rival it\n"
            "ladder-design: warning: 1 GHz lies outside the netlist's own sweep, 5 Hz to 100 MHz; ladder-sim sweeps around the filter\n");
  EXPECT_NE(run.out.find("--first shunt gives the same response with 2 coils instead of 3\n"), std::string::npos);
  const RunResult low = Shell(Built("ladder-design") + " lowpass chebyshev --order 3 --ripple 0.5 --fc 2 --force");
  ASSERT_EQ(low.status, 0);
  // g2 = 1.0967 for 0.5 dB, n = 3: L = g2 R / (2 pi f) = 4.3636 H.
  EXPECT_NE(low.err.find("warning: L1 = 4.3636H lies above 1H, where core losses and winding capacitance spoil the "
                         "response\n"),
            std::string::npos)
      << low.err;
}

// Names are UTF-8 and an absolute path is a path on every platform, not an
// option; the set written there is the one ladder reads.
// An output folder that cannot be used is named, with the system's own
// cause where the system refuses it (as the user nobody when the tests run
// as root, whom no permission binds), before the design: nothing is shown
// and nothing written, no folder made.
TEST(LadderDesign, AFolderItCannotMakeIsNamedWithTheSystemsCause) {
  if (WindowsBuild()) GTEST_SKIP() << "POSIX permissions";
  TempDir dir;
  const bool root = geteuid() == 0;
  if (root) chmod(".", 0777);
  const std::string asUser = AsUnprivilegedUser();
  std::filesystem::create_directory("shut");
  chmod("shut", 0555);
  WriteFile("plain", "");
  std::filesystem::create_directory("open");
  chmod("open", 0777);
  // Each found before the design: nothing shown, no folder made.
  const struct {
    const char* outputs;
    int status;
    const char* err;
  } cases[] = {
      {"-C shut/sub", 1, "ladder-design: shut/sub: cannot make the directory: Permission denied\n"},
      {"-C shut", 1, "ladder-design: shut: cannot create a file in it: Permission denied\n"},
      {"-C plain/sub", 2, "ladder-design: -C plain/sub: plain is not a directory\n"},
      {"-C open/new --kicad sub/k.kicad_sch", 2, "ladder-design: sub/k.kicad_sch: there is no directory sub\n"},
      {"-C open/new --schematic nodir/s.svg", 2, "ladder-design: nodir/s.svg: there is no directory nodir\n"},
      {"-C open/new --kicad shut/k.kicad_sch", 1,
       "ladder-design: shut/k.kicad_sch: cannot create a file beside it: Permission denied\n"},
      {"-C open/new --kicad /proc/k.kicad_sch", 1,
       "ladder-design: /proc/k.kicad_sch: cannot create a file beside it: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputs);
    const RunResult run = Shell(asUser + Built("ladder-design") + " lowpass butterworth --order 3 --fc 1meg " + c.outputs);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty("shut"));
  EXPECT_TRUE(std::filesystem::is_empty("open"));
  // Beside the value files in the folder -C makes, a drawing is written;
  // the last line names every file of the set.
  const RunResult beside = Shell(asUser + Built("ladder-design") +
                                 " lowpass butterworth --order 3 --fc 1meg -C open/new/lp --kicad open/new/lp/k.kicad_sch "
                                 "--schematic open/s.svg");
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(Line(beside.out, "wrote "),
            "wrote open/new/lp/{civk,kond,volby,odp}.dat, ladder-design.json, open/s.svg and open/new/lp/k.kicad_sch");
  chmod("shut", 0755);
}

// A run that made -C's folders and then failed to put its set there takes
// them away again, the one it found left as it was: an I/O error at each
// call that writes, flushes, closes or renames.
TEST(LadderDesign, AFailedRunLeavesNoFolderOfItsOwn) {
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  std::filesystem::create_directory("kept");
  const std::string design = Built("ladder-design") +
                             " lowpass butterworth --order 3 --fc 1meg -C kept/new/lp --kicad kept/new/lp/k.kicad_sch";
  int failed = 0;
  for (const std::string call : {"write", "fsync", "close", "rename", "link"}) {
    // The loader's own closes come before the program's.
    const int loaders = call == "close" ? SystemCallsOf(Built("ladder-design") + " --version", call) : 0;
    const int calls = SystemCallsOf(design, call);
    for (int when = loaders + 1; when <= calls; ++when) {
      SCOPED_TRACE(call + " at call " + std::to_string(when) + " of " + std::to_string(calls));
      std::filesystem::remove_all("kept/new");
      const RunResult run = Shell("strace -f -o /dev/null -e inject=" + call + ":error=EIO:when=" + std::to_string(when) +
                                  " " + design + " >/dev/null");
      if (run.status == 0) continue;
      ++failed;
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_TRUE(std::filesystem::is_empty("kept")) << run.err;
    }
  }
  EXPECT_GT(failed, 0);
}

TEST(LadderDesign, WritesIntoAnyDirectoryNameAndLadderReadsIt) {
  TempDir dir;
  const std::string folder = dir.Path() + "/propust-\u0159";  // ř
  const RunResult run = Shell(Built("ladder-design") + " lowpass butterworth --order 5 --fc 1meg -C '" + folder + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote " + folder + "/{civk,kond,volby,odp}.dat"), std::string::npos) << run.out;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << "the name was changed on the way";
  ASSERT_EQ(Shell("cd '" + folder + "' && " + Built("ladder")).status, 0);
  EXPECT_EQ(ReadFile(folder + "/vysledek.cir"), ReadFile(Source("examples/lowpass-butterworth5-shunt/vysledek.cir")));
}

// The Windows designer computes in other multiprecision arithmetic and on
// another C library, yet writes the same value files and design record,
// and says the same, as this tree's: for every response and class, a
// stop band's order, standard parts and the coupled form's tuning.
TEST(LadderDesign, TheWindowsDesignerWritesWhatThisTreesWrites) {
  if (!WindowsBuild()) GTEST_SKIP() << "for the Windows build (LADDER_TEST_WINDOWS_BUILD)";
  const std::vector<std::string> requests = {
      "lowpass butterworth --order 20 --fc 1meg",
      "lowpass chebyshev --order 6 --ripple 0.1 --fc 10meg --r 75",
      "highpass bessel --order 7 --fc 100k --first series",
      "bandpass legendre --order 5 --f1 4meg --f2 6meg",
      "bandstop gaussian --order 4 --f1 900k --f2 1.1meg",
      "lowpass linear-phase --order 9 --phase-error 0.05 --fc 1meg",
      "lowpass inverse-chebyshev --order 7 --stopband 60 --fc 1meg",
      "bandpass cauer --ripple 0.5 --stopband 50 --f1 5meg --f2 7meg --fs1 4.5meg --fs2 7.8meg",
      "lowpass cauer --order 8 --ripple 0.5 --stopband 50 --fc 1meg --modified b",
      "lowpass chebyshev --ripple 0.5 --stopband 60 --fc 1meg --fs 1.5meg --load 300",
      "lowpass cauer --ripple 0.1 --stopband 80 --fc 20k --fs 24k --r 600 --series E12 --pairs",
      "bandpass chebyshev --order 5 --ripple 0.5 --f1 9.95meg --f2 10.05meg --form coupled",
      "bandpass butterworth --order 6 --f1 1meg --f2 1.05meg --form coupled",
  };
  TempDir dir;
  for (const std::string& request : requests) {
    const RunResult here = Shell(BuiltHere("ladder-design") + " " + request + " -C here");
    const RunResult windows = Shell(Built("ladder-design") + " " + request + " -C windows");
    ASSERT_EQ(here.status, 0) << request << "\n" << here.err;
    EXPECT_EQ(windows.status, 0) << request << "\n" << windows.err;
    // The one difference: each names the folder it wrote in its own form.
    std::string said = windows.out;
    const size_t written = said.find("windows\\{");
    if (written != std::string::npos) said.replace(written, 9, "here/{");
    EXPECT_EQ(said, here.out) << request;
    for (const char* file : {"civk.dat", "kond.dat", "volby.dat", "odp.dat", "ladder-design.json"}) {
      EXPECT_EQ(ReadFile(std::string("windows/") + file), ReadFile(std::string("here/") + file))
          << request << ": " << file;
    }
    std::filesystem::remove_all("here");
    std::filesystem::remove_all("windows");
  }
}

}  // namespace
}  // namespace ladder::testing

namespace ladder::testing {
namespace {

// Every element of the summary's table, by its name and value, is drawn
// with that label; so are the two terminations. The drawing is one SVG
// document, written with the value files and never over a file unasked.
TEST(LadderDesign, TheSchematicShowsEveryElementWithItsValue) {
  for (const char* request : {"lowpass cauer --order 5 --ripple 0.5 --stopband 50 --fc 1meg",
                              "bandstop butterworth --order 3 --f1 4meg --f2 6meg --first series",
                              "bandpass chebyshev --order 4 --ripple 0.2 --f1 10meg --f2 10.5meg --form coupled"}) {
    SCOPED_TRACE(request);
    TempDir dir;
    const RunResult run = Shell(Built("ladder-design") + " " + request + " --schematic ladder.svg");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svg = ReadFile("ladder.svg");
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    std::istringstream lines(run.out);
    int elements = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name, a, b, arm, value;
      if (!(words >> name >> a >> b >> arm >> value) || (name[0] != 'L' && name[0] != 'C') || arm == "arm") continue;
      ++elements;
      EXPECT_NE(svg.find(">" + name + "</text>"), std::string::npos) << name;
      if (value != "0H") {
        EXPECT_NE(svg.find(">" + value + "</text>"), std::string::npos) << name << " " << value;
      }
    }
    EXPECT_GE(elements, 5);
    EXPECT_NE(svg.find(">R0</text>"), std::string::npos);
    EXPECT_NE(svg.find(">R2</text>"), std::string::npos);
    const RunResult again = Shell(Built("ladder-design") + " " + request + " -C other --schematic ladder.svg");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "ladder-design: ladder.svg exists; --force replaces it\n");
    EXPECT_FALSE(std::filesystem::exists("other/civk.dat"));
    EXPECT_EQ(ReadFile("ladder.svg"), svg);
  }
}

}  // namespace
}  // namespace ladder::testing
