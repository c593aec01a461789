#include "companion/atomic_file.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <process.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "companion/digest.h"
#include "companion/replacement_record.h"
#include "companion/usage_error.h"
#include "runtime/directory_lock.h"
#include "runtime/platform.h"
#include "runtime/platform_path.h"
#include "runtime/stop.h"
#include "runtime/temporary_files.h"

namespace ladder::companion {
namespace {

void InstallCleanupOnBreak() {
  static const bool installed = [] {
    platform::RemoveTemporariesOnBreak();
    platform::ReportFileSizeLimitAsError();
    return true;
  }();
  (void)installed;
}

std::string CauseOf(int error) {
  const platform::MappedError mapped = platform::MapSystemError(error);
  if (mapped.number == ladder::error::kDiskWrite) return mapped.cause;
  return platform::ErrorText(error);
}

[[noreturn]] void Fail(const std::string& path, const std::string& what, int error) {
  throw std::runtime_error(path + ": " + what + ": " + CauseOf(error));
}

[[noreturn]] void Fail(const std::string& path, const std::string& what, const std::error_code& error) {
  throw std::runtime_error(path + ": " + what + ": " + error.message());
}

bool linksFollowed = false;
std::string programName = "ladder";

void Say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", programName.c_str(), line.c_str()); }

// A link is followed to the file it names, so that the link stays a link;
// only when the run was asked to.
std::string TargetOf(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(platform::PathOf(path), error)) return path;
  if (!linksFollowed) {
    const std::filesystem::path leadsTo = std::filesystem::read_symlink(platform::PathOf(path), error);
    throw UsageError(path + ": a symbolic link to " + platform::NameOf(leadsTo) +
                     ", which this run did not make; --force writes through it");
  }
  const std::filesystem::path target = std::filesystem::weakly_canonical(platform::PathOf(path), error);
  if (error) Fail(path, "cannot follow the link", error);
  return platform::NameOf(target);
}

void RefuseWhatIsNotReplaced(const std::string& path, const std::string& target, Replace replace) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(platform::PathOf(target), error);
  if (status.type() == std::filesystem::file_type::not_found) return;
  if (error) Fail(path, "cannot look at it", error);
  if (status.type() != std::filesystem::file_type::regular) {
    throw std::runtime_error(path + ": not a regular file; only a regular file is replaced");
  }
  if (replace == Replace::kNever) throw std::runtime_error(path + " exists; --force replaces it");
  if (platform::HeldByAnotherProgram(target)) {
    throw std::runtime_error(path + ": in use by another program, which keeps it from being replaced");
  }
  // What could not be written in place is not replaced either (a file
  // without write permission binds every user, as it binds ladder).
  platform::FileFacts facts;
  int systemError = 0;
  if ((platform::FactsOfName(target, facts, systemError) && facts.readOnly) ||
      !platform::MayWrite(target, systemError)) {
    throw std::runtime_error(path + ": this user may not write it, so it is not replaced");
  }
  if (const std::string why = platform::WhyAReplacementCannotKeep(target); !why.empty()) {
    throw std::runtime_error(path + ": a new file could not keep its owner: " + why +
                             "; remove it first to replace it");
  }
}

std::string FolderOf(const std::string& path) {
  const std::string parent = platform::NameOf(platform::PathOf(path).parent_path());
  return parent.empty() ? "." : parent;
}

// The run locks of these folders, taken in one order so that two writers
// never wait for each other; a file system without locks holds none and
// goes on. Each folder held is repaired first (RepairFolder).
struct HeldFolders {
  std::vector<std::unique_ptr<DirectoryLock>> locks;
};

HeldFolders LockAndRepair(const std::set<std::string>& folders) {
  HeldFolders held;
  for (const std::string& folder : folders) {
    held.locks.push_back(std::make_unique<DirectoryLock>(folder, DirectoryLockWaitMilliseconds()));
    const DirectoryLock::Outcome outcome = held.locks.back()->outcome();
    if (outcome == DirectoryLock::Outcome::kBusy) throw std::runtime_error(folder + ": in use by another run");
    if (outcome != DirectoryLock::Outcome::kHeld) continue;
    for (const std::string& line : RepairFolder(folder)) Say(line);
  }
  return held;
}

