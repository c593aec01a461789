// What the tool asks of the operating system, in one place: the file
// operations of the run-time, the atomic replace and the temporary files of
// the companions, the break handler, standard output and UTF-8 names. There
// is a POSIX and a Win32 implementation; the rest of the code calls only
// this. Names are UTF-8 everywhere. A failing call returns false (or no
// handle) and leaves the system's own error code in `error`, taken at the
// failing call itself, for MapSystemError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ladder::platform {

// A file handle: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class FileKind { kRegular, kDirectory, kDevice, kOther };

struct FileFacts {
  FileKind kind = FileKind::kOther;
  bool readOnly = false;  // no one may write it: the read-only attribute
  uint64_t size = 0;
};

// The original system's error number for a system error code, and the
// cause in plain words. One table per platform.
struct MappedError {
  int number;
  std::string cause;
};
MappedError MapSystemError(int error);

// The code of an error of the platform's own kind that the tool makes
// itself: a file that is not what it should be, a write that found no room.
int NoRoomError();
int NotFoundError();

// Opens an existing file for reading and writing (for reading only on a
// write-protected medium). It is not inherited, and a FIFO or device does
// not hold the call. `append` puts every write at the file's end.
FileHandle OpenExisting(const std::string& name, bool append, int& error);
// Opens an existing file for reading only, as a folder from elsewhere may
// hold it: never through a symbolic link under `name` itself, and a FIFO or
// device does not hold the call (FactsOfFile tells its kind after).
FileHandle OpenToReadNoLink(const std::string& name, int& error);
// Creates the file, or empties an existing one, for writing.
FileHandle CreateOrTruncate(const std::string& name, int& error);
bool FactsOfName(const std::string& name, FileFacts& facts, int& error);
bool FactsOfFile(FileHandle file, FileFacts& facts, int& error);
// Reads up to `count` bytes (0 at the end); -1 on failure.
long ReadSome(FileHandle file, char* bytes, size_t count, int& error);
// Writes up to `count` bytes; how many were taken, -1 on failure.
long WriteSome(FileHandle file, const char* bytes, size_t count, int& error);
// Reads at `offset` without moving the file's position; -1 on failure.
long ReadAt(FileHandle file, char* bytes, size_t count, uint64_t offset);
bool TruncateAt(FileHandle file, uint64_t size);
bool Close(FileHandle file, int& error);
// A file the tool has just made: writable by its owner whatever the umask,
// as a file made with ordinary attributes is.
void GiveOrdinaryAttributes(FileHandle file);
// Whether anything (a dangling link included) stands under the name.
bool NameExists(const std::string& name);
// The names in a directory ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& directory);
// Whether the platform's own names ignore case (so no variant need be looked for).
bool NamesIgnoreCase();

// A directory-wide advisory lock for one run at a time. Each try keeps in
// `held` what it opened (kNoFile at first); CloseLock lets it go.
enum class LockOutcome { kHeld, kBusy, kUnsupported };
LockOutcome TryLockDirectory(const std::string& directory, FileHandle& held);
void CloseLock(FileHandle held);
void SleepMilliseconds(int milliseconds);

// Huge pages: one page fault clears and maps 2 MiB at once, where 4 KiB
// pages take one fault each.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;
// A region of `bytes` (a multiple of kHugePageBytes), aligned to a huge
// page, that the kernel is asked to back with huge pages; it is never given
// back. nullptr where there is no such advice (Windows: large pages need a
// privilege that users lack) or no room for the region.
void* MapHugePageRegion(size_t bytes);

