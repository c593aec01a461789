// What the four programs share at their front door: --help and --version,
// one way to read numbers, and exit statuses 0, 1 and 2 where they belong.
#include <gtest/gtest.h>

#include <filesystem>

#include "ladder_version.h"
#include "tests/testing.h"

namespace ladder::testing {
namespace {

// Copies the four input files of one example into the current directory, since the destination
// names are relative. Callers therefore need their TempDir in place first. copy_file throws when
// the destination already exists, so a second call in the same folder would fail the test.
void CopyExample(const std::string& name) {
  for (const char* file : {"civk.dat", "kond.dat", "volby.dat", "odp.dat"}) {
    std::filesystem::copy_file(Source("examples/" + name + "/" + file), file);
  }
}

// The folder holds everything a normal run needs, so a program that overlooked the flag would
// succeed and overwrite the netlist. That makes the check on the file's text meaningful.
TEST(FrontDoor, LadderAnswersHelpAndVersionWithoutTouchingTheNetlist) {
  TempDir dir;
  CopyExample("lowpass-butterworth5-shunt");
  // This text serves as a marker: no run of the program would produce it, so finding it unchanged
  // proves that the file was left alone.
  WriteFile("vysledek.cir", "a netlist edited by hand\n");
  // The last entry puts an ordinary argument before the flag, so a program that looks only at its
  // first argument fails here.
  std::vector<std::string> flags = {"--help", "-h", "--version", "ignored --version"};
  if (WindowsBuild()) flags.push_back("'/?'");  // Windows' own way of asking
  for (const std::string& flag : flags) {
    const RunResult run = Shell(Built("ladder") + " " + flag);
    EXPECT_EQ(run.status, 0) << flag;
    EXPECT_EQ(run.err, "") << flag;
    EXPECT_EQ(ReadFile("vysledek.cir"), "a netlist edited by hand\n") << flag;
    // The substring search catches both "--version" and "ignored --version"; the remaining flags
    // fall through to the help check.
    if (flag.find("version") != std::string::npos) {
      EXPECT_EQ(run.out, std::string("ladder ") + LADDER_VERSION + "\n");
    } else {
      // rfind with start position 0 can match only at the beginning, so this is a prefix test: the
      // usage line must come first, and the text after it is free to change.
      EXPECT_EQ(run.out.rfind("Usage: ladder\n", 0), 0u) << run.out;
    }
  }
  // Any other argument is ignored, as it always was: the netlist is written.
  EXPECT_EQ(Shell(Built("ladder") + " --verbose").status, 0);
  // The marker text has now been replaced by the example's expected netlist, which also shows that
  // the copied inputs were usable during the flag runs above.
  EXPECT_EQ(ReadFile("vysledek.cir"), ReadFile(Source("examples/lowpass-butterworth5-shunt/vysledek.cir")));
}

TEST(FrontDoor, EveryCompanionAnswersVersionWithTheSameVersion) {
  for (const char* program : {"ladder-values", "ladder-design", "ladder-sim"}) {
    // A companion that was not built is passed over without failing, so a partial build still runs
    // this test for the rest.
    if (!IsBuilt(program)) continue;
    const RunResult run = Shell(Built(program) + " --version");
    EXPECT_EQ(run.status, 0) << program;
    EXPECT_EQ(run.out, std::string(program) + " " + LADDER_VERSION + "\n");
    const RunResult help = Shell(Built(program) + " --help");
    EXPECT_EQ(help.status, 0) << program;
    if (WindowsBuild()) {  // Windows' own way of asking gives the same text
      // The quotes keep the shell from treating the question mark as a wildcard, which could match
      // a one-character name in the root folder.
      const RunResult asked = Shell(Built(program) + " '/?'");
      EXPECT_EQ(asked.status, 0) << program << asked.err;
      EXPECT_EQ(asked.out, help.out) << program;
    }
  }
}

// Usage errors end with 2 and write nothing; the message names what was typed.
TEST(FrontDoor, NumbersAreReadOneWayAndRefusedWithStatusTwo) {
  // Nothing is put in this folder, because the last check of the test needs it empty.
  TempDir dir;
  struct Case {
    std::string command;
    std::string message;  // a part of the stderr line
  };
  // Order, class and response are valid here, so the option appended to this prefix is the only
  // thing that can be refused. The trailing space separates the two.
  const std::string design = Built("ladder-design") + " lowpass butterworth --order 3 ";
  // The messages count values from 1: in "50 1xyz" the 50 is accepted and the complaint is about
  // value 2. Cases with -o name a file that must not appear even though the output path itself is
  // fine.
  std::vector<Case> cases = {
      {design + "--fc 10M", "\"10M\": ambiguous, since SPICE reads a bare M or m as milli: write 10meg or 10MHz"},
      {design + "--fc 10MHzz", "\"10MHzz\": unknown letters \"MHzz\" after the number"},
      {design + "--fc 1e", "\"1e\": the exponent after \"e\" has no digits"},
      {design + "--fc 1e400", "\"1e400\": beyond the range of numbers"},
      {design + "--fc 0.5", "\"0.5\": a frequency must be 1 Hz or more"},
      {design + "--fc 1meg --r 0", "\"0\": a resistance must be above 0 ohms"},
      {design + "--fc 1meg --r -50", "a resistance must be above 0 ohms"},
      {design + "--fc 1meg -C ''", "an empty path"},
      {Built("ladder-design") + " lowpass chebyshev --order 3 --fc 1meg --ripple inf", "infinities and NaN"},
      {Built("ladder-values") + " encode -o civk.dat 10MHz", "the unit \"Hz\" does not fit an inductance"},
      {Built("ladder-values") + " encode -o odp.dat 50 1xyz", "value 2 \"1xyz\": unknown letters \"xyz\""},
      {Built("ladder-values") + " encode -o civk.dat", "no values to encode"},
  };
  if (IsBuilt("ladder-sim")) {
    cases.push_back({Built("ladder-sim") + " --at 10M", "\"10M\": ambiguous"});
    cases.push_back({Built("ladder-sim") + " --at 1e400", "beyond the range of numbers"});
  }
  // Status, stderr and stdout are checked separately, so a program that prints part of a result
  // before refusing its input fails too.
  for (const Case& c : cases) {
    const RunResult run = Shell(c.command);
    EXPECT_EQ(run.status, 2) << c.command << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.command << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.command;
  }
  // One look after the loop covers all the commands, since a file left by any of them would still
  // be there.
  EXPECT_TRUE(std::filesystem::is_empty(".")) << "a refused command wrote a file";
}

// A command line that is refused is told as GNU tools tell it: the
// program's name, the fault that was typed (not what it displaced), and
// where to look; status 2, nothing written.
TEST(FrontDoor, RefusedCommandLinesNameWhatWasTyped) {
  TempDir dir;
  // The program stands apart from its arguments because its bare name is also part of the expected
  // message. Several rows pin down precedence: in "--order --fc 10meg" the next option is not
  // swallowed as the value of --order, and "--help --bogus" is refused instead of showing the
  // help.
  const struct {
    std::string program, arguments, fault;
  } cases[] = {
      {"ladder-design", "--frobnicate", "unrecognized option '--frobnicate'"},
      {"ladder-design", "lowpass butterworth --order 3 --fc 1meg extra", "unexpected argument 'extra'"},
      {"ladder-design", "lowpass",
       "RESPONSE is required: one of butterworth, chebyshev, bessel, legendre, gaussian, linear-phase, "
       "inverse-chebyshev or cauer"},
      {"ladder-design", "lowpass chebyshev --order --fc 10meg", "--order needs a value: a whole number, 1 or more"},
      {"ladder-design", "lowpass chebyshev --fc 10meg --order", "--order needs a value: a whole number, 1 or more"},
      {"ladder-design", "lowpass chebyshev --order 5 --fc",
       "--fc needs a value: write a frequency as 1.5e6, 1.5meg, 1.5MHz or 1500k"},
      {"ladder-values", "encode -o", "-o needs a value"},
      {"ladder-values", "encode 1u --output --force", "--output needs a value"},
      {"ladder-values", "decode", "FILE is required"},
      {"ladder-values", "check a b", "unexpected argument 'b'"},
      {"ladder-values", "bogus", "unknown command 'bogus' (the commands are encode, decode, check)"},
      {"ladder-values", "", "a command is required: encode, decode, check"},
      {"ladder-values", "encode --bogus -o civk.dat 1u", "unrecognized option '--bogus'"},
      // A flag is given or not: a value for it is neither yes nor no.
      {"ladder-design", "lowpass butterworth --order 3 --fc 1meg --json=x", "--json takes no value"},
      {"ladder-design", "lowpass butterworth --order 3 --fc 1meg --force=2", "--force takes no value"},
      {"ladder-design", "lowpass butterworth --order 3 --fc 1meg --json=", "--json takes no value"},
      {"ladder-values", "encode --exact=no -o civk.dat 1u", "--exact takes no value"},
      {"ladder-design", "lowpass butterworth --order 3 --fc 1meg -- --x", "unexpected argument '--x' after '--'"},
      {"ladder-design", "--version extra", "--version takes nothing beside it"},
      {"ladder-values", "--version check", "--version takes nothing beside it"},
      {"ladder-design", "--help --bogus", "unrecognized option '--bogus'"},
      {"ladder-values", "--help bogus", "unknown command 'bogus' (the commands are encode, decode, check)"},
  };
  for (const auto& c : cases) {
    const RunResult run = Shell(Built(c.program) + " " + c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    // The whole of stderr is compared, so a second complaint or a stray warning fails. For "check
    // a b" it must be "ladder-values: unexpected argument 'b'" followed by the line "Try
    // 'ladder-values --help' for more information."
    EXPECT_EQ(run.err, c.program + ": " + c.fault + "\nTry '" + c.program + " --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

// Bash completion, called as bash calls it: a folder's spaces stay in its
// name, CLASS and RESPONSE are found after options and their values, and
// ladder offers what it takes.
TEST(FrontDoor, CompletionOffersWhatEachPlaceTakes) {
  TempDir dir;
  std::filesystem::create_directory("dir with space");
  // This folder must not be offered for the prefix "dir"; it shows that the candidates are
  // filtered by what was typed.
  std::filesystem::create_directory("other");
  WriteFile("civk.dat", "");
  std::string script;
  for (const char* program : {"ladder", "ladder-design", "ladder-values"}) {
    script += "source '" + Source(std::string("completion/") + program) + "'\n";
  }
  // offered takes the completion function's name, then the words on the line, the last being the
  // one under completion. For "ladder-design --order 3 ''" there are four words, so COMP_CWORD is
  // 3 and the empty word stands for a cursor after a space. Each reply is printed with a bar after
  // it, so a folder name split at its spaces would show as "dir|with|space|".
  script +=
      "offered() { local f=$1; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=();\n"
      "  $f; printf '%s|' \"${COMPREPLY[@]}\"; echo; }\n"
      "offered _ladder_design ladder-design -C dir\n"
      "offered _ladder_design ladder-design --order 3 ''\n"
      "offered _ladder_design ladder-design -C out --fc 1meg lowpass b\n"
      "offered _ladder_design ladder-design lowpass butterworth --se\n"
      "offered _ladder ladder ''\n"
      "offered _ladder_values ladder-values check dir\n"
      // bash splits --order=5 into --order, = and 5: the value is still no CLASS.
      "offered _ladder_design ladder-design --order = 5 --fc = 10meg ''\n"
      "offered _ladder_design ladder-design --order = 5 lowpass ''\n"
      "offered _ladder_design ladder-design --series = E1\n"
      "offered _ladder_design ladder-design --first =\n"
      "offered _ladder_values ladder-values encode --output = ci\n";
  // The script lies in the folder being completed, so its name must not begin with "dir" or "ci",
  // or it could turn up among the offers.
  WriteFile("complete.sh", script);
  const RunResult run = Shell("bash complete.sh");
  ASSERT_EQ(run.status, 0) << run.err;
  // One line is expected for each call of offered, in the same order, so a new call needs its line
  // at the same place. The order of the offers within a line counts as well.
  EXPECT_EQ(run.out,
            "dir with space|\n"
            "lowpass|highpass|bandpass|bandstop|\n"
            "butterworth|bessel|\n"
            "--selectivity|--series|\n"
            "--help|--version|\n"
            "dir with space|\n"
            "lowpass|highpass|bandpass|bandstop|\n"
            "butterworth|chebyshev|bessel|legendre|gaussian|linear-phase|inverse-chebyshev|cauer|\n"
            "E12|E192|\n"
            "series|shunt|\n"
            "civk.dat|\n");
}

// Each Windows program carries its manifest (the UTF-8 code page, paths
// longer than 260 characters) and its version, as Windows reads them from
// its resources.
TEST(FrontDoor, WindowsProgramsCarryTheirManifestAndVersion) {
  if (!WindowsBuild()) GTEST_SKIP() << "for the Windows build (LADDER_TEST_WINDOWS_BUILD)";
  // Widens ASCII to little-endian UTF-16 by adding a zero byte after each character: "1.2" becomes
  // 1, 0, ., 0, 2, 0. The braces matter, since std::string(c, '\0') would make a run of c zero
  // bytes instead.
  const auto utf16 = [](const std::string& ascii) {
    std::string wide;
    for (char c : ascii) wide += std::string{c, '\0'};
    return wide;
  };
  for (const char* program : {"ladder", "ladder-values", "ladder-design", "ladder-sim"}) {
    if (!IsBuilt(program)) continue;
    std::string path = Built(program);
    // Only the part up to the first space is cut, so later spaces in the path survive. With no
    // space at all, npos + 1 wraps to 0 and the path stays whole.
    path = path.substr(path.find(' ') + 1);  // after "wine "
    const std::string bytes = ReadFile(path);
    // The manifest is embedded as plain XML text, so it can be searched for directly, unlike the
    // version strings below.
    EXPECT_NE(bytes.find(">UTF-8</activeCodePage>"), std::string::npos) << program;
    EXPECT_NE(bytes.find(">true</longPathAware>"), std::string::npos) << program;
    // Version strings are stored as a 6-byte header, the key in UTF-16, a two-byte terminator,
    // then padding to a multiple of 4. ProductVersion takes 6 + 28 + 2 = 36 bytes and
    // OriginalFilename 6 + 32 + 2 = 40, so the value follows at once. A key such as FileVersion,
    // at 30 bytes, would need two more zero bytes in the search.
    EXPECT_NE(bytes.find(utf16("ProductVersion") + std::string(2, '\0') + utf16(LADDER_VERSION)), std::string::npos)
        << program;
    EXPECT_NE(bytes.find(utf16("OriginalFilename") + std::string(2, '\0') + utf16(std::string(program) + ".exe")),
              std::string::npos)
        << program;
  }
}

// With its unit, 10MHz is read as mega, while the bare 10M is refused as ambiguous in the test
// above.
TEST(FrontDoor, AcceptedNumbersAreEchoedAsTheValueUsed) {
  TempDir dir;
  const RunResult run = Shell(Built("ladder-design") + " lowpass butterworth --order 3 --fc 10MHz --r 1.5kohm");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("cut-off 10 MHz\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("source R0 1.5k ohm"), std::string::npos) << run.out;
  // The design run writes value files into this same folder, so --force lets the encode succeed
  // even where kond.dat is already there. One value has a unit and the other only a prefix: 470pF
  // is stored as 4.7E-10 and 1n as 1E-9.
  ASSERT_EQ(Shell(Built("ladder-values") + " encode -o kond.dat 470pF 1n --force").status, 0);
  EXPECT_EQ(ReadFile("kond.dat"), ValueFile({" 4.7000000E-010", " 1.0000000E-009"}));
}

// A job that fails ends with 1, and nothing is replaced.
TEST(FrontDoor, FailedJobsEndWithStatusOne) {
  TempDir dir;
  WriteFile("civk.dat", "old");
  // The command line is well formed and only the existing file stands in the way, hence status 1
  // and not the 2 of a usage error.
  const RunResult exists = Shell(Built("ladder-values") + " encode -o civk.dat 1u");
  EXPECT_EQ(exists.status, 1);
  EXPECT_EQ(exists.err, "ladder-values: civk.dat exists; --force replaces it\n");
  EXPECT_EQ(ReadFile("civk.dat"), "old");
  // civk.dat is the only file here, so a single existing value file is enough to stop the whole
  // design.
  const RunResult designed = Shell(Built("ladder-design") + " lowpass butterworth --order 3 --fc 1meg");
  EXPECT_EQ(designed.status, 1);
  EXPECT_NE(designed.err.find("exists; --force replaces the value files"), std::string::npos) << designed.err;
  EXPECT_EQ(ReadFile("civk.dat"), "old");
  // Coils far below the 6-byte real's range cannot be stored.
  std::filesystem::remove("civk.dat");
  // 1e40 is a readable number, unlike 1e400, so the command gets past the parsing and fails later,
  // with 1. An inductance goes as R / (2 pi f), about 1.6e-41 henry for each ohm here. civk.dat
  // has to be gone first, or the run would end with 1 merely because the file exists.
  const RunResult tiny = Shell(Built("ladder-design") + " lowpass butterworth --order 3 --fc 1e40");
  EXPECT_EQ(tiny.status, 1) << tiny.out << tiny.err;
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

}  // namespace
}  // namespace ladder::testing
