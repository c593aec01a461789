#include "companion/replacement_record.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "companion/digest.h"
#include "runtime/platform.h"
#include "runtime/platform_path.h"
#include "runtime/temporary_files.h"

namespace ladder::companion {
namespace {

// The record's text: a first line that names it, one line for each file
// with its fields apart by blanks, and a last line without which the record
// is incomplete (written when the renames had not begun).
constexpr char kFirstLine[] = "ladder-replacing/1";
constexpr char kFileWord[] = "file";
constexpr char kLastLine[] = "end";
constexpr char kThisFolder[] = ".";  // the folder of the record itself
constexpr char kNoOldFile[] = "-";
constexpr size_t kFieldsOfAFile = 7;
constexpr char kNoDigest[] = "-";

// A name as one field: every byte that could end it (a blank, a control
// character) and the escape itself as %XX.
std::string Escaped(const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == '%' || byte == 0x7F) {
      text += '%';
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    } else {
      text += c;
    }
  }
  return text;
}

std::optional<std::string> Unescaped(const std::string& field) {
  std::string name;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      name += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return std::nullopt;
    const std::string hex = field.substr(i + 1, 2);
    if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return std::nullopt;
    name += static_cast<char>(std::stoi(hex, nullptr, 16));
    i += 2;
  }
  return name;
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(platform::PathOf(a.empty() ? "." : a), platform::PathOf(b.empty() ? "." : b),
                                     error);
}

std::string FolderField(const std::string& folder, const std::string& recordFolder) {
  if (SameFolder(folder, recordFolder)) return kThisFolder;
  std::error_code error;
  return platform::NameOf(std::filesystem::absolute(platform::PathOf(folder.empty() ? "." : folder), error));
}

std::string RecordText(const std::string& recordFolder, const std::vector<RecordedFile>& files) {
  std::string text(kFirstLine);
  text += '\n';
  for (const RecordedFile& file : files) {
    text += std::string(kFileWord) + " " + Escaped(FolderField(file.folder, recordFolder)) + " " +
            Escaped(file.temporary) + " " + Escaped(file.target) + " " +
            (file.kept.empty() ? std::string(kNoOldFile) : Escaped(file.kept)) + " " + file.digest + " " +
            (file.oldDigest.empty() ? std::string(kNoDigest) : file.oldDigest) + "\n";
  }
  return text + kLastLine + "\n";
}

[[noreturn]] void Fail(const std::string& path, int error) {
  throw std::runtime_error(path + ": cannot record the replacement: " + platform::ErrorText(error));
}

