#include "runtime/files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "runtime/dos_names.h"
#include "runtime/number_text.h"
#include "runtime/platform.h"
#include "runtime/platform_path.h"

namespace ladder {

int pendingIoError = 0;

namespace {

using platform::FileFacts;
using platform::FileKind;
using platform::kNoFile;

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

void FailReadOnly(const std::string& name) {
  Fail(error::kAccessDenied, name, "access denied: the file is read-only");
}

// The system's error, mapped onto the numbers of the original system. A
// plain "access denied" says why when the name shows it (Windows gives no
// error of its own for a directory or a read-only file); a file this user
// may not even read is not called read-only.
void FailFromSystem(int systemError, const std::string& name) {
  platform::MappedError mapped = platform::MapSystemError(systemError);
  FileFacts facts;
  int ignored = 0;
  if (mapped.number == error::kAccessDenied && mapped.cause == "access denied" &&
      platform::FactsOfName(name, facts, ignored)) {
    int readError = 0;
    if (facts.kind == FileKind::kDirectory) {
      mapped.cause = "access denied: it is a directory";
    } else if (facts.kind == FileKind::kRegular && !platform::MayRead(name, readError)) {
      mapped.cause = "access denied: cannot read it: " + platform::ErrorText(readError);
    } else if (facts.kind == FileKind::kRegular && facts.readOnly) {
      mapped.cause = "access denied: the file is read-only";
    }
  }
  Fail(mapped.number, name, std::move(mapped.cause));
}

// A file this user may not write: refused as the open for writing would be.
void FailNotWritable(int systemError, const std::string& name) {
  if (platform::MapSystemError(systemError).number != error::kAccessDenied) return FailFromSystem(systemError, name);
  Fail(error::kAccessDenied, name, "access denied: this user may not write it");
}

// Where the symbolic link under `name` finally leads when that is outside
// the current folder and the folders below it, or "" (not a link, or one
// that stays inside). A link out of the folder is how a stranger's folder
// (an archive holds links) would steer the netlist onto any file the user
// may write; one to a device is written in place as any device is.
std::string LinkOutOfTheFolder(const std::string& name, bool toDevice) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (toDevice || !fs::is_symlink(platform::PathOf(name), error)) return "";
  // Followed link by link: a dangling link's target is where it leads too.
  const fs::path target = fs::weakly_canonical(fs::absolute(platform::PathOf(platform::FinalTarget(name)), error), error);
  if (error) return platform::NameOf(fs::read_symlink(platform::PathOf(name), error));
  const fs::path folder = fs::canonical(fs::current_path(error), error);
  if (error) return platform::NameOf(target);
  const fs::path inside = target.lexically_relative(folder);
  return inside.empty() || *inside.begin() == ".." ? platform::NameOf(target) : "";
}

// What may stand under a file's name: value files are read to their end, so
// only a regular file will do; the netlist may also be a device.
enum class Allowed { kRegularFile, kRegularFileOrDevice };

bool IsAllowed(const FileFacts& facts, Allowed allowed) {
  if (facts.kind == FileKind::kRegular || facts.kind == FileKind::kDirectory) return true;  // a directory fails at the open
  return allowed == Allowed::kRegularFileOrDevice && facts.kind == FileKind::kDevice;
}

std::string BoundName(const std::string& name) {
  std::string bound = name.substr(0, name.find('\0'));
  if (bound.size() > kMaxNameLength) bound.resize(kMaxNameLength);
  return bound;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " and ") + name;
  return text;
}

