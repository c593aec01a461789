#include "sim/deck.h"

#include <cstdio>
#include <numbers>

namespace ladder::sim {
namespace {

std::string Value(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool IsTermination(const NetlistElement& element) {
  if (element.kind != 'R' || element.name.size() != 2) return false;
  return element.name[1] == '0' || element.name[1] == '2';
}

std::string ElementLine(const std::string& name, const std::string& a, const std::string& b, double value) {
  return name + " " + a + " " + b + " " + Value(value);
}

// Each L and C element, with its loss where one is asked for. A coil's
// resistance sits in series inside a node of its own; names and nodes begin
// with the element's own name, so they cannot meet ladder's numbered ones.
void AppendLadder(std::vector<std::string>& deck, const NetlistInfo& netlist, const Losses& losses) {
  const double omega = 2 * std::numbers::pi * losses.hz;
  for (const NetlistElement& element : netlist.elements) {
    if (IsTermination(element)) continue;
    if (element.kind == 'L' && losses.coilQ > 0) {
      const std::string inner = "q" + element.name;
      deck.push_back(ElementLine(element.name, element.a, inner, element.value));
      deck.push_back(ElementLine("R" + element.name, inner, element.b, omega * element.value / losses.coilQ));
      continue;
    }
    deck.push_back(ElementLine(element.name, element.a, element.b, element.value));
    if (element.kind == 'C' && losses.capacitorQ > 0) {
      deck.push_back(ElementLine("R" + element.name, element.a, element.b, losses.capacitorQ / (omega * element.value)));
    }
  }
}

std::string Save(const std::string& input, const std::string& output) {
  return ".save v(" + input + ") v(2) v(" + output + ")";
}

}  // namespace

std::vector<std::string> ForwardDeck(const NetlistInfo& netlist, const Losses& losses) {
  std::vector<std::string> deck = {netlist.title, netlist.sourceLine,
                                   ElementLine("R0", "1", "2", netlist.sourceOhms),
                                   ElementLine("R2", netlist.outputNode, "0", netlist.loadOhms)};
  AppendLadder(deck, netlist, losses);
  deck.push_back(Save("1", netlist.outputNode));
  deck.push_back(".end");
  return deck;
}

std::vector<std::string> ReverseDeck(const NetlistInfo& netlist, const Losses& losses) {
  const std::string source = kReverseSourceNode;
  std::vector<std::string> deck = {netlist.title, "Vrev " + source + " 0 AC 2",
                                   ElementLine("Rrev", source, netlist.outputNode, netlist.loadOhms),
                                   ElementLine("R0", "2", "0", netlist.sourceOhms)};
  AppendLadder(deck, netlist, losses);
  deck.push_back(Save(source, netlist.outputNode));
  deck.push_back(".end");
  return deck;
}

}  // namespace ladder::sim
