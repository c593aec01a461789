// A ladder's trials solved by the walk from its far end that a ladder is
// analysed by hand with: at each node the current on towards the load
// takes the node's shunt current, and the voltage before it the drop across
// the series arm, with the derivatives by ω beside, by products alone. Each
// step adds what it adds: none of the cancellation of a nodal solve from
// the source, which loses the stop band's small output voltage beside the
// large ones. For a study's spread, where every trial is solved at every
// frequency of the sweep: a block of trials at a time, each step of the walk
// one loop over the block, which the compiler runs in vector registers.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "sim/nodal_ladder.h"

namespace ladder::sim {

class TrialWalk {
 public:
  // The trials walked together: their state stays in the first-level cache.
  static constexpr size_t kBlock = 64;

  // The walk of a ladder whose nodes form a chain driven at its first one
  // alone (every ladder `ladder` writes); none for any other network.
  static std::optional<TrialWalk> Of(const NodalLadder& ladder);

  // The trials' values (`elements` to a trial, in the netlist's order)
  // element by element: element e of trial t at e * trials + t.
  static std::vector<double> ByElement(const std::vector<double>& values, size_t elements);

  // Trials `first` to `first + count` (at most kBlock) of those in
  // `byElement` at `hz`: |S21|², |S11|² and the group delay of S21 in
  // seconds into their slots of the three spans, which hold one for every
  // trial; false when a figure of any of them is not finite or a power is 0
  // (the nodal solve then says what they are).
  struct Curves {
    std::span<double> s21Power, s11Power, delay;
  };
  bool At(double hz, const std::vector<double>& byElement, size_t first, size_t count, const Curves& curves) const;

 private:
  // A part of an arm: its kind, its element and its loss per value (as NodalLadder's).
  struct Part {
    char kind;
    int element;
    double lossPerValue;
  };
  // A shunt arm's admittance is its parts' sum; a series arm's impedance
  // that sum's reciprocal, a coil's or resistor's alone taken as it is.
  // Lossless coils and capacitors alone make an arm whose immittance and
  // its slope are imaginary: its step takes under half the products.
  struct Arm {
    std::vector<Part> parts;
    bool imaginary = false;
    bool empty() const { return parts.empty(); }
    size_t size() const { return parts.size(); }
    const Part& operator[](size_t i) const { return parts[i]; }
    auto begin() const { return parts.begin(); }
    auto end() const { return parts.end(); }
  };
  static bool Lossless(const Arm& arm);
  // At's work, and the same built for wider vector registers.
  bool Walk(double hz, const std::vector<double>& byElement, size_t first, size_t count, const Curves& curves) const;
  bool WalkWide(double hz, const std::vector<double>& byElement, size_t first, size_t count, const Curves& curves) const;
  class Block;
  TrialWalk() = default;
  // Node k's shunt arm, and the series arm from node k - 1 to k (none at
  // node 0); the feed from the source to node 0.
  std::vector<Arm> shunt_, series_;
  Arm feed_;
  int output_ = 0, input_ = 0;
  int sourceElement_ = 0, loadElement_ = 0;
};

}  // namespace ladder::sim
