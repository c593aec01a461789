// ladder-sim's tolerance study: its curves against ngspice's, its yield
// against a Monte Carlo of the tests' own analysis and against yields that
// follow from the distribution alone, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <sstream>

#include "tests/circuit_analysis.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

// A CSV file's columns by their names.
std::map<std::string, std::vector<double>> Columns(const std::string& text) {
  std::istringstream lines(text);
  std::string header, line, field;
  std::getline(lines, header);
  std::vector<std::string> names;
  for (std::istringstream fields(header); std::getline(fields, field, ',');) names.push_back(field);
  std::map<std::string, std::vector<double>> columns;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    for (const std::string& name : names) {
      std::getline(fields, field, ',');
      columns[name].push_back(std::stod(field));
    }
  }
  return columns;
}

// The "P" of "yield: P % (...)", as a share.
double YieldOf(const std::string& out) {
  const std::string line = Line(out, "yield: ");
  EXPECT_FALSE(line.empty()) << out;
  return line.empty() ? -1 : std::stod(line.substr(7)) / 100;
}

RunResult Sim(const std::string& arguments) {
  const RunResult run = Shell(Built("ladder-sim") + " " + arguments);
  EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
  return run;
}

void Design(const std::string& request) {
  ASSERT_EQ(Shell(Built("ladder-design") + " " + request + " --force && " + Built("ladder")).status, 0) << request;
}

constexpr char kSweep[] = " --from 1meg --to 100meg --points 301";
constexpr char kChebyshev[] = "lowpass chebyshev --order 5 --ripple 0.5 --fc 10meg";

// The study's nominal curves are the netlist's ngspice curves, and each
// trial, written out as a netlist and simulated again, is ngspice's curve
// of those values: S21 and S11 to 1e-6 dB at every point.
TEST(ToleranceStudy, ItsCurvesAreNgspicesOfTheSameValues) {
  REQUIRE_NGSPICE();
  TempDir dir;
  Design(kChebyshev);
  Sim(std::string(kSweep) + " --csv plain.csv");
  const std::string tolerances = " --tol-l 5% --tol-c 5% --tol-r 2%";
  Sim(std::string(kSweep) + tolerances + " --csv study.csv");
  // To standard output, the CSV alone: no summary, and no progress where standard error is no terminal.
  const RunResult piped = Shell(Built("ladder-sim") + kSweep + tolerances + " --csv -");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, ReadFile("study.csv"));
  EXPECT_EQ(piped.err, "");
  auto plain = Columns(ReadFile("plain.csv")), study = Columns(ReadFile("study.csv"));
  ASSERT_EQ(study["frequency_hz"], plain["frequency_hz"]);
  for (size_t i = 0; i < plain["frequency_hz"].size(); ++i) {
    EXPECT_NEAR(study["s21_db_nominal"][i], plain["s21_db"][i], 1e-6) << plain["frequency_hz"][i];
    EXPECT_NEAR(study["s11_db_nominal"][i], plain["s11_db"][i], 1e-6) << plain["frequency_hz"][i];
    EXPECT_NEAR(study["group_delay_s_nominal"][i], plain["group_delay_s"][i], 1e-9 * plain["group_delay_s"][i]);
    EXPECT_LE(study["s21_db_least"][i], study["s21_db_p1"][i]);
    EXPECT_LE(study["s21_db_p1"][i], study["s21_db_p50"][i]);
    EXPECT_LE(study["s21_db_p50"][i], study["s21_db_p99"][i]);
    EXPECT_LE(study["s21_db_p99"][i], study["s21_db_most"][i]);
  }
  // One trial a study: its spread is that trial's curve, and --worst writes its values.
  for (int seed = 1; seed <= 20; ++seed) {
    Sim(std::string(kSweep) + tolerances + " --trials 1 --seed " + std::to_string(seed) +
        " --no-record --pass-band 0:10meg:3 --worst trial.cir --csv trial.csv");
    Sim(std::string("trial.cir") + kSweep + " --csv again.csv");
    auto trial = Columns(ReadFile("trial.csv")), again = Columns(ReadFile("again.csv"));
    ASSERT_EQ(trial["frequency_hz"], again["frequency_hz"]) << seed;
    double worst = 0;
    for (size_t i = 0; i < again["frequency_hz"].size(); ++i) {
      worst = std::max({worst, std::abs(trial["s21_db_p50"][i] - again["s21_db"][i]),
                        std::abs(trial["s11_db_p50"][i] - again["s11_db"][i])});
    }
    EXPECT_LE(worst, 1e-6) << "seed " << seed;
    EXPECT_NE(trial["s21_db_p50"], study["s21_db_nominal"]) << "seed " << seed << " varied nothing";
  }
}

