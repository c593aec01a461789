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

// How the loss over the sweep meets the mask: the smallest margin (the
// allowed loss less the loss in a pass band, the loss less the required in
// a stop band) and where; only the sweep's points inside a band count.
struct MaskVerdict {
  bool measured = false;  // any point of the sweep lay in a band
  double marginDb = 0;
  double atHz = 0;
  bool Met() const { return marginDb >= -kMaskToleranceDb; }
  // ngspice and the designer's own analysis agree to far better than this.
  static constexpr double kMaskToleranceDb = 1e-6;
};
MaskVerdict Measure(const Mask& mask, const std::vector<double>& hz, const std::vector<double>& lossDb);

// The stop bands' figures over the sweep: their least loss and where, and
// their notches (the points of the sweep where the loss peaks, higher than
// its neighbours on both sides).
struct StopBandFigures {
  bool measured = false;
  double leastLossDb = 0, leastLossHz = 0;
  std::vector<double> notchHz;
};
StopBandFigures MeasureStopBands(const Mask& mask, const std::vector<double>& hz, const std::vector<double>& lossDb);

// "pass band 0 Hz to 7.5 MHz at most 1.3699 dB, stop band from 14 MHz at least 50.2 dB".
std::string DescribeMask(const Mask& mask);

}  // namespace ladder::sim
