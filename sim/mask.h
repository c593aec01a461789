// What a simulated ladder is measured against: pass bands (the most loss
// allowed in each) and stop bands (the least loss required), from the
// design record beside the value files, or from the user's --pass-band and
// --stop-band, or both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/netlist_info.h"

namespace ladder::sim {

struct MaskBand {
  enum class Kind { kPass, kStop };
  Kind kind;
  double from, to;  // Hz; `to` may be infinity
  double db;        // the most loss (pass) or the least loss (stop)
  bool Contains(double hz) const { return hz >= from && hz <= to; }
};

struct Mask {
  std::vector<MaskBand> bands;
  std::vector<std::string> sources;  // where the bands came from, for the summary
};

// "F1:F2" or "F1:F2:DB" of --pass-band and --stop-band, read with the one
// number reader (F1 may be 0). A pass band without DB allows 3 dB; a stop
// band needs its DB. Throws UsageError.
MaskBand ReadMaskBand(std::string_view text, MaskBand::Kind kind);

// The design record beside the netlist's value files, when it is there, is
// a record ladder-design wrote and names these very value files: its
// promise as bands (the flat loss of a mismatched load added). Otherwise
// nothing, and `why` says why when a record is there but not taken.
std::optional<Mask> MaskFromDesignRecord(const NetlistInfo& netlist, std::string& why);

// "pass band 0 Hz to 7.5 MHz at most 1.3699 dB, stop band from 14 MHz at least 50.2 dB".
std::string DescribeMask(const Mask& mask);

}  // namespace ladder::sim
