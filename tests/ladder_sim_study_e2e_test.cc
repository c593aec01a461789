// ladder-sim's tolerance study: its curves against ngspice's, its yield
// against a Monte Carlo of the tests' own analysis and against yields that
// follow from the distribution alone, and its refusals.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <regex>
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

// The tests' own Monte Carlo of the netlist here: `trials` boards whose
// coils and capacitors each lie uniformly within +-`spread` of their
// values, drawn from `seed`; the fraction that `meets` passes.
double IndependentYield(double spread, unsigned seed, int trials, const std::function<bool(const Circuit&)>& meets) {
  const Circuit nominal = ParseNetlist(ReadFile("vysledek.cir"));
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> within(-spread, spread);
  int met = 0;
  for (int t = 0; t < trials; ++t) {
    Circuit trial = nominal;
    for (Element& e : trial.elements) {
      if (e.kind != 'R') e.value *= 1 + within(random);
    }
    met += meets(trial);
  }
  return static_cast<double>(met) / trials;
}

// Two estimates of one yield, each binomial at worst, agree within
// `sigmas` standard deviations of their difference; a yield near 0 or 1
// would tell little.
void ExpectTheSameYield(double tool, int toolTrials, double ours, int ourTrials, double sigmas, const std::string& out) {
  const double sigma = std::sqrt(ours * (1 - ours) * (1.0 / ourTrials + 1.0 / toolTrials));
  EXPECT_GT(ours, 0.2) << "a yield near 0 or 1 would tell little";
  EXPECT_LT(ours, 0.95);
  EXPECT_NEAR(tool, ours, sigmas * sigma) << out;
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

  constexpr int kTrials = 3000;
  const double ours = IndependentYield(0.04, 20261225, kTrials, [&](const Circuit& trial) {
    bool meets = true;
    for (double f : hz) {
      const double loss = TransducerLossDb(trial, f);
      if ((f <= 10e6 && loss > 0.7) || (f >= 20e6 && loss < 40)) meets = false;
    }
    return meets;
  });
  ExpectTheSameYield(tool, 4000, ours, kTrials, 4, run.out);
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
      // The coil alone varied: (most - 1 + t) / 2t of its confirming study's
      // N trials meet, to 1/N, and the loosest t whose Wilson lower bound
      // (at 95 %, z = 1.96) reaches 90 % is the one whose yield y is the
      // least with y - z sqrt(y (1 - y) / N + z^2 / 4N^2) >= 0.9 (1 + z^2 / N) - z^2 / 2N.
      static const std::regex kLimit(
          R"(target yield 90 %, its 95 % lower bound: L1 at most ([0-9.]+) % \(yield [0-9.]+ %, 95 % interval [0-9.]+ % to [0-9.]+ %, ([0-9]+) trials\))");
      std::smatch limit;
      const std::string line = Line(run.out, "target yield ");
      ASSERT_TRUE(std::regex_search(line, limit, kLimit)) << run.out;
      const double n = std::stod(limit[2]), z = 1.959963984540054;
      const auto reaches = [&](double y) {
        return y - z * std::sqrt(y * (1 - y) / n + z * z / (4 * n * n)) >= 0.9 * (1 + z * z / n) - z * z / (2 * n);
      };
      double below = 0.9, above = 1;
      for (int i = 0; i < 60; ++i) (reaches((below + above) / 2) ? above : below) = (below + above) / 2;
      const double loosest = (most - 1) / (2 * above - 1);
      EXPECT_NEAR(std::stod(limit[1]) / 100, loosest, 0.01 * loosest) << line;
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
  // A target's search is one bar, from its start to 100 %, never going back
  // over its many studies.
  const RunResult target = Shell("python3 terminal.py '" + Built("ladder-sim") + kSweep +
                                 " --no-record --pass-band 0:10meg:1 --tol-l 5% --tol-c 2% --target-yield 90% --csv -'");
  ASSERT_EQ(target.status, 0) << target.err;
  std::istringstream frames(ReadFile("terminal.txt"));
  std::vector<int> percents;
  for (std::string frame; std::getline(frames, frame, '\r');) {
    if (frame.rfind("ladder-sim: tolerance study: target yield", 0) != 0) continue;
    percents.push_back(std::stoi(frame.substr(frame.rfind(']') + 1)));
  }
  ASSERT_GE(percents.size(), 3u) << ReadFile("terminal.txt");
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << ReadFile("terminal.txt");
  EXPECT_LT(percents.front(), 50);
  EXPECT_EQ(percents.back(), 100);
}

