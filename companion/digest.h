// The digest that ties a design record to the value files it describes:
// FNV-1a (64 bits) of each file's name and bytes in turn, in order of
// name, as "fnv1a64:HEX". A record left over from another design, or value files
// edited by hand, no longer match it. It guards against mistakes, not
// against a forger: a record only ever sets the figures a netlist is
// measured against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ladder::companion {

struct NamedFile {
  std::string name;  // in its folder
  std::string bytes;
};

std::string DigestOf(std::vector<NamedFile> files);
// The same hash of one file's bytes alone: how a record of a replacement
// knows the new file it put in place.
std::string DigestOfBytes(std::string_view bytes);

}  // namespace ladder::companion
