#include "fuzz/netlist_oracle.h"

#include <cmath>
#include <cstdlib>
#include <regex>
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

// Every line the simulator writes into a deck, and nothing else: its own
// title and sources, element lines of a letter, a number, integer (or its
// own) nodes and a number, the save and the end.
const std::regex& DeckLine() {
  static const std::regex line(
      R"(\* ladder-sim|V1 1 0 AC 2|Vrev rev 0 AC 2|\.end|\.options noopac reltol=1e-9|\.save v\((1|rev)\) v\(2\) v\([0-9]+\))"
      R"(|(R[LC]?[0-9]+|Rrev) ([0-9]+|rev|q[LC][0-9]+) ([0-9]+|rev|q[LC][0-9]+) (-?[0-9][0-9.]*(e[-+][0-9]+)?))"
      R"(|([LC][0-9]+) ([0-9]+|q[LC][0-9]+) ([0-9]+|q[LC][0-9]+) (-?[0-9][0-9.]*(e[-+][0-9]+)?))");
  return line;
}

void CheckDeck(const std::vector<std::string>& deck, const char* which) {
  for (const std::string& line : deck) {
    if (!std::regex_match(line, DeckLine())) Fail(std::string(which) + " deck has a line of no form of its own: " + line);
    const size_t value = line.find_last_of(' ');
    if (line[0] != '.' && line[0] != '*' && line[0] != 'V' &&
        !std::isfinite(std::strtod(line.c_str() + value + 1, nullptr))) {
      Fail(std::string(which) + " deck has a value that is no number: " + line);
    }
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
