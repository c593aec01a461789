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
// file, one this user may not write or whose owner a new file could not
// keep, or with kNever one that exists. Throws std::runtime_error; a
// symbolic link, unless WriteThroughLinks was called, a UsageError naming
// it and where it leads.
void CheckReplaceable(const std::string& path, Replace replace);

// Throws UsageError for a name the tool keeps for its own files in a folder
// (the record of a replacement, a new or kept file beside a target): a file
// written under it would be taken by the next run for one of those, and
// removed. CheckReplaceable and WriteFilesAtomically refuse it too.
void RefuseTheToolsOwnName(const std::string& path);

// Throws std::runtime_error with the file and the cause; a failure before
// the renames leaves every old file as it was and no temporary file behind.
// Anything but a regular file (a device, a FIFO, a directory) is refused.
// A new file takes the owner, group and mode of the one it replaces. The
// replacement is recorded in the folder of the first file before the first
// rename (ReplacementRecord), so that a run stopped between two renames is
// finished or undone by the next; that one, and every writer here, first
// repairs each folder it writes into.
void WriteFilesAtomically(const std::vector<FileToWrite>& files, Replace replace);

// From --force: an output that is a symbolic link has its target replaced.
// Without it such an output is refused, for a link its run did not make can
// lead anywhere the user may write (a folder from an archive holds links).
void WriteThroughLinks(bool followed = true);

// For a run that reads a set: finishes or undoes a replacement that a
// stopped run left in each folder, and removes the files of the tool's
// naming such a run left there, each said in one line on stderr. A folder
// held by another run past the wait, or without locks, is left as it is;
// one that cannot be repaired throws UnrepairableFolder.
void RepairInterruptedReplacements(const std::vector<std::string>& folders);

// The program whose name begins those lines; the command line sets it.
void NameTheProgram(const std::string& program);

// A file of the program's own in the temporary directory (data for gnuplot,
// say), named PROGRAM-PID-XXXXXX with `suffix` at its end: removed when the
// object goes, and by the handler of a break (SIGINT, SIGTERM, SIGHUP)
// while it exists. The first one a process makes removes those a killed
// process (SIGKILL) left: regular files of this user whose process is gone.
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
