#include "sim/netlist_info.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string_view>

#include "companion/number_reader.h"
#include "runtime/dos_names.h"

namespace ladder::sim {
namespace {

// ladder writes at most 32,767 coils and 32,767 capacitors, each a line of
// at most 41 bytes, besides its frame: about 2.7 MB. Anything much larger is
// no netlist of ladder's, and is not read into memory.
constexpr off_t kLargestNetlistBytes = 8 * 1024 * 1024;

bool StartsWithWord(std::string_view line, std::string_view word) {
  if (line.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
  }
  return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t';
}

// The statements ladder writes, and nothing else: ngspice would also carry
// out .control blocks (shell commands among them), .include other files and
// more, which a netlist from elsewhere must not bring in.
bool IsLaddersStatement(std::string_view line) {
  if (line.empty() || line[0] == '*') return true;
  for (const char* dot : {".op", ".ac", ".plot", ".probe", ".end"}) {
    if (StartsWithWord(line, dot)) return true;
  }
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  if (first != 'V' && first != 'R' && first != 'L' && first != 'C') return false;
  for (char c : line) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '\t' || c == '.' || c == '-' ||
                       c == '+' || c == '(' || c == ')' || c == '_';
    if (!plain) return false;
  }
  return true;
}

std::string Shown(std::string_view line) {
  std::string shown;
  for (char c : line.substr(0, 60)) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  return shown + (line.size() > 60 ? "..." : "");
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::runtime_error Fault(const std::string& path, size_t line, const std::string& why) {
  return std::runtime_error(path + ", line " + std::to_string(line) + ": " + why);
}

// The elements, the source and the two terminations, which every quantity
// of the two-port is referred to.
void ReadElements(NetlistInfo& info, const std::string& path) {
  for (size_t i = 1; i < info.lines.size(); ++i) {
    const std::string& line = info.lines[i];
    if (line.empty() || line[0] == '*' || line[0] == '.') continue;
    std::istringstream words(line);
    std::string name, a, b, value;
    words >> name >> a >> b >> value;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (kind == 'V') {
      if (a == "1" && b == "0") info.sourceLine = i;
      continue;
    }
    if (value.empty()) throw Fault(path, i + 1, "\"" + line + "\" has no value");
    double number = 0;
    try {
      number = companion::ReadNumber(value, companion::Quantity::kComponentValue, name);
    } catch (const std::exception& error) {
      throw Fault(path, i + 1, error.what());
    }
    info.elements.push_back({kind, name, a, b, number, value, i});
    const std::string upper = Upper(name);
    if (upper == "R0" && a == "1" && b == "2") {
      info.sourceOhms = number;
      info.sourceOhmsLine = i;
    }
    if (upper == "R2" && a == info.outputNode && b == "0") {
      info.loadOhms = number;
      info.loadOhmsLine = i;
    }
  }
  if (info.sourceLine == 0) throw std::runtime_error(path + ": no voltage source drives node 1 from ground");
  if (!(info.sourceOhms > 0)) throw std::runtime_error(path + ": no source resistor R0 of more than 0 ohms from node 1 to 2");
  if (!(info.loadOhms > 0)) {
    throw std::runtime_error(path + ": no load resistor R2 of more than 0 ohms from the output node " +
                             info.outputNode + " to ground");
  }
}

}  // namespace

NetlistInfo ReadNetlist(const std::string& spelled) {
  // ladder writes into a case variant of the name when one is there
  // (VYSLEDEK.CIR from a DOS disk); it is found the same way here.
  const std::string path = ResolveDosName(spelled);
  struct stat status;
  if (stat(path.c_str(), &status) != 0) throw std::runtime_error(path + ": cannot read the netlist");
  if (!S_ISREG(status.st_mode)) throw std::runtime_error(path + ": not a regular file");
  if (status.st_size > kLargestNetlistBytes) {
    throw std::runtime_error(path + ": larger than any netlist ladder writes");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot read the netlist");
  NetlistInfo info;
  info.path = spelled;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!info.lines.empty() && !IsLaddersStatement(line)) {
      throw std::runtime_error(path + ", line " + std::to_string(info.lines.size() + 1) + ": \"" + Shown(line) +
                               "\" is no statement ladder writes; ladder-sim simulates only those (V, R, L and C "
                               "elements, .op, .ac, .plot, .probe, .end and comments)");
    }
    info.lines.push_back(line);
  }
  if (info.lines.empty()) throw std::runtime_error(path + ": the netlist is empty");
  info.title = info.lines.front();
  static const std::string kPlot = ".plot ac -20*log10(V(1)/V(";
  for (const std::string& text : info.lines) {
    if (text.rfind(kPlot, 0) != 0) continue;
    const size_t end = text.find(')', kPlot.size());
    if (end != std::string::npos) info.outputNode = text.substr(kPlot.size(), end - kPlot.size());
  }
  if (info.outputNode.empty()) {
    throw std::runtime_error(path + ": no \".plot ac -20*log10(V(1)/V(out))\" line names the output node");
  }
  ReadElements(info, path);
  return info;
}

}  // namespace ladder::sim
