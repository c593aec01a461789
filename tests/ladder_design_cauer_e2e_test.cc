// Elliptic designs end to end: ladder-design, then ladder, then an
// independent analysis of the netlist it wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>

#include "tests/circuit_analysis.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

// "1.5 MHz, 2.25 kHz" after `prefix` on its line, in Hz.
std::vector<double> FrequenciesAfter(const std::string& out, const std::string& prefix) {
  const size_t start = out.find(prefix);
  EXPECT_NE(start, std::string::npos) << out;
  std::istringstream line(out.substr(start + prefix.size(), out.find('\n', start) - start - prefix.size()));
  std::vector<double> frequencies;
  double value;
  std::string unit;
  while (line >> value >> unit) {
    const double scale = unit[0] == 'G' ? 1e9 : unit[0] == 'M' ? 1e6 : unit[0] == 'k' ? 1e3 : 1;
    frequencies.push_back(value * scale);
    if (unit.back() != ',') break;
  }
  return frequencies;
}

std::vector<double> LogSpaced(double low, double high, int count) {
  std::vector<double> points;
  for (int i = 0; i < count; ++i) points.push_back(low * std::pow(high / low, i / (count - 1.0)));
  return points;
}

struct Case {
  const char* filterClass;
  const char* band;
};

TEST(LadderDesignCauer, EveryClassAndFirstArmMeetsTheRequest) {
  const Case cases[] = {{"lowpass", "--fc 1meg"},
                        {"highpass", "--fc 1meg"},
                        {"bandpass", "--f1 5meg --f2 7meg"},
                        {"bandstop", "--f1 5meg --f2 7meg"}};
  for (const Case& c : cases) {
    for (const char* first : {"series", "shunt"}) {
      const std::string what = std::string(c.filterClass) + ", " + first + " first";
      SCOPED_TRACE(what);
      TempDir dir;
      const RunResult design = Shell(Built("ladder-design") + " " + c.filterClass + " cauer --order 5 --ripple 0.5 --stopband 50 " +
                                     c.band + " --first " + first);
      ASSERT_EQ(design.status, 0) << design.err;
      ASSERT_EQ(Shell(Built("ladder")).status, 0);
      const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
      const std::string kind = c.filterClass;

      // The ripple band reaches the ripple, and no more.
      std::vector<double> pass;
      if (kind == "lowpass") pass = LogSpaced(1e3, 1e6, 6000);
      if (kind == "highpass") pass = LogSpaced(1e6, 1e9, 6000);
      if (kind == "bandpass") pass = LogSpaced(5e6, 7e6, 6000);
      if (kind == "bandstop") {
        pass = LogSpaced(1e3, 5e6, 6000);
        for (double hz : LogSpaced(7e6, 1e10, 6000)) pass.push_back(hz);
      }
      double worst = 0;
      for (double hz : pass) worst = std::max(worst, TransducerLossDb(circuit, hz));
      EXPECT_NEAR(worst, 0.5, 0.01);

      // The stop band from its printed edge(s) on.
      const std::vector<double> edges = FrequenciesAfter(design.out, " dB from ");
      ASSERT_EQ(edges.size(), kind == "lowpass" || kind == "highpass" ? 1u : 2u);
      std::vector<double> stop;
      if (kind == "lowpass") stop = LogSpaced(edges[0], 1e10, 4000);
      if (kind == "highpass") stop = LogSpaced(1e2, edges[0], 4000);
      if (kind == "bandpass") {
        stop = LogSpaced(1e3, edges[0], 4000);
        for (double hz : LogSpaced(edges[1], 1e10, 4000)) stop.push_back(hz);
      }
      if (kind == "bandstop") stop = LogSpaced(edges[0], edges[1], 4000);
      double least = 1e9;
      for (double hz : stop) least = std::min(least, TransducerLossDb(circuit, hz));
      EXPECT_GE(least, 50 - 0.05);

      // A deep notch at every transmission zero.
      const std::vector<double> zeros = FrequenciesAfter(design.out, "transmission zeros: ");
      EXPECT_EQ(zeros.size(), kind == "lowpass" || kind == "highpass" ? 2u : 4u);
      for (double hz : zeros) EXPECT_GT(TransducerLossDb(circuit, hz), 100) << hz;

      const RunResult check = Shell(Built("ladder-values") + " check");
      EXPECT_NE(check.out.find("WriteTrap"), std::string::npos) << check.out;
      EXPECT_NE(check.out.find("every value is used"), std::string::npos) << check.out;
    }
  }
}

