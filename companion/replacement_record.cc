#include "companion/replacement_record.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "companion/digest.h"
#include "companion/printable_text.h"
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
// A record names a handful of files: anything longer is none of the tool's.
constexpr size_t kLargestRecordBytes = 64 * 1024;
// A file of the set was written from memory, so any size it has is one the
// tool could make.
constexpr size_t kAnySize = std::numeric_limits<size_t>::max();
constexpr size_t kReadBlock = 64 * 1024;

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

// What stands under a name of the folder, read as a stranger's folder may
// hold it: never through a link, never waiting on a FIFO, never without end.
struct Contents {
  enum class Found { kBytes, kNothing, kNotRegular, kUnreadable } found;
  std::string bytes;
  std::string cause;  // why it was not read
};

Contents Refused(Contents::Found found, std::string cause) { return {found, "", std::move(cause)}; }

Contents ReadOpened(platform::FileHandle file, size_t most) {
  platform::FileFacts facts;
  int error = 0;
  if (!platform::FactsOfFile(file, facts, error)) {
    return Refused(Contents::Found::kUnreadable, platform::ErrorText(error));
  }
  if (facts.kind != platform::FileKind::kRegular) return Refused(Contents::Found::kNotRegular, "not a regular file");
  const std::string tooLarge = "larger than any the tool writes";
  if (facts.size > most) return Refused(Contents::Found::kNotRegular, tooLarge);
  std::string bytes;
  std::vector<char> block(kReadBlock);
  for (;;) {
    const long n = platform::ReadSome(file, block.data(), block.size(), error);
    if (n < 0) return Refused(Contents::Found::kUnreadable, platform::ErrorText(error));
    if (n == 0) return {Contents::Found::kBytes, std::move(bytes), ""};
    if (static_cast<size_t>(n) > most - bytes.size()) return Refused(Contents::Found::kNotRegular, tooLarge);
    bytes.append(block.data(), static_cast<size_t>(n));
  }
}

Contents ReadRegularFile(const std::string& path, size_t most) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(platform::PathOf(path), error);
  if (status.type() == std::filesystem::file_type::not_found) return Refused(Contents::Found::kNothing, "");
  if (error) return Refused(Contents::Found::kUnreadable, error.message());
  if (status.type() != std::filesystem::file_type::regular) {
    return Refused(Contents::Found::kNotRegular, "not a regular file");
  }
  int systemError = 0;
  const platform::FileHandle file = platform::OpenToReadNoLink(path, systemError);
  if (file == platform::kNoFile) return Refused(Contents::Found::kUnreadable, platform::ErrorText(systemError));
  Contents contents = ReadOpened(file, most);
  int ignored = 0;
  platform::Close(file, ignored);
  return contents;
}

// A name as said on stderr: a control character in it (a line end, an
// escape) would cut the line or steer the terminal, so it shows as '?'.
std::string Shown(const std::string& name) { return PrintableText(name); }

[[noreturn]] void Unrepairable(const std::string& path, const std::string& what, const std::string& cause) {
  throw UnrepairableFolder(Shown(path) + ": " + what + ": " + cause +
                           "; nothing in its folder was repaired or removed");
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
  bool untrusted = false;  // it names what the tool never makes: nothing of it is believed
};

// One name in the folder itself: no separator of any platform, and no NUL,
// which would cut the name short for the system. Another control byte is a
// name the user may give (a line end), and is only ever said reduced.
bool IsBareName(const std::string& name) {
  const auto foreign = [](char c) { return c == '\0' || c == '/' || c == '\\'; };
  return !name.empty() && name != "." && name != ".." && std::none_of(name.begin(), name.end(), foreign);
}

