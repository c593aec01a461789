// Designs that can be built, end to end: ladders of standard parts
// (--series) and narrow band-passes of coupled resonators (--form coupled).
// ladder-design, then ladder, then the tests' own analysis of the netlist
// it wrote, against the figures the designer printed and the request it
// was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tests/circuit_analysis.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

// The 20 kHz, 600 ohm elliptic anti-alias low-pass: 0.1 dB up to 20 kHz,
// 80 dB from 24 kHz.
const char kAntiAlias[] = " lowpass cauer --ripple 0.1 --stopband 80 --fc 20k --fs 24k --r 600";
constexpr double kAskedRippleDb = 0.1, kAskedStopDb = 80, kPassEdgeHz = 20e3, kStopEdgeHz = 24e3;

// The netlist's pass band's largest loss and stop band's least, by a dense
// sweep of the tests' own: 0 to 20 kHz in 20,000 steps, 24 kHz to 24 MHz in
// 100,000 steps of ratio.
struct Measured {
  double passDb = -1e9, stopDb = 1e9;
};
Measured Measure(const Circuit& circuit) {
  Measured m;
  for (int i = 1; i <= 20000; ++i) m.passDb = std::max(m.passDb, TransducerLossDb(circuit, kPassEdgeHz * i / 20000));
  for (int i = 0; i <= 100000; ++i) {
    m.stopDb = std::min(m.stopDb, TransducerLossDb(circuit, kStopEdgeHz * std::pow(1000.0, i / 100000.0)));
  }
  return m;
}

// The two frequencies of "20 dB at 2.56 MHz below the centre and 2.72 MHz
// above" after `prefix`, in Hz.
std::vector<double> FrequenciesAfterEach(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  if (at == std::string::npos) return {};
  std::istringstream words(text.substr(at + prefix.size()));
  std::vector<double> hz;
  double value;
  std::string unit, rest;
  while (hz.size() < 2 && words >> value >> unit) {
    hz.push_back(value * (unit[0] == 'M' ? 1e6 : unit[0] == 'k' ? 1e3 : unit[0] == 'G' ? 1e9 : 1));
    words >> rest >> rest >> rest;  // "below the centre and" / "above"
    if (hz.size() == 1) words >> rest;
  }
  return hz;
}

// The number after `prefix` on the line that holds it.
double NumberAfter(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  EXPECT_NE(at, std::string::npos) << prefix << " in " << text;
  return at == std::string::npos ? NAN : std::stod(text.substr(at + prefix.size()));
}

// Nearest rounding, the search and the search with pairs: the netlist of
// each, analysed here, comes nearer the request than the one before; the
// figures printed are the netlist's; the search with pairs meets the
// request and says so, and the others say by how much they miss.
TEST(LadderDesignParts, TheSearchBringsTheAntiAliasFilterWithinItsRequest) {
  TempDir dir;
  double previous = INFINITY;
  for (const std::string how : {" --rounding nearest", "", " --pairs"}) {
    SCOPED_TRACE(how);
    const RunResult design = Shell(Built("ladder-design") + kAntiAlias + " --series E12 --force" + how);
    ASSERT_EQ(design.status, 0) << design.err;
    ASSERT_EQ(Shell(Built("ladder")).status, 0);
    const Measured m = Measure(ParseNetlist(ReadFile("vysledek.cir")));
    const double worst = std::max(m.passDb - kAskedRippleDb, kAskedStopDb - m.stopDb);
    EXPECT_LT(worst, previous);
    previous = worst;
    const bool meets = m.passDb <= kAskedRippleDb + 0.001 && m.stopDb >= kAskedStopDb - 0.01;
    EXPECT_EQ(meets, how == " --pairs") << design.out;
    if (meets) {
      EXPECT_NEAR(NumberAfter(design.out, "meets the request: pass band up to "), m.passDb, 0.001) << design.out;
      EXPECT_NEAR(NumberAfter(design.out, "; stop band down to "), m.stopDb, 0.01) << design.out;
      EXPECT_EQ(design.err, "");
    } else {
      // The warning names the figures that miss, each where the netlist has it.
      const std::string warning = std::string("ladder-design: warning: the ") +
                                  (how == " --rounding nearest" ? "" : "best ") + "E12 ladder misses the request: ";
      ASSERT_EQ(design.err.rfind(warning, 0), 0u) << design.err;
      if (m.passDb > kAskedRippleDb + 0.001) {
        EXPECT_NEAR(NumberAfter(design.err, "pass band up to "), m.passDb, 0.001) << design.err;
        EXPECT_NE(design.err.find("dB, asked 0.1 dB, at "), std::string::npos) << design.err;
      }
      if (m.stopDb < kAskedStopDb - 0.01) {
        EXPECT_NEAR(NumberAfter(design.err, "stop band down to "), m.stopDb, 0.01) << design.err;
      }
      EXPECT_NE(design.out.find("\nmisses the request: "), std::string::npos) << design.out;
    }
  }
}

