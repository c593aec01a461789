// ladder-design's outputs, checked before the work: the folder of the value
// files (made if missing) and the drawings' folders must take a new file,
// so that a run that cannot write its set says so before designing and
// leaves nothing behind.
#pragma once

#include <string>
#include <vector>

namespace ladder::design {

// `directory` is -C's folder, made when missing; `drawings` are the files
// written beside the set in folders of their own (empty names skipped). A
// folder that is missing, or a name whose way passes through a file, is a
// UsageError; a folder that will not take a new file (permissions, a
// read-only medium, a system folder) throws std::runtime_error with the
// system's cause.
void CheckOutputFolders(const std::string& directory, const std::vector<std::string>& drawings);

// The folders of `directory` that did not exist, made now; removed again,
// deepest first, unless Keep() was called (the set is in place), so that a
// run that fails leaves no folder of its own behind.
class MadeFolders {
 public:
  explicit MadeFolders(const std::string& directory);
  ~MadeFolders();
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

  void Keep() { made_.clear(); }

 private:
  void RemoveMade();

  std::vector<std::string> made_;  // outermost first
};

}  // namespace ladder::design
