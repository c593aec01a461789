// The two kinds of file the tool uses and the pending-error convention that
// goes with them: a failing operation leaves its error number in
// pendingIoError, and the CheckIo after the statement stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/platform.h"
#include "runtime/stop.h"
#include "runtime/temporary_files.h"

namespace ladder {

// 0 while no file operation has failed. The next CheckIo turns it into a stop.
extern int pendingIoError;

// Stops the run when a file operation has failed; the stop carries the error
// and leaves pendingIoError clear.
[[noreturn]] void StopOnPendingIoError(Location where);
inline void CheckIo(Location where) {
  if (pendingIoError != 0) StopOnPendingIoError(where);
}

void ClearPendingIoError();

enum class FileState { kClosed, kOpen, kOpenForOutput };

// How CreateText treats a file that is there already.
enum class Replacement {
  // Truncated and written in place: what reached it before a failure stays.
  kInPlace,
  // Made beside it under a private name, and put in its place by
  // PutTextInPlace only once whole and on the medium: a failure before that
  // leaves the old file as it was and no temporary file. A device is still
  // written in place, and so is a file whose folder takes no new file.
  kWhole,
};

// The netlist's file variable: text goes through a 128-byte buffer that is
// handed to the system each time it fills and at CloseText. While the file
// is made privately, no other program sees it before it is whole, so the
// text gathers instead in a block of 64 KiB that reaches the system only
// when it fills and when the file is put in place.
struct BufferedTextFile {
  static constexpr size_t kBufferSize = 128;
  static constexpr size_t kPrivateBlockSize = 64 * 1024;
  platform::FileHandle handle = platform::kNoFile;
  FileState state = FileState::kClosed;
  std::string name;
  char buffer[kBufferSize] = {};
  std::unique_ptr<char[]> privateBlock;
  size_t count = 0;
  char* Text() { return privateBlock ? privateBlock.get() : buffer; }
  size_t Capacity() const { return privateBlock ? kPrivateBlockSize : kBufferSize; }
  Replacement replacement = Replacement::kInPlace;
  // How often the file was created or reopened at the system, and how many
  // requests went to the system in all.
  int opens = 0;
  long systemRequests = 0;
  // While the file is made privately: the new file and the name it is to
  // take (a link's final target, so that the link stays).
  std::unique_ptr<TemporaryFile> temporary;
  std::string target;
  // It takes an old file's place, whose owner, group and mode it carries.
  bool keepsOldAttributes = false;

  BufferedTextFile() = default;
  BufferedTextFile(const BufferedTextFile&) = delete;
  BufferedTextFile& operator=(const BufferedTextFile&) = delete;
  // A file still open here belongs to a stopped run: the system closes it
  // without its buffered tail, and a private one is removed.
  ~BufferedTextFile();
};

// A value file's variable: one-byte records. Reads are buffered underneath,
// but AtEndOfFile and error 100 come at exactly the bytes they would with
// one system request per byte.
struct ByteFile {
  platform::FileHandle handle = platform::kNoFile;
  FileState state = FileState::kClosed;
  std::string name;
  int recordSize = 1;
  uint64_t position = 0;
  uint64_t size = 0;
  // Read ahead in blocks of 64 KiB: a 320 KB value file takes 5 reads. What
  // is handed out, and where a read fails, is still byte for byte.
  char readAhead[64 * 1024] = {};
  size_t readAheadStart = 0;  // offset in readAhead of the byte at `position`
  size_t readAheadCount = 0;  // bytes of readAhead not yet handed out

  ByteFile() = default;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();
};

// Names are limited to 79 characters; a NUL character ends one early.
void BindFile(BufferedTextFile& f, const std::string& name);
void BindFile(ByteFile& f, const std::string& name);

void CreateText(BufferedTextFile& f);
void AppendText(BufferedTextFile& f);
void WriteTextOutOfLine(BufferedTextFile& f, std::string_view text);
// Where up to `longest` bytes can be made straight in the buffer: they fit
// in what is left of it without filling it, the file is open for output and
// no error is pending. nullptr otherwise. TextMade counts them in.
inline char* RoomFor(BufferedTextFile& f, size_t longest) {
  const bool fits = f.count + longest < f.Capacity() && f.state == FileState::kOpenForOutput && pendingIoError == 0;
  return fits ? f.Text() + f.count : nullptr;
}
inline void TextMade(BufferedTextFile& f, size_t length) { f.count += length; }
// Text that fits in what is left of the buffer is only copied; filling it,
// and every failure, is left to WriteTextOutOfLine.
inline void WriteText(BufferedTextFile& f, std::string_view text) {
  if (char* room = RoomFor(f, text.size())) {
    std::memcpy(room, text.data(), text.size());
    TextMade(f, text.size());
    return;
  }
  WriteTextOutOfLine(f, text);
}
void WriteLineEnd(BufferedTextFile& f);
void CloseText(BufferedTextFile& f);
// For a file made privately (Replacement::kWhole), once it is closed: puts
// it on the medium and in the place of the old file. Nothing for a file
// written in place.
void PutTextInPlace(BufferedTextFile& f);

void OpenByteFile(ByteFile& f, int recordSize);
// Hands out the next byte; the read-ahead is refilled (and every failure
// found) out of line.
void RefillAndReadByte(ByteFile& f, char& dest);
// The next `count` bytes when the read-ahead already holds them all (no
// request to the system, so nothing can fail), handed out as ReadByte would
// hand them out one by one; nullptr otherwise, with nothing taken.
inline const char* TakeBufferedBytes(ByteFile& f, size_t count) {
  if (f.state != FileState::kOpen || f.readAheadCount < count) return nullptr;
  const char* bytes = f.readAhead + f.readAheadStart;
  f.readAheadStart += count;
  f.readAheadCount -= count;
  f.position += count;
  return bytes;
}

inline void ReadByte(ByteFile& f, char& dest) {
  if (f.readAheadCount == 0 || f.state != FileState::kOpen) return RefillAndReadByte(f, dest);
  dest = f.readAhead[f.readAheadStart++];
  --f.readAheadCount;
  ++f.position;
}
// Asked once a record: the test inline, a file not open out of line.
bool AtEndOfUnopenedFile(ByteFile& f);
inline bool AtEndOfFile(ByteFile& f) {
  if (f.state != FileState::kOpen) return AtEndOfUnopenedFile(f);
  return f.position >= f.size;
}
void CloseByteFile(ByteFile& f);

// The error number of the last failure and a plain-language account of it.
struct IoFailure {
  int number = 0;
  std::string subject;  // the file's name
  std::string cause;
};
const IoFailure& LastIoFailure();

}  // namespace ladder
