// UTF-8 names for std::filesystem, which on Windows would read a narrow
// string in the console's code page. Apart from platform.h so that
// <filesystem> stays out of the run-time's own translation units.
#pragma once

#include <filesystem>
#include <string>

namespace ladder::platform {

// A path for std::filesystem from a UTF-8 name, and back.
std::filesystem::path PathOf(const std::string& name);
std::string NameOf(const std::filesystem::path& path);

}  // namespace ladder::platform
