// The command-line conventions the companion tools share.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>

namespace ladder::companion {

inline constexpr int kBadInput = 1;
inline constexpr int kBadUsage = 2;

// Parses argv into `app`. Returns the exit status when the tool ends here:
// 0 after --help (printed), kBadUsage on a bad command line (CLI11 has said why).
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return kBadUsage;
  }
  return std::nullopt;
}

}  // namespace ladder::companion
