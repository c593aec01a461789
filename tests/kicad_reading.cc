/*
 * Turns schematic text into a circuit and compares that circuit with a netlist. The text is parsed
 * into a tree of lists and atoms, and ReadSchematic walks the tree to place wires, pins and labels
 * on the sheet, then joins whatever meets into nets with a union-find. ElementLines reduces a
 * netlist to its element lines, and ConnectivityDifference matches the two by reference and by a
 * one-to-one map of nodes to nets. TextCollision works from the same tree but looks at geometry
 * alone. Malformed text throws std::runtime_error, while a mismatch or a collision comes back as a
 * sentence, empty when there is none.
 */
#include "tests/kicad_reading.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace ladder::testing {

// A missing item and a nested list both read as an empty string, so callers can test a head or an
// argument without checking bounds first.
std::string Sexpr::At(size_t i) const { return i < items.size() && !items[i].isList ? items[i].atom : ""; }

// Looks at direct children only and returns the first match or null. The pointer leads into this
// expression's own items, so it is good only while the tree lives unchanged.
const Sexpr* Sexpr::Find(std::string_view head) const {
  for (const Sexpr& item : items) {
    if (item.isList && item.At(0) == head) return &item;
  }
  return nullptr;
}

std::vector<const Sexpr*> Sexpr::All(std::string_view head) const {
  std::vector<const Sexpr*> found;
  for (const Sexpr& item : items) {
    if (item.isList && item.At(0) == head) found.push_back(&item);
  }
  return found;
}

namespace {

// Recursive descent over the text with a single cursor, at_. Each call of Next leaves the cursor
// just past the expression it read, which is what lets a list read its items one after another.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Sexpr Whole() {
    Sexpr top = Next();
    SkipSpace();
    // Exactly one expression is accepted, with only white space after it; a second one or a
    // surplus parenthesis is an error.
    if (at_ != text_.size()) Fail("text after the expression");
    return top;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(at_));
  }
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  Sexpr Next() {
    SkipSpace();
    if (at_ >= text_.size()) Fail("end of text inside an expression");
    Sexpr e;
    if (text_[at_] == '(') {
      e.isList = true;
      ++at_;
      // White space is skipped before each test for the closing parenthesis. Otherwise "(a )"
      // would hand the ")" to Next, which rejects it as unopened.
      for (SkipSpace(); at_ < text_.size() && text_[at_] != ')'; SkipSpace()) e.items.push_back(Next());
      if (at_ >= text_.size()) Fail("unbalanced parenthesis");
      ++at_;
    } else if (text_[at_] == ')') {
      Fail("a closing parenthesis without an opening one");
    } else if (text_[at_] == '"') {
      e.quoted = true;
      for (++at_;; ++at_) {
        if (at_ >= text_.size()) Fail("unterminated string");
        // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and
        // fail the control character test where char is signed.
        const unsigned char c = static_cast<unsigned char>(text_[at_]);
        if (c == '"') break;
        if (c < 0x20 || c == 0x7F) Fail("a control character in a string");
        if (c == '\\') {
          if (++at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\\')) Fail("an unknown escape");
        }
        e.atom += text_[at_];
      }
      ++at_;
    } else {
      while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '\n' && text_[at_] != '(' &&
             text_[at_] != ')' && text_[at_] != '"') {
        e.atom += text_[at_++];
      }
    }
    return e;
  }

  std::string_view text_;
  size_t at_ = 0;
};

// Coordinates in units of 0.1 um, exact for every decimal KiCad writes.
using Unit = long long;
struct Point {
  Unit x = 0, y = 0;
  // The ordering, x before y, lets points be kept in a std::set, and the defaulted operator also
  // supplies the equality used to match ends and touches.
  auto operator<=>(const Point&) const = default;
};

// Works on the digits as text, so no rounding enters and points can be compared exactly. "2.54"
// splits into 2 and "54", padded to "5400", giving 25400; "-1.27" gives -12700. More than four
// decimals, an exponent or an empty whole part throws.
Unit UnitsOf(const std::string& decimal) {
  constexpr int kPlaces = 4;
  // The sign is put aside first because the whole part of "-0.5" is zero and could not carry it.
  const bool negative = !decimal.empty() && decimal[0] == '-';
  const std::string digits = negative ? decimal.substr(1) : decimal;
  const size_t dot = digits.find('.');
  std::string whole = digits.substr(0, dot), fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
  if (fraction.size() > kPlaces || whole.empty() ||
      (whole + fraction).find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error("not a coordinate: " + decimal);
  }
  fraction.resize(kPlaces, '0');
  const Unit units = std::stoll(whole) * 10000 + std::stoll(fraction);
  return negative ? -units : units;
}