TEST(LadderDesignCauer, TakesAnyTwoOfOrderStopBandAndEdge) {
  TempDir dir;
  RunResult run = Shell(Built("ladder-design") + " lowpass cauer --ripple 0.5 --stopband 50 --fs 1.5meg --fc 1meg");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("low-pass cauer, order 5, ripple 0.5 dB"), std::string::npos) << run.out;
  run = Shell(Built("ladder-design") + " lowpass cauer --ripple 0.5 --order 5 --fs 1.5meg --fc 1meg --force");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("stop band: at least 50.6071 dB from 1.5 MHz (selectivity 1.5)"), std::string::npos) << run.out;
  // The least order may be even where the class takes one: its modified
  // response, a coil and a capacitor fewer.
  run = Shell(Built("ladder-design") + " lowpass cauer --ripple 0.5 --stopband 30 --fs 1.5meg --fc 1meg --force");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("low-pass cauer, order 4, ripple 0.5 dB"), std::string::npos) << run.out;
  run = Shell(Built("ladder-design") + " highpass cauer --ripple 0.5 --stopband 30 --fs 666.667k --fc 1meg --force");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("high-pass cauer, order 5, ripple 0.5 dB"), std::string::npos) << run.out;
  EXPECT_EQ(Shell(Built("ladder-design") + " lowpass cauer --ripple 0.5 --order 16 --stopband 50 --fc 1meg").status, 2);
  EXPECT_EQ(Shell(Built("ladder-design") + " lowpass cauer --ripple 0.5 --order 5 --stopband 50 --fs 2meg --fc 1meg").status, 2);
  EXPECT_EQ(Shell(Built("ladder-design") + " lowpass cauer --ripple 0.5 --order 5 --fc 1meg").status, 2);
}

// An order and a stop band that no transition band gives are refused with
// what the order can give, as a stop band that needs too high an order is;
// nothing is written. The figure is the classic response's at a stop-band
// edge of 10^6: 10 log10(1 + eps^2 / k1^2) with the degree equation's k1.
TEST(LadderDesignCauer, AStopBandBeyondTheOrdersReachIsRefusedWithTheReach) {
  TempDir dir;
  const RunResult run = Shell(Built("ladder-design") + " lowpass cauer --order 3 --ripple 0.01 --stopband 400 --fc 1");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "ladder-design: cauer of order 3 and 0.01 dB of ripple reaches at most 357.7 dB of stop band, with its "
            "stop band from a million times the ripple band's edge; 400 dB needs a higher --order or less --stopband\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(FileExists("civk.dat"));
  // For k = 1e-6 the nome is q = k^2/16 to a part in 1e12, so k1 = 4 q^(3/2)
  // = k^3/16 and the loss is 10 log10(1 + eps^2 * 256 / k^6).
  const double epsSquared = std::pow(10.0, 0.001) - 1;
  const double reach = 10 * std::log10(1 + epsSquared * 256 / std::pow(1e-6, 6));
  EXPECT_NEAR(reach, 357.70, 0.01);
}