// The companions' files. A new file of the program's own, made from
// `pattern` whose `XXXXXX` before the last `suffixLength` characters is
// replaced; the name made is written back into `pattern`.
FileHandle CreateUnique(char* pattern, size_t suffixLength, int& error);
// Gives a new file the permissions the umask gives new files.
bool ApplyUmask(FileHandle file, int& error);
bool FlushToMedium(FileHandle file, int& error);
// Asks the system to start writing what the file holds so far to the
// medium, and returns without waiting: the medium then works while the
// program makes the rest. Only advice, so nothing is reported: the flush to
// the medium at the end meets any failure. Nothing where there is no such
// request (Windows).
void StartWritingToMedium(FileHandle file);
// Puts `from` under the name `to`: in one step, replacing what is there
// when `replace`; otherwise failing with AlreadyExists() when `to` exists.
bool MoveIntoPlace(const std::string& from, const std::string& to, bool replace, int& error);
bool AlreadyExists(int error);
// Gives `to` a second name `from` (a hard link), failing when `to` exists;
// false where the file system has none.
bool LinkTo(const std::string& from, const std::string& to, int& error);
// Where a name finally leads when its symbolic links are followed (the name
// itself when it is none, or where a link leads nowhere yet). A file put in
// place there keeps the links to it.
std::string FinalTarget(const std::string& name);
// Gives a file the owner, group and permissions (set-id bits included) of
// the file under `name`, whose place it is to take. False, with the reason
// in `whyNot`, when the new file does not carry all of them: only root may
// give a file away, a group is given only by one of its members, and a
// failing fchmod leaves the new file's own mode. `error` is then the
// system's code of the call that failed, or 0 where none did.
bool TakeAttributesOf(const std::string& name, FileHandle file, std::string& whyNot, int& error);
// Why a new file in the place of the one under `name` could not keep its
// owner and group (it belongs to another user, or to a group this user is
// not in), or "" when it could: asked before any work is done.
std::string WhyAReplacementCannotKeep(const std::string& name);
// Whether this user may write the existing file under `name` (its mode,
// and on POSIX its owner, group and ACL for the effective user); the
// system's code in `error` when not.
bool MayWrite(const std::string& name, int& error);
// Whether this user may read the existing file under `name`, judged as
// MayWrite judges a write.
bool MayRead(const std::string& name, int& error);
// Whether another program holds the file so that it cannot be replaced
// (Windows: open without leave to delete it; never on POSIX).
bool HeldByAnotherProgram(const std::string& name);
int NameTooLongError();
// Ends a child process at once and waits for it; safe in a signal handler.
void StopAndWait(intptr_t process);
// Removes a file; safe in a break handler on POSIX.
void RemoveFile(const char* name);
bool ChangeDirectory(const std::string& directory, int& error);
// The text of a system error code.
std::string ErrorText(int error);

// The program's arguments in UTF-8 (on Windows from the wide command line,
// whatever the console's code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// A break (Ctrl-C; on Windows also Ctrl-Break and closing the console)
// removes the temporary files and ends the process at once with status
// 255. Every other signal that would end the process (a termination
// request, a hang-up, SIGQUIT, SIGPIPE, SIGUSR1 ...) removes them too and
// then ends it as it would have; a signal ignored from the start stays
// ignored.
void EndOnBreak();
// Every signal that would end the process, a break included, removes the
// temporary files and then ends it as it would have.
void RemoveTemporariesOnBreak();
// Holds off breaks while it lives, where a file and its record of it must
// come into being together, or a set of files be replaced as one; one may
// live inside another.
class BreaksHeld {
 public:
  BreaksHeld();
  ~BreaksHeld();
  BreaksHeld(const BreaksHeld&) = delete;
  BreaksHeld& operator=(const BreaksHeld&) = delete;

 private:
  alignas(16) unsigned char saved_[128];  // POSIX: the signal mask it set aside
};
// A file-size limit fails the write with an error that is reported, instead
// of ending the process.
void ReportFileSizeLimitAsError();
// Likewise a write to a pipe that no one reads.
void ReportClosedPipeAsError();
// Standard output and error take bytes as they are: "\r\n" stays two bytes
// and "\n" one, as on every platform.
void BinaryStandardStreams();

}  // namespace ladder::platform
