// ladder-sim on netlists that `ladder` wrote, against an independent nodal
// analysis of the same netlists.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>

#include "tests/circuit_analysis.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

// Left loaded: unloading would leave the library's own start-up blocks
// without a name that the leak checker's suppressions can match.
bool NgSpiceIsInstalled() {
  static const bool installed = dlopen("libngspice.so.0", RTLD_NOW | RTLD_LOCAL) != nullptr;
  return installed;
}

#define REQUIRE_NGSPICE() \
  if (!NgSpiceIsInstalled()) GTEST_SKIP() << "libngspice is not installed (Debian package libngspice0)"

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

struct Point {
  double hz, db;
};

std::vector<Point> Csv(const std::string& path) {
  std::istringstream lines(ReadFile(path));
  std::string header;
  std::getline(lines, header);
  EXPECT_EQ(header, "frequency_hz\tattenuation_db");
  std::vector<Point> points;
  for (Point p; lines >> p.hz >> p.db;) points.push_back(p);
  return points;
}

// Every simulated point, against the nodal analysis of the same netlist.
void ExpectAgreesWithAnalysis(const std::vector<Point>& points, const std::string& netlist) {
  const Circuit circuit = ParseNetlist(netlist);
  ASSERT_EQ(points.size(), 2921u);
  int compared = 0;
  for (const Point& p : points) {
    const double expected = AttenuationDb(circuit, p.hz);
    if (expected < -200) continue;  // next to a transmission zero both are only rounding noise
    ASSERT_NEAR(p.db, expected, 1e-6) << p.hz << " Hz";
    ++compared;
  }
  EXPECT_GT(compared, 1000);
}

double ValueAt(const std::string& out, const std::string& at) {
  const size_t start = out.find("at " + at + ": ");
  EXPECT_NE(start, std::string::npos) << out;
  return std::stod(out.substr(start + at.size() + 5));
}

TEST(LadderSim, ButterworthLowPassMeetsItsTheory) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteLowPass({1, 2, 1}, 1e6, 50);
  const RunResult run = Shell(Built("ladder-sim") + " --csv curve.csv --at 1MHz --at 5");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NEAR(ValueAt(run.out, "1 MHz"), -9.0309, 1e-4);  // the value used is echoed, not the text
  EXPECT_NEAR(ValueAt(run.out, "5 Hz"), -6.0206, 1e-4);
  const std::vector<Point> points = Csv("curve.csv");
  EXPECT_NEAR(points.front().db, -6.0206, 1e-4);
  ExpectAgreesWithAnalysis(points, ReadFile("vysledek.cir"));
  EXPECT_NE(run.out.find("vysledek.cir: Dolni propust, low-pass, 2921 points from 5 Hz to 100 MHz\n"), std::string::npos)
      << run.out;
  EXPECT_FALSE(FileExists("vysledek.png"));  // --csv alone draws no picture
}

TEST(LadderSim, ChebyshevLowPassRipplesWithinHalfADecibel) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteLowPass({1.7058, 1.2296, 2.5408, 1.2296, 1.7058}, 10e6, 50);
  ASSERT_EQ(Shell(Built("ladder-sim") + " --csv curve.csv").status, 0);
  const std::vector<Point> points = Csv("curve.csv");
  double top = -1e9, bottom = 1e9;
  for (const Point& p : points) {
    if (p.hz > 10e6) break;
    top = std::max(top, p.db);
    bottom = std::min(bottom, p.db);
  }
  EXPECT_NEAR(top, -6.0206, 1e-3);
  EXPECT_LE(top - bottom, 0.502);
  EXPECT_GE(top - bottom, 0.49);
  ExpectAgreesWithAnalysis(points, ReadFile("vysledek.cir"));
}

// Every shipped example: its class shows in the curve, and every point
// agrees with the analysis.
TEST(LadderSim, EveryExampleHasItsShape) {
  REQUIRE_NGSPICE();
  for (const auto& entry : std::filesystem::directory_iterator(Source("examples"))) {
    const std::string name = entry.path().filename().string();
    TempDir dir;
    std::filesystem::copy_file(entry.path() / "vysledek.cir", "vysledek.cir");
    const RunResult run = Shell(Built("ladder-sim") + " --csv curve.csv --plot curve.svg");
    ASSERT_EQ(run.status, 0) << name << run.err;
    const std::string kind = name.substr(0, name.find('-'));
    const std::string shown = kind == "lowpass" ? "low-pass" : kind == "highpass" ? "high-pass"
                              : kind == "bandpass" ? "band-pass" : "band-stop";
    EXPECT_NE(run.out.find(", " + shown + ", "), std::string::npos) << name << run.out;
    ExpectAgreesWithAnalysis(Csv("curve.csv"), ReadFile("vysledek.cir"));
    EXPECT_NE(ReadFile("curve.svg").find("<svg"), std::string::npos) << name;
  }
}

