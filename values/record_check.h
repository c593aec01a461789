// Whether the design record that ladder-design left beside the value files
// still describes them: value files edited by hand, or a set mixed from two
// designs, no longer match the digest it holds.
#pragma once

#include <string>

namespace ladder::values {

// For the value files of the current folder: "" when there is no record or
// it agrees with them, otherwise a sentence that says how it disagrees.
std::string DisagreementWithTheDesignRecord();

}  // namespace ladder::values
