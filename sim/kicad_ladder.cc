#include "sim/kicad_ladder.h"

#include <string>

#include "netlist/plan.h"

namespace ladder::sim {
namespace {

constexpr int kSourceNode = 1;  // "Vcc 1 0", as every netlist of ladder's has it

companion::PartKind KindOf(char letter) {
  if (letter == 'L') return companion::PartKind::kInductor;
  if (letter == 'C') return companion::PartKind::kCapacitor;
  return companion::PartKind::kResistor;
}

}  // namespace

companion::KicadLadder KicadLadderOf(const NetlistInfo& netlist, const companion::AcAnalysis& analysis) {
  companion::KicadLadder ladder;
  ladder.title = netlist.title;
  ladder.sourceNode = kSourceNode;
  ladder.inputNode = kLadderInputNode;
  ladder.outputNode = std::stoi(netlist.outputNode);
  // The parser took only decimal integers for nodes.
  for (const NetlistElement& e : netlist.elements) {
    ladder.parts.push_back({KindOf(e.kind), e.index, std::stoi(e.a), std::stoi(e.b), e.value});
  }
  ladder.analysis = analysis;
  return ladder;
}

}  // namespace ladder::sim
