#include "runtime/windows_errors.h"

#include <iterator>
#include <string>

#include "runtime/stop.h"

namespace ladder {
namespace {

// The codes of winerror.h that the tool tells apart.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kTooManyOpenFiles = 4;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kWriteProtect = 19;  // the first of the critical errors, 19 to 31
constexpr uint32_t kGeneralFailure = 31;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kLockViolation = 33;
constexpr uint32_t kHandleDiskFull = 39;
constexpr uint32_t kDiskFull = 112;
constexpr uint32_t kFileTooLarge = 223;

// The critical errors in the original's order: it numbered them 150 up,
// from the code the system reported (Windows' code less 19).
constexpr const char* kCriticalErrorCauses[] = {
    "the medium is write-protected",
    "unknown unit",
    "the drive is not ready",
    "unknown command",
    "data error (bad CRC)",
    "bad request structure length",
    "seek error",
    "unknown media type",
    "sector not found",
    "the printer is out of paper",
    "device write fault",
    "device read fault",
    "general failure",
};
static_assert(std::size(kCriticalErrorCauses) == kGeneralFailure - kWriteProtect + 1);
static_assert(error::kWriteProtected + (kGeneralFailure - kWriteProtect) == error::kDeviceFailure);

}  // namespace

platform::MappedError MapWindowsError(uint32_t code) {
  switch (code) {
    case kFileNotFound:
    case kPathNotFound:
      return {error::kFileNotFound, "no such file"};
    case kTooManyOpenFiles:
      return {error::kTooManyOpenFiles, "no free file handle"};
    case kAccessDenied:
      return {error::kAccessDenied, "access denied"};
    case kSharingViolation:
    case kLockViolation:
      return {error::kAccessDenied, "access denied: in use by another program"};
    case kHandleDiskFull:
    case kDiskFull:
      return {error::kDiskWrite, "the medium is full"};
    case kFileTooLarge:
      return {error::kDiskWrite, "the file-size limit was reached"};
    default:
      break;
  }
  if (code >= kWriteProtect && code <= kGeneralFailure) {
    const uint32_t critical = code - kWriteProtect;
    return {error::kWriteProtected + static_cast<int>(critical), kCriticalErrorCauses[critical]};
  }
  return {error::kDeviceFailure, "device failure (Windows error " + std::to_string(code) + ")"};
}

}  // namespace ladder
