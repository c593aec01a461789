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

// The netlist's lines, each where it was, so that ngspice's line numbers
// are the file's: its analyses and plots become comments, the deck's own
// ".save" and ".end" come last.
std::vector<std::string> Lines(const NetlistInfo& netlist) {
  std::vector<std::string> deck = netlist.lines;
  for (size_t i = 1; i < deck.size(); ++i) {
    if (!deck[i].empty() && deck[i][0] == '.') deck[i] = "*" + deck[i];
  }
  return deck;
}

// A coil's resistance sits in series inside a node of its own, a
// capacitor's beside it; their lines go at the end, and names and nodes
// begin with the element's own name, so they cannot meet ladder's.
void AddLosses(std::vector<std::string>& deck, const NetlistInfo& netlist, const Losses& losses) {
  const double omega = 2 * std::numbers::pi * losses.hz;
  for (const NetlistElement& e : netlist.elements) {
    if (e.kind == 'L' && losses.coilQ > 0) {
      const std::string inner = "q" + e.name;
      deck[e.line] = e.name + " " + e.a + " " + inner + " " + e.valueText;
      deck.push_back("R" + e.name + " " + inner + " " + e.b + " " + Value(omega * e.value / losses.coilQ));
    }
    if (e.kind == 'C' && losses.capacitorQ > 0) {
      deck.push_back("R" + e.name + " " + e.a + " " + e.b + " " + Value(losses.capacitorQ / (omega * e.value)));
    }
  }
}

void End(std::vector<std::string>& deck, const std::string& driven, const std::string& far) {
  deck.push_back(".save v(" + driven + ") v(2) v(" + far + ")");
  deck.push_back(".end");
}

}  // namespace

std::vector<std::string> ForwardDeck(const NetlistInfo& netlist, const Losses& losses) {
  std::vector<std::string> deck = Lines(netlist);
  AddLosses(deck, netlist, losses);
  End(deck, "1", netlist.outputNode);
  return deck;
}

std::vector<std::string> ReverseDeck(const NetlistInfo& netlist, const Losses& losses) {
  const std::string source = kReverseSourceNode;
  std::vector<std::string> deck = Lines(netlist);
  deck[netlist.sourceLine] = "Vrev " + source + " 0 AC 2";
  deck[netlist.sourceOhmsLine] = "R0 2 0 " + Value(netlist.sourceOhms);
  deck[netlist.loadOhmsLine] = "Rrev " + source + " " + netlist.outputNode + " " + Value(netlist.loadOhms);
  AddLosses(deck, netlist, losses);
  End(deck, source, netlist.outputNode);
  return deck;
}

}  // namespace ladder::sim
