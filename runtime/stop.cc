#include "runtime/stop.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "runtime/number_text.h"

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

extern "C" void EndOnBreak(int) { _exit(255); }

// Taken when the program starts, given back when memory runs out.
char* memoryReserve = new char[64 * 1024];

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

void ReleaseMemoryReserve() {
  delete[] memoryReserve;
  memoryReserve = nullptr;
}

void InstallBreakHandler() {
  struct sigaction action {};
  action.sa_handler = EndOnBreak;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace ladder
