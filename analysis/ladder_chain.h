// A two-port model as a chain of arms: each arm in the main line (series)
// or from a main-line node to ground (shunt), each a series-parallel
// combination of the model's elements. Found once for a model, by joining
// elements side by side and end to end until only the chain is left; its
// values can then change (a tolerance study's trials) without another
// search. A network that no such chain describes (a bridge) has none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/two_port_model.h"

namespace ladder::analysis {

struct LadderChain {
  // One node of an arm's combination: an element of the model, or two
  // combinations in series or side by side.
  struct Part {
    enum class Join { kElement, kSeries, kParallel } join;
    int element;      // for kElement: its index in the model
    int first, second;  // for the joins: parts of the same chain
  };
  struct Arm {
    bool series;
    int part;  // its combination's top part
  };
  std::vector<Part> parts;
  std::vector<Arm> arms;  // from the input to the output
  std::vector<ElementKind> kinds;  // each model element's kind
};

// Elements beyond this many are not chained: their exact response would
// need more digits than the verdicts are worth.
inline constexpr size_t kMostChainedElements = 400;

// The chain of `model`; nothing, with `why` said, for a network that is
// no ladder, or one whose input or output is shorted to ground.
std::optional<LadderChain> ChainOf(const TwoPortModel& model, std::string& why);

}  // namespace ladder::analysis
