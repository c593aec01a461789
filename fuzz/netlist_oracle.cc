#include "fuzz/netlist_oracle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "sim/deck.h"
#include "sim/netlist_info.h"

namespace ladder::fuzz {
namespace {

// A netlist is at most some megabytes; past this an input adds nothing.
constexpr size_t kLongestNetlist = 64 * 1024;

bool Digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An element's name: a letter and a number (L3), a loss element's (RL3,
// RC3), or the reverse deck's own (Rrev).
bool ElementName(std::string_view name) {
  if (name == "Rrev") return true;
  if (name.size() >= 2 && name[0] == 'R' && (name[1] == 'L' || name[1] == 'C')) name.remove_prefix(1);
  return name.size() >= 2 && (name[0] == 'R' || name[0] == 'L' || name[0] == 'C') && Digits(name.substr(1));
}

// A node: a number, the reverse source's, or a coil's inner node (qL3).
bool Node(std::string_view node) {
  return Digits(node) || node == "rev" || (node.size() >= 3 && node.substr(0, 2) == "qL" && Digits(node.substr(2)));
}

// A value as "%.17g" writes a finite double.
bool Value(std::string_view text) {
  const std::string value(text);
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  return !value.empty() && end == value.c_str() + value.size() && std::isfinite(number) &&
         value.find_first_not_of("0123456789.e+-") == std::string::npos;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (size_t start = 0; start <= line.size();) {
    const size_t end = std::min(line.find(' ', start), line.size());
    words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Every line the simulator writes into a deck, and nothing else: its own
// title, sources, options, save and end, and element lines of a name,
// two nodes and a finite number.
bool OfTheDecksOwnForms(const std::string& line) {
  static const std::set<std::string> kFixed = {"* ladder-sim", "V1 1 0 AC 2", "Vrev rev 0 AC 2", ".end",
                                               ".options noopac reltol=1e-9"};
  if (kFixed.count(line)) return true;
  const std::vector<std::string_view> words = Words(line);
  if (words.size() == 4 && words[0] == ".save") {
    const auto saved = [](std::string_view word, std::string_view node) {
      return word.size() > 3 && word.substr(0, 2) == "v(" && word.back() == ')' && word.substr(2, word.size() - 3) == node;
    };
    const std::string_view far = words[3].size() > 3 ? words[3].substr(2, words[3].size() - 3) : "";
    return (saved(words[1], "1") || saved(words[1], "rev")) && saved(words[2], "2") && Digits(far) &&
           saved(words[3], far);
  }
  return words.size() == 4 && ElementName(words[0]) && Node(words[1]) && Node(words[2]) && Value(words[3]);
}

void CheckDeck(const std::vector<std::string>& deck, const char* which) {
  for (const std::string& line : deck) {
    if (!OfTheDecksOwnForms(line)) Fail(std::string(which) + " deck has a line of no form of its own: " + line);
  }
}

}  // namespace

void CheckNetlistDeck(const uint8_t* data, size_t size) {
  if (size > kLongestNetlist) return;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::NetlistInfo netlist;
  try {
    netlist = sim::ParseNetlist(text, "fuzz.cir");
  } catch (const std::runtime_error& refusal) {
    if (std::string_view(refusal.what()).rfind("fuzz.cir", 0) != 0) Fail(std::string("a refusal that names no file: ") + refusal.what());
    return;
  }
  // The part losses at the far ends of what ladder-sim takes.
  const sim::Losses losses[] = {{}, {1e-3, 1e9, 1}, {1e9, 1e-3, 1e12}};
  for (const sim::Losses& loss : losses) {
    CheckDeck(sim::ForwardDeck(netlist, loss), "the forward");
    CheckDeck(sim::ReverseDeck(netlist, loss), "the reverse");
  }
}

}  // namespace ladder::fuzz
