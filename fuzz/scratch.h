// The fuzz oracles' ground: a scratch directory of the process's own, made
// the current one, and removed however the process ends (a failed oracle or
// a fault the sanitizers catch included), so that a crash leaves only its
// reproducer behind.
#pragma once

#include <string>
#include <string_view>

namespace ladder::fuzz {

// Reports the broken rule and aborts, so that libFuzzer saves the input.
[[noreturn]] void Fail(const std::string& why);

void EnterScratchDirectory();

// Writes a file of the scratch directory; aborts when it cannot.
void WriteScratchFile(const std::string& name, std::string_view bytes);

}  // namespace ladder::fuzz