// Each pair is printed as its two parts, whose sum is the value the netlist
// holds; the JSON lists the same parts.
TEST(LadderDesignParts, PairsArePrintedAndRecordedAsTheirParts) {
  TempDir dir;
  const RunResult design = Shell(Built("ladder-design") + kAntiAlias + " --series E12 --pairs");
  ASSERT_EQ(design.status, 0) << design.err;
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  int pairs = 0;
  std::istringstream lines(design.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find(" = ");
    if (equals == std::string::npos || line.find(" in ") == std::string::npos) continue;
    ++pairs;
    std::istringstream words(line);
    std::string name;
    int a = 0, b = 0;
    words >> name >> a >> b;
    const bool coil = name[0] == 'L';
    EXPECT_NE(line.find(coil ? " in series" : " in parallel"), std::string::npos) << line;
    const auto value = [](const std::string& text) {
      size_t used = 0;
      const double number = std::stod(text, &used);
      const char suffix = text[used];
      const double scale = suffix == 'm' ? 1e-3 : suffix == 'u' ? 1e-6 : suffix == 'n' ? 1e-9 : suffix == 'p' ? 1e-12 : 1;
      return number * scale;
    };
    const size_t plus = line.find(" + ");
    const double sum = value(line.substr(equals + 3)) + value(line.substr(plus + 3));
    bool found = false;
    for (const Element& e : circuit.elements) {
      if (e.kind == name[0] && std::minmax(e.a, e.b) == std::minmax(a, b)) {
        found = true;
        EXPECT_NEAR(e.value / sum, 1, 1e-7) << line;
      }
    }
    EXPECT_TRUE(found) << line;
  }
  EXPECT_GT(pairs, 0) << design.out;
  WriteFile("parts.py",
            "import json\nd = json.load(open('ladder-design.json'))\n"
            "print(d['standard_parts']['meets_request'], d['standard_parts']['pairs'],"
            " sum(1 for e in d['elements'] if 'parts' in e))\n");
  EXPECT_EQ(Shell("python3 parts.py").out, "True True " + std::to_string(pairs) + "\n");
}

// --must-meet: a ladder that misses writes nothing and fails with status
// 1; one that meets is written as always.
TEST(LadderDesignParts, MustMeetWritesNothingForALadderThatMisses) {
  TempDir dir;
  const RunResult missed = Shell(Built("ladder-design") + kAntiAlias + " --series E12 --must-meet");
  EXPECT_EQ(missed.status, 1);
  EXPECT_EQ(missed.out, "");
  EXPECT_EQ(missed.err.rfind("ladder-design: the best E12 ladder misses the request: pass band up to ", 0), 0u)
      << missed.err;
  EXPECT_TRUE(HiddenEntries().empty());
  for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat", "ladder-design.json"}) {
    EXPECT_FALSE(FileExists(name)) << name;
  }
  const RunResult met = Shell(Built("ladder-design") + kAntiAlias + " --series E12 --pairs --must-meet");
  EXPECT_EQ(met.status, 0) << met.err;
  EXPECT_TRUE(FileExists("civk.dat"));
}

