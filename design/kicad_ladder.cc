/*
 * Flattens a design summary into the parts a KiCad schematic draws: the source resistor, the
 * elements in the summary's order, the load resistor, then the analysis set around the filter's
 * band.
 */
#include "design/kicad_ladder.h"

#include <string>

#include "netlist/plan.h"
#include "values/encode.h"

namespace ladder::design {
namespace {

// The netlist's source drives node 1; R0 joins it to the ladder.
constexpr int kSourceNode = 1;
constexpr int kSourceResistorIndex = 0;
constexpr int kLoadResistorIndex = 2;

}  // namespace

companion::KicadLadder KicadLadderOf(const Summary& summary) {
  using companion::PartKind;
  companion::KicadLadder ladder;
  ladder.title = summary.heading;
  ladder.sourceNode = kSourceNode;
  ladder.inputNode = kLadderInputNode;
  ladder.outputNode = summary.outputNode;
  // The values as the value files hold them, which the netlist shows.
  ladder.parts.push_back({PartKind::kResistor, kSourceResistorIndex, kSourceNode, kLadderInputNode,
                          values::AsRecorded(summary.sourceOhms)});
  for (const ElementEntry& e : summary.elements) {
    // The index is the number after the name's first character, so "L3" gives 3; std::stoi throws
    // when no number follows.
    ladder.parts.push_back({e.coil ? PartKind::kInductor : PartKind::kCapacitor, std::stoi(e.name.substr(1)), e.nodeA,
                            e.nodeB, values::AsRecorded(e.value)});
  }
  ladder.parts.push_back(
      {PartKind::kResistor, kLoadResistorIndex, summary.outputNode, 0, values::AsRecorded(summary.loadOhms)});
  // A positive fc marks a filter with one band edge, passed as both ends: fc = 1000 gives 1000 and
  // 1000. Otherwise f1 and f2 bound the band.
  const bool lowOrHighPass = summary.band.fc > 0;
  ladder.analysis = companion::AcAroundBand(lowOrHighPass ? summary.band.fc : summary.band.f1,
                                            lowOrHighPass ? summary.band.fc : summary.band.f2);
  return ladder;
}

}  // namespace ladder::design
