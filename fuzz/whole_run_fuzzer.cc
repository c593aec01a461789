/*
 * Hands each libFuzzer input to the oracle for a whole run.
 */
#include "fuzz/oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ladder::fuzz::CheckWholeRun(data, size);
  return 0;
}
