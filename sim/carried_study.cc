#include "sim/carried_study.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "sim/number_text.h"

namespace ladder::sim {
namespace {

constexpr std::string_view kLead = "* ladder-sim: ";
constexpr std::string_view kInfinityWord = "infinity";
constexpr std::string_view kS21Word = "s21", kAttenuationWord = "attenuation";
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string Exact(double value) { return std::isinf(value) ? std::string(kInfinityWord) : ShortestExact(value); }

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// A number as Exact writes it, and nothing else.
std::optional<double> NumberOf(std::string_view word) {
  if (word == kInfinityWord) return kInfinity;
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Fixed(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

class Reader {
 public:
  explicit Reader(const NetlistInfo& netlist) : netlist_(netlist) {}

  // One line after the lead: a keyword and its numbers.
  void Line(const std::string& line) {
    line_ = line;
    const std::vector<std::string_view> words = Words(std::string_view(line).substr(kLead.size()));
    if (words.empty()) Refuse();
    const std::string_view key = words.front();
    std::vector<double> numbers;
    for (size_t i = 1; i < words.size(); ++i) {
      if ((key == "sweep" && i == 4) || key == "quantity") break;  // words, not numbers
      const std::optional<double> number = NumberOf(words[i]);
      if (!number) Refuse();
      numbers.push_back(*number);
    }
    if (key == "pass-band" || key == "stop-band") return Band(key == "pass-band", numbers, words.size());
    if (key == "sweep" && words.size() == 5) return SweepLine(numbers, words[4]);
    if (key == "losses" && numbers.size() == 3 && words.size() == 4) {
      study_.losses = {numbers[0], numbers[1], numbers[2]};
      if (!(numbers[0] >= 0 && numbers[1] >= 0 && numbers[2] > 0)) Refuse();
      return;
    }
    if (key == "quantity" && words.size() == 2 && (words[1] == kS21Word || words[1] == kAttenuationWord)) {
      study_.quantity = words[1] == kS21Word ? Quantity::kS21 : Quantity::kAttenuation;
      return;
    }
    if (key == "margin" && numbers.size() == 2 && words.size() == 3) {
      study_.verdict = {numbers[0], numbers[1]};
      return;
    }
    Refuse();
  }

  CarriedStudy Study() { return study_; }

 private:
  [[noreturn]] void Refuse() const {
    std::string shown = line_.substr(0, 80);
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    throw std::runtime_error(netlist_.path + ": \"" + shown +
                             "\" is no line of a tolerance study's record as ladder-sim writes it");
  }

  void Band(bool pass, const std::vector<double>& numbers, size_t words) {
    if (numbers.size() != 3 || words != 4 || !(numbers[0] >= 0 && numbers[1] > numbers[0]) || std::isinf(numbers[2])) {
      Refuse();
    }
    study_.mask.bands.push_back({pass ? MaskBand::Kind::kPass : MaskBand::Kind::kStop, numbers[0], numbers[1], numbers[2]});
  }

  void SweepLine(const std::vector<double>& numbers, std::string_view axis) {
    if (numbers.size() != 3 || (axis != "log" && axis != "linear")) Refuse();
    const double from = numbers[0], to = numbers[1], points = numbers[2];
    if (!(from > 0 && to >= from && !std::isinf(to) && points >= 1 && points <= kMostPoints - points_ &&
          points == std::floor(points))) {
      Refuse();
    }
    const Sweep sweep{from, to, static_cast<int>(points), axis == "linear"};
    if (!SweepIsDistinct(sweep)) Refuse();
    points_ += points;
    study_.sweeps.push_back(sweep);
  }

  // No more points in all than any sweep of ladder-sim's has.
  static constexpr double kMostPoints = 1e6;
  double points_ = 0;

  const NetlistInfo& netlist_;
  std::string line_;
  CarriedStudy study_;
};

}  // namespace

std::string CarriedStudyLines(const CarriedStudy& study) {
  const std::string lead(kLead);
  std::string text;
  for (const MaskBand& band : study.mask.bands) {
    text += lead + (band.kind == MaskBand::Kind::kPass ? "pass-band " : "stop-band ") + Exact(band.from) + " " +
            Exact(band.to) + " " + Exact(band.db) + "\n";
  }
  for (const Sweep& sweep : study.sweeps) {
    text += lead + "sweep " + Exact(sweep.from) + " " + Exact(sweep.to) + " " + std::to_string(sweep.points) +
            (sweep.linear ? " linear" : " log") + "\n";
  }
  if (study.losses.Any()) {
    text += lead + "losses " + Exact(study.losses.coilQ) + " " + Exact(study.losses.capacitorQ) + " " +
            Exact(study.losses.hz) + "\n";
  }
  text += lead + "quantity " + std::string(study.quantity == Quantity::kS21 ? kS21Word : kAttenuationWord) + "\n";
  return text + lead + "margin " + Exact(study.verdict.marginDb) + " " + Exact(study.verdict.atHz) + "\n";
}

std::optional<CarriedStudy> ReadCarriedStudy(const NetlistInfo& netlist) {
  Reader reader(netlist);
  bool any = false;
  for (const std::string& comment : netlist.comments) {
    if (comment.rfind(kLead, 0) != 0) continue;
    reader.Line(comment);
    any = true;
  }
  if (!any) return std::nullopt;
  CarriedStudy study = reader.Study();
  study.mask.sources.push_back("the tolerance study that wrote this netlist");
  return study;
}

std::string CarriedMarginLine(const CarriedStudy& study, const MaskVerdict& verdict) {
  const std::string found = Fixed(verdict.marginDb) + " dB at " + VerdictHz(verdict.atHz);
  const std::string studyFound = Fixed(study.verdict.marginDb) + " dB at " + VerdictHz(study.verdict.atHz);
  return "margin: " + found +
         (found == studyFound ? ", as the tolerance study that wrote this netlist found"
                               : "; the tolerance study that wrote this netlist found " + studyFound) +
         "\n";
}

}  // namespace ladder::sim
