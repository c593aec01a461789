#include "runtime/stop.h"

#include <gtest/gtest.h>

namespace ladder {
namespace {

TEST(RunTimeError, PrintsTheFixedLineAndAPlainExplanation) {
  const RunTimeError missing(2, {0x0003, 0x0001}, "civk.dat", "no such file");
  EXPECT_EQ(missing.StdoutLine(), "Runtime error 002 at 0003:0001.\r\n");
  EXPECT_EQ(missing.Explanation(), "civk.dat: no such file (run-time error 2)");
  const RunTimeError overflow(205, {0x0001, 0xBEEF}, "", "too large");
  EXPECT_EQ(overflow.StdoutLine(), "Runtime error 205 at 0001:BEEF.\r\n");
  EXPECT_EQ(overflow.Explanation(), "too large (run-time error 205)");
}

}  // namespace
}  // namespace ladder
