#include "companion/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "companion/atomic_file.h"
#include "companion/printable_text.h"
#include "companion/stdout.h"
#include "companion/usage_error.h"
#include "ladder_version.h"
#include "runtime/platform.h"

namespace ladder::companion {
namespace {

// What an option takes that its help shows no form of.
constexpr char kAnyValue[] = "a value";

// "one of a, b or c"
std::string OneOf(const std::vector<std::string>& choices) {
  std::string text = "one of ";
  for (size_t i = 0; i < choices.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
  }
  return text;
}

// What a whole number of `least` or more is, in words.
std::string WholeNumberNeeded(int least) { return "a whole number, " + std::to_string(least) + " or more"; }

// The form a text option's help opens with, as "F1:F2[:DB]: a pass band"
// does; an option whose help shows none takes "a value".
std::string TextNeeded(const std::string& help) {
  const size_t colon = help.find(": ");
  const std::string form = help.substr(0, colon);
  const bool isForm = colon != std::string::npos && !form.empty() &&
                      std::none_of(form.begin(), form.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return isForm ? form : kAnyValue;
}

// The option's text becomes the plain decimal of the value read (17
// significant digits: the double itself), which the parser then stores.
// A refusal quotes the text as it was typed. With `notPositive` a value
// of 0 or less is refused with that reason.
CLI::Validator NumberValidator(Quantity quantity, AtMost limit = {}, const std::string& notPositive = "") {
  return CLI::Validator(
      [quantity, limit, notPositive](std::string& text) -> std::string {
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
          if (!notPositive.empty() && !(value > 0)) return "\"" + text + "\": " + notPositive;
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

// One of the choices, or a refusal that lists them; with `ignoreCase` the
// text becomes the choice as the list spells it.
CLI::Validator ChoiceValidator(const std::vector<std::string>& choices, bool ignoreCase) {
  return CLI::Validator(
      [choices, ignoreCase](std::string& text) -> std::string {
        for (const std::string& choice : choices) {
          if (ignoreCase ? CLI::detail::to_lower(choice) == CLI::detail::to_lower(text) : choice == text) {
            text = choice;
            return "";
          }
        }
        return "\"" + text + "\": not " + OneOf(choices);
      },
      "{" + CLI::detail::join(choices, ",") + "}", "choice");
}

CLI::Validator NonEmptyPath() {
  return CLI::Validator([](std::string& text) -> std::string { return text.empty() ? "an empty path" : ""; }, "PATH",
                        "path");
}

}  // namespace

void Options::Needs(const CLI::Option* option, std::string what) { (*needed_)[option] = std::move(what); }

Options& Options::Text(const std::string& names, std::string& into, const std::string& help,
                       const std::string& needs) {
  Needs(app_->add_option(names, into, help), needs.empty() ? TextNeeded(help) : needs);
  return *this;
}

Options& Options::Texts(const std::string& names, std::vector<std::string>& into, const std::string& help) {
  // An option's further words are the netlist or the next option's, never its own.
  CLI::Option* option = app_->add_option(names, into, help);
  if (option->nonpositional()) option->allow_extra_args(false);
  Needs(option, TextNeeded(help));
  return *this;
}

Options& Options::Choice(const std::string& names, std::string& into, const std::string& help,
                         const std::vector<std::string>& choices, bool ignoreCase) {
  Needs(app_->add_option(names, into, help)->transform(ChoiceValidator(choices, ignoreCase)), OneOf(choices));
  return *this;
}

Options& Options::Path(const std::string& names, std::string& into, const std::string& help) {
  Needs(app_->add_option(names, into, help)->check(NonEmptyPath()), "a path");
  return *this;
}

Options& Options::Number(const std::string& names, double& into, const std::string& help, Quantity quantity,
                         AtMost limit) {
  Needs(app_->add_option(names, into, help)->transform(NumberValidator(quantity, limit)), FormsOf(quantity));
  return *this;
}

Options& Options::Number(const std::string& names, std::string& into, const std::string& help, Quantity quantity) {
  Needs(app_->add_option(names, into, help)->transform(NumberValidator(quantity)), FormsOf(quantity));
  return *this;
}

Options& Options::PositiveNumber(const std::string& names, double& into, const std::string& help,
                                 Quantity quantity, const std::string& why) {
  Needs(app_->add_option(names, into, help)->transform(NumberValidator(quantity, {}, why)), FormsOf(quantity));
  return *this;
}

Options& Options::Numbers(const std::string& names, std::vector<double>& into, const std::string& help,
                          Quantity quantity) {
  Needs(app_->add_option(names, into, help)->transform(NumberValidator(quantity))->allow_extra_args(false),
        FormsOf(quantity));
  return *this;
}

Options& Options::Integer(const std::string& names, int& into, const std::string& help, int least) {
  Needs(app_->add_option(names, into, help)->transform(WholeNumberValidator(least)), WholeNumberNeeded(least));
  return *this;
}

Options& Options::Flag(const std::string& names, bool& into, const std::string& help) {
  app_->add_flag(names, into, help)->disable_flag_override();
  return *this;
}

Options& Options::Required() {
  app_->get_options().back()->required();
  return *this;
}

Options Options::Subcommand(const std::string& name, const std::string& description) {
  return Options(app_->add_subcommand(name, description), needed_);
}

bool Options::Chosen() const { return app_->parsed(); }

CommandLine::CommandLine(const std::string& program, const std::string& description)
    : Options(nullptr, nullptr), root_(std::make_unique<CLI::App>(description, program)) {
  app_ = root_.get();
  needed_ = &valuesNeeded_;
  NameTheProgram(program);  // what the file writer's repairs are said as
  // Output is the same bytes on every platform; "/path" is a path, never an option.
  platform::BinaryStandardStreams();
  WholeWritesToConsole();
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
  arguments_ = arguments;
  std::optional<std::string> fault = ValueLeftOut(arguments);
  if (!fault) fault = FlagWithValue(arguments);
  std::reverse(arguments.begin(), arguments.end());
  try {
    if (!fault) app_->parse(arguments);
  } catch (const CLI::ParseError& error) {
    // --version is the whole command line; --help may follow a command,
    // but no word the parser did not understand.
    const bool versionWithMore = dynamic_cast<const CLI::CallForVersion*>(&error) && arguments_.size() > 1;
    if (error.get_exit_code() == 0 && !versionWithMore && app_->remaining(true).empty()) return app_->exit(error);
    fault = versionWithMore ? "--version takes nothing beside it" : FaultOf(error);
  }
  if (!fault) return std::nullopt;
  // As GNU tools say it: the program's name, what was typed, where to look.
  const std::string program = app_->get_name();
  // What was typed is echoed as text: no escape sequence or line end of it
  // reaches the terminal.
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
               PrintableText(*fault).c_str(), program.c_str());
  return kBadUsage;
}

const CLI::Option* CommandLine::OptionNamed(const std::string& word) const {
  if (word.size() < 2 || word[0] != '-') return nullptr;
  const std::string name = word.substr(0, word.find('='));
  std::vector<const CLI::App*> apps = {app_};
  for (size_t i = 0; i < apps.size(); ++i) {
    for (const CLI::App* command : apps[i]->get_subcommands([](const CLI::App*) { return true; })) {
      apps.push_back(command);
    }
    for (const CLI::Option* option : apps[i]->get_options()) {
      if (option->check_name(name)) return option;
    }
  }
  return nullptr;
}

std::string CommandLine::NeededBy(const CLI::Option* option) const {
  const auto found = valuesNeeded_.find(option);
  return found == valuesNeeded_.end() ? kAnyValue : found->second;
}

std::string CommandLine::ValueNeededBy(const std::string& name, const CLI::Option* option) const {
  const std::string needed = NeededBy(option);
  return name + " needs a value" + (needed == kAnyValue ? "" : ": " + needed);
}

std::optional<std::string> CommandLine::ValueLeftOut(const std::vector<std::string>& arguments) const {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--") break;  // only positional words follow
    const CLI::Option* option = OptionNamed(word);
    if (option == nullptr || option->get_expected_min() == 0) continue;
    const size_t equals = word.find('=');
    if (equals != std::string::npos && equals + 1 < word.size()) continue;  // --fc=10meg
    const bool nextIsNoValue = equals != std::string::npos || i + 1 == arguments.size() ||
                               arguments[i + 1] == "--" || OptionNamed(arguments[i + 1]) != nullptr;
    if (nextIsNoValue) return ValueNeededBy(word.substr(0, equals), option);
    ++i;  // the option's value
  }
  return std::nullopt;
}

std::optional<std::string> CommandLine::FlagWithValue(const std::vector<std::string>& arguments) const {
  for (const std::string& word : arguments) {
    if (word == "--") break;
    const size_t equals = word.find('=');
    if (equals == std::string::npos) continue;
    const CLI::Option* option = OptionNamed(word);
    if (option != nullptr && option->get_expected_max() == 0) return word.substr(0, equals) + " takes no value";
  }
  return std::nullopt;
}

std::string CommandLine::RepeatHint() const {
  for (size_t i = 0; i < arguments_.size(); ++i) {
    const std::string& word = arguments_[i];
    if (word == "--") break;
    const CLI::Option* option = OptionNamed(word);
    if (option == nullptr || option->get_expected_max() <= 1) continue;
    const size_t equals = word.find('=');
    const size_t next = equals == std::string::npos ? i + 2 : i + 1;  // the word after its value
    if (next < arguments_.size() && arguments_[next] != "--" && OptionNamed(arguments_[next]) == nullptr) {
      const std::string name = word.substr(0, equals);
      return " (" + name + " takes one value each time it is given: give " + name + " again for another)";
    }
  }
  return "";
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
    // After "--" every word is an argument, however it looks.
    if (word == "--" && unexpected.size() > 1) return "unexpected argument '" + unexpected[1] + "' after '--'";
    if (word.size() > 1 && word[0] == '-') return "unrecognized option '" + word + "'";
    if (noCommand) return "unknown command '" + word + "' (the commands are " + commands + ")";
    return "unexpected argument '" + word + "'" + RepeatHint();
  }
  if (noCommand && dynamic_cast<const CLI::RequiredError*>(&error)) return "a command is required: " + commands;
  if (dynamic_cast<const CLI::RequiredError*>(&error)) {
    if (const CLI::Option* missing = RequiredLeftOut()) {
      const std::string needed = NeededBy(missing);
      return missing->get_name() + " is required" + (needed == kAnyValue ? "" : ": " + needed);
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    // The parser's text opens with the option's name.
    const std::string text = error.what();
    const std::string name = text.substr(0, text.find(':'));
    if (const CLI::Option* option = OptionNamed(name)) {
      if (option->count() > 1) return name + " is given more than once: give it once";
      return ValueNeededBy(name, option);
    }
  }
  return error.what();
}

const CLI::Option* CommandLine::RequiredLeftOut() const {
  std::vector<const CLI::App*> apps = {app_};
  for (const CLI::App* command : app_->get_subcommands()) apps.push_back(command);
  for (const CLI::App* app : apps) {
    for (const CLI::Option* option : app->get_options()) {
      if (option->get_required() && option->count() == 0) return option;
    }
  }
  return nullptr;
}

}  // namespace ladder::companion
