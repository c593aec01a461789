#include "companion/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "runtime/directory_lock.h"

namespace ladder::companion {
namespace {

// The temporary files that exist right now, kept where a signal handler can
// remove them without allocating: a break must not leave them behind.
constexpr int kMostTemporaries = 8;
constexpr size_t kLongestPath = 4096;
char temporaries[kMostTemporaries][kLongestPath];
volatile sig_atomic_t temporaryInUse[kMostTemporaries];

extern "C" void RemoveTemporariesAndEnd(int signal) {
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (temporaryInUse[i]) unlink(temporaries[i]);
  }
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void InstallCleanupOnBreak() {
  static const bool installed = [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action {};
      action.sa_handler = RemoveTemporariesAndEnd;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
    // A file-size limit then fails the write with EFBIG, which is reported.
    ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)installed;
}

std::string CauseOf(int error) {
  switch (error) {
    case ENOSPC: return "the medium is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file-size limit was reached";
    default: return std::strerror(error);
  }
}

[[noreturn]] void Fail(const std::string& path, const std::string& what, int error) {
  throw std::runtime_error(path + ": " + what + ": " + CauseOf(error));
}

// A link is followed to the file it names, so that the link stays a link.
std::string TargetOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (error) Fail(path, "cannot follow the link", error.value());
  return target.string();
}

void RefuseWhatIsNotReplaced(const std::string& path, const std::string& target, Replace replace) {
  struct stat info;
  if (stat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    Fail(path, "cannot look at it", errno);
  }
  if (!S_ISREG(info.st_mode)) {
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
    const std::string parent = std::filesystem::path(target).parent_path().string();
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

// A file made from a mkstemps pattern whose name sits in the signal
// handler's table while it exists: the slot is claimed before the file is
// made, so that a break between the two removes it.
class SlotFile {
 public:
  SlotFile(const std::string& pattern, int suffixLength, const std::string& shownAs, const char* failure) {
    InstallCleanupOnBreak();
    if (pattern.size() >= kLongestPath) throw std::runtime_error(shownAs + ": the name is too long");
    for (slot_ = 0; slot_ < kMostTemporaries && temporaryInUse[slot_]; ++slot_) {
    }
    if (slot_ == kMostTemporaries) throw std::logic_error("too many temporary files at once");
    std::memcpy(temporaries[slot_], pattern.c_str(), pattern.size() + 1);
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    fd_ = mkstemps(temporaries[slot_], suffixLength);
    const int error = errno;
    if (fd_ >= 0) {
      name_ = temporaries[slot_];
      temporaryInUse[slot_] = 1;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd_ < 0) Fail(shownAs, failure, error);
  }
  ~SlotFile() {
    if (fd_ >= 0) close(fd_);
    Remove();
  }
  SlotFile(const SlotFile&) = delete;
  SlotFile& operator=(const SlotFile&) = delete;

  const std::string& name() const { return name_; }
  int fd() const { return fd_; }
  int TakeFd() { return std::exchange(fd_, -1); }
  // The file is no longer ours to remove: it was renamed into place.
  void Release() { temporaryInUse[slot_] = 0; }
  void Remove() {
    if (!temporaryInUse[slot_]) return;
    unlink(name_.c_str());
    temporaryInUse[slot_] = 0;
  }

 private:
  std::string name_;
  int slot_ = 0;
  int fd_ = -1;
};

std::string BesideTarget(const std::string& target) {
  const size_t slash = target.rfind('/');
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
    const int fd = file_.fd();
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) Fail(path_, "cannot set its permissions", errno);
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail(path_, "cannot write", n < 0 ? errno : ENOSPC);
      done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) Fail(path_, "cannot write it to the medium", errno);
    if (close(file_.TakeFd()) != 0) Fail(path_, "cannot write", errno);
  }

  // Returns false when kNever finds the file there already.
  bool PutInPlace(Replace replace) {
    if (replace == Replace::kNever) {
      // link() fails when the name exists: no window between check and write.
      if (link(name_.c_str(), target_.c_str()) == 0) {
        file_.Remove();
        return true;
      }
      if (errno == EEXIST) return false;
      if (errno != EPERM && errno != EOPNOTSUPP) Fail(path_, "cannot put it in place", errno);
      struct stat info;  // a file system without hard links: check, then rename
      if (lstat(target_.c_str(), &info) == 0) return false;
    }
    if (rename(name_.c_str(), target_.c_str()) != 0) Fail(path_, "cannot put it in place", errno);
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
          (std::filesystem::temp_directory_path() / "ladder-XXXXXX").string() + suffix, static_cast<int>(suffix.size()),
          "the temporary directory", "cannot create a scratch file")) {}

ScratchFile::~ScratchFile() = default;

const std::string& ScratchFile::path() const { return file_->name(); }

void ScratchFile::Write(const std::string& bytes) {
  const int fd = file_->fd();
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(path(), "cannot write", n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  if (close(file_->TakeFd()) != 0) Fail(path(), "cannot write", errno);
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
        for (const std::string& path : placed) unlink(path.c_str());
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
