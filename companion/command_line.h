// The command line of a companion tool, declared option by option: --help
// and --version, numbers read by the number reader while the line is
// parsed (so that every argument is checked before the work starts), and
// exit status 2 for a bad command line. The parser (CLI11) stays inside
// command_line.cc, the one translation unit that compiles it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/number_reader.h"

namespace CLI {
class App;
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

class Options {
 public:
  explicit Options(CLI::App* app) : app_(app) {}

  Options& Text(const std::string& names, std::string& into, const std::string& help);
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
  Options& Numbers(const std::string& names, std::vector<double>& into, const std::string& help, Quantity quantity);
  // A whole number through the number reader, `least` or more.
  Options& Integer(const std::string& names, int& into, const std::string& help, int least);
  Options& Flag(const std::string& names, bool& into, const std::string& help);
  // The option added last must be given.
  Options& Required();

  // A subcommand; Chosen() tells after parsing whether it was the one given.
  Options Subcommand(const std::string& name, const std::string& description);
  bool Chosen() const;

 protected:
  CLI::App* app_;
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

  std::unique_ptr<CLI::App> root_;
};

}  // namespace ladder::companion
