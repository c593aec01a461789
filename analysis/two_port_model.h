// A ladder as the analysis sees it: a two-port of resistors, coils and
// capacitors on integer nodes (0 is ground), driven from its input node
// through the source resistance and loaded at its output node; the source
// and load resistors are found once, where the model is made, and are not
// among its elements. Made from the designer's plan or from a parsed
// netlist, it is what every response and verdict of the tools is taken of.
#pragma once

#include <vector>

#include "netlist/plan.h"

namespace ladder::analysis {

enum class ElementKind { kResistor, kInductor, kCapacitor };

struct Element {
  ElementKind kind;
  int a, b;      // nodes, 0 is ground
  double value;  // ohm, henry or farad
};

struct TwoPortModel {
  std::vector<Element> elements;  // R0 and R2 not among them
  int inputNode = kLadderInputNode;
  int outputNode = kLadderInputNode;
  double sourceOhms = 0, loadOhms = 0;
};

// The losses of real parts, as ladder-sim takes them: every coil gets the
// series resistance, every capacitor the parallel conductance, of its Q at
// `hz` (a Q of 0: lossless), fixed resistances whatever the frequency.
struct PartQ {
  double coil = 0, capacitor = 0;
  double hz = 0;
  bool Any() const { return coil > 0 || capacitor > 0; }
};

// The ladder of a plan, its values the 6-byte reals the netlist holds.
TwoPortModel ModelOfPlan(const Plan& plan);

// The exact value of a 6-byte real (its 40-bit significand fits a double).
double ExactDouble(Real48 x);

}  // namespace ladder::analysis
