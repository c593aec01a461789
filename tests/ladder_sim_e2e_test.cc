// ladder-sim on netlists that `ladder` wrote, against an independent nodal
// analysis of the same netlists.
#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <sstream>
#include <map>

#include "ladder_version.h"
#include "tests/circuit_analysis.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

std::string Text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8g", value);
  return text;
}

std::string Joined(const std::vector<double>& values) {
  std::string joined;
  for (double value : values) joined += " " + Text(value);
  return joined;
}

// A low-pass prototype g1..gn, shunt arm first, scaled to `hz` and `ohms`;
// then `ladder` in the current directory.
void WriteLowPass(const std::vector<double>& g, double hz, double ohms) {
  const double w = 2 * std::numbers::pi * hz;
  std::vector<double> coils, capacitors;
  for (size_t i = 0; i < g.size(); ++i) (i % 2 ? coils : capacitors).push_back(i % 2 ? g[i] * ohms / w : g[i] / (ohms * w));
  const std::string values = Built("ladder-values");
  ASSERT_EQ(Shell(values + " encode -o civk.dat" + Joined(coils)).status, 0);
  ASSERT_EQ(Shell(values + " encode -o kond.dat" + Joined(capacitors)).status, 0);
  ASSERT_EQ(Shell(values + " encode -o volby.dat 1 1 0").status, 0);
  ASSERT_EQ(Shell(values + " encode -o odp.dat" + Joined({ohms, ohms})).status, 0);
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
}

// One CSV row by its column names.
using Row = std::map<std::string, double>;

std::vector<Row> Csv(const std::string& text) {
  std::istringstream lines(text);
  std::string header, line;
  std::getline(lines, header);
  EXPECT_EQ(header, "frequency_hz,s21_db,s21_deg,s11_db,s11_deg,return_loss_db,vswr,group_delay_s,attenuation_db");
  std::vector<std::string> names;
  for (std::istringstream fields(header); std::getline(fields, line, ',');) names.push_back(line);
  std::vector<Row> rows;
  while (std::getline(lines, line)) {
    Row row;
    std::istringstream fields(line);
    for (const std::string& name : names) {
      std::string field;
      std::getline(fields, field, ',');
      row[name] = std::stod(field);
    }
    rows.push_back(row);
  }
  return rows;
}

// A Touchstone file's data rows, comments and keyword lines aside.
struct Touchstone {
  std::vector<std::string> keywords;  // the option line and [..] lines, in order
  std::vector<std::vector<double>> rows;
};

Touchstone ReadTouchstone(const std::string& text) {
  Touchstone file;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '!') continue;
    if (line[0] == '#' || line[0] == '[') {
      file.keywords.push_back(line);
      continue;
    }
    std::istringstream fields(line);
    std::vector<double> row;
    for (double value; fields >> value;) row.push_back(value);
    file.rows.push_back(row);
  }
  return file;
}

double Db(std::complex<double> value) { return 20 * std::log10(std::abs(value)); }
double Degrees(std::complex<double> value) { return std::arg(value) * 180 / std::numbers::pi; }
double DegreesApart(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

// -dφ/dω of S21 from the analysis: central differences of two steps, h and
// h/2, extrapolated (Richardson), so that the truncation error falls as
// h^4. Done for two h that differ by a factor of 2, it is trusted where
// the two agree to 1e-7: not where a zero of transmission lies within a
// step, nor where the phase barely turns against the analysis' rounding.
std::optional<double> AnalysedDelay(const Circuit& circuit, double hz) {
  const auto phase = [&](double f) { return std::arg(ForwardS(circuit, f).s21); };
  const auto central = [&](double step) {
    const double turned = std::remainder(phase(hz * (1 + step)) - phase(hz * (1 - step)), 2 * std::numbers::pi);
    return -turned / (2 * std::numbers::pi * 2 * step * hz);
  };
  const auto extrapolated = [&](double step) { return (4 * central(step / 2) - central(step)) / 3; };
  const double fine = extrapolated(1e-5), coarse = extrapolated(2e-5);
  if (!(std::abs(fine - coarse) <= 1e-7 * std::abs(fine))) return std::nullopt;
  return fine;
}

// Every row of the CSV against the analysis of the same circuit: S21 and
// S11 within 0.01 dB and 0.1 degree, the group delay within 1e-6.
void ExpectCsvAgrees(const std::vector<Row>& rows, const Circuit& circuit) {
  ASSERT_GT(rows.size(), 100u);
  size_t trusted = 0;
  for (const Row& row : rows) {
    const double hz = row.at("frequency_hz");
    const SParameters s = ForwardS(circuit, hz);
    if (Db(s.s21) > -150) {
      ASSERT_NEAR(row.at("s21_db"), Db(s.s21), 0.01) << hz;
      ASSERT_LT(DegreesApart(row.at("s21_deg"), Degrees(s.s21)), 0.1) << hz;
      const std::optional<double> delay = AnalysedDelay(circuit, hz);
      if (delay) {
        ASSERT_NEAR(row.at("group_delay_s"), *delay, 1e-6 * std::abs(*delay) + 1e-18) << hz;
      }
      trusted += delay.has_value();
    }
    if (Db(s.s11) > -80) {
      ASSERT_NEAR(row.at("s11_db"), Db(s.s11), 0.01) << hz;
      ASSERT_LT(DegreesApart(row.at("s11_deg"), Degrees(s.s11)), 0.1) << hz;
    }
    ASSERT_NEAR(row.at("return_loss_db"), -Db(s.s11), 0.01) << hz;
    const double attenuation = AttenuationDb(circuit, hz);
    if (attenuation > -150) {  // deeper, next to a transmission zero, both are rounding noise
      ASSERT_NEAR(row.at("attenuation_db"), attenuation, 1e-6) << hz;
    }
  }
  EXPECT_GT(trusted, rows.size() / 2) << "the analysis' delay is trusted at too few points to tell";
}

// A design from `request` in the current directory, its netlist, and
// ladder-sim run on it with `arguments`.
RunResult DesignedAndSimulated(const std::string& request, const std::string& arguments) {
  if (Shell(Built("ladder-design") + " " + request + " --force").status != 0) return {1, "", "the design failed"};
  if (Shell(Built("ladder")).status != 0) return {1, "", "ladder failed"};
  return Shell(Built("ladder-sim") + " " + arguments);
}

// "... 143.754 MHz 148.27 MHz" -> {143.754e6, 148.27e6}
std::vector<double> Frequencies(const std::string& text) {
  std::vector<double> found;
  std::string plain = text;
  for (char& c : plain) c = c == ',' || c == '(' || c == ')' ? ' ' : c;
  std::istringstream words(plain);
  std::string previous, word;
  while (words >> word) {
    static const std::map<std::string, double> kUnits = {{"Hz", 1}, {"kHz", 1e3}, {"MHz", 1e6}, {"GHz", 1e9}};
    const auto unit = kUnits.find(word);
    if (unit != kUnits.end()) {
      try {
        found.push_back(std::stod(previous) * unit->second);
      } catch (const std::exception&) {
      }
    }
    previous = word;
  }
  return found;
}

// The 146 MHz band-pass of an RF engineer, from design to Touchstone: far
// outside the netlist's own 5 Hz to 100 MHz, found and swept by ladder-sim.
TEST(LadderSim, ABandPassOutsideTheNetlistsSweepAgreesWithTheAnalysis) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const RunResult run = DesignedAndSimulated("bandpass chebyshev --order 5 --ripple 0.1 --f1 144meg --f2 148meg",
                                             "--csv bp.csv --s2p bp.s2p");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "vysledek.cir:"),
            "vysledek.cir: band-pass (volby.dat: plain arms, shunt arm first, 3 sections), the netlist's title \"Dolni "
            "propust\"");
  EXPECT_EQ(Line(run.out, "pass band:"), "pass band: insertion loss 0.0000 dB to 0.1000 dB, ripple 0.1000 dB");
  // A 0.1 dB ripple leaves |S11|² = 1 - 10^(-0.01): 16.4277 dB return loss.
  const std::string returnLoss = Line(run.out, "return loss: at least ");
  ASSERT_FALSE(returnLoss.empty()) << run.out;
  EXPECT_NEAR(std::stod(returnLoss.substr(22)), 16.4277, 0.001);
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  const std::vector<double> span = Frequencies(Line(run.out, "sweep:"));
  ASSERT_EQ(span.size(), 2u) << run.out;
  EXPECT_NEAR(span[0], 14.4e6, 0.2e6);
  EXPECT_NEAR(span[1], 1.48e9, 0.02e9);
  const std::vector<double> edges = Frequencies(Line(run.out, "3 dB edges"));
  ASSERT_EQ(edges.size(), 2u) << run.out;
  // Each where the analysis puts it, to the six digits printed.
  for (double edge : edges) {
    double low = edge * 0.999, high = edge * 1.001;
    const bool rising = -Db(ForwardS(circuit, low).s21) < 3;
    for (int i = 0; i < 60; ++i) {
      const double middle = (low + high) / 2;
      ((-Db(ForwardS(circuit, middle).s21) < 3) == rising ? low : high) = middle;
    }
    EXPECT_NEAR(edge, low, 1e-5 * edge);
  }

  const std::vector<Row> rows = Csv(ReadFile("bp.csv"));
  ExpectCsvAgrees(rows, circuit);
  const Touchstone touchstone = ReadTouchstone(ReadFile("bp.s2p"));
  EXPECT_EQ(touchstone.keywords, std::vector<std::string>{"# Hz S RI R 50"});
  ASSERT_EQ(touchstone.rows.size(), rows.size());
  for (const std::vector<double>& row : touchstone.rows) {
    ASSERT_EQ(row.size(), 9u);
    const SParameters s = ForwardS(circuit, row[0]);
    const std::complex<double> s11(row[1], row[2]), s21(row[3], row[4]), s12(row[5], row[6]), s22(row[7], row[8]);
    ASSERT_NEAR(Db(s21), Db(s.s21), 0.01) << row[0];
    ASSERT_LT(DegreesApart(Degrees(s21), Degrees(s.s21)), 0.1) << row[0];
    if (Db(s.s11) > -80) {
      ASSERT_NEAR(Db(s11), Db(s.s11), 0.01) << row[0];
    }
    // A lossless reciprocal two-port: S12 = S21, and |S22| = |S11|.
    ASSERT_LT(std::abs(s12 - s21), 1e-9) << row[0];
    ASSERT_NEAR(std::abs(s22), std::abs(s11), 1e-9) << row[0];
  }
}

// The ladder to take away: --subckt writes it alone as a subcircuit, which
// a bench of the test's own (its source, R0 and R2 around an X line) runs
// in ngspice to the same S21 as the tests' analysis of the netlist, to
// 1e-9; written alone, it needs no simulation and prints one line.
TEST(LadderSim, TheSubcircuitIsTheLadderOfTheNetlist) {
  REQUIRE_NGSPICE();
  if (Shell("command -v ngspice").status != 0) GTEST_SKIP() << "the ngspice program is not installed (Debian package ngspice)";
  TempDir dir;
  for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat", "vysledek.cir"}) {
    std::filesystem::copy_file(Source(std::string("examples/bandpass-cauer3-shunt/") + name), name);
  }
  const RunResult run = Shell(Built("ladder-sim") + " --subckt 'trap bp.sub'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "subcircuit: trap bp.sub (trap_bp in out ref)\n");
  const std::string subcircuit = ReadFile("trap bp.sub");
  EXPECT_NE(subcircuit.find("\n.subckt trap_bp in out ref\n"), std::string::npos) << subcircuit;
  EXPECT_EQ(subcircuit.find("\nR"), std::string::npos) << "the terminations are the bench's";
  WriteFile("bench.cir",
            "* bench\nV1 1 0 AC 2\nR0 1 2 50\nX1 2 9 0 trap_bp\nR2 9 0 50\n.include \"trap bp.sub\"\n"
            ".options noopac\n.control\nset numdgt=16\nac dec 20 1meg 20meg\nwrdata s21.txt v(9) v(1)\nquit 0\n.endc\n"
            ".end\n");
  ASSERT_EQ(Shell("ngspice -b bench.cir").status, 0);
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  std::istringstream rows(ReadFile("s21.txt"));
  int compared = 0;
  for (double hz, re, im, hz1, re1, im1; rows >> hz >> re >> im >> hz1 >> re1 >> im1; ++compared) {
    const std::complex<double> s21 = std::complex<double>(re, im) / std::complex<double>(re1, im1) * 2.0;  // R0 = R2
    EXPECT_LT(std::abs(s21 - ForwardS(circuit, hz).s21), 1e-9) << hz;
  }
  EXPECT_EQ(compared, 27);
}

