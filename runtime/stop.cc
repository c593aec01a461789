#include "runtime/stop.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/number_text.h"
#include "runtime/platform.h"

namespace ladder {
namespace {

std::string Hex4(uint16_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) text[i] = kDigits[v & 0xF];
  return text;
}

std::string ThreeDigits(int number) {
  std::string text = FormatInt(number);
  return std::string(text.size() < 3 ? 3 - text.size() : 0, '0') + text;
}

// Taken by the program's first statement (not during static
// initialisation, where its failure could not be reported), given back
// when memory runs out so that the stop can build its message.
constexpr size_t kMemoryReserveBytes = 64 * 1024;
char* memoryReserve = nullptr;

}  // namespace

RunTimeError::RunTimeError(int number, Location where, std::string subject, std::string cause)
    : std::runtime_error(cause),
      number_(number),
      where_(where),
      subject_(std::move(subject)),
      cause_(std::move(cause)) {}

void RunTimeError::SetSubject(std::string subject) { subject_ = std::move(subject); }

std::string RunTimeError::StdoutLine() const {
  return "Runtime error " + ThreeDigits(number_) + " at " + Hex4(where_.unit) + ":" +
         Hex4(where_.site) + ".\r\n";
}

std::string RunTimeError::Explanation() const {
  std::string line = subject_.empty() ? cause_ : subject_ + ": " + cause_;
  return line + " (run-time error " + FormatInt(number_) + ")";
}

void RunTimeErrorStop(int number, Location where, std::string subject, std::string cause) {
  throw RunTimeError(number, where, std::move(subject), std::move(cause));
}

int ReportStop(const RunTimeError& stop, const char* programName) {
  std::fflush(stdout);
  const std::string line = stop.StdoutLine();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", programName, stop.Explanation().c_str());
  return stop.Number() & 0xFF;
}

bool TakeMemoryReserve() noexcept {
  // malloc, not nothrow new: this C++ library makes nothrow new throw and
  // catch inside, which cannot work when its own exception pool was not to
  // be had either.
  if (!memoryReserve) memoryReserve = static_cast<char*>(std::malloc(kMemoryReserveBytes));
  return memoryReserve != nullptr;
}

int ReportNoMemoryAtStart(Location where, const char* programName) noexcept {
  char line[40];
  const int length = std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", error::kOutOfMemory,
                                   unsigned{where.unit}, unsigned{where.site});
  std::fwrite(line, 1, static_cast<size_t>(length), stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "%s: memory: no memory is left at the start (run-time error %d)\n", programName,
               error::kOutOfMemory);
  return error::kOutOfMemory;
}

void ReleaseMemoryReserve() {
  std::free(memoryReserve);
  memoryReserve = nullptr;
}

void InstallBreakHandler() { platform::EndOnBreak(); }

}  // namespace ladder
