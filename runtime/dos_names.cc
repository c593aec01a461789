#include "runtime/dos_names.h"

#include <algorithm>

#include "runtime/platform.h"

namespace ladder {
namespace {

// Case-insensitive in ASCII, as the original's names were.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

size_t LastSeparator(const std::string& name) {
  return platform::NamesIgnoreCase() ? name.find_last_of("/\\") : name.rfind('/');
}

}  // namespace

std::vector<std::string> DosNameVariants(const std::string& name) {
  if (platform::NameExists(name)) return {name};
  // Where names already ignore case, a name that is not there has no variant.
  if (platform::NamesIgnoreCase()) return {};

  const size_t slash = LastSeparator(name);
  const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? "" : directory;
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);

  std::vector<std::string> variants;
  for (const std::string& entry : platform::DirectoryEntries(directory)) {
    if (SameIgnoringCase(entry, base)) variants.push_back(prefix + entry);
  }
  std::sort(variants.begin(), variants.end());
  return variants;
}

std::string ResolveDosName(const std::string& name) {
  const std::vector<std::string> variants = DosNameVariants(name);
  return variants.size() == 1 ? variants.front() : name;
}

}  // namespace ladder