// An RF tool reads the Touchstone file as ladder-sim means it: scikit-rf
// (Debian's python3-scikit-rf) finds the same frequencies, references and
// S-parameters. Its version in Debian 12 predates the 2.0 keyword
// [Two-Port Data Order]: the default 1.1 file, which unequal terminations
// give too (referred to R0), is the one it reads.
TEST(LadderSim, ScikitRfReadsTheTouchstoneFile) {
  REQUIRE_NGSPICE();
  if (Shell("/usr/bin/python3 -c 'import skrf' 2>/dev/null").status != 0) {
    GTEST_SKIP() << "scikit-rf is not installed (Debian package python3-scikit-rf)";
  }
  TempDir dir;
  WriteLowPass({1.7058, 1.2296, 2.5408, 1.2296, 1.7058}, 10e6, 50);
  ASSERT_EQ(Shell(Built("ladder-sim") + " --s2p lp.s2p --csv lp.csv").status, 0);
  WriteFile("read.py",
            "import skrf, sys\n"
            "n = skrf.Network('lp.s2p')\n"
            "print('read', len(n.f), n.z0[0][0].real, n.z0[0][1].real)\n"
            "for i in range(0, len(n.f), 97):\n"
            "    print('%.12g %.12g %.12g' % (n.f[i], n.s_db[i, 1, 0], n.s_db[i, 0, 0]))\n");
  const RunResult run = Shell("/usr/bin/python3 read.py 2>/dev/null");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> rows = Csv(ReadFile("lp.csv"));
  const size_t read = run.out.find("read ");  // after what skrf says of its plotting
  ASSERT_NE(read, std::string::npos) << run.out;
  std::istringstream lines(run.out.substr(read + 5));
  size_t count = 0;
  double z1 = 0, z2 = 0;
  lines >> count >> z1 >> z2;
  EXPECT_EQ(count, rows.size());
  EXPECT_EQ(z1, 50);
  EXPECT_EQ(z2, 50);
  for (size_t i = 0; i < rows.size(); i += 97) {
    double hz, s21, s11;
    ASSERT_TRUE(lines >> hz >> s21 >> s11) << run.out;
    EXPECT_NEAR(hz, rows[i].at("frequency_hz"), 1e-6 * hz);
    EXPECT_NEAR(s21, rows[i].at("s21_db"), 1e-6);
    EXPECT_NEAR(s11, rows[i].at("s11_db"), 1e-6);
  }
  // Unequal terminations too: the default file is 1.1, referred to R0.
  TempDir unequal;
  ASSERT_EQ(Shell(Built("ladder-design") + " lowpass chebyshev --order 4 --ripple 0.5 --fc 1meg").status, 0);
  ASSERT_EQ(Shell(Built("ladder") + " && " + Built("ladder-sim") + " --s2p lp.s2p").status, 0);
  WriteFile("read.py", "import skrf\nn = skrf.Network('lp.s2p')\nprint('read', len(n.f), n.z0[0][0].real, n.z0[0][1].real)\n");
  const RunResult other = Shell("/usr/bin/python3 read.py 2>/dev/null");
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.out.find(" 50.0 50.0"), std::string::npos) << other.out;
}

// An even-order Chebyshev needs an unequal load; S21 still reaches 0 dB at
// its ripple peaks, and the Touchstone file names each port's reference.
TEST(LadderSim, UnequalTerminationsKeepS21AtZeroAndGiveTouchstoneTwo) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const RunResult run = DesignedAndSimulated("lowpass chebyshev --order 4 --ripple 0.5 --fc 1meg",
                                             "--csv lp.csv --s2p lp.s2p --s2p-version 2.0");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "pass band:"), "pass band: insertion loss 0.0000 dB to 0.5000 dB, ripple 0.5000 dB");
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  const std::vector<Row> rows = Csv(ReadFile("lp.csv"));
  ExpectCsvAgrees(rows, circuit);
  double peak = -1e9;
  for (const Row& row : rows) peak = std::max(peak, row.at("s21_db"));
  EXPECT_NEAR(peak, 0, 1e-3);

  const Touchstone touchstone = ReadTouchstone(ReadFile("lp.s2p"));
  const double load = circuit.loadOhms;
  ASSERT_NE(load, 50);
  char reference[64];
  std::snprintf(reference, sizeof reference, "[Reference] 50 %.10g", load);
  EXPECT_EQ(touchstone.keywords,
            (std::vector<std::string>{"[Version] 2.0", "# Hz S RI R 50", "[Number of Ports] 2",
                                      "[Two-Port Data Order] 21_12",
                                      "[Number of Frequencies] " + std::to_string(rows.size()), reference,
                                      "[Network Data]", "[End]"}));
  for (const std::vector<double>& row : touchstone.rows) {
    const std::complex<double> s11(row[1], row[2]), s21(row[3], row[4]), s12(row[5], row[6]), s22(row[7], row[8]);
    ASSERT_LT(std::abs(s12 - s21), 1e-9) << row[0];
    ASSERT_NEAR(std::abs(s22), std::abs(s11), 1e-9) << row[0];
    ASSERT_NEAR(std::norm(s11) + std::norm(s21), 1, 1e-9) << row[0];
  }
}

// By default the Touchstone file is version 1.1, which every reader takes:
// with unequal terminations the ladder as a 50-ohm network analyser
// measures it, both ports referred to R0, as the analysis of the same
// ladder into a 50-ohm load gives it.
TEST(LadderSim, UnequalTerminationsAreRenormalisedToR0InTouchstoneOne) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const RunResult run = DesignedAndSimulated("lowpass chebyshev --order 4 --ripple 0.5 --fc 1meg", "--s2p lp.s2p");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = ReadFile("lp.s2p");
  EXPECT_NE(text.find("! renormalised: both ports referred to 50 ohm"), std::string::npos) << text.substr(0, 400);
  const Touchstone touchstone = ReadTouchstone(text);
  EXPECT_EQ(touchstone.keywords, (std::vector<std::string>{"# Hz S RI R 50"}));
  Circuit measured = ParseNetlist(ReadFile("vysledek.cir"));
  ASSERT_NE(measured.loadOhms, 50);
  for (Element& e : measured.elements) {
    if (e.kind == 'R' && e.a == measured.outputNode && e.b == 0) e.value = 50;
  }
  measured.loadOhms = 50;
  ASSERT_GT(touchstone.rows.size(), 100u);
  for (size_t i = 0; i < touchstone.rows.size(); i += 37) {
    const std::vector<double>& row = touchstone.rows[i];
    const SParameters s = ForwardS(measured, row[0]);
    EXPECT_LT(std::abs(std::complex<double>(row[1], row[2]) - s.s11), 1e-7) << row[0];
    EXPECT_LT(std::abs(std::complex<double>(row[3], row[4]) - s.s21), 1e-7) << row[0];
  }
}

// A low-pass is measured from DC: a Bessel loses 0.03 dB at a tenth of its
// edge, where the sweep starts, and nothing at DC; its 3 dB edge is 3 dB
// above that, where the tests' analysis puts it.
TEST(LadderSim, ALowPassIsMeasuredFromDc) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const RunResult run = DesignedAndSimulated("lowpass bessel --order 5 --fc 1meg", "--csv out.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string passBand = Line(run.out, "pass band:");
  EXPECT_EQ(passBand.rfind("pass band: insertion loss 0.0000 dB at ", 0), 0u) << run.out;
  // The summary says which band it measured, and how it chose it.
  EXPECT_EQ(Line(run.out, "measured:").rfind(
                "measured: the pass band where the insertion loss stays within 3 dB of its least, from DC to ", 0),
            0u)
      << run.out;
  const std::vector<double> edges = Frequencies(Line(run.out, "3 dB edges"));
  ASSERT_EQ(edges.size(), 1u) << run.out;
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  const double dc = -Db(ForwardS(circuit, 1).s21);
  double low = edges[0] * 0.99, high = edges[0] * 1.01;
  for (int i = 0; i < 60; ++i) {
    const double middle = std::sqrt(low * high);
    (-Db(ForwardS(circuit, middle).s21) < dc + 3 ? low : high) = middle;
  }
  EXPECT_NEAR(edges[0], low, 1e-5 * low);
}

// Where a response's loss is 3 dB above its least, on the prototype's
// scale (its edge at 1 rad/s), from its defining function: Butterworth's
// 1 + w^2n, and the Bessel polynomial's |theta5(j k w) / theta5(0)|^2 with
// k setting its half-power point at 1.
double ButterworthThreeDb(int order) { return std::pow(std::pow(10.0, 0.3) - 1, 1.0 / (2 * order)); }
double BesselFiveThreeDb() {
  const double theta[] = {945, 945, 420, 105, 15, 1};  // s^0 .. s^5
  const auto squared = [&](double w) {
    std::complex<double> sum = 0, power = 1;
    for (double c : theta) sum += c * power, power *= std::complex<double>(0, w);
    return std::norm(sum / theta[0]);
  };
  const auto where = [&](double ratio, double scale) {
    double low = 0, high = 10;
    for (int i = 0; i < 200; ++i) {
      const double middle = (low + high) / 2;
      (squared(middle * scale) < ratio ? low : high) = middle;
    }
    return low;
  };
  const double k = where(2, 1);
  return where(std::pow(10.0, 0.3), k);
}

