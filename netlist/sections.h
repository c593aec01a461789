// The six section writers. They share one frame: while either list still has
// a value, one section is written from the writer's template for its branch,
// and the index and the node move on by what the template says. Writers
// differ only in their templates.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "input/value_list.h"
#include "netlist/element_line.h"

namespace ladder {

enum class Writer { kLadder, kTrapLadder, kBandPass, kTrapBandPass, kBandStop, kTrapBandStop };

// "WriteLadder", "WriteTrapLadder", ...
const char* WriterName(Writer writer);
// "the ladder", "the trap band-pass ladder", ... for messages.
const char* WriterNoun(Writer writer);

// What a list is to the user: the file it came from and what its values are.
struct ListRole {
  const char* fileName;
  const char* noun;  // "coil", "capacitor"
};

// One call of a writer: the writer interface (two lists, two letters) and
// what the messages need to name the lists.
struct WriterCall {
  Writer writer = Writer::kLadder;
  const ValueList* list1 = nullptr;
  const ValueList* list2 = nullptr;
  ListRole role1{};
  ListRole role2{};
  char letter1 = 'L';
  char letter2 = 'C';
  // The low- and high-pass writers exchange the letters for class code 2;
  // the branch still follows the letter1 they were given.
  bool exchangeLetters = false;
};

// The element lines of every section one after the other, and where each
// section ends: one block of memory however many sections there are.
struct Ladder {
  std::vector<ElementLine> elements;
  std::vector<uint32_t> sectionEnds;  // one past each section's last line
  int outputNode = 0;

  size_t SectionCount() const { return sectionEnds.size(); }
  std::span<const ElementLine> SectionAt(size_t i) const {
    const size_t begin = i == 0 ? 0 : sectionEnds[i - 1];
    return {elements.data() + begin, sectionEnds[i] - begin};
  }
};

inline constexpr int kLargestNode = 32767;

// The frame's lines kept, without touching a file.
Ladder PlanSections(const WriterCall& call, int entryNode);
// The frame's checks alone: the output node, nothing kept.
int CheckSections(const WriterCall& call, int entryNode);

bool IsSeriesFirst(const WriterCall& call);

}  // namespace ladder
