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

// The pattern of a temporary file beside `target`, in its folder:
// ".NAME.XXXXXX", hidden from a listing as the target's own.
std::string TemporaryPatternBeside(const std::string& target);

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
