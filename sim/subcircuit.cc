#include "sim/subcircuit.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "companion/readable.h"
#include "ladder_version.h"

namespace ladder::sim {
namespace {

// The shortest decimal that reads back as the value itself.
std::string Value(double value) {
  char text[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// The ports by name; every other node keeps its number, local to the
// subcircuit.
std::string PortOf(const std::string& node, const NetlistInfo& netlist) {
  if (node == "0") return "gnd";
  if (node == netlist.outputNode) return "out";
  if (node == "2") return "in";
  return node;
}

// R0 from node 1 to the ladder's input and R2 from its output to ground:
// the test bench's, not the ladder's.
bool IsTermination(const NetlistElement& e, const NetlistInfo& netlist) {
  return e.kind == 'R' && ((e.index == 0 && e.a == "1" && e.b == "2") ||
                           (e.index == 2 && e.a == netlist.outputNode && e.b == "0"));
}

}  // namespace

std::string SubcircuitName(const std::string& file) {
  std::string stem = file.substr(file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  std::string name;
  for (unsigned char c : stem) name += std::isalnum(c) || c == '_' ? static_cast<char>(c) : '_';
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) name = "ladder_" + name;
  return name;
}

std::string SubcircuitText(const NetlistInfo& netlist, const FilterClass& filter, const std::string& name) {
  std::string text = "* " + name + ": written by ladder-sim " LADDER_VERSION " from " + netlist.path + ", " +
                     filter.name + (filter.arms.empty() ? "" : " (" + filter.source + ": " + filter.arms + ")") + "\n";
  text += "* the ladder between R0 and R2 alone; its design terminates in with " +
          companion::Number(netlist.sourceOhms) + " ohm and out with " + companion::Number(netlist.loadOhms) +
          " ohm, both to gnd\n";
  text += ".subckt " + name + " in out gnd\n";
  // A ladder whose output is its input (shunt arms only) joins the two
  // ports by a source of 0 V, SPICE's own wire.
  if (netlist.outputNode == "2") text += "Vthrough in out 0\n";
  for (const NetlistElement& e : netlist.elements) {
    if (IsTermination(e, netlist)) continue;
    text += e.Name() + " " + PortOf(e.a, netlist) + " " + PortOf(e.b, netlist) + " " + Value(e.value) + "\n";
  }
  text += ".ends " + name + "\n";
  return text;
}

}  // namespace ladder::sim