// The tests' own Monte Carlo of the same tolerances and mask: independent
// draws, the tests' own nodal analysis, each trial judged on a fine grid of
// its own through both bands, their edges included (the study judges its
// trials on their exact response, not at the sweep's points). Two
// estimates of one yield, each binomial at worst, agree within four
// standard deviations of their difference; the seeds are fixed, so the
// test cannot flake.
TEST(ToleranceStudy, ItsYieldIsAnIndependentMonteCarlosToItsConfidence) {
  REQUIRE_NGSPICE();
  TempDir dir;
  Design(kChebyshev);
  const std::string sweep = " --from 1meg --to 40meg --points 101";
  const std::string mask = " --no-record --pass-band 0:10meg:0.7 --stop-band 20meg:40meg:40";
  const RunResult run = Sim(sweep + mask + " --tol-l 4% --tol-c 4% --trials 4000 --seed 7 --s2p study.s2p");
  const double tool = YieldOf(run.out);
  std::vector<double> hz;
  for (int i = 1; i <= 400; ++i) hz.push_back(10e6 * i / 400);
  for (int i = 0; i <= 100; ++i) hz.push_back(20e6 * std::pow(2.0, i / 100.0));

  const Circuit nominal = ParseNetlist(ReadFile("vysledek.cir"));
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> within(-0.04, 0.04);
  constexpr int kTrials = 3000;
  int met = 0;
  for (int t = 0; t < kTrials; ++t) {
    Circuit trial = nominal;
    for (Element& e : trial.elements) {
      if (e.kind != 'R') e.value *= 1 + within(random);
    }
    bool meets = true;
    for (double f : hz) {
      const double loss = TransducerLossDb(trial, f);
      if ((f <= 10e6 && loss > 0.7) || (f >= 20e6 && loss < 40)) meets = false;
    }
    met += meets;
  }
  const double ours = static_cast<double>(met) / kTrials;
  const double sigma = std::sqrt(ours * (1 - ours) * (1.0 / kTrials + 1.0 / 4000));
  EXPECT_GT(ours, 0.2) << "a yield near 0 or 1 would tell little";
  EXPECT_LT(ours, 0.95);
  EXPECT_NEAR(tool, ours, 4 * sigma) << run.out;
}

