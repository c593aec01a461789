#include "companion/kicad_schematic.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "companion/kicad_symbols.h"
#include "companion/readable.h"

namespace ladder::companion {
namespace {

// Lengths in hundredths of a millimetre, so that KiCad's 1.27 mm grid is
// exact: 127.
using Length = int;

struct Point {
  Length x = 0, y = 0;
  auto operator<=>(const Point&) const = default;
};

constexpr int kFormatVersion = 20211123;  // KiCad 6.0's schematic files
constexpr Length kMargin = 2540;
// Each part has a column of its own, wide enough for its value written
// beside it: 16 characters of the 1.27 mm font (at most 1.27 mm each) after
// the field gap, clear of the next part's body (a capacitor's plates reach
// 2.03 mm either side), on the 1.27 mm grid; each node a horizontal rail on
// a row, the rows deep enough for a part and the wires to its pins between
// two rails.
constexpr Length kColumnPitch = 3048;
constexpr Length kRowPitch = 2032;
constexpr Length kStub = 254;       // the wire from a rail to a pin, or from a pin to ground
constexpr Length kLabelStub = 508;  // from a rail's end to its label, half way between two columns
constexpr Length kFieldGap = 254;   // reference and value to the right of a part
constexpr Length kFieldLine = 127;  // half the distance between the two
constexpr Length kDirectiveGap = 1016;
constexpr Length kFlagStub = 508;  // from the source's ground to its power flag, to the left
constexpr Length kFlagValueRise = 381;
// The distance from a symbol's centre to its pins, as the library draws them.
constexpr Length kPassivePinOffset = 381;
constexpr Length kSourcePinOffset = 508;
constexpr char kSourceReference[] = "V1";
// 2 V behind R0 puts 1 V on a matched load: the gain reads 0 dB where the
// ladder passes all.
constexpr char kSourceModel[] = "dc 0 ac 2";
constexpr int kAcPointsPerDecade = 200;
constexpr double kDecade = 10;

struct Paper {
  const char* name;
  Length width, height;  // landscape
};
constexpr Paper kPapers[] = {
    {"A4", 29700, 21000}, {"A3", 42000, 29700}, {"A2", 59400, 42000}, {"A1", 84100, 59400}, {"A0", 118900, 84100}};

std::string LengthText(Length length) {
  char text[24];
  const int whole = length / 100, hundredths = length % 100;
  if (hundredths == 0) {
    std::snprintf(text, sizeof text, "%d", whole);
  } else if (hundredths % 10 == 0) {
    std::snprintf(text, sizeof text, "%d.%d", whole, hundredths / 10);
  } else {
    std::snprintf(text, sizeof text, "%d.%02d", whole, hundredths);
  }
  return text;
}

std::string Coordinates(Point p) { return LengthText(p.x) + " " + LengthText(p.y); }

std::string At(Point p, int angle) { return "(at " + Coordinates(p) + " " + std::to_string(angle) + ")"; }

std::string Quoted(std::string_view text) { return "\"" + SexprText(text) + "\""; }

// The length of the UTF-8 sequence that starts `text` at `i`, 0 when none does.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return 0;
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode are no text.
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  // C1 control characters are control characters too.
  if (code >= 0x80 && code <= 0x9F) return 0;
  return length;
}

// Names the same ladder the same way in every run: each item's UUID comes
// from a digest of the ladder and the item's number.
class UuidSource {
 public:
  explicit UuidSource(std::string_view seedText) {
    seed_ = 0xcbf29ce484222325ULL;  // FNV-1a
    for (char c : seedText) seed_ = (seed_ ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  }

  std::string Next() {
    const uint64_t high = Mix(seed_ + 2 * count_), low = Mix(seed_ + 2 * count_ + 1);
    ++count_;
    char text[40];
    // Version 4 and the RFC 4122 variant, as KiCad's own are.
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>(high >> 16 & 0xFFFF), static_cast<unsigned>(high & 0x0FFF),
                  static_cast<unsigned>(0x8000 | (low >> 48 & 0x3FFF)),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
  }

 private:
  static uint64_t Mix(uint64_t z) {  // splitmix64's finaliser
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  uint64_t seed_ = 0;
  uint64_t count_ = 0;
};

struct PlacedSymbol {
  const char* libId;
  Point at;
  bool turned = false;  // 180 degrees: pin 1 below
  std::string reference, value;
  std::string spicePrimitive, spiceModel;  // empty for the ground
  bool modelShown = false;
  bool power = false;
};

struct Label {
  std::string name;
  Point at;
  bool pointsLeft = false;
};

// The drawing, before it is written.
struct Sheet {
  std::vector<PlacedSymbol> symbols;
  std::vector<std::pair<Point, Point>> wires;
  std::vector<Point> pins;  // every pin's end, where it meets a wire
  std::vector<Label> labels;
  std::string directive;
  Point directiveAt;
  Length right = 0, bottom = 0;
};

const char* LibIdOf(PartKind kind) {
  switch (kind) {
    case PartKind::kResistor: return "Device:R";
    case PartKind::kInductor: return "Device:L";
    case PartKind::kCapacitor: return "Device:C";
  }
  return "Device:R";
}

char LetterOf(PartKind kind) {
  switch (kind) {
    case PartKind::kResistor: return 'R';
    case PartKind::kInductor: return 'L';
    case PartKind::kCapacitor: return 'C';
  }
  return 'R';
}

// A column's symbol between the nodes of its two pins.
struct Column {
  PlacedSymbol symbol;
  Length pinOffset;
  int pin1Node, pin2Node;
};

Length ColumnX(size_t column) { return kMargin + static_cast<Length>(column) * kColumnPitch; }

// The stretch of a row that a node's rail takes, its label's stub included.
struct Span {
  Length from, to;
  bool Meets(const Span& other) const { return from <= other.to && other.from <= to; }
};

// Each node's row: the first, in the order in which the nodes appear, where
// its rail meets no other rail and no node it shares a part with lies. A
// ladder so zigzags over a few rows however long it is, and a wire that
// runs down to a lower row only ever crosses the middle of another rail,
// which KiCad leaves unjoined.
std::map<int, int> RowsOf(const KicadLadder& ladder, const std::vector<Column>& columns) {
  std::vector<int> order;
  std::map<int, Span> spans;
  std::map<int, std::set<int>> neighbours;
  for (size_t c = 0; c < columns.size(); ++c) {
    const Length x = ColumnX(c);
    for (int node : {columns[c].pin1Node, columns[c].pin2Node}) {
      if (node < 0) throw std::invalid_argument("node " + std::to_string(node) + " is below 0");
      if (node == 0) continue;
      const auto [span, first] = spans.emplace(node, Span{x, x});
      if (first) order.push_back(node);
      span->second.to = x;
    }
    if (columns[c].pin1Node != 0 && columns[c].pin2Node != 0) {
      neighbours[columns[c].pin1Node].insert(columns[c].pin2Node);
      neighbours[columns[c].pin2Node].insert(columns[c].pin1Node);
    }
  }
  for (int port : {ladder.inputNode, ladder.outputNode}) {
    if (!spans.contains(port)) throw std::invalid_argument("node " + std::to_string(port) + " joins no part");
  }
  spans.at(ladder.inputNode).from -= kLabelStub;
  spans.at(ladder.outputNode).to += kLabelStub;
  std::map<int, int> rows;
  std::vector<std::vector<Span>> taken;  // by row
  for (int node : order) {
    const Span span = spans.at(node);
    for (int row = 0;; ++row) {
      if (row == static_cast<int>(taken.size())) taken.emplace_back();
      const bool railFree = std::none_of(taken[row].begin(), taken[row].end(),
                                         [&span](const Span& other) { return span.Meets(other); });
      const bool partsFree = std::none_of(neighbours[node].begin(), neighbours[node].end(), [&](int other) {
        return rows.contains(other) && rows.at(other) == row;
      });
      if (railFree && partsFree) {
        rows.emplace(node, row);
        taken[row].push_back(span);
        break;
      }
    }
  }
  return rows;
}

std::vector<Column> ColumnsOf(const KicadLadder& ladder) {
  std::vector<Column> columns;
  columns.push_back({{"Simulation_SPICE:VSIN", {}, false, kSourceReference, "VSIN", "V", kSourceModel, true, false},
                     kSourcePinOffset,
                     ladder.sourceNode,
                     0});
  for (const KicadPart& part : ladder.parts) {
    if (part.nodeA == part.nodeB) {
      throw std::invalid_argument(part.Reference() + " has both ends on node " + std::to_string(part.nodeA) +
                                  ": a schematic joins no part to itself");
    }
    const std::string value = NetlistValue(part.value);
    columns.push_back({{LibIdOf(part.kind), {}, false, part.Reference(), value, std::string(1, LetterOf(part.kind)),
                        value, false, false},
                       kPassivePinOffset,
                       part.nodeA,
                       part.nodeB});
  }
  return columns;
}

Sheet Lay(const KicadLadder& ladder) {
  if (ladder.sourceNode == 0) throw std::invalid_argument("the source drives ground");
  std::vector<Column> columns = ColumnsOf(ladder);
  const std::map<int, int> rows = RowsOf(ladder, columns);
  const auto rowY = [&rows](int node) { return kMargin + rows.at(node) * kRowPitch; };
  // Ground lies below every row.
  const auto rank = [&rows](int node) { return node == 0 ? static_cast<int>(rows.size()) : rows.at(node); };
  std::map<int, std::set<Length>> railPoints;  // by node: where wires meet its rail
  Sheet sheet;
  int grounds = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    Column& column = columns[c];
    const Length x = ColumnX(c);
    const bool turned = rank(column.pin1Node) > rank(column.pin2Node);
    const int upper = turned ? column.pin2Node : column.pin1Node, lower = turned ? column.pin1Node : column.pin2Node;
    const Length top = rowY(upper);
    const Point upperPin{x, top + kStub}, centre{x, top + kStub + column.pinOffset},
        lowerPin{x, top + kStub + 2 * column.pinOffset};
    column.symbol.at = centre;
    column.symbol.turned = turned;
    sheet.symbols.push_back(column.symbol);
    sheet.pins.push_back(upperPin), sheet.pins.push_back(lowerPin);
    sheet.wires.push_back({{x, top}, upperPin});
    railPoints[upper].insert(x);
    if (lower == 0) {
      const Point ground{x, lowerPin.y + kStub};
      sheet.wires.push_back({lowerPin, ground});
      sheet.pins.push_back(ground);
      char reference[16];
      std::snprintf(reference, sizeof reference, "#GND%02d", ++grounds);
      sheet.symbols.push_back({"pspice:0", ground, false, reference, "0", "", "", false, true});
      if (c == 0) {
        // The source is what drives the ground, for KiCad's rules check.
        const Point flag{x - kFlagStub, ground.y};
        sheet.wires.push_back({ground, flag});
        sheet.pins.push_back(flag);
        sheet.symbols.push_back({"power:PWR_FLAG", flag, false, "#FLG01", "PWR_FLAG", "", "", false, true});
      }
      sheet.bottom = std::max(sheet.bottom, ground.y + kStub);
    } else {
      sheet.wires.push_back({lowerPin, {x, rowY(lower)}});
      railPoints[lower].insert(x);
    }
    sheet.right = std::max(sheet.right, x + kColumnPitch);
  }
  // IN at its rail's left end, OUT at its right end, each half a column out.
  const auto label = [&](const char* name, int node, bool left) {
    std::set<Length>& points = railPoints[node];
    const Length end = left ? *points.begin() - kLabelStub : *points.rbegin() + kLabelStub;
    points.insert(end);
    sheet.labels.push_back({name, {end, rowY(node)}, left});
  };
  label("IN", ladder.inputNode, true);
  label("OUT", ladder.outputNode, false);
  for (const auto& [node, points] : railPoints) {
    const Length y = rowY(node);
    for (auto from = points.begin(), to = std::next(from); to != points.end(); ++from, ++to) {
      sheet.wires.push_back({{*from, y}, {*to, y}});
    }
    sheet.bottom = std::max(sheet.bottom, y + kRowPitch);
  }
  sheet.directive = ".ac dec " + std::to_string(ladder.analysis.pointsPerDecade) + " " +
                    WithSuffix(ladder.analysis.fromHz) + " " + WithSuffix(ladder.analysis.toHz);
  sheet.directiveAt = {kMargin, sheet.bottom + kDirectiveGap};
  sheet.bottom = sheet.directiveAt.y;
  return sheet;
}

// Where three or more wire ends and pins meet.
std::vector<Point> JunctionsOf(const Sheet& sheet) {
  std::map<Point, int> ends;
  for (const auto& [a, b] : sheet.wires) ++ends[a], ++ends[b];
  for (const Point& pin : sheet.pins) ++ends[pin];
  std::vector<Point> junctions;
  for (const auto& [point, count] : ends) {
    if (count >= 3) junctions.push_back(point);
  }
  return junctions;
}

std::string PaperOf(const Sheet& sheet) {
  const Length width = sheet.right + kMargin, height = sheet.bottom + kMargin;
  for (const Paper& paper : kPapers) {
    if (width <= paper.width && height <= paper.height) return "(paper \"" + std::string(paper.name) + "\")";
  }
  return "(paper \"User\" " + LengthText(width) + " " + LengthText(height) + ")";
}

std::string Effects(const char* justify, bool hidden) {
  std::string text = "(effects (font (size 1.27 1.27))";
  if (*justify) text += std::string(" (justify ") + justify + ")";
  return text + (hidden ? " hide)" : ")");
}

std::string Property(const char* name, const std::string& value, int id, Point at, const char* justify, bool hidden) {
  return "    (property " + Quoted(name) + " " + Quoted(value) + " (id " + std::to_string(id) + ") " + At(at, 0) +
         "\n      " + Effects(justify, hidden) + "\n    )\n";
}

std::string SymbolText(const PlacedSymbol& s, UuidSource& uuids, std::string& instances) {
  const std::string uuid = uuids.Next();
  std::string text = "  (symbol (lib_id " + Quoted(s.libId) + ") " + At(s.at, s.turned ? 180 : 0) +
                     " (unit 1)\n    (in_bom yes) (on_board yes)\n    (uuid " + uuid + ")\n";
  const Point fields{s.at.x + kFieldGap, s.at.y};
  // KiCad justifies a field as the symbol is turned: a turned symbol's
  // "right" reads left-justified, as every other's "left".
  const char* beside = s.turned ? "right" : "left";
  if (s.power) {
    text += Property("Reference", s.reference, 0, s.at, "", true);
    // The ground's value below its triangle, the flag's above the flag.
    const bool flag = s.libId == std::string_view("power:PWR_FLAG");
    text += Property("Value", s.value, 1, {s.at.x, flag ? s.at.y - kFlagValueRise : s.at.y + 2 * kStub}, "", false);
  } else {
    text += Property("Reference", s.reference, 0, {fields.x, fields.y - kFieldLine}, beside, false);
    text += Property("Value", s.value, 1, {fields.x, fields.y + kFieldLine}, beside, false);
  }
  text += Property("Footprint", "", 2, s.at, "", true);
  text += Property("Datasheet", "~", 3, s.at, "", true);
  if (!s.spicePrimitive.empty()) {
    text += Property("Spice_Primitive", s.spicePrimitive, 4, s.at, "left", true);
    text += Property("Spice_Model", s.spiceModel, 5, {fields.x, fields.y + 3 * kFieldLine}, beside, !s.modelShown);
    text += Property("Spice_Netlist_Enabled", "Y", 6, s.at, "left", true);
  }
  for (const char* pin : s.power ? std::vector<const char*>{"1"} : std::vector<const char*>{"1", "2"}) {
    text += "    (pin \"" + std::string(pin) + "\" (uuid " + uuids.Next() + "))\n";
  }
  instances += "    (path \"/" + uuid + "\"\n      (reference " + Quoted(s.reference) + ") (unit 1) (value " +
               Quoted(s.value) + ") (footprint \"\")\n    )\n";
  return text + "  )\n\n";
}

std::string WireText(const std::pair<Point, Point>& wire, UuidSource& uuids) {
  const auto& [a, b] = wire;
  return "  (wire (pts (xy " + Coordinates(a) + ") (xy " + Coordinates(b) + "))\n    (stroke (width 0) (type default) (color 0 0 0 0))\n    (uuid " + uuids.Next() +
         ")\n  )\n";
}

std::string LabelText(const Label& label, UuidSource& uuids) {
  const char* justify = label.pointsLeft ? "right" : "left";
  return "  (global_label " + Quoted(label.name) + " (shape " + (label.pointsLeft ? "input" : "output") + ") " +
         At(label.at, label.pointsLeft ? 180 : 0) + " (fields_autoplaced)\n    " + Effects(justify, false) +
         "\n    (uuid " + uuids.Next() + ")\n" +
         "    (property \"Intersheet References\" \"${INTERSHEET_REFS}\" (id 0) " + At(label.at, 0) + "\n      " +
         Effects(justify, true) + "\n    )\n  )\n";
}

// What the UUIDs are drawn from: everything that the file shows.
std::string SeedOf(const KicadLadder& ladder) {
  std::string seed = ladder.title;
  for (const KicadPart& part : ladder.parts) {
    seed += " " + part.Reference() + " " + std::to_string(part.nodeA) + " " + std::to_string(part.nodeB) + " " +
            NetlistValue(part.value);
  }
  return seed + " " + std::to_string(ladder.sourceNode) + " " + std::to_string(ladder.inputNode) + " " +
         std::to_string(ladder.outputNode);
}

}  // namespace

std::string KicadPart::Reference() const { return LetterOf(kind) + std::to_string(index); }

std::string NetlistValue(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10E", value);
  return text;
}

std::string SexprText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\', out += static_cast<char>(c), ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c), ++i;
    } else if (const size_t length = c >= 0x80 ? Utf8Length(text, i) : 0; length > 0) {
      out.append(text.substr(i, length)), i += length;
    } else {
      out += '?', ++i;
    }
  }
  return out;
}

