// A set of files is replaced by renames, one after another, and SIGKILL or
// a power cut can come between two of them. So before the first rename the
// writer records, in the folder of the set, which new file goes to which
// name and where each old one is kept, and flushes that record to the
// medium; the record goes once every rename is done (or undone). Whoever
// next finds it there, holding the folder's lock, finishes the replacement,
// or undoes it where a file it names has changed since; a file that is
// neither the old nor the new one is someone's own and is left as it is.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace ladder::companion {

// One file of a set: three bare names in one folder.
struct RecordedFile {
  std::string folder;     // the folder the names stand in
  std::string temporary;  // the new file, complete and on the medium
  std::string target;     // the name it takes
  std::string kept;       // the old file's second name; empty when there was no old file
  std::string digest;     // of the new file's bytes (DigestOfBytes)
  std::string oldDigest;  // of the old file's bytes; empty when there was none
};

class ReplacementRecord {
 public:
  // Writes the record into `folder` and flushes it to the medium; throws
  // std::runtime_error naming the record and the cause, with no record left.
  ReplacementRecord(const std::string& folder, const std::vector<RecordedFile>& files);
  ~ReplacementRecord() = default;
  ReplacementRecord(const ReplacementRecord&) = delete;
  ReplacementRecord& operator=(const ReplacementRecord&) = delete;
  // The replacement is over, done or undone.
  void Remove();

 private:
  std::string path_;
};

// What a run does with a folder whose lock it holds: finishes or undoes
// a replacement recorded there, then removes every file of the tool's
// naming a stopped run left (no live run can own one while the lock is
// held). One line, in plain words, for each thing it did; none when the
// folder was in order.
// Throws UnrepairableFolder, having touched nothing, where the record is
// there but cannot be read or is no regular file, or a file it names cannot
// be read: a repair judged blindly would leave the set mixed for good.
std::vector<std::string> RepairFolder(const std::string& folder);

struct UnrepairableFolder : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace ladder::companion