constexpr char kHarmonic[] = "lowpass cauer --ripple 0.1 --stopband 50 --fc 7.5meg --fs 14meg --series E12 --pairs";
constexpr char kHarmonicMask[] = " --no-record --pass-band 0:7.5meg:0.5 --stop-band 14meg:100meg:45";

// The share and 95 % interval of "yield: P % (95 % interval A % to B %, N trials)".
struct Yield {
  double share = -1, low = -1, high = -1;
};
Yield YieldLine(const std::string& out) {
  static const std::regex kLine(R"(yield: ([0-9.]+) % \(95 % interval ([0-9.]+) % to ([0-9.]+) %)");
  std::smatch match;
  const std::string line = Line(out, "yield: ");
  if (!std::regex_search(line, match, kLine)) {
    ADD_FAILURE() << out;
    return {};
  }
  return {std::stod(match[1]) / 100, std::stod(match[2]) / 100, std::stod(match[3]) / 100};
}

// The tolerance the target's search gives, checked by studies of their own
// (another seed, 100,000 trials): at the tolerance printed the yield's lower
// 95 % bound reaches the target, and 3 % looser its upper bound does not,
// so the answer is the loosest to within 3 %. The confirming study it
// prints is narrower than a tenth of the yield the target leaves (0.5 %
// for 95 %) and its own lower bound reaches the target. An element given
// its own tolerance (L4) keeps it in its kind's search (the coils' check
// holds L4 at 1 %) and has a search of its own.
TEST(ToleranceStudy, ItsTargetYieldIsReachedAsLargerStudiesConfirm) {
  REQUIRE_NGSPICE();
  TempDir dir;
  Design(kHarmonic);
  const std::string given = " --tol-l 5% --tol-c 5% --tol L4=1%";
  const RunResult run = Sim(kHarmonicMask + given + " --target-yield 95% --s2p study.s2p");
  const std::string line = Line(run.out, "target yield 95 %, its 95 % lower bound: ");
  ASSERT_FALSE(line.empty()) << run.out;
  const struct {
    const char* parts;
    const char* study;  // with T for the tolerance found
  } cases[] = {
      {"coils", " --tol-l T --tol-c 5% --tol L4=1%"},
      {"capacitors", " --tol-l 5% --tol-c T --tol L4=1%"},
      {"L4", " --tol-l 5% --tol-c 5% --tol L4=T"},
  };
  for (const auto& c : cases) {
    const std::regex limit(std::string(c.parts) +
                           R"( at most ([0-9.]+) % \(yield ([0-9.]+) %, 95 % interval ([0-9.]+) % to ([0-9.]+) %, ([0-9]+) trials\))");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, limit)) << c.parts << "\n" << line;
    const double tolerance = std::stod(match[1]), low = std::stod(match[3]), high = std::stod(match[4]);
    EXPECT_GE(low, 95) << line;
    EXPECT_LE(high - low, (100 - 95) / 10.0) << line;
    EXPECT_GE(std::stoi(match[5]), 1000) << line;
    const auto studyAt = [&](double percent) {
      std::string options = c.study;
      options.replace(options.find('T'), 1, std::to_string(percent) + "%");
      return YieldLine(Sim(kHarmonicMask + options + " --trials 100000 --seed 99 --s2p check.s2p").out);
    };
    EXPECT_GE(studyAt(tolerance).low, 0.95) << c.parts << " at " << tolerance << " %";
    EXPECT_LT(studyAt(1.03 * tolerance).high, 0.95) << c.parts << " at 3 % more than " << tolerance << " %";
  }
}

