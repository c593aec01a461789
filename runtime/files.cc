#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/dos_names.h"
#include "runtime/number_text.h"

namespace ladder {

int pendingIoError = 0;

namespace {

IoFailure lastFailure;

constexpr size_t kMaxNameLength = 79;
constexpr char kEndOfFileMark = 26;

void Fail(int number, const std::string& name, std::string cause) {
  pendingIoError = number;
  lastFailure = {number, name, std::move(cause)};
}

void FailNotRegular(const std::string& name) {
  Fail(error::kAccessDenied, name, "access denied: not a regular file");
}

// What may stand under a file's name: value files are read to their end, so
// only a regular file will do; the netlist may also be a device.
enum class Allowed { kRegularFile, kRegularFileOrDevice };

bool IsAllowed(const struct stat& info, Allowed allowed) {
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return true;  // a directory fails at the open
  return allowed == Allowed::kRegularFileOrDevice && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode));
}

// The host's errors, mapped onto the numbers of the original system.
void FailFromErrno(int err, const std::string& name) {
  switch (err) {
    case ENOENT:
      return Fail(error::kFileNotFound, name, "no such file");
    case EMFILE:
    case ENFILE:
      return Fail(error::kTooManyOpenFiles, name, "no free file handle");
    case EACCES:
    case EPERM:
      return Fail(error::kAccessDenied, name, "access denied");
    case EISDIR:
      return Fail(error::kAccessDenied, name, "access denied: it is a directory");
    case ENXIO:  // a socket, or a FIFO that no one writes
      return FailNotRegular(name);
    case ETXTBSY:
      return Fail(error::kAccessDenied, name, "access denied: in use by another program");
    case EROFS:
      return Fail(error::kWriteProtected, name, "the medium is write-protected (a read-only file system)");
    case ENOSPC:
    case EDQUOT:
      return Fail(error::kDiskWrite, name, "the medium is full");
    case EFBIG:
      return Fail(error::kDiskWrite, name, "the file-size limit was reached");
    case ELOOP:
      return Fail(error::kDeviceFailure, name, "a loop of symbolic links");
    default:
      return Fail(error::kDeviceFailure, name, std::string("device failure: ") + strerror(err));
  }
}

// The read-only attribute of the original binds every user, root included.
bool HasNoWritePermission(const struct stat& info) {
  return !S_ISDIR(info.st_mode) && (info.st_mode & 0222) == 0;
}

void FailReadOnly(const std::string& name) {
  Fail(error::kAccessDenied, name, "access denied: the file is read-only");
}

std::string BoundName(const std::string& name) {
  std::string bound = name.substr(0, name.find('\0'));
  if (bound.size() > kMaxNameLength) bound.resize(kMaxNameLength);
  return bound;
}

// Opens for reading and writing; a write-protected medium is still read, as
// the original read files from one. O_NONBLOCK keeps a FIFO from holding the
// run; the file's kind is checked right after.
int OpenReadWrite(const std::string& name, int flags, long& requests, int& err) {
  ++requests;
  int handle = open(name.c_str(), flags | O_RDWR | O_CLOEXEC | O_NONBLOCK);
  err = errno;
  if (handle < 0 && err == EROFS) {
    ++requests;
    handle = open(name.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    err = errno;
  }
  return handle;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " and ") + name;
  return text;
}

// Opens an existing file, trying the case variants of its name when it is
// not there as spelled. The error is kept from the failing call itself.
int OpenExisting(std::string& name, int flags, long& requests) {
  int err = 0;
  int handle = OpenReadWrite(name, flags, requests, err);
  if (handle < 0 && err == ENOENT) {
    const std::vector<std::string> variants = DosNameVariants(name);
    if (variants.size() > 1) {
      Fail(error::kFileNotFound, name, "the name is ambiguous: " + Joined(variants) + " both match it");
      return -1;
    }
    if (variants.size() == 1 && variants.front() != name) {
      name = variants.front();
      handle = OpenReadWrite(name, flags, requests, err);
    }
  }
  if (handle < 0) FailFromErrno(err, name);
  return handle;
}