Point PointOf(const Sexpr& at) { return {UnitsOf(at.At(1)), UnitsOf(at.At(2))}; }

struct Segment {
  Point a, b;
  // Whether `p` lies on the segment, its ends included.
  bool Holds(Point p) const {
    // The cross product is zero when p is in line with a and b; the range tests then keep it
    // between them. For a segment from (0,0) to (100,0), both (50,0) and (150,0) give zero, but
    // only the first is held.
    const Unit cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    return cross == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
  }
  bool EndsAt(Point p) const { return p == a || p == b; }
};

// Disjoint sets over item numbers handed out by Add, each item starting as its own root. Find
// shortens the path as it goes. A root can change with a later Join, so a stored root identifies a
// net only once the joining is over.
struct UnionFind {
  std::vector<int> parent;
  int Add() {
    parent.push_back(static_cast<int>(parent.size()));
    return parent.back();
  }
  int Find(int i) { return parent[i] == i ? i : parent[i] = Find(parent[i]); }
  void Join(int i, int j) { parent[Find(i)] = Find(j); }
};

// Takes the first property of that name; one that is absent and one with an empty value give the
// same result.
std::string PropertyOf(const Sexpr& symbol, std::string_view name) {
  for (const Sexpr* property : symbol.All("property")) {
    if (property->At(1) == name) return property->At(2);
  }
  return "";
}

// The pins of a library symbol, by number, at their places in the symbol.
std::map<std::string, Point> LibraryPins(const Sexpr& libSymbol) {
  std::map<std::string, Point> pins;
  // Pins are looked for in the nested unit symbols, not directly under the library symbol. The
  // number is the key, so pins of one number in several units leave only the last place read.
  for (const Sexpr* unit : libSymbol.All("symbol")) {
    for (const Sexpr* pin : unit->All("pin")) pins[pin->Find("number")->At(1)] = PointOf(*pin->Find("at"));
  }
  return pins;
}

// A symbol's pin on the sheet: the library draws y upwards, the sheet
// downwards.
Point Placed(Point symbolAt, int angle, Point pin) {
  switch (angle) {
    // With the symbol at (1000,1000) and a pin at (0,300), the pin lands at (1000,700) unturned
    // and at (1000,1300) turned by 180. Other angles throw rather than give a wrong place.
    case 0: return {symbolAt.x + pin.x, symbolAt.y - pin.y};
    case 180: return {symbolAt.x - pin.x, symbolAt.y + pin.y};
    default: throw std::runtime_error("a symbol turned by " + std::to_string(angle) + " degrees");
  }
}

}  // namespace

Sexpr ParseSexpr(std::string_view text) { return Reader(text).Whole(); }

