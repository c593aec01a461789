// The tests' own reading of a KiCad 6 schematic, independent of the code
// that writes one: an S-expression reader, the circuit that the wires,
// junctions, pins and labels make by KiCad's rules of connection, and its
// comparison with a netlist, element by element and node by node.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ladder::testing {

struct Sexpr {
  bool isList = false;
  bool quoted = false;  // an atom that was a string
  std::string atom;     // unescaped
  std::vector<Sexpr> items;

  // The atom at `i` of a list, "" past its end or for a list.
  std::string At(size_t i) const;
  // The first child list headed `head`, or null.
  const Sexpr* Find(std::string_view head) const;
  std::vector<const Sexpr*> All(std::string_view head) const;
};

// One whole expression and nothing after it but white space. Throws
// std::runtime_error for unbalanced parentheses, an unknown escape, an
// unterminated string or a control character inside one.
Sexpr ParseSexpr(std::string_view text);

struct DrawnPart {
  std::string libId, reference, value, spicePrimitive, spiceModel, spiceEnabled;
  std::map<std::string, int> pinNets;  // by pin number
};

// The circuit the drawing makes.
struct DrawnCircuit {
  std::string version, title;
  std::vector<DrawnPart> parts;         // power symbols not among them
  std::map<std::string, int> labelNets;  // global labels
  std::map<std::string, int> powerNets;  // by the power symbol's value
  int junctions = 0;                     // drawn
  int missingJunctions = 0;              // where three items meet with none
  int strayJunctions = 0;                // where fewer do
  std::vector<std::string> texts;
};

DrawnCircuit ReadSchematic(std::string_view text);

// The lines of a SPICE netlist that name an R, L, C or V element.
struct NetlistLine {
  std::string name;
  std::string a, b;
  std::string value;  // the element's last word
};
std::vector<NetlistLine> ElementLines(std::string_view netlist);

// "" when the drawing holds the netlist's elements and no others (the
// source V1 for its Vcc), each with the netlist's name and value text, on
// nets that stand one for one for the netlist's nodes, ground the
// simulator's "0", IN node 2 and OUT `outputNode`; else the first
// difference.
std::string ConnectivityDifference(const DrawnCircuit& drawn, const std::vector<NetlistLine>& netlist,
                                   const std::string& outputNode);

// "" when no visible text of a symbol (its reference, its value) overlaps
// another symbol's drawing or text, each text's box estimated from its
// length and font size; else the first collision, as "C2's Value
// \"5.4839770000E-10\" runs into L2's body".
std::string TextCollision(std::string_view schematic);

}  // namespace ladder::testing