// Each band that reaches DC or infinity is measured to it: its least loss
// there is nothing, and its 3 dB edges lie where the defining function
// puts them (a sweep that ends a decade past an edge alone would read a
// Bessel's 0.03 dB there as the least).
TEST(LadderSim, BandsReachingDcOrInfinityAreMeasuredToThem) {
  REQUIRE_NGSPICE();
  struct Case {
    const char* request;
    std::function<std::vector<double>()> edges;
  };
  const double bandwidth = 3e6, f0Squared = 4e12;
  const auto bandStopEdges = [&](double w) {
    const double root = std::sqrt(bandwidth * bandwidth / (w * w) + 4 * f0Squared);
    return std::vector<double>{(root - bandwidth / w) / 2, (root + bandwidth / w) / 2};
  };
  const Case cases[] = {
      {"lowpass bessel --order 5 --fc 2meg", [] { return std::vector<double>{2e6 * BesselFiveThreeDb()}; }},
      {"highpass bessel --order 5 --fc 2meg", [] { return std::vector<double>{2e6 / BesselFiveThreeDb()}; }},
      {"highpass butterworth --order 3 --fc 50k", [] { return std::vector<double>{5e4 / ButterworthThreeDb(3)}; }},
      {"bandstop butterworth --order 4 --f1 1meg --f2 4meg", [&] { return bandStopEdges(ButterworthThreeDb(4)); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult run = DesignedAndSimulated(c.request, "--csv out.csv");
    ASSERT_EQ(run.status, 0) << c.request << run.err;
    // The least loss is nothing to the solver's noise, either side of 0.
    const std::string passBand = Line(run.out, "pass band:"), lead = "pass band: insertion loss ";
    ASSERT_EQ(passBand.rfind(lead, 0), 0u) << c.request << run.out;
    EXPECT_LT(std::abs(std::stod(passBand.substr(lead.size()))), 1e-4) << c.request << run.out;
    EXPECT_NE(passBand.find(" dB at "), std::string::npos) << c.request << run.out;
    const std::vector<double> found = Frequencies(Line(run.out, "3 dB edges")), truth = c.edges();
    ASSERT_EQ(found.size(), truth.size()) << c.request << run.out;
    for (size_t i = 0; i < truth.size(); ++i) EXPECT_NEAR(found[i], truth[i], 1e-5 * truth[i]) << c.request;
  }
}

// Real parts: every coil with its series resistance and every capacitor
// with its parallel conductance at the Q's frequency, against the analysis
// of the same lossy circuit.
TEST(LadderSim, TheLossesOfRealPartsAgreeWithTheAnalysis) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteLowPass({1.7058, 1.2296, 2.5408, 1.2296, 1.7058}, 10e6, 50);
  const RunResult run = Shell(Built("ladder-sim") + " --q-l 40 --q-c 250 --q-at 8meg --csv q.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "losses:"), "losses: coils Q 40, capacitors Q 250, at 8 MHz");
  const Circuit lossy = WithLosses(ParseNetlist(ReadFile("vysledek.cir")), 40, 250, 8e6);
  ExpectCsvAgrees(Csv(ReadFile("q.csv")), lossy);
  // The summary's least insertion loss is the lossy circuit's, measured
  // from DC (the coils' series resistance is lost there too), and where it
  // says.
  const std::string passBand = Line(run.out, "pass band:");
  const double least = std::stod(passBand.substr(passBand.find("loss ") + 5));
  const std::vector<double> edges = Frequencies(Line(run.out, "3 dB edges"));
  ASSERT_EQ(edges.size(), 1u) << run.out;
  double analysed = -Db(ForwardS(lossy, edges[0] / 1e4).s21);  // the point the figures add near DC
  for (const Row& row : Csv(ReadFile("q.csv"))) analysed = std::min(analysed, -Db(ForwardS(lossy, row.at("frequency_hz")).s21));
  EXPECT_GT(least, 0.1);
  EXPECT_NEAR(least, analysed, 1e-4);

  // Without --q-at the Qs hold at the low-pass's 3 dB edge.
  const RunResult centred = Shell(Built("ladder-sim") + " --q-l 40 --csv q2.csv");
  ASSERT_EQ(centred.status, 0) << centred.err;
  const std::vector<double> at = Frequencies(Line(centred.out, "losses:"));
  ASSERT_EQ(at.size(), 1u) << centred.out;
  EXPECT_NEAR(-Db(ForwardS(ParseNetlist(ReadFile("vysledek.cir")), at[0]).s21), 3, 0.01);
}

// The sweep the user asks for, point for point.
TEST(LadderSim, SweepsHaveTheirPointsAndEnds) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteLowPass({1, 2, 1}, 1e6, 50);
  const struct {
    const char* arguments;
    size_t points;
    double from, to;
    bool linear;
  } cases[] = {
      {"--from 1k --to 100meg --points 1000", 1000, 1e3, 1e8, false},
      {"--from 5 --to 100meg", 2921, 5, 1e8, false},
      {"--from 1meg --to 2meg --points 11 --linear", 11, 1e6, 2e6, true},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(Built("ladder-sim") + " " + c.arguments + " --csv -");
    ASSERT_EQ(run.status, 0) << c.arguments << run.err;
    const std::vector<Row> rows = Csv(run.out);
    ASSERT_EQ(rows.size(), c.points) << c.arguments;
    EXPECT_EQ(rows.front().at("frequency_hz"), c.from) << c.arguments;
    EXPECT_EQ(rows.back().at("frequency_hz"), c.to) << c.arguments;
    for (size_t i = 1; i + 1 < rows.size(); ++i) {
      const double expected = c.linear ? c.from + (c.to - c.from) * i / (c.points - 1)
                                       : c.from * std::pow(c.to / c.from, static_cast<double>(i) / (c.points - 1));
      ASSERT_NEAR(rows[i].at("frequency_hz") / expected, 1, 1e-9) << c.arguments << " " << i;
    }
  }
  // A 300 Hz audio high-pass is swept around 300 Hz, not over five flat decades.
  TempDir audio;
  const std::string values = Built("ladder-values");
  ASSERT_EQ(Shell(Built("ladder-design") + " highpass butterworth --order 3 --fc 300 --r 600").status, 0);
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  const RunResult run = Shell(Built("ladder-sim") + " --csv hp.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<double> span = Frequencies(Line(run.out, "sweep:"));
  ASSERT_EQ(span.size(), 2u) << run.out;
  EXPECT_NEAR(span[0], 30, 1);
  EXPECT_NEAR(span[1], 3000, 100);
  const std::vector<double> edge = Frequencies(Line(run.out, "3 dB edges"));
  ASSERT_EQ(edge.size(), 1u) << run.out;
  EXPECT_NEAR(edge[0], 300 * std::pow(std::pow(10.0, 0.3) - 1, -1.0 / 6), 0.001);  // 3.000 dB, not 3.010
  EXPECT_EQ(Line(run.out, "warning:"), "");
}

// The class comes from the value files beside the netlist, else from the
// elements' topology; never from the curve.
TEST(LadderSim, EveryExampleIsNamedRight) {
  REQUIRE_NGSPICE();
  for (const auto& entry : std::filesystem::directory_iterator(Source("examples"))) {
    const std::string name = entry.path().filename().string();
    const std::string kind = name.substr(0, name.find('-'));
    const std::string shown = kind == "lowpass" ? "low-pass" : kind == "highpass" ? "high-pass"
                              : kind == "bandpass" ? "band-pass" : "band-stop";
    TempDir dir;
    std::filesystem::copy_file(entry.path() / "vysledek.cir", "vysledek.cir");
    RunResult run = Shell(Built("ladder-sim") + " --csv curve.csv --plot curve.svg");
    ASSERT_EQ(run.status, 0) << name << run.err;
    EXPECT_EQ(Line(run.out, "vysledek.cir:"),
              "vysledek.cir: " + shown + " (from the element topology), the netlist's title \"Dolni propust\"")
        << name;
    ExpectCsvAgrees(Csv(ReadFile("curve.csv")), ParseNetlist(ReadFile("vysledek.cir")));
    EXPECT_NE(ReadFile("curve.svg").find("<svg"), std::string::npos) << name;
    for (const char* file : {"civk.dat", "kond.dat", "volby.dat", "odp.dat"}) {
      if (FileExists((entry.path() / file).string())) std::filesystem::copy_file(entry.path() / file, file);
    }
    run = Shell(Built("ladder-sim") + " --csv curve.csv");
    EXPECT_EQ(Line(run.out, "vysledek.cir:").find("vysledek.cir: " + shown + " (volby.dat: "), 0u)
        << name << run.out;
  }
}

TEST(LadderSim, TheNetlistsOwnQuantityStaysAvailable) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteLowPass({1, 2, 1}, 1e6, 50);
  const RunResult run = Shell(Built("ladder-sim") + " --quantity attenuation --csv x.csv --at 1MHz");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "pass band:").rfind("pass band: loss 20 log10|V(1)/V(out)| 6.0206 dB at ", 0), 0u) << run.out;
  // 3 dB above the least loss: 10·log10(1 + (f/fc)^6) = 3.
  const std::vector<double> edge = Frequencies(Line(run.out, "3 dB edges"));
  ASSERT_EQ(edge.size(), 1u) << run.out;
  EXPECT_NEAR(edge[0], 1e6 * std::pow(std::pow(10.0, 0.3) - 1, 1.0 / 6), 1);
  // At the Butterworth's edge: S21 down 3.0103 dB, turned by -135 degrees,
  // S11 as large as S21, the netlist's quantity 6.0206 dB below that.
  EXPECT_EQ(Line(run.out, "at 1 MHz:").rfind("at 1 MHz: S21 -3.0103 dB, -135.00 deg, S11 -3.0103 dB, group delay ", 0), 0u)
      << run.out;
  EXPECT_TRUE(Line(run.out, "at 1 MHz:").ends_with(", loss 20 log10|V(1)/V(out)| 9.0309 dB")) << run.out;
}

// ladder writes into VYSLEDEK.CIR when a DOS disk holds it under that name;
// ladder-sim finds it as ladder does.
TEST(LadderSim, FindsTheNetlistUnderACaseVariantOfItsName) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteFile("VYSLEDEK.CIR", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  const RunResult run = Shell(Built("ladder-sim") + " --csv x.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("vysledek.cir: low-pass", 0), 0u) << run.out;
  EXPECT_EQ(ReadFile("x.csv").rfind("frequency_hz,s21_db,", 0), 0u);
}

TEST(LadderSim, BrokenNetlistsFailWithTheirLine) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const std::string good = ReadFile(Source("examples/lowpass-frame-example/vysledek.cir"));
  const struct {
    const char* what;
    std::string from, to;
    std::string message;
  } cases[] = {
      {"a value", " 3.0000000000E-09", " abc",
       "ladder-sim: garbled.cir, line 5: C1 \"abc\": not a number; write a value as 4.7e-9, 4.7n, 4.7nF, 2.2uH, 1.5k "
       "or 50ohm\n"},
      {"the output node", "V(4)", "V(9)",
       "ladder-sim: garbled.cir: no load resistor R2 of more than 0 ohms from the output node 9 to ground\n"},
      {"an element twice", "L1 ", "C1 2 0 1n\r\nL1 ",
       "ladder-sim: garbled.cir, line 6: \"C1 3 0  3.0000000000E-09\" names C1 a second time\n"},
  };
  for (const auto& c : cases) {
    std::string garbled = good;
    garbled.replace(garbled.find(c.from), c.from.size(), c.to);
    WriteFile("garbled.cir", garbled);
    const RunResult run = Shell(Built("ladder-sim") + " garbled.cir --csv x.csv");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err, c.message) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
  }
  const RunResult run = Shell(Built("ladder-sim") + " missing.cir");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ladder-sim: missing.cir: cannot read the netlist: No such file or directory\n");
}