// Runs in two stages: first every wire, pin and label gets an item in the union-find, then items
// are joined point by point and the stored item numbers are replaced by their roots. The text must
// hold the version, lib_symbols and each symbol's lib_id and at, since these are followed without
// a test.
DrawnCircuit ReadSchematic(std::string_view text) {
  const Sexpr file = ParseSexpr(text);
  if (file.At(0) != "kicad_sch") throw std::runtime_error("not a kicad_sch");
  DrawnCircuit drawn;
  drawn.version = file.Find("version")->At(1);
  if (const Sexpr* block = file.Find("title_block"); block && block->Find("title")) {
    drawn.title = block->Find("title")->At(1);
  }
  std::map<std::string, std::map<std::string, Point>> library;
  for (const Sexpr* symbol : file.Find("lib_symbols")->All("symbol")) library[symbol->At(1)] = LibraryPins(*symbol);

  UnionFind nets;
  std::vector<Segment> wires;
  std::vector<int> wireItems;
  for (const Sexpr* wire : file.All("wire")) {
    const Sexpr& pts = *wire->Find("pts");
    // Item 0 is the "pts" head itself, so the wire's two ends are items 1 and 2.
    wires.push_back({PointOf(pts.items[1]), PointOf(pts.items[2])});
    wireItems.push_back(nets.Add());
  }
  struct Touch {
    Point at;
    int item;
  };
  std::vector<Touch> touches;  // pins and labels
  std::map<std::string, std::vector<int>> powerPins;
  for (const Sexpr* symbol : file.All("symbol")) {
    const std::string libId = symbol->Find("lib_id")->At(1);
    const Sexpr& at = *symbol->Find("at");
    const auto lib = library.find(libId);
    if (lib == library.end()) throw std::runtime_error(libId + " is not in lib_symbols");
    DrawnPart part{libId, PropertyOf(*symbol, "Reference"), PropertyOf(*symbol, "Value"),
                   PropertyOf(*symbol, "Spice_Primitive"), PropertyOf(*symbol, "Spice_Model"),
                   PropertyOf(*symbol, "Spice_Netlist_Enabled"), {}};
    // References starting with "#" mark power symbols. Their pins take part in the nets, but they
    // are left out of the parts, which are matched against netlist elements.
    const bool power = part.reference.starts_with("#");
    for (const auto& [number, pin] : lib->second) {
      const int item = nets.Add();
      touches.push_back({Placed(PointOf(at), std::stoi(at.At(3)), pin), item});
      // Only an item number for now; it becomes a net at the end of the function, after the joins.
      part.pinNets[number] = item;
      if (power) powerPins[part.value].push_back(item);
    }
    if (!power) drawn.parts.push_back(part);
  }
  std::map<std::string, int> labelItems;
  for (const Sexpr* label : file.All("global_label")) {
    const int item = nets.Add();
    touches.push_back({PointOf(*label->Find("at")), item});
    labelItems[label->At(1)] = item;
  }
  std::set<Point> junctions;
  for (const Sexpr* junction : file.All("junction")) junctions.insert(PointOf(*junction->Find("at")));
  drawn.junctions = static_cast<int>(junctions.size());
  for (const Sexpr* note : file.All("text")) drawn.texts.push_back(note->At(1));

  // KiCad joins what meets at a wire's end, a pin, a label or a junction:
  // every wire through such a point, ends or not; wires that only cross
  // stay apart.
  std::set<Point> points(junctions.begin(), junctions.end());
  for (const Segment& wire : wires) points.insert(wire.a), points.insert(wire.b);
  for (const Touch& touch : touches) points.insert(touch.at);
  for (const Point& p : points) {
    std::vector<int> here;
    int ends = 0;  // what a junction is for: three or more things meeting
    for (size_t w = 0; w < wires.size(); ++w) {
      if (!wires[w].Holds(p)) continue;
      here.push_back(wireItems[w]);
      // A wire that ends here counts one and a wire running through counts two, as both its halves
      // meet here. A corner of two ends gives 2 and needs no junction; a wire ending on the middle
      // of another gives 1 + 2 = 3 and does.
      ends += wires[w].EndsAt(p) ? 1 : 2;
    }
    for (const Touch& touch : touches) {
      if (touch.at == p) here.push_back(touch.item), ++ends;
    }
    // Joining everything to the first item is enough to make one set. With nothing here, as at a
    // junction on empty sheet, the loop does not run and the junction is counted as stray below.
    for (size_t i = 1; i < here.size(); ++i) nets.Join(here[0], here[i]);
    const bool needed = ends >= 3, made = junctions.contains(p);
    if (needed && !made) ++drawn.missingJunctions;
    if (made && !needed) ++drawn.strayJunctions;
  }
  // A power symbol's net is global: every one of the same value is one net.
  for (const auto& [value, pins] : powerPins) {
    for (int pin : pins) nets.Join(pins[0], pin);
    drawn.powerNets[value] = nets.Find(pins[0]);
  }
  for (const auto& [name, item] : labelItems) drawn.labelNets[name] = nets.Find(item);
  // Labels of one name are one net too.
  for (DrawnPart& part : drawn.parts) {
    // Done after the last Join, so that two pins are on one net exactly when their numbers are
    // equal.
    for (auto& [number, item] : part.pinNets) item = nets.Find(item);
  }
  return drawn;
}

// Keeps lines of four or more words whose first letter is R, L, C or V, which passes over
// directives such as .plot. "L1 2 3 1.5u" becomes name L1, nodes 2 and 3, value 1.5u. A source's
// value is left empty, as it is not compared.
std::vector<NetlistLine> ElementLines(std::string_view netlist) {
  std::vector<NetlistLine> lines;
  std::istringstream in{std::string(netlist)};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() < 4 || std::string("RLCV").find(w[0][0]) == std::string::npos) continue;
    lines.push_back({w[0], w[1], w[2], w[0][0] == 'V' ? "" : w.back()});
  }
  return lines;
}