TEST(LadderSim, ABandPassHasTwoEdgesAroundItsCentre) {
  REQUIRE_NGSPICE();
  TempDir dir;
  std::filesystem::copy_file(Source("examples/bandpass-butterworth3-shunt/vysledek.cir"), "vysledek.cir");
  const RunResult run = Shell(Built("ladder-sim"));
  ASSERT_EQ(run.status, 0) << run.err;
  // Two edges, each where the independent analysis is 3 dB below the pass band.
  const std::string prefix = "3 dB below it (-9.0206 dB): ";
  const size_t line = run.out.find(prefix);
  ASSERT_NE(line, std::string::npos) << run.out;
  std::istringstream edges(run.out.substr(line + prefix.size()));
  double low, high;
  std::string unit1, unit2;
  edges >> low >> unit1 >> high >> unit2;
  EXPECT_EQ(unit1 + unit2, "MHzMHz");
  EXPECT_NEAR(low, 4, 0.01);
  EXPECT_NEAR(high, 6, 0.01);
  const Circuit circuit = ParseNetlist(ReadFile("vysledek.cir"));
  EXPECT_NEAR(AttenuationDb(circuit, low * 1e6), -9.0206, 1e-3);
  EXPECT_NEAR(AttenuationDb(circuit, high * 1e6), -9.0206, 1e-3);
  EXPECT_NE(run.out.find("picture: vysledek.png\n"), std::string::npos);
  EXPECT_EQ(ReadFile("vysledek.png").substr(1, 3), "PNG");
}

TEST(LadderSim, BrokenNetlistsFailWithNgspicesWords) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const std::string good = ReadFile(Source("examples/lowpass-frame-example/vysledek.cir"));
  std::string garbled = good;
  garbled.replace(garbled.find(" 3.0000000000E-09"), 17, " abc");
  WriteFile("garbled.cir", garbled);
  RunResult run = Shell(Built("ladder-sim") + " garbled.cir --csv x.csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("ladder-sim: ngspice refused the netlist: Error on line 5", 0), 0u) << run.err;
  EXPECT_TRUE(run.err.ends_with(": unknown parameter (abc)\n")) << run.err;

  std::string unknownNode = good;
  unknownNode.replace(unknownNode.find("V(4)"), 4, "V(9)");
  WriteFile("node.cir", unknownNode);
  run = Shell(Built("ladder-sim") + " node.cir --csv x.csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ladder-sim: ngspice has no vector v(9) in plot ac1\n");

  run = Shell(Built("ladder-sim") + " missing.cir");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ladder-sim: missing.cir: cannot read the netlist\n");
}

// ladder writes into VYSLEDEK.CIR when a DOS disk holds it under that name;
// ladder-sim finds it as ladder does.
TEST(LadderSim, FindsTheNetlistUnderACaseVariantOfItsName) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteFile("VYSLEDEK.CIR", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  const RunResult run = Shell(Built("ladder-sim") + " --csv x.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("vysledek.cir: Dolni propust, low-pass", 0), 0u) << run.out;
  EXPECT_EQ(ReadFile("x.csv").rfind("frequency_hz\tattenuation_db\n", 0), 0u);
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

// A netlist from elsewhere may carry more than ladder writes: ngspice would
// run a .control block's shell commands. Only ladder's statements are taken,
// and anything else is refused with its line before ngspice sees it.
TEST(LadderSim, RefusesWhatLadderNeverWrites) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const std::string good = ReadFile(Source("examples/lowpass-frame-example/vysledek.cir"));
  const struct {
    const char* what;
    std::string insert;
    std::string message;
  } cases[] = {
      {"a control block", ".control\r\nshell touch pwned\r\n.endc\r\n", "line 4: \".control\" is no statement ladder writes"},
      {"an include", ".include /etc/passwd\r\n", "line 4: \".include /etc/passwd\" is no statement ladder writes"},
      {"a parameter expression", "R9 9 0 {1+1}\r\n", "line 4: \"R9 9 0 {1+1}\" is no statement ladder writes"},
  };
  for (const auto& c : cases) {
    std::string netlist = good;
    netlist.insert(netlist.find("L1 "), c.insert);
    WriteFile("net.cir", netlist);
    const RunResult run = Shell(Built("ladder-sim") + " net.cir --csv out.csv");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_FALSE(FileExists("pwned"));
    EXPECT_FALSE(FileExists("out.csv")) << c.what;
  }
  const RunResult device = Shell(Built("ladder-sim") + " /dev/zero --csv out.csv");
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "ladder-sim: /dev/zero: not a regular file\n");
}

// Outputs that cannot be written are refused before the simulation runs,
// and a picture never goes to stdout.
TEST(LadderSim, UnwritableOutputsAreRefusedFirst) {
  REQUIRE_NGSPICE();
  TempDir dir;
  WriteFile("vysledek.cir", ReadFile(Source("examples/lowpass-frame-example/vysledek.cir")));
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--plot /nonexistent/x.png", "ladder-sim: /nonexistent/x.png: there is no directory /nonexistent\n"},
      {"--plot out.pdf --csv new.csv", "ladder-sim: out.pdf: the picture's name must end in .png or .svg\n"},
      {"--csv /nonexistent/x.csv", "ladder-sim: /nonexistent/x.csv: there is no directory /nonexistent\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(Built("ladder-sim") + " " + c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(FileExists("new.csv"));
  }
}

}  // namespace
}  // namespace ladder::testing