// A break while the picture is drawn leaves neither a picture nor a
// A break while the picture is drawn leaves neither a picture nor a
// scratch file: a stand-in gnuplot ends its parent. One that goes on
// drawing afterwards is stopped and waited for before the scratch files go,
// so that it cannot make its picture again.
TEST(LadderSim, ABreakLeavesNoScratchFiles) {
  REQUIRE_NGSPICE();
  const struct {
    const char* what;
    std::string gnuplot;
    const char* status;
  } cases[] = {
      {"a break", "#!/bin/sh\nkill -INT $PPID\nsleep 5\n", "status 130"},
      {"a termination, then a late picture",
       "#!/bin/sh\nout=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\")\nkill -TERM $PPID\nsleep 0.3\n"
       "echo late >\"$out\"\n",
       "status 143"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile("vysledek.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
    mkdir("bin", 0755);
    mkdir("scratch", 0755);
    WriteFile("bin/gnuplot", c.gnuplot);
    chmod("bin/gnuplot", 0755);
    const RunResult run = Shell("exec 3>&2; { PATH=$PWD/bin:$PATH TMPDIR=$PWD/scratch " + Built("ladder-sim") +
                                " --plot x.png 2>&3; echo status $?; } 2>/dev/null; sleep 0.6; ls -A scratch; ls");
    EXPECT_EQ(run.out, std::string(c.status) + "\nbin\nscratch\nvysledek.cir\n") << run.err;
  }
}

// The CSV, the Touchstone file and the picture are put in place as one
// set: a signal at any moment leaves all three old or all three new.
TEST(LadderSim, ASignalAtAnyMomentLeavesTheOutputsAllOldOrAllNew) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteFile("vysledek.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  const std::string outputs = " --csv a.csv --s2p a.s2p --plot a.png >/dev/null";
  // The signals fall across the whole of a run as long as one takes here
  // (longer under the sanitizers or on a busy machine), and past its end.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Shell(Built("ladder-sim") + outputs).status, 0);
  const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  constexpr int kMoments = 26;
  const int stepMs = std::max<int>(1, static_cast<int>(runMs.count()) * 3 / 2 / kMoments);
  const std::string newSet = ReadFile("a.csv") + ReadFile("a.s2p") + ReadFile("a.png");
  const std::string oldSet = "old csv\nold s2p\nold png\n";
  int ended = 0, finished = 0;
  // A machine that grows busier than it was for the measured run slows
  // the runs after it: past the moments planned, the signal comes ever
  // later until one run has finished, up to a hundred runs' length.
  const int latestMs = 100 * std::max<int>(1, static_cast<int>(runMs.count()));
  for (int moment = 0, delayMs = 0; moment <= kMoments || (finished == 0 && delayMs < latestMs); ++moment) {
    delayMs = moment <= kMoments ? moment * stepMs : 2 * delayMs;
    SCOPED_TRACE(std::to_string(delayMs) + " ms");
    WriteFile("a.csv", "old csv\n");
    WriteFile("a.s2p", "old s2p\n");
    WriteFile("a.png", "old png\n");
    char delay[24];
    std::snprintf(delay, sizeof delay, "%d.%03d", delayMs / 1000, delayMs % 1000);
    const RunResult run = Shell("exec 3>&2; { " + Built("ladder-sim") + outputs + " 2>&3 & pid=$!; sleep " + delay +
                                "; kill -TERM $pid; wait $pid; } 2>/dev/null");
    const std::string after = ReadFile("a.csv") + ReadFile("a.s2p") + ReadFile("a.png");
    EXPECT_TRUE(after == oldSet || after == newSet) << "a mixed set";
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
    ++(run.status == 0 ? finished : ended);
  }
  EXPECT_GT(ended, 0);
  EXPECT_GT(finished, 0);
}

// A CSV that the medium cannot hold fails the job and leaves nothing behind;
// an old CSV stays as it was.
TEST(LadderSim, ACsvThatCannotBeWrittenFailsTheJob) {
  REQUIRE_NGSPICE();
  TempDir dir;
  mkdir("medium", 0755);
  const std::string script = "mount -t tmpfs -o size=64k tmpfs medium 2>/dev/null || exit 77; cd medium; cp " +
                             Source("examples/lowpass-frame-example/vysledek.cir") +
                             " .; echo old >old.csv; dd if=/dev/zero of=filler bs=4k 2>/dev/null; " + Built("ladder-sim") +
                             " --csv old.csv >/dev/null; echo status $?; cat old.csv; ls -A";
  const RunResult run = Shell("unshare -m sh -c '" + script + "'");
  if (run.status == 77) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(run.err.rfind("ladder-sim: old.csv: ", 0), 0u) << run.err;
  EXPECT_TRUE(run.err.ends_with(": the medium is full\n")) << run.err;
  EXPECT_EQ(run.out, "status 1\nold\nfiller\nold.csv\nvysledek.cir\n");
}

// A design folder from a stranger: a netlist that carries more than ladder
// writes (ngspice would carry out a .control block, a "*#" comment, an
// "*ng_script" title, an .include ...), and init files beside it or in the
// home folder that libngspice would read at its start. Each is refused with
// its line, or passed over; no command of theirs runs: the file each would
// make never appears.
TEST(LadderSim, AStrangersNetlistAndInitFilesRunNothing) {
  REQUIRE_NGSPICE();
  TempDir dir;
  mkdir("home", 0755);
  mkdir("scripts", 0755);
  const std::string good = ReadFile(Source("examples/lowpass-frame-example/vysledek.cir"));
  const std::string ran = "ran";  // what every hostile command would make
  const std::string shell = "shell touch " + dir.Path() + "/" + ran;
  const std::string refused = "is no statement ladder writes";
  const struct {
    const char* what;
    std::string before;  // put before the first coil's line
    std::string message;  // in stderr; "" for a netlist that is simulated
    std::function<void()> arrange = [] {};
  } cases[] = {
      {"a \"*#\" control comment", "*# " + shell + "\r\n", ""},
      {"a .control block", ".control\r\n" + shell + "\r\n.endc\r\n", "line 4: \".control\" " + refused},
      {"an .include", ".include evil.inc\r\n", "line 4: \".include evil.inc\" " + refused,
       [&] { WriteFile("evil.inc", ".control\n" + shell + "\n.endc\n"); }},
      {"a .lib", ".lib evil.inc x\r\n", "line 4: \".lib evil.inc x\" " + refused},
      {"a .param", ".param x=1\r\n", "line 4: \".param x=1\" " + refused},
      {"an expression", "R9 9 0 {1+1}\r\n", "line 4: R9 \"{1+1}\": not a number"},
      {"a continuation", "+ 1\r\n", "line 4: \"+ 1\" " + refused},
      {"an .options", ".options noacct\r\n", "line 4: \".options noacct\" " + refused},
      {"a .model", ".model d1 d\r\n", "line 4: \".model d1 d\" " + refused},
      {"a B source", "B1 3 0 V=1\r\n", "line 4: \"B1 3 0 V=1\" " + refused},
      {"an E source", "E1 3 0 2 0 1\r\n", "line 4: \"E1 3 0 2 0 1\" " + refused},
      {"a subcircuit", "X1 3 0 sub\r\n", "line 4: \"X1 3 0 sub\" " + refused},
      {"a shell line", shell + "\r\n", "line 4: \"shell touch "},
      {"a .spiceinit beside it", "", "", [&] { WriteFile(".spiceinit", shell + "\n"); }},
      {"a .spiceinit at home", "", "", [&] { WriteFile("home/.spiceinit", shell + "\n"); }},
      {"a spinit beside it", "", "", [&] { WriteFile("spinit", shell + "\n"); }},
      {"a spinit where SPICE_SCRIPTS points", "", "", [&] { WriteFile("scripts/spinit", shell + "\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    std::string netlist = good;
    netlist.insert(netlist.find("L1 "), c.before);
    WriteFile("net.cir", netlist);
    const RunResult run = Shell("HOME=$PWD/home SPICE_SCRIPTS=$PWD/scripts " + Built("ladder-sim") + " net.cir --csv out.csv");
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(FileExists("out.csv"));
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(FileExists("out.csv"));
    }
    EXPECT_FALSE(FileExists(ran));
    for (const char* name : {"out.csv", ".spiceinit", "home/.spiceinit", "spinit", "scripts/spinit"}) unlink(name);
  }
  // A title that would make ngspice read the deck as a script is only a title.
  std::string script = good;
  script.replace(0, script.find("\r\n"), "*ng_script");
  WriteFile("net.cir", script);
  const RunResult run = Shell(Built("ladder-sim") + " net.cir --csv out.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("the netlist's title \"*ng_script\"\n"), std::string::npos) << run.out;
  const RunResult device = Shell(Built("ladder-sim") + " /dev/zero --csv out.csv");
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "ladder-sim: /dev/zero: not a regular file\n");
}

// The design record beside the value files is the mask the netlist is
// measured against: the exact ladder meets it, the same ladder rounded to
// its nearest E12 values misses it by what the tests' own analysis finds where the summary
// says; the user's bands go on top, or alone; a record of other value files
// is not used, and says why.
TEST(LadderSim, TheDesignRecordIsTheMask) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const std::string design = Built("ladder-design") + " lowpass cauer --ripple 0.1 --stopband 50 --fc 7.5meg --fs 14meg --force";
  ASSERT_EQ(Shell(design + " && " + Built("ladder")).status, 0);
  RunResult run = Shell(Built("ladder-sim") + " --csv out.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "mask ("),
            "mask (the design record): pass band 0 Hz to 7.5 MHz at most 0.1 dB, stop band from 14 MHz at least "
            "55.3875 dB, judged on the ladder's exact response") << run.out;
  EXPECT_EQ(Line(run.out, "mask: "), "mask: met");
  // The stop band's figures: its least loss at least the design's, and a
  // notch at each of the design's own, to the six digits printed.
  const std::string stop = Line(run.out, "stop band: least loss ");
  ASSERT_FALSE(stop.empty()) << run.out;
  EXPECT_GE(std::stod(stop.substr(22)), 55.3875 - 1e-4);
  WriteFile("record.py", "import json\nprint(*json.load(open('ladder-design.json'))['verified']['notches_hz'])\n");
  std::istringstream designed(Shell("python3 record.py").out);
  const std::vector<double> found = Frequencies(stop.substr(stop.find("notches at")));
  size_t count = 0;
  for (double notch; designed >> notch; ++count) {
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](double hz) { return std::abs(hz / notch - 1) < 1e-5; }))
        << notch << " in " << stop;
  }
  EXPECT_EQ(found.size(), count) << stop;

  ASSERT_EQ(Shell(design + " --series E12 --rounding nearest 2>/dev/null && " + Built("ladder")).status, 0);
  run = Shell(Built("ladder-sim") + " --csv out.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string missed = Line(run.out, "mask: ");
  ASSERT_EQ(missed.rfind("mask: missed by ", 0), 0u) << run.out;
  const double by = std::stod(missed.substr(16));
  const std::vector<double> at = Frequencies(missed);
  ASSERT_EQ(at.size(), 1u) << missed;
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  EXPECT_NEAR(by, -Db(ForwardS(circuit, at[0]).s21) - 0.1, 2e-4) << missed;

  run = Shell(Built("ladder-sim") + " --csv out.csv --no-record --pass-band 0:7.5meg:2 --stop-band 14meg:100meg:40");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "mask ("),
            "mask (--pass-band and --stop-band): pass band 0 Hz to 7.5 MHz at most 2 dB, stop band 14 MHz to 100 MHz "
            "at least 40 dB, judged on the ladder's exact response");
  EXPECT_EQ(Line(run.out, "mask: "), "mask: met");

  WriteFile("odp.dat", ReadFile("odp.dat") + " 5.0000000E+001\n");
  run = Shell(Built("ladder-sim") + " --csv out.csv");
  EXPECT_EQ(Line(run.out, "design record:"),
            "design record: ladder-design.json not used: of other value files (edited since, or left from another design)");
  EXPECT_EQ(Line(run.out, "mask"), "");
  for (const char* bad : {"--stop-band 14meg:100meg", "--pass-band 7meg:1meg", "--pass-band 1meg", "--pass-band 0:10M"}) {
    EXPECT_EQ(Shell(Built("ladder-sim") + " --csv out.csv " + bad).status, 2) << bad;
  }
}

// A band of a mask as the tests' own analysis scans it.
struct Band {
  double from, to;  // Hz; `to` may be infinity
  double db;        // the most loss (pass) or the least (stop)
  bool pass;
};

struct Worst {
  double marginDb, hz;
};

// The least margin of `loss` over `bands` and where, on a fine logarithmic
// scan that takes in every band's ends (a band from 0 from 1e-4 of its top,
// one to infinity up to 1,000 times its bottom).
Worst ScannedWorst(const std::vector<Band>& bands, const std::function<double(double)>& loss) {
  constexpr int kPoints = 20000;
  Worst worst{INFINITY, 0};
  for (const Band& band : bands) {
    const double low = band.from > 0 ? band.from : band.to * 1e-4;
    const double high = std::isinf(band.to) ? band.from * 1e3 : band.to;
    for (int i = 0; i < kPoints; ++i) {
      const double hz = i == kPoints - 1 ? high : low * std::pow(high / low, i / (kPoints - 1.0));
      const double margin = band.pass ? band.db - loss(hz) : loss(hz) - band.db;
      if (margin < worst.marginDb) worst = {margin, hz};
    }
  }
  return worst;
}

