#include "netlist/frame.h"

#include <string>

#include "netlist/section_walk.h"
#include "runtime/number_text.h"

namespace ladder {
namespace {

constexpr Location kHeadCheck{unit::kNetlist, 0x0001};
constexpr Location kSectionCheck{unit::kNetlist, 0x0002};
constexpr Location kTailCheck{unit::kNetlist, 0x0003};

// A netlist line is one statement: its text, the line end, one check.
void WriteLine(BufferedTextFile& netlist, const std::string& text, Location where) {
  WriteText(netlist, text);
  WriteLineEnd(netlist);
  CheckIo(where);
}

void WriteHead(const Plan& plan, BufferedTextFile& netlist, Replacement replacement) {
  BindFile(netlist, kNetlistFile);
  netlist.replacement = replacement;
  CreateText(netlist);
  CheckIo(kHeadCheck);
  WriteLine(netlist, "Dolni propust", kHeadCheck);
  WriteLine(netlist, "Vcc 1 0 AC 2 sin(0.01 0.002 1.5MEG)", kHeadCheck);
  WriteLine(netlist, "R0 1 2" + FormatReal(plan.sourceResistance), kHeadCheck);
  CloseText(netlist);
  CheckIo(kHeadCheck);
}

// Each section is a block of its own: reopened, its lines, closed.
class SectionWriter {
 public:
  explicit SectionWriter(BufferedTextFile& netlist) : netlist_(netlist) {}

  void SectionStart() {
    AppendText(netlist_);
    CheckIo(kSectionCheck);
  }
  // Each element line is made with its line end and written as one
  // statement, as WriteLine does: the bulk of the netlist makes no strings,
  // and is made straight in the file's buffer wherever it fits there.
  void Line(const ElementLine& line) {
    constexpr size_t kLongest = kLongestElementLine + 2;
    const auto make = [&line](char* out) {
      const size_t length = FormatElementLineInto(line, out);
      out[length] = '\r';
      out[length + 1] = '\n';
      return length + 2;
    };
    if (char* room = RoomFor(netlist_, kLongest)) {
      TextMade(netlist_, make(room));
    } else {
      char text[kLongest];
      WriteText(netlist_, std::string_view(text, make(text)));
    }
    CheckIo(kSectionCheck);
  }
  void SectionEnd() {
    CloseText(netlist_);
    CheckIo(kSectionCheck);
  }

 private:
  BufferedTextFile& netlist_;
};

void WriteTail(const Plan& plan, BufferedTextFile& netlist) {
  const std::string output = FormatInt(plan.ladder.outputNode);
  AppendText(netlist);
  CheckIo(kTailCheck);
  WriteLine(netlist, "R2 " + output + " 0 " + FormatReal(plan.loadResistance), kTailCheck);
  WriteLine(netlist, ".op", kTailCheck);
  WriteLine(netlist, ".ac dec 400 5 100meg", kTailCheck);
  WriteLine(netlist, ".plot ac -20*log10(V(1)/V(" + output + "))", kTailCheck);
  WriteLine(netlist, ".probe", kTailCheck);
  WriteLine(netlist, ".end", kTailCheck);
  CloseText(netlist);
  CheckIo(kTailCheck);
}

}  // namespace

void WriteNetlist(const Plan& plan, BufferedTextFile& netlist, Replacement replacement) {
  WriteHead(plan, netlist, replacement);
  // The frame walked again: its checks passed when the plan was made.
  if (plan.writer) {
    SectionWriter sections(netlist);
    WalkSections(*plan.writer, kLadderInputNode, sections);
  }
  WriteTail(plan, netlist);
  PutTextInPlace(netlist);
  CheckIo(kTailCheck);
}

}  // namespace ladder
