// What ladder-sim needs to know of a netlist written by `ladder`.
#pragma once

#include <string>
#include <vector>

namespace ladder::sim {

struct NetlistInfo {
  std::vector<std::string> lines;  // without line ends
  std::string title;
  std::string outputNode;  // from the ".plot ac -20*log10(V(1)/V(out))" line
};

// Throws std::runtime_error when the file cannot be read or has no such plot line.
NetlistInfo ReadNetlist(const std::string& path);

}  // namespace ladder::sim