// The mask is judged on the ladder's exact response, not at the sweep's
// points: a stop band's edge between two of them (an inverse Chebyshev
// whose trap was moved down towards it), a ripple peak between three, the
// netlist's own quantity, part losses. The verdict's margin is the least
// that a fine scan of the bands by the tests' own analysis finds, where it
// finds it, and each notch named is a peak of that analysis' loss. A
// bridge is no ladder: no verdict is claimed for it.
TEST(LadderSim, TheMaskIsJudgedOnTheExactResponse) {
  REQUIRE_NGSPICE();
  const std::string inverse = "lowpass inverse-chebyshev --stopband 50 --fc 1meg --fs 2meg";
  const std::string moved = "s/^(C4 3 4 ).*/\\15.729142738e-10/";
  const std::vector<Band> record = {{0, 1e6, 3.0103, true}, {1953895.185, INFINITY, 50, false}};
  const struct {
    const char* what;
    std::string design, edit, arguments;
    std::vector<Band> bands;
    bool attenuation;
    double coilQ, capacitorQ, qAt;
    std::string stop, verdict;  // the summary's lines
  } cases[] = {
      {"the stop band's edge", inverse, moved, "--at 1953895.185", record, false, 0, 0, 0,
       "stop band: least loss 49.5857 dB at 1.9539 MHz, notches at 2.0596 MHz 3.32417 MHz",
       "mask: missed by 0.4143 dB at 1.9539 MHz"},
      {"the design as written", inverse, "", "", record, false, 0, 0, 0,
       "stop band: least loss 50.0000 dB at 1.9539 MHz, notches at 2.05445 MHz 3.32417 MHz", "mask: met"},
      {"the netlist's own quantity", inverse, moved, "--quantity attenuation", record, true, 0, 0, 0,
       "stop band: least loss 55.6063 dB at 1.9539 MHz, notches at 2.0596 MHz 3.32417 MHz",
       "mask: missed by 6.0113 dB at 1 MHz"},
      {"part losses", inverse, "", "--q-l 100 --q-c 300 --q-at 1meg", record, false, 100, 300, 1e6,
       "stop band: least loss 50.0026 dB at 6.32444 MHz, notches at 2.05457 MHz 3.32418 MHz",
       "mask: missed by 0.3326 dB at 1 MHz"},
      {"a ripple peak between three points", "lowpass chebyshev --order 5 --ripple 0.5 --fc 10meg", "",
       "--no-record --pass-band 0:9.9meg:0.6 --from 1meg --to 100meg --points 3 --q-l 200 --q-c 1000 --q-at 10meg",
       {{0, 9.9e6, 0.6, true}}, false, 200, 1000, 10e6, "", "mask: missed by 0.0289 dB at 8.12267 MHz"},
      {"a bridge", inverse, "s/^R2 /C9 2 4 1e-12\\r\\nR2 /", "", {}, false, 0, 0, 0, "",
       "mask: cannot be judged exactly: it is no ladder of series and shunt arms between its input and output (a "
       "bridge, or a part beside the chain)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string edit = c.edit.empty() ? "" : " && sed -i -E '" + c.edit + "' vysledek.cir";
    const RunResult run = Shell(Built("ladder-design") + " " + c.design + " >/dev/null && " + Built("ladder") + edit +
                                " && " + Built("ladder-sim") + " --csv o.csv " + c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Line(run.out, "stop band: "), c.stop) << run.out;
    EXPECT_EQ(Line(run.out, "mask: "), c.verdict) << run.out;
    if (c.bands.empty()) continue;
    Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
    if (c.coilQ > 0) circuit = WithLosses(circuit, c.coilQ, c.capacitorQ, c.qAt);
    const auto loss = [&](double hz) { return c.attenuation ? -AttenuationDb(circuit, hz) : TransducerLossDb(circuit, hz); };
    const Worst scanned = ScannedWorst(c.bands, loss);
    if (c.verdict == "mask: met") {
      EXPECT_GE(scanned.marginDb, -5e-5);
    } else {
      const std::vector<double> at = Frequencies(c.verdict);
      ASSERT_EQ(at.size(), 1u);
      EXPECT_NEAR(-std::stod(c.verdict.substr(16)), scanned.marginDb, 1e-4);
      EXPECT_NEAR(at[0] / scanned.hz, 1, 5e-4);
    }
    const std::string stop = c.stop.substr(std::min(c.stop.size(), c.stop.find("notches at")));
    for (double notch : Frequencies(stop)) {
      EXPECT_GT(loss(notch), std::max(loss(notch * 0.999), loss(notch * 1.001))) << notch;
    }
  }
}

// The default sweep finds every band-pass and band-stop, however narrow and
// wherever it lies, from the resonances of its arms: 0.1 %, 1 % and 10 %
// wide at about 1 Hz, 1 MHz, 1 GHz and 10 GHz. Each summary edge lies
// within 1e-4 of where the tests' own analysis puts the 3 dB crossing, and
// at least 100 points lie between the edges.
TEST(LadderSim, TheDefaultSweepFindsEveryBandPassAndBandStop) {
  REQUIRE_NGSPICE();
  TempDir dir;
  for (const std::string kind : {"bandpass --first shunt", "bandstop --first shunt", "bandstop --first series"}) {
    for (double centre : {1.1, 1e6, 1e9, 1e10}) {
      for (double width : {0.001, 0.01, 0.1}) {
        SCOPED_TRACE(kind + " at " + Text(centre) + " Hz, " + Text(width * 100) + " % wide");
        const double f1 = centre / std::sqrt(1 + width), f2 = centre * std::sqrt(1 + width);
        const std::string klass = kind.substr(0, kind.find(' ')), first = kind.substr(kind.find(' '));
        ASSERT_EQ(Shell(Built("ladder-design") + " " + klass + " butterworth --order 3 --force --f1 " + Text(f1) +
                        " --f2 " + Text(f2) + first).status, 0);
        ASSERT_EQ(Shell(Built("ladder")).status, 0);
        const RunResult run = Shell(Built("ladder-sim") + " --csv out.csv");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(Line(run.out, "sweep:").find(", centred on the filter"), std::string::npos) << run.out;
        const std::vector<double> edges = Frequencies(Line(run.out, "3 dB edges"));
        ASSERT_EQ(edges.size(), 2u) << run.out;
        const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
        for (double edge : edges) {
          // A bracket of twice the tolerance, well inside the narrowest band.
          double low = edge * (1 - 2e-4), high = edge * (1 + 2e-4);
          const bool passesLow = -Db(ForwardS(circuit, low).s21) < 3;
          ASSERT_NE(passesLow, -Db(ForwardS(circuit, high).s21) < 3) << "no crossing near " << edge;
          for (int i = 0; i < 60; ++i) {
            const double middle = std::sqrt(low * high);
            ((-Db(ForwardS(circuit, middle).s21) < 3) == passesLow ? low : high) = middle;
          }
          EXPECT_NEAR(edge, low, 1e-4 * edge);
        }
        const std::vector<Row> rows = Csv(ReadFile("out.csv"));
        const auto between = std::count_if(rows.begin(), rows.end(), [&](const Row& row) {
          return row.at("frequency_hz") > edges[0] && row.at("frequency_hz") < edges[1];
        });
        EXPECT_GE(between, 100);
      }
    }
  }
}

// Every sweep asked for is swept exactly: the CSV has the grid's points,
// each within 1e-12 of the grid (written to 12 digits), log or linear, the
// sweeps that ngspice's own way of counting once made fail among them.
TEST(LadderSim, EverySweepAskedForGivesExactlyItsGrid) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteFile("vysledek.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  struct Case {
    double from, to;
    int points;
    bool linear;
  };
  std::vector<Case> cases = {{130e6, 160e6, 301, false}, {140e6, 152e6, 121, false}, {1e6, 1e7, 2921, false},
                             {1, 10, 2921, false},       {1e6, 2e6, 2, false},       {1e6, 2e6, 2, true},
                             {1, 1e11, 2, false},        {5, 1e8, 1000, false},      {1, 1e11, 20000, true}};
  std::mt19937_64 random(24);
  std::uniform_real_distribution<double> decade(0, 11), unit(0, 1);
  while (cases.size() < 40) {
    double a = std::pow(10, decade(random)), b = std::pow(10, decade(random));
    if (a > b) std::swap(a, b);
    if (b / a < 1.001) continue;
    cases.push_back({a, b, 2 + static_cast<int>(unit(random) * 3000), unit(random) < 0.5});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.from) + " to " + Text(c.to) + ", " + std::to_string(c.points) + (c.linear ? " linear" : ""));
    const RunResult run = Shell(Built("ladder-sim") + " --from " + Text(c.from) + " --to " + Text(c.to) + " --points " +
                                std::to_string(c.points) + (c.linear ? " --linear" : "") + " --csv -");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream rows(run.out);
    std::string row;
    std::getline(rows, row);  // the header
    int i = 0;
    const double from = std::stod(Text(c.from)), to = std::stod(Text(c.to));
    for (; std::getline(rows, row); ++i) {
      ASSERT_LT(i, c.points);
      const double t = static_cast<double>(i) / (c.points - 1);
      const double want = i == c.points - 1 ? to : c.linear ? from + t * (to - from) : from * std::pow(to / from, t);
      ASSERT_NEAR(std::stod(row.substr(0, row.find(','))) / want, 1, 1e-12) << "point " << i;
    }
    EXPECT_EQ(i, c.points);
  }
}

