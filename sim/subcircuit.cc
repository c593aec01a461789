#include "sim/subcircuit.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "companion/readable.h"
#include "ladder_version.h"

namespace ladder::sim {
namespace {

// The shortest decimal that reads back as the value itself.
std::string Value(double value) {
  constexpr int kDigitsOfAnyDouble = 17;
  char text[40];
  for (int digits = 1; digits <= kDigitsOfAnyDouble; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// The ports by name; every other node keeps its number, local to the
// subcircuit.
std::string PortOf(const std::string& node, const NetlistInfo& netlist) {
  if (node == "0") return "ref";
  if (node == netlist.outputNode) return "out";
  if (node == "2") return "in";
  return node;
}

// R0 from node 1 to the ladder's input and R2 from its output to ground:
// the test bench's, not the ladder's.
bool IsTermination(const NetlistElement& e, const NetlistInfo& netlist) {
  return e.kind == 'R' && ((e.index == 0 && e.a == "1" && e.b == "2") ||
                           (e.index == 2 && e.a == netlist.outputNode && e.b == "0"));
}

// What a UTF-8 lead byte announces: how many continuation bytes follow (0
// for a byte that leads nothing), and the least code point so many encode.
struct Lead {
  int continuations;
  unsigned least;
};
Lead LeadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80};
  if (byte >= 0xE0 && byte <= 0xEF) return {2, 0x800};
  if (byte >= 0xF0 && byte <= 0xF4) return {3, 0x10000};
  return {0, 0};
}

constexpr unsigned kLastCode = 0x10FFFF;
constexpr unsigned kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;
constexpr unsigned kLastC1Control = 0x9F;  // U+0080 to U+009F are controls too (NEL among them)

// The length of the well-formed, printable UTF-8 character at `i`; 0 if none.
size_t PrintableCharacterAt(const std::string& text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  const auto [continuations, least] = LeadOf(lead);
  if (continuations == 0 || i + static_cast<size_t>(continuations) >= text.size()) return 0;
  unsigned code = lead & (0x3F >> continuations);
  for (int k = 1; k <= continuations; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  const bool encodable = code >= least && code <= kLastCode && !(code >= kFirstSurrogate && code <= kLastSurrogate);
  return encodable && code > kLastC1Control ? static_cast<size_t>(continuations) + 1 : 0;
}

}  // namespace

std::string SubcircuitName(const std::string& file) {
  std::string stem = file.substr(file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  std::string name;
  for (unsigned char c : stem) name += std::isalnum(c) || c == '_' ? static_cast<char>(c) : '_';
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) name = "ladder_" + name;
  return name;
}

std::string SubcircuitHeading(const std::string& file) { return SubcircuitName(file) + " " + kSubcircuitPorts; }

std::string CommentText(const std::string& text) {
  std::string reduced;
  for (size_t i = 0; i < text.size();) {
    const size_t length = PrintableCharacterAt(text, i);
    reduced += length == 0 ? std::string("?") : text.substr(i, length);
    i += length == 0 ? 1 : length;
  }
  return reduced;
}

std::string SubcircuitText(const NetlistInfo& netlist, const FilterClass& filter, const std::string& name,
                           const Losses& losses) {
  const std::string about =
      filter.name + (filter.arms.empty() ? "" : " (" + filter.source + ": " + filter.arms + ")");
  std::string text = "* " + name + ": written by ladder-sim " LADDER_VERSION " from " + CommentText(netlist.path) +
                     ", " + CommentText(about) + "\n";
  text += "* the ladder between R0 and R2 alone; its design terminates in with " +
          companion::Number(netlist.sourceOhms) + " ohm and out with " + companion::Number(netlist.loadOhms) +
          " ohm, both to ref\n";
  if (losses.Any()) {
    text += "* real parts: coils of Q " + (losses.coilQ > 0 ? companion::Number(losses.coilQ) : std::string("ideal")) +
            ", capacitors of Q " +
            (losses.capacitorQ > 0 ? companion::Number(losses.capacitorQ) : std::string("ideal")) + ", at " +
            companion::HzText(losses.hz) + "\n";
  }
  text += ".subckt " + name + " " + kSubcircuitPorts + "\n";
  // A ladder whose output is its input (shunt arms only) joins the two
  // ports by a source of 0 V, SPICE's own wire.
  if (netlist.outputNode == "2") text += "Vthrough in out 0\n";
  for (const NetlistElement& e : netlist.elements) {
    if (IsTermination(e, netlist)) continue;
    NetlistElement ported = e;
    ported.a = PortOf(e.a, netlist);
    ported.b = PortOf(e.b, netlist);
    for (const SimulatedElement& part : SimulatedElements(ported, losses)) {
      text += part.name + " " + part.a + " " + part.b + " " + Value(part.value) + "\n";
    }
  }
  text += ".ends " + name + "\n";
  return text;
}

}  // namespace ladder::sim
