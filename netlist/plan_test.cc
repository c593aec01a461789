/*
 * Checks what MakePlan decides before a netlist exists: which elements a set of value lists gives,
 * between which nodes, and where the load goes, or which stop it ends in. ExpectLadder and
 * ExpectStop take a table row, build its lists with Lists, run the plan and compare the outcome.
 * Rows use a short form that Expected turns into element lines, and both sides are compared as
 * formatted text. One further test goes past MakePlan and asks ClassOf and SelectWriter directly
 * which writer and first arm the option codes pick.
 */
#include "netlist/plan.h"

#include <gtest/gtest.h>

#include <sstream>

#include "netlist/selection.h"
#include "runtime/number_text.h"
#include "tests/testing.h"

namespace ladder {
namespace {

using testing::StopOf;

// In the tables below, "c3" stands for the third coil value and "k3" for the
// third capacitor value; each is a distinct whole number, so a line that takes
// the wrong value shows.
Real48 Coil(int i) { return RealFromInt(1000 + i); }
// Coil and capacitor values stay apart only up to 1000 coils, since c1001 would equal k1 (2001).
// The ladder tables stay far below that; the very long lists further down are used for numbers and
// stops, not for values.
Real48 Capacitor(int i) { return RealFromInt(2000 + i); }

// Calls value with 1 to count, so the number in a table's "c3" is the value's place in its list,
// counted from 1. A count of 0 gives an empty list.
std::vector<Real48> Numbered(int count, Real48 (*value)(int)) {
  std::vector<Real48> values;
  for (int i = 1; i <= count; ++i) values.push_back(value(i));
  return values;
}

// The options go in as given, with no padding to three, so that cases can leave codes out.
// resistors takes that many from the front of 50, 75 and 99 and must be 0 to 3: with 1 the source
// is there and the load is missing.
ValueLists Lists(int coils, int capacitors, std::vector<int> options, int resistors = 2) {
  ValueLists lists;
  lists.coils = ValueList::Of(Numbered(coils, Coil));
  lists.capacitors = ValueList::Of(Numbered(capacitors, Capacitor));
  std::vector<Real48> codes;
  for (int code : options) codes.push_back(RealFromInt(code));
  lists.options = ValueList::Of(codes);
  const std::vector<Real48> resistances = {RealFromInt(50), RealFromInt(75), RealFromInt(99)};
  lists.resistors = ValueList::Of({resistances.begin(), resistances.begin() + resistors});
  return lists;
}

// "L1 2 3 c1" as an element line.
ElementLine Expected(const std::string& row) {
  // The element's index and the value's number are read separately because they part in the trap
  // ladders: "L2 2 3 c1" gives letter L, index 2, nodes 2 and 3, and the first coil value, 1001.
  std::istringstream in(row);
  std::string name, value;
  ElementLine line;
  in >> name >> line.nodeA >> line.nodeB >> value;
  line.letter = name[0];
  line.index = std::stoi(name.substr(1));
  const int i = std::stoi(value.substr(1));
  // Any prefix but c is taken as a capacitor, so a mistyped row shows as a wrong value, not as an
  // error.
  line.value = value[0] == 'c' ? Coil(i) : Capacitor(i);
  return line;
}

// ExpectLadder passes its expected lines through the same FormatElementLine, so these comparisons
// cover letters, indices, nodes, values and order, but not the layout of a line; the literal text
// in frame_test.cc pins that.
std::vector<std::string> Rows(const Ladder& ladder) {
  std::vector<std::string> rows;
  for (const ElementLine& line : ladder.elements) rows.push_back(FormatElementLine(line));
  return rows;
}

struct LadderCase {
  const char* what;
  std::vector<int> options;  // class, approximation, first arm
  int coils, capacitors;
  std::vector<std::string> lines;
  // Where the load resistor connects, which need not be the highest node in lines: a single
  // shunt-first band-stop pair runs through node 3 to ground, yet its ladder ends at node 2.
  int outputNode;
};

void ExpectLadder(const LadderCase& c) {
  const ValueLists lists = Lists(c.coils, c.capacitors, c.options);
  // The default, kKept, is needed here: with kCheckedOnly MakePlan sets only the ladder's output
  // node, and there would be no elements to compare.
  const Plan plan = MakePlan(lists);
  std::vector<std::string> expected;
  for (const std::string& row : c.lines) expected.push_back(FormatElementLine(Expected(row)));
  EXPECT_EQ(Rows(plan.ladder), expected) << c.what;
  EXPECT_EQ(plan.ladder.outputNode, c.outputNode) << c.what;
  // These are the first two resistances that Lists puts in, so a swap of source and load would
  // show in each ladder case.
  EXPECT_EQ(plan.sourceResistance, RealFromInt(50));
  EXPECT_EQ(plan.loadResistance, RealFromInt(75));
}

// A section is one element of the first arm and one of the other, and the ladder moves on by one
// node. The first arm's list may outlast the other: with 6 coils and 3 capacitors, L4 to L6 run on
// from node 5 to 8. Shunt-first, C4 to C6 all hang at node 5, since only a series element moves
// the ladder on. The high-pass rows have the same shape with coils and capacitors changing places.
TEST(PlanLadder, PlainLowAndHighPass) {
  const LadderCase cases[] = {
      {"frame example", {1, 1, 1}, 2, 1, {"L1 2 3 c1", "C1 3 0 k1", "L2 3 4 c2"}, 4},
      {"series-first, 3 and 2", {1, 1, 1}, 3, 2,
       {"L1 2 3 c1", "C1 3 0 k1", "L2 3 4 c2", "C2 4 0 k2", "L3 4 5 c3"}, 5},
      {"shunt-first, 2 and 3", {1, 1, 0}, 2, 3,
       {"C1 2 0 k1", "L1 2 3 c1", "C2 3 0 k2", "L2 3 4 c2", "C3 4 0 k3"}, 4},
      {"high-pass series-first", {2, 1, 1}, 2, 2, {"C1 2 3 k1", "L1 3 0 c1", "C2 3 4 k2", "L2 4 0 c2"}, 4},
      {"high-pass shunt-first", {2, 2, 0}, 2, 2, {"L1 2 0 c1", "C1 2 3 k1", "L2 3 0 c2", "C2 3 4 k2"}, 4},
      {"both lists empty", {1, 1, 1}, 0, 0, {}, 2},
      {"one series element", {1, 1, 1}, 1, 0, {"L1 2 3 c1"}, 3},
      {"one shunt element", {1, 1, 0}, 0, 1, {"C1 2 0 k1"}, 2},
      {"a chain of series elements", {1, 1, 1}, 6, 3,
       {"L1 2 3 c1", "C1 3 0 k1", "L2 3 4 c2", "C2 4 0 k2", "L3 4 5 c3", "C3 5 0 k3", "L4 5 6 c4",
        "L5 6 7 c5", "L6 7 8 c6"}, 8},
      {"extra shunt elements at one node", {1, 1, 0}, 3, 6,
       {"C1 2 0 k1", "L1 2 3 c1", "C2 3 0 k2", "L2 3 4 c2", "C3 4 0 k3", "L3 4 5 c3", "C4 5 0 k4",
        "C5 5 0 k5", "C6 5 0 k6"}, 5},
  };
  for (const LadderCase& c : cases) ExpectLadder(c);
}

// A section is a single element and then a resonant arm, so indices rise by two per section and
// one list is used twice as fast as the other: in the 5 and 2 case L2 takes c2 but C2 takes k1.
// Series-first, a section also spans two nodes and keeps the odd one for the inside of the trap,
// even when no trap follows. Once the slower list is used up, each second value of the other is
// passed over: of 8 coils, c5 and c7 get lines, c6 and c8 none.
TEST(PlanLadder, TrapLowAndHighPass) {
  const LadderCase cases[] = {
      {"series-first, 5 and 2", {1, 3, 1}, 5, 2,
       {"L1 2 4 c1", "L2 4 3 c2", "C2 3 0 k1", "L3 4 6 c3", "L4 6 5 c4", "C4 5 0 k2", "L5 6 8 c5"}, 8},
      {"shunt-first, 2 and 5", {1, 3, 0}, 2, 5,
       {"C1 2 0 k1", "C2 2 3 k2", "L2 2 3 c1", "C3 3 0 k3", "C4 3 4 k4", "L4 3 4 c2", "C5 4 0 k5"}, 4},
      {"high-pass series-first", {2, 3, 1}, 2, 4,
       {"C1 2 4 k1", "C2 4 3 k2", "L2 3 0 c1", "C3 4 6 k3", "C4 6 5 k4", "L4 5 0 c2"}, 6},
      {"high-pass shunt-first", {2, 3, 0}, 4, 2,
       {"L1 2 0 c1", "L2 2 3 c2", "C2 2 3 k1", "L3 3 0 c3", "L4 3 4 c4", "C4 3 4 k2"}, 4},
      {"both lists empty", {1, 3, 1}, 0, 0, {}, 2},
      {"one series element skips node 3", {1, 3, 1}, 1, 0, {"L1 2 4 c1"}, 4},
      {"one shunt element", {1, 3, 0}, 0, 1, {"C1 2 0 k1"}, 2},
      {"series chain passes every other value", {1, 3, 1}, 3, 0, {"L1 2 4 c1", "L3 4 6 c3"}, 6},
      {"series-first, 8 and 2", {1, 3, 1}, 8, 2,
       {"L1 2 4 c1", "L2 4 3 c2", "C2 3 0 k1", "L3 4 6 c3", "L4 6 5 c4", "C4 5 0 k2", "L5 6 8 c5",
        "L7 8 10 c7"}, 10},
      {"shunt-first, 2 and 8", {1, 3, 0}, 2, 8,
       {"C1 2 0 k1", "C2 2 3 k2", "L2 2 3 c1", "C3 3 0 k3", "C4 3 4 k4", "L4 3 4 c2", "C5 4 0 k5",
        "C7 4 0 k7"}, 4},
  };
  for (const LadderCase& c : cases) ExpectLadder(c);
}

// Each arm is a coil and a capacitor, and a full section has two arms. After the first arm one
// list alone decides whether a second follows: the capacitors when series-first, the coils when
// shunt-first. So 4 coils and 3 capacitors, series-first, give the same six lines as 3 and 3, and
// c4 gets no line. A surplus the other way round would start an arm that it cannot complete, which
// is a stop.
TEST(PlanLadder, BandPass) {
  const std::vector<std::string> series4 = {"L1 2 3 c1", "C1 3 4 k1", "C2 4 0 k2", "L2 4 0 c2",
                                            "L3 4 5 c3", "C3 5 6 k3", "C4 6 0 k4", "L4 6 0 c4"};
  // The odd arms lie across the ladder and leave it at their node, the even ones carry it two
  // nodes on. That is why three pairs end at node 4 and four at node 6, while the series-first
  // ladder ends at 6 for both.
  const std::vector<std::string> shunt4 = {"C1 2 0 k1", "L1 2 0 c1", "L2 2 3 c2", "C2 3 4 k2",
                                           "C3 4 0 k3", "L3 4 0 c3", "L4 4 5 c4", "C4 5 6 k4"};
  // n must not pass lines.size(): the iterator range is not checked.
  const auto first = [](const std::vector<std::string>& lines, size_t n) {
    return std::vector<std::string>(lines.begin(), lines.begin() + n);
  };
  const LadderCase cases[] = {
      {"series-first, 4 and 4", {3, 1, 1}, 4, 4, series4, 6},
      {"series-first, 3 and 3", {3, 1, 1}, 3, 3, first(series4, 6), 6},
      {"series-first, 4 coils and 3 capacitors", {3, 1, 1}, 4, 3, first(series4, 6), 6},
      {"shunt-first, 3 and 3", {3, 1, 0}, 3, 3, first(shunt4, 6), 4},
      {"shunt-first, 4 and 4", {3, 2, 0}, 4, 4, shunt4, 6},
      {"shunt-first, 3 coils and 4 capacitors", {3, 1, 0}, 3, 4, first(shunt4, 6), 4},
      {"series-first, 1 and 1", {3, 1, 1}, 1, 1, first(series4, 2), 4},
      {"series-first, 2 coils and 1 capacitor", {3, 1, 1}, 2, 1, first(series4, 2), 4},
      {"shunt-first, 1 and 1", {3, 1, 0}, 1, 1, first(shunt4, 2), 2},
      {"shunt-first, 1 coil and 2 capacitors", {3, 1, 0}, 1, 2, first(shunt4, 2), 2},
      {"both lists empty", {3, 1, 1}, 0, 0, {}, 2},
  };
  for (const LadderCase& c : cases) ExpectLadder(c);
}

// A full section has three pairs, and the lists are tested only after the first of them. Pair
// counts of 3, 4 and 7 therefore work, while 2 would begin a second pair and then miss the third.
// Series-first, a section spans four nodes and its through path skips the inner ones: the first
// pair runs from 2 by way of 3 to 6, and the other two go from 6 through 4 and 5 to ground.
TEST(PlanLadder, TrapBandPass) {
  const std::vector<std::string> series7 = {
      "L1 2 3 c1",  "C1 3 6 k1",   "L2 6 4 c2",  "C2 4 5 k2",  "C3 5 0 k3",  "L3 5 0 c3",  "L4 6 7 c4",
      "C4 7 10 k4", "L5 10 8 c5",  "C5 8 9 k5",  "C6 9 0 k6",  "L6 9 0 c6",  "L7 10 11 c7", "C7 11 14 k7"};
  // Shunt-first, a section spans only two nodes. Its second and third pairs both bridge them, the
  // second in series through node 3 and the third in parallel, so C3 and L3 share nodes 2 and 4.
  const std::vector<std::string> shunt7 = {
      "C1 2 0 k1", "L1 2 0 c1", "L2 2 3 c2", "C2 3 4 k2", "C3 2 4 k3", "L3 2 4 c3", "C4 4 0 k4",
      "L4 4 0 c4", "L5 4 5 c5", "C5 5 6 k5", "C6 4 6 k6", "L6 4 6 c6", "C7 6 0 k7", "L7 6 0 c7"};
  // Copies the named rows in the order given; a row number must be below lines.size(), as the
  // subscript is not checked.
  const auto pick = [](const std::vector<std::string>& lines, std::initializer_list<size_t> rows) {
    std::vector<std::string> picked;
    for (size_t row : rows) picked.push_back(lines[row]);
    return picked;
  };
  // These are the first eight rows of series7. The fourth pair opens the second section, so it
  // repeats the first pair with the index raised by 3 and the nodes by 4: L1 2 3 becomes L4 6 7.
  const std::vector<std::string> series4 = {"L1 2 3 c1", "C1 3 6 k1", "L2 6 4 c2", "C2 4 5 k2",
                                            "C3 5 0 k3", "L3 5 0 c3", "L4 6 7 c4", "C4 7 10 k4"};
  const LadderCase cases[] = {
      {"series-first, 4 and 4", {3, 3, 1}, 4, 4, series4, 10},
      {"series-first, 3 and 3", {3, 3, 1}, 3, 3, pick(series4, {0, 1, 2, 3, 4, 5}), 6},
      {"shunt-first, 3 and 3", {3, 3, 0}, 3, 3, pick(shunt7, {0, 1, 2, 3, 4, 5}), 4},
      {"series-first, 7 and 7", {3, 3, 1}, 7, 7, series7, 14},
      {"shunt-first, 7 and 7", {3, 3, 0}, 7, 7, shunt7, 6},
      {"series-first, 1 and 1", {3, 3, 1}, 1, 1, {"L1 2 3 c1", "C1 3 6 k1"}, 6},
      {"series-first, 2 coils and 1 capacitor", {3, 3, 1}, 2, 1, {"L1 2 3 c1", "C1 3 6 k1"}, 6},
      {"shunt-first, 1 and 1", {3, 3, 0}, 1, 1, {"C1 2 0 k1", "L1 2 0 c1"}, 2},
      {"shunt-first, 1 coil and 2 capacitors", {3, 3, 0}, 1, 2, {"C1 2 0 k1", "L1 2 0 c1"}, 2},
      {"both lists empty", {3, 3, 0}, 0, 0, {}, 2},
  };
  for (const LadderCase& c : cases) ExpectLadder(c);
  // Shunt-first with 4 and 4: the fourth pair hangs at node 4.
  ExpectLadder({"shunt-first short section", {3, 3, 0}, 4, 4,
                {"C1 2 0 k1", "L1 2 0 c1", "L2 2 3 c2", "C2 3 4 k2", "C3 2 4 k3", "L3 2 4 c3",
                 "C4 4 0 k4", "L4 4 0 c4"}, 4});
}

// The arms are built the other way round from band-pass: a series arm has its coil and capacitor
// side by side, as L1 and C1 both between 2 and 4, and a shunt arm has them in a row through an
// inner node, as L2 from 4 to 3 and C2 from 3 to ground. The rule for unequal lists is the same,
// with one list tested after the first pair.
TEST(PlanLadder, BandStop) {
  const std::vector<std::string> series4 = {"L1 2 4 c1", "C1 2 4 k1", "L2 4 3 c2", "C2 3 0 k2",
                                            "L3 4 6 c3", "C3 4 6 k3", "L4 6 5 c4", "C4 5 0 k4"};
  const std::vector<std::string> shunt4 = {"L1 2 3 c1", "C1 3 0 k1", "L2 2 4 c2", "C2 2 4 k2",
                                           "L3 4 5 c3", "C3 5 0 k3", "L4 4 6 c4", "C4 4 6 k4"};
  const auto first = [](const std::vector<std::string>& lines, size_t n) {
    return std::vector<std::string>(lines.begin(), lines.begin() + n);
  };
  const LadderCase cases[] = {
      {"series-first, 3 and 3", {4, 1, 1}, 3, 3, first(series4, 6), 6},
      {"series-first, 4 and 4", {4, 1, 1}, 4, 4, series4, 6},
      {"shunt-first, 3 and 3", {4, 1, 0}, 3, 3, first(shunt4, 6), 4},
      {"shunt-first, 4 and 4", {4, 2, 0}, 4, 4, shunt4, 6},
      {"series-first, 1 and 1", {4, 1, 1}, 1, 1, first(series4, 2), 4},
      {"series-first, 2 coils and 1 capacitor", {4, 1, 1}, 2, 1, first(series4, 2), 4},
      {"shunt-first, 1 and 1", {4, 1, 0}, 1, 1, first(shunt4, 2), 2},
      {"shunt-first, 1 coil and 2 capacitors", {4, 1, 0}, 1, 2, first(shunt4, 2), 2},
      {"series-first, 4 coils and 3 capacitors", {4, 1, 1}, 4, 3, first(series4, 6), 6},
      {"both lists empty", {4, 1, 1}, 0, 0, {}, 2},
  };
  for (const LadderCase& c : cases) ExpectLadder(c);
}

// Both arrangements move on three nodes per full section, with the two nodes in between inside the
// arms. What differs is a lone pair at the end: series-first it carries the ladder on, shunt-first
// it hangs where the ladder already was. Four pairs so end at node 8 in the one and at node 5 in
// the other, the same node as three pairs.
TEST(PlanLadder, TrapBandStop) {
  const std::vector<std::string> series7 = {
      "L1 2 5 c1", "C1 2 5 k1", "L2 5 3 c2", "C2 5 3 k2", "L3 3 4 c3", "C3 4 0 k3",  "L4 5 8 c4",
      "C4 5 8 k4", "L5 8 6 c5", "C5 8 6 k5", "L6 6 7 c6", "C6 7 0 k6", "L7 8 11 c7", "C7 8 11 k7"};
  const std::vector<std::string> shunt7 = {
      "L1 2 3 c1", "C1 3 0 k1", "L2 2 5 c2", "C2 2 5 k2", "L3 2 4 c3", "C3 4 5 k3", "L4 5 6 c4",
      "C4 6 0 k4", "L5 5 8 c5", "C5 5 8 k5", "L6 5 7 c6", "C6 7 8 k6", "L7 8 9 c7", "C7 9 0 k7"};
  const auto first = [](const std::vector<std::string>& lines, size_t n) {
    return std::vector<std::string>(lines.begin(), lines.begin() + n);
  };
  const LadderCase cases[] = {
      {"series-first, 4 and 4", {4, 3, 1}, 4, 4,
       {"L1 2 5 c1", "C1 2 5 k1", "L2 5 3 c2", "C2 5 3 k2", "L3 3 4 c3", "C3 4 0 k3", "L4 5 8 c4", "C4 5 8 k4"}, 8},
      {"series-first, 3 and 3", {4, 3, 1}, 3, 3, first(series7, 6), 5},
      {"shunt-first, 4 and 4", {4, 3, 0}, 4, 4, first(shunt7, 8), 5},
      {"shunt-first, 3 and 3", {4, 3, 0}, 3, 3, first(shunt7, 6), 5},
      {"series-first, 7 and 7", {4, 3, 1}, 7, 7, series7, 11},
      {"shunt-first, 7 and 7", {4, 3, 0}, 7, 7, shunt7, 8},
      {"series-first, 1 and 1", {4, 3, 1}, 1, 1, {"L1 2 5 c1", "C1 2 5 k1"}, 5},
      {"series-first, 2 coils and 1 capacitor", {4, 3, 1}, 2, 1, {"L1 2 5 c1", "C1 2 5 k1"}, 5},
      {"shunt-first, 1 and 1", {4, 3, 0}, 1, 1, first(shunt7, 2), 2},
      {"shunt-first, 1 coil and 2 capacitors", {4, 3, 0}, 1, 2, first(shunt7, 2), 2},
      {"both lists empty", {4, 3, 0}, 0, 0, {}, 2},
  };
  for (const LadderCase& c : cases) ExpectLadder(c);
}

struct StopCase {
  const char* what;
  std::vector<int> options;
  int coils, capacitors;
  const char* explanation;
  // Last and with a default, so that only the rows about a missing resistor have to give it.
  int resistors = 2;
};

void ExpectStop(const StopCase& c) {
  const ValueLists lists = Lists(c.coils, c.capacitors, c.options, c.resistors);
  const auto stop = StopOf([&] { MakePlan(lists); });
  // The assertion leaves ExpectStop at once if the plan went through, before stop is dereferenced;
  // the caller's loop still goes on to the next row.
  ASSERT_TRUE(stop) << c.what;
  EXPECT_EQ(stop->Explanation(), c.explanation) << c.what;
}

// For each writer and branch, list lengths its sections cannot complete.
TEST(PlanLadder, ShortListsStopBeforeAnythingIsWritten) {
  // The message names the element by its index and the value by its place in the file, and the two
  // can differ. In the shunt-first band-stop case one coil serves L1, the section ends early
  // because no coil is left, and the next section starts at index 3. L3 then asks for the 2nd coil
  // value, since the file ended after its first.
  const StopCase cases[] = {
      {"ladder, series-first", {1, 1, 1}, 1, 2,
       "civk.dat: the ladder needs a 2nd coil value for L2; the file holds 1 (run-time error 100)"},
      {"ladder, shunt-first", {1, 1, 0}, 2, 1,
       "kond.dat: the ladder needs a 2nd capacitor value for C2; the file holds 1 (run-time error 100)"},
      {"high-pass ladder, series-first", {2, 1, 1}, 2, 1,
       "kond.dat: the ladder needs a 2nd capacitor value for C2; the file holds 1 (run-time error 100)"},
      {"trap ladder, series-first", {1, 3, 1}, 1, 1,
       "civk.dat: the trap ladder needs a 2nd coil value for L2; the file holds 1 (run-time error 100)"},
      {"trap ladder, shunt-first", {1, 3, 0}, 1, 1,
       "kond.dat: the trap ladder needs a 2nd capacitor value for C2; the file holds 1 (run-time error 100)"},
      {"high-pass trap ladder, series-first", {2, 3, 1}, 2, 2,
       "kond.dat: the trap ladder needs a 3rd capacitor value for C3; the file holds 2 (run-time error 100)"},
      {"band-pass, series-first, no capacitor", {3, 1, 1}, 1, 0,
       "kond.dat: the band-pass ladder needs a 1st capacitor value for C1; the file holds 0 (run-time error 100)"},
      {"band-pass, shunt-first, no coil", {3, 1, 0}, 0, 1,
       "civk.dat: the band-pass ladder needs a 1st coil value for L1; the file holds 0 (run-time error 100)"},
      {"trap band-pass, series-first, remainder 2", {3, 3, 1}, 2, 2,
       "kond.dat: the trap band-pass ladder needs a 3rd capacitor value for C3; the file holds 2 (run-time error 100)"},
      {"trap band-pass, shunt-first, remainder 2", {3, 3, 0}, 2, 2,
       "kond.dat: the trap band-pass ladder needs a 3rd capacitor value for C3; the file holds 2 (run-time error 100)"},
      {"band-stop, series-first", {4, 1, 1}, 2, 3,
       "civk.dat: the band-stop ladder needs a 3rd coil value for L3; the file holds 2 (run-time error 100)"},
      {"band-stop, shunt-first", {4, 1, 0}, 1, 3,
       "civk.dat: the band-stop ladder needs a 2nd coil value for L3; the file holds 1 (run-time error 100)"},
      {"trap band-stop, series-first, remainder 2", {4, 3, 1}, 2, 2,
       "civk.dat: the trap band-stop ladder needs a 3rd coil value for L3; the file holds 2 (run-time error 100)"},
      {"trap band-stop, shunt-first, remainder 2", {4, 3, 0}, 2, 2,
       "civk.dat: the trap band-stop ladder needs a 3rd coil value for L3; the file holds 2 (run-time error 100)"},
  };
  for (const StopCase& c : cases) ExpectStop(c);
}

// The checks run in the order in which the netlist first needs each thing.
TEST(PlanLadder, MissingOptionsAndResistorsStopInNetlistOrder) {
  // Several rows lack more than one thing, so the text they expect shows which check comes first:
  // R0 before the option codes, and the ladder before R2. A change in the order of MakePlan's
  // steps would make these rows fail.
  const StopCase cases[] = {
      {"no resistor at all, no option either", {}, 0, 0,
       "odp.dat: the source resistor R0 needs resistor value 1 of 2 (source, load); the file holds 0 "
       "(run-time error 100)", 0},
      {"no option", {}, 0, 0,
       "volby.dat: the class code is its 1st value and is missing; the file holds 0 (run-time error 100)"},
      {"class 1 with two codes", {1, 1}, 1, 1,
       "volby.dat: a ladder needs 3 option codes (class, approximation, first arm); the file holds 2 "
       "(run-time error 100)"},
      {"short ladder before a missing load", {1, 1, 1}, 1, 2,
       "civk.dat: the ladder needs a 2nd coil value for L2; the file holds 1 (run-time error 100)", 1},
      {"missing load", {1, 1, 1}, 2, 1,
       "odp.dat: the load resistor R2 needs resistor value 2 of 2 (source, load); the file holds 1 "
       "(run-time error 100)", 1},
  };
  for (const StopCase& c : cases) ExpectStop(c);
}

// The class must equal one of its four codes exactly, or no writer runs. The other two codes have
// no such gap: an approximation that is neither 1 nor 2 gives traps, and a first arm that is not 1
// gives shunt.
TEST(PlanLadder, OptionCodesSelectByExactEquality) {
  // Differs from one by a very small addend, so a comparison that rounds or allows a tolerance
  // would take it for code 1 and fail the three cases that use it.
  const Real48 nearlyOne = RealAdd(kRealOne, Real48::FromFields(false, 129 - 39, 0));
  const auto select = [](std::vector<Real48> codes) {
    ValueLists lists;
    lists.options = ValueList::Of(codes);
    const auto call = SelectWriter(lists, ClassOf(lists.options));
    return call ? std::string(WriterName(call->writer)) + (IsSeriesFirst(*call) ? " series" : " shunt")
                : std::string("none");
  };
  const Real48 one = kRealOne, two = RealFromInt(2), three = RealFromInt(3), four = RealFromInt(4);
  // A class without a writer needs no further codes: this list and the next two hold a single
  // value and still give "none" instead of a stop.
  EXPECT_EQ(select({RealFromInt(5)}), "none");
  EXPECT_EQ(select({kRealZero}), "none");
  // One and a half is neither cut down to class 1 nor rounded up to class 2.
  EXPECT_EQ(select({RealDiv(three, two)}), "none");
  EXPECT_EQ(select({nearlyOne, one, one}), "none");
  EXPECT_EQ(select({one, nearlyOne, one}), "WriteTrapLadder series");
  EXPECT_EQ(select({one, one, nearlyOne}), "WriteLadder shunt");
  EXPECT_EQ(select({one, three, kRealZero}), "WriteTrapLadder shunt");
  // High-pass has no writer of its own; it shares WriteLadder and WriteTrapLadder with low-pass.
  EXPECT_EQ(select({two, two, one}), "WriteLadder series");
  EXPECT_EQ(select({three, one, one}), "WriteBandPass series");
  EXPECT_EQ(select({three, kRealZero, one}), "WriteTrapBandPass series");
  EXPECT_EQ(select({four, two, two}), "WriteBandStop shunt");
  // Codes after the third are ignored.
  EXPECT_EQ(select({four, four, one, one, one}), "WriteTrapBandStop series");
}

// In the plain ladder element n of a series chain ends at node n + 2, so L32766 is the first to
// pass the limit. In the trap case section s, counted from 1, starts at node s + 1 and holds C(2s
// - 1) and C(2s). Section 16384 therefore writes C32767 with the last capacitor value and then
// needs C32768 between nodes 16385 and 16386, where only the index is too large. The 16384 coils
// are needed to get there: without a coil the section would end before that line.
TEST(PlanLadder, NumbersPastTheLargestNodeStopWith215) {
  // 32766 series coils reach node 32768 on their last element.
  ExpectStop({"series chain", {1, 1, 1}, 32766, 0,
              "node 32768 of L32766: passes 32767, the largest number a netlist line can show "
              "(run-time error 215)"});
  // Shunt elements pile up at node 2 and only their index grows.
  ExpectStop({"shunt pile", {1, 1, 0}, 0, 32768,
              "index 32768 of C32768: passes 32767, the largest number a netlist line can show "
              "(run-time error 215)"});
  // A number past the limit in the same line before a missing value wins.
  // In the trap ladder the index grows twice as fast as the node; C32768 would
  // also need a capacitor value the file does not hold.
  ExpectStop({"index before value", {1, 3, 0}, 16384, 32767,
              "index 32768 of C32768: passes 32767, the largest number a netlist line can show "
              "(run-time error 215)"});
  // One coil fewer than in the first case: the last element ends at 32765 + 2 = 32767, which is
  // still allowed.
  const Plan longest = MakePlan(Lists(32765, 0, {1, 1, 1}));
  EXPECT_EQ(longest.ladder.outputNode, 32767);
}

}  // namespace
}  // namespace ladder
