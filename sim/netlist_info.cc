#include "sim/netlist_info.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "companion/number_reader.h"
#include "companion/readable.h"
#include "runtime/dos_names.h"

namespace ladder::sim {
namespace {

// ladder writes at most 32,767 coils and 32,767 capacitors, each a line of
// at most 41 bytes, besides its frame: about 2.7 MB. Anything much larger is
// no netlist of ladder's, and is not read into memory.
constexpr off_t kLargestNetlistBytes = 8 * 1024 * 1024;
// ladder's nodes and indexes are 16-bit; a little room is left for netlists
// edited by hand.
constexpr long kLargestNumber = 1000000;
// The 6-byte real's range, which holds every value ladder writes: beyond
// it a value is none of ladder's, and the analysis would overflow with it.
constexpr double kLargestValue = 1.7014118346046923e38;
constexpr double kSmallestValue = 2.938735877055719e-39;

std::string Quoted(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// Nodes joined by elements, for the checks that the netlist is a two-port:
// a union-find over the node numbers, its paths halved as they are walked.
class Joins {
 public:
  void Join(int a, int b) { Parent(Find(a)) = Find(b); }
  bool Joined(int a, int b) { return Find(a) == Find(b); }

 private:
  int& Parent(int node) {
    if (static_cast<size_t>(node) >= parent_.size()) {
      const size_t old = parent_.size();
      parent_.resize(static_cast<size_t>(node) + 1);
      for (size_t i = old; i < parent_.size(); ++i) parent_[i] = static_cast<int>(i);
    }
    return parent_[static_cast<size_t>(node)];
  }
  int Find(int node) {
    while (Parent(node) != node) {
      Parent(node) = Parent(Parent(node));
      node = Parent(node);
    }
    return node;
  }
  std::vector<int> parent_;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Printable text for a message or a title: control characters become '?'.
std::string Shown(std::string_view line, size_t longest) {
  std::string shown;
  for (char c : line.substr(0, longest)) shown += std::iscntrl(static_cast<unsigned char>(c)) ? '?' : c;
  return shown + (line.size() > longest ? "..." : "");
}

// A whole number of plain decimal digits, as ladder writes nodes and indexes.
std::optional<int> PlainNumber(std::string_view text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > kLargestNumber) return std::nullopt;
  return value;
}

class Reader {
 public:
  Reader(const std::string& path, NetlistInfo& info) : path_(path), info_(info) {}

  void Line(size_t number, std::string_view line) {
    number_ = number;
    if (number == 1) {
      info_.title = Shown(line, 200);
      return;
    }
    const std::vector<std::string_view> words = Words(line);
    if (!words.empty() && words[0][0] == '*') info_.comments.emplace_back(line);
    if (words.empty() || words[0][0] == '*') return;  // blank, or a comment: never passed on
    if (ended_) Refuse(line, "stands after .end");
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0][0])));
    if (first == '.') return Control(line, words);
    if (first == 'R' || first == 'L' || first == 'C') return Element(first, line, words);
    if (first == 'V') return Source(line, words);
    Unknown(line);
  }

  void Finish() {
    if (!haveSource_) throw std::runtime_error(path_ + ": no voltage source drives node 1 from ground");
    if (info_.outputNode.empty()) {
      throw std::runtime_error(path_ + ": no \".plot ac -20*log10(V(1)/V(out))\" line names the output node");
    }
    for (const NetlistElement& e : info_.elements) {
      if (e.kind != 'R' || e.index != 0 || e.a != "1" || e.b != "2") continue;
      info_.sourceOhms = e.value;
    }
    for (const NetlistElement& e : info_.elements) {
      if (e.kind != 'R' || e.index != 2 || e.a != info_.outputNode || e.b != "0") continue;
      info_.loadOhms = e.value;
    }
    if (!(info_.sourceOhms > 0)) {
      throw std::runtime_error(path_ + ": no source resistor R0 of more than 0 ohms from node 1 to 2");
    }
    if (!(info_.loadOhms > 0)) {
      throw std::runtime_error(path_ + ": no load resistor R2 of more than 0 ohms from the output node " +
                               info_.outputNode + " to ground");
    }
    CheckTwoPort();
  }

 private:
  [[noreturn]] void Refuse(std::string_view line, const std::string& why) const {
    throw std::runtime_error(path_ + ", line " + std::to_string(number_) + ": \"" + Shown(line, 60) + "\" " + why);
  }
  [[noreturn]] void Unknown(std::string_view line) const {
    Refuse(line,
           "is no statement ladder writes; ladder-sim simulates only those (V, R, L and C elements, .op, .ac, "
           ".plot, .print, .probe, .end and comments)");
  }

  // The analysis and output lines ladder writes. None of them is passed on:
  // the deck has analyses of its own; the plot line names the output node.
  void Control(std::string_view line, const std::vector<std::string_view>& words) {
    const std::string word = Lower(words[0]);
    if ((word == ".op" || word == ".probe" || word == ".end") && words.size() == 1) {
      ended_ = word == ".end";
      return;
    }
    if (word == ".ac" && AcIsPlain(words)) return;
    if (word == ".plot") return Plot(line, words);
    if (word == ".print") return Print(line, words);
    Unknown(line);
  }

  // ".print ac vdb(N)", which ladder-sim writes for ngspice's batch mode in
  // place of the plot line (whose quotient ngspice cannot print): the
  // output node's level with the source at 1 V, the same quantity.
  void Print(std::string_view line, const std::vector<std::string_view>& words) {
    static constexpr std::string_view kHead = "vdb(";
    const std::string expression = words.size() == 3 ? Lower(words[2]) : "";
    if (words.size() != 3 || Lower(words[1]) != "ac" || expression.rfind(kHead, 0) != 0 || !expression.ends_with(")")) {
      Unknown(line);
    }
    const std::optional<int> output =
        PlainNumber(std::string_view(expression).substr(kHead.size(), expression.size() - kHead.size() - 1));
    if (!output) Refuse(line, "names an output node that is no node number");
    info_.outputNode = std::to_string(*output);
  }

  static bool AcIsPlain(const std::vector<std::string_view>& words) {
    if (words.size() != 5) return false;
    const std::string kind = Lower(words[1]);
    if (kind != "dec" && kind != "lin" && kind != "oct") return false;
    for (size_t i = 2; i < words.size(); ++i) {
      for (char c : words[i]) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '+' && c != '-') return false;
      }
    }
    return true;
  }

  void Plot(std::string_view line, const std::vector<std::string_view>& words) {
    static constexpr std::string_view kHead = "-20*log10(v(1)/v(";
    const std::string expression = words.size() == 3 ? Lower(words[2]) : "";
    if (words.size() != 3 || Lower(words[1]) != "ac" || expression.rfind(kHead, 0) != 0 ||
        !expression.ends_with("))")) {
      Unknown(line);
    }
    const std::string_view node =
        std::string_view(expression).substr(kHead.size(), expression.size() - kHead.size() - 2);
    const std::optional<int> output = PlainNumber(node);
    if (!output) Refuse(line, "names an output node that is no node number");
    info_.outputNode = std::to_string(*output);
  }

  // A node as ladder numbers it; "01" would be another node to ngspice.
  std::string Node(std::string_view line, std::string_view text) const {
    const std::optional<int> node = PlainNumber(text);
    if (!node || std::to_string(*node) != text) {
      Refuse(line, "has a node \"" + Shown(text, 20) + "\" that is no node number as ladder writes them");
    }
    return std::string(text);
  }

  void Element(char kind, std::string_view line, const std::vector<std::string_view>& words) {
    if (words.size() != 4) Refuse(line, "is no element line ladder writes: a name, two nodes and a value");
    const std::optional<int> index = PlainNumber(words[0].substr(1));
    if (!index || std::to_string(*index) != words[0].substr(1)) {
      Refuse(line, "has a name that is no letter and number as ladder writes them");
    }
    NetlistElement element{kind, *index, Node(line, words[1]), Node(line, words[2]), 0};
    if (!names_.insert(element.Name()).second) Refuse(line, "names " + element.Name() + " a second time");
    try {
      element.value = companion::ReadNumber(words[3], companion::Quantity::kComponentValue, element.Name());
    } catch (const std::exception& error) {
      throw std::runtime_error(path_ + ", line " + std::to_string(number_) + ": " + error.what());
    }
    const double size = std::abs(element.value);
    if (size > kLargestValue || (size != 0 && size < kSmallestValue)) {
      Refuse(line, "has a value beyond the range of every value ladder writes (2.9E-39 to 1.7E+38)");
    }
    if (kind == 'R' && element.value == 0) Refuse(line, "is a resistor of 0 ohm, which ngspice cannot take");
    if (element.value < 0) {
      info_.warnings.push_back(element.Name() + " is negative (" + Quoted(element.value) +
                               "): simulated as written, though no part has such a value");
    }
    info_.elements.push_back(element);
  }

  // The one source, from node 1 to ground; its waveform is ladder's own and
  // is not simulated (the deck drives the circuit with an AC source of its own).
  void Source(std::string_view line, const std::vector<std::string_view>& words) {
    if (haveSource_) Refuse(line, "is a second source; ladder writes one");
    if (words.size() < 3 || words[1] != "1" || words[2] != "0") Refuse(line, "is no source from node 1 to ground");
    for (std::string_view word : words) {
      for (char c : word) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
                           c == '(' || c == ')' || c == '_';
        if (!plain) Unknown(line);
      }
    }
    haveSource_ = true;
  }

  // The output must be reached from the source through the ladder, not
  // through ground alone (else nothing reaches the load, and every loss is
  // infinite); every node must be joined to ground somehow (else ngspice's
  // matrix is singular).
  void CheckTwoPort() const {
    Joins throughLadder, toGround;
    for (const NetlistElement& e : info_.elements) {
      const int a = std::stoi(e.a), b = std::stoi(e.b);
      toGround.Join(a, b);
      if (a != 0 && b != 0) throughLadder.Join(a, b);
    }
    toGround.Join(1, 0);  // the source
    if (!throughLadder.Joined(1, std::stoi(info_.outputNode))) {
      throw std::runtime_error(path_ + ": nothing but ground joins the output node " + info_.outputNode +
                               " to the source: no signal reaches the load");
    }
    for (const NetlistElement& e : info_.elements) {
      for (const std::string& node : {e.a, e.b}) {
        if (!toGround.Joined(std::stoi(node), 0)) {
          throw std::runtime_error(path_ + ": node " + node + " of " + e.Name() +
                                   " is joined to nothing else: it floats, and no simulation can give its voltage");
        }
      }
    }
  }

  const std::string& path_;
  NetlistInfo& info_;
  size_t number_ = 0;
  bool haveSource_ = false, ended_ = false;
  std::set<std::string> names_;
};

}  // namespace

NetlistInfo ParseNetlist(std::string_view text, const std::string& path) {
  NetlistInfo info;
  info.path = path;
  Reader reader(path, info);
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader.Line(++number, line);
  }
  if (number == 0) throw std::runtime_error(path + ": the netlist is empty");
  reader.Finish();
  return info;
}

NetlistInfo ReadNetlist(const std::string& spelled) {
  // ladder writes into a case variant of the name when one is there
  // (VYSLEDEK.CIR from a DOS disk); it is found the same way here.
  const std::string path = ResolveDosName(spelled);
  struct stat status;
  if (stat(path.c_str(), &status) != 0) throw std::runtime_error(companion::FileFault(path, "cannot read the netlist", errno));
  if (!S_ISREG(status.st_mode)) throw std::runtime_error(path + ": not a regular file");
  if (status.st_size > kLargestNetlistBytes) {
    throw std::runtime_error(path + ": larger than any netlist ladder writes");
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(companion::FileFault(path, "cannot read the netlist", errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  NetlistInfo info = ParseNetlist(bytes.str(), path);
  info.path = spelled;
  return info;
}

}  // namespace ladder::sim