// Opens an existing file, trying the case variants of its name when it is
// not there as spelled. The error is kept from the failing call itself.
platform::FileHandle OpenExisting(std::string& name, bool append, long& requests) {
  int err = 0;
  ++requests;
  platform::FileHandle handle = platform::OpenExisting(name, append, err);
  if (handle == kNoFile && err == platform::NotFoundError()) {
    const std::vector<std::string> variants = DosNameVariants(name);
    if (variants.size() > 1) {
      Fail(error::kFileNotFound, name, "the name is ambiguous: " + Joined(variants) + " both match it");
      return kNoFile;
    }
    if (variants.size() == 1 && variants.front() != name) {
      name = variants.front();
      ++requests;
      handle = platform::OpenExisting(name, append, err);
    }
  }
  if (handle == kNoFile) FailFromSystem(err, name);
  return handle;
}

void CloseHandle(platform::FileHandle& handle) {
  int ignored = 0;
  if (handle != kNoFile) platform::Close(handle, ignored);
  handle = kNoFile;
}

// Opens and checks the file's kind and write permission; on failure the
// handle is closed again.
platform::FileHandle OpenExistingWritable(std::string& name, bool append, Allowed allowed, FileFacts& facts,
                                          long& requests) {
  platform::FileHandle handle = OpenExisting(name, append, requests);
  if (handle == kNoFile) return kNoFile;
  ++requests;
  int err = 0;
  if (!platform::FactsOfFile(handle, facts, err)) {
    FailFromSystem(err, name);
  } else if (!IsAllowed(facts, allowed)) {
    FailNotRegular(name);
  } else if (facts.readOnly) {
    FailReadOnly(name);
  } else {
    return handle;
  }
  CloseHandle(handle);
  return kNoFile;
}

// Cuts the file at the first end-of-file mark among its last 128 bytes.
// These requests may fail without harm: only the open itself can fail.
void CutAtEndOfFileMark(BufferedTextFile& f, uint64_t size) {
  if (size == 0) return;
  char tail[BufferedTextFile::kBufferSize];
  const uint64_t start = size > sizeof tail ? size - sizeof tail : 0;
  ++f.systemRequests;
  const long got = platform::ReadAt(f.handle, tail, sizeof tail, start);
  if (got <= 0) return;
  const char* mark = static_cast<const char*>(std::memchr(tail, kEndOfFileMark, static_cast<size_t>(got)));
  if (!mark) return;
  ++f.systemRequests;
  platform::TruncateAt(f.handle, start + static_cast<uint64_t>(mark - tail));
}

// Hands the buffer to the system; a medium that takes only part of it is
// asked for the rest, so that the failure comes with the system's reason.
void WriteOutBuffer(BufferedTextFile& f) {
  const size_t n = f.count;
  f.count = 0;
  for (size_t done = 0; done < n;) {
    ++f.systemRequests;
    int err = 0;
    const long written = platform::WriteSome(f.handle, f.Text() + done, n - done, err);
    if (written < 0) return FailFromSystem(err, f.name);
    if (written == 0) {
      return Fail(error::kDiskWrite, f.name,
                  "the medium took only " + FormatInt(static_cast<int32_t>(done)) + " of " +
                      FormatInt(static_cast<int32_t>(n)) + " bytes");
    }
    done += static_cast<size_t>(written);
  }
  // A private file is flushed to the medium before it is put in place: the
  // medium may as well write each full block while the next one is made.
  if (f.temporary && n == BufferedTextFile::kPrivateBlockSize) {
    ++f.systemRequests;
    platform::StartWritingToMedium(f.handle);
  }
}

