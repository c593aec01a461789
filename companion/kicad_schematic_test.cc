// The KiCad schematic read back by the tests' own reader (tests/
// kicad_reading.h): its circuit, by KiCad's rules of connection, against
// the netlist of each example ladder, and what it does with text.
#include "companion/kicad_schematic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/kicad_reading.h"
#include "tests/testing.h"

namespace ladder::companion {
namespace {

using testing::ConnectivityDifference;
using testing::ElementLines;
using testing::NetlistLine;
using testing::ReadFile;
using testing::ReadSchematic;
using testing::Source;

// The ladder of a netlist as ladder writes it, read here on its own.
KicadLadder LadderOfNetlist(const std::string& netlist, const std::string& title) {
  KicadLadder ladder;
  ladder.title = title;
  for (const NetlistLine& line : ElementLines(netlist)) {
    if (line.name[0] == 'V') continue;
    const PartKind kind = line.name[0] == 'L'   ? PartKind::kInductor
                          : line.name[0] == 'C' ? PartKind::kCapacitor
                                                : PartKind::kResistor;
    ladder.parts.push_back({kind, std::stoi(line.name.substr(1)), std::stoi(line.a), std::stoi(line.b),
                            std::strtod(line.value.c_str(), nullptr)});
    if (line.name == "R2") ladder.outputNode = std::stoi(line.a);
  }
  ladder.analysis = AcAroundBand(1e6, 1e7);
  return ladder;
}

TEST(KicadSchematic, DrawsEveryExampleLadderNodeForNode) {
  // Series and shunt arms, series and parallel resonators, the traps of
  // cauer ladders between the same two nodes, an internal node of each.
  for (const char* example :
       {"lowpass-chebyshev5-series", "lowpass-butterworth5-shunt", "highpass-butterworth3-series",
        "bandpass-butterworth3-shunt", "bandstop-butterworth3-shunt", "lowpass-cauer3-shunt", "highpass-cauer3-shunt",
        "bandpass-cauer3-shunt", "bandstop-cauer3-shunt"}) {
    SCOPED_TRACE(example);
    const std::string netlist = ReadFile(Source("examples/" + std::string(example) + "/vysledek.cir"));
    const KicadLadder ladder = LadderOfNetlist(netlist, example);
    const testing::DrawnCircuit drawn = ReadSchematic(KicadSchematic(ladder));
    EXPECT_EQ(drawn.version, "20211123");
    EXPECT_EQ(drawn.title, example);
    EXPECT_EQ(ConnectivityDifference(drawn, ElementLines(netlist), std::to_string(ladder.outputNode)), "");
    EXPECT_EQ(drawn.missingJunctions, 0);
    EXPECT_EQ(drawn.strayJunctions, 0);
    EXPECT_GT(drawn.junctions, 0);
    EXPECT_EQ(testing::TextCollision(KicadSchematic(ladder)), "");
    EXPECT_EQ(drawn.texts, std::vector<std::string>{".ac dec 200 100k 100meg"});
    for (const testing::DrawnPart& part : drawn.parts) {
      if (part.reference == "V1") {
        EXPECT_EQ(part.spiceModel, "dc 0 ac 2");
      }
    }
  }
}

// The text check itself: a value 10 characters of 1.27 mm long, written
// 2.54 mm right of its resistor, reaches 15.24 mm; a resistor's body is
// 1.016 mm either side of its centre.
TEST(KicadSchematic, TheReadingSeesAValueRunningIntoTheNextPart) {
  const auto sheet = [](const std::string& secondX, const std::string& valueJustify) {
    const std::string font = "(effects (font (size 1.27 1.27))" + valueJustify + ")";
    const auto symbol = [&font](const std::string& reference, const std::string& x, const std::string& value) {
      return "(symbol (lib_id \"Device:R\") (at " + x + " 0 0) (property \"Reference\" \"" + reference +
             "\" (id 0) (at " + x + " -5 0) " + font + ") (property \"Value\" \"" + value + "\" (id 1) (at " + x +
             ".54 0 0) " + font + "))";
    };
    return "(kicad_sch (lib_symbols (symbol \"Device:R\" (symbol \"R_0_1\" (rectangle (start -1.016 -2.54) (end "
           "1.016 2.54))))) " +
           symbol("R1", "2", "1234567890") + symbol("R2", secondX, "1") + ")";
  };
  EXPECT_EQ(testing::TextCollision(sheet("15", " (justify left)")), "R1's Value \"1234567890\" runs into R2's body");
  EXPECT_EQ(testing::TextCollision(sheet("19", " (justify left)")), "");
  // Centred on its place, it reaches 6.35 mm to the right: to 8.89 mm.
  EXPECT_EQ(testing::TextCollision(sheet("9", "")), "R1's Value \"1234567890\" runs into R2's body");
}

// The checker itself must see a fault: the same drawing with one wire
// moved onto another node's rail, or a junction taken away, differs.
TEST(KicadSchematic, TheReadingSeesAMovedWireAndAMissingJunction) {
  const std::string netlist = ReadFile(Source("examples/lowpass-chebyshev5-series/vysledek.cir"));
  const std::string drawing = KicadSchematic(LadderOfNetlist(netlist, "t"));
  const std::vector<NetlistLine> lines = ElementLines(netlist);
  // Every junction: each taken away alone is missed.
  size_t junctions = 0;
  for (size_t at = drawing.find("  (junction "); at != std::string::npos; at = drawing.find("  (junction ", at + 1)) {
    std::string without = drawing;
    without.erase(at, without.find("\n  )\n", at) + 5 - at);
    EXPECT_EQ(ReadSchematic(without).missingJunctions, 1);
    ++junctions;
  }
  EXPECT_GT(junctions, 0u);
  // A part's value text is its own: another one's is seen.
  std::string swapped = drawing;
  const size_t value = swapped.find("(property \"Value\" \"1.3574087000E-06\"");
  ASSERT_NE(value, std::string::npos);
  swapped.replace(value + 19, 16, "2.0219261000E-06");
  EXPECT_NE(ConnectivityDifference(ReadSchematic(swapped), lines, "5"), "");
  // A wire from IN's label to OUT's joins two nodes.
  const auto labelAt = [&drawing](const std::string& name) {
    const size_t at = drawing.find("(at ", drawing.find("(global_label \"" + name + "\""));
    return drawing.substr(at + 4, drawing.find(' ', drawing.find(' ', at + 4) + 1) - at - 4);
  };
  std::string joined = drawing;
  joined.insert(joined.find("  (wire "), "  (wire (pts (xy " + labelAt("IN") + ") (xy " + labelAt("OUT") + ")))\n");
  EXPECT_NE(ConnectivityDifference(ReadSchematic(joined), lines, "5").find("are one net"), std::string::npos);
  // A part moved off its wires (its x 100 mm on) leaves its pins unjoined.
  std::string moved = drawing;
  const size_t part = moved.find("(symbol (lib_id \"Device:L\") (at ");
  ASSERT_NE(part, std::string::npos);
  moved.insert(moved.find("(at ", part) + 4, "1");
  EXPECT_NE(ConnectivityDifference(ReadSchematic(moved), lines, "5"), "");
}

TEST(KicadSchematic, SameLadderSameBytes) {
  const std::string netlist = ReadFile(Source("examples/bandpass-cauer3-shunt/vysledek.cir"));
  EXPECT_EQ(KicadSchematic(LadderOfNetlist(netlist, "a")), KicadSchematic(LadderOfNetlist(netlist, "a")));
  // Another ladder, other UUIDs: two schematics pasted into one project
  // share none.
  const std::string a = KicadSchematic(LadderOfNetlist(netlist, "a"));
  const std::string b = KicadSchematic(LadderOfNetlist(netlist, "b"));
  const std::string firstUuid = a.substr(a.find("(uuid ") + 6, 36);
  EXPECT_EQ(b.find(firstUuid), std::string::npos);
}

TEST(KicadSchematic, TextIsOnlyEverTextInAString) {
  struct Case {
    std::string given, written;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a \"quoted\" \\ back", "a \\\"quoted\\\" \\\\ back"},
      {"tab\there\nline\r\x7f", "tab?here?line??"},
      {std::string("nul\0cut", 7), "nul?cut"},
      {"n\xc3\xa1vrh \xe2\x82\xac \xf0\x9f\x94\x8a", "n\xc3\xa1vrh \xe2\x82\xac \xf0\x9f\x94\x8a"},  // UTF-8 kept
      {"cp1250 n\xe1vrh", "cp1250 n?vrh"},                                                        // no UTF-8
      {"\xc0\xaf overlong, \xed\xa0\x80 surrogate, \xc2\x85 C1", "?? overlong, ??? surrogate, ?? C1"},
      {"cut \xe2\x82", "cut ??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SexprText(c.given), c.written) << c.given;
    // And the file stays one whole expression whose title reads back as the
    // text reduced.
    KicadLadder ladder = LadderOfNetlist(ReadFile(Source("examples/lowpass-cauer3-shunt/vysledek.cir")), c.given);
    std::string expected = c.written;
    for (size_t at = 0; (at = expected.find('\\', at)) != std::string::npos; ++at) expected.erase(at, 1);
    EXPECT_EQ(ReadSchematic(KicadSchematic(ladder)).title, expected);
  }
}

TEST(KicadSchematic, NetlistValuesAsLadderWritesThem) {
  const std::pair<double, const char*> cases[] = {
      {50, "5.0000000000E+01"}, {1.5915494e-9, "1.5915494000E-09"}, {8.4293079e-6, "8.4293079000E-06"}, {0, "0.0000000000E+00"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(NetlistValue(value), text);
}

TEST(KicadSchematic, RefusesWhatNoSchematicDraws) {
  KicadLadder ladder = LadderOfNetlist(ReadFile(Source("examples/lowpass-cauer3-shunt/vysledek.cir")), "t");
  KicadLadder shorted = ladder;
  shorted.parts[1].nodeB = shorted.parts[1].nodeA;
  EXPECT_THROW(KicadSchematic(shorted), std::invalid_argument);
  KicadLadder negative = ladder;
  negative.parts[1].nodeB = -1;
  EXPECT_THROW(KicadSchematic(negative), std::invalid_argument);
  KicadLadder unjoined = ladder;
  unjoined.outputNode = 9;  // OUT would label nothing
  EXPECT_THROW(KicadSchematic(unjoined), std::invalid_argument);
}

TEST(KicadSchematic, PaperGrowsWithTheLadder) {
  // A ladder of 60 parts in a chain no longer fits A4.
  KicadLadder ladder;
  ladder.parts.push_back({PartKind::kResistor, 0, 1, 2, 50});
  for (int i = 1; i <= 60; ++i) ladder.parts.push_back({PartKind::kInductor, i, i + 1, i + 2, 1e-6});
  ladder.outputNode = 62;
  ladder.parts.push_back({PartKind::kResistor, 2, 62, 0, 50});
  ladder.analysis = AcAroundBand(1e6, 1e6);
  const std::string text = KicadSchematic(ladder);
  EXPECT_NE(text.find("(paper \"User\" "), std::string::npos);
  std::vector<NetlistLine> lines{{"Vcc", "1", "0", ""}};
  for (const KicadPart& part : ladder.parts) {
    lines.push_back({part.Reference(), std::to_string(part.nodeA), std::to_string(part.nodeB), NetlistValue(part.value)});
  }
  EXPECT_EQ(ConnectivityDifference(ReadSchematic(text), lines, "62"), "");
}

}  // namespace
}  // namespace ladder::companion