// The worst trial's netlist runs again: ngspice -b runs it (its level at
// every point the tests' own nodal analysis of its values, to ngspice's six
// printed digits), and ladder-sim measures it against the study's mask over
// the study's sweep, with the study's part losses, and finds the study's
// margin (in the quantity the study judged); in the design's folder, whose
// record promises another mask, and copied to a folder of its own alike.
// Its title is ladder-sim's own.
TEST(ToleranceStudy, ItsWorstTrialRunsAgainInNgspiceAndInLadderSim) {
  REQUIRE_NGSPICE();
  TempDir dir;
  Design(kHarmonic);
  const struct {
    const char* losses;
  } cases[] = {{""}, {" --q-l 60 --q-c 400"}, {" --quantity attenuation"}};
  for (const auto& c : cases) {
    const RunResult run = Sim(std::string(kHarmonicMask) + c.losses + " --tol-l 8% --tol-c 6% --worst worst.cir --s2p x.s2p");
    const std::string margin = Line(run.out, "margin: nominal ");
    const size_t worst = margin.find(", worst trial ");
    ASSERT_NE(worst, std::string::npos) << run.out;
    const std::string found = margin.substr(margin.find(' ', worst + 14) + 1);  // "-3.3547 dB at 14 MHz"
    const std::string sweep = Line(run.out, "sweep: ").substr(0, Line(run.out, "sweep: ").find(", "));
    EXPECT_EQ(ReadFile("worst.cir").substr(0, ReadFile("worst.cir").find('\n')),
              "ladder-sim: the worst trial of a tolerance study");
    std::filesystem::create_directory("elsewhere");
    std::filesystem::copy_file("worst.cir", "elsewhere/worst.cir", std::filesystem::copy_options::overwrite_existing);
    for (const char* netlist : {"worst.cir", "elsewhere/worst.cir"}) {
      const RunResult again = Sim(std::string(netlist) + " --s2p again.s2p");
      EXPECT_EQ(Line(again.out, "margin: "), "margin: " + found + ", as the tolerance study that wrote this netlist found")
          << c.losses << " " << netlist << "\n" << again.out;
      EXPECT_EQ(Line(again.out, "sweep: ").substr(0, sweep.size()), sweep) << again.out;
      EXPECT_NE(Line(again.out, "mask (the tolerance study that wrote this netlist): pass band 0 Hz to 7.5 MHz at most "
                                "0.5 dB, stop band 14 MHz to 100 MHz at least 45 dB"),
                "")
          << again.out;
    }
  }
  if (Shell("command -v ngspice").status != 0) GTEST_SKIP() << "the ngspice program is not installed";
  const RunResult ngspice = Shell("ngspice -b worst.cir");
  ASSERT_EQ(ngspice.status, 0) << ngspice.out << ngspice.err;
  EXPECT_EQ((ngspice.out + ngspice.err).find("rror"), std::string::npos) << ngspice.out << ngspice.err;
  Circuit circuit = ParseNetlist(ReadFile("worst.cir"));
  circuit.outputNode = ParseNetlist(ReadFile("vysledek.cir")).outputNode;
  std::istringstream rows(ngspice.out);
  int compared = 0;
  for (std::string row; std::getline(rows, row);) {
    std::istringstream fields(row);
    int index = 0;
    double hz = 0, db = 0;
    if (!(fields >> index >> hz >> db)) continue;
    // As levels (V(out) with the source at 1 V): six digits, and ngspice's
    // least conductance (gmin, 1e-12 S) at each node, which shows only
    // beside a notch.
    const double level = std::pow(10, db / 20), ours = std::pow(10, AttenuationDb(circuit, hz) / 20);
    EXPECT_NEAR(level, ours, 1e-5 * level + 1e-8) << hz << " Hz, " << db << " dB";
    ++compared;
  }
  EXPECT_GT(compared, 400) << ngspice.out;
}

// The user's bands are the mask: a builder who designed for 0.1 dB of
// ripple and accepts 0.2 dB gives --pass-band and is judged by it alone
// (the design record's mask set aside, and said so), as an independent
// Monte Carlo of that band alone finds; --with-record keeps both.
TEST(ToleranceStudy, TheUsersBandsReplaceTheRecordsMask) {
  REQUIRE_NGSPICE();
  TempDir dir;
  Design("lowpass chebyshev --order 5 --ripple 0.1 --fc 10meg");
  const std::string study = " --from 1meg --to 40meg --points 101 --tol-l 6% --tol-c 6% --trials 4000 --seed 3 --s2p x.s2p";
  const RunResult loosened = Sim(" --pass-band 0:9.3meg:0.2" + study);
  EXPECT_EQ(Line(loosened.out, "set aside: "),
            "set aside: the mask from the design record, for --pass-band and --stop-band (--with-record keeps both)");
  EXPECT_EQ(Line(loosened.out, "mask ("), "mask (--pass-band and --stop-band): pass band 0 Hz to 9.3 MHz at most 0.2 dB, "
                                          "judged on the ladder's exact response");
  const RunResult both = Sim(" --with-record --pass-band 0:9.3meg:0.2" + study);
  EXPECT_EQ(Line(both.out, "set aside: "), "");
  EXPECT_EQ(Line(both.out, "mask (").rfind("mask (the design record and --pass-band and --stop-band): ", 0), 0u) << both.out;
  const double tool = YieldOf(loosened.out);
  EXPECT_LT(YieldOf(both.out), tool);

  constexpr int kTrials = 3000;
  const double ours = IndependentYield(0.06, 20270104, kTrials, [](const Circuit& trial) {
    bool meets = true;
    for (int i = 0; i <= 930 && meets; ++i) meets = TransducerLossDb(trial, 9.3e6 * i / 930 + 1) <= 0.2;
    return meets;
  });
  ExpectTheSameYield(tool, 4000, ours, kTrials, 5, loosened.out);
}