// Makes the new file beside the one it is to replace, with that file's
// permissions (or ordinary ones). False when its folder takes no new file
// but the old one may be written: that one is then written in place, as
// the original did.
bool CreatePrivately(BufferedTextFile& f, bool exists) {
  f.target = platform::FinalTarget(f.name);
  if (exists && platform::HeldByAnotherProgram(f.target)) {
    Fail(error::kAccessDenied, f.name, "access denied: in use by another program");
    return true;
  }
  // The block before the file: memory that runs out then leaves no file
  // behind. Left unset: only what is written into it is read.
  std::unique_ptr<char[]> block(new char[BufferedTextFile::kPrivateBlockSize]);
  ++f.opens;
  ++f.systemRequests;
  // A new file that could not keep the old one's owner, group or mode
  // (another user's netlist this user may write, set-id bits that only a
  // file of the old owner holds, a failing fchmod) would change what the
  // user set: such a netlist is written in place.
  if (exists && !platform::WhyAReplacementCannotKeep(f.target).empty()) return false;
  auto temporary = std::make_unique<TemporaryFile>(TemporaryPatternBeside(f.target), TemporarySuffixLength());
  if (!temporary->Made()) {
    if (exists && platform::MapSystemError(temporary->Error()).number == error::kAccessDenied) return false;
    FailFromSystem(temporary->Error(), f.name);
    return true;
  }
  f.keepsOldAttributes = exists;
  if (exists) {
    std::string whyNot;
    int ignored = 0;
    if (!platform::TakeAttributesOf(f.target, temporary->Handle(), whyNot, ignored)) return false;
  } else {
    platform::GiveOrdinaryAttributes(temporary->Handle());
  }
  f.handle = temporary->TakeHandle();
  f.privateBlock = std::move(block);
  f.temporary = std::move(temporary);
  f.state = FileState::kOpenForOutput;
  f.count = 0;
  return true;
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
  f.temporary.reset();
  f.privateBlock.reset();
  f.name = ResolveDosName(f.name);
  FileFacts facts;
  int err = 0;
  ++f.systemRequests;
  const bool exists = platform::FactsOfName(f.name, facts, err);
  // A name that cannot be looked at (an I/O error, a folder that may not
  // be searched) stops the run before anything is opened: what stands
  // there is neither replaced nor cut.
  if (!exists && err != platform::NotFoundError()) return FailFromSystem(err, f.name);
  if (exists && !IsAllowed(facts, Allowed::kRegularFileOrDevice)) return FailNotRegular(f.name);
  if (exists && facts.readOnly) return FailReadOnly(f.name);
  // What could not be written in place is not replaced either.
  if (exists && facts.kind == FileKind::kRegular && !platform::MayWrite(f.name, err)) return FailNotWritable(err, f.name);
  if (const std::string outside = LinkOutOfTheFolder(f.name, exists && facts.kind == FileKind::kDevice);
      !outside.empty()) {
    return Fail(error::kAccessDenied, f.name, "access denied: a symbolic link that leads out of the current folder, to " + outside);
  }
  // A device is written in place.
  const bool privately = !exists || facts.kind != FileKind::kDevice;
  if (f.replacement == Replacement::kWhole && privately) {
    if (exists && facts.kind == FileKind::kDirectory) {
      return Fail(error::kAccessDenied, f.name, "access denied: it is a directory");
    }
    if (CreatePrivately(f, exists)) return;
  }
  ++f.opens;
  ++f.systemRequests;
  f.handle = platform::CreateOrTruncate(f.name, err);
  if (f.handle == kNoFile) return FailFromSystem(err, f.name);
  if (!exists) platform::GiveOrdinaryAttributes(f.handle);
  f.state = FileState::kOpenForOutput;
  f.count = 0;
}

void AppendText(BufferedTextFile& f) {
  if (f.state != FileState::kClosed) CloseText(f);
  if (f.temporary) {
    // The private file holds only what this run wrote, which has no
    // end-of-file mark, and no other program can have written into it:
    // writing goes on at its end, after the text still in the block, with
    // nothing asked of the system.
    f.state = FileState::kOpenForOutput;
    return;
  }
  ++f.opens;
  FileFacts facts;
  // Appending mode: after a cut at the mark, writing goes on at the new end.
  f.handle = OpenExistingWritable(f.name, true, Allowed::kRegularFileOrDevice, facts, f.systemRequests);
  if (f.handle == kNoFile) return;
  CutAtEndOfFileMark(f, facts.size);
  f.state = FileState::kOpenForOutput;
  f.count = 0;
}

