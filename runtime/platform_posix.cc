// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform.h"
#include "runtime/platform_path.h"
#include "runtime/stop.h"
#include "runtime/temporary_files.h"

namespace ladder::platform {
namespace {

int Descriptor(FileHandle file) { return static_cast<int>(file); }

FileFacts FactsFrom(const struct stat& info) {
  FileFacts facts;
  if (S_ISREG(info.st_mode)) {
    facts.kind = FileKind::kRegular;
  } else if (S_ISDIR(info.st_mode)) {
    facts.kind = FileKind::kDirectory;
  } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    facts.kind = FileKind::kDevice;
  }
  // The read-only attribute of the original binds every user, root included.
  facts.readOnly = !S_ISDIR(info.st_mode) && (info.st_mode & 0222) == 0;
  facts.size = static_cast<uint64_t>(info.st_size);
  return facts;
}

extern "C" void RemoveAndEndWith255(int) {
  RemoveTemporaryFiles();
  _exit(255);
}

extern "C" void RemoveAndEnd(int signal) {
  RemoveTemporaryFiles();
  ::signal(signal, SIG_DFL);
  raise(signal);  // held until the handler returns, then ends the process
}

// Every asynchronous signal whose default is to end the process. Faults of
// the program itself (SIGSEGV, SIGBUS, SIGABRT ...) are left to the
// default and the sanitizers; SIGXFSZ is ignored, so that the write fails.
// No allocation: this runs before the memory reserve is taken.
constexpr int kSignalsThatEnd[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                                   SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
#if defined(SIGSTKFLT)
                                   SIGSTKFLT,
#endif
};

// The handler runs with every other signal held, so that two of them never
// remove the same files at once. A signal ignored from the start stays
// ignored (nohup), except a break: a shell without job control ignores
// SIGINT and SIGQUIT in every background command, which no user asked for.
void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {}, before{};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  const bool askedToIgnore = signal != SIGINT && signal != SIGQUIT && sigaction(signal, nullptr, &before) == 0 &&
                             before.sa_handler == SIG_IGN;
  if (!askedToIgnore) sigaction(signal, &action, nullptr);
}

void HandleEverySignalThatEnds(void (*onBreak)(int)) {
  for (int signal : kSignalsThatEnd) Handle(signal, signal == SIGINT ? onBreak : RemoveAndEnd);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Handle(signal, RemoveAndEnd);
}

}  // namespace

MappedError MapSystemError(int error) {
  switch (error) {
    case ENOENT:
      return {ladder::error::kFileNotFound, "no such file"};
    case EMFILE:
    case ENFILE:
      return {ladder::error::kTooManyOpenFiles, "no free file handle"};
    case EACCES:
    case EPERM:
      return {ladder::error::kAccessDenied, "access denied"};
    case EISDIR:
      return {ladder::error::kAccessDenied, "access denied: it is a directory"};
    case ENXIO:  // a socket, or a FIFO that no one writes
      return {ladder::error::kAccessDenied, "access denied: not a regular file"};
    case ETXTBSY:
      return {ladder::error::kAccessDenied, "access denied: in use by another program"};
    case EROFS:
      return {ladder::error::kWriteProtected, "the medium is write-protected (a read-only file system)"};
    case ENOSPC:
    case EDQUOT:
      return {ladder::error::kDiskWrite, "the medium is full"};
    case EFBIG:
      return {ladder::error::kDiskWrite, "the file-size limit was reached"};
    case ELOOP:
      return {ladder::error::kDeviceFailure, "a loop of symbolic links"};
    default:
      return {ladder::error::kDeviceFailure, "device failure: " + ErrorText(error)};
  }
}

int NoRoomError() { return ENOSPC; }
int NotFoundError() { return ENOENT; }

FileHandle OpenExisting(const std::string& name, bool append, int& error) {
  // O_NONBLOCK keeps a FIFO from holding the run; its kind is checked after.
  const int flags = (append ? O_APPEND : 0) | O_CLOEXEC | O_NONBLOCK;
  int fd = open(name.c_str(), flags | O_RDWR);
  error = errno;
  if (fd < 0 && error == EROFS) {  // the original read files from a write-protected medium
    fd = open(name.c_str(), flags | O_RDONLY);
    error = errno;
  }
  return fd;
}

FileHandle OpenToReadNoLink(const std::string& name, int& error) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  error = errno;
  return fd;
}

FileHandle CreateOrTruncate(const std::string& name, int& error) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  error = errno;
  return fd;
}

