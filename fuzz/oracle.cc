/*
 * Runs arbitrary bytes through the value-file reader alone or through a whole run, and aborts
 * through Fail when the outcome breaks a rule. Both checks enter the scratch directory before they
 * write their input there as files. CarveInput and RepeatedRecord build the layout that
 * CheckWholeRun and Expand take apart, so the two sides must change together.
 */
#include "fuzz/oracle.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <array>
#include <set>
#include <sstream>
#include <string_view>

#include "fuzz/scratch.h"
#include "input/read_value_file.h"
#include "input/value_files.h"
#include "netlist/frame.h"
#include "netlist/plan.h"
#include "runtime/files.h"

namespace ladder::fuzz {
namespace {

void Write(const std::string& name, std::string_view bytes) { WriteScratchFile(name, bytes); }

std::string Read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The numbers a run may stop with on data alone: a short or cut file, a bad
// digit, a value beyond the range, a number the netlist cannot show.
const std::set<int> kDataErrors = {100, 106, 205, 215};

}  // namespace

void CheckValueFile(const uint8_t* data, size_t size) {
  EnterScratchDirectory();
  Write("civk.dat", std::string_view(reinterpret_cast<const char*>(data), size));
  ValueList list;
  try {
    ReadValueFile(list, "civk.dat");
  } catch (const RunTimeError& stop) {
    // 215 is a data error of a whole run but not of reading one file, so kDataErrors is not used
    // here.
    if (stop.Number() != 100 && stop.Number() != 106 && stop.Number() != 205) {
      Fail("unexpected stop: " + stop.Explanation());
    }
    // A whole file is one lead-in byte and 16-byte records: 33 bytes hold two records, 34 are cut
    // short. An empty file may stop with 100, and the size test keeps size - 1 from wrapping.
    if (stop.Number() == 100 && size > 0 && (size - 1) % 16 == 0) Fail("100 on a whole file: " + stop.Explanation());
    return;
  }
  if (size == 0 || (size - 1) % 16 != 0) Fail("a cut-short file was read without a stop");
  if (list.Length() != (size - 1) / 16) Fail("the list does not hold one value per record");
  const ValueNode* previous = nullptr;
  for (const ValueNode* node = list.first; node; previous = node, node = node->Next) {
    if (node->Prev != previous) Fail("the list's back links are wrong");
  }
}

std::string CarveInput(const std::array<CarvedFile, 4>& files) {
  std::string input;
  for (const CarvedFile& file : files) {
    // The bytes must number fewer than 0x8000, for the top bit is the repeat flag.
    const size_t length = file.bytes.size() | (file.repeated ? kRepeatedFile : 0);
    input += static_cast<char>(length & 0xFF);
    input += static_cast<char>((length >> 8) & 0xFF);
  }
  for (const CarvedFile& file : files) input += file.bytes;
  return input;
}

std::string RepeatedRecord(char leadIn, const std::string& record, uint16_t count, const std::string& rest) {
  // The count goes low byte first, as Expand reads it: 32766 (0x7FFE) becomes FE 7F.
  return std::string(1, leadIn) + record + static_cast<char>(count & 0xFF) + static_cast<char>(count >> 8) + rest;
}

namespace {

// A carved file marked as repeated: lead-in, one 16-byte record, a 16-bit
// count, then the rest; it stands for the lead-in, the record `count` times
// and the rest, so that lists of tens of thousands of values fit an input.
std::string Expand(std::string_view carved, bool repeated) {
  constexpr size_t kHead = 1 + 16 + 2;
  // Too short for lead-in, record and count, a marked file is taken as it stands.
  if (!repeated || carved.size() < kHead) return std::string(carved);
  // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended into the count.
  const size_t count = static_cast<uint8_t>(carved[17]) | (static_cast<size_t>(static_cast<uint8_t>(carved[18])) << 8);
  std::string bytes(carved.substr(0, 1));
  bytes.reserve(1 + 16 * count + carved.size());
  for (size_t i = 0; i < count; ++i) bytes += carved.substr(1, 16);
  return bytes += carved.substr(kHead);
}

}  // namespace

int CheckWholeRun(const uint8_t* data, size_t size) {
  EnterScratchDirectory();
  if (size < 8) return kNoRun;
  size_t offset = 8;
  const char* names[] = {kCoilFile, kCapacitorFile, kOptionFile, kResistorFile};
  for (int i = 0; i < 4; ++i) {
    const size_t left = size - offset;
    const size_t field = data[2 * i] | (static_cast<size_t>(data[2 * i + 1]) << 8);
    const size_t wanted = field & ~kRepeatedFile;
    // Modulo left + 1 allows every length from 0 to all that is left: with 10 bytes left, a wanted
    // 25 gives 3. A length that fits is kept, so CarveInput's files come back unchanged.
    const size_t length = i == 3 ? left : (left == 0 ? 0 : wanted % (left + 1));
    const std::string_view carved(reinterpret_cast<const char*>(data + offset), length);
    Write(names[i], Expand(carved, (field & kRepeatedFile) != 0));
    offset += length;
  }
  // Stands in place before the run, so that a data error which touches the netlist shows as a
  // difference.
  const std::string old = "an old netlist\r\n";
  Write(kNetlistFile, old);

  Plan plan;
  try {
    const ValueLists lists = ReadValueFiles();
    plan = MakePlan(lists);
    BufferedTextFile netlist;
    // Fail does not return, so a stop while writing never reaches the outer handler, which would
    // accept a data error's number.
    try {
      WriteNetlist(plan, netlist);
    } catch (const RunTimeError& stop) {
      Fail("writing stopped: " + stop.Explanation());
    }
  } catch (const RunTimeError& stop) {
    if (!kDataErrors.count(stop.Number())) Fail("unexpected stop: " + stop.Explanation());
    if (Read(kNetlistFile) != old) Fail("a data error touched the old netlist");
    return stop.Number();
  }
  const std::string netlist = Read(kNetlistFile);
  if (netlist.rfind("Dolni propust\r\n", 0) != 0) Fail("the netlist lacks its title");
  if (netlist.size() < 6 || netlist.compare(netlist.size() - 6, 6, ".end\r\n") != 0) Fail("the netlist lacks its end");
  size_t lines = 0;
  for (char c : netlist) lines += c == '\n';
  // Nine lines are fixed and each element adds one: four elements make 13 lines.
  if (lines != plan.ladder.elements.size() + 9) Fail("the netlist's lines do not match the plan");
  return 0;
}

}  // namespace ladder::fuzz
