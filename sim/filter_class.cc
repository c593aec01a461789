#include "sim/filter_class.h"

#include <map>
#include <numeric>
#include <optional>

#include "input/value_files.h"
#include "netlist/plan.h"
#include "runtime/stop.h"

namespace ladder::sim {
namespace {

// Nodes joined by elements that are short circuits at the frequency in
// question: coils at 0 Hz, capacitors at infinity.
class ShortedNodes {
 public:
  int Find(const std::string& node) {
    const auto [place, added] = index_.try_emplace(node, static_cast<int>(parent_.size()));
    if (added) parent_.push_back(place->second);
    int root = place->second;
    while (parent_[root] != root) root = parent_[root] = parent_[parent_[root]];
    return root;
  }
  void Join(const std::string& a, const std::string& b) { parent_[Find(a)] = Find(b); }

 private:
  std::map<std::string, int> index_;
  std::vector<int> parent_;
};

// The signal reaches the output when the shorts join it to node 2 and
// neither to ground: a lossless ladder between resistors passes either
// everything or nothing at 0 Hz and at infinity.
bool Passes(const NetlistInfo& netlist, char shortKind) {
  ShortedNodes nodes;
  for (const NetlistElement& element : netlist.elements) {
    if (element.kind == shortKind) nodes.Join(element.a, element.b);
  }
  const int input = nodes.Find("2"), output = nodes.Find(netlist.outputNode), ground = nodes.Find("0");
  return input == output && input != ground;
}

const char* ClassOf(bool passesZero, bool passesInfinity) {
  if (passesZero) return passesInfinity ? "band-stop" : "low-pass";
  return passesInfinity ? "high-pass" : "band-pass";
}

size_t Reactances(const NetlistInfo& netlist) {
  size_t count = 0;
  for (const NetlistElement& element : netlist.elements) count += element.kind != 'R';
  return count;
}

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool IsTrapWriter(Writer writer) {
  return writer == Writer::kTrapLadder || writer == Writer::kTrapBandPass || writer == Writer::kTrapBandStop;
}

// The class as the value files beside the netlist give it, when they are
// there, readable, and plan this very ladder (its output node and its
// number of elements).
std::optional<FilterClass> ClassFromValueFiles(const NetlistInfo& netlist) {
  try {
    const ValueLists lists = ReadValueFilesIn(Directory(netlist.path));
    const Plan plan = MakePlan(lists);
    if (!plan.writer || std::to_string(plan.ladder.outputNode) != netlist.outputNode) return std::nullopt;
    if (plan.ladder.elements.size() != Reactances(netlist)) return std::nullopt;
    FilterClass result;
    result.name = ClassName(plan.filterClass);
    result.passesZero = PassesZero(*plan.filterClass);
    result.passesInfinity = PassesInfinity(*plan.filterClass);
    const size_t sections = plan.ladder.SectionCount();
    result.arms = std::string(IsTrapWriter(plan.writer->writer) ? "arms with traps" : "plain arms") + ", " +
                  (IsSeriesFirst(*plan.writer) ? "series" : "shunt") + " arm first, " + std::to_string(sections) +
                  (sections == 1 ? " section" : " sections");
    result.source = kOptionFile;
    return result;
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
}

}  // namespace

FilterClass ClassFromTopology(const NetlistInfo& netlist) {
  FilterClass result;
  result.passesZero = Passes(netlist, 'L');
  result.passesInfinity = Passes(netlist, 'C');
  result.name = ClassOf(result.passesZero, result.passesInfinity);
  result.source = "element topology";
  return result;
}

FilterClass ClassifyFilter(const NetlistInfo& netlist) {
  if (auto fromFiles = ClassFromValueFiles(netlist)) return *fromFiles;
  return ClassFromTopology(netlist);
}

}  // namespace ladder::sim