bool IsKicadSchematicName(std::string_view path) { return path.ends_with(".kicad_sch"); }

AcAnalysis AcOver(double fromHz, double toHz) { return {kAcPointsPerDecade, fromHz, toHz}; }

AcAnalysis AcAroundBand(double lowHz, double highHz) { return AcOver(lowHz / kDecade, highHz * kDecade); }

std::string KicadSchematic(const KicadLadder& ladder) {
  const Sheet sheet = Lay(ladder);
  UuidSource uuids(SeedOf(ladder));
  std::string text = "(kicad_sch (version " + std::to_string(kFormatVersion) + ") (generator ladder)\n\n";
  text += "  (uuid " + uuids.Next() + ")\n\n  " + PaperOf(sheet) + "\n\n";
  text += "  (title_block\n    (title " + Quoted(ladder.title) + ")\n  )\n\n";
  text += std::string("  (lib_symbols") + kKicadLibrarySymbols + "  )\n\n";
  for (const Point& junction : JunctionsOf(sheet)) {
    text += "  (junction (at " + Coordinates(junction) + ") (diameter 0) (color 0 0 0 0)\n" +
            "    (uuid " + uuids.Next() + ")\n  )\n";
  }
  text += "\n";
  for (const auto& wire : sheet.wires) text += WireText(wire, uuids);
  text += "\n  (text " + Quoted(sheet.directive) + " " + At(sheet.directiveAt, 0) + "\n    " +
          Effects("left bottom", false) + "\n    (uuid " + uuids.Next() + ")\n  )\n\n";
  for (const Label& label : sheet.labels) text += LabelText(label, uuids);
  text += "\n";
  std::string instances;
  for (const PlacedSymbol& symbol : sheet.symbols) text += SymbolText(symbol, uuids, instances);
  text += "  (sheet_instances\n    (path \"/\" (page \"1\"))\n  )\n\n";
  text += "  (symbol_instances\n" + instances + "  )\n)\n";
  return text;
}

}  // namespace ladder::companion
