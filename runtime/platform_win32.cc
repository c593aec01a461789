// The platform layer on Windows: the wide-character calls with UTF-8
// names, binary files throughout.
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "runtime/platform.h"
#include "runtime/platform_path.h"
#include "runtime/temporary_files.h"
#include "runtime/windows_errors.h"

namespace ladder::platform {
namespace {

HANDLE Native(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle Wrapped(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(length - 1));
  return utf8;
}

int LastError() { return static_cast<int>(GetLastError()); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool SeekToEnd(HANDLE handle) { return SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_END) != 0; }

FileFacts FactsFrom(DWORD attributes, DWORD sizeHigh, DWORD sizeLow) {
  FileFacts facts;
  facts.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kDirectory : FileKind::kRegular;
  facts.readOnly = facts.kind == FileKind::kRegular && (attributes & FILE_ATTRIBUTE_READONLY);
  facts.size = (uint64_t{sizeHigh} << 32) | sizeLow;
  return facts;
}

// A break and the making of a temporary file never overlap: the console's
// handler runs in a thread of its own.
std::recursive_mutex breakGuard;  // held again where a set of moves holds it already
BOOL WINAPI RemoveAndEndWith255(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  breakGuard.lock();  // held until the end: nothing is made after this
  RemoveTemporaryFiles();
  TerminateProcess(GetCurrentProcess(), 255);  // at once, as the original did: buffers are not written out
  return TRUE;
}

BOOL WINAPI RemoveAndGoOn(DWORD) {
  breakGuard.lock();
  RemoveTemporaryFiles();
  return FALSE;  // the default handler ends the process
}

}  // namespace

MappedError MapSystemError(int error) { return MapWindowsError(static_cast<uint32_t>(error)); }

int NoRoomError() { return ERROR_DISK_FULL; }
int NotFoundError() { return ERROR_FILE_NOT_FOUND; }

FileHandle OpenExisting(const std::string& name, bool append, int& error) {
  const std::wstring wide = Wide(name);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  error = LastError();
  if (handle == INVALID_HANDLE_VALUE && error == ERROR_WRITE_PROTECT) {  // read from a write-protected medium
    handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    error = LastError();
  }
  if (handle == INVALID_HANDLE_VALUE && error == ERROR_PATH_NOT_FOUND) error = ERROR_FILE_NOT_FOUND;
  // Appending: only this run writes the file, so a position at the end is
  // the same as writing at the end every time.
  if (handle != INVALID_HANDLE_VALUE && append) SeekToEnd(handle);
  return Wrapped(handle);
}

// A reparse point (a link, a junction) is opened itself, not followed.
FileHandle OpenToReadNoLink(const std::string& name, int& error) {
  HANDLE handle = CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  error = LastError();
  if (handle == INVALID_HANDLE_VALUE && error == ERROR_PATH_NOT_FOUND) error = ERROR_FILE_NOT_FOUND;
  return Wrapped(handle);
}

FileHandle CreateOrTruncate(const std::string& name, int& error) {
  HANDLE handle = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  error = LastError();
  return Wrapped(handle);
}

bool FactsOfName(const std::string& name, FileFacts& facts, int& error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(Wide(name).c_str(), GetFileExInfoStandard, &data)) {
    facts = FactsFrom(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow);
    return true;
  }
  error = LastError();
  // A device (NUL; under Wine a link to one) has no attributes to give, and
  // says so as a bad parameter: an open of it without access tells.
  if (error != ERROR_INVALID_PARAMETER) return false;
  HANDLE probe = CreateFileW(Wide(name).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  const bool told = FactsOfFile(Wrapped(probe), facts, error);
  CloseHandle(probe);
  return told;
}

bool FactsOfFile(FileHandle file, FileFacts& facts, int& error) {
  const DWORD type = GetFileType(Native(file));
  if (type == FILE_TYPE_CHAR) {
    facts = {FileKind::kDevice, false, 0};
    return true;
  }
  if (type != FILE_TYPE_DISK) {
    facts = {FileKind::kOther, false, 0};
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Native(file), &info)) {
    error = LastError();
    return false;
  }
  facts = FactsFrom(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow);
  return true;
}

long ReadSome(FileHandle file, char* bytes, size_t count, int& error) {
  DWORD got = 0;
  if (!ReadFile(Native(file), bytes, static_cast<DWORD>(count), &got, nullptr)) {
    error = LastError();
    return error == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<long>(got);
}

long WriteSome(FileHandle file, const char* bytes, size_t count, int& error) {
  DWORD written = 0;
  if (!WriteFile(Native(file), bytes, static_cast<DWORD>(count), &written, nullptr)) {
    error = LastError();
    return -1;
  }
  return static_cast<long>(written);
}

long ReadAt(FileHandle file, char* bytes, size_t count, uint64_t offset) {
  // A positioned read moves a synchronous handle's position: put it back.
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(Native(file), LARGE_INTEGER{}, &position, FILE_CURRENT)) return -1;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const bool read = ReadFile(Native(file), bytes, static_cast<DWORD>(count), &got, &at);
  SetFilePointerEx(Native(file), position, nullptr, FILE_BEGIN);
  return read ? static_cast<long>(got) : -1;
}

bool TruncateAt(FileHandle file, uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  const bool cut = SetFilePointerEx(Native(file), at, nullptr, FILE_BEGIN) && SetEndOfFile(Native(file));
  SeekToEnd(Native(file));  // the file is only cut before it is appended to
  return cut;
}

bool Close(FileHandle file, int& error) {
  const bool closed = CloseHandle(Native(file)) != 0;
  error = LastError();
  return closed;
}

void GiveOrdinaryAttributes(FileHandle) {}  // a new file has them already

