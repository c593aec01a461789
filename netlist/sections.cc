#include "netlist/sections.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "netlist/section_templates.h"
#include "runtime/number_text.h"
#include "runtime/stop.h"

namespace ladder {
namespace {

constexpr Location kShortListCheck{unit::kChecks, 0x0003};
constexpr Location kNodeCheck{unit::kChecks, 0x0004};

struct WriterText {
  const char* name;
  const char* noun;
};
constexpr WriterText kWriterTexts[] = {
    {"WriteLadder", "the ladder"},
    {"WriteTrapLadder", "the trap ladder"},
    {"WriteBandPass", "the band-pass ladder"},
    {"WriteTrapBandPass", "the trap band-pass ladder"},
    {"WriteBandStop", "the band-stop ladder"},
    {"WriteTrapBandStop", "the trap band-stop ladder"},
};

std::string Ordinal(size_t n) {
  const size_t lastTwo = n % 100;
  const char* suffix = "th";
  if (lastTwo < 11 || lastTwo > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return FormatInt(static_cast<int32_t>(n)) + suffix;
}

int NodeAt(int8_t offset, int first) { return offset == kGround ? 0 : first + offset; }

[[noreturn]] void StopOnNumberNotShown(int number, const std::string& what, const std::string& element) {
  RunTimeErrorStop(error::kArithmeticOverflow, kNodeCheck, what + " " + FormatInt(number) + " of " + element,
                   "passes " + FormatInt(kLargestNode) + ", the largest number a netlist line can show");
}

// `elementName` makes the element's name only for the message, which almost
// no run shows.
template <typename ElementName>
void CheckShown(int number, const char* what, const ElementName& elementName) {
  if (number > kLargestNode) StopOnNumberNotShown(number, what, elementName());
}

std::string NameOf(char letter, int index) { return std::string(1, letter) + FormatInt(index); }

// Walks the two lists the way the writer's cursors do and records the lines.
class Frame {
 public:
  explicit Frame(const WriterCall& call) : call_(call) {
    cursors_ = {call.list1->first, call.list2->first};
    letters_ = {call.letter1, call.letter2};
    if (call.exchangeLetters) std::swap(letters_[0], letters_[1]);
  }

  // Returns the output node.
  int Run(int entryNode, LineSink& sink) {
    const SectionTemplate& shape = TemplateFor(call_.writer, IsSeriesFirst(call_));
    int node = entryNode;
    int k = 1;
    while (cursors_[0] || cursors_[1]) {
      sink.SectionStart();
      const bool full = WriteSection(shape, sink, k, node);
      sink.SectionEnd();
      for (auto& cursor : cursors_) {
        if (cursor) cursor = cursor->Next;
      }
      k += full ? shape.indexStepFull : shape.indexStepShort;
      node += full ? shape.nodeStepFull : shape.nodeStepShort;
    }
    CheckShown(node, "output node", [] { return std::string("the load resistor R2"); });
    return node;
  }

 private:
  // Returns false when the section's test cut it short.
  bool WriteSection(const SectionTemplate& shape, LineSink& sink, int k, int first) {
    for (const Step& step : shape.steps) {
      switch (step.op) {
        case Op::kLine:
          sink.Line(MakeLine(step, k, first));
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
      const auto element = [letter, index] { return NameOf(letter, index); };
      CheckShown(index, "index", element);
      CheckShown(nodeA, "node", element);
      CheckShown(nodeB, "node", element);
    }
    const ValueNode* cursor = Cursor(step.list);
    if (!cursor) StopOnShortList(step.list, NameOf(letter, index));
    ElementLine line;
    line.value = cursor->Value;
    line.index = static_cast<int16_t>(index);
    line.nodeA = static_cast<int16_t>(nodeA);
    line.nodeB = static_cast<int16_t>(nodeB);
    line.letter = letter;
    return line;
  }

  [[noreturn]] void StopOnShortList(Which list, const std::string& element) {
    const bool first = list == Which::kFirst;
    const ListRole& role = first ? call_.role1 : call_.role2;
    const size_t held = (first ? call_.list1 : call_.list2)->Length();
    RunTimeErrorStop(error::kReadPastEnd, kShortListCheck, role.fileName,
                     std::string(WriterNoun(call_.writer)) + " needs a " + Ordinal(held + 1) + " " +
                         role.noun + " value for " + element + "; the file holds " +
                         FormatInt(static_cast<int32_t>(held)));
  }

  const ValueNode*& Cursor(Which list) { return cursors_[static_cast<int>(list)]; }
  void Advance(Which list) {
    if (const ValueNode*& cursor = Cursor(list)) cursor = cursor->Next;
  }

  const WriterCall& call_;
  std::array<const ValueNode*, 2> cursors_{};
  std::array<char, 2> letters_{};
};

}  // namespace

const char* WriterName(Writer writer) { return kWriterTexts[static_cast<int>(writer)].name; }
const char* WriterNoun(Writer writer) { return kWriterTexts[static_cast<int>(writer)].noun; }

bool IsSeriesFirst(const WriterCall& call) { return call.letter1 == 'L'; }

int WalkSections(const WriterCall& call, int entryNode, LineSink& sink) { return Frame(call).Run(entryNode, sink); }

Ladder PlanSections(const WriterCall& call, int entryNode) {
  class Keeper final : public LineSink {
   public:
    explicit Keeper(Ladder& ladder) : ladder_(ladder) {}
    void Line(const ElementLine& line) override { ladder_.elements.push_back(line); }
    void SectionEnd() override { ladder_.sectionEnds.push_back(static_cast<uint32_t>(ladder_.elements.size())); }

   private:
    Ladder& ladder_;
  };
  Ladder ladder;
  // Every line takes the value under a cursor that moves on before the
  // next line of that list: no more lines than values.
  ladder.elements.reserve(call.list1->Length() + call.list2->Length());
  Keeper keeper(ladder);
  ladder.outputNode = WalkSections(call, entryNode, keeper);
  return ladder;
}

int CheckSections(const WriterCall& call, int entryNode) {
  class Nothing final : public LineSink {
   public:
    void Line(const ElementLine&) override {}
  } nothing;
  return WalkSections(call, entryNode, nothing);
}

}  // namespace ladder
