#include "design/schematic.h"

#include <cstdio>
#include <vector>

#include "companion/readable.h"

namespace ladder::design {
namespace {

// The drawing's grid, in SVG user units (pixels at 100 %): each arm takes a
// column; the main line runs above the ground line; a part's symbol is
// kPart long with its leads.
constexpr int kColumn = 120;
constexpr int kMainY = 70;
constexpr int kGroundY = 250;
constexpr int kPart = 40;
constexpr int kHalf = kPart / 2;
constexpr int kBranchOffset = 22;  // of the two branches of a parallel pair from the arm's axis
constexpr int kSourceX = 30;
constexpr int kMargin = 20;

enum class Symbol { kInductor, kCapacitor, kResistor, kWire };

// Names and values are the design's own, but a drawing is markup: escaped.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Number(int value) { return std::to_string(value); }

class Drawing {
 public:
  void Wire(int x1, int y1, int x2, int y2) {
    body_ += "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" +
             Number(y2) + "\"/>\n";
  }
  void Circle(int x, int y, int r) {
    body_ += "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"" + Number(r) + "\"/>\n";
  }
  void Dot(int x, int y) { body_ += "<circle class=\"dot\" cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"3\"/>\n"; }
  void Text(int x, int y, const std::string& text, const char* anchor) {
    body_ += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\">" + Escaped(text) +
             "</text>\n";
  }
  // A part centred on (x, y), along x or, `vertical`, along y; its name and
  // value beside it, on the side `labelSide` (-1 above or left, +1 below or right).
  void Part(Symbol symbol, int x, int y, bool vertical, const std::string& name, const std::string& value,
            int labelSide) {
    body_ += "<g transform=\"translate(" + Number(x) + " " + Number(y) + ")" + (vertical ? " rotate(90)" : "") +
             "\">" + Shape(symbol) + "</g>\n";
    if (vertical) {
      const char* anchor = labelSide < 0 ? "end" : "start";
      const int at = x + labelSide * 14;
      Text(at, y - 2, name, anchor);
      Text(at, y + 12, value, anchor);
    } else {
      const int base = labelSide < 0 ? y - 26 : y + 24;
      Text(x, base, name, "middle");
      Text(x, base + 13, value, "middle");
    }
  }
  std::string Document(int width, int height, const std::string& title) const {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "\" height=\"" + Number(height) +
           "\" viewBox=\"0 0 " + Number(width) + " " + Number(height) + "\" role=\"img\">\n<title>" + Escaped(title) +
           "</title>\n<style>line,path,rect,circle{stroke:#000;stroke-width:1.5;fill:none}"
           ".dot{fill:#000}text{font:12px sans-serif;fill:#000}</style>\n" +
           body_ + "</svg>\n";
  }

