#include "runtime/temporary_files.h"

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace ladder {
namespace {

// A netlist, or a set of value files with the design record: eight at once
// is more than any program of the tool makes.
constexpr int kMostTemporaries = 8;
constexpr size_t kLongestPath = 4096;
constexpr size_t kRandomMarks = 6;  // the XXXXXX of a pattern
char names[kMostTemporaries][kLongestPath];
volatile sig_atomic_t inUse[kMostTemporaries];
volatile intptr_t helper = 0;

int FreeSlot() {
  for (int slot = 0; slot < kMostTemporaries; ++slot) {
    if (!inUse[slot]) return slot;
  }
  throw std::logic_error("too many temporary files at once");
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& pattern, size_t suffixLength) {
  if (pattern.size() >= kLongestPath) {
    error_ = platform::NameTooLongError();
    return;
  }
  const platform::BreaksHeld held;
  const int slot = FreeSlot();
  std::memcpy(names[slot], pattern.c_str(), pattern.size() + 1);
  handle_ = platform::CreateUnique(names[slot], suffixLength, error_);
  if (handle_ == platform::kNoFile) return;
  slot_ = slot;
  name_ = names[slot];
  inUse[slot] = 1;
}

TemporaryFile::~TemporaryFile() {
  int ignored = 0;
  if (handle_ != platform::kNoFile) platform::Close(handle_, ignored);
  Remove();
}

platform::FileHandle TemporaryFile::TakeHandle() { return std::exchange(handle_, platform::kNoFile); }

bool TemporaryFile::MoveTo(const std::string& target, int& error, bool replace) {
  const platform::BreaksHeld held;
  if (!platform::MoveIntoPlace(name_, target, replace, error)) return false;
  if (slot_ >= 0) inUse[slot_] = 0;
  slot_ = -1;
  return true;
}

void TemporaryFile::Remove() {
  if (slot_ < 0) return;
  const platform::BreaksHeld held;
  platform::RemoveFile(names[slot_]);
  inUse[slot_] = 0;
  slot_ = -1;
}

std::string TemporaryPatternBeside(const std::string& target) {
  const size_t slash = target.find_last_of(platform::NamesIgnoreCase() ? "/\\" : "/");
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return directory + "." + base + ".XXXXXX" + kNewFileEnding;
}

size_t TemporarySuffixLength() { return sizeof kNewFileEnding - 1; }

std::string KeptNameFor(const std::string& temporary) {
  return temporary.substr(0, temporary.size() - TemporarySuffixLength()) + kKeptFileEnding;
}

bool IsOfTheToolsNaming(const std::string& name) {
  const size_t ending = TemporarySuffixLength();
  static_assert(sizeof kNewFileEnding == sizeof kKeptFileEnding);
  if (name.size() < 2 + 1 + kRandomMarks + ending || name.front() != '.') return false;
  const std::string tail = name.substr(name.size() - ending);
  return (tail == kNewFileEnding || tail == kKeptFileEnding) && name[name.size() - ending - kRandomMarks - 1] == '.';
}

bool IsOfTheToolsNamingBeside(const std::string& name, const std::string& target, const char* ending) {
  const std::string start = "." + target + ".";
  return name.starts_with(start) && name.ends_with(ending) &&
         name.size() == start.size() + kRandomMarks + TemporarySuffixLength() && IsOfTheToolsNaming(name);
}

void RemoveStaleTemporariesBeside(const std::string& target) {
  if (platform::NameExists(kReplacementRecord)) return;
  for (const std::string& name : platform::DirectoryEntries(".")) {
    if (IsOfTheToolsNamingBeside(name, target, kNewFileEnding)) platform::RemoveFile(name.c_str());
  }
}

HelperProcess::HelperProcess(intptr_t process) { helper = process; }
HelperProcess::~HelperProcess() {
  if (helper != 0) {
    const platform::BreaksHeld held;
    platform::StopAndWait(helper);
  }
  helper = 0;
}
void HelperProcess::Ended() { helper = 0; }

void RemoveTemporaryFiles() {
  if (helper != 0) platform::StopAndWait(helper);
  for (int slot = 0; slot < kMostTemporaries; ++slot) {
    if (inUse[slot]) platform::RemoveFile(names[slot]);
  }
}

}  // namespace ladder
