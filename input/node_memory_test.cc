#include "input/node_memory.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "input/read_value_file.h"
#include "tests/testing.h"

namespace ladder {
namespace {

using testing::TempDir;
using testing::ValueFile;
using testing::WriteFile;

void ExpectLinkedBothWays(const ValueList& list) {
  const ValueNode* previous = nullptr;
  for (const ValueNode* node = list.first; node; previous = node, node = node->Next) {
    ASSERT_EQ(node->Prev, previous);
  }
}

// A long file read with its nodes on the heap and again in a huge-page
// region gives the same list, linked both ways. A list that outgrows the
// region's room goes on on the heap, and each list gives back its memory
// the way it took it (the sanitizers' run sees any piece that goes astray).
TEST(NodeMemory, ListsInARegionHoldWhatListsOnTheHeapHold) {
  TempDir dir;
  std::vector<std::string> records;
  for (int i = 0; i < 40000; ++i) {
    char record[32];
    std::snprintf(record, sizeof record, " %d.%07dE-006", 1 + i % 9, i * 251 % 10000000);
    records.push_back(record);
  }
  WriteFile("civk.dat", ValueFile(records));
  ValueList onHeap;
  ReadValueFile(onHeap, "civk.dat");

  PlaceLongListsInHugePages();
  ValueList inRegion;
  ReadValueFile(inRegion, "civk.dat");
  EXPECT_EQ(inRegion.Values(), onHeap.Values());
  ExpectLinkedBothWays(inRegion);

  ExpectNodes(6000);  // room enough is left for these, not for what comes
  const std::vector<Real48> many(100000, kRealTen);
  const ValueList outgrown = ValueList::Of(many);
  EXPECT_EQ(outgrown.Values(), many);
  ExpectLinkedBothWays(outgrown);
}

}  // namespace
}  // namespace ladder
