// The real roots of a polynomial inside a band, every one of them, by
// Descartes' rule of signs with bisection: the sign changes of
// (1+t)^n q((a + b t)/(1 + t)) bound the roots q has between a and b, and
// zero or one change is a proof of none or of exactly one. Each coefficient's
// sign is taken from its bounded value; where a sign cannot be known in the
// digits at hand the result says so (`Isolation::decided`), and the caller
// asks again in more digits.
#pragma once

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

struct Isolation {
  std::vector<RootInterval> roots;  // rising
  bool decided = true;              // every sign the proof rests on was known
};

// A band of the variable x: from `from` to `to`, `to` may be infinity.
struct RootBand {
  double from, to;
};

// The roots of p in the open band, isolated. Intervals narrower than
// `narrowest` (relative to x) are clusters; with `unknownClusters`, a
// stretch whose signs are not known is given as an unresolved cluster
// rather than the isolation given up (the last resort of a caller who has
// no more digits to ask for, and bounds what such a stretch can hold).
template <typename T>
Isolation IsolateRoots(const BoundedPoly<T>& p, RootBand band, double narrowest = 1e-12, bool unknownClusters = false);

// A simple root's interval, narrowed by bisection on the sign of p until it
// is `narrowest` wide (relative) or p's sign is no longer known in it.
template <typename T>
RootInterval NarrowRoot(const BoundedPoly<T>& p, RootInterval root, double narrowest = 1e-15);

// The sign of p at x: +1, -1, or 0 where it is not known.
template <typename T>
int SignAt(const BoundedPoly<T>& p, double x);

extern template Isolation IsolateRoots(const BoundedPoly<double>&, RootBand, double, bool);
extern template Isolation IsolateRoots(const BoundedPoly<DoubleDouble>&, RootBand, double, bool);
extern template Isolation IsolateRoots(const BoundedPoly<VerdictPrecise>&, RootBand, double, bool);
extern template RootInterval NarrowRoot(const BoundedPoly<double>&, RootInterval, double);
extern template RootInterval NarrowRoot(const BoundedPoly<DoubleDouble>&, RootInterval, double);
extern template RootInterval NarrowRoot(const BoundedPoly<VerdictPrecise>&, RootInterval, double);
extern template int SignAt(const BoundedPoly<double>&, double);
extern template int SignAt(const BoundedPoly<DoubleDouble>&, double);
extern template int SignAt(const BoundedPoly<VerdictPrecise>&, double);

}  // namespace ladder::analysis
