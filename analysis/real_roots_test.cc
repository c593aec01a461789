#include "analysis/real_roots.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// What the doubles leave undecided is all that more digits isolate again:
// the doubles' roots outside those stretches and the precise ones inside
// them are every root of the band, each once.
TEST(RealRoots, MoreDigitsIsolateOnlyTheStretchesFewerLeftUndecided) {
  struct Stretched {
    const char* name;
    std::vector<double> roots;
    RootBand band;
  };
  const Stretched cases[] = {
      {"a cluster among plain roots", {0.7, 1, 1 + 1e-14, 3, 4, 5, 6}, {0.5, 6.5}},
      {"two clusters", {1, 1 + 1e-14, 2, 4, 4 + 4e-14}, {0.5, 5}},
      {"a cluster on the way to infinity", {0.5, 3, 3 + 3e-14, 50}, {1, INFINITY}},
  };
  for (const Stretched& c : cases) {
    const Isolation doubles = IsolateRoots(FromRoots<double>(c.roots), c.band, 1e-16);
    ASSERT_FALSE(doubles.decided) << c.name;
    ASSERT_FALSE(doubles.undecided.empty()) << c.name;
    WorkingPrecision digits(60);
    const Isolation precise = IsolateRoots(FromRoots<Precise>(c.roots), c.band, 1e-16, false, &doubles.undecided);
    ASSERT_TRUE(precise.decided) << c.name;
    std::vector<RootInterval> all = doubles.roots;
    all.insert(all.end(), precise.roots.begin(), precise.roots.end());
    for (double r : c.roots) {
      if (!(r > c.band.from && r < c.band.to)) continue;
      int holding = 0;
      for (const RootInterval& i : all) holding += i.simple && i.from <= r && r <= i.to;
      EXPECT_EQ(holding, 1) << c.name << ": root " << r;
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(std::count_if(c.roots.begin(), c.roots.end(), [&](double r) {
                return r > c.band.from && r < c.band.to;
              })))
        << c.name;
  }
}

// In many digits a root is narrowed to the same bracket wherever its
// bracket began (a stretch isolated in fewer digits or more, on one
// platform or another), to the bit.
TEST(RealRoots, ARootNarrowedInManyDigitsEndsInOneBracketFromAnyStart) {
  WorkingPrecision digits(60);
  const BoundedPoly<Precise> p = FromRoots<Precise>({0.3, 1.0 / 3, 2.7});
  const RootInterval starts[] = {{0.32, 0.34, true}, {0.31, 0.5, true}, {1.0 / 3 - 1e-9, 0.4, true},
                                 {0.3125, 0.3359375, true}};
  const RootInterval first = NarrowRoot(p, starts[0], 1e-15);
  EXPECT_TRUE(first.from <= 1.0 / 3 && 1.0 / 3 <= first.to);
  for (const RootInterval& start : starts) {
    const RootInterval narrowed = NarrowRoot(p, start, 1e-15);
    EXPECT_EQ(narrowed.from, first.from) << start.from << " to " << start.to;
    EXPECT_EQ(narrowed.to, first.to) << start.from << " to " << start.to;
  }
}

// A root a hair inside one end of its bracket, nearer than the width it
// is narrowed to (where a chord's point lands on that end): in every
// precision the bracket closes on it, to that width, with the root inside.
constexpr double kNarrowest = 1e-13;

template <typename T>
void CheckRootByAnEnd(double root, RootInterval start) {
  const BoundedPoly<T> p = FromRoots<T>({root, 5});
  const RootInterval narrowed = NarrowRoot(p, start, kNarrowest);
  EXPECT_TRUE(narrowed.from <= root && root <= narrowed.to) << start.from << " to " << start.to;
  EXPECT_LE(narrowed.to - narrowed.from, kNarrowest * narrowed.to) << start.from << " to " << start.to;
}

TEST(RealRoots, ARootByAnEndOfItsBracketIsClosedOnInEveryPrecision) {
  const double root = 1.0 / 3;
  const RootInterval starts[] = {{0.25, root * (1 + 1e-14), true},
                                 {root * (1 - 1e-14), 4, true},
                                 {root * (1 - 3e-14), 0.5, true}};
  WorkingPrecision digits(60);
  for (const RootInterval& start : starts) {
    CheckRootByAnEnd<double>(root, start);
    CheckRootByAnEnd<DoubleDouble>(root, start);
    CheckRootByAnEnd<Precise>(root, start);
  }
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