// Opens and checks the file's kind and write permission; on failure the
// handle is closed again.
int OpenExistingWritable(std::string& name, int flags, Allowed allowed, struct stat& info, long& requests) {
  const int handle = OpenExisting(name, flags, requests);
  if (handle < 0) return -1;
  ++requests;
  if (fstat(handle, &info) != 0) {
    FailFromErrno(errno, name);
  } else if (!IsAllowed(info, allowed)) {
    FailNotRegular(name);
  } else if (HasNoWritePermission(info)) {
    FailReadOnly(name);
  } else {
    return handle;
  }
  close(handle);
  return -1;
}

void CloseHandle(int& handle) {
  if (handle >= 0) close(handle);
  handle = -1;
}

// Cuts the file at the first end-of-file mark among its last 128 bytes.
// These requests may fail without harm: only the open itself can fail.
void CutAtEndOfFileMark(BufferedTextFile& f, uint64_t size) {
  if (size == 0) return;
  char tail[BufferedTextFile::kBufferSize];
  const uint64_t start = size > sizeof tail ? size - sizeof tail : 0;
  ++f.systemRequests;
  const ssize_t got = pread(f.handle, tail, sizeof tail, static_cast<off_t>(start));
  if (got <= 0) return;
  const char* mark = static_cast<const char*>(std::memchr(tail, kEndOfFileMark, static_cast<size_t>(got)));
  if (!mark) return;
  ++f.systemRequests;
  if (ftruncate(f.handle, static_cast<off_t>(start + (mark - tail))) != 0) return;
}

// Hands the buffer to the system; a medium that takes only part of it is
// asked for the rest, so that the failure comes with the system's reason.
void WriteOutBuffer(BufferedTextFile& f) {
  const size_t n = f.count;
  f.count = 0;
  for (size_t done = 0; done < n;) {
    ++f.systemRequests;
    const ssize_t written = write(f.handle, f.buffer + done, n - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return FailFromErrno(errno, f.name);
    if (written == 0) {
      return Fail(error::kDiskWrite, f.name,
                  "the medium took only " + FormatInt(static_cast<int32_t>(done)) + " of " +
                      FormatInt(static_cast<int32_t>(n)) + " bytes");
    }
    done += static_cast<size_t>(written);
  }
}

// A new netlist is writable by its owner whatever the umask, as a file made
// with ordinary attributes is; the other bits follow the umask.
void GiveOrdinaryAttributes(int handle) {
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t mode = 0666 & ~mask;
  if ((mode & 0600) != 0600) fchmod(handle, mode | 0600);
}

}  // namespace

void StopOnPendingIoError(Location where) {
  // The stop takes the error over, so that a caller that reports it and goes
  // on (a companion tool, a test) starts clean.
  const IoFailure failure = lastFailure;
  ClearPendingIoError();
  RunTimeErrorStop(failure.number, where, failure.subject, failure.cause);
}

void ClearPendingIoError() {
  pendingIoError = 0;
  lastFailure = {};
}

const IoFailure& LastIoFailure() { return lastFailure; }

BufferedTextFile::~BufferedTextFile() { CloseHandle(handle); }
ByteFile::~ByteFile() { CloseHandle(handle); }

void BindFile(BufferedTextFile& f, const std::string& name) {
  f.name = BoundName(name);
  f.state = FileState::kClosed;
  f.count = 0;
}

void BindFile(ByteFile& f, const std::string& name) {
  f.name = BoundName(name);
  f.state = FileState::kClosed;
}

