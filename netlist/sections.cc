#include "netlist/sections.h"

#include <string>

#include "netlist/section_walk.h"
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

std::string NameOf(char letter, int index) { return std::string(1, letter) + FormatInt(index); }

[[noreturn]] void StopOnNumberNotShown(int number, const std::string& what, const std::string& element) {
  RunTimeErrorStop(error::kArithmeticOverflow, kNodeCheck, what + " " + FormatInt(number) + " of " + element,
                   "passes " + FormatInt(kLargestNode) + ", the largest number a netlist line can show");
}

}  // namespace

namespace walk_detail {

void StopOnLineNumber(char letter, int index, int nodeA, int nodeB) {
  const std::string element = NameOf(letter, index);
  if (index > kLargestNode) StopOnNumberNotShown(index, "index", element);
  if (nodeA > kLargestNode) StopOnNumberNotShown(nodeA, "node", element);
  StopOnNumberNotShown(nodeB, "node", element);
}

void StopOnOutputNode(int node) { StopOnNumberNotShown(node, "output node", "the load resistor R2"); }

void StopOnShortList(const WriterCall& call, Which list, char letter, int index) {
  const bool first = list == Which::kFirst;
  const ListRole& role = first ? call.role1 : call.role2;
  const size_t held = (first ? call.list1 : call.list2)->Length();
  RunTimeErrorStop(error::kReadPastEnd, kShortListCheck, role.fileName,
                   std::string(WriterNoun(call.writer)) + " needs a " + Ordinal(held + 1) + " " + role.noun +
                       " value for " + NameOf(letter, index) + "; the file holds " +
                       FormatInt(static_cast<int32_t>(held)));
}

}  // namespace walk_detail

const char* WriterName(Writer writer) { return kWriterTexts[static_cast<int>(writer)].name; }
const char* WriterNoun(Writer writer) { return kWriterTexts[static_cast<int>(writer)].noun; }

bool IsSeriesFirst(const WriterCall& call) { return call.letter1 == 'L'; }

Ladder PlanSections(const WriterCall& call, int entryNode) {
  struct Keeper {
    Ladder& ladder;
    void SectionStart() {}
    void Line(const ElementLine& line) { ladder.elements.push_back(line); }
    void SectionEnd() { ladder.sectionEnds.push_back(static_cast<uint32_t>(ladder.elements.size())); }
  };
  Ladder ladder;
  // Every line takes the value under a cursor that moves on before the
  // next line of that list: no more lines than values.
  ladder.elements.reserve(call.list1->Length() + call.list2->Length());
  Keeper keeper{ladder};
  ladder.outputNode = WalkSections(call, entryNode, keeper);
  return ladder;
}

int CheckSections(const WriterCall& call, int entryNode) {
  struct Nothing {
    void SectionStart() {}
    void Line(const ElementLine&) {}
    void SectionEnd() {}
  } nothing;
  return WalkSections(call, entryNode, nothing);
}

}  // namespace ladder
