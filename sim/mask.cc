#include "sim/mask.h"

#include <nlohmann/json.hpp>

#include <cmath>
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

namespace ladder::sim {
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

double Number(const nlohmann::json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_number()) throw std::runtime_error(std::string("no number ") + key);
  return it->get<double>();
}

// The promise as bands: the pass band's loss up to the flat loss and the
// ripple (or half power), the stop band's from its edges.
Mask BandsOf(const nlohmann::json& record) {
  const nlohmann::json& request = record.at("request");
  const nlohmann::json& band = request.at("band");
  const nlohmann::json& verified = record.at("verified");
  const std::string filterClass = request.at("class").get<std::string>();
  const double pass = Number(verified, "flat_loss_db") + Number(verified.at("pass_band"), "promised_db");
  Mask mask;
  using Kind = MaskBand::Kind;
  if (filterClass == "lowpass") mask.bands.push_back({Kind::kPass, 0, Number(band, "fc_hz"), pass});
  if (filterClass == "highpass") mask.bands.push_back({Kind::kPass, Number(band, "fc_hz"), kInfinity, pass});
  if (filterClass == "bandpass") mask.bands.push_back({Kind::kPass, Number(band, "f1_hz"), Number(band, "f2_hz"), pass});
  if (filterClass == "bandstop") {
    mask.bands.push_back({Kind::kPass, 0, Number(band, "f1_hz"), pass});
    mask.bands.push_back({Kind::kPass, Number(band, "f2_hz"), kInfinity, pass});
  }
  if (mask.bands.empty()) throw std::runtime_error("no class it knows");
  if (const auto stop = verified.find("stop_band"); stop != verified.end()) {
    const double least = Number(*stop, "promised_db");
    std::vector<double> edges;
    for (const auto& edge : stop->at("from_hz")) edges.push_back(edge.get<double>());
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
    throw companion::UsageError(std::string(option) + " \"" + std::string(text) + "\": give F1:F2 or F1:F2:DB");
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
    const nlohmann::json record = nlohmann::json::parse(Slurp(path));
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
    Mask mask = BandsOf(record);
    mask.sources.push_back("the design record");
    return mask;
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
