#include "sim/netlist_info.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string_view>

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
  return info;
}

}  // namespace ladder::sim