// An even order is the modified elliptic response: its highest transmission
// zero at infinity, so the ladder ends in a plain coil (a plain capacitor
// with the other first arm), which the value files give as a trap with one
// element of 0. Form c is equally terminated (no loss at DC), form b has the
// loss Amax at DC in the unequal load it ends in.
TEST(LadderDesignCauer, EvenOrdersMeetTheRippleAndTheStopBandTheyPrint) {
  const struct {
    const char* filterClass;
    int order;
    double ripple, selectivity;
    const char* form;
    const char* first;
  } cases[] = {
      {"lowpass", 2, 1, 3, "c", "shunt"},         {"lowpass", 4, 0.5, 1.5, "c", "shunt"},
      {"lowpass", 6, 0.1, 1.2, "b", "shunt"},     {"lowpass", 6, 0.5, 1.2, "b", "series"},
      {"lowpass", 8, 0.5, 1.2, "c", "series"},    {"lowpass", 14, 0.5, 1.05, "c", "shunt"},
      {"bandstop", 4, 0.5, 1.5, "c", "shunt"},    {"bandstop", 6, 0.1, 1.2, "c", "series"},
  };
  for (const auto& c : cases) {
    const bool lowpass = std::string(c.filterClass) == "lowpass";
    char request[200];
    std::snprintf(request, sizeof request, " %s cauer --order %d --ripple %g --selectivity %g --modified %s --first %s %s",
                  c.filterClass, c.order, c.ripple, c.selectivity, c.form, c.first,
                  lowpass ? "--fc 1meg" : "--f1 5meg --f2 7meg");
    SCOPED_TRACE(request);
    TempDir dir;
    const RunResult design = Shell(Built("ladder-design") + request);
    ASSERT_EQ(design.status, 0) << design.err;
    ASSERT_EQ(Shell(Built("ladder")).status, 0);
    const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));

    // The pass band, denser towards its edges where the ripple peaks crowd.
    double worst = 0;
    for (int i = 0; i <= 8000; ++i) {
      const double w = std::sin(std::numbers::pi / 2 * i / 8000);
      const double hz = lowpass ? 1e6 * w : 5e6 * w;  // a band-stop's lower pass band, to 5 MHz
      if (hz > 0) worst = std::max(worst, TransducerLossDb(circuit, hz));
    }
    EXPECT_NEAR(worst, c.ripple, 0.005);
    const bool unequal = std::string(c.form) == "b";
    EXPECT_NEAR(TransducerLossDb(circuit, 1), unequal ? c.ripple : 0, 0.005);
    double rl = 0;
    for (const Element& e : circuit.elements) {
      if (e.kind == 'R' && e.a == circuit.outputNode) rl = e.value;
    }
    EXPECT_EQ(rl != 50, unequal) << rl;

    // The stop band from its printed edge on holds the loss printed.
    const size_t at = design.out.find("stop band: at least ");
    ASSERT_NE(at, std::string::npos) << design.out;
    const double promised = std::stod(design.out.substr(at + 20));
    const std::vector<double> edges = FrequenciesAfter(design.out, " dB from ");
    std::vector<double> stop = lowpass ? LogSpaced(edges.at(0), 1e10, 20000) : LogSpaced(edges.at(0), edges.at(1), 20000);
    double least = 1e9;
    for (double hz : stop) least = std::min(least, TransducerLossDb(circuit, hz));
    EXPECT_GE(least, promised - 0.01);
    EXPECT_LE(least, promised + 0.05) << "the stop band is equiripple at its least loss";

    // order/2 - 1 finite zeros, each a notch; one trap element left out (a pair in a band-stop).
    const size_t finite = static_cast<size_t>(c.order / 2 - 1) * (lowpass ? 1 : 2);
    const std::vector<double> zeros =
        finite ? FrequenciesAfter(design.out, "transmission zeros: ") : std::vector<double>{};
    EXPECT_EQ(zeros.size(), finite);
    for (double hz : zeros) EXPECT_GT(TransducerLossDb(circuit, hz), 100) << hz;
    size_t leftOut = 0;
    for (const Element& e : circuit.elements) leftOut += e.value == 0;
    EXPECT_EQ(leftOut, lowpass ? 1u : 2u);
  }
}

