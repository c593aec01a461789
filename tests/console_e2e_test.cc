// What a console shows of the companions' text: names with accents whole,
// from the standard output and the standard error alike. A terminal made by
// `script` stands for the console; under Wine it is Wine's console on that
// terminal, which shows a character that comes a byte per write as
// replacement marks ("n��vrh ��").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testing.h"

namespace ladder::testing {
namespace {

// U+FFFD in UTF-8: what a console shows for a broken character.
constexpr char kReplacementMark[] = "\xEF\xBF\xBD";

// A run of `command` on a pseudo-terminal of its own; `out` is what the
// terminal received, both streams together.
RunResult OnATerminal(const std::string& command) { return Shell("script -qec \"" + command + "\" /dev/null"); }

TEST(Console, ShowsAccentedNamesWholeOnEveryStream) {
  TempDir dir;
  if (OnATerminal("true").status != 0) GTEST_SKIP() << "script (util-linux) cannot make a terminal here";
  struct Case {
    const char* stream;
    std::string command;
    int status;
    std::vector<std::string> words;
  };
  const std::string design = Built("ladder-design") + " lowpass butterworth --order 3 ";
  const std::vector<Case> cases = {
      {"the report on standard output", design + "--fc 10meg -C 'návrh Ω'", 0, {"wrote", "návrh", "Ω"}},
      {"a usage error on standard error", design + "--fc 'žádná'", 2, {"žádná"}},
      {"a failed job on standard error", Built("ladder-values") + " check 'složka Ω'", 1, {"složka", "Ω"}},
  };
  for (const Case& run : cases) {
    const RunResult shown = OnATerminal(run.command);
    EXPECT_EQ(shown.status, run.status) << run.stream << ": " << shown.out;
    EXPECT_EQ(shown.out.find(kReplacementMark), std::string::npos) << run.stream << ": " << shown.out;
    for (const std::string& word : run.words) {
      EXPECT_NE(shown.out.find(word), std::string::npos) << run.stream << ": no \"" << word << "\" in " << shown.out;
    }
  }
}

}  // namespace
}  // namespace ladder::testing