void CreateText(BufferedTextFile& f) {
  if (f.state != FileState::kClosed) CloseText(f);
  f.name = ResolveDosName(f.name);
  struct stat info;
  ++f.systemRequests;
  const bool exists = stat(f.name.c_str(), &info) == 0;
  if (exists && !IsAllowed(info, Allowed::kRegularFileOrDevice)) return FailNotRegular(f.name);
  if (exists && HasNoWritePermission(info)) return FailReadOnly(f.name);
  ++f.opens;
  ++f.systemRequests;
  f.handle = open(f.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (f.handle < 0) return FailFromErrno(errno, f.name);
  if (!exists) GiveOrdinaryAttributes(f.handle);
  f.state = FileState::kOpenForOutput;
  f.count = 0;
}

void AppendText(BufferedTextFile& f) {
  if (f.state != FileState::kClosed) CloseText(f);
  ++f.opens;
  struct stat info;
  // Appending mode: after a cut at the mark, writing goes on at the new end.
  f.handle = OpenExistingWritable(f.name, O_APPEND, Allowed::kRegularFileOrDevice, info, f.systemRequests);
  if (f.handle < 0) return;
  CutAtEndOfFileMark(f, static_cast<uint64_t>(info.st_size));
  f.state = FileState::kOpenForOutput;
  f.count = 0;
}

void WriteText(BufferedTextFile& f, std::string_view text) {
  if (pendingIoError != 0) return;
  if (f.state != FileState::kOpenForOutput) {
    return Fail(error::kFileNotOpenForOutput, f.name, "the file is not open for output");
  }
  // Filled up to each block boundary at a time; a block is handed over as it fills.
  while (!text.empty()) {
    const size_t taken = std::min(text.size(), BufferedTextFile::kBufferSize - f.count);
    std::memcpy(f.buffer + f.count, text.data(), taken);
    f.count += taken;
    text.remove_prefix(taken);
    if (f.count == BufferedTextFile::kBufferSize) {
      WriteOutBuffer(f);
      if (pendingIoError != 0) return;
    }
  }
}

void WriteLineEnd(BufferedTextFile& f) { WriteText(f, "\r\n"); }

void CloseText(BufferedTextFile& f) {
  if (f.state != FileState::kOpenForOutput) {
    return Fail(error::kFileNotOpen, f.name, "the file is not open");
  }
  WriteOutBuffer(f);
  ++f.systemRequests;
  if (close(f.handle) != 0) FailFromErrno(errno, f.name);
  f.handle = -1;
  f.state = FileState::kClosed;
}

void OpenByteFile(ByteFile& f, int recordSize) {
  if (f.state != FileState::kClosed) CloseByteFile(f);
  long requests = 0;
  struct stat info;
  f.handle = OpenExistingWritable(f.name, 0, Allowed::kRegularFile, info, requests);
  if (f.handle < 0) return;
  f.state = FileState::kOpen;
  f.recordSize = recordSize;
  f.position = 0;
  f.size = static_cast<uint64_t>(info.st_size);
  f.readAheadStart = f.readAheadCount = 0;
}

void RefillAndReadByte(ByteFile& f, char& dest) {
  if (f.state != FileState::kOpen) {
    return Fail(error::kFileNotOpen, f.name, "the file is not open");
  }
  if (f.readAheadCount == 0) {
    ssize_t got;
    do {
      got = read(f.handle, f.readAhead, sizeof f.readAhead);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return FailFromErrno(errno, f.name);
    if (got == 0) return Fail(error::kReadPastEnd, f.name, "read past the end of the file");
    f.readAheadStart = 0;
    f.readAheadCount = static_cast<size_t>(got);
  }
  dest = f.readAhead[f.readAheadStart++];
  --f.readAheadCount;
  ++f.position;
}

bool AtEndOfFile(ByteFile& f) {
  if (f.state != FileState::kOpen) {
    Fail(error::kFileNotOpen, f.name, "the file is not open");
    return false;
  }
  return f.position >= f.size;
}

void CloseByteFile(ByteFile& f) {
  if (f.state != FileState::kOpen) {
    return Fail(error::kFileNotOpen, f.name, "the file is not open");
  }
  if (close(f.handle) != 0) FailFromErrno(errno, f.name);
  f.handle = -1;
  f.state = FileState::kClosed;
}

}  // namespace ladder
