#include "companion/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "companion/usage_error.h"
#include "ladder_version.h"
#include "runtime/platform.h"

namespace ladder::companion {
namespace {

// The option's text becomes the plain decimal of the value read (17
// significant digits: the double itself), which the parser then stores.
// A refusal quotes the text as it was typed.
CLI::Validator NumberValidator(Quantity quantity, AtMost limit = {}) {
  return CLI::Validator(
      [quantity, limit](std::string& text) -> std::string {
        try {
          double value = 0;
          if (quantity == Quantity::kFrequency) {
            value = ReadFrequency(text, "");
          } else if (quantity == Quantity::kResistance) {
            value = ReadResistance(text, "");
          } else {
            value = ReadNumber(text, quantity, "");
          }
          if (value > limit.most) return "\"" + text + "\": " + limit.why;
          char plain[40];
          std::snprintf(plain, sizeof plain, "%.17g", value);
          text = plain;
          return "";
        } catch (const UsageError& refusal) {
          return refusal.what();
        }
      },
      "NUMBER", "number");
}

// The option's text becomes the plain decimal integer read.
CLI::Validator WholeNumberValidator(int least) {
  return CLI::Validator(
      [least](std::string& text) -> std::string {
        try {
          const long value = ReadWholeNumber(text, "");
          if (value < least) return "\"" + text + "\": must be " + std::to_string(least) + " or more";
          text = std::to_string(value);
          return "";
        } catch (const UsageError& refusal) {
          return refusal.what();
        }
      },
      "INTEGER", "integer");
}

CLI::Validator NonEmptyPath() {
  return CLI::Validator([](std::string& text) -> std::string { return text.empty() ? "an empty path" : ""; }, "PATH",
                        "path");
}

}  // namespace

Options& Options::Text(const std::string& names, std::string& into, const std::string& help) {
  app_->add_option(names, into, help);
  return *this;
}

Options& Options::Texts(const std::string& names, std::vector<std::string>& into, const std::string& help) {
  app_->add_option(names, into, help)->allow_extra_args();
  return *this;
}

Options& Options::Choice(const std::string& names, std::string& into, const std::string& help,
                         const std::vector<std::string>& choices, bool ignoreCase) {
  if (ignoreCase) {
    app_->add_option(names, into, help)->transform(CLI::IsMember(choices, CLI::ignore_case));
  } else {
    app_->add_option(names, into, help)->check(CLI::IsMember(choices));
  }
  return *this;
}

Options& Options::Path(const std::string& names, std::string& into, const std::string& help) {
  app_->add_option(names, into, help)->check(NonEmptyPath());
  return *this;
}

Options& Options::Number(const std::string& names, double& into, const std::string& help, Quantity quantity,
                         AtMost limit) {
  app_->add_option(names, into, help)->transform(NumberValidator(quantity, limit));
  return *this;
}

Options& Options::Number(const std::string& names, std::string& into, const std::string& help, Quantity quantity) {
  app_->add_option(names, into, help)->transform(NumberValidator(quantity));
  return *this;
}

Options& Options::Numbers(const std::string& names, std::vector<double>& into, const std::string& help,
                          Quantity quantity) {
  app_->add_option(names, into, help)->transform(NumberValidator(quantity))->allow_extra_args(false);
  return *this;
}

Options& Options::Integer(const std::string& names, int& into, const std::string& help, int least) {
  app_->add_option(names, into, help)->transform(WholeNumberValidator(least));
  return *this;
}

Options& Options::Flag(const std::string& names, bool& into, const std::string& help) {
  app_->add_flag(names, into, help);
  return *this;
}

Options& Options::Required() {
  app_->get_options().back()->required();
  return *this;
}

Options Options::Subcommand(const std::string& name, const std::string& description) {
  return Options(app_->add_subcommand(name, description));
}

bool Options::Chosen() const { return app_->parsed(); }

CommandLine::CommandLine(const std::string& program, const std::string& description)
    : Options(nullptr), root_(std::make_unique<CLI::App>(description, program)) {
  app_ = root_.get();
  // Output is the same bytes on every platform; "/path" is a path, never an option.
  platform::BinaryStandardStreams();
  app_->allow_windows_style_options(false);
  app_->set_version_flag("--version", program + " " + LADDER_VERSION);
}

CommandLine::~CommandLine() = default;

void CommandLine::Footer(const std::string& text) { app_->footer(text); }

void CommandLine::RequireSubcommand() { app_->require_subcommand(1); }

std::optional<int> CommandLine::Parse(int argc, char** argv) {
  // In UTF-8 whatever the console's code page; the parser takes them last first.
  std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's own name
#ifdef _WIN32
  // Windows' own way of asking for help; '?' can be in no path there.
  std::replace(arguments.begin(), arguments.end(), std::string("/?"), std::string("--help"));
#endif
  std::reverse(arguments.begin(), arguments.end());
  try {
    app_->parse(arguments);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app_->exit(error);  // --help or --version, printed
    // As GNU tools say it: the program's name, what was typed, where to look.
    const std::string program = app_->get_name();
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                 FaultOf(error).c_str(), program.c_str());
    return kBadUsage;
  }
  return std::nullopt;
}

std::string CommandLine::FaultOf(const CLI::ParseError& error) const {
  std::string commands;
  for (const CLI::App* command : app_->get_subcommands([](const CLI::App*) { return true; })) {
    commands += (commands.empty() ? "" : ", ") + command->get_name();
  }
  const bool noCommand = !commands.empty() && app_->get_subcommands().empty();
  // The parser checks what is missing before what it did not expect, which
  // then goes unsaid: a word it did not expect is the fault to name, since
  // what it displaced is then missing too.
  const std::vector<std::string> unexpected = app_->remaining(true);
  if (!unexpected.empty()) {
    const std::string& word = unexpected.front();
    if (word.size() > 1 && word[0] == '-') return "unrecognized option '" + word + "'";
    if (noCommand) return "unknown command '" + word + "' (the commands are " + commands + ")";
    return "unexpected argument '" + word + "'";
  }
  if (noCommand && dynamic_cast<const CLI::RequiredError*>(&error)) return "a command is required: " + commands;
  return error.what();
}

}  // namespace ladder::companion
