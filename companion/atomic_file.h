// Writing files so that a failure never leaves half a file, or half a set:
// every file goes to a temporary beside it first, and only when all are
// complete and on the medium are they renamed into place.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ladder::companion {

enum class Replace {
  kNever,        // an existing file is refused, checked by the rename itself
  kRegularFile,  // an existing regular file (or the target of a link to one) is replaced
};

struct FileToWrite {
  std::string path;
  std::string bytes;
};

// What WriteFilesAtomically refuses before it writes anything, for a caller
// that checks its outputs before its work: a target that is not a regular
// file (a link is followed), or with kNever one that exists. Throws
// std::runtime_error.
void CheckReplaceable(const std::string& path, Replace replace);

// Throws std::runtime_error with the file and the cause; a failure before
// the renames leaves every old file as it was and no temporary file behind.
// Anything but a regular file (a device, a FIFO, a directory) is refused.
void WriteFilesAtomically(const std::vector<FileToWrite>& files, Replace replace);

// A file of the program's own in the temporary directory (data for gnuplot,
// say), named with `suffix` at its end: removed when the object goes, and
// by the handler of a break (SIGINT, SIGTERM, SIGHUP) while it exists.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& suffix = "");
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const;
  // Writes `bytes` and closes the file; throws std::runtime_error.
  void Write(const std::string& bytes);

 private:
  struct File;
  std::unique_ptr<File> file_;
};

inline void WriteFileAtomically(const std::string& path, const std::string& bytes, Replace replace) {
  WriteFilesAtomically({{path, bytes}}, replace);
}

}  // namespace ladder::companion
