// A netlist written by `ladder`, read into the simulator's own model: the
// title, the source, the resistors, coils and capacitors with their integer
// nodes and values, and the output node that the plot line names. The deck
// that ngspice gets is generated from this model alone (sim/deck.h): no
// text of the file is ever passed on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ladder::sim {

// One R, L or C element: its kind and the number in its name (L3 is 'L', 3),
// its two nodes (0 is ground) and its value.
struct NetlistElement {
  char kind;  // 'R', 'L' or 'C'
  int index;
  std::string a, b;  // the nodes as decimal integers, written as ladder writes them
  double value;

  std::string Name() const { return kind + std::to_string(index); }
};

struct NetlistInfo {
  std::string path;   // as the user named it
  std::string title;  // the first line, control characters shown as '?': shown, never simulated
  std::string outputNode;  // from the ".plot ac -20*log10(V(1)/V(out))" line
  std::vector<NetlistElement> elements;  // R0 and R2 among them
  double sourceOhms = 0;  // R0, from node 1 to node 2
  double loadOhms = 0;    // R2, from the output node to ground
  std::vector<std::string> warnings;  // what is simulated as written but is no filter's (a negative coil)
  std::vector<std::string> comments;  // the comment lines after the title, as written: never simulated
};

// The model of a netlist's text. Throws std::runtime_error, naming `path`
// and the line, for anything ladder never writes (a statement or element of
// another kind, a continuation line, a node that is no integer, a value that
// is no number or lies beyond the 6-byte real's range) and for a netlist
// without the source, R0, R2 or the plot line, or one that is no two-port
// (an output that nothing joins to the source but ground, a node that
// nothing joins to ground). Comment lines are passed over.
NetlistInfo ParseNetlist(std::string_view text, const std::string& path);

// The same, from a file (a case variant of its name as ladder finds it);
// only a regular file no larger than any netlist ladder writes is read.
NetlistInfo ReadNetlist(const std::string& path);

}  // namespace ladder::sim
