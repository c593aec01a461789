/*
 * Hands each libFuzzer input to the planted-crash check, then to the netlist oracle.
 */
#include "fuzz/netlist_oracle.h"
#include "fuzz/planted_crash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ladder::fuzz::CrashIfPlanted(data, size);
  ladder::fuzz::CheckNetlistDeck(data, size);
  return 0;
}
