#include "companion/digest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace ladder::companion {

std::string DigestOf(std::vector<NamedFile> files) {
  // By name, so that the writer and the checker need not list the files alike.
  std::sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) { return a.name < b.name; });
  constexpr uint64_t kOffsetBasis = 14695981039346656037ull, kPrime = 1099511628211ull;
  uint64_t hash = kOffsetBasis;
  const auto add = [&hash](const std::string& bytes) {
    for (unsigned char c : bytes) hash = (hash ^ c) * kPrime;
    hash = (hash ^ 0) * kPrime;  // a separator, so that a byte cannot move from one part to the next
  };
  for (const NamedFile& file : files) {
    add(file.name);
    add(file.bytes);
  }
  char text[32];
  std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace ladder::companion
