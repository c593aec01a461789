// What the designer says of a design: the ladder as the netlist names it,
// the terminations, the band, the notes and the figures verified on the
// ladder as written. Shown as text, or as JSON for scripts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "companion/design_record.h"
#include "design/ladder_design.h"
#include "design/request.h"
#include "design/standard_parts.h"
#include "design/verification.h"
#include "netlist/plan.h"

namespace ladder::design {

struct ElementEntry {
  std::string name;  // as the netlist names it: L1, C2 ...
  int nodeA = 0, nodeB = 0;
  bool series = false;  // in a series arm, or a shunt one
  bool coil = false;
  double value = 0;     // henry or farad
  Parts parts;          // the standard parts it is made of ({0, 0}: exact)
  size_t arm = 0;       // the design's arm it belongs to, counted from the source
};

// The elements in the netlist's order, each with its arm; throws
// std::logic_error when the writer would pass over a designed value. The
// parts' lists, when given, are in the order of the design's lists.
std::vector<ElementEntry> ElementsOf(const Design& design, const Plan& plan, const std::vector<Parts>& coilParts = {},
                                     const std::vector<Parts>& capacitorParts = {});

// A ladder of standard parts, as the report tells of it.
struct PartsReport {
  std::string series;  // E6 ... E192
  PartKinds kinds = PartKinds::kEvery;
  bool pairs = false;
  Rounding rounding = Rounding::kSearch;
  size_t laddersTried = 0;
  Promise asked;          // what the request asked, which the parts are judged by
  Fit fit;                // on the ladder as written
  double deviationDb = 0;  // the gain's largest departure from the exact design over the pass band
};

// The fit's figures against the promise, each as "pass band up to 0.1312
// dB, asked 0.1 dB, at 29.4 MHz"; with `missesOnly`, only those that miss.
std::string FitText(const Fit& fit, const Promise& promise, bool missesOnly);

struct Summary {
  FilterClass filterClass = FilterClass::kLowPass;
  std::string heading;
  std::vector<ElementEntry> elements;
  double sourceOhms = 0, loadOhms = 0;
  int outputNode = 0;
  Band band;
  int order = 0;  // as asked, or as computed from the stop band
  std::vector<std::string> notes;
  Promise promise;
  Verification verification;
  std::optional<PartsReport> parts;  // when made of standard parts
  std::vector<std::string> warnings;
};

// The text shown before the files are written.
std::string SummaryText(const Summary& summary);
// The whole design as one JSON object, with the request, the value files'
// digest and the files written: the design record, and the --json output.
std::string SummaryJson(const Summary& summary, const Request& request, const std::vector<std::string>& files,
                        const std::string& digest);

}  // namespace ladder::design
