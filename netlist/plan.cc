/*
 * Gathers everything the netlist needs into a Plan and stops at the first thing that is not there.
 * The option codes pick a writer, the writer's sections are laid out or merely checked, and the
 * node they end at is kept for the load resistor.
 */
#include "netlist/plan.h"

#include "netlist/selection.h"
#include "runtime/number_text.h"
#include "runtime/stop.h"

namespace ladder {
namespace {

constexpr Location kResistorCheck{unit::kChecks, 0x0001};

Real48 ResistorOrStop(const ValueList& resistors, size_t position, const char* resistor) {
  const ValueNode* value = resistors.At(position);
  if (!value) {
    RunTimeErrorStop(error::kReadPastEnd, kResistorCheck, kResistorFile,
                     std::string(resistor) + " needs resistor value " +
                         FormatInt(static_cast<int32_t>(position + 1)) + " of 2 (source, load); the file holds " +
                         FormatInt(static_cast<int32_t>(resistors.Length())));
  }
  return value->Value;
}

}  // namespace

Plan MakePlan(const ValueLists& lists, PlannedLines lines) {
  Plan plan;
  plan.sourceResistance = ResistorOrStop(lists.resistors, 0, "the source resistor R0");
  plan.filterClass = ClassOf(lists.options);
  plan.writer = SelectWriter(lists, plan.filterClass);
  // No writer is no failure: the source then feeds the load directly at node 2.
  if (!plan.writer) {
    plan.ladder.outputNode = kLadderInputNode;
  } else if (lines == PlannedLines::kKept) {
    plan.ladder = PlanSections(*plan.writer, kLadderInputNode);
  } else {
    plan.ladder.outputNode = CheckSections(*plan.writer, kLadderInputNode);
  }
  plan.loadResistance = ResistorOrStop(lists.resistors, 1, "the load resistor R2");
  return plan;
}

const char* ClassName(std::optional<FilterClass> filterClass) {
  // Codes start at 1, which leaves entry 0 for no class; band-pass, code 3, reads the fourth
  // entry.
  static constexpr const char* kNames[] = {"none", "low-pass", "high-pass", "band-pass", "band-stop"};
  return kNames[filterClass ? CodeOf(*filterClass) : 0];
}

}  // namespace ladder
