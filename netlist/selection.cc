#include "netlist/selection.h"

#include "runtime/number_text.h"
#include "runtime/stop.h"

namespace ladder {
namespace {

constexpr Location kOptionCheck{unit::kChecks, 0x0002};

constexpr ListRole kCoils{kCoilFile, "coil"};
constexpr ListRole kCapacitors{kCapacitorFile, "capacitor"};

bool Is(const ValueNode* code, int whole) { return RealEqual(code->Value, RealFromInt(whole)); }

const ValueNode* OptionOrStop(const ValueList& options, size_t position, const char* need) {
  const ValueNode* code = options.At(position);
  if (!code) {
    RunTimeErrorStop(error::kReadPastEnd, kOptionCheck, kOptionFile,
                     std::string(need) + "; the file holds " +
                         FormatInt(static_cast<int32_t>(options.Length())));
  }
  return code;
}

}  // namespace

std::optional<FilterClass> ClassOf(const ValueList& options) {
  const ValueNode* code =
      OptionOrStop(options, 0, "the class code is its 1st value and is missing");
  for (FilterClass c : {FilterClass::kLowPass, FilterClass::kHighPass, FilterClass::kBandPass, FilterClass::kBandStop}) {
    if (Is(code, CodeOf(c))) return c;
  }
  return std::nullopt;
}

std::optional<WriterCall> SelectWriter(const ValueLists& lists, std::optional<FilterClass> filterClass) {
  if (!filterClass) return std::nullopt;
  const char* need = "a ladder needs 3 option codes (class, approximation, first arm)";
  const ValueNode* approximation = OptionOrStop(lists.options, 1, need);
  const ValueNode* firstArm = OptionOrStop(lists.options, 2, need);

  const bool plain = Is(approximation, CodeOf(ApproximationCode::kPlain)) || Is(approximation, CodeOf(ApproximationCode::kChebyshev));
  static constexpr Writer kPlain[] = {Writer::kLadder, Writer::kLadder, Writer::kBandPass,
                                      Writer::kBandStop};
  static constexpr Writer kTrap[] = {Writer::kTrapLadder, Writer::kTrapLadder,
                                     Writer::kTrapBandPass, Writer::kTrapBandStop};

  WriterCall call;
  call.writer = (plain ? kPlain : kTrap)[CodeOf(*filterClass) - 1];
  const bool highPass = *filterClass == FilterClass::kHighPass;
  call.list1 = highPass ? &lists.capacitors : &lists.coils;
  call.list2 = highPass ? &lists.coils : &lists.capacitors;
  call.role1 = highPass ? kCapacitors : kCoils;
  call.role2 = highPass ? kCoils : kCapacitors;
  const bool seriesFirst = Is(firstArm, CodeOf(FirstArm::kSeries));
  call.letter1 = seriesFirst ? 'L' : 'C';
  call.letter2 = seriesFirst ? 'C' : 'L';
  call.exchangeLetters = highPass;
  return call;
}

}  // namespace ladder