// Yields that follow from the distribution alone. A first-order low-pass,
// one series coil between 50 ohm, loses 10 log10(1 + x^2) at its cut-off, x
// the coil over its nominal: a pass band up to the cut-off of at most 3.2 dB
// holds while x <= sqrt(10^0.32 - 1). With the coil alone varied, the
// study's trials take one value in each 1/N of the distribution, so its
// yield is the distribution's share below that point to 1/N; its
// sensitivity and the loosest tolerance for a yield follow from the same
// formula. A study whose every trial meets the mask gives 100 % and
// Wilson's interval.
TEST(ToleranceStudy, YieldsThatTheDistributionGivesAreGivenExactly) {
  REQUIRE_NGSPICE();
  TempDir dir;
  Design("lowpass butterworth --order 1 --fc 1meg --first series");
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  ASSERT_EQ(circuit.elements.size(), 3u);  // R0, L1, R2
  double henry = 0;
  for (const Element& e : circuit.elements) henry = e.kind == 'L' ? e.value : henry;
  const double nominal = 2 * std::numbers::pi * 1e6 * henry / 100;  // x of the netlist's own coil
  const double most = std::sqrt(std::pow(10, 0.32) - 1) / nominal;   // the largest ratio that meets
  const std::string study = " --from 10k --to 1meg --points 11 --no-record --pass-band 0:1meg:3.2 --tol L1=10%";
  const auto phi = [](double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); };
  const struct {
    const char* distribution;
    double expected;
  } cases[] = {
      {"uniform", (most - 0.9) / 0.2},
      {"normal", (phi(3 * (most - 1) / 0.1) - phi(-3)) / (phi(3) - phi(-3))},
  };
  for (const auto& c : cases) {
    const RunResult run =
        Sim(study + " --trials 1000 --distribution " + c.distribution + " --target-yield 90% --csv spread.csv");
    EXPECT_NEAR(YieldOf(run.out), c.expected, 1.0 / 1000 + 5e-5) << c.distribution << "\n" << run.out;
    // 1 % more coil: the loss at the cut-off grows from 10 log10(1 + x^2) to that of 1.01 x.
    const double x = nominal;
    const double change = -10 * std::log10((1 + 1.0201 * x * x) / (1 + x * x));
    const std::string sensitivity = Line(run.out, "sensitivity");
    ASSERT_NE(sensitivity.find(" L1 "), std::string::npos) << run.out;
    EXPECT_NEAR(std::stod(sensitivity.substr(sensitivity.find(" L1 ") + 4)), change, 1e-4);
    if (std::string(c.distribution) == "uniform") {
      // S21 falls as the coil grows, so its k-th least trial is the coil's
      // k-th largest, whose deviation lies in the k-th stratum from the top:
      // the spread at the cut-off lies between S21 of its stratum's ends.
      auto spread = Columns(ReadFile("spread.csv"));
      ASSERT_EQ(spread["frequency_hz"].back(), 1e6);
      const auto s21 = [&](double deviation) {
        const double ratio = nominal * (1 + 0.1 * deviation);
        return -10 * std::log10(1 + ratio * ratio);
      };
      const struct {
        const char* column;
        int fromTop;  // the stratum, counted from the largest coil's (0)
      } ranks[] = {{"s21_db_least", 0}, {"s21_db_p1", 9}, {"s21_db_p50", 499}, {"s21_db_p99", 989}, {"s21_db_most", 999}};
      for (const auto& r : ranks) {
        const double top = 1 - 2.0 * r.fromTop / 1000, bottom = top - 2.0 / 1000;
        const double value = spread[r.column].back();
        EXPECT_GE(value, s21(top) - 1e-9) << r.column;
        EXPECT_LE(value, s21(bottom) + 1e-9) << r.column;
      }
      // (most - 1 + t) / 2t >= 0.9 while t <= (most - 1) / 0.8.
      const std::string limit = Line(run.out, "target yield 90.0 %: coils at most ");
      ASSERT_FALSE(limit.empty()) << run.out;
      EXPECT_NEAR(std::stod(limit.substr(35)) / 100, (most - 1) / 0.8, 0.01 * (most - 1) / 0.8) << limit;
    }
  }
  const RunResult all =
      Sim(" --from 10k --to 1meg --points 11 --no-record --pass-band 0:1meg:3.2 --tol-l 0.01% --trials 1000");
  const double z = 1.959963984540054, low = 1000 / (1000 + z * z);
  char expected[80];
  std::snprintf(expected, sizeof expected, "yield: 100.00 %% (95 %% interval %.2f %% to 100.00 %%, 1000 trials)",
                100 * low);
  EXPECT_EQ(Line(all.out, "yield: "), expected);
}

// The same seed gives the same study on one, two or three cores as on all
// of them, and another seed another.
TEST(ToleranceStudy, TheSameSeedGivesTheSameStudyOnAnyNumberOfCores) {
  REQUIRE_NGSPICE();
  if (Shell("taskset -c 0 true").status != 0) GTEST_SKIP() << "taskset (util-linux) is not installed";
  TempDir dir;
  Design(kChebyshev);
  const std::string study = std::string(kSweep) + " --tol-l 5% --tol-c 2% --trials 300";
  const RunResult all = Sim(study + " --csv all.csv");
  const auto body = [](const std::string& out) { return out.substr(0, out.find("data: ")); };
  for (const char* cores : {"0", "0,1", "0-2"}) {
    if (Shell(std::string("taskset -c ") + cores + " true").status != 0) continue;  // fewer cores here
    const RunResult pinned = Shell(std::string("taskset -c ") + cores + " " + Built("ladder-sim") + study + " --csv pinned.csv");
    ASSERT_EQ(pinned.status, 0) << cores << "\n" << pinned.err;
    EXPECT_EQ(ReadFile("pinned.csv"), ReadFile("all.csv")) << cores;
    EXPECT_EQ(body(pinned.out), body(all.out)) << cores;
  }
  Sim(study + " --seed 2 --csv other.csv");
  EXPECT_NE(ReadFile("other.csv"), ReadFile("all.csv"));
}

