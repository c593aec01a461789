// The frame the six writers share, walked for whatever takes its lines: the
// plan that checks or keeps them, the netlist that writes them. A template,
// so that each taker's work is compiled into the walk itself: the bulk of a
// long ladder's run is this loop.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <utility>

#include "netlist/section_templates.h"
#include "netlist/sections.h"

namespace ladder {

// What the frame hands its lines to, section by section.
template <typename Sink>
concept LineSink = requires(Sink sink, const ElementLine& line) {
  sink.SectionStart();
  sink.Line(line);
  sink.SectionEnd();
};

namespace walk_detail {

// The stops, out of line: almost no run makes one.
[[noreturn]] void StopOnLineNumber(char letter, int index, int nodeA, int nodeB);
[[noreturn]] void StopOnOutputNode(int node);
[[noreturn]] void StopOnShortList(const WriterCall& call, Which list, char letter, int index);

inline int NodeAt(int8_t offset, int first) { return offset == kGround ? 0 : first + offset; }

// Walks the two lists the way the writer's cursors do.
template <LineSink Sink>
class Frame {
 public:
  Frame(const WriterCall& call, Sink& sink) : call_(call), sink_(sink) {
    cursors_ = {call.list1->first, call.list2->first};
    letters_ = {call.letter1, call.letter2};
    if (call.exchangeLetters) std::swap(letters_[0], letters_[1]);
  }

  // Returns the output node.
  int Run(int entryNode) {
    const SectionTemplate& shape = TemplateFor(call_.writer, IsSeriesFirst(call_));
    int node = entryNode;
    int k = 1;
    while (cursors_[0] || cursors_[1]) {
      sink_.SectionStart();
      const bool full = WriteSection(shape, k, node);
      sink_.SectionEnd();
      for (auto& cursor : cursors_) {
        if (cursor) cursor = cursor->Next;
      }
      k += full ? shape.indexStepFull : shape.indexStepShort;
      node += full ? shape.nodeStepFull : shape.nodeStepShort;
    }
    if (node > kLargestNode) StopOnOutputNode(node);
    return node;
  }

 private:
  // Returns false when the section's test cut it short.
  bool WriteSection(const SectionTemplate& shape, int k, int first) {
    for (const Step& step : shape.steps) {
      switch (step.op) {
        case Op::kLine:
          sink_.Line(MakeLine(step, k, first));
          break;
        case Op::kMove:
          Advance(step.list);
          break;
        case Op::kMoveBoth:
          Advance(Which::kFirst);
          Advance(Which::kSecond);
          break;
        case Op::kTest:
          if (!Cursor(step.list)) return false;
          break;
      }
    }
    return true;
  }

  ElementLine MakeLine(const Step& step, int k, int first) {
    const char letter = letters_[static_cast<int>(step.letter)];
    const int index = k + step.index, nodeA = NodeAt(step.nodeA, first), nodeB = NodeAt(step.nodeB, first);
    // One test on the way of every line; which number it was, out of line.
    if (std::max({index, nodeA, nodeB}) > kLargestNode) [[unlikely]] {
      StopOnLineNumber(letter, index, nodeA, nodeB);
    }
    const ValueNode* cursor = Cursor(step.list);
    if (!cursor) [[unlikely]] {
      StopOnShortList(call_, step.list, letter, index);
    }
    ElementLine line;
    line.value = cursor->Value;
    line.index = static_cast<int16_t>(index);
    line.nodeA = static_cast<int16_t>(nodeA);
    line.nodeB = static_cast<int16_t>(nodeB);
    line.letter = letter;
    return line;
  }

  const ValueNode*& Cursor(Which list) { return cursors_[static_cast<int>(list)]; }
  void Advance(Which list) {
    if (const ValueNode*& cursor = Cursor(list)) cursor = cursor->Next;
  }

  const WriterCall& call_;
  Sink& sink_;
  std::array<const ValueNode*, 2> cursors_{};
  std::array<char, 2> letters_{};
};

}  // namespace walk_detail

// Runs the frame, handing each line to `sink`; returns the output node. A
// line that needs a value from an exhausted list stops with 100; an index
// or node above 32767 (the output node included) with 215, whichever comes
// first in line order.
template <LineSink Sink>
int WalkSections(const WriterCall& call, int entryNode, Sink& sink) {
  return walk_detail::Frame<Sink>(call, sink).Run(entryNode);
}

}  // namespace ladder
