/*
 * Hands each libFuzzer input to the oracle as one value file.
 */
#include "fuzz/oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ladder::fuzz::CheckValueFile(data, size);
  return 0;
}
