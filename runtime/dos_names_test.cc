#include "runtime/dos_names.h"

#include <gtest/gtest.h>

#include "runtime/platform.h"
#include "tests/testing.h"

namespace ladder {
namespace {

TEST(ResolveDosName, PrefersTheExactNameThenTheSingleCaseVariant) {
  if (platform::NamesIgnoreCase()) GTEST_SKIP() << "names differing only in case are one name here";
  testing::TempDir dir;
  testing::WriteFile("KOND.DAT", "");
  testing::WriteFile("odp.dat", "");
  testing::WriteFile("ODP.DAT", "");
  testing::WriteFile("Volby.dat", "");
  testing::WriteFile("VOLBY.DAT", "");
  EXPECT_EQ(ResolveDosName("kond.dat"), "KOND.DAT");
  EXPECT_EQ(ResolveDosName("odp.dat"), "odp.dat");
  EXPECT_EQ(ResolveDosName("volby.dat"), "volby.dat");  // two variants: no single answer
  EXPECT_EQ(ResolveDosName("civk.dat"), "civk.dat");
  EXPECT_EQ(ResolveDosName("./kond.dat"), "./KOND.DAT");
}

}  // namespace
}  // namespace ladder
