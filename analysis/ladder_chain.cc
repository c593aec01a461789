/*
 * Reduces a network of two-ended parts to a chain of series and shunt arms from input to output,
 * or says why it cannot. ChainOf builds a Network, which merges nodes joined by wires and makes an
 * edge of each part left, then Reduce joins edges until nothing changes, and Arms walks what
 * remains from the input. Each join is appended to the chain's parts and names its two members by
 * index, so members come before the join that uses them.
 */
#include "analysis/ladder_chain.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace ladder::analysis {
namespace {

struct Edge {
  int a, b;
  int part;
  bool alive = true;
};

class Network {
 public:
  explicit Network(const TwoPortModel& model, LadderChain& chain) : chain_(chain) {
    // A coil of 0 H or a resistor of 0 ohm is a wire: its ends are one
    // node. A capacitor of 0 F is an open: no part at all.
    std::map<int, int> joined;
    // Links always lead from a higher node to a lower one, so the walk ends. Wires 3-4 and then
    // 4-2 give 4 to 3 and 3 to 2, and root(4) is 2.
    const auto root = [&joined](int node) {
      for (auto it = joined.find(node); it != joined.end(); it = joined.find(node)) node = it->second;
      return node;
    };
    for (const Element& e : model.elements) {
      if (e.value == 0 && e.kind != ElementKind::kCapacitor) {
        const int a = root(e.a), b = root(e.b);
        if (a != b) joined[std::max(a, b)] = std::min(a, b);
      }
    }
    for (size_t i = 0; i < model.elements.size(); ++i) {
      const Element& e = model.elements[i];
      // Pushed before zero values are skipped, so kinds keeps the model's element order while
      // parts may be shorter.
      chain_.kinds.push_back(e.kind);
      if (e.value == 0) continue;
      chain_.parts.push_back({LadderChain::Part::Join::kElement, static_cast<int>(i), -1, -1});
      edges_.push_back({root(e.a), root(e.b), static_cast<int>(chain_.parts.size()) - 1});
    }
    ground_ = root(0);
    input_ = root(model.inputNode);
    output_ = root(model.outputNode);
  }

  // Joins side by side and end to end until nothing more joins.
  void Reduce() {
    // Self-loops must go first: JoinSeriesOrDrop would list such an edge twice at its node and
    // join the part with itself. Every successful step kills at least one edge, so the loop ends.
    while (DropSelfLoops() || JoinParallel() || JoinSeriesOrDrop()) {
    }
  }

  std::optional<std::vector<LadderChain::Arm>> Arms(std::string& why) const {
    if (input_ == ground_ || output_ == ground_) {
      why = "its input or its output is joined to ground by a wire";
      return std::nullopt;
    }
    std::vector<LadderChain::Arm> arms;
    std::set<int> used;
    int node = input_;
    std::set<int> visited;
    while (true) {
      visited.insert(node);
      std::vector<int> onward;
      for (size_t i = 0; i < edges_.size(); ++i) {
        const Edge& e = edges_[i];
        if (!e.alive || (e.a != node && e.b != node)) continue;
        const int other = e.a == node ? e.b : e.a;
        // A shunt arm is recorded before the series arm leaving the same node, so arms run from
        // input to output.
        if (other == ground_) {
          arms.push_back({false, e.part});
          used.insert(static_cast<int>(i));
        } else if (used.count(static_cast<int>(i)) == 0) {
          onward.push_back(static_cast<int>(i));
        }
      }
      if (node == output_) {
        if (!onward.empty()) break;  // the chain goes on past the output: no two-port ladder
        // An alive edge the walk never took is a part outside the chain.
        if (used.size() != AliveEdges()) break;
        return arms;
      }
      // None onward is a dead end short of the output; two or more is a branch, as in a bridge
      // with 2-3 and 2-4 at input 2.
      if (onward.size() != 1) break;
      const Edge& next = edges_[static_cast<size_t>(onward[0])];
      used.insert(onward[0]);
      arms.push_back({true, next.part});
      node = next.a == node ? next.b : next.a;
      if (visited.count(node)) break;
    }
    why = "it is no ladder of series and shunt arms between its input and output (a bridge, or a part beside the chain)";
    return std::nullopt;
  }

 private:
  // These nodes must survive reduction, since Arms starts, ends or recognises shunts by them.
  bool Terminal(int node) const { return node == ground_ || node == input_ || node == output_; }

  size_t AliveEdges() const {
    return static_cast<size_t>(std::count_if(edges_.begin(), edges_.end(), [](const Edge& e) { return e.alive; }));
  }

  int Join(LadderChain::Part::Join join, int first, int second) {
    chain_.parts.push_back({join, -1, first, second});
    return static_cast<int>(chain_.parts.size()) - 1;
  }

  bool DropSelfLoops() {
    bool dropped = false;
    for (Edge& e : edges_) {
      if (e.alive && e.a == e.b) e.alive = false, dropped = true;
    }
    return dropped;
  }

  bool JoinParallel() {
    std::map<std::pair<int, int>, size_t> first;
    bool joined = false;
    for (size_t i = 0; i < edges_.size(); ++i) {
      Edge& e = edges_[i];
      if (!e.alive) continue;
      // The ordered pair makes 2-5 and 5-2 one key. Parts 0, 1 and 2 side by side become 3 = (0,
      // 1), then 4 = (3, 2).
      const auto [it, isNew] = first.try_emplace(std::minmax(e.a, e.b), i);
      if (isNew) continue;
      Edge& kept = edges_[it->second];
      kept.part = Join(LadderChain::Part::Join::kParallel, kept.part, e.part);
      e.alive = false;
      joined = true;
    }
    return joined;
  }

  // A node of no terminal's with two parts is where they meet in series;
  // with one, a part that carries no current.
  bool JoinSeriesOrDrop() {
    std::map<int, std::vector<size_t>> at;
    for (size_t i = 0; i < edges_.size(); ++i) {
      if (!edges_[i].alive) continue;
      at[edges_[i].a].push_back(i);
      at[edges_[i].b].push_back(i);
    }
    for (const auto& [node, incident] : at) {
      if (Terminal(node)) continue;
      if (incident.size() == 1) {
        edges_[incident[0]].alive = false;
        // Returns after a single change because the incidence lists in at no longer match the
        // edges.
        return true;
      }
      if (incident.size() == 2) {
        Edge& first = edges_[incident[0]];
        Edge& second = edges_[incident[1]];
        const int a = first.a == node ? first.b : first.a;
        const int b = second.a == node ? second.b : second.a;
        first = {a, b, Join(LadderChain::Part::Join::kSeries, first.part, second.part)};
        second.alive = false;
        return true;
      }
    }
    return false;
  }

  LadderChain& chain_;
  std::vector<Edge> edges_;
  int ground_ = 0, input_ = 0, output_ = 0;
};

}  // namespace

std::optional<LadderChain> ChainOf(const TwoPortModel& model, std::string& why) {
  if (model.elements.size() > kMostChainedElements) {
    why = "it has more than " + std::to_string(kMostChainedElements) + " elements";
    return std::nullopt;
  }
  LadderChain chain;
  Network network(model, chain);
  network.Reduce();
  std::optional<std::vector<LadderChain::Arm>> arms = network.Arms(why);
  if (!arms) return std::nullopt;
  chain.arms = std::move(*arms);
  return chain;
}

}  // namespace ladder::analysis