void WriteTextOutOfLine(BufferedTextFile& f, std::string_view text) {
  if (pendingIoError != 0) return;
  if (f.state != FileState::kOpenForOutput) {
    return Fail(error::kFileNotOpenForOutput, f.name, "the file is not open for output");
  }
  // Filled up to each block boundary at a time; a block is handed over as it fills.
  while (!text.empty()) {
    const size_t capacity = f.Capacity();
    const size_t taken = std::min(text.size(), capacity - f.count);
    std::memcpy(f.Text() + f.count, text.data(), taken);
    f.count += taken;
    text.remove_prefix(taken);
    if (f.count == capacity) {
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
  f.state = FileState::kClosed;
  // A private file is kept open, its block unwritten, until it is put in
  // place: it is no other program's to see.
  if (f.temporary) return;
  WriteOutBuffer(f);
  ++f.systemRequests;
  int err = 0;
  if (!platform::Close(f.handle, err)) FailFromSystem(err, f.name);
  f.handle = kNoFile;
}

void PutTextInPlace(BufferedTextFile& f) {
  if (!f.temporary) return;
  if (f.state != FileState::kClosed) CloseText(f);
  if (pendingIoError != 0) return;
  WriteOutBuffer(f);
  if (pendingIoError != 0) return;
  // Again once written: a write clears the set-id bits of a file.
  std::string whyNot;
  int err = 0;
  ++f.systemRequests;
  if (f.keepsOldAttributes && !platform::TakeAttributesOf(f.target, f.handle, whyNot, err)) {
    if (err != 0) return FailFromSystem(err, f.name);
    return Fail(error::kAccessDenied, f.name, "access denied: the new netlist cannot keep the old one's owner and mode: " + whyNot);
  }
  ++f.systemRequests;
  if (!platform::FlushToMedium(f.handle, err)) return FailFromSystem(err, f.name);
  ++f.systemRequests;
  const bool closed = platform::Close(f.handle, err);
  f.handle = kNoFile;
  if (!closed) return FailFromSystem(err, f.name);
  ++f.systemRequests;
  if (!f.temporary->MoveTo(f.target, err)) return FailFromSystem(err, f.name);
  f.temporary.reset();
  f.privateBlock.reset();
}

void OpenByteFile(ByteFile& f, int recordSize) {
  if (f.state != FileState::kClosed) CloseByteFile(f);
  long requests = 0;
  FileFacts facts;
  f.handle = OpenExistingWritable(f.name, false, Allowed::kRegularFile, facts, requests);
  if (f.handle == kNoFile) return;
  f.state = FileState::kOpen;
  f.recordSize = recordSize;
  f.position = 0;
  f.size = facts.size;
  f.readAheadStart = f.readAheadCount = 0;
}

void RefillAndReadByte(ByteFile& f, char& dest) {
  if (f.state != FileState::kOpen) {
    return Fail(error::kFileNotOpen, f.name, "the file is not open");
  }
  if (f.readAheadCount == 0) {
    int err = 0;
    const long got = platform::ReadSome(f.handle, f.readAhead, sizeof f.readAhead, err);
    if (got < 0) return FailFromSystem(err, f.name);
    if (got == 0) return Fail(error::kReadPastEnd, f.name, "read past the end of the file");
    f.readAheadStart = 0;
    f.readAheadCount = static_cast<size_t>(got);
  }
  dest = f.readAhead[f.readAheadStart++];
  --f.readAheadCount;
  ++f.position;
}

bool AtEndOfUnopenedFile(ByteFile& f) {
  Fail(error::kFileNotOpen, f.name, "the file is not open");
  return false;
}

void CloseByteFile(ByteFile& f) {
  if (f.state != FileState::kOpen) {
    return Fail(error::kFileNotOpen, f.name, "the file is not open");
  }
  int err = 0;
  if (!platform::Close(f.handle, err)) FailFromSystem(err, f.name);
  f.handle = kNoFile;
  f.state = FileState::kClosed;
}

}  // namespace ladder
