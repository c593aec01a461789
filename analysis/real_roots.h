// The real roots of a polynomial inside a band, every one of them, by
// Descartes' rule of signs with bisection: the sign changes of
// (1+t)^n q((a + b t)/(1 + t)) bound the roots q has between a and b, and
// zero or one change is a proof of none or of exactly one. Each coefficient's
// sign is taken from its bounded value; where a sign cannot be known in the
// digits at hand the result says so (`Isolation::decided`), and the caller
// asks again in more digits.
#pragma once

#include <functional>
#include <vector>

#include "analysis/bounded.h"

namespace ladder::analysis {

// A stretch of the band on the polynomial's own variable: it holds exactly
// one root (simple), or it is too narrow to split further and holds an odd
// or even number of them (a cluster: a multiple root, or roots closer than
// the doubles can part).
struct RootInterval {
  double from, to;
  bool simple;
  bool unresolved = false;  // a cluster whose signs were not known: taken only as a last resort
};

// A stretch of a band on the band's own variable u in [0, 1] (the band's
// ends at 0 and 1), and how many halvings made it.
struct BandStretch {
  double from, to;
  int depth;
};

struct Isolation {
  std::vector<RootInterval> roots;  // rising
  bool decided = true;              // every sign the proof rests on was known
  // Where it was not: the stretches to isolate again in more digits (the
  // roots above lie outside them). Empty where the isolation gave up
  // altogether: then the whole band is to be isolated again.
  std::vector<BandStretch> undecided;
  bool stopped = false;  // the caller's own test of a root ended it
};

// Told of each simple root as the isolation finds it (rising, within each
// stretch it is given); false ends the isolation there.
using RootFound = std::function<bool(const RootInterval&)>;

// A band of the variable x: from `from` to `to`, `to` may be infinity.
struct RootBand {
  double from, to;
};

// The point of the band at u of its own variable: from + (to - from) u on
// a finite band, from + max(from, 1) u / (1 - u) on one that reaches
// infinity.
double PointOfBand(RootBand band, double u);

// The roots of p in the open band, isolated; given `within`, only those
// inside these stretches of it (undecided ones of an isolation of the same
// band in fewer digits). Intervals narrower than `narrowest` (relative to
// x) are clusters; with `unknownClusters`, a stretch whose signs are not
// known is given as an unresolved cluster rather than left undecided (the
// last resort of a caller who has no more digits to ask for, and bounds
// what such a stretch can hold). Given `found`, the simple roots go to it
// rather than into the result.
template <typename T>
Isolation IsolateRoots(const BoundedPoly<T>& p, RootBand band, double narrowest = 1e-12, bool unknownClusters = false,
                       const std::vector<BandStretch>* within = nullptr, const RootFound& found = {});

// A simple root's interval, narrowed on the signs of p (chords, halvings) until it
// is `narrowest` wide (relative) or p's sign is no longer known in it.
template <typename T>
RootInterval NarrowRoot(const BoundedPoly<T>& p, RootInterval root, double narrowest = 1e-15);

// The sign of p at x: +1, -1, or 0 where it is not known.
template <typename T>
int SignAt(const BoundedPoly<T>& p, double x);

extern template Isolation IsolateRoots(const BoundedPoly<double>&, RootBand, double, bool,
                                       const std::vector<BandStretch>*, const RootFound&);
extern template Isolation IsolateRoots(const BoundedPoly<DoubleDouble>&, RootBand, double, bool,
                                       const std::vector<BandStretch>*, const RootFound&);
extern template Isolation IsolateRoots(const BoundedPoly<VerdictPrecise>&, RootBand, double, bool,
                                       const std::vector<BandStretch>*, const RootFound&);
extern template RootInterval NarrowRoot(const BoundedPoly<double>&, RootInterval, double);
extern template RootInterval NarrowRoot(const BoundedPoly<DoubleDouble>&, RootInterval, double);
extern template RootInterval NarrowRoot(const BoundedPoly<VerdictPrecise>&, RootInterval, double);
extern template int SignAt(const BoundedPoly<double>&, double);
extern template int SignAt(const BoundedPoly<DoubleDouble>&, double);
extern template int SignAt(const BoundedPoly<VerdictPrecise>&, double);

}  // namespace ladder::analysis
