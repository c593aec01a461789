// The command-line conventions the companion tools share: --help and
// --version, exit status 2 for a bad command line.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "companion/usage_error.h"
#include "ladder_version.h"

namespace ladder::companion {

// Parses argv into `app`. Returns the exit status when the tool ends here:
// 0 after --help or --version (printed), kBadUsage on a bad command line
// (CLI11 has said why).
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
  app.set_version_flag("--version", app.get_name() + " " + LADDER_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : kBadUsage;
  }
  return std::nullopt;
}

}  // namespace ladder::companion
