#include "sim/mask.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "companion/design_record.h"
#include "companion/digest.h"
#include "companion/number_reader.h"
#include "companion/readable.h"
#include "input/value_files.h"
#include "runtime/dos_names.h"
#include "sim/exact_mask.h"
#include "sim/filter_class.h"
#include "companion/printable_text.h"

namespace ladder::sim {

using companion::PrintableText;
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kDefaultPassDb = 3;
// A record larger than this is none of ladder-design's.
constexpr std::uintmax_t kLargestRecordBytes = 1 << 20;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Hz(double hz) { return std::isinf(hz) ? "infinity" : companion::HzText(hz, 6); }

// What makes a record that reads as one unfit to be believed: said as the
// reason it is set aside.
struct Unbelievable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ladder-design's largest pass-band ripple: no promise of the pass band is
// looser.
constexpr double kMostPromisedPassDb = 100;
// How far the record's own measure of its pass band may lie from the exact
// response's: its 8-digit values move a loss by far less, a band edge of
// another ladder by far more.
constexpr double kRecordLossToleranceDb = 0.01;

double Number(const nlohmann::json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_number()) throw std::runtime_error(std::string("no number ") + key);
  return it->get<double>();
}

// A frequency of the record: a finite number of hertz above 0.
double Frequency(const nlohmann::json& json, const char* key) {
  const double hz = Number(json, key);
  if (!(std::isfinite(hz) && hz > 0)) {
    throw Unbelievable("its " + std::string(key) + " " + companion::Number(hz) + " is no frequency");
  }
  return hz;
}

// A loss of the record in dB, within [least, most].
double Loss(const nlohmann::json& json, const char* key, const char* what, double least, double most) {
  const double db = Number(json, key);
  if (!(db >= least && db <= most)) {
    throw Unbelievable("its " + std::string(what) + " " + companion::Number(db) + " dB is no loss ladder-design promises");
  }
  return db;
}

void Ascending(const std::vector<double>& hz, const char* what) {
  for (size_t i = 1; i < hz.size(); ++i) {
    if (!(hz[i - 1] < hz[i])) throw Unbelievable(std::string("its ") + what + " are not in order");
  }
}

// The promise as bands: the pass band's loss up to the flat loss and the
// ripple (or half power), the stop band's from its edges.
// The flat loss of the netlist's terminations alone: what the power
// available from R0 loses into R2 (0 dB when they are equal).
double MismatchDb(const NetlistInfo& netlist) {
  const double r0 = netlist.sourceOhms, r2 = netlist.loadOhms;
  return 10 * std::log10((r0 + r2) * (r0 + r2) / (4 * r0 * r2));
}

Mask BandsOf(const nlohmann::json& record, const NetlistInfo& netlist) {
  const nlohmann::json& request = record.at("request");
  const nlohmann::json& band = request.at("band");
  const nlohmann::json& verified = record.at("verified");
  const std::string filterClass = request.at("class").get<std::string>();
  // A flat loss is the terminations' mismatch, or the lift of a linear
  // phase over DC, which no promise of the pass band exceeds.
  const double flat = Loss(verified, "flat_loss_db", "flat loss", 0, MismatchDb(netlist) + kMostPromisedPassDb);
  const double promised = Loss(verified.at("pass_band"), "promised_db", "pass band's promise", 0, kMostPromisedPassDb);
  const double pass = flat + promised;
  Mask mask;
  using Kind = MaskBand::Kind;
  if (filterClass == "lowpass") mask.bands.push_back({Kind::kPass, 0, Frequency(band, "fc_hz"), pass});
  if (filterClass == "highpass") mask.bands.push_back({Kind::kPass, Frequency(band, "fc_hz"), kInfinity, pass});
  if (filterClass == "bandpass" || filterClass == "bandstop") {
    const double f1 = Frequency(band, "f1_hz"), f2 = Frequency(band, "f2_hz");
    Ascending({f1, f2}, "band edges f1_hz and f2_hz");
    if (filterClass == "bandpass") mask.bands.push_back({Kind::kPass, f1, f2, pass});
    if (filterClass == "bandstop") {
      mask.bands.push_back({Kind::kPass, 0, f1, pass});
      mask.bands.push_back({Kind::kPass, f2, kInfinity, pass});
    }
  }
  if (mask.bands.empty()) throw std::runtime_error("no class it knows");
  if (const auto stop = verified.find("stop_band"); stop != verified.end()) {
    const double least =
        Loss(*stop, "promised_db", "stop band's promise", std::nextafter(0.0, 1.0), std::numeric_limits<double>::max());
    std::vector<double> edges;
    for (const auto& edge : stop->at("from_hz")) {
      if (!edge.is_number() || !(edge.get<double>() > 0) || !std::isfinite(edge.get<double>())) {
        throw Unbelievable("a stop band edge of its from_hz is no frequency");
      }
      edges.push_back(edge.get<double>());
    }
    // The stop band lies outside the pass band, on the side its class puts it.
    std::vector<double> order;
    if (filterClass == "lowpass" && edges.size() == 1) order = {mask.bands[0].to, edges[0]};
    if (filterClass == "highpass" && edges.size() == 1) order = {edges[0], mask.bands[0].from};
    if (filterClass == "bandpass" && edges.size() == 2) {
      order = {edges[0], mask.bands[0].from, mask.bands[0].to, edges[1]};
    }
    if (filterClass == "bandstop" && edges.size() == 2) {
      order = {mask.bands[0].to, edges[0], edges[1], mask.bands[1].from};
    }
    if (order.empty()) throw Unbelievable("its stop band's edges are not those of a " + filterClass);
    Ascending(order, "pass and stop band edges");
    if (filterClass == "lowpass" && edges.size() == 1) mask.bands.push_back({Kind::kStop, edges[0], kInfinity, least});
    if (filterClass == "highpass" && edges.size() == 1) mask.bands.push_back({Kind::kStop, 0, edges[0], least});
    if (filterClass == "bandpass" && edges.size() == 2) {
      mask.bands.push_back({Kind::kStop, 0, edges[0], least});
      mask.bands.push_back({Kind::kStop, edges[1], kInfinity, least});
    }
    if (filterClass == "bandstop" && edges.size() == 2) mask.bands.push_back({Kind::kStop, edges[0], edges[1], least});
  }
  return mask;
}

