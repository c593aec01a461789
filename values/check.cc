#include "values/check.h"

#include "runtime/number_text.h"

namespace ladder::values {
namespace {

std::string Count(size_t n, const char* noun) {
  return FormatInt(static_cast<int32_t>(n)) + " " + noun + (n == 1 ? "" : "s");
}

std::string Row(const char* name, const std::string& value) {
  std::string row = "  ";
  row += name;
  row.resize(16, ' ');
  return row + value + "\n";
}

// How many lines of the ladder carry a value of each list: every "L" element
// takes a coil value and every "C" element a capacitor value.
std::string ValuesUsed(const Plan& plan, const ValueLists& lists) {
  size_t coils = 0, capacitors = 0;
  for (const ElementLine& line : plan.ladder.elements) (line.letter == 'L' ? coils : capacitors) += 1;
  const size_t heldCoils = lists.coils.Length(), heldCapacitors = lists.capacitors.Length();
  std::string text = Count(coils + capacitors, "element") + ": " + FormatInt(static_cast<int32_t>(coils)) +
                     " of " + Count(heldCoils, "coil") + ", " + FormatInt(static_cast<int32_t>(capacitors)) +
                     " of " + Count(heldCapacitors, "capacitor");
  if (coils == heldCoils && capacitors == heldCapacitors) return text + "; every value is used";
  return text + "; " + Count(heldCoils - coils + heldCapacitors - capacitors, "value") + " passed over";
}

}  // namespace

std::string DescribePlan(const Plan& plan, const ValueLists& lists) {
  std::string text = "ladder will write vysledek.cir:\n";
  if (!plan.writer) {
    text += Row("class", "none: the class code selects no writer, so the netlist has no ladder");
  } else {
    const WriterCall& call = *plan.writer;
    const bool trap = call.writer != Writer::kLadder && call.writer != Writer::kBandPass &&
                      call.writer != Writer::kBandStop;
    text += Row("class", std::string(ClassName(plan.filterClass)) + " (code " +
                             FormatInt(plan.filterClass ? CodeOf(*plan.filterClass) : 0) + ")");
    text += Row("arms", trap ? "with resonant traps" : "plain");
    text += Row("first arm", IsSeriesFirst(call) ? "series" : "shunt");
    text += Row("writer", WriterName(call.writer));
    text += Row("sections", FormatInt(static_cast<int32_t>(plan.ladder.SectionCount())));
    text += Row("elements", ValuesUsed(plan, lists));
  }
  text += Row("output node", FormatInt(plan.ladder.outputNode));
  text += Row("source R0", FormatReal(plan.sourceResistance) + " ohm");
  text += Row("load R2", FormatReal(plan.loadResistance) + " ohm");
  return text;
}

}  // namespace ladder::values