HeldFolders LockDirectoriesOf(const std::vector<std::string>& targets) {
  std::set<std::string> folders;
  for (const std::string& target : targets) folders.insert(FolderOf(target));
  return LockAndRepair(folders);
}

// A temporary file that throws when it cannot be made, its name put before
// the cause.
std::unique_ptr<TemporaryFile> MakeTemporary(const std::string& pattern, size_t suffixLength,
                                             const std::string& shownAs, const char* failure) {
  InstallCleanupOnBreak();
  auto file = std::make_unique<TemporaryFile>(pattern, suffixLength);
  if (!file->Made()) Fail(shownAs, failure, file->Error());
  return file;
}

// Writes all of `bytes`; a write that takes nothing is a full medium.
void WriteAll(platform::FileHandle fd, const std::string& bytes, const std::string& shownAs) {
  for (size_t done = 0; done < bytes.size();) {
    int error = 0;
    const long n = platform::WriteSome(fd, bytes.data() + done, bytes.size() - done, error);
    if (n <= 0) Fail(shownAs, "cannot write", n < 0 ? error : platform::NoRoomError());
    done += static_cast<size_t>(n);
  }
}

void CloseWritten(platform::FileHandle fd, const std::string& shownAs) {
  int error = 0;
  if (!platform::Close(fd, error)) Fail(shownAs, "cannot write", error);
}

