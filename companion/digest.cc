#include "companion/digest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace ladder::companion {
namespace {

class Fnv1a64 {
 public:
  // A part of the message, then a separator, so that a byte cannot move
  // from one part to the next.
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) hash_ = (hash_ ^ c) * kPrime;
    hash_ = (hash_ ^ 0) * kPrime;
  }
  std::string Text() const {
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  static constexpr uint64_t kOffsetBasis = 14695981039346656037ull, kPrime = 1099511628211ull;
  uint64_t hash_ = kOffsetBasis;
};

}  // namespace

std::string DigestOf(std::vector<NamedFile> files) {
  // By name, so that the writer and the checker need not list the files alike.
  std::sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) { return a.name < b.name; });
  Fnv1a64 hash;
  for (const NamedFile& file : files) {
    hash.Add(file.name);
    hash.Add(file.bytes);
  }
  return hash.Text();
}

std::string DigestOfBytes(std::string_view bytes) {
  Fnv1a64 hash;
  hash.Add(bytes);
  return hash.Text();
}

}  // namespace ladder::companion
