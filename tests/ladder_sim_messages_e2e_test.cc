// ladder-sim's refusals as the user reads them, and the subcircuit it writes
// for a circuit of the user's own: a reference of its own, the losses
// simulated, and nothing of a file's name but text.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <complex>
#include <filesystem>
#include <sstream>

#include "tests/circuit_analysis.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

void CopyExample(const std::string& example, const std::string& netlist = "vysledek.cir") {
  for (const char* name : {"civk.dat", "kond.dat", "volby.dat", "odp.dat"}) {
    std::filesystem::copy_file(Source("examples/" + example + "/" + name), name);
  }
  std::filesystem::copy_file(Source("examples/" + example + "/vysledek.cir"), netlist);
}

// Each refused command line: the whole of stderr and the status, nothing
// on stdout. A netlist it may not read is named with the system's cause
// (as the user nobody when the tests run as root).
TEST(LadderSimMessages, RefusalsNameWhatWasTypedAndTheSystemsCause) {
  REQUIRE_NGSPICE();
  TempDir dir;
  const bool root = geteuid() == 0;
  if (root) chmod(".", 0777);
  const std::string asUser = AsUnprivilegedUser();
  CopyExample("lowpass-butterworth5-shunt", "shut.cir");
  chmod("shut.cir", 0);
  const std::string help = "\nTry 'ladder-sim --help' for more information.\n";
  const struct {
    std::string arguments, err;
    int status;
  } cases[] = {
      {"missing.cir", "ladder-sim: missing.cir: cannot read the netlist: No such file or directory\n", 1},
      {"shut.cir --csv x.csv", "ladder-sim: shut.cir: cannot read the netlist: Permission denied\n", 1},
      {"--points 1000000000",
       "ladder-sim: --points: \"1000000000\": beyond the range of whole numbers the tools take, -999999999 to "
       "999999999" + help, 2},
      {"--points", "ladder-sim: --points needs a value: a whole number, 2 or more" + help, 2},
      {"--q-l --csv x.csv", "ladder-sim: --q-l needs a value: write a number as 1, 0.5 or 2.5e3" + help, 2},
      {"--subckt --q-l 50", "ladder-sim: --subckt needs a value: a path" + help, 2},
      {"--pass-band", "ladder-sim: --pass-band needs a value: F1:F2[:DB]" + help, 2},
      {"--tol-l --trials 10", "ladder-sim: --tol-l needs a value: a tolerance in per cent, as 5%" + help, 2},
      {"--at=", "ladder-sim: --at needs a value: write a frequency as 1.5e6, 1.5meg, 1.5MHz or 1500k" + help, 2},
      {"--quantity foo", "ladder-sim: --quantity: \"foo\": not one of s21 or attenuation" + help, 2},
      {"--seed 1 --seed 2", "ladder-sim: --seed is given more than once: give it once" + help, 2},
      {"--at 1meg 2meg shut.cir",
       "ladder-sim: unexpected argument 'shut.cir' (--at takes one value each time it is given: give --at again for "
       "another)" + help, 2},
      {"--pass-band 1meg", "ladder-sim: --pass-band \"1meg\": give F1:F2 or F1:F2:DB\n", 2},
      {"--stop-band 1meg", "ladder-sim: --stop-band \"1meg\": give F1:F2:DB\n", 2},
      {"--linear=maybe", "ladder-sim: --linear takes no value" + help, 2},
      {"--no-record=x --csv x.csv", "ladder-sim: --no-record takes no value" + help, 2},
      {"--force=no --csv x.csv", "ladder-sim: --force takes no value" + help, 2},
      {"--q-l 0", "ladder-sim: --q-l: \"0\": a Q must be above 0 (leave --q-l out for lossless coils)" + help, 2},
      {"--q-c 0 --csv x.csv",
       "ladder-sim: --q-c: \"0\": a Q must be above 0 (leave --q-c out for lossless capacitors)" + help, 2},
      {"--q-l=-5", "ladder-sim: --q-l: \"-5\": a Q must be above 0 (leave --q-l out for lossless coils)" + help, 2},
      {"-h -x", "ladder-sim: unrecognized option '-x'" + help, 2},
      {"--version shut.cir", "ladder-sim: --version takes nothing beside it" + help, 2},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(asUser + Built("ladder-sim") + " " + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.err, c.err) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
  EXPECT_FALSE(FileExists("x.csv"));
}

// An option that is given once per value takes one word each time and
// leaves the netlist to be the netlist, wherever it stands: the whole
// output is that of the same line with the netlist first.
TEST(LadderSimMessages, RepeatedOptionsLeaveTheNetlistItsPlace) {
  REQUIRE_NGSPICE();
  TempDir dir;
  CopyExample("lowpass-butterworth5-shunt", "lp.cir");
  const char* optionSets[] = {
      "--pass-band 0:1meg:3",
      "--no-record --pass-band 0:1meg:3 --stop-band 30meg:100meg:20",
      "--at 1meg --at 2meg",
      "--tol-c 2% --tol L1=1% --tol L2=0.5% --trials 20",
  };
  for (const char* options : optionSets) {
    const RunResult last = Shell(Built("ladder-sim") + " " + options + " lp.cir");
    const RunResult first = Shell(Built("ladder-sim") + " lp.cir " + options);
    EXPECT_EQ(last.status, 0) << options << "\n" << last.err;
    EXPECT_EQ(last.out.rfind("lp.cir: ", 0), 0u) << options << "\n" << last.out;
    EXPECT_EQ(last.out, first.out) << options;
    EXPECT_EQ(last.err, first.err) << options;
    EXPECT_EQ(last.status, first.status) << options;
  }
}

// The subcircuit in a bench of the test's own whose reference node is
// driven (the source, R0, the subcircuit and R2 all ride on a second
// source): the ladder must see only the difference, so S21 taken between
// the nodes and that reference is the tests' own analysis of the netlist,
// ideal or with the losses asked, to 1e-9. A reference port named gnd
// would be ngspice's ground, and the bench's answer another filter's.
TEST(LadderSimMessages, TheSubcircuitsReferenceIsAPortOfItsOwn) {
  REQUIRE_NGSPICE();
  if (Shell("command -v ngspice").status != 0) GTEST_SKIP() << "the ngspice program is not installed (Debian package ngspice)";
  TempDir dir;
  CopyExample("bandpass-cauer3-shunt");
  const Circuit ideal = ParseNetlist(ReadFile("vysledek.cir"));
  constexpr double kCoilQ = 50, kCapacitorQ = 200, kQHz = 8.25e6;
  const struct {
    std::string options;
    Circuit circuit;
  } cases[] = {
      {"", ideal},
      {" --q-l 50 --q-c 200 --q-at 8.25meg", WithLosses(ideal, kCoilQ, kCapacitorQ, kQHz)},
      {" --q-l 50 --q-at 8.25meg", WithLosses(ideal, kCoilQ, 0, kQHz)},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("f.sub");
    const RunResult run = Shell(Built("ladder-sim") + " --subckt f.sub" + c.options);
    ASSERT_EQ(run.status, 0) << c.options << run.err;
    EXPECT_EQ(run.out, "subcircuit: f.sub (f in out ref)\n") << c.options;
    WriteFile("bench.cir",
              "* bench\nVf f 0 AC 1\nV1 1 f AC 2\nR0 1 2 50\nX1 2 9 f f\nR2 9 f 50\n.include \"f.sub\"\n"
              ".options noopac\n.control\nset numdgt=16\nac dec 20 1meg 20meg\nwrdata s21.txt v(9) v(1) v(f)\n"
              "quit 0\n.endc\n.end\n");
    std::filesystem::remove("s21.txt");
    ASSERT_EQ(Shell("ngspice -b bench.cir").status, 0) << c.options;
    std::istringstream rows(ReadFile("s21.txt"));
    int compared = 0;
    for (double hz, re, im, hz1, re1, im1, hzf, ref, imf; rows >> hz >> re >> im >> hz1 >> re1 >> im1 >> hzf >> ref >> imf;
         ++compared) {
      const std::complex<double> reference(ref, imf);
      // R0 = R2: S21 = 2 V(out) / E, both taken from the reference.
      const std::complex<double> s21 = (std::complex<double>(re, im) - reference) /
                                       (std::complex<double>(re1, im1) - reference) * 2.0;
      EXPECT_LT(std::abs(s21 - ForwardS(c.circuit, hz).s21), 1e-9) << c.options << " at " << hz;
    }
    EXPECT_EQ(compared, 27) << c.options;
  }
}

// A netlist's name reaches the subcircuit only as text of a comment line:
// a newline, a carriage return, a C1 control, a byte that is no UTF-8
// becomes '?', and the file is the one a plain name gives but for that
// name; ngspice, including it, runs nothing of it.
TEST(LadderSimMessages, ANetlistsNameIsOnlyTextInTheSubcircuit) {
  REQUIRE_NGSPICE();
  TempDir dir;
  CopyExample("lowpass-cauer3-shunt", "plain.cir");
  ASSERT_EQ(Shell(Built("ladder-sim") + " plain.cir --subckt f.sub").status, 0);
  const std::string plain = ReadFile("f.sub");
  ASSERT_NE(plain.find(" from plain.cir, "), std::string::npos) << plain;
  const struct {
    const char* printfName;  // the name as printf's format writes it
    const char* shown;
  } cases[] = {
      {"x\\n.control\\nshell touch PWNED\\n.endc\\n.cir", "x?.control?shell touch PWNED?.endc?.cir"},
      {"cr\\r.cir", "cr?.cir"},
      {"tab\\there.cir", "tab?here.cir"},
      {"n\\303\\241vrh.cir", "n\xc3\xa1vrh.cir"},
      {"nel\\302\\205line.cir", "nel??line.cir"},
      {"bad\\377byte.cir", "bad?byte.cir"},
      {"del\\177.cir", "del?.cir"},
  };
  const bool ngspiceProgram = Shell("command -v ngspice").status == 0;
  for (const auto& c : cases) {
    const std::string name = "\"$(printf '" + std::string(c.printfName) + "')\"";
    ASSERT_EQ(Shell("cp plain.cir " + name).status, 0) << c.printfName;
    std::filesystem::remove("f.sub");
    const RunResult run = Shell(Built("ladder-sim") + " " + name + " --subckt f.sub");
    ASSERT_EQ(run.status, 0) << c.printfName << run.err;
    std::string expected = plain;
    expected.replace(expected.find(" from plain.cir, ") + 6, 9, c.shown);
    EXPECT_EQ(ReadFile("f.sub"), expected) << c.printfName;
    if (ngspiceProgram) {
      WriteFile("bench.cir", "* bench\nV1 1 0 AC 2\nR0 1 2 50\nX1 2 9 0 f\nR2 9 0 50\n.include \"f.sub\"\n"
                             ".options noopac\n.control\nac dec 5 1meg 10meg\nquit 0\n.endc\n.end\n");
      EXPECT_EQ(Shell("ngspice -b bench.cir").status, 0) << c.printfName;
      EXPECT_FALSE(FileExists("PWNED")) << c.printfName;
    }
  }
}

}  // namespace
}  // namespace ladder::testing
