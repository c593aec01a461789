// Windows' error codes mapped onto the numbers of the original system, as
// the POSIX errors are: the nearest of them for each failure. Plain numbers,
// so that the table is built and tested on every platform.
#pragma once

#include <cstdint>

#include "runtime/platform.h"

namespace ladder {

platform::MappedError MapWindowsError(uint32_t code);

}  // namespace ladder