TEST(LadderDesignCauer, EvenOrdersRefuseTheClassesWithoutAPlaceForThem) {
  TempDir dir;
  const RunResult highpass = Shell(Built("ladder-design") + " highpass cauer --order 4 --ripple 0.5 --stopband 40 --fc 1meg");
  EXPECT_EQ(highpass.status, 2);
  EXPECT_EQ(highpass.err,
            "ladder-design: an even-order cauer high-pass would need a plain series capacitor beside its last one, "
            "which the trap writers have no place for: take an odd order (even orders are for low-pass and "
            "band-stop)\n");
  EXPECT_EQ(Shell(Built("ladder-design") + " bandpass cauer --order 6 --ripple 0.5 --stopband 40 --f1 5meg --f2 7meg").status, 2);
  const RunResult odd = Shell(Built("ladder-design") + " lowpass cauer --order 5 --ripple 0.5 --stopband 40 --fc 1meg --modified b");
  EXPECT_EQ(odd.status, 2);
  EXPECT_EQ(odd.err, "ladder-design: --modified is for an even --order of cauer; odd orders are the classic response\n");
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

// Requests beyond what the value files' digits and the designer's
// arithmetic hold are refused with that cause and the change that helps,
// never with advice that makes them worse; and the change named works. An
// order and stop band that need a negative element are answered with the
// stop band (the edge is not theirs to give).
TEST(LadderDesignCauer, RefusalsOfExtremeRequestsNameTheirCauseAndTheChangeThatHelps) {
  TempDir dir;
  const struct {
    const char* request;
    std::string starts;
    const char* suggestion;  // the text before the suggested figure, and the option that takes it
    const char* option;
    bool mpfrOnly;  // where the arithmetic itself gives out: MPFR's, not the Windows build's fixed precision
  } cases[] = {
      {"--ripple 0.1 --order 15 --selectivity 1.00001",
       "ladder-design: the transition band, to 1.00001 times the band's edge, is narrower than an order-15 elliptic "
       "ladder can be held to in the value files' 8 digits and the designer's arithmetic (as written, ",
       "the least stop-band edge that works for this request is ", "--ripple 0.1 --order 15 --selectivity ", false},
      {"--ripple 0.1 --order 15 --selectivity 1.000001",
       "ladder-design: the transition band, to 1.000001 times the band's edge, is narrower than an order-15 elliptic "
       "ladder can be held to in the value files' 8 digits and the designer's arithmetic (",
       "the least stop-band edge that works for this request is ", "--ripple 0.1 --order 15 --selectivity ", true},
      {"--ripple 0.01 --order 9 --stopband 20",
       "ladder-design: no order of the transmission zeros gives a ladder of positive elements at selectivity 1.01084; "
       "at order 9 and this ripple the least stop band that gives one is ",
       "the least stop band that gives one is ", "--ripple 0.01 --order 9 --stopband ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    if (c.mpfrOnly && WindowsBuild()) continue;
    const std::string base = Built("ladder-design") + " lowpass cauer --fc 1meg --force ";
    const RunResult run = Shell(base + c.request);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(c.starts, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("more ripple"), run.err.find("more ripple does not help")) << run.err;
    EXPECT_EQ(run.err.find("--selectivity"), std::string(c.option).find("--stopband") == std::string::npos
                                                 ? run.err.find("(--selectivity, --fs)") + 1
                                                 : std::string::npos)
        << run.err;
    const size_t at = run.err.find(c.suggestion);
    ASSERT_NE(at, std::string::npos) << run.err;
    std::istringstream figure(run.err.substr(at + std::strlen(c.suggestion)));
    std::string suggested;
    figure >> suggested;
    EXPECT_EQ(Shell(base + c.option + suggested).status, 0) << c.option << suggested;
  }
}

// Either right or refused, never written wrong: a sample of the grid order
// x ripple x selectivity, in low-pass (odd and even orders) and band-pass, each accepted design
// measured on its netlist by the tests' own analysis. The only refusal the
// grid meets is a ladder that would need a negative element, and it names
// the nearest request that has none.
TEST(LadderDesignCauer, EveryAcceptedDesignOfTheGridIsRight) {
  const double ripples[] = {0.01, 0.1, 0.5, 1, 3};
  const double selectivities[] = {1.003, 1.05, 1.2, 1.5, 2, 3, 5, 10};
  int index = 0, accepted = 0;
  for (const char* kind : {"lowpass", "bandpass"}) {
    // Even orders too, where the class takes them: the modified responses.
    const bool lowpass = std::string(kind) == "lowpass";
    for (int order = lowpass ? 2 : 3; order <= 15; order += lowpass ? 1 : 2) {
      for (double ripple : ripples) {
        for (double selectivity : selectivities) {
          if (index++ % 7 != 0) continue;  // every 7th point of the grid
          char request[160];
          std::snprintf(request, sizeof request, " %s cauer --order %d --ripple %g --selectivity %g %s", kind, order,
                        ripple, selectivity, std::string(kind) == "lowpass" ? "--fc 1meg" : "--f1 5meg --f2 7meg");
          SCOPED_TRACE(request);
          TempDir dir;
          const RunResult design = Shell(Built("ladder-design") + request);
          if (design.status != 0) {
            EXPECT_EQ(design.status, 1);
            EXPECT_NE(design.err.find("no order of the transmission zeros gives a ladder of positive elements"),
                      std::string::npos) << design.err;
            EXPECT_TRUE(std::filesystem::is_empty("."));
            // The refusal names the least selectivity that gives a ladder, and it does.
            const std::string prefix = "the least that gives one is ";
            const size_t at = design.err.find(prefix);
            ASSERT_NE(at, std::string::npos) << design.err;
            const std::string least = design.err.substr(at + prefix.size(), design.err.find(',', at) - at - prefix.size());
            std::snprintf(request, sizeof request, " %s cauer --order %d --ripple %g --selectivity %s %s", kind, order,
                          ripple, least.c_str(), std::string(kind) == "lowpass" ? "--fc 1meg" : "--f1 5meg --f2 7meg");
            EXPECT_EQ(Shell(Built("ladder-design") + request).status, 0) << request;
            continue;
          }
          ++accepted;
          ASSERT_EQ(Shell(Built("ladder")).status, 0);
          const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
          // The ripple band: denser towards its edges, where the peaks crowd.
          double worst = 0;
          for (int i = 1; i <= 8000; ++i) {
            const double w = std::sin(std::numbers::pi / 2 * i / 8000);
            const double hz = std::string(kind) == "lowpass"
                                  ? 1e6 * w
                                  : (std::sqrt(w * w * 4e12 + 4 * 35e12) + w * 2e6) / 2;  // upper image of w
            worst = std::max(worst, TransducerLossDb(circuit, hz));
          }
          EXPECT_LE(worst, ripple + 0.002);
          EXPECT_GE(worst, ripple - 0.02);
          // The stop band from its printed edge on, to the promised loss.
          const std::vector<double> edges = FrequenciesAfter(design.out, " dB from ");
          const size_t at = design.out.find("stop band: at least ");
          ASSERT_NE(at, std::string::npos);
          const double promised = std::stod(design.out.substr(at + 20));
          double least = 1e9;
          for (int i = 0; i < 8000; ++i) {
            const double hz = edges.back() / (1 - i / 8000.0 * (1 - 1e-3));
            least = std::min(least, TransducerLossDb(circuit, hz));
          }
          EXPECT_GE(least, promised - 0.05);
        }
      }
    }
  }
  EXPECT_GT(accepted, 0);
}

// Each value rounded to its nearest E24 member, an elliptic ladder reports
// its own stop band and notches, as the tests' analysis of its netlist
// finds them.
TEST(LadderDesignCauer, RoundingReportsTheRoundedLaddersStopBandAndNotches) {
  TempDir dir;
  const RunResult design =
      Shell(Built("ladder-design") + " lowpass cauer --order 5 --ripple 0.5 --stopband 50 --fc 1meg --series E24 --rounding nearest");
  ASSERT_EQ(design.status, 0) << design.err;
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  const double edge = FrequenciesAfter(design.out, " dB from ").at(0);
  double least = 1e9;
  for (double hz : LogSpaced(edge, 1e10, 200000)) least = std::min(least, TransducerLossDb(circuit, hz));
  const size_t at = design.out.find("stop band at least ");
  ASSERT_NE(at, std::string::npos) << design.out;
  EXPECT_NEAR(std::stod(design.out.substr(at + 19)), least, 0.05);
  EXPECT_LT(least, 50) << "E24 rounding costs this design some of its stop band";
  EXPECT_EQ(design.err.rfind("ladder-design: warning: the E24 ladder misses the request: ", 0), 0u) << design.err;
  EXPECT_NE(design.err.find("; stop band down to "), std::string::npos) << design.err;
  // Each notch printed is where the loss peaks: deeper than a little beside it.
  const std::vector<double> notches = FrequenciesAfter(design.out, "the rounded ladder's notches: ");
  EXPECT_EQ(notches.size(), 2u) << design.out;
  for (double hz : notches) {
    EXPECT_GT(TransducerLossDb(circuit, hz), TransducerLossDb(circuit, hz * 1.001) + 10) << hz;
    EXPECT_GT(TransducerLossDb(circuit, hz), TransducerLossDb(circuit, hz / 1.001) + 10) << hz;
  }
}

// Every notch of the ladder as written is in the JSON, the one nearest the
// stop-band edge of a rounded anti-alias filter among them: one per trap,
// and a band-stop's centre, where its shunt arms resonate together (the
// odd prototype's zero at infinity), each where the tests' analysis finds
// the loss far deeper than beside it.
TEST(LadderDesignCauer, TheJsonNamesEveryNotchOfTheLadderAsWritten) {
  TempDir dir;
  for (const std::string request : {" lowpass cauer --ripple 0.1 --stopband 80 --fc 20k --fs 24k --r 600 --series E12",
                                    " lowpass cauer --order 7 --ripple 0.1 --stopband 60 --fc 1meg",
                                    " bandstop cauer --order 5 --ripple 0.5 --stopband 40 --f1 1meg --f2 2meg"}) {
    SCOPED_TRACE(request);
    const RunResult design = Shell(Built("ladder-design") + request + " --json --force");
    ASSERT_EQ(design.status, 0) << design.err;
    WriteFile("design.json", design.out);
    const RunResult listed = Shell("python3 -c 'import json; d = json.load(open(\"design.json\"))\n"
                                   "print(d[\"order\"], *d[\"verified\"][\"notches_hz\"])'");
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::istringstream words(listed.out);
    int order = 0;
    words >> order;
    std::vector<double> notches;
    for (double hz; words >> hz;) notches.push_back(hz);
    ASSERT_EQ(Shell(Built("ladder")).status, 0);
    const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
    const bool bandStop = request.find("bandstop") != std::string::npos;
    // (n - 1) / 2 finite zeros of an odd or an even (modified) prototype, twice each in a band-stop, and
    // an odd band-stop's centre.
    const size_t centre = bandStop && order % 2 == 1 ? 1 : 0;
    EXPECT_EQ(notches.size(), static_cast<size_t>((bandStop ? 2 : 1) * ((order - 1) / 2)) + centre) << listed.out;
    for (double hz : notches) {
      EXPECT_GT(TransducerLossDb(circuit, hz), TransducerLossDb(circuit, hz * 1.0001) + 20) << hz;
      EXPECT_GT(TransducerLossDb(circuit, hz), TransducerLossDb(circuit, hz / 1.0001) + 20) << hz;
    }
  }
}

}  // namespace
}  // namespace ladder::testing