 private:
  static std::string Shape(Symbol symbol) {
    switch (symbol) {
      case Symbol::kInductor:  // four turns
        return "<path d=\"M-20 0a5 5 0 0 1 10 0a5 5 0 0 1 10 0a5 5 0 0 1 10 0a5 5 0 0 1 10 0\"/>";
      case Symbol::kCapacitor:
        return "<path d=\"M-20 0H-4M4 0H20M-4 -11V11M4 -11V11\"/>";
      case Symbol::kResistor:
        return "<path d=\"M-20 0H-14M14 0H20\"/><rect x=\"-14\" y=\"-6\" width=\"28\" height=\"12\"/>";
      case Symbol::kWire:
        return "<path d=\"M-20 0H20\"/>";
    }
    return "";
  }
  std::string body_;
};

struct Drawn {
  Symbol symbol;
  std::string name, value;
};

Drawn DrawnOf(const ElementEntry& e) {
  // A coil of 0 H (a trap's element left out) is a wire in the netlist.
  const Symbol symbol = e.value == 0 ? Symbol::kWire : e.coil ? Symbol::kInductor : Symbol::kCapacitor;
  return {symbol, e.name, e.value == 0 ? "0" : companion::WithSuffix(e.value) + (e.coil ? "H" : "F")};
}

Drawn Resistor(const char* name, double ohms) { return {Symbol::kResistor, name, companion::WithSuffix(ohms) + " ohm"}; }

// An arm across the main line, in the column from x.
void SeriesArm(Drawing& d, int x, const std::vector<Drawn>& parts, bool parallel) {
  const int c = x + kColumn / 2;
  if (parts.size() == 1) {
    d.Wire(x, kMainY, c - kHalf, kMainY);
    d.Part(parts[0].symbol, c, kMainY, false, parts[0].name, parts[0].value, -1);
    d.Wire(c + kHalf, kMainY, x + kColumn, kMainY);
  } else if (parallel) {
    const int left = c - kHalf - 10, right = c + kHalf + 10;
    d.Wire(x, kMainY, left, kMainY);
    d.Wire(right, kMainY, x + kColumn, kMainY);
    d.Wire(left, kMainY - kBranchOffset, left, kMainY + kBranchOffset);
    d.Wire(right, kMainY - kBranchOffset, right, kMainY + kBranchOffset);
    for (size_t i = 0; i < 2; ++i) {
      const int y = i == 0 ? kMainY - kBranchOffset : kMainY + kBranchOffset;
      d.Wire(left, y, c - kHalf, y);
      d.Part(parts[i].symbol, c, y, false, parts[i].name, parts[i].value, i == 0 ? -1 : 1);
      d.Wire(c + kHalf, y, right, y);
    }
  } else {
    const int first = c - kHalf - 4, second = c + kHalf + 4;
    d.Wire(x, kMainY, first - kHalf, kMainY);
    d.Part(parts[0].symbol, first, kMainY, false, parts[0].name, parts[0].value, -1);
    d.Wire(first + kHalf, kMainY, second - kHalf, kMainY);
    // The second's label below the line, where the first's cannot meet it.
    d.Part(parts[1].symbol, second, kMainY, false, parts[1].name, parts[1].value, 1);
    d.Wire(second + kHalf, kMainY, x + kColumn, kMainY);
  }
}

// An arm from the main line to ground, in the column from x; the main line
// goes on past it unless it is the `last`.
void ShuntArm(Drawing& d, int x, const std::vector<Drawn>& parts, bool parallel, bool last = false) {
  const int c = x + kColumn / 2, middle = (kMainY + kGroundY) / 2;
  d.Wire(x, kMainY, last ? c : x + kColumn, kMainY);
  d.Dot(c, kMainY);
  d.Dot(c, kGroundY);
  if (parts.size() == 1) {
    d.Wire(c, kMainY, c, middle - kHalf);
    d.Part(parts[0].symbol, c, middle, true, parts[0].name, parts[0].value, 1);
    d.Wire(c, middle + kHalf, c, kGroundY);
  } else if (parallel) {
    const int top = middle - kHalf - 12, bottom = middle + kHalf + 12;
    d.Wire(c, kMainY, c, top);
    d.Wire(c, bottom, c, kGroundY);
    d.Wire(c - kBranchOffset, top, c + kBranchOffset, top);
    d.Wire(c - kBranchOffset, bottom, c + kBranchOffset, bottom);
    for (size_t i = 0; i < 2; ++i) {
      const int branch = i == 0 ? c - kBranchOffset : c + kBranchOffset;
      d.Wire(branch, top, branch, middle - kHalf);
      d.Part(parts[i].symbol, branch, middle, true, parts[i].name, parts[i].value, i == 0 ? -1 : 1);
      d.Wire(branch, middle + kHalf, branch, bottom);
    }
  } else {
    const int upper = kMainY + (kGroundY - kMainY) / 3, lower = kMainY + 2 * (kGroundY - kMainY) / 3;
    d.Wire(c, kMainY, c, upper - kHalf);
    d.Part(parts[0].symbol, c, upper, true, parts[0].name, parts[0].value, 1);
    d.Wire(c, upper + kHalf, c, lower - kHalf);
    d.Part(parts[1].symbol, c, lower, true, parts[1].name, parts[1].value, 1);
    d.Wire(c, lower + kHalf, c, kGroundY);
  }
}

}  // namespace

std::string SchematicSvg(const Summary& summary) {
  // The elements by arm, in the order the netlist has them.
  std::vector<std::vector<const ElementEntry*>> arms;
  for (const ElementEntry& e : summary.elements) {
    if (e.arm >= arms.size()) arms.resize(e.arm + 1);
    arms[e.arm].push_back(&e);
  }
  Drawing d;
  // The source, R0 on the main line, then the arms, then R2 to ground.
  const int middle = (kMainY + kGroundY) / 2;
  d.Wire(kSourceX, kMainY, kSourceX, middle - 14);
  d.Wire(kSourceX, middle + 14, kSourceX, kGroundY);
  d.Text(kSourceX, middle + 30, "source", "middle");
  d.Circle(kSourceX, middle, 14);
  int x = kSourceX;
  const Drawn r0 = Resistor("R0", summary.sourceOhms);
  SeriesArm(d, x, {r0}, false);
  x += kColumn;
  for (const std::vector<const ElementEntry*>& arm : arms) {
    if (arm.empty()) continue;
    std::vector<Drawn> parts;
    for (const ElementEntry* e : arm) parts.push_back(DrawnOf(*e));
    // Two elements on the same two nodes stand side by side; otherwise they
    // are in series through a node of their own.
    const bool parallel = arm.size() == 2 && ((arm[0]->nodeA == arm[1]->nodeA && arm[0]->nodeB == arm[1]->nodeB) ||
                                              (arm[0]->nodeA == arm[1]->nodeB && arm[0]->nodeB == arm[1]->nodeA));
    if (arm[0]->series) SeriesArm(d, x, parts, parallel);
    else ShuntArm(d, x, parts, parallel);
    x += kColumn;
  }
  ShuntArm(d, x, {Resistor("R2", summary.loadOhms)}, false, true);
  x += kColumn;
  d.Wire(kSourceX, kGroundY, x - kColumn / 2, kGroundY);
  const int width = x - kColumn / 2 + kMargin + 60;
  return d.Document(width, kGroundY + kMargin + 20, summary.heading);
}

}  // namespace ladder::design