void WriteWhole(const std::string& path, const std::string& text) {
  int error = 0;
  const platform::FileHandle file = platform::CreateOrTruncate(path, error);
  if (file == platform::kNoFile) Fail(path, error);
  bool written = true;
  for (size_t done = 0; written && done < text.size();) {
    const long n = platform::WriteSome(file, text.data() + done, text.size() - done, error);
    if (n == 0) error = platform::NoRoomError();
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  written = written && platform::FlushToMedium(file, error);
  int closeError = 0;
  if (!platform::Close(file, closeError) && written) {
    written = false;
    error = closeError;
  }
  if (!written) {
    platform::RemoveFile(path.c_str());
    Fail(path, error);
  }
}

std::optional<std::string> Slurp(const std::string& path) {
  std::ifstream in(platform::PathOf(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream words(line);
  for (std::string word; words >> word;) fields.push_back(word);
  return fields;
}

// A complete record: the files in its own folder, and the names of those
// elsewhere, which it is not believed about.
struct Record {
  std::vector<RecordedFile> files;
  std::vector<std::string> elsewhere;
};

// A record is believed only about files of its own folder, each named as
// the tool names its own files beside their targets: a stranger's folder
// (an archive) can hold a record too, and it must not steer a run onto a
// file anywhere else.
bool BelievedAbout(const RecordedFile& file) {
  const bool bare = !file.target.empty() && file.target != "." && file.target != ".." &&
                    file.target.find_first_of("/\\") == std::string::npos;
  return bare && IsOfTheToolsNamingBeside(file.temporary, file.target, kNewFileEnding) &&
         (file.kept.empty() || IsOfTheToolsNamingBeside(file.kept, file.target, kKeptFileEnding));
}

// The record, when it is complete and names only what it may; nullopt
// otherwise (its renames had not begun, or it is none of the tool's).
std::optional<Record> ReadRecord(const std::string& text, const std::string& recordFolder) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kFirstLine) return std::nullopt;
  Record record;
  while (std::getline(lines, line)) {
    if (line == kLastLine) return record;
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() != kFieldsOfAFile || fields[0] != kFileWord) return std::nullopt;
    const auto folder = Unescaped(fields[1]), temporary = Unescaped(fields[2]), target = Unescaped(fields[3]);
    const auto kept = fields[4] == kNoOldFile ? std::optional<std::string>("") : Unescaped(fields[4]);
    if (!folder || !temporary || !target || !kept) return std::nullopt;
    const RecordedFile file{recordFolder, *temporary, *target, *kept, fields[5],
                            fields[6] == kNoDigest ? "" : fields[6]};
    if (!BelievedAbout(file)) return std::nullopt;
    if (*folder == kThisFolder) {
      record.files.push_back(file);
    } else {
      record.elsewhere.push_back(platform::InFolder(*folder, *target));
    }
  }
  return std::nullopt;
}

std::string In(const RecordedFile& file, const std::string& name) { return platform::InFolder(file.folder, name); }

std::optional<std::string> DigestUnder(const std::string& name) {
  const std::optional<std::string> bytes = Slurp(name);
  if (!bytes) return std::nullopt;
  return DigestOfBytes(*bytes);
}

// What stands under each of a file's names now.
struct Seen {
  bool waiting;    // the new file still beside its target
  bool targetNew;  // the target holds the new bytes
  bool targetOld;  // the target holds the old bytes (or, with no old file, nothing)
  bool keptOld;    // the second name holds the old bytes
};

Seen Look(const RecordedFile& file) {
  const std::optional<std::string> target = DigestUnder(In(file, file.target));
  const std::optional<std::string> kept = file.kept.empty() ? std::nullopt : DigestUnder(In(file, file.kept));
  const bool noOld = file.oldDigest.empty();
  return {platform::NameExists(In(file, file.temporary)), target == file.digest,
          noOld ? !platform::NameExists(In(file, file.target)) : target == file.oldDigest,
          !noOld && kept == file.oldDigest};
}

enum class Stage { kPending, kDone, kChanged };

// Where one file of the set stands: its new file still waits beside it
// (the old one under its name, or moved to its second name), or took its
// place, or neither: someone changed it since.
Stage StageOf(const RecordedFile& file) {
  const Seen seen = Look(file);
  if (seen.targetNew) return Stage::kDone;  // a waiting one is then a second name of it
  const bool oldInReach = seen.targetOld || (seen.keptOld && !platform::NameExists(In(file, file.target)));
  return seen.waiting && oldInReach ? Stage::kPending : Stage::kChanged;
}

// A name as said on stderr: a control character in it (a line end) would
// cut the line, so it shows as '?'.
std::string Shown(std::string name) {
  std::replace_if(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7F; },
                  '?');
  return name;
}

std::string Listed(const std::vector<RecordedFile>& files) {
  std::string list;
  for (const RecordedFile& file : files) list += (list.empty() ? "" : ", ") + Shown(In(file, file.target));
  return list;
}

void RemoveName(const std::string& name) { platform::RemoveFile(name.c_str()); }

bool Move(const std::string& from, const std::string& to) {
  int error = 0;
  return platform::MoveIntoPlace(from, to, true, error);
}