// Each trial is judged on its exact response, so the study's verdicts do
// not depend on the sweep, which only the spread is taken over: the
// harmonic filter of the manual, whose mask's 14 MHz edge is no point of
// either sweep, gives the same yield (and so the same count met), margins,
// worst trial, sensitivities and parts to tighten over 101 points as over
// 20,001.
TEST(ToleranceStudy, ItsVerdictsDoNotDependOnTheSweep) {
  REQUIRE_NGSPICE();
  TempDir dir;
  Design("lowpass cauer --ripple 0.1 --stopband 50 --fc 7.5meg --fs 14meg --series E12 --pairs");
  const std::string study = " --tol-l 5% --tol-c 2% --trials 2000 --from 1meg --to 100meg --csv study.csv --points ";
  const RunResult coarse = Sim(study + "101"), fine = Sim(study + "20001");
  for (const char* line : {"yield: ", "margin: ", "worst trial: ", "sensitivity", "tighten first: "}) {
    EXPECT_FALSE(Line(coarse.out, line).empty()) << line << "\n" << coarse.out;
    EXPECT_EQ(Line(coarse.out, line), Line(fine.out, line));
  }
  EXPECT_NE(Line(coarse.out, "spread: "), Line(fine.out, "spread: ")) << "the spread is the sweep's";
}

// Where standard error is a terminal, the study shows its progress there
// and only there: standard output, a pipe here, gets the CSV alone.
TEST(ToleranceStudy, ItsProgressShowsOnATerminalAndNowhereElse) {
  REQUIRE_NGSPICE();
  TempDir dir;
  Design(kChebyshev);
  const std::string command = Built("ladder-sim") + kSweep + " --tol-l 5% --tol-c 2% --trials 500 --csv -";
  WriteFile("terminal.py",
            "import os, pty, subprocess, sys\n"
            "main, side = pty.openpty()\n"
            "run = subprocess.Popen(sys.argv[1], shell=True, stdout=open('out.csv', 'wb'), stderr=side)\n"
            "os.close(side)\n"
            "# Read while it runs, so that a full terminal never holds it up.\n"
            "shown = b''\n"
            "while True:\n"
            "    try:\n"
            "        part = os.read(main, 65536)\n"
            "    except OSError:\n"
            "        break\n"
            "    if not part:\n"
            "        break\n"
            "    shown += part\n"
            "open('terminal.txt', 'wb').write(shown)\n"
            "sys.exit(run.wait())\n");
  const RunResult run = Shell("python3 terminal.py '" + command + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string shown = ReadFile("terminal.txt");
  EXPECT_NE(shown.find("ladder-sim: tolerance study"), std::string::npos) << shown;
  EXPECT_NE(shown.find("100 %"), std::string::npos) << shown;
  const RunResult piped = Shell(command);
  EXPECT_EQ(ReadFile("out.csv"), piped.out);
  EXPECT_EQ(piped.out.rfind("frequency_hz,s21_db_nominal,", 0), 0u);
}

// Whatever is wrong with a study's request is refused with status 2 before
// any work: no output is written. A netlist ladder-sim refuses is refused
// as it is without a study.
TEST(ToleranceStudy, BadRequestsAreRefusedBeforeAnyWork) {
  REQUIRE_NGSPICE();
  TempDir dir;
  Design(kChebyshev);
  const struct {
    const char* arguments;
    const char* message;  // a part of the stderr line
  } cases[] = {
      {"--tol-l 0%", "a tolerance must lie above 0 % and below 100 %"},
      {"--tol-c -2", "a tolerance must lie above 0 % and below 100 %"},
      {"--tol-l 100%", "a tolerance must lie above 0 % and below 100 %"},
      {"--tol-r 150", "a tolerance must lie above 0 % and below 100 %"},
      {"--tol-l 5x", "--tol-l"},
      {"--tol L9=1%", "has no element L9"},
      {"--tol L2", "give an element and its tolerance, as L3=1%"},
      {"--tol-l 5% --trials 0", "--trials"},
      {"--tol-l 5% --trials 999999999", "memory"},
      {"--trials 100", "give a tolerance"},
      {"--tol-l 5% --target-yield 0", "--target-yield"},
      {"--tol-l 5% --no-record --worst w.cir", "--worst needs a mask"},
      {"--tol-l 5% --worst w.txt", "must end in .cir"},
      {"--tol-l 5% --distribution lognormal", "--distribution"},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(Built("ladder-sim") + " " + c.arguments + " --csv out.csv");
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists("out.csv")) << c.arguments;
  }
  WriteFile("broken.cir", "title\nVcc 1 0 AC 1\nR0 1 2 50\nX1 2 0 1\n.end\n");
  const RunResult plain = Shell(Built("ladder-sim") + " broken.cir --csv out.csv");
  const RunResult studied = Shell(Built("ladder-sim") + " broken.cir --tol-l 5% --csv out.csv");
  EXPECT_EQ(studied.status, plain.status);
  EXPECT_EQ(studied.err, plain.err);
  EXPECT_NE(plain.status, 0);
}

}  // namespace
}  // namespace ladder::testing