// The digest of what stands under `name` now, "" when nothing does: what
// tells the old file from a file changed after a stopped run.
std::string DigestOfFileUnder(const std::string& name) {
  std::ifstream in(platform::PathOf(name), std::ios::binary);
  if (!in) return "";
  return DigestOfBytes(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// One new file of a set: written beside its target, whole and on the
// medium, before any file of the set is replaced; with the old file's
// owner, group and mode, or the umask's for a file that is new.
struct NewFile {
  std::string path, target, digest, oldDigest;
  std::unique_ptr<TemporaryFile> file;

  NewFile(const FileToWrite& wanted, std::string targetOf)
      : path(wanted.path),
        target(std::move(targetOf)),
        digest(DigestOfBytes(wanted.bytes)),
        oldDigest(DigestOfFileUnder(target)),
        file(MakeTemporary(TemporaryPatternBeside(target), TemporarySuffixLength(), path,
                           "cannot create a file beside it")) {
    const platform::FileHandle fd = file->Handle();
    int error = 0;
    std::string whyNot;
    WriteAll(fd, wanted.bytes, path);
    // Once written, for a write clears the set-id bits of a file.
    if (!platform::NameExists(target)) {
      if (!platform::ApplyUmask(fd, error)) Fail(path, "cannot set its permissions", error);
    } else if (!platform::TakeAttributesOf(target, fd, whyNot, error)) {
      throw std::runtime_error(path + ": a new file could not keep its owner and permissions (" + whyNot +
                               "), so it is not replaced");
    }
    if (!platform::FlushToMedium(fd, error)) Fail(path, "cannot write it to the medium", error);
    CloseWritten(file->TakeHandle(), path);
  }
};

// The old file under a second name while the set is replaced, so that a
// failure part of the way can put it back.
struct OldFile {
  bool existed = false;
  std::string kept;          // the second name
  bool linked = false;       // a link made before the first replacement
  bool movedAside = false;   // without a link: moved to the second name just before its replacement

  bool Made() const { return linked || movedAside; }
};

// A second name for each target that exists, beside its temporary: a link,
// or where the file system has none, a name to move it to.
std::vector<OldFile> KeepOldFiles(const std::vector<NewFile>& files) {
  std::vector<OldFile> old(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    old[i].existed = platform::NameExists(files[i].target);
    if (!old[i].existed) continue;
    old[i].kept = KeptNameFor(files[i].file->Name());
    int error = 0;
    old[i].linked = platform::LinkTo(files[i].target, old[i].kept, error);
  }
  return old;
}

bool PutBackOne(const NewFile& file, const OldFile& old) {
  int error = 0;
  if (old.existed) return platform::MoveIntoPlace(old.kept, file.target, true, error);
  platform::RemoveFile(file.target.c_str());  // there was none before
  return !platform::NameExists(file.target);
}

// Puts back the old files in place of the first `replaced` new ones; the
// names of those that could not be put back.
std::vector<std::string> PutBack(const std::vector<NewFile>& files, const std::vector<OldFile>& old, size_t replaced) {
  std::vector<std::string> left;
  for (size_t i = 0; i < replaced; ++i) {
    if (!PutBackOne(files[i], old[i])) left.push_back(files[i].path);
  }
  return left;
}

// Puts one new file in place, the old one kept under its second name.
bool PutInPlace(NewFile& file, OldFile& old, Replace replace, int& error) {
  if (old.existed && !old.linked) {
    if (!platform::MoveIntoPlace(file.target, old.kept, false, error)) return false;
    old.movedAside = true;
  }
  return file.file->MoveTo(file.target, error, replace != Replace::kNever);
}

std::string Listed(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += (list.empty() ? "" : ", ") + path;
  return list;
}

std::string BareName(const std::string& path) { return platform::NameOf(platform::PathOf(path).filename()); }

// What the next run needs to finish or undo the replacement: for each file
// its folder, the three names and the new bytes' digest.
std::vector<RecordedFile> RecordOf(const std::vector<NewFile>& files, const std::vector<OldFile>& old) {
  std::vector<RecordedFile> recorded;
  for (size_t i = 0; i < files.size(); ++i) {
    recorded.push_back({FolderOf(files[i].target), BareName(files[i].file->Name()), BareName(files[i].target),
                        old[i].existed ? BareName(old[i].kept) : "", files[i].digest,
                        old[i].existed ? files[i].oldDigest : ""});
  }
  return recorded;
}

// Replaces the targets one after another with every signal held, so that no
// signal can end the run between two of them; a failure puts back what was
// replaced. Signals that came meanwhile are taken when the set is whole.
// SIGKILL cannot be held: the record, on the medium before the first
// rename, lets the next run finish what this one began.
void ReplaceAsOneSet(std::vector<NewFile>& files, Replace replace) {
  const platform::BreaksHeld held;
  std::vector<OldFile> old = replace == Replace::kNever ? std::vector<OldFile>(files.size()) : KeepOldFiles(files);
  const auto forgetOld = [&old] {
    for (const OldFile& file : old) {
      if (file.Made()) platform::RemoveFile(file.kept.c_str());
    }
  };
  std::optional<ReplacementRecord> record;
  try {
    record.emplace(FolderOf(files.front().target), RecordOf(files, old));
  } catch (const std::runtime_error&) {
    forgetOld();
    throw;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    int error = 0;
    if (PutInPlace(files[i], old[i], replace, error)) continue;
    const bool taken = platform::AlreadyExists(error);
    // The one that failed goes back too when its old file was moved aside.
    const std::vector<std::string> left = PutBack(files, old, old[i].movedAside ? i + 1 : i);
    forgetOld();
    record->Remove();
    std::string message = taken ? files[i].path + " exists; --force replaces it"
                                : files[i].path + ": cannot put it in place: " + CauseOf(error);
    if (!left.empty()) message += " (already replaced, and could not be put back: " + Listed(left) + ")";
    throw std::runtime_error(message);
  }
  forgetOld();
  record->Remove();
}

}  // namespace

struct ScratchFile::File {
  std::unique_ptr<TemporaryFile> file;
};

namespace {

// A scratch file is named PROGRAM-PID-XXXXXX with its suffix, after the
// process that made it, so that one a killed run left is known as stale.
std::string ScratchStart() { return programName + "-"; }

#if !defined(_WIN32)
// The process a bare name of our scratch naming was made by, or 0.
pid_t OwnerOfScratch(const std::string& name) {
  const std::string start = ScratchStart();
  if (!name.starts_with(start)) return 0;
  size_t at = start.size();
  pid_t pid = 0;
  constexpr pid_t kHighestPid = 1 << 22;  // Linux's PID_MAX_LIMIT
  for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && pid <= kHighestPid; ++at) {
    pid = pid * 10 + (name[at] - '0');
  }
  constexpr size_t kRandomMarks = 6;
  if (at == start.size() || pid > kHighestPid || at + 1 + kRandomMarks > name.size() || name[at] != '-') return 0;
  return pid;
}

// Removes, in a shared temporary directory, the scratch files of our
// naming whose process is gone (SIGKILL leaves them): only regular files
// of this user, looked at themselves (no link followed), never one of a
// process that lives, whoever's it is.
void RemoveStaleScratchFiles(const std::string& folder) {
  for (const std::string& name : platform::DirectoryEntries(folder)) {
    const pid_t owner = OwnerOfScratch(name);
    if (owner <= 0 || owner == getpid()) continue;
    const std::string path = folder + "/" + name;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    unlink(path.c_str());
  }
}

long ProcessNumber() { return getpid(); }
#else
void RemoveStaleScratchFiles(const std::string&) {}  // no scratch file is made on Windows
long ProcessNumber() { return _getpid(); }
#endif

std::string ScratchPattern(const std::string& suffix) {
  const std::string folder = platform::NameOf(std::filesystem::temp_directory_path());
  static const bool cleaned = [&] {
    RemoveStaleScratchFiles(folder);
    return true;
  }();
  (void)cleaned;
  return platform::NameOf(std::filesystem::path(folder) /
                          (ScratchStart() + std::to_string(ProcessNumber()) + "-XXXXXX")) +
         suffix;
}

}  // namespace

