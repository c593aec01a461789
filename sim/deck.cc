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

// The deck's own title: the netlist's is never passed on.
constexpr char kDeckTitle[] = "* ladder-sim";

std::string ElementLine(const std::string& name, const std::string& a, const std::string& b, double value) {
  return name + " " + a + " " + b + " " + Value(value);
}

bool IsSourceResistor(const NetlistElement& e) { return e.kind == 'R' && e.index == 0 && e.a == "1" && e.b == "2"; }

bool IsLoadResistor(const NetlistElement& e, const NetlistInfo& netlist) {
  return e.kind == 'R' && e.index == 2 && e.a == netlist.outputNode && e.b == "0";
}

void AddElement(std::vector<std::string>& deck, const NetlistElement& e, const Losses& losses) {
  for (const SimulatedElement& part : SimulatedElements(e, losses)) {
    deck.push_back(ElementLine(part.name, part.a, part.b, part.value));
  }
}

// The circuit is linear, so its operating point is not needed (noopac); a
// tight relative tolerance keeps a logarithmic sweep from going on past its
// last frequency, which ngspice allows by reltol times a step.
void End(std::vector<std::string>& deck, const std::string& driven, const std::string& far) {
  deck.push_back(".options noopac reltol=1e-9");
  deck.push_back(".save v(" + driven + ") v(2) v(" + far + ")");
  deck.push_back(".end");
}

}  // namespace

// A coil's resistance sits in series inside a node of its own, a
// capacitor's beside it; names and nodes begin with the element's own
// name, so they cannot meet ladder's. An element of 0 (a wire or an open
// that an even-order ladder writes) has none.
std::vector<SimulatedElement> SimulatedElements(const NetlistElement& e, const Losses& losses) {
  const double omega = 2 * std::numbers::pi * losses.hz;
  const std::string name = e.Name();
  if (e.kind == 'L' && losses.coilQ > 0 && e.value != 0) {
    const std::string inner = "q" + name;
    return {{name, e.a, inner, e.value}, {"R" + name, inner, e.b, omega * e.value / losses.coilQ}};
  }
  std::vector<SimulatedElement> parts = {{name, e.a, e.b, e.value}};
  if (e.kind == 'C' && losses.capacitorQ > 0 && e.value != 0) {
    parts.push_back({"R" + name, e.a, e.b, losses.capacitorQ / (omega * e.value)});
  }
  return parts;
}

std::vector<std::string> ForwardDeck(const NetlistInfo& netlist, const Losses& losses) {
  std::vector<std::string> deck = {kDeckTitle, "V1 1 0 AC 2"};
  for (const NetlistElement& e : netlist.elements) AddElement(deck, e, losses);
  End(deck, "1", netlist.outputNode);
  return deck;
}

std::vector<std::string> ReverseDeck(const NetlistInfo& netlist, const Losses& losses) {
  const std::string source = kReverseSourceNode;
  std::vector<std::string> deck = {kDeckTitle, "Vrev " + source + " 0 AC 2"};
  for (const NetlistElement& e : netlist.elements) {
    if (IsSourceResistor(e)) {
      deck.push_back(ElementLine("R0", "2", "0", e.value));
    } else if (IsLoadResistor(e, netlist)) {
      deck.push_back(ElementLine("Rrev", source, netlist.outputNode, e.value));
    } else {
      AddElement(deck, e, losses);
    }
  }
  End(deck, source, netlist.outputNode);
  return deck;
}

}  // namespace ladder::sim
