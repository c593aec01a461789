// The section templates of the six writers, as the frame interprets them.
#pragma once

#include <cstdint>
#include <span>

#include "netlist/sections.h"

namespace ladder {

// A list or a letter of the writer interface: the first or the second.
enum class Which : uint8_t { kFirst, kSecond };

inline constexpr int8_t kGround = -1;

enum class Op : uint8_t {
  kLine,      // one element line
  kMove,      // move a cursor to its Next, without a test
  kMoveBoth,  // move both cursors, without a test
  kTest,      // the section's only test: the rest is written while the cursor has a value
};

struct Step {
  Op op;
  Which list = Which::kFirst;    // kLine: where the value comes from; kMove, kTest: the cursor
  Which letter = Which::kFirst;  // kLine
  int8_t index = 0;              // kLine: added to the section's first index k
  int8_t nodeA = 0;              // kLine: added to the section's first node N, or kGround
  int8_t nodeB = 0;
};

struct SectionTemplate {
  std::span<const Step> steps;
  // How far k and the node move on, after a full section and after one cut
  // short by the test.
  int indexStepFull, indexStepShort;
  int nodeStepFull, nodeStepShort;
};

const SectionTemplate& TemplateFor(Writer writer, bool seriesFirst);

}  // namespace ladder