// The test and what it runs held to the first `count` of its cores (or
// the ones it has) while it lasts.
class FewCores {
 public:
  explicit FewCores(int count) {
    sched_getaffinity(0, sizeof was_, &was_);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
      if (CPU_ISSET(cpu, &was_)) CPU_SET(cpu, &two), ++kept;
    }
    sched_setaffinity(0, sizeof two, &two);
  }
  ~FewCores() { sched_setaffinity(0, sizeof was_, &was_); }
  FewCores(const FewCores&) = delete;
  FewCores& operator=(const FewCores&) = delete;

 private:
  cpu_set_t was_;
};

// Memory that runs out at any mapping of a study's run (each one made to
// fail in turn, the dynamic loader's left out): the run ends with the
// study's output, or with status 1 and one line that names the program,
// never a crash, an abort or a bare std::bad_alloc; a thread that cannot
// be started leaves its share to the others, and the study's figures are
// the same.
TEST(ToleranceStudy, MemoryThatRunsOutAtAnyMappingEndsPlainly) {
  REQUIRE_NGSPICE();
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  Design(kHarmonic);
  // Four cores, so that the runs are quick under strace, and the study
  // starts more threads than the ones before it leave stacks for.
  const FewCores pinned(4);
  const std::string study = kHarmonicMask + std::string(" --tol-l 5% --tol-c 5% --trials 4000 --s2p x.s2p");
  const std::string command = Built("ladder-sim") + study;
  const RunResult plain = Sim(study);
  const int loaders = SystemCallsOf(Built("ladder-sim") + " --version", "mmap");
  const int calls = SystemCallsOf(command, "mmap");
  ASSERT_GT(calls, loaders);
  int ended = 0;
  for (int when = loaders + 1; when <= calls; ++when) {
    SCOPED_TRACE("mmap " + std::to_string(when) + " of " + std::to_string(calls));
    const RunResult run =
        Shell("strace -f -o /dev/null -e inject=mmap:error=ENOMEM:when=" + std::to_string(when) + " " + command);
    if (run.status == 0) {
      EXPECT_EQ(run.out, plain.out);
      EXPECT_EQ(run.err, "");
      continue;
    }
    ++ended;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.rfind("ladder-sim: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos) << run.err;
  }
  EXPECT_LT(ended, calls - loaders) << "no mapping failed quietly: the faults were not made";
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
      {"--tol-l 5% --target-yield 100%", "no tolerance can be shown to give a yield of 100 %"},
      {"--tol-l 5% --target-yield 0", "a yield must lie above 0 % and below 100 %"},
      {"--tol-l 5% --no-record --with-record", "--no-record and --with-record exclude each other"},
      {"--tol-l 5% --seed 1000000000", "--seed: \"1000000000\": beyond the range"},
      {"zero.cir --tol C3=5%", "--tol C3: C3 is 0 F (an open) in zero.cir, which no tolerance moves"},
      {"zero.cir --tol-l 5%", "no element of zero.cir is varied by the tolerances given"},
  };
  WriteFile("zero.cir", "t\nVcc 1 0 AC 1\nR0 1 2 50\nC1 2 0 1e-9\nC3 2 0 0\nR2 2 0 50\n"
                        ".plot ac -20*log10(V(1)/V(2))\n.end\n");
  for (const auto& c : cases) {
    const RunResult run = Shell(Built("ladder-sim") + " " + c.arguments + " --csv out.csv");
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists("out.csv")) << c.arguments;
  }
  // Under an address-space limit the limit is what the trials must fit in, refused with its figure.
  if (!kUnderAddressSanitizer) {
    const RunResult limited = Shell("ulimit -v 3000000 && " + Built("ladder-sim") + " --tol-l 5% --trials 20000000 --csv out.csv");
    EXPECT_EQ(limited.status, 2) << limited.err;
    EXPECT_NE(limited.err.find("GiB this process may have (what its address-space limit (ulimit -v) leaves)"),
              std::string::npos)
        << limited.err;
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
