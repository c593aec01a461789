#include "sim/netlist_info.h"

#include <fstream>
#include <stdexcept>

#include "runtime/dos_names.h"

namespace ladder::sim {

NetlistInfo ReadNetlist(const std::string& spelled) {
  // ladder writes into a case variant of the name when one is there
  // (VYSLEDEK.CIR from a DOS disk); it is found the same way here.
  const std::string path = ResolveDosName(spelled);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot read the netlist");
  NetlistInfo info;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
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
