// From a low-pass prototype to the components of a real filter, laid out in
// the order in which the section writers read the value files.
#pragma once

#include <string>
#include <vector>

#include "design/prototype.h"

namespace ladder::design {

enum class FilterClass { kLowPass = 1, kHighPass = 2, kBandPass = 3, kBandStop = 4 };

// One arm of the ladder: a single element or an inductor and a capacitor,
// in series or in parallel.
struct Arm {
  enum class Shape { kInductor, kCapacitor, kSeriesLC, kParallelLC };
  bool series = true;  // in the main line; otherwise from a main-line node to ground
  Shape shape = Shape::kInductor;
  double henry = 0;
  double farad = 0;
};

struct Band {
  double fc = 0;  // low- and high-pass
  double f1 = 0, f2 = 0;  // band-pass and band-stop
};

struct Design {
  FilterClass filterClass = FilterClass::kLowPass;
  int approximationCode = 1;
  bool seriesFirst = false;
  double sourceOhms = 50;
  double loadOhms = 50;
  Band band;
  std::vector<Arm> arms;
  // The value files' lists, in the order the writer takes them.
  std::vector<double> coils;
  std::vector<double> capacitors;
};

// Impedance and frequency scaling, the class transformation, and the lists.
Design Realise(const Prototype& prototype, FilterClass filterClass, const Band& band, double sourceOhms,
               bool seriesFirst, int approximationCode);

// Rebuilds the two lists from the arms, e.g. after rounding the components.
void LayOutLists(Design& design);

const char* ClassWord(FilterClass filterClass);

}  // namespace ladder::design
