#include "companion/atomic_file.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "runtime/directory_lock.h"
#include "runtime/platform.h"
#include "runtime/platform_path.h"
#include "runtime/stop.h"

namespace ladder::companion {
namespace {

// The temporary files that exist right now, kept where a signal handler can
// remove them without allocating: a break must not leave them behind.
constexpr int kMostTemporaries = 8;
constexpr size_t kLongestPath = 4096;
char temporaries[kMostTemporaries][kLongestPath];
volatile sig_atomic_t temporaryInUse[kMostTemporaries];

void RemoveTemporaries() {
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (temporaryInUse[i]) platform::RemoveFile(temporaries[i]);
  }
}

void InstallCleanupOnBreak() {
  static const bool installed = [] {
    platform::CleanUpOnBreak(RemoveTemporaries);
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

// A link is followed to the file it names, so that the link stays a link.
std::string TargetOf(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(platform::PathOf(path), error)) return path;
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
}

// The run lock of every directory written into, taken in one order so that
// two writers never wait for each other; a file system without locks holds
// none and goes on.
std::vector<std::unique_ptr<DirectoryLock>> LockDirectoriesOf(const std::vector<std::string>& targets) {
  std::set<std::string> directories;
  for (const std::string& target : targets) {
    const std::string parent = platform::NameOf(platform::PathOf(target).parent_path());
    directories.insert(parent.empty() ? "." : parent);
  }
  std::vector<std::unique_ptr<DirectoryLock>> locks;
  for (const std::string& directory : directories) {
    locks.push_back(std::make_unique<DirectoryLock>(directory, DirectoryLockWaitMilliseconds()));
    if (locks.back()->outcome() == DirectoryLock::Outcome::kBusy) {
      throw std::runtime_error(directory + ": in use by another run");
    }
  }
  return locks;
}

// A file made from a pattern (XXXXXX, then a suffix) whose name sits in the
// break handler's table while it exists: the slot is claimed before the
// file is made, so that a break between the two removes it.
class SlotFile {
 public:
  SlotFile(const std::string& pattern, int suffixLength, const std::string& shownAs, const char* failure) {
    InstallCleanupOnBreak();
    if (pattern.size() >= kLongestPath) throw std::runtime_error(shownAs + ": the name is too long");
    for (slot_ = 0; slot_ < kMostTemporaries && temporaryInUse[slot_]; ++slot_) {
    }
    if (slot_ == kMostTemporaries) throw std::logic_error("too many temporary files at once");
    std::memcpy(temporaries[slot_], pattern.c_str(), pattern.size() + 1);
    int error = 0;
    {
      const platform::BreaksHeld held;
      fd_ = platform::CreateUnique(temporaries[slot_], static_cast<size_t>(suffixLength), error);
      if (fd_ != platform::kNoFile) {
        name_ = temporaries[slot_];
        temporaryInUse[slot_] = 1;
      }
    }
    if (fd_ == platform::kNoFile) Fail(shownAs, failure, error);
  }
  ~SlotFile() {
    int ignored = 0;
    if (fd_ != platform::kNoFile) platform::Close(fd_, ignored);
    Remove();
  }
  SlotFile(const SlotFile&) = delete;
  SlotFile& operator=(const SlotFile&) = delete;

  const std::string& name() const { return name_; }
  platform::FileHandle fd() const { return fd_; }
  platform::FileHandle TakeFd() { return std::exchange(fd_, platform::kNoFile); }
  // The file is no longer ours to remove: it was renamed into place.
  void Release() { temporaryInUse[slot_] = 0; }
  void Remove() {
    if (!temporaryInUse[slot_]) return;
    platform::RemoveFile(name_.c_str());
    temporaryInUse[slot_] = 0;
  }

 private:
  std::string name_;
  int slot_ = 0;
  platform::FileHandle fd_ = platform::kNoFile;
};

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

std::string BesideTarget(const std::string& target) {
  const size_t slash = target.find_last_of(platform::NamesIgnoreCase() ? "/\\" : "/");
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return directory + "." + base + ".XXXXXX";
}

// One temporary file, removed again unless it was put in place.
class Temporary {
 public:
  Temporary(const std::string& path, const std::string& target)
      : path_(path), target_(target), file_(BesideTarget(target), 0, path, "cannot create a file beside it"), name_(file_.name()) {}

  void Write(const std::string& bytes) {
    const platform::FileHandle fd = file_.fd();
    int error = 0;
    if (!platform::ApplyUmask(fd, error)) Fail(path_, "cannot set its permissions", error);
    WriteAll(fd, bytes, path_);
    if (!platform::FlushToMedium(fd, error)) Fail(path_, "cannot write it to the medium", error);
    CloseWritten(file_.TakeFd(), path_);
  }

  // Returns false when kNever finds the file there already.
  bool PutInPlace(Replace replace) {
    int error = 0;
    if (!platform::MoveIntoPlace(name_, target_, replace != Replace::kNever, error)) {
      if (platform::AlreadyExists(error)) return false;
      Fail(path_, "cannot put it in place", error);
    }
    file_.Release();
    return true;
  }

 private:
  std::string path_, target_;
  SlotFile file_;
  std::string name_;
};

}  // namespace

struct ScratchFile::File : SlotFile {
  using SlotFile::SlotFile;
};

ScratchFile::ScratchFile(const std::string& suffix)
    : file_(std::make_unique<File>(
          platform::NameOf(std::filesystem::temp_directory_path() / "ladder-XXXXXX") + suffix, static_cast<int>(suffix.size()),
          "the temporary directory", "cannot create a scratch file")) {}

ScratchFile::~ScratchFile() = default;

const std::string& ScratchFile::path() const { return file_->name(); }

void ScratchFile::Write(const std::string& bytes) {
  WriteAll(file_->fd(), bytes, path());
  CloseWritten(file_->TakeFd(), path());
}

void CheckReplaceable(const std::string& path, Replace replace) {
  RefuseWhatIsNotReplaced(path, TargetOf(path), replace);
}

void WriteFilesAtomically(const std::vector<FileToWrite>& files, Replace replace) {
  std::vector<std::string> targets;
  for (const FileToWrite& file : files) {
    if (file.path.empty()) throw std::runtime_error("an empty file name");
    targets.push_back(TargetOf(file.path));
  }
  const std::vector<std::unique_ptr<DirectoryLock>> locks = LockDirectoriesOf(targets);
  for (size_t i = 0; i < files.size(); ++i) RefuseWhatIsNotReplaced(files[i].path, targets[i], replace);
  std::vector<std::unique_ptr<Temporary>> temporaries;
  for (size_t i = 0; i < files.size(); ++i) {
    temporaries.push_back(std::make_unique<Temporary>(files[i].path, targets[i]));
    temporaries.back()->Write(files[i].bytes);
  }
  std::vector<std::string> placed;
  for (size_t i = 0; i < files.size(); ++i) {
    try {
      if (!temporaries[i]->PutInPlace(replace)) {
        // Another run wrote it meanwhile: take back what this one put there.
        for (const std::string& path : placed) platform::RemoveFile(path.c_str());
        throw std::runtime_error(files[i].path + " exists; --force replaces it");
      }
    } catch (const std::runtime_error& error) {
      if (placed.empty() || replace == Replace::kNever) throw;
      std::string list;
      for (const std::string& path : placed) list += (list.empty() ? "" : ", ") + path;
      throw std::runtime_error(std::string(error.what()) + " (already replaced: " + list + ")");
    }
    placed.push_back(targets[i]);
  }
}

}  // namespace ladder::companion