// Net numbers and node names need not resemble each other; what is checked is that they pair off
// one to one. Ground, input and output are tied first, then both pins of each element, and the
// first disagreement is returned.
std::string ConnectivityDifference(const DrawnCircuit& drawn, const std::vector<NetlistLine>& netlist,
                                   const std::string& outputNode) {
  std::map<std::string, int> netOfNode;
  std::map<int, std::string> nodeOfNet;
  // emplace keeps an earlier pairing, so comparing with what is stored finds a conflict in either
  // direction. If node 3 is tied to net 7, then node 3 with net 9 is a split node, and node 4 with
  // net 7 is two nodes shorted together.
  const auto tie = [&](const std::string& node, int net, const std::string& what) -> std::string {
    const auto [n, newNode] = netOfNode.emplace(node, net);
    const auto [m, newNet] = nodeOfNet.emplace(net, node);
    if (n->second != net) return what + ": node " + node + " is on two nets";
    if (m->second != node) return what + ": nodes " + node + " and " + m->second + " are one net";
    return "";
  };
  if (!drawn.powerNets.contains("0")) return "no ground \"0\"";
  if (std::string d = tie("0", drawn.powerNets.at("0"), "ground"); !d.empty()) return d;
  // The input is expected at node 2, while the output node varies and is given by the caller.
  for (const auto& [label, node] : {std::pair<std::string, std::string>{"IN", "2"}, {"OUT", outputNode}}) {
    if (!drawn.labelNets.contains(label)) return "no label " + label;
    if (std::string d = tie(node, drawn.labelNets.at(label), label); !d.empty()) return d;
  }
  std::multiset<std::string> drawnReferences;
  for (const DrawnPart& part : drawn.parts) drawnReferences.insert(part.reference);
  for (const NetlistLine& line : netlist) {
    const bool source = line.name[0] == 'V';
    // Whatever the netlist calls its source, the drawing must call it V1. A second V line would
    // look for V1 again, after it was erased, and be reported as drawn 0 times.
    const std::string reference = source ? "V1" : line.name;
    if (drawnReferences.count(reference) != 1) {
      return reference + " drawn " + std::to_string(drawnReferences.count(reference)) + " times";
    }
    // Erasing each matched reference leaves the parts that no netlist line accounts for, which are
    // reported after the loop.
    drawnReferences.erase(reference);
    const DrawnPart& part = *std::find_if(drawn.parts.begin(), drawn.parts.end(),
                                          [&](const DrawnPart& p) { return p.reference == reference; });
    if (!source && (part.value != line.value || part.spiceModel != line.value)) {
      return reference + " has the value " + part.value + " and the model " + part.spiceModel + ", not " + line.value;
    }
    if (part.spicePrimitive != std::string(1, line.name[0]) || part.spiceEnabled != "Y") {
      return reference + " is simulated as \"" + part.spicePrimitive + "\" \"" + part.spiceEnabled + "\"";
    }
    if (part.pinNets.size() != 2) return reference + " has " + std::to_string(part.pinNets.size()) + " pins";
    // Pin order matters: pin 1 must be on the line's first node and pin 2 on its second, so a part
    // drawn the other way round is a difference.
    if (std::string d = tie(line.a, part.pinNets.at("1"), reference + " pin 1"); !d.empty()) return d;
    if (std::string d = tie(line.b, part.pinNets.at("2"), reference + " pin 2"); !d.empty()) return d;
  }
  if (!drawnReferences.empty()) return *drawnReferences.begin() + " is drawn but not in the netlist";
  return "";
}

