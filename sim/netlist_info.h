// What ladder-sim needs to know of a netlist written by `ladder`.
#pragma once

#include <string>
#include <vector>

namespace ladder::sim {

// One R, L or C line: its name, its two nodes and its value.
struct NetlistElement {
  char kind;  // 'R', 'L' or 'C'
  std::string name, a, b;
  double value;
  std::string valueText;  // as the netlist spells it
  size_t line;            // index into NetlistInfo::lines
};

struct NetlistInfo {
  std::string path;                // as the user named it
  std::vector<std::string> lines;  // without line ends
  std::string title;
  std::string outputNode;  // from the ".plot ac -20*log10(V(1)/V(out))" line
  size_t sourceLine = 0;   // index of the V element that drives node 1 from ground
  std::vector<NetlistElement> elements;
  double sourceOhms = 0;  // R0, from node 1 to node 2
  double loadOhms = 0;    // R2, from the output node to ground
  size_t sourceOhmsLine = 0, loadOhmsLine = 0;
};

// Throws std::runtime_error when the file cannot be read, holds a statement
// ladder never writes, or lacks the source, R0, R2 or the plot line.
NetlistInfo ReadNetlist(const std::string& path);

}  // namespace ladder::sim