bool IsRandomMark(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// ".TARGET.XXXXXX" and the ending, the marks only of the letters and digits
// the tool's temporary names are made of.
bool IsOfOurMaking(const std::string& name, const std::string& target, const char* ending) {
  if (!IsOfTheToolsNamingBeside(name, target, ending)) return false;
  const size_t marksStart = target.size() + 2;  // after ".TARGET."
  const size_t marksEnd = name.size() - std::strlen(ending);
  const std::string_view marks = std::string_view(name).substr(marksStart, marksEnd - marksStart);
  return std::all_of(marks.begin(), marks.end(), IsRandomMark);
}

// A record is believed only about files of its own folder, each named as
// the tool names its own files beside their targets: a stranger's folder
// (an archive) can hold a record too, and it must not steer a run onto a
// file anywhere else.
bool BelievedAbout(const RecordedFile& file) {
  return IsBareName(file.target) && IsOfOurMaking(file.temporary, file.target, kNewFileEnding) &&
         (file.kept.empty() || IsOfOurMaking(file.kept, file.target, kKeptFileEnding));
}

// The record, when it is complete, or marked untrusted where it names what
// it may not; nullopt when its renames had not begun (or it is none of the
// tool's at all).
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
    if (!BelievedAbout(file)) return Record{{}, {}, true};
    if (*folder == kThisFolder) {
      record.files.push_back(file);
    } else {
      record.elsewhere.push_back(platform::InFolder(*folder, *target));
    }
  }
  return std::nullopt;
}

std::string In(const RecordedFile& file, const std::string& name) { return platform::InFolder(file.folder, name); }

// The digest of a file of the set; nullopt where none is, or what is there
// is no regular file (someone's own, then). A file that is there and cannot
// be read stops the repair: judged unchanged or changed blindly, the set
// could be left mixed for good.
std::optional<std::string> DigestUnder(const std::string& name) {
  const Contents contents = ReadRegularFile(name, kAnySize);
  if (contents.found == Contents::Found::kUnreadable) {
    Unrepairable(name, "cannot read this file of an interrupted replacement", contents.cause);
  }
  if (contents.found != Contents::Found::kBytes) return std::nullopt;
  return DigestOfBytes(contents.bytes);
}

// The kind of what stands under a name of the set, a link not followed; a
// name that cannot even be looked at stops the repair, as one that cannot
// be read does.
std::filesystem::file_type KindUnder(const std::string& name) {
  std::error_code error;
  const std::filesystem::file_type type = std::filesystem::symlink_status(platform::PathOf(name), error).type();
  if (error && type != std::filesystem::file_type::not_found) {
    Unrepairable(name, "cannot look at this file of an interrupted replacement", error.message());
  }
  return type;
}

bool Exists(const std::string& name) { return KindUnder(name) != std::filesystem::file_type::not_found; }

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
  return {Exists(In(file, file.temporary)), target == file.digest,
          noOld ? !Exists(In(file, file.target)) : target == file.oldDigest,
          !noOld && kept == file.oldDigest};
}

enum class Stage { kPending, kDone, kChanged };

// Where one file of the set stands: its new file still waits beside it
// (the old one under its name, or moved to its second name), or took its
// place, or neither: someone changed it since.
Stage StageOf(const RecordedFile& file) {
  const Seen seen = Look(file);
  if (seen.targetNew) return Stage::kDone;  // a waiting one is then a second name of it
  const bool oldInReach = seen.targetOld || (seen.keptOld && !Exists(In(file, file.target)));
  return seen.waiting && oldInReach ? Stage::kPending : Stage::kChanged;
}

std::string Listed(const std::vector<RecordedFile>& files) {
  std::string list;
  for (const RecordedFile& file : files) list += (list.empty() ? "" : ", ") + Shown(In(file, file.target));
  return list;
}

void RemoveName(const std::string& name) { platform::RemoveFile(name.c_str()); }

// A rename that fails stops the repair with the record still there, so
// that the next run takes it up where this one stopped.
void Move(const std::string& from, const std::string& to) {
  int error = 0;
  if (!platform::MoveIntoPlace(from, to, true, error)) {
    Unrepairable(to, "cannot put this file of an interrupted replacement in place", platform::ErrorText(error));
  }
}