// The record as JSON, each key of an object given once: a record with two
// of one key says two things, and which one a reader takes is a guess.
nlohmann::json ParsedOnce(const std::string& text) {
  std::vector<std::set<std::string>> keys;
  std::string twice;
  const nlohmann::json::parser_callback_t once = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) keys.emplace_back();
    if (event == Event::object_end && !keys.empty()) keys.pop_back();
    if (event == Event::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second && twice.empty()) {
      twice = parsed.get<std::string>();
    }
    return true;
  };
  nlohmann::json record = nlohmann::json::parse(text, once);
  if (!twice.empty()) throw Unbelievable("it gives the key \"" + PrintableText(twice) + "\" twice in one object");
  return record;
}

// The record's class is the value files' class.
void CheckClass(const nlohmann::json& record, const NetlistInfo& netlist) {
  std::string recorded = record.at("request").at("class").get<std::string>();
  const FilterClass filter = ClassifyFilter(netlist);
  std::string found = filter.name;
  found.erase(std::remove(found.begin(), found.end(), '-'), found.end());
  if (recorded != found) {
    throw Unbelievable("its class " + PrintableText(recorded) + " is not the " + filter.name + " of " + filter.source);
  }
}

// The same value as `ladder` writes it with eight digits and as the record
// keeps it.
constexpr double kSameValue = 1e-7;

// Whether the netlist holds the ladder the record lists: every coil and
// capacitor of one is the other's, by name, nodes and value, between the
// same terminations.
bool IsTheRecordsLadder(const nlohmann::json& record, const NetlistInfo& netlist) {
  const auto same = [](double a, double b) { return std::abs(a - b) <= kSameValue * std::max(std::abs(a), std::abs(b)); };
  if (!same(Number(record, "source_ohms"), netlist.sourceOhms) || !same(Number(record, "load_ohms"), netlist.loadOhms) ||
      record.at("output_node").dump() != netlist.outputNode) {
    return false;
  }
  size_t listed = 0;
  for (const nlohmann::json& element : record.at("elements")) {
    ++listed;
    const std::string name = element.at("name").get<std::string>();
    const nlohmann::json& nodes = element.at("nodes");
    const bool found = std::any_of(netlist.elements.begin(), netlist.elements.end(), [&](const NetlistElement& e) {
      return e.Name() == name && nodes.size() == 2 && nodes[0].dump() == e.a && nodes[1].dump() == e.b &&
             same(Number(element, "value"), e.value);
    });
    if (!found) return false;
  }
  const size_t reactances = static_cast<size_t>(std::count_if(netlist.elements.begin(), netlist.elements.end(),
                                                              [](const NetlistElement& e) { return e.kind != 'R'; }));
  return listed == reactances;
}

// The exact response's largest loss over the mask's pass bands, or its
// least over the stop bands, less the flat loss: against limits of 0 dB a
// pass band's margin is its largest loss negated, a stop band's its least.
// Throws what the analysis throws.
double ExactExtremeDb(const NetlistInfo& netlist, const Mask& mask, MaskBand::Kind kind, double flat) {
  Mask bands;
  for (const MaskBand& band : mask.bands) {
    if (band.kind == kind) bands.bands.push_back({band.kind, band.from, band.to, 0});
  }
  const double margin = ExactMask(netlist, Losses{}, bands, Quantity::kS21).Judge().marginDb;
  return (kind == MaskBand::Kind::kPass ? -margin : margin) - flat;
}

