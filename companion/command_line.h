// The command line of a companion tool, declared option by option: --help
// and --version, numbers read by the number reader while the line is
// parsed (so that every argument is checked before the work starts), and
// exit status 2 for a bad command line. The parser (CLI11) stays inside
// command_line.cc, the one translation unit that compiles it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/number_reader.h"

namespace CLI {
class App;
class Option;
class ParseError;
}

namespace ladder::companion {

// A set of options: the tool's own, or a subcommand's. `names` as the
// parser takes them: "--fc", "-o,--output", or a word for a positional.
// The largest number an option takes, and why no larger one is taken.
struct AtMost {
  double most = 1.7976931348623157e308;
  const char* why = "";
};

// What each option takes, in plain words ("a whole number, 2 or more"),
// for the refusal of a command line that leaves it out.
using ValuesNeeded = std::map<const CLI::Option*, std::string>;

class Options {
 public:
  Options(CLI::App* app, ValuesNeeded* needed) : app_(app), needed_(needed) {}

  // `needs` says what the text is, for a refusal that finds none ("a tolerance
  // in per cent, as 5%"); by default the form the help opens with ("NAME=PCT: ...").
  Options& Text(const std::string& names, std::string& into, const std::string& help, const std::string& needs = "");
  // An option takes one text each time it is given; a positional takes all the words left.
  Options& Texts(const std::string& names, std::vector<std::string>& into, const std::string& help);
  // One of `choices`, stored as given in the list when case is ignored.
  Options& Choice(const std::string& names, std::string& into, const std::string& help,
                  const std::vector<std::string>& choices, bool ignoreCase = false);
  // A path that names something: an empty one would mean the root directory to some calls.
  Options& Path(const std::string& names, std::string& into, const std::string& help);
  Options& Number(const std::string& names, double& into, const std::string& help, Quantity quantity,
                  AtMost limit = {});
  // The number as its plain decimal text ("%.17g"): empty when not given.
  Options& Number(const std::string& names, std::string& into, const std::string& help, Quantity quantity);
  // A number above 0; `why` says so to one who gave 0 or less.
  Options& PositiveNumber(const std::string& names, double& into, const std::string& help, Quantity quantity,
                          const std::string& why);
  // One number each time the option is given.
  Options& Numbers(const std::string& names, std::vector<double>& into, const std::string& help, Quantity quantity);
  // A whole number through the number reader, `least` or more.
  Options& Integer(const std::string& names, int& into, const std::string& help, int least);
  // Given or not: "--force=no" is refused, never read as no force.
  Options& Flag(const std::string& names, bool& into, const std::string& help);
  // The option added last must be given.
  Options& Required();

  // A subcommand; Chosen() tells after parsing whether it was the one given.
  Options Subcommand(const std::string& name, const std::string& description);
  bool Chosen() const;

 protected:
  // Records what the option just added takes.
  void Needs(const CLI::Option* option, std::string what);

  CLI::App* app_;
  ValuesNeeded* needed_;
};

class CommandLine : public Options {
 public:
  CommandLine(const std::string& program, const std::string& description);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  void Footer(const std::string& text);
  void RequireSubcommand();

  // Parses argv. Returns the exit status when the tool ends here: 0 after
  // --help or --version (printed), kBadUsage on a bad command line (the
  // parser has said why).
  std::optional<int> Parse(int argc, char** argv);

 private:
  // What a refused command line did wrong, naming what was typed.
  std::string FaultOf(const CLI::ParseError& error) const;
  // An option left without its value (the line's end, or another option,
  // follows it), which the parser would take the next word for.
  std::optional<std::string> ValueLeftOut(const std::vector<std::string>& arguments) const;
  // A flag given a value ("--json=x"), which the parser would read as no or yes.
  std::optional<std::string> FlagWithValue(const std::vector<std::string>& arguments) const;
  // Why a word was left over when it follows the value of an option that is
  // given once per value ("--at 1meg 2meg"): empty if no such option is there.
  std::string RepeatHint() const;
  // The option of the tool or one of its commands that `word` names.
  const CLI::Option* OptionNamed(const std::string& word) const;
  std::string NeededBy(const CLI::Option* option) const;
  // "--fc needs a value: write a frequency as ..."
  std::string ValueNeededBy(const std::string& name, const CLI::Option* option) const;
  // The first option that must be given and was not, of the tool or its chosen command.
  const CLI::Option* RequiredLeftOut() const;

  std::unique_ptr<CLI::App> root_;
  std::vector<std::string> arguments_;  // as typed, in order
  ValuesNeeded valuesNeeded_;
};

}  // namespace ladder::companion
