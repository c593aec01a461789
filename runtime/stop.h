// The run-time error stop. Nothing in the tool recovers from an error: the
// failing place throws a RunTimeError, and the program's entry turns it into
// the one-line message on stdout and the error number as exit status.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace ladder {

// Where a stop was detected, shown as two four-digit hex groups "UUUU:SSSS":
// the unit of the program, then the place inside it. The values are fixed in
// the source (not taken from memory addresses), so every build prints the same.
struct Location {
  uint16_t unit = 0;
  uint16_t site = 0;
};

namespace unit {
inline constexpr uint16_t kArithmetic = 0x0001;
inline constexpr uint16_t kDriver = 0x0002;
inline constexpr uint16_t kValueReader = 0x0003;
inline constexpr uint16_t kChecks = 0x0004;
inline constexpr uint16_t kNetlist = 0x0005;
}  // namespace unit

// The error numbers the tool stops with.
namespace error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForOutput = 105;
inline constexpr int kInvalidNumericFormat = 106;
inline constexpr int kWriteProtected = 150;
inline constexpr int kDeviceFailure = 162;
inline constexpr int kDivisionByZero = 200;
inline constexpr int kOutOfMemory = 203;
inline constexpr int kRealOverflow = 205;
inline constexpr int kArithmeticOverflow = 215;
}  // namespace error

class RunTimeError : public std::runtime_error {
 public:
  // `subject` names the file or value, `cause` says in plain words what went wrong.
  RunTimeError(int number, Location where, std::string subject, std::string cause);

  int Number() const { return number_; }
  Location Where() const { return where_; }
  const std::string& Subject() const { return subject_; }
  const std::string& Cause() const { return cause_; }
  // Puts a more precise subject in front, e.g. the record in which arithmetic failed.
  void SetSubject(std::string subject);

  // "Runtime error 002 at 0002:0001.\r\n", exactly as the tool prints it on stdout.
  std::string StdoutLine() const;
  // One plain-language line for stderr, without the program's name or line end.
  std::string Explanation() const;

 private:
  int number_;
  Location where_;
  std::string subject_;
  std::string cause_;
};

[[noreturn]] void RunTimeErrorStop(int number, Location where, std::string subject,
                                   std::string cause);

// Prints both lines of the stop and gives the exit status (the number's low 8 bits).
int ReportStop(const RunTimeError& stop, const char* programName);

// A break request (SIGINT) ends the run at once with status 255 and no message;
// text still in a file buffer is lost, what was written out stays.
void InstallBreakHandler();

// Keeps a block aside for the stop's message; false when even that is not
// to be had.
bool TakeMemoryReserve() noexcept;

// The stop for memory exhausted before the reserve could be taken: both
// lines are made without allocating anything.
int ReportNoMemoryAtStart(Location where, const char* programName) noexcept;

// Gives back a block kept from the start, so that the stop for exhausted
// memory can still build and print its message.
void ReleaseMemoryReserve();

// Reserves memory for one more element of `container`; stops with 203 when
// memory is exhausted.
template <typename Container, typename... Args>
auto& Allocate(Location where, Container& container, Args&&... args) {
  try {
    return container.emplace_back(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    ReleaseMemoryReserve();
    RunTimeErrorStop(error::kOutOfMemory, where, "memory", "no memory is left for another value");
  }
}

}  // namespace ladder