// The record's own measures of the ladder (verified.pass_band.loss_db, the
// largest loss in the pass band above the flat loss, and
// verified.stop_band.least_loss_db) are this ladder's, as the exact
// response finds them over the record's bands: a record whose band is not
// this ladder's (an fc_hz of 1 Hz for a 10 MHz low-pass, a stop band moved
// into the transition band) is no promise about it. Where the exact
// response cannot be had (a netlist that is no ladder), no verdict can be
// either, and the summary says so.
void CheckMeasuredLosses(const nlohmann::json& record, const Mask& mask, const NetlistInfo& netlist) {
  // A netlist edited since `ladder` wrote it (a part tuned by hand) is
  // another ladder, measured against the record's promise as it is.
  if (!IsTheRecordsLadder(record, netlist)) return;
  const nlohmann::json& verified = record.at("verified");
  const double flat = Number(verified, "flat_loss_db");
  struct Measure {
    MaskBand::Kind kind;
    const char* band;
    const char* key;
    const char* what;
  };
  static constexpr Measure kMeasures[] = {
      {MaskBand::Kind::kPass, "pass_band", "loss_db", "the largest loss in its pass band"},
      {MaskBand::Kind::kStop, "stop_band", "least_loss_db", "the least loss in its stop band"},
  };
  for (const Measure& measure : kMeasures) {
    const auto band = verified.find(measure.band);
    if (band == verified.end()) continue;
    const double recorded = Number(*band, measure.key);
    double exact = 0;
    try {
      exact = ExactExtremeDb(netlist, mask, measure.kind, flat);
    } catch (const analysis::NotALadder&) {
      return;
    } catch (const analysis::Undecidable&) {
      return;
    }
    if (!(std::abs(exact - recorded) <= kRecordLossToleranceDb)) {
      throw Unbelievable(std::string("its bands are not this ladder's: ") + measure.what + " is " +
                         companion::Number(exact) + " dB above the flat loss, the record says " +
                         companion::Number(recorded) + " dB");
    }
  }
}

}  // namespace

MaskBand ReadMaskBand(std::string_view text, MaskBand::Kind kind) {
  const char* option = kind == MaskBand::Kind::kPass ? "--pass-band" : "--stop-band";
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) {
    const char* form = kind == MaskBand::Kind::kPass ? "F1:F2 or F1:F2:DB" : "F1:F2:DB";
    throw companion::UsageError(std::string(option) + " \"" + std::string(text) + "\": give " + form);
  }
  MaskBand band{kind, companion::ReadNumber(parts[0], companion::Quantity::kFrequency, option),
                companion::ReadNumber(parts[1], companion::Quantity::kFrequency, option), kDefaultPassDb};
  if (!(band.from >= 0) || !(band.to > band.from)) {
    throw companion::UsageError(std::string(option) + " \"" + std::string(text) + "\": F1 must lie below F2");
  }
  if (parts.size() == 3) {
    band.db = companion::ReadNumber(parts[2], companion::Quantity::kDecibels, option);
  } else if (kind == MaskBand::Kind::kStop) {
    throw companion::UsageError(std::string(option) + " \"" + std::string(text) + "\": a stop band needs :DB, the least loss");
  }
  return band;
}

std::optional<Mask> MaskFromDesignRecord(const NetlistInfo& netlist, std::string& why) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(ResolveDosName(netlist.path)).parent_path();
  const fs::path path = folder / companion::kDesignRecordFile;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  if (fs::file_size(path, error) > kLargestRecordBytes) {
    why = "larger than any record ladder-design writes";
    return std::nullopt;
  }
  try {
    const nlohmann::json record = ParsedOnce(Slurp(path));
    if (record.at("schema").get<std::string>() != companion::kDesignRecordSchema) {
      why = "of a schema this ladder-sim does not know";
      return std::nullopt;
    }
    std::vector<companion::NamedFile> files;
    for (const char* name : {kCoilFile, kCapacitorFile, kResistorFile, kOptionFile}) {
      files.push_back({name, Slurp(fs::path(ResolveDosName((folder / name).string())))});
    }
    if (record.at("value_files_digest").get<std::string>() != companion::DigestOf(files)) {
      why = "of other value files (edited since, or left from another design)";
      return std::nullopt;
    }
    Mask mask = BandsOf(record, netlist);
    CheckClass(record, netlist);
    CheckMeasuredLosses(record, mask, netlist);
    mask.sources.push_back("the design record");
    return mask;
  } catch (const Unbelievable& error) {
    why = error.what();
    return std::nullopt;
  } catch (const std::exception&) {
    why = "not a record ladder-design writes";
    return std::nullopt;
  }
}

std::string DescribeMask(const Mask& mask) {
  std::string text;
  for (const MaskBand& band : mask.bands) {
    text += text.empty() ? "" : ", ";
    const bool pass = band.kind == MaskBand::Kind::kPass;
    text += std::string(pass ? "pass band " : "stop band ");
    text += std::isinf(band.to) ? "from " + Hz(band.from) : Hz(band.from) + " to " + Hz(band.to);
    text += std::string(pass ? " at most " : " at least ") + companion::Number(band.db) + " dB";
  }
  return text;
}

}  // namespace ladder::sim