namespace {

// A rectangle on the sheet (y downwards) and what it holds.
struct Box {
  Unit left = 0, top = 0, right = 0, bottom = 0;
  std::string what;
  bool Overlaps(const Box& other) const {
    // Strict comparisons, so boxes that merely share an edge do not overlap.
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// What a library symbol draws, pins left out: every point its lines, arcs,
// rectangles and circles pass through or bound, in the symbol's own y-up
// frame.
void GatherDrawing(const Sexpr& item, Box& box, bool& any) {
  const auto take = [&](Unit x, Unit y) {
    // The first point sets all four sides; starting from the zeros of an empty box would stretch
    // every drawing to the origin.
    if (!any) box.left = box.right = x, box.top = box.bottom = y;
    box.left = std::min(box.left, x), box.right = std::max(box.right, x);
    box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    any = true;
  };
  // Returning here drops the whole subtree, so the coordinates inside pins and properties do not
  // widen the body.
  if (item.At(0) == "pin" || item.At(0) == "property") return;
  for (const char* head : {"start", "mid", "end", "xy"}) {
    if (item.At(0) == head) take(UnitsOf(item.At(1)), UnitsOf(item.At(2)));
  }
  if (item.At(0) == "circle") {
    const Point centre = PointOf(*item.Find("center"));
    const Unit radius = UnitsOf(item.Find("radius")->At(1));
    take(centre.x - radius, centre.y - radius), take(centre.x + radius, centre.y + radius);
  }
  // Recursion reaches the points of nested units and of lines, whose xy entries lie inside a list
  // of their own.
  for (const Sexpr& child : item.items) {
    if (child.isList) GatherDrawing(child, box, any);
  }
}

// A visible field's text as a box: as wide as its characters at the
// font's width each (KiCad's letters are narrower: an upper bound), as high
// as the font, placed by its justification. KiCad mirrors a turned
// symbol's left and right.
std::optional<Box> FieldBox(const Sexpr& property, bool turned, const std::string& owner) {
  const Sexpr* effects = property.Find("effects");
  if (!effects || std::find_if(effects->items.begin(), effects->items.end(), [](const Sexpr& item) {
        return !item.isList && item.atom == "hide";
      }) != effects->items.end()) {
    return std::nullopt;
  }
  const std::string text = property.At(2);
  if (text.empty()) return std::nullopt;
  const Sexpr& size = *effects->Find("font")->Find("size");
  // The font's size gives height before width. The length is counted in bytes, so a character of
  // several bytes only makes the box wider.
  const Unit height = UnitsOf(size.At(1)), width = UnitsOf(size.At(2)) * static_cast<Unit>(text.size());
  std::string justify = effects->Find("justify") ? effects->Find("justify")->At(1) : "";
  if (turned && justify == "left") justify = "right";
  else if (turned && justify == "right") justify = "left";
  const Sexpr& at = *property.Find("at");
  const Point origin = PointOf(at);
  const bool upright = at.At(3) == "90" || at.At(3) == "270";
  // How far the text's start lies before its origin. For a width of 300 it is 0 when justified
  // left, 300 when right and 150 when centred.
  const Unit along = justify == "left" ? 0 : justify == "right" ? width : width / 2;
  Box box{origin.x - along, origin.y - height / 2, origin.x - along + width, origin.y + height / 2,
          owner + "'s " + property.At(1) + " \"" + text + "\""};
  // Upright text runs up the sheet, towards smaller y: justified left, it reaches from origin.y -
  // width to origin.y, and its height is spread over x.
  if (upright) box = {origin.x - height / 2, origin.y - width + along, origin.x + height / 2, origin.y + along, box.what};
  return box;
}

}  // namespace

// Checks the visible fields of each placed symbol against the bodies and fields of the others, and
// returns the first overlap found. Wires, labels and notes take no part.
std::string TextCollision(std::string_view schematic) {
  const Sexpr file = ParseSexpr(schematic);
  std::map<std::string, Box> drawings;
  for (const Sexpr* symbol : file.Find("lib_symbols")->All("symbol")) {
    Box box;
    bool any = false;
    GatherDrawing(*symbol, box, any);
    if (any) drawings[symbol->At(1)] = box;
  }
  struct Placed {
    std::string reference;
    Box body;
    std::vector<Box> texts;
  };
  std::vector<Placed> placed;
  for (const Sexpr* symbol : file.All("symbol")) {
    const Sexpr& at = *symbol->Find("at");
    const Point centre = PointOf(at);
    const bool turned = at.At(3) == "180";
    Placed p{PropertyOf(*symbol, "Reference"), {}, {}};
    if (const auto drawing = drawings.find(symbol->Find("lib_id")->At(1)); drawing != drawings.end()) {
      // Library y points up; a turn by 180 degrees keeps the box's extent mirrored.
      const Box& d = drawing->second;
      // In the library frame top holds the smallest y, which is lowest on an unturned symbol, so
      // the two swap on the sheet. With y from -10 to 30 and the centre at 100, the body spans 70
      // to 110 unturned and 90 to 130 turned.
      p.body = turned ? Box{centre.x - d.right, centre.y + d.top, centre.x - d.left, centre.y + d.bottom, ""}
                      : Box{centre.x + d.left, centre.y - d.bottom, centre.x + d.right, centre.y - d.top, ""};
      p.body.what = p.reference + "'s body";
    }
    for (const Sexpr* property : symbol->All("property")) {
      if (const auto box = FieldBox(*property, turned, p.reference)) p.texts.push_back(*box);
    }
    placed.push_back(p);
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    // Both orders of a pair are visited because text against body is not symmetric. A symbol is
    // not compared with itself, so its own fields may touch its body or each other.
    for (size_t j = 0; j < placed.size(); ++j) {
      if (i == j) continue;
      for (const Box& text : placed[i].texts) {
        if (text.Overlaps(placed[j].body)) return text.what + " runs into " + placed[j].body.what;
        for (const Box& other : placed[j].texts) {
          if (text.Overlaps(other)) return text.what + " runs into " + other.what;
        }
      }
    }
  }
  return "";
}

}  // namespace ladder::testing
