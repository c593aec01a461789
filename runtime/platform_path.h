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

// The system's own separator of a folder from a name in it: '\\' on
// Windows, whose users read C:\filters\civk.dat, '/' elsewhere.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// `name` in `folder`, as the folder is written: with the separator it
// already uses (a Windows user's C:\filters, or c:/filters, or /tmp/x
// under Wine), and with the system's own after a bare name ("." or
// "out"); no second one after a folder that ends in one.
inline std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || (kSeparator == '\\' && last == '\\')) return folder + name;
  const bool backslashes = folder.find('\\') != std::string::npos;
  const bool slashes = folder.find('/') != std::string::npos;
  const char separator = backslashes && kSeparator == '\\' ? '\\' : slashes ? '/' : kSeparator;
  return folder + separator + name;
}

}  // namespace ladder::platform