// A ladder of standard parts is judged on its exact response: its verdict
// (met or missed), each band's extreme where it names it, and the pass
// band's edges, checked by the tests' own analysis of the netlist written.
// Each request once passed or misread: a band-stop's spike of transmission
// between two trap resonances that the sampled search stepped over; a
// Butterworth whose 3 dB point the search moved to 1.36 MHz; an inverse
// Chebyshev judged from the stop-band edge its order moved, not the one
// asked.
TEST(LadderDesignParts, ItsVerdictsAreThoseOfTheLadderAsWritten) {
  struct Case {
    const char* request;
    bool meets;
  };
  const Case kCases[] = {
      {"bandstop cauer --f1 172214 --f2 232205 --ripple 1.0 --stopband 30 --fs1 185536 --fs2 215532 --r 50 --first shunt "
       "--series E48",
       false},
      {"lowpass butterworth --order 5 --fc 1meg --series E12", true},
      {"lowpass butterworth --order 5 --fc 1meg --series E12 --rounding nearest", false},
      {"lowpass inverse-chebyshev --fc 45754.9 --stopband 60 --fs 137265 --series E24 --rounding nearest", true},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request);
    const RunResult design = Shell(Built("ladder-design") + " " + c.request + " --json --force");
    ASSERT_EQ(design.status, 0) << design.err;
    WriteFile("design.json", design.out);
    const RunResult figures = Shell(
        "python3 -c 'import json; p = json.load(open(\"design.json\"))[\"standard_parts\"]\n"
        "print(int(p[\"meets_request\"]), p[\"pass_band\"][\"asked_db\"], p[\"pass_band\"][\"largest_loss_db\"],\n"
        "      p[\"pass_band\"][\"at_hz\"],\n"
        "      p.get(\"stop_band\", {}).get(\"least_loss_db\", 0), p.get(\"stop_band\", {}).get(\"at_hz\", 0),\n"
        "      *[e[\"found_hz\"] for e in p[\"edges\"][\"at\"]])'");
    ASSERT_EQ(figures.status, 0) << figures.err;
    std::istringstream words(figures.out);
    int meets = -1;
    double edgeDb = 0, passDb = 0, passHz = 0, stopDb = 0, stopHz = 0;
    words >> meets >> edgeDb >> passDb >> passHz >> stopDb >> stopHz;
    EXPECT_EQ(meets, c.meets ? 1 : 0) << figures.out;
    ASSERT_EQ(Shell(Built("ladder")).status, 0);
    const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
    EXPECT_NEAR(TransducerLossDb(circuit, passHz), passDb, 1e-3) << passHz;
    if (stopHz > 0) {
      EXPECT_NEAR(TransducerLossDb(circuit, stopHz), stopDb, 1e-3) << stopHz;
    }
    // Each edge found lies where the loss crosses the pass band's edge loss.
    for (double hz; words >> hz;) {
      const double below = TransducerLossDb(circuit, hz * (1 - 1e-6)), above = TransducerLossDb(circuit, hz * (1 + 1e-6));
      EXPECT_LT(std::min(below, above), edgeDb) << hz;
      EXPECT_GT(std::max(below, above), edgeDb) << hz;
    }
  }
}

TEST(LadderDesignParts, ItsOptionsAreRefusedWithoutASeries) {
  TempDir dir;
  for (const std::string option : {" --pairs", " --must-meet", " --only coils", " --rounding nearest"}) {
    const RunResult run = Shell(Built("ladder-design") + " lowpass butterworth --order 3 --fc 1meg" + option);
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_EQ(run.err, "ladder-design: " + option.substr(1, option.find(' ', 1) - 1) +
                           " is for standard parts: it needs --series\n");
    EXPECT_FALSE(FileExists("civk.dat"));
  }
}

// The 2 m band-pass as coupled resonators: as written, its pass band is the
// one asked (0.1 dB of ripple up to both edges), every resonator's coil is
// the same, the series arms' coils are not fitted, and the skirts printed
// are where the netlist reaches 20 and 40 dB, wider above the band than
// below it.
TEST(LadderDesignCoupled, TheNarrowBandPassHoldsItsPassBandWithOneCoil) {
  TempDir dir;
  const RunResult design = Shell(Built("ladder-design") +
                                 " bandpass chebyshev --order 3 --ripple 0.1 --f1 144meg --f2 146meg --form coupled");
  ASSERT_EQ(design.status, 0) << design.err;
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  double largest = 0;
  for (int i = 0; i <= 20000; ++i) largest = std::max(largest, TransducerLossDb(circuit, 144e6 + 2e6 * i / 20000));
  EXPECT_NEAR(largest, 0.1, 0.001);
  EXPECT_NEAR(TransducerLossDb(circuit, 144e6), 0.1, 0.001);
  EXPECT_NEAR(TransducerLossDb(circuit, 146e6), 0.1, 0.001);
  double coil = 0;
  int resonators = 0;
  for (const Element& e : circuit.elements) {
    if (e.kind != 'L') continue;
    if (e.a != 0 && e.b != 0) {
      EXPECT_EQ(e.value, 0) << "a series arm's coil";
      continue;
    }
    ++resonators;
    if (coil == 0) coil = e.value;
    EXPECT_EQ(e.value, coil);
  }
  EXPECT_EQ(resonators, 3);
  const double centre = std::sqrt(144e6 * 146e6);
  for (const auto& [level, prefix] : {std::pair{20.0, "20 dB at "}, {40.0, "40 dB at "}}) {
    const std::vector<double> offsets = FrequenciesAfterEach(design.out, prefix);
    ASSERT_EQ(offsets.size(), 2u) << design.out;
    EXPECT_NEAR(TransducerLossDb(circuit, centre - offsets[0]), level, 0.01);
    EXPECT_NEAR(TransducerLossDb(circuit, centre + offsets[1]), level, 0.01);
    EXPECT_GT(offsets[1], offsets[0]);
  }
  const RunResult refused = Shell(Built("ladder-design") + " lowpass chebyshev --order 3 --ripple 0.1 --fc 1meg --form coupled");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "ladder-design: --form coupled is for a band-pass\n");
}

}  // namespace
}  // namespace ladder::testing
