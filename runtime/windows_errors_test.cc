#include "runtime/windows_errors.h"

#include <gtest/gtest.h>

namespace ladder {
namespace {

TEST(MapWindowsError, GivesTheOriginalsNumbers) {
  const struct {
    uint32_t code;  // winerror.h
    int number;
    const char* cause;
  } cases[] = {
      {2, 2, "no such file"},                                  // ERROR_FILE_NOT_FOUND
      {3, 2, "no such file"},                                  // ERROR_PATH_NOT_FOUND
      {4, 4, "no free file handle"},                           // ERROR_TOO_MANY_OPEN_FILES
      {5, 5, "access denied"},                                 // ERROR_ACCESS_DENIED
      {32, 5, "access denied: in use by another program"},     // ERROR_SHARING_VIOLATION
      {33, 5, "access denied: in use by another program"},     // ERROR_LOCK_VIOLATION
      {19, 150, "the medium is write-protected"},              // ERROR_WRITE_PROTECT
      {21, 152, "the drive is not ready"},                     // ERROR_NOT_READY
      {23, 154, "data error (bad CRC)"},                       // ERROR_CRC
      {29, 160, "device write fault"},                         // ERROR_WRITE_FAULT
      {30, 161, "device read fault"},                          // ERROR_READ_FAULT
      {31, 162, "general failure"},                            // ERROR_GEN_FAILURE
      {39, 101, "the medium is full"},                         // ERROR_HANDLE_DISK_FULL
      {112, 101, "the medium is full"},                        // ERROR_DISK_FULL
      {223, 101, "the file-size limit was reached"},           // ERROR_FILE_TOO_LARGE
      {1, 162, "device failure (Windows error 1)"},            // ERROR_INVALID_FUNCTION
      {87, 162, "device failure (Windows error 87)"},          // ERROR_INVALID_PARAMETER
      {0xFFFFFFFF, 162, "device failure (Windows error 4294967295)"},  // beyond any table
  };
  for (const auto& c : cases) {
    const platform::MappedError mapped = MapWindowsError(c.code);
    EXPECT_EQ(mapped.number, c.number) << c.code;
    EXPECT_EQ(mapped.cause, c.cause) << c.code;
  }
}

}  // namespace
}  // namespace ladder