ScratchFile::ScratchFile(const std::string& suffix)
    : file_(std::make_unique<File>(File{MakeTemporary(ScratchPattern(suffix), suffix.size(), "the temporary directory",
                                                      "cannot create a scratch file")})) {}

ScratchFile::~ScratchFile() = default;

const std::string& ScratchFile::path() const { return file_->file->Name(); }

void ScratchFile::Write(const std::string& bytes) {
  WriteAll(file_->file->Handle(), bytes, path());
  CloseWritten(file_->file->TakeHandle(), path());
}

void RefuseTheToolsOwnName(const std::string& path) {
  const std::string name = BareName(path);
  if (name != kReplacementRecord && !IsOfTheToolsNaming(name)) return;
  throw UsageError(path + ": a name the tool keeps for its own files while it replaces a set, which the next run "
                   "would remove; name another file");
}

void CheckReplaceable(const std::string& path, Replace replace) {
  RefuseTheToolsOwnName(path);
  RefuseWhatIsNotReplaced(path, TargetOf(path), replace);
}

void WriteFilesAtomically(const std::vector<FileToWrite>& files, Replace replace) {
  if (files.empty()) return;
  std::vector<std::string> targets;
  for (const FileToWrite& file : files) {
    if (file.path.empty()) throw std::runtime_error("an empty file name");
    RefuseTheToolsOwnName(file.path);
    targets.push_back(TargetOf(file.path));
  }
  const HeldFolders held = LockDirectoriesOf(targets);
  for (size_t i = 0; i < files.size(); ++i) RefuseWhatIsNotReplaced(files[i].path, targets[i], replace);
  std::vector<NewFile> written;
  written.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) written.emplace_back(files[i], targets[i]);
  ReplaceAsOneSet(written, replace);
}

void WriteThroughLinks(bool followed) { linksFollowed = followed; }

void RepairInterruptedReplacements(const std::vector<std::string>& folders) {
  for (const std::string& folder : std::set<std::string>(folders.begin(), folders.end())) {
    try {
      LockAndRepair({folder.empty() ? "." : folder});
    } catch (const UnrepairableFolder&) {
      throw;  // the run stops: whatever it did next would meet the half-replaced set
    } catch (const std::runtime_error&) {
      // held by another run: that run repairs it, or the next
    }
  }
}

void NameTheProgram(const std::string& program) { programName = program; }

}  // namespace ladder::companion