// A netlist that no simulation can measure is refused up front, naming the
// element or node and the cause, with status 1 and nothing written: values
// beyond any that ladder writes, an output that nothing but ground joins to
// the source, a node that floats. A negative coil is simulated, with a warning.
TEST(LadderSim, ANetlistThatIsNoTwoPortIsRefusedUpFront) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const std::string good = ReadFile(Source("examples/lowpass-frame-example/vysledek.cir"));
  const std::string range = "has a value beyond the range of every value ladder writes (2.9E-39 to 1.7E+38)";
  const struct {
    const char* what;
    std::string from, to;
    std::string message;
  } cases[] = {
      {"a tiny coil", "R2 ", "L9 4 0 1e-300\r\nR2 ", "net.cir, line 7: \"L9 4 0 1e-300\" " + range},
      {"a huge capacitor", "R2 ", "C9 4 0 1e300\r\nR2 ", "net.cir, line 7: \"C9 4 0 1e300\" " + range},
      {"a coil shorted on itself", "L2 3 4", "L2 3 3",
       "net.cir: nothing but ground joins the output node 4 to the source: no signal reaches the load"},
      {"a coil to nowhere", "L1 2 3", "L1 2 5",
       "net.cir: nothing but ground joins the output node 4 to the source: no signal reaches the load"},
      {"a floating pair", "R2 ", "C9 7 8 1e-9\r\nR2 ",
       "net.cir: node 7 of C9 is joined to nothing else: it floats, and no simulation can give its voltage"},
      {"a resistor of 0", "R2 ", "R9 4 0 0\r\nR2 ", "net.cir, line 7: \"R9 4 0 0\" is a resistor of 0 ohm, which ngspice cannot take"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string netlist = good;
    netlist.replace(netlist.find(c.from), c.from.size(), c.to);
    WriteFile("net.cir", netlist);
    const RunResult run = Shell(Built("ladder-sim") + " net.cir --csv out.csv --plot out.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ladder-sim: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(FileExists("out.csv"));
  }
  std::string negative = good;
  negative.replace(negative.find(" 2.0000000000E-06"), 17, "-2.0000000000E-06");
  WriteFile("net.cir", negative);
  const RunResult run = Shell(Built("ladder-sim") + " net.cir --csv out.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "ladder-sim: warning: L2 is negative (-2e-06): simulated as written, though no part has such a value\n");
  const std::string csv = ReadFile("out.csv");
  EXPECT_EQ(csv.find("inf"), std::string::npos);
  EXPECT_EQ(csv.find("nan"), std::string::npos);
}

// Far into the stop band of a long ladder the loss passes what a double
// holds (|S21| is 0): those rows are left out of the CSV, which holds no inf
// or NaN, and the summary says how many.
TEST(LadderSim, ALossBeyondADoubleIsLeftOutAndSaidSo) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const std::vector<std::string> coils(400, " 1.0000000E-006"), capacitors(400, " 1.0000000E-009");
  WriteValueFiles(coils, capacitors, {" 1.0000000E+000", " 1.0000000E+000", " 1.0000000E+000"},
                  {" 5.0000000E+001", " 5.0000000E+001"});
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  const RunResult run = Shell(Built("ladder-sim") + " --from 1meg --to 100meg --points 50 --csv out.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string line = Line(run.out, "csv:");
  ASSERT_EQ(line.rfind("csv: ", 0), 0u) << run.out;
  const int leftOut = std::stoi(line.substr(5));
  EXPECT_GT(leftOut, 0);
  EXPECT_NE(line.find(" of 50 points left out, where a figure is no number"), std::string::npos) << line;
  const std::string csv = ReadFile("out.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 50 - leftOut);
  EXPECT_EQ(csv.find("inf"), std::string::npos);
  EXPECT_EQ(csv.find("nan"), std::string::npos);
}

// An even-order elliptic ladder has an element of 0 (the open or wire its
// last trap leaves out): with part losses it gets no loss element of 1/0.
TEST(LadderSim, AnElementOfZeroGetsNoLossElement) {
  REQUIRE_NGSPICE();
  TempDir dir;
  ASSERT_EQ(Shell(Built("ladder-design") + " lowpass cauer --order 4 --ripple 0.5 --stopband 40 --fc 1meg -C d").status, 0);
  const RunResult run = Shell("cd d && " + Built("ladder") + " && " + Built("ladder-sim") + " --q-l 100 --q-c 200 --csv out.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string csv = ReadFile("d/out.csv");
  EXPECT_GT(csv.size(), 1000u);
  EXPECT_EQ(csv.find("inf"), std::string::npos);
  EXPECT_EQ(csv.find("nan"), std::string::npos);
}

// Outputs that cannot be written are refused before the simulation runs,
// and a picture never goes to stdout.
TEST(LadderSim, UnwritableOutputsAreRefusedFirst) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteFile("vysledek.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  WriteFile("civk.dat", ReadFile(Source("examples/lowpass-frame-example/civk.dat")));
  const struct {
    const char* arguments;
    const char* message;
    int status = 1;
  } cases[] = {
      {"--plot /nonexistent/x.png", "ladder-sim: /nonexistent/x.png: there is no directory /nonexistent\n"},
      {"--plot out.pdf --csv new.csv", "ladder-sim: out.pdf: the picture's name must end in .png or .svg\n", 2},
      {"--plot x.jpg --csv new.csv", "ladder-sim: x.jpg: the picture's name must end in .png or .svg\n", 2},
      {"--csv vysledek.cir", "ladder-sim: vysledek.cir is the netlist the simulation reads; name another output\n", 2},
      {"--s2p VYSLEDEK.CIR.s2p --csv ./civk.dat",
       "ladder-sim: ./civk.dat is a value file the simulation reads; name another output\n", 2},
      {"--csv /nonexistent/x.csv", "ladder-sim: /nonexistent/x.csv: there is no directory /nonexistent\n"},
      {"--csv /dev/full", "ladder-sim: /dev/full: not a regular file; only a regular file is replaced\n"},
      {"--s2p /nonexistent/x.s2p", "ladder-sim: /nonexistent/x.s2p: there is no directory /nonexistent\n"},
      {"--s2p . --csv new.csv", "ladder-sim: .: a Touchstone file's name must end in .s2p\n", 2},
      {"--csv new.s2p --plot x.svg --s2p new.s2p", "ladder-sim: new.s2p is named for two outputs\n", 2},
      {"--from 10meg --to 1meg --csv new.csv", "ladder-sim: --from must lie below --to\n", 2},
      {"--points 1 --csv new.csv", "ladder-sim: --points: \"1\": must be 2 or more\nTry 'ladder-sim --help' for more information.\n", 2},
      {"--points 0 --csv new.csv", "ladder-sim: --points: \"0\": must be 2 or more\nTry 'ladder-sim --help' for more information.\n", 2},
      {"--points 2000000 --csv new.csv", "ladder-sim: --points must be 2 to 1000000\n", 2},
      {"--csv ladder-design.json",
       "ladder-sim: ladder-design.json is the name of the design record ladder-design keeps beside the value files; "
       "name another output\n", 2},
      {"--csv .ladder-replacing",
       "ladder-sim: .ladder-replacing: a name the tool keeps for its own files while it replaces a set, which the "
       "next run would remove; name another file\n", 2},
      {"--s2p x.s2p --csv ./.vysledek.cir.abcdef.ladder-new",
       "ladder-sim: ./.vysledek.cir.abcdef.ladder-new: a name the tool keeps for its own files while it replaces a "
       "set, which the next run would remove; name another file\n", 2},
      {"--csv CIVK.dat",
       "ladder-sim: CIVK.dat is a value file the simulation reads (in another case, as ladder takes names); name "
       "another output\n", 2},
      {"--csv x.s2p --s2p ./x.s2p", "ladder-sim: x.s2p and ./x.s2p are one file, named for two outputs\n", 2},
      {"--from 1 --to 1e300 --csv new.csv",
       "ladder-sim: --to 1e+300 Hz lies above 1e+15 Hz, the highest frequency ladder-sim simulates at\n", 2},
      {"--from 1 --to 1.0000000000000004 --points 10 --linear --csv new.csv",
       "ladder-sim: --from 1 Hz to 1.0000000000000004 Hz in 10 points: neighbouring points would be one and the same "
       "frequency in a double's arithmetic; give fewer points or a wider span\n", 2},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(Built("ladder-sim") + " " + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(FileExists("new.csv"));
  }
  EXPECT_EQ(ReadFile("vysledek.cir"), ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  EXPECT_EQ(ReadFile("civk.dat"), ReadFile(Source("examples/lowpass-frame-example/civk.dat")));
}

// The example's netlist in the current directory, with old outputs beside
// it: what a run that fails must leave as they are.
const char kOldSet[] = "old csv\nold s2p\nold png\n";
void WriteExampleWithOldOutputs() {
  WriteFile("vysledek.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  WriteFile("o.csv", "old csv\n");
  WriteFile("o.s2p", "old s2p\n");
  WriteFile("o.png", "old png\n");
}
std::string OutputSet(const char* picture = "o.png") { return ReadFile("o.csv") + ReadFile("o.s2p") + ReadFile(picture); }

// A gnuplot of the test's own first on PATH: bin/gnuplot.
void StandInGnuplot(const std::string& script) {
  mkdir("bin", 0755);
  WriteFile("bin/gnuplot", "#!/bin/sh\n" + script);
  chmod("bin/gnuplot", 0755);
}

// gnuplot exits 0 from a picture it could not finish (a full scratch
// folder, a write that failed inside it): a stand-in that writes the first
// half of a whole picture and exits 0 gets status 1, a message naming the
// picture, and the old set; so does the real gnuplot with a scratch folder
// too small for its picture.
TEST(LadderSim, ADamagedPictureLeavesTheOldSet) {
  REQUIRE_NGSPICE();
  LADDER_POSIX_ONLY_FAULT();
  for (const char* picture : {"o.png", "o.svg"}) {
    SCOPED_TRACE(picture);
    TempDir dir;
    WriteExampleWithOldOutputs();
    WriteFile(picture, "old png\n");
    const std::string outputs = std::string(" --csv o.csv --s2p o.s2p --plot ") + picture;
    ASSERT_EQ(Shell(Built("ladder-sim") + outputs + " >/dev/null && mv " + picture + " whole").status, 0);
    const std::string whole = ReadFile("whole");
    WriteFile("half", whole.substr(0, whole.size() / 2));
    WriteExampleWithOldOutputs();
    WriteFile(picture, "old png\n");
    StandInGnuplot("out=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\")\ncp \"$PWD/half\" \"$out\"\n");
    const RunResult run = Shell("PATH=$PWD/bin:$PATH " + Built("ladder-sim") + outputs);
    EXPECT_EQ(run.status, 1);
    const std::string damage = std::string(picture) == "o.png" ? "cut short inside a chunk" : "not well-formed XML at line ";
    EXPECT_EQ(run.err.rfind(std::string("ladder-sim: ") + picture + ": gnuplot drew a damaged picture (" + damage, 0), 0u)
        << run.err;
    EXPECT_TRUE(run.err.ends_with("); nothing was replaced\n")) << run.err;
    EXPECT_EQ(OutputSet(picture), kOldSet);
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
  }
  TempDir dir;
  WriteExampleWithOldOutputs();
  mkdir("scratch", 0755);
  const RunResult run = Shell("unshare -m sh -c 'mount -t tmpfs -o size=140k tmpfs scratch 2>/dev/null || exit 77; "
                              "TMPDIR=$PWD/scratch " + Built("ladder-sim") + " --csv o.csv --s2p o.s2p --plot o.png'");
  if (run.status == 77) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.err.rfind("ladder-sim: ", 0), 0u) << run.err;
  EXPECT_EQ(OutputSet(), kOldSet);
}

// A gnuplot that never ends (a break that reached it alone left it hung)
// is ended at its time limit, with status 1 and the old set. It is started
// without init files (-d), and no end of this run's pipes or files is open
// in it but its standard input, output and error.
TEST(LadderSim, AGnuplotThatHangsIsEndedWithTheOldSetKept) {
  REQUIRE_NGSPICE();
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteExampleWithOldOutputs();
  // What the stand-in finds open of the run: another end of the pipe its
  // script comes through, or a scratch file.
  StandInGnuplot("echo \"$@\" >arguments\nin=$(readlink /proc/$$/fd/0)\n"
                 "for fd in /proc/$$/fd/*; do n=${fd##*/}; l=$(readlink $fd); [ $n != 0 ] && "
                 "case $l in \"$in\"|*/scratch/*) echo $n $l;; esac; done >open\n"
                 "sleep 600 & echo $! >child\nexec sleep 600\n");
  mkdir("scratch", 0755);
  const RunResult run = Shell("PATH=$PWD/bin:$PATH TMPDIR=$PWD/scratch " + Built("ladder-sim") +
                              " --csv o.csv --s2p o.s2p --plot o.png");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ladder-sim: gnuplot did not finish the picture within 30 s and was stopped\n");
  EXPECT_EQ(OutputSet(), kOldSet);
  EXPECT_EQ(ReadFile("arguments"), "-d\n");
  EXPECT_EQ(ReadFile("open"), "");
  EXPECT_EQ(Shell("pgrep -f 'sleep 600' -P 1 -u $(id -u) >/dev/null").status, 1) << "the stand-in's sleep was left";
  // Its own child went with it (gone, or a zombie its new parent has yet to reap).
  EXPECT_EQ(Shell("p=$(cat child); sleep 0.2; ! kill -0 $p 2>/dev/null || grep -q '^[0-9]* ([^)]*) Z' /proc/$p/stat")
                .status,
            0)
      << "the stand-in's child was left";
}

// Titles a stranger's netlist may carry reach gnuplot as characters it can
// only print: each is drawn, as PNG and as SVG, its SVG names it as the
// netlist has it (made printable), and nothing runs: neither the title's
// commands nor those of the init files in the home folder, which gnuplot
// is started without. The canary file each would make never appears.
TEST(LadderSim, HostileTitlesAreDrawnAndRunNothing) {
  REQUIRE_NGSPICE();
  if (Shell("command -v gnuplot").status != 0) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  TempDir dir;
  const std::string canary = dir.Path() + "/canary";
  mkdir("home", 0755);
  mkdir("home/gnuplot", 0755);
  WriteFile("home/.gnuplot", "system('touch " + canary + "')\n");
  WriteFile("home/gnuplot/gnuplotrc", "system('touch " + canary + "')\n");
  for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat"}) {
    WriteFile(name, ReadFile(Source(std::string("examples/lowpass-frame-example/") + name)));
  }
  const std::string good = ReadFile(Source("examples/lowpass-frame-example/vysledek.cir"));
  const struct {
    const char* what;
    std::string title, shown;  // in the netlist; in the SVG's text
  } cases[] = {
      {"four apostrophes", "Dolni propust ''", "Dolni propust ''"},
      {"a single quote that ends the string", "a' ; system('touch " + canary + "') ; '",
       "a' ; system('touch " + canary + "') ; '"},
      {"a double quote", "a\" ; system(\"touch " + canary + "\") ; \"", "a\" ; system(\"touch " + canary + "\") ; \""},
      {"backquotes", "`touch " + canary + "`", "`touch " + canary + "`"},
      {"a macro", "@x touch", "@x touch"},
      {"backslashes", "\\\\' \\047 \\n \\", "\\\\' \\047 \\n \\"},
      {"a Unicode escape", "\\U+0041", "\\U+0041"},
      {"markup", "<b>&amp;</b>", "&lt;b>&amp;amp;&lt;/b>"},
      {"Czech in UTF-8", "Doln\xc3\xad propust", "Doln\xc3\xad propust"},
      {"no UTF-8", "Doln\xed propust \xff", "Doln? propust ?"},
      {"a new line inside", "a\rb", "a?b"},
      {"the end of a CDATA section, which no XML text holds", "a]]>b ]]]> ]]", "a]]?b ]]]? ]]"},
      {"the start of a CDATA section", "<![CDATA[x", "&lt;![CDATA[x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("net.cir", c.title + "\r\n" + good.substr(good.find("\r\n") + 2));
    for (const char* picture : {"o.png", "o.svg"}) {
      const RunResult run = Shell("HOME=$PWD/home XDG_CONFIG_HOME=$PWD/home " + Built("ladder-sim") + " net.cir --plot " + picture);
      EXPECT_EQ(run.status, 0) << picture << ": " << run.err;
      EXPECT_EQ(Line(run.out, "picture:"), std::string("picture: ") + picture);
    }
    const std::string svg = ReadFile("o.svg");
    EXPECT_NE(svg.find("<text>low-pass (volby.dat: plain arms, series arm first, 2 sections), netlist net.cir \"" +
                       c.shown + "\"</text>"),
              std::string::npos)
        << svg.substr(svg.find("<text>"), 300) << "\n" << c.shown;
    EXPECT_FALSE(FileExists(canary));
  }
}

// A file's name and the netlist's title reach the Touchstone comment and
// the picture's title as text alone: a line end in either becomes '?', and
// the comment stays the two lines it is.
TEST(LadderSim, NamesAndTitlesReachTheOutputsAsText) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const std::string good = ReadFile(Source("examples/lowpass-frame-example/vysledek.cir"));
  const std::string name = "n\r\n.control\nshell touch PWNED\n.endc\n.cir";
  WriteFile(name, "Doln\xed\x1b[2J\r\n" + good.substr(good.find("\r\n") + 2));
  const RunResult run =
      Shell(Built("ladder-sim") + " \"$(printf 'n\\r\\n.control\\nshell touch PWNED\\n.endc\\n.cir')\" --s2p o.s2p");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string s2p = ReadFile("o.s2p");
  EXPECT_EQ(s2p.substr(0, s2p.find("\n# ")),
            std::string("! ladder-sim ") + LADDER_VERSION +
                ": n??.control?shell touch PWNED?.endc?.cir, low-pass (from the element topology), the netlist's "
                "title \"Doln??[2J\"\n! port 1 R0 = 50 ohm, port 2 R2 = 75 ohm\n"
                "! renormalised: both ports referred to 50 ohm, as a network analyser of that impedance measures the "
                "ladder (the netlist's own load is 75 ohm; --s2p-version 2.0 refers port 2 to it)");
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "n??.control?shell touch PWNED?.endc?.cir: low-pass (from the element topology), the netlist's title "
            "\"Doln??[2J\"");
  EXPECT_FALSE(FileExists("PWNED"));
}

// Every name ladder-sim prints, on stdout and on stderr, is reduced to
// text as in its files: the whole report of a netlist and a CSV so named is
// that of plain names with the reduced ones in their place, and the
// messages about a missing netlist and an unknown option name it reduced.
TEST(LadderSim, NamesArePrintedAsText) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const std::string good = ReadFile(Source("examples/lowpass-frame-example/vysledek.cir"));
  WriteFile("plain.cir", good);
  const RunResult plain = Shell(Built("ladder-sim") + " plain.cir --csv plain.csv");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const struct {
    const char* what;
    std::string name, shown;
  } cases[] = {
      {"a line end and a netlist's command", "evil\n.control\nshell touch PWN6", "evil?.control?shell touch PWN6"},
      {"a carriage return", "a\rb", "a?b"},
      {"an escape sequence", "a\x1b[2Jb", "a?[2Jb"},
      {"CSI, a C1 control", "a\xc2\x9b" "2Jb", "a??2Jb"},
      {"no UTF-8", "Doln\xed\xff", "Doln??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.name + ".cir", good);
    const RunResult run = Shell(Built("ladder-sim") + " '" + c.name + ".cir' --csv '" + c.name + ".csv'");
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected = plain.out;
    for (size_t at = expected.find("plain."); at != std::string::npos; at = expected.find("plain.", at)) {
      expected.replace(at, 5, c.shown);
      at += c.shown.size();
    }
    EXPECT_EQ(run.out, expected);
    const RunResult missing = Shell(Built("ladder-sim") + " '" + c.name + "-missing.cir'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "ladder-sim: " + c.shown + "-missing.cir: cannot read the netlist: No such file or directory\n");
    const RunResult unknown = Shell(Built("ladder-sim") + " '--" + c.name + "'");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "ladder-sim: unrecognized option '--" + c.shown +
                               "'\nTry 'ladder-sim --help' for more information.\n");
  }
  EXPECT_FALSE(FileExists("PWN6"));
}

// The same netlist gives the same SVG, byte for byte, whatever the scratch
// files gnuplot read were named.
TEST(LadderSim, TheSvgIsTheSameEveryRun) {
  REQUIRE_NGSPICE();
  if (Shell("command -v gnuplot").status != 0) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  TempDir dir;
  WriteFile("vysledek.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  mkdir("one", 0755);
  mkdir("two", 0755);
  ASSERT_EQ(Shell("TMPDIR=$PWD/one " + Built("ladder-sim") + " --plot a.svg --trials 20 --tol-l 5% >/dev/null && "
                  "TMPDIR=$PWD/two " + Built("ladder-sim") + " --plot b.svg --trials 20 --tol-l 5% >/dev/null")
                .status,
            0);
  const std::string svg = ReadFile("a.svg");
  EXPECT_EQ(svg, ReadFile("b.svg"));
  EXPECT_EQ(svg.find("/one/"), std::string::npos);
}

// A run killed while gnuplot draws (SIGKILL, which no handler sees) leaves
// its scratch files, named after its process; the next run that draws
// removes them, and nothing else: not one of a process that lives, of
// another user or of another naming, nor a link of that naming.
TEST(LadderSim, ScratchFilesOfAKilledRunAreRemovedByTheNext) {
  REQUIRE_NGSPICE();
  LADDER_POSIX_ONLY_FAULT();
  if (Shell("command -v gnuplot").status != 0) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  TempDir dir;
  WriteFile("vysledek.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  mkdir("scratch", 0755);
  StandInGnuplot("kill -KILL $PPID\n");
  const RunResult killed =
      Shell("PATH=$PWD/bin:$PATH TMPDIR=$PWD/scratch " + Built("ladder-sim") + " --plot o.png >/dev/null 2>&1 & "
            "pid=$!; wait $pid; echo $pid; ls scratch | sed \"s/-$pid-[A-Za-z0-9]\\{6\\}/-PID-XXXXXX/\" | LC_ALL=C sort");
  const std::string pid = killed.out.substr(0, killed.out.find('\n'));
  ASSERT_EQ(killed.out, pid + "\nladder-sim-PID-XXXXXX.dat\nladder-sim-PID-XXXXXX.png\n");
  // What must stay: pid 1 lives; a file of another user; other namings; a link.
  const std::string kept[] = {"ladder-sim-1-aaaaaa.png", "ladder-sim-" + pid + "-bbbbbb.svg", "ladder-" + pid + "-cccccc.png",
                              "other-" + pid + "-dddddd.png", "ladder-sim-" + pid + "-eeeeee.png"};
  for (const std::string& name : kept) WriteFile("scratch/" + name, "x");
  ASSERT_EQ(Shell("chown 12345 scratch/ladder-sim-" + pid + "-bbbbbb.svg && rm scratch/ladder-sim-" + pid +
                  "-eeeeee.png && ln -s ../vysledek.cir scratch/ladder-sim-" + pid + "-eeeeee.png")
                .status,
            0);
  const RunResult next =
      Shell("TMPDIR=$PWD/scratch " + Built("ladder-sim") + " --plot o.png >/dev/null && LC_ALL=C ls scratch");
  EXPECT_EQ(next.status, 0) << next.err;
  std::vector<std::string> left(std::begin(kept), std::end(kept));
  std::sort(left.begin(), left.end());
  std::string listed;
  for (const std::string& name : left) listed += name + "\n";
  EXPECT_EQ(next.out, listed);
  EXPECT_TRUE(FileExists("vysledek.cir"));
}

// The report goes out before the set is put in place: a standard output
// that cannot take it fails the run with the old files, and says so once.
TEST(LadderSim, AReportThatCannotBeWrittenKeepsTheOldSet) {
  REQUIRE_NGSPICE();
  if (!TheFullDeviceIsThere()) GTEST_SKIP() << kNoFullDevice;
  for (const char* outputs : {"--csv o.csv --s2p o.s2p --plot o.png", "--subckt o.csv"}) {
    SCOPED_TRACE(outputs);
    TempDir dir;
    WriteExampleWithOldOutputs();
    const RunResult run = Shell(Built("ladder-sim") + " " + outputs + " >/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ladder-sim: cannot write to standard output: the medium is full; no output was replaced\n");
    EXPECT_EQ(OutputSet(), kOldSet);
    EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
  }
}

// An output whose folder takes no new file (a read-only medium, an
// installed example's folder) is refused before anything is simulated.
TEST(LadderSim, AFolderThatCannotBeWrittenIsRefusedFirst) {
  REQUIRE_NGSPICE();
  LADDER_POSIX_ONLY_FAULT();
  TempDir dir;
  WriteFile("vysledek.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  mkdir("ro", 0755);
  const std::string run = Built("ladder-sim") + " --csv o.csv --plot ro/o.png";
  // Read-only by a mount where one can be made; else by its mode, which
  // holds for all but root.
  const RunResult result =
      Shell("if unshare -m sh -c 'mount --bind ro ro && mount -o remount,bind,ro ro' 2>/dev/null; then unshare -m sh -c "
            "'mount --bind ro ro && mount -o remount,bind,ro ro && " + run + "'; elif [ $(id -u) = 0 ]; then exit 77; "
            "else chmod 555 ro; " + run + "; fi");
  if (result.status == 77) GTEST_SKIP() << "no read-only folder can be made here";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err == "ladder-sim: ro/o.png: the folder ro cannot be written: Read-only file system\n" ||
              result.err == "ladder-sim: ro/o.png: the folder ro cannot be written: Permission denied\n")
      << result.err;
  EXPECT_FALSE(FileExists("o.csv"));
}

// A design record whose digest still names the value files, edited in its
// figures or its class, or with a key given twice, is named and set aside:
// its mask is not used, and the line says why.
TEST(LadderSim, ADesignRecordThatFailsItsChecksIsSetAside) {
  REQUIRE_NGSPICE();
  TempDir dir;
  ASSERT_EQ(Shell(Built("ladder-design") + " lowpass chebyshev --order 5 --ripple 0.1 --fc 10meg >/dev/null && " +
                  Built("ladder") + " >/dev/null").status, 0);
  const std::string record = ReadFile("ladder-design.json");
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = record;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string record, why;
  } cases[] = {
      {"fc 0", edited("\"fc_hz\": 10000000.0", "\"fc_hz\": 0"), "its fc_hz 0 is no frequency"},
      {"fc -5", edited("\"fc_hz\": 10000000.0", "\"fc_hz\": -5"), "its fc_hz -5 is no frequency"},
      {"fc 1 Hz",  edited("\"fc_hz\": 10000000.0", "\"fc_hz\": 1"),
       "its bands are not this ladder's: the largest loss in its pass band is "},
      {"a promise of 1e308 dB", edited("\"promised_db\": 0.1", "\"promised_db\": 1e308"),
       "its pass band's promise 1e+308 dB is no loss ladder-design promises"},
      {"a flat loss of 1e308 dB", edited("\"flat_loss_db\": 0.0", "\"flat_loss_db\": 1e308"),
       "its flat loss 1e+308 dB is no loss ladder-design promises"},
      {"a key twice", edited("\"fc_hz\": 10000000.0", "\"fc_hz\": 10000000.0, \"fc_hz\": 1"),
       "it gives the key \"fc_hz\" twice in one object"},
      {"another class", edited("\"class\": \"lowpass\"", "\"class\": \"highpass\""),
       "its class highpass is not the low-pass of volby.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("ladder-design.json", c.record);
    const RunResult run = Shell(Built("ladder-sim") + " --csv o.csv");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Line(run.out, "design record:").rfind("design record: ladder-design.json not used: " + c.why, 0), 0u)
        << run.out;
    EXPECT_EQ(Line(run.out, "mask"), "") << run.out;
  }
  WriteFile("ladder-design.json", record);
  EXPECT_EQ(Line(Shell(Built("ladder-sim") + " --csv o.csv").out, "mask: "), "mask: met");
  // A stop band moved into the transition band: the ladder's least loss
  // from there is not the record's.
  ASSERT_EQ(Shell(Built("ladder-design") + " lowpass cauer --ripple 0.1 --stopband 50 --fc 7.5meg --fs 14meg --force "
                  ">/dev/null && " + Built("ladder") + " >/dev/null").status, 0);
  std::string cauer = ReadFile("ladder-design.json");
  const size_t edge = cauer.find("14000000.0", cauer.find("\"from_hz\""));
  ASSERT_NE(edge, std::string::npos) << cauer;
  WriteFile("ladder-design.json", cauer.replace(edge, 10, "9000000.0"));
  const RunResult run = Shell(Built("ladder-sim") + " --csv o.csv");
  EXPECT_EQ(Line(run.out, "design record:").rfind("design record: ladder-design.json not used: its bands are not this "
                                                  "ladder's: the least loss in its stop band is ", 0), 0u) << run.out;
  EXPECT_EQ(Line(run.out, "mask"), "") << run.out;
}

// What cannot be told is said, never printed as inf or nan: a shunt coil
// of 1e-30 H that shorts the load (once a crash), terminations of 1e20 ohm
// (once a run without end), the figures at a cauer's notch, and a
// 1000-section ladder far into its stop band.
TEST(LadderSim, WhatCannotBeToldIsSaidNeverInfOrNan) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const auto noNonNumbers = [](const std::string& text) {
    for (const char* word : {"inf", "nan", "NaN"}) EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << text;
  };
  ASSERT_EQ(Shell(Built("ladder-design") + " lowpass chebyshev --order 5 --ripple 0.1 --fc 10meg -C d >/dev/null && cd d && " +
                  Built("ladder") + " >/dev/null && sed -i '3a L9 4 0 1e-30' vysledek.cir").status, 0);
  RunResult run = Shell("cd d && " + Built("ladder-sim") + " --csv o.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  noNonNumbers(run.out + ReadFile("d/o.csv"));

  // Terminations of 1e20 ohm leave a Bessel band-pass's peak between two
  // points a double cannot tell apart: the probe stops zooming there (it
  // once asked ngspice for a sweep that never ends).
  ASSERT_EQ(Shell(Built("ladder-design") + " bandpass bessel --order 4 --f1 1meg --f2 2meg -C b >/dev/null && cd b && " +
                  Built("ladder-values") + " encode --force -o odp.dat 1e20 1e20 && " + Built("ladder") + " >/dev/null")
                .status,
            0);
  run = Shell("cd b && timeout 120 " + Built("ladder-sim") + " --csv o.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  noNonNumbers(run.out + ReadFile("b/o.csv"));

  ASSERT_EQ(Shell(Built("ladder-design") + " lowpass cauer --ripple 0.1 --stopband 50 --fc 7.5meg --fs 14meg -C k >/dev/null && cd k && " +
                  Built("ladder") + " >/dev/null").status, 0);
  // The notch of the trap L2 C2, from the netlist's own values.
  std::istringstream netlist(ReadFile("k/vysledek.cir"));
  std::map<std::string, double> values;
  for (std::string line; std::getline(netlist, line);) {
    std::istringstream words(line);
    std::string name, a, b;
    double value = 0;
    if (words >> name >> a >> b >> value) values[name] = value;
  }
  const double notch = 1 / (2 * std::numbers::pi * std::sqrt(values.at("L2") * values.at("C2")));
  char at[40];
  std::snprintf(at, sizeof at, "%.17g", notch);
  run = Shell("cd k && " + Built("ladder-sim") + " --csv o.csv --at " + at);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string line = Line(run.out, "at ");
  EXPECT_EQ(line.rfind("at 22.5805 MHz: S21 -", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with(" dB (the exact response's; the simulation's S21 is only rounding here, so its phase and "
                             "group delay cannot be told), S11 0.0000 dB")) << line;
  // The exact loss there lies past any the sweep's neighbours show.
  EXPECT_GT(-std::stod(line.substr(line.find("S21 ") + 4)), 200) << line;
  noNonNumbers(run.out);
  // A sweep through the notch leaves out its point there, whose delay is
  // rounding (it read 0 s), and keeps its neighbours a hertz away.
  char span[80];
  std::snprintf(span, sizeof span, " --from %.17g --to %.17g", notch - 1, notch + 1);
  run = Shell("cd k && " + Built("ladder-sim") + span + " --points 3 --linear --csv o.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "csv:").rfind("csv: 1 of 3 points left out, where a figure is no number", 0), 0u) << run.out;
  const std::vector<Row> rows = Csv(ReadFile("k/o.csv"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("frequency_hz"), notch - 1);
  EXPECT_EQ(rows[1].at("frequency_hz"), notch + 1);

  mkdir("long", 0755);
  ASSERT_EQ(chdir("long"), 0);
  const std::vector<std::string> coils(1000, " 1.0000000E-006"), capacitors(1000, " 1.0000000E-009");
  WriteValueFiles(coils, capacitors, {" 1.0000000E+000", " 1.0000000E+000", " 0.0000000E+000"},
                  {" 5.0000000E+001", " 5.0000000E+001"});
  ASSERT_EQ(Shell(Built("ladder")).status, 0);
  run = Shell(Built("ladder-sim") + " --from 20meg --to 100meg --at 50meg --s2p o.s2p");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Line(run.out, "pass band:"),
            "pass band: none measured: at no point of the sweep does the load receive what a double can tell (|S21| is "
            "0, a loss past some 6000 dB); sweep nearer the pass band with --from and --to");
  EXPECT_EQ(Line(run.out, "at "),
            "at 50 MHz: S21 0, a zero of transmission (or a loss past what a double holds): it has no dB, no phase and "
            "no group delay, S11 0.0000 dB");
  noNonNumbers(run.out + ReadFile("o.s2p"));
  run = Shell(Built("ladder-sim") + " --from 20meg --to 100meg --csv o.csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ladder-sim: o.csv: not written: at none of the sweep's 2921 points are its figures numbers (the "
                     "loss is beyond what a double holds, or nothing is transmitted); sweep nearer the pass band with "
                     "--from and --to\n");
  EXPECT_FALSE(FileExists("o.csv"));
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
}

// Names that look odd but are plain: a picture's ending in capitals is
// that picture, and a netlist whose name begins with '-' is read after --.
TEST(LadderSim, OddButPlainNamesAreTaken) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteFile("-n.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  const struct {
    const char* arguments;
    const char* output;
    std::string starts;  // the output's first bytes
  } cases[] = {
      {"--plot o.PNG -- -n.cir", "o.PNG", "\x89PNG\r\n\x1a\n"},
      {"--plot o.Svg -- -n.cir", "o.Svg", "<?xml"},
      {"--csv o.csv -- -n.cir", "o.csv", "frequency_hz,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run = Shell(Built("ladder-sim") + " " + c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("-n.cir: low-pass (from the element topology)", 0), 0u) << run.out;
    EXPECT_EQ(ReadFile(c.output).substr(0, c.starts.size()), c.starts);
  }
}

// An I/O error at every write, fsync and rename of a run, gnuplot's own
// included (a write of its picture that fails, which gnuplot does not
// report): the run ends with status 0 and the whole new set, or with
// status 1 and the old set, and leaves no temporary or scratch file.
TEST(LadderSim, AFaultAtEveryWriteLeavesTheOldOrTheWholeNewSet) {
  REQUIRE_NGSPICE();
  LADDER_POSIX_ONLY_FAULT();
  if (const std::string why = WhyNoSystemCallInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  WriteExampleWithOldOutputs();
  mkdir("scratch", 0755);
  const std::string run = "env TMPDIR=$PWD/scratch " + Built("ladder-sim") + " --csv o.csv --s2p o.s2p --plot o.png";
  ASSERT_EQ(Shell(run + " >/dev/null").status, 0);
  const std::string newSet = OutputSet();
  int failed = 0;
  for (const char* call : {"write", "fsync", "rename"}) {
    const int calls = SystemCallsOf(run, call);
    for (const char* error : {"EIO", "ENOSPC"}) {
      for (int when = 1; when <= calls; ++when) {
        SCOPED_TRACE(std::string(call) + " " + error + " at call " + std::to_string(when) + " of " + std::to_string(calls));
        WriteExampleWithOldOutputs();
        const RunResult result = Shell("strace -f -o /dev/null -e inject=" + std::string(call) + ":error=" + error +
                                       ":when=" + std::to_string(when) + " " + run + " >/dev/null");
        if (result.status == 0) {
          EXPECT_EQ(OutputSet(), newSet);
        } else {
          ++failed;
          EXPECT_EQ(result.status, 1) << result.err;
          EXPECT_EQ(OutputSet(), kOldSet) << result.err;
        }
        EXPECT_EQ(HiddenEntries(), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::is_empty("scratch"));
      }
    }
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace ladder::testing