bool NameExists(const std::string& name) { return GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(Wide(directory + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

bool NamesIgnoreCase() { return true; }

// A named mutex for the directory, named by its volume and file index so
// that every spelling of the path finds the same one. The system lets it go
// when the process ends, however it ends.
LockOutcome TryLockDirectory(const std::string& directory, FileHandle& held) {
  if (held == kNoFile) {
    HANDLE folder = CreateFileW(Wide(directory.empty() ? "." : directory).c_str(), 0, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return LockOutcome::kUnsupported;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(folder, &info) != 0;
    CloseHandle(folder);
    if (!known) return LockOutcome::kUnsupported;
    const std::wstring name = L"Local\\ladder-run-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
                              std::to_wstring((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) return LockOutcome::kUnsupported;
    held = reinterpret_cast<FileHandle>(mutex);
  }
  switch (WaitForSingleObject(Native(held), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // a run that ended without letting go
      return LockOutcome::kHeld;
    case WAIT_TIMEOUT:
      return LockOutcome::kBusy;
    default:
      return LockOutcome::kUnsupported;
  }
}

void CloseLock(FileHandle held) {
  ReleaseMutex(Native(held));  // fails harmlessly when it was not taken
  CloseHandle(Native(held));
}

void SleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

void* MapHugePageRegion(size_t) { return nullptr; }

FileHandle CreateUnique(char* pattern, size_t suffixLength, int& error) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kMarks = 6;      // the XXXXXX
  constexpr int kMostTries = 100;   // names of 36^6 kinds: a clash a hundred times running is no clash
  const size_t length = std::char_traits<char>::length(pattern);
  if (length < kMarks + suffixLength) {
    error = ERROR_INVALID_PARAMETER;
    return kNoFile;
  }
  char* marks = pattern + length - suffixLength - kMarks;
  static std::mt19937 pick{std::random_device{}()};
  for (int attempt = 0; attempt < kMostTries; ++attempt) {
    for (size_t i = 0; i < kMarks; ++i) marks[i] = kLetters[pick() % (sizeof kLetters - 1)];
    HANDLE handle = CreateFileW(Wide(pattern).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    error = LastError();
    if (handle != INVALID_HANDLE_VALUE) return Wrapped(handle);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return kNoFile;
  }
  return kNoFile;
}

bool ApplyUmask(FileHandle, int&) { return true; }

void StartWritingToMedium(FileHandle) {}

bool FlushToMedium(FileHandle file, int& error) {
  const bool flushed = FlushFileBuffers(Native(file)) != 0;
  error = LastError();
  return flushed;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, bool replace, int& error) {
  // Without the replace flag the move fails when the name exists: no window
  // between check and write.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  const bool moved = MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), flags) != 0;
  error = LastError();
  return moved;
}

bool AlreadyExists(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

bool LinkTo(const std::string& from, const std::string& to, int& error) {
  const bool linked = CreateHardLinkW(Wide(to).c_str(), Wide(from).c_str(), nullptr) != 0;
  error = LastError();
  return linked;
}

// Links are rare on Windows and need rights to make; the name is replaced as it is.
std::string FinalTarget(const std::string& name) { return name; }

// A new file has the ordinary attributes, which are all an old one has
// that a replacement could lose (a read-only one is refused before).
bool TakeAttributesOf(const std::string&, FileHandle, std::string&, int& error) {
  error = 0;
  return true;
}
std::string WhyAReplacementCannotKeep(const std::string&) { return ""; }
bool MayWrite(const std::string&, int&) { return true; }  // the read-only attribute is looked at on its own
bool MayRead(const std::string&, int&) { return true; }   // a file's attributes never forbid reading it

bool HeldByAnotherProgram(const std::string& name) {
  // Replacing a file needs leave to delete it, which a program that opened
  // it without FILE_SHARE_DELETE (an editor, a viewer) withholds.
  HANDLE probe = CreateFileW(Wide(name).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(probe);
  return false;
}

int NameTooLongError() { return ERROR_FILENAME_EXCED_RANGE; }

void StopAndWait(intptr_t) {}  // no helper process is started on Windows

void RemoveFile(const char* name) {
  wchar_t wide[4096];  // no allocation: this runs in the break handler
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, static_cast<int>(std::size(wide))) > 0) DeleteFileW(wide);
}

bool ChangeDirectory(const std::string& directory, int& error) {
  const bool changed = SetCurrentDirectoryW(Wide(directory).c_str()) != 0;
  error = LastError();
  return changed;
}

std::string ErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Utf8(text) : "Windows error " + std::to_string(static_cast<uint32_t>(error));
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::filesystem::path PathOf(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string NameOf(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

void EndOnBreak() { SetConsoleCtrlHandler(RemoveAndEndWith255, TRUE); }

void RemoveTemporariesOnBreak() { SetConsoleCtrlHandler(RemoveAndGoOn, TRUE); }

BreaksHeld::BreaksHeld() : saved_{} { breakGuard.lock(); }
BreaksHeld::~BreaksHeld() { breakGuard.unlock(); }

void ReportFileSizeLimitAsError() {}  // Windows fails such writes with an error of their own
void ReportClosedPipeAsError() {}

namespace {

// The console's own code page, given back when the program ends.
UINT consoleCodePage = 0;
void RestoreConsoleCodePage() { SetConsoleOutputCP(consoleCodePage); }

}  // namespace

void BinaryStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The programs write UTF-8: a console shows it as such while they run
  // ("návrh Ω", not "n├ívrh ╬⌐"). Files and pipes get the bytes unchanged.
  if (consoleCodePage == 0) {
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(RestoreConsoleCodePage);
    }
  }
}

}  // namespace ladder::platform