// Every rename first, and only then the second names go: until the set is
// whole, the record can still undo it.
std::string Finish(const std::vector<RecordedFile>& files) {
  for (const RecordedFile& file : files) {
    if (StageOf(file) == Stage::kPending) Move(In(file, file.temporary), In(file, file.target));
  }
  for (const RecordedFile& file : files) {
    RemoveName(In(file, file.temporary));
    if (!file.kept.empty()) RemoveName(In(file, file.kept));
  }
  return "finished the replacement of " + Listed(files) + ", which a stopped run had left half done";
}

// Puts back the old file where the new one took its place (or, with none
// before, takes the new one away); a changed file is left as it is.
std::string Undo(const std::vector<RecordedFile>& files, const std::vector<RecordedFile>& changed) {
  std::vector<RecordedFile> failed;
  for (const RecordedFile& file : files) {
    const Seen seen = Look(file);
    const bool moved = !seen.targetOld && !Exists(In(file, file.target));
    if ((seen.targetNew || moved) && seen.keptOld) {
      Move(In(file, file.kept), In(file, file.target));
    } else if (seen.targetNew && file.oldDigest.empty()) {
      RemoveName(In(file, file.target));
    } else if (seen.targetNew || moved) {
      failed.push_back(file);
    }
  }
  for (const RecordedFile& file : files) {
    if (!file.kept.empty()) RemoveName(In(file, file.kept));  // still there when it is a second name of the old file
    RemoveName(In(file, file.temporary));
  }
  std::string line = "undid the replacement of " + Listed(files) + ", which a stopped run had left half done, for " +
                     Listed(changed) + " changed since (left as it is): the other old files are back";
  if (!failed.empty()) line += ", but for " + Listed(failed) + ", whose old file is lost";
  return line;
}

// Whether a name of the set stands for a regular file or for nothing: a
// link or anything else there is none of the tool's, and a record naming
// one is not acted on.
bool RegularOrNothing(const std::string& name) {
  const std::filesystem::file_type type = KindUnder(name);
  return type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular;
}

std::vector<RecordedFile> NotOfTheTools(const std::vector<RecordedFile>& files) {
  std::vector<RecordedFile> strange;
  for (const RecordedFile& file : files) {
    if (!RegularOrNothing(In(file, file.temporary)) || (!file.kept.empty() && !RegularOrNothing(In(file, file.kept)))) {
      strange.push_back(file);
    }
  }
  return strange;
}

std::string Repaired(const std::string& recordPath, const Record& record) {
  if (record.untrusted) {
    return recordPath + ": a record of a replacement naming files the tool never makes: removed, and nothing moved";
  }
  if (record.files.empty()) return recordPath + ": the record of a replacement in another folder: removed";
  if (const std::vector<RecordedFile> strange = NotOfTheTools(record.files); !strange.empty()) {
    return recordPath + ": the record of a replacement whose files beside " + Listed(strange) +
           " are not the tool's (a link, or no regular file): removed, and nothing moved";
  }
  std::vector<RecordedFile> changed;
  for (const RecordedFile& file : record.files) {
    if (StageOf(file) == Stage::kChanged) changed.push_back(file);
  }
  return changed.empty() ? Finish(record.files) : Undo(record.files, changed);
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
  const Contents text = ReadRegularFile(recordPath, kLargestRecordBytes);
  if (text.found == Contents::Found::kUnreadable || text.found == Contents::Found::kNotRegular) {
    Unrepairable(recordPath, "cannot read the record of an interrupted replacement", text.cause);
  }
  if (text.found == Contents::Found::kBytes) {
    if (const std::optional<Record> record = ReadRecord(text.bytes, folder)) {
      std::string line = Repaired(recordPath, *record);
      std::string elsewhere;
      for (const std::string& path : record->elsewhere) elsewhere += (elsewhere.empty() ? "" : ", ") + Shown(path);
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