bool FactsOfName(const std::string& name, FileFacts& facts, int& error) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  facts = FactsFrom(info);
  return true;
}

bool FactsOfFile(FileHandle file, FileFacts& facts, int& error) {
  struct stat info;
  if (fstat(Descriptor(file), &info) != 0) {
    error = errno;
    return false;
  }
  facts = FactsFrom(info);
  return true;
}

long ReadSome(FileHandle file, char* bytes, size_t count, int& error) {
  ssize_t got;
  do {
    got = read(Descriptor(file), bytes, count);
  } while (got < 0 && errno == EINTR);
  error = errno;
  return static_cast<long>(got);
}

long WriteSome(FileHandle file, const char* bytes, size_t count, int& error) {
  ssize_t written;
  do {
    written = write(Descriptor(file), bytes, count);
  } while (written < 0 && errno == EINTR);
  error = errno;
  return static_cast<long>(written);
}

long ReadAt(FileHandle file, char* bytes, size_t count, uint64_t offset) {
  return static_cast<long>(pread(Descriptor(file), bytes, count, static_cast<off_t>(offset)));
}

bool TruncateAt(FileHandle file, uint64_t size) { return ftruncate(Descriptor(file), static_cast<off_t>(size)) == 0; }

bool Close(FileHandle file, int& error) {
  const bool closed = close(Descriptor(file)) == 0;
  error = errno;
  return closed;
}

void GiveOrdinaryAttributes(FileHandle file) {
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(Descriptor(file), (0666 & ~mask) | 0600);
}

bool NameExists(const std::string& name) {
  struct stat info;
  return lstat(name.c_str(), &info) == 0;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  return names;
}

bool NamesIgnoreCase() { return false; }

LockOutcome TryLockDirectory(const std::string& directory, FileHandle& held) {
  if (held == kNoFile) held = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held == kNoFile) return LockOutcome::kUnsupported;
  if (flock(Descriptor(held), LOCK_EX | LOCK_NB) == 0) return LockOutcome::kHeld;
  return errno == EWOULDBLOCK || errno == EINTR ? LockOutcome::kBusy : LockOutcome::kUnsupported;
}

// Closing the last handle lets the lock go.
void CloseLock(FileHandle directory) { close(Descriptor(directory)); }

void* MapHugePageRegion(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Mapped a huge page larger, so that an aligned region lies inside; the
  // ends outside it go back at once.
  const size_t mapped = bytes + kHugePageBytes;
  void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(start);
  const uintptr_t aligned = (at + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
  if (aligned > at) munmap(start, aligned - at);
  if (const uintptr_t end = at + mapped; end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  void* region = reinterpret_cast<void*>(aligned);
  madvise(region, bytes, MADV_HUGEPAGE);  // only advice: without it the region still works, page by page
  return region;
#else
  (void)bytes;
  return nullptr;
#endif
}

void SleepMilliseconds(int milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

FileHandle CreateUnique(char* pattern, size_t suffixLength, int& error) {
  const int fd = mkostemps(pattern, static_cast<int>(suffixLength), O_CLOEXEC);
  error = errno;
  return fd;
}

bool ApplyUmask(FileHandle file, int& error) {
  const mode_t mask = umask(0);
  umask(mask);
  const bool applied = fchmod(Descriptor(file), 0666 & ~mask) == 0;
  error = errno;
  return applied;
}

void StartWritingToMedium(FileHandle file) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  sync_file_range(Descriptor(file), 0, 0, SYNC_FILE_RANGE_WRITE);  // 0 bytes: up to the file's end
#else
  (void)file;
#endif
}

bool FlushToMedium(FileHandle file, int& error) {
  const bool flushed = fsync(Descriptor(file)) == 0;
  error = errno;
  return flushed;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, bool replace, int& error) {
  if (!replace) {
    // link() fails when the name exists: no window between check and write.
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return true;
    }
    error = errno;
    // A file system without hard links says so with one of these (EMLINK
    // for a new file of one link: the in-memory one of WebAssembly): check,
    // then rename.
    if (error != EPERM && error != EOPNOTSUPP && error != EMLINK) return false;
    if (NameExists(to)) {
      error = EEXIST;
      return false;
    }
  }
  const bool moved = rename(from.c_str(), to.c_str()) == 0;
  error = errno;
  return moved;
}

bool AlreadyExists(int error) { return error == EEXIST; }

bool LinkTo(const std::string& from, const std::string& to, int& error) {
  const bool linked = link(from.c_str(), to.c_str()) == 0;
  error = errno;
  return linked;
}

std::string FinalTarget(const std::string& name) {
  constexpr int kMostLinks = 40;  // as the kernel's own limit: a loop fails at the open
  std::string path = name;
  for (int followed = 0; followed < kMostLinks; ++followed) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string leadsTo(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), leadsTo.data(), leadsTo.size());
    if (length < 0 || static_cast<size_t>(length) >= leadsTo.size()) return path;
    leadsTo.resize(static_cast<size_t>(length));
    const size_t slash = path.find_last_of('/');
    path = leadsTo.front() == '/' || slash == std::string::npos ? leadsTo : path.substr(0, slash + 1) + leadsTo;
  }
  return path;
}

