#include "analysis/real_roots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ladder::analysis {
namespace {

// prod (x - r) over the roots, made in T from exact doubles.
template <typename T>
BoundedPoly<T> FromRoots(const std::vector<double>& roots, double lead = 1) {
  BoundedPoly<T> p{Bounded<T>(T(lead))};
  for (double r : roots) p = Multiply(p, BoundedPoly<T>{Bounded<T>(T(-r)), Bounded<T>(T(1))});
  return p;
}

struct Case {
  const char* name;
  std::vector<double> roots;   // each root, repeated by its multiplicity
  RootBand band;
  std::vector<double> inside;  // the distinct roots inside the band
  bool beyondDoubles = false;  // doubles may say they cannot tell
};

const Case kCases[] = {
    {"simple", {0.5, 2, 3, 7}, {1, 5}, {2, 3}},
    {"every root of a wide band", {0.1, 0.2, 0.4, 0.8, 1.6, 3.2}, {0, 10}, {0.1, 0.2, 0.4, 0.8, 1.6, 3.2}},
    {"to infinity", {1, 100, 1e4, 1e6}, {50, INFINITY}, {100, 1e4, 1e6}},
    {"clustered", {1, 1 + 1e-7, 1 + 2e-7, 5}, {0.5, 2}, {1, 1 + 1e-7, 1 + 2e-7}, true},
    {"none inside", {1, 2}, {3, 4}, {}},
    {"a triple root", {2, 2, 2, 0.5}, {1, 3}, {2}, true},
};

template <typename T>
void CheckCase(const Case& c, bool mayBeUndecided) {
  const BoundedPoly<T> p = FromRoots<T>(c.roots);
  const Isolation isolation = IsolateRoots(p, c.band, 1e-12);
  if (!isolation.decided) {
    EXPECT_TRUE(mayBeUndecided) << c.name;
    return;
  }
  // Every root inside lies in one interval; every simple interval holds
  // exactly one; no interval holds none.
  for (double r : c.inside) {
    int holding = 0;
    for (const RootInterval& i : isolation.roots) holding += i.from <= r && r <= i.to;
    EXPECT_EQ(holding, 1) << c.name << ": root " << r;
  }
  for (const RootInterval& i : isolation.roots) {
    int held = 0;
    for (double r : c.inside) held += i.from <= r && r <= i.to;
    EXPECT_GE(held, 1) << c.name << ": [" << i.from << ", " << i.to << "]";
    if (i.simple) {
      EXPECT_EQ(held, 1) << c.name;
      const RootInterval narrowed = NarrowRoot(p, i, 1e-15);
      for (double r : c.inside) {
        if (!(i.from <= r && r <= i.to)) continue;
        EXPECT_TRUE(narrowed.from <= r && r <= narrowed.to) << c.name << ": " << r;
        EXPECT_LE(narrowed.to - narrowed.from, 1e-12 * r) << c.name << ": " << r;
      }
    }
  }
}

TEST(RealRoots, EveryRootInsideIsIsolatedInDoubles) {
  for (const Case& c : kCases) CheckCase<double>(c, c.beyondDoubles);
}

TEST(RealRoots, EveryRootInsideIsIsolatedInMoreDigits) {
  WorkingPrecision digits(60);
  for (const Case& c : kCases) CheckCase<Precise>(c, false);
}

TEST(RealRoots, AClusterDoublesCannotPartIsLeftUndecidedNotGuessed) {
  // Roots 1e-14 apart: inside one double's rounding of the coefficients of
  // a degree-6 polynomial. The doubles either part them or say they cannot.
  const std::vector<double> roots = {1, 1 + 1e-14, 3, 4, 5, 6};
  const Isolation inDoubles = IsolateRoots(FromRoots<double>(roots), {0.5, 2}, 1e-16);
  bool both = false;
  for (const RootInterval& i : inDoubles.roots) both = both || (!i.simple && i.from <= 1 && 1 + 1e-14 <= i.to);
  EXPECT_TRUE(!inDoubles.decided || both || inDoubles.roots.size() == 2);
  WorkingPrecision digits(60);
  const Isolation precise = IsolateRoots(FromRoots<Precise>(roots), {0.5, 2}, 1e-16);
  ASSERT_TRUE(precise.decided);
  ASSERT_EQ(precise.roots.size(), 2u);
  EXPECT_TRUE(precise.roots[0].simple && precise.roots[1].simple);
  EXPECT_LT(precise.roots[0].to, precise.roots[1].to);
}

TEST(RealRoots, ComplexRootsNearTheAxisAreNoRealRoots) {
  // (x^2 - 2x + 1 + 1e-6) (x - 3): a pair 1e-3 off the axis at 1.
  BoundedPoly<double> p = Multiply(BoundedPoly<double>{Bounded<double>(1 + 1e-6), Bounded<double>(-2), Bounded<double>(1)},
                                   BoundedPoly<double>{Bounded<double>(-3), Bounded<double>(1)});
  const Isolation isolation = IsolateRoots(p, {0, 10});
  ASSERT_TRUE(isolation.decided);
  ASSERT_EQ(isolation.roots.size(), 1u);
  EXPECT_TRUE(isolation.roots[0].simple);
  EXPECT_NEAR(NarrowRoot(p, isolation.roots[0]).from, 3, 1e-13);
}

}  // namespace
}  // namespace ladder::analysis