std::string Finish(const std::vector<RecordedFile>& files) {
  std::vector<RecordedFile> failed;
  for (const RecordedFile& file : files) {
    if (StageOf(file) == Stage::kPending && !Move(In(file, file.temporary), In(file, file.target))) {
      failed.push_back(file);
      continue;
    }
    RemoveName(In(file, file.temporary));
    if (!file.kept.empty()) RemoveName(In(file, file.kept));
  }
  std::string line = "finished the replacement of " + Listed(files) + ", which a stopped run had left half done";
  if (!failed.empty()) line += "; could not put in place: " + Listed(failed);
  return line;
}

// Puts back the old file where the new one took its place (or, with none
// before, takes the new one away); a changed file is left as it is.
std::string Undo(const std::vector<RecordedFile>& files, const std::vector<RecordedFile>& changed) {
  std::vector<RecordedFile> failed;
  for (const RecordedFile& file : files) {
    const Seen seen = Look(file);
    const bool moved = !seen.targetOld && !platform::NameExists(In(file, file.target));
    if ((seen.targetNew || moved) && seen.keptOld) {
      if (!Move(In(file, file.kept), In(file, file.target))) failed.push_back(file);
    } else if (seen.targetNew && file.oldDigest.empty()) {
      RemoveName(In(file, file.target));
    } else if (seen.targetNew || moved) {
      failed.push_back(file);
    }
    if (!file.kept.empty()) RemoveName(In(file, file.kept));  // still there when it is a second name of the old file
    RemoveName(In(file, file.temporary));
  }
  std::string line = "undid the replacement of " + Listed(files) + ", which a stopped run had left half done, for " +
                     Listed(changed) + " changed since (left as it is): the other old files are back";
  if (!failed.empty()) line += ", but for " + Listed(failed) + ", whose old file is lost";
  return line;
}

std::vector<std::string> RemoveStaleFiles(const std::string& folder) {
  std::vector<std::string> names = platform::DirectoryEntries(folder);
  std::sort(names.begin(), names.end());  // said in the same order wherever the folder is
  std::string removed;
  for (const std::string& name : names) {
    if (!IsOfTheToolsNaming(name)) continue;
    RemoveName(platform::InFolder(folder, name));
    removed += (removed.empty() ? "" : ", ") + Shown(name);
  }
  if (removed.empty()) return {};
  return {folder + ": removed what a stopped run left: " + removed};
}

}  // namespace

ReplacementRecord::ReplacementRecord(const std::string& folder, const std::vector<RecordedFile>& files)
    : path_(platform::InFolder(folder, kReplacementRecord)) {
  WriteWhole(path_, RecordText(folder, files));
}

void ReplacementRecord::Remove() {
  if (!path_.empty()) RemoveName(path_);
  path_.clear();
}

std::vector<std::string> RepairFolder(const std::string& folder) {
  std::vector<std::string> done;
  const std::string recordPath = platform::InFolder(folder, kReplacementRecord);
  if (const std::optional<std::string> text = Slurp(recordPath)) {
    if (const std::optional<Record> record = ReadRecord(*text, folder)) {
      std::vector<RecordedFile> changed;
      for (const RecordedFile& file : record->files) {
        if (StageOf(file) == Stage::kChanged) changed.push_back(file);
      }
      std::string line = record->files.empty() ? recordPath + ": the record of a replacement in another folder: removed"
                         : changed.empty()     ? Finish(record->files)
                                               : Undo(record->files, changed);
      std::string elsewhere;
      for (const std::string& path : record->elsewhere) elsewhere += (elsewhere.empty() ? "" : ", ") + path;
      if (!elsewhere.empty()) line += "; left as they are, in another folder: " + elsewhere;
      done.push_back(line);
    } else {
      done.push_back(recordPath + ": the record of a replacement a stopped run had not begun: removed");
    }
    RemoveName(recordPath);
  }
  for (std::string& line : RemoveStaleFiles(folder)) done.push_back(std::move(line));
  return done;
}

}  // namespace ladder::companion
