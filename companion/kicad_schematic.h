// A ladder as a KiCad 6 schematic (file format 20211123, as Debian
// bookworm's KiCad 6.0 reads and writes it): the standard library's
// Device:R, Device:L and Device:C symbols embedded in the file, the
// references and values the netlist gives, wires and junctions, IN and OUT
// as global labels, and the source (Simulation_SPICE:VSIN, through R0) and
// load R2 with the fields and the ".ac" directive that KiCad's own ngspice
// simulation needs. The schematic is generated from this model alone: no
// text of a netlist reaches it but the title, reduced to plain text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ladder::companion {

enum class PartKind { kResistor, kInductor, kCapacitor };

// One R, L or C as the netlist names it (L3: kInductor, 3), its value in
// ohm, henry or farad.
struct KicadPart {
  PartKind kind = PartKind::kResistor;
  int index = 0;
  int nodeA = 0, nodeB = 0;  // 0 is ground
  double value = 0;

  std::string Reference() const;
};

// ".ac dec POINTS FROM TO"
struct AcAnalysis {
  int pointsPerDecade = 0;
  double fromHz = 0, toHz = 0;
};

struct KicadLadder {
  std::string title;
  int sourceNode = 1;              // the source drives it against ground; R0 runs from it
  int inputNode = 2, outputNode = 2;  // labelled IN and OUT
  std::vector<KicadPart> parts;    // every R, L and C, R0 and R2 among them, in the netlist's order
  AcAnalysis analysis;
};

// A logarithmic sweep from `fromHz` to `toHz`, fine enough to show a
// pass band's ripple.
AcAnalysis AcOver(double fromHz, double toHz);
// The same from a decade below `lowHz` to a decade above `highHz`.
AcAnalysis AcAroundBand(double lowHz, double highHz);

// The whole file; the same bytes for the same ladder. Throws
// std::invalid_argument for a part whose two ends are one node, a node
// below 0, or an input or output node that joins no part.
std::string KicadSchematic(const KicadLadder& ladder);

// `text` as the inside of an S-expression string: quotes and backslashes
// escaped, control characters and bytes that are no UTF-8 as '?'.
std::string SexprText(std::string_view text);

// Whether KiCad takes `path` for a schematic: it ends in .kicad_sch.
bool IsKicadSchematicName(std::string_view path);

// A part's value as the netlist writes it: 1.5915494000E-09.
std::string NetlistValue(double value);

}  // namespace ladder::companion
