// From a low-pass prototype to the components of a real filter, laid out in
// the order in which the section writers read the value files.
#pragma once

#include <string>
#include <vector>

#include "design/prototype.h"
#include "netlist/option_codes.h"

namespace ladder::design {


// One element of an arm: an inductor, a capacitor, or the pair of an
// inductor and a capacitor in series or in parallel.
struct Component {
  enum class Shape { kInductor, kCapacitor, kSeriesLC, kParallelLC };
  Shape shape = Shape::kInductor;
  double henry = 0;
  double farad = 0;
};

// One arm of the ladder: in the main line (series) or from a main-line node
// to ground (shunt); its components in series or in parallel with each other.
// A plain arm has one component, a trap arm two.
struct Arm {
  bool series = true;
  bool partsInParallel = false;
  std::vector<Component> components;
};

struct Band {
  double fc = 0;          // low- and high-pass
  double f1 = 0, f2 = 0;  // band-pass and band-stop
};

struct Design {
  FilterClass filterClass = FilterClass::kLowPass;
  ApproximationCode approximation = ApproximationCode::kPlain;
  bool seriesFirst = false;
  double sourceOhms = 50;
  double loadOhms = 50;
  Band band;
  std::vector<Arm> arms;
  // The value files' lists, in the order the writer takes them.
  std::vector<double> coils;
  std::vector<double> capacitors;
};

// The low-pass prototype as arms on a 1-ohm, 1-rad/s scale: a component's henry
// or farad holds its normalised value. Inductors come first within an arm,
// the order in which every trap writer takes an arm's values.
std::vector<Arm> PrototypeArms(const Prototype& prototype, bool seriesFirst);

// Impedance and frequency scaling and the class transformation of every component.
Design Realise(const std::vector<Arm>& prototypeArms, double loadOhms, FilterClass filterClass, const Band& band,
               double sourceOhms, FirstArm firstArm, ApproximationCode approximation);

// The load an all-pole prototype asks for: g(n+1) is a resistance after a
// shunt arm and a conductance after a series one.
double LoadOhms(const Prototype& prototype, bool seriesFirst, double sourceOhms);

// Visits every value of the arms in the order the writers take them:
// `visit(value, coil)` for each inductor's henry (the coils' list) and each
// capacitor's farad (the capacitors' list).
template <typename DesignType, typename Visit>
void ForEachListedValue(DesignType& design, Visit&& visit) {
  // Every writer takes its values in arm order, and within a trap arm in
  // component order. (The high-pass writers get the capacitors as their
  // first list, which still puts every value in the file of its kind.)
  for (auto& arm : design.arms) {
    for (auto& component : arm.components) {
      if (component.shape != Component::Shape::kCapacitor) visit(component.henry, true);
      if (component.shape != Component::Shape::kInductor) visit(component.farad, false);
    }
  }
}

// Rebuilds the two lists from the arms, e.g. after rounding the components.
void LayOutLists(Design& design);

const char* ClassWord(FilterClass filterClass);

}  // namespace ladder::design
