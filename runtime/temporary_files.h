// Files of the program's own that exist only until they are put in place
// (a new netlist, a new value file) or until the work is done (a scratch
// file). Their names are kept where a break handler can remove them without
// allocating, so that no stop, whichever signal brings it, leaves one behind.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/platform.h"

namespace ladder {

class TemporaryFile {
 public:
  // Makes a new file from `pattern`, whose XXXXXX before the last
  // `suffixLength` characters is replaced. Made() tells whether it worked;
  // Error() is then the system's code. Breaks are held off while the file
  // and its record come into being together.
  TemporaryFile(const std::string& pattern, size_t suffixLength);
  // Closes the file and removes it, unless it was put in place.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Made() const { return !name_.empty(); }
  int Error() const { return error_; }
  const std::string& Name() const { return name_; }
  platform::FileHandle Handle() const { return handle_; }
  // The handle is the caller's to close from now on.
  platform::FileHandle TakeHandle();
  // Puts the file under `target` (replacing what is there, or failing when
  // something is and `replace` is false), and from then on it is not ours
  // to remove; breaks are held off across the two.
  bool MoveTo(const std::string& target, int& error, bool replace = true);
  void Remove();

 private:
  int slot_ = -1;
  platform::FileHandle handle_ = platform::kNoFile;
  std::string name_;
  int error_ = 0;
};

// The names the tool gives its own files beside a target: a new file
// ".NAME.XXXXXX.ladder-new", hidden from a listing as the target's own and
// told from any file of the user's by its ending, and the old file kept
// under ".NAME.XXXXXX.ladder-old" while a set is replaced.
inline constexpr char kNewFileEnding[] = ".ladder-new";
inline constexpr char kKeptFileEnding[] = ".ladder-old";
// The record of a set's replacement while its files are renamed, one per
// folder: what the next run finishes or undoes after a SIGKILL.
inline constexpr char kReplacementRecord[] = ".ladder-replacing";

// The pattern of a temporary file beside `target`, in its folder, and the
// length of what follows its XXXXXX.
std::string TemporaryPatternBeside(const std::string& target);
size_t TemporarySuffixLength();
// The name under which the old file is kept while a new one takes its place.
std::string KeptNameFor(const std::string& temporary);
// Whether a bare name is one the tool gives its new or kept files.
bool IsOfTheToolsNaming(const std::string& name);
// Whether it is one of them beside `target` (a bare name), with `ending`.
bool IsOfTheToolsNamingBeside(const std::string& name, const std::string& target, const char* ending);
// Removes the files of the tool's naming beside `target` (a bare name in
// the current folder) that a stopped run left. Only for a run that holds
// the folder's lock, which every run of the tool that makes one holds
// while it lives; none while a set's replacement is recorded there, whose
// files the next companion finishes or undoes.
void RemoveStaleTemporariesBeside(const std::string& target);

// Removes every temporary file that exists right now; safe in a signal
// handler. The platform's break handlers call it before the process ends.
// A helper process that writes into them is stopped and waited for first,
// so that it cannot make one again.
void RemoveTemporaryFiles();

// The helper process (gnuplot, drawing into a scratch file) while it runs:
// from the moment it is started, under BreaksHeld, until it has ended.
class HelperProcess {
 public:
  explicit HelperProcess(intptr_t process);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  // It ended and was waited for: nothing is left to stop.
  void Ended();
};

}  // namespace ladder