namespace {

bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  groups.resize(static_cast<size_t>(std::max(getgroups(count, groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

std::string WhyNotKept(const struct stat& info) {
  if (geteuid() == 0) return "";
  if (info.st_uid != geteuid()) {
    return "it belongs to another user (uid " + std::to_string(info.st_uid) + "), and only root gives a file away";
  }
  if (!InGroup(info.st_gid)) return "its group (gid " + std::to_string(info.st_gid) + ") is not one of this user's";
  return "";
}

}  // namespace

std::string WhyAReplacementCannotKeep(const std::string& name) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return "";
  return WhyNotKept(info);
}

bool TakeAttributesOf(const std::string& name, FileHandle file, std::string& whyNot, int& error) {
  error = 0;
  const auto failed = [&](const char* what) {
    error = errno;
    whyNot = std::string(what) + ": " + std::strerror(error);
    return false;
  };
  struct stat old;
  if (stat(name.c_str(), &old) != 0) {
    if (errno == ENOENT) return true;  // gone meanwhile: nothing to keep
    return failed("it cannot be looked at");
  }
  whyNot = WhyNotKept(old);
  if (!whyNot.empty()) return false;
  const int fd = Descriptor(file);
  // The owner first: a change of owner clears the set-id bits that the
  // mode then gives back.
  if (fchown(fd, old.st_uid, old.st_gid) != 0) return failed("its owner and group cannot be given to a new file");
  if (fchmod(fd, old.st_mode & 07777) != 0) return failed("its permissions cannot be given to a new file");
  struct stat made;
  if (fstat(fd, &made) != 0) return failed("the new file cannot be looked at");
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid || (made.st_mode & 07777) != (old.st_mode & 07777)) {
    whyNot = "the system did not give a new file its permissions (set-id bits)";
    return false;
  }
  return true;
}

bool MayWrite(const std::string& name, int& error) {
  // The effective user, as an open for writing would be judged; where the
  // system takes no such flag (WebAssembly's), the one user there is.
  bool may = faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
  if (!may && (errno == EINVAL || errno == ENOSYS)) may = access(name.c_str(), W_OK) == 0;
  error = errno;
  return may;
}

bool MayRead(const std::string& name, int& error) {
  bool may = faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS) == 0;
  if (!may && (errno == EINVAL || errno == ENOSYS)) may = access(name.c_str(), R_OK) == 0;
  error = errno;
  return may;
}

bool HeldByAnotherProgram(const std::string&) { return false; }

int NameTooLongError() { return ENAMETOOLONG; }

void StopAndWait(intptr_t process) {
  const pid_t pid = static_cast<pid_t>(process);
  // The helper leads a process group of its own: its children go with it.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void RemoveFile(const char* name) { unlink(name); }

bool ChangeDirectory(const std::string& directory, int& error) {
  const bool changed = chdir(directory.c_str()) == 0;
  error = errno;
  return changed;
}

std::string ErrorText(int error) { return std::strerror(error); }

std::filesystem::path PathOf(const std::string& name) { return std::filesystem::path(name); }
std::string NameOf(const std::filesystem::path& path) { return path.string(); }

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void EndOnBreak() { HandleEverySignalThatEnds(RemoveAndEndWith255); }

void RemoveTemporariesOnBreak() { HandleEverySignalThatEnds(RemoveAndEnd); }

BreaksHeld::BreaksHeld() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(saved_));
}

BreaksHeld::~BreaksHeld() { sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }

void ReportFileSizeLimitAsError() { ::signal(SIGXFSZ, SIG_IGN); }  // the write fails with EFBIG
void ReportClosedPipeAsError() { ::signal(SIGPIPE, SIG_IGN); }      // the write fails with EPIPE

void BinaryStandardStreams() {}

}  // namespace ladder::platform
