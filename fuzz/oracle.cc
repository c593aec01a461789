#include "fuzz/oracle.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "input/read_value_file.h"
#include "input/value_files.h"
#include "netlist/frame.h"
#include "netlist/plan.h"
#include "runtime/files.h"

namespace ladder::fuzz {
namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "oracle: %s\n", why.c_str());
  std::abort();
}

// A scratch directory for the whole process, made the current one once.
void EnterScratchDirectory() {
  static const bool entered = [] {
    // A memory-backed directory where there is one: every input is a file.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                                 : std::filesystem::temp_directory_path();
    static std::string pattern = (base / "ladder-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) Fail("no scratch directory");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(pattern, ignored);
    });
    return true;
  }();
  (void)entered;
}

void Write(const std::string& name, std::string_view bytes) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || close(fd) != 0) {
    Fail("cannot write " + name);
  }
}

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
    if (stop.Number() != 100 && stop.Number() != 106 && stop.Number() != 205) {
      Fail("unexpected stop: " + stop.Explanation());
    }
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

std::string CarveInput(const std::string& coils, const std::string& capacitors, const std::string& options,
                       const std::string& resistors) {
  std::string input;
  for (const std::string* file : {&coils, &capacitors, &options, &resistors}) {
    input += static_cast<char>(file->size() & 0xFF);
    input += static_cast<char>((file->size() >> 8) & 0xFF);
  }
  return input + coils + capacitors + options + resistors;
}

void CheckWholeRun(const uint8_t* data, size_t size) {
  EnterScratchDirectory();
  if (size < 8) return;
  size_t offset = 8;
  const char* names[] = {kCoilFile, kCapacitorFile, kOptionFile, kResistorFile};
  for (int i = 0; i < 4; ++i) {
    const size_t left = size - offset;
    const size_t wanted = data[2 * i] | (static_cast<size_t>(data[2 * i + 1]) << 8);
    const size_t length = i == 3 ? left : (left == 0 ? 0 : wanted % (left + 1));
    Write(names[i], std::string_view(reinterpret_cast<const char*>(data + offset), length));
    offset += length;
  }
  const std::string old = "an old netlist\r\n";
  Write(kNetlistFile, old);

  Plan plan;
  try {
    const ValueLists lists = ReadValueFiles();
    plan = MakePlan(lists);
    BufferedTextFile netlist;
    try {
      WriteNetlist(plan, netlist);
    } catch (const RunTimeError& stop) {
      Fail("writing stopped: " + stop.Explanation());
    }
  } catch (const RunTimeError& stop) {
    if (!kDataErrors.count(stop.Number())) Fail("unexpected stop: " + stop.Explanation());
    if (Read(kNetlistFile) != old) Fail("a data error touched the old netlist");
    return;
  }
  const std::string netlist = Read(kNetlistFile);
  if (netlist.rfind("Dolni propust\r\n", 0) != 0) Fail("the netlist lacks its title");
  if (netlist.size() < 6 || netlist.compare(netlist.size() - 6, 6, ".end\r\n") != 0) Fail("the netlist lacks its end");
  size_t lines = 0;
  for (char c : netlist) lines += c == '\n';
  size_t elements = 0;
  for (const Section& section : plan.ladder.sections) elements += section.size();
  if (lines != elements + 9) Fail("the netlist's lines do not match the plan");
}

}  // namespace ladder::fuzz
