/*
 * Turns tolerances and a yield given as text into numbers, lays them out as one tolerance per
 * netlist element, and draws the deviations that trials apply to those elements. Command-line text
 * goes through the readers first; ElementTolerances then resolves it against the netlist and
 * refuses requests that would have no effect. TrialDeviations is separate from both: it yields
 * deviations in units of a tolerance, so one set can be reused at many tolerances. Its columns and
 * the tolerance vector must share the netlist's element order.
 */
#include "sim/tolerance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "companion/number_reader.h"
#include "companion/usage_error.h"

namespace ladder::sim {
namespace {

using companion::UsageError;

// SplitMix64: a generator whose every output follows from the seed alone,
// the same on every platform and library (the standard distributions are
// not).
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    // The increment is odd, so the state runs through all 2^64 values before it repeats, whatever
    // the seed.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // In [0, 1), on the 2^-53 grid.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
  // In [0, n), biased by less than n / 2^64.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

// Through erfc rather than 1 minus something, so that a small probability in the lower tail keeps
// its relative precision.
double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// The normal distribution cut at 3 sigma.
constexpr double kSigmas = 3;

// A deviation in units of the tolerance for a point u of (0, 1) of the distribution.
double Deviation(double u, Distribution distribution) {
  if (distribution == Distribution::kUniform) return 2 * u - 1;
  const double tail = NormalCdf(-kSigmas);
  // Maps u into the part of the distribution within 3 sigma, about 0.00135 to 0.99865, so the
  // quantile lies within ±3 and the result within ±1; u = 0.5 gives 0.
  return NormalQuantile(tail + u * (1 - 2 * tail)) / kSigmas;
}

// Accepts capitals only, so the caller raises the case first: "L3" passes, "L" and "L3a" do not.
bool IsElementName(const std::string& name) {
  if (name.size() < 2 || (name[0] != 'L' && name[0] != 'C' && name[0] != 'R')) return false;
  for (size_t i = 1; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

double ReadTolerance(std::string_view text, std::string_view what) {
  return companion::ReadPercent(text, what, "a tolerance");
}

double ReadTargetYield(std::string_view text) {
  constexpr std::string_view kWhat = "--target-yield";
  std::string_view number = text;
  if (number.ends_with('%')) number.remove_suffix(1);
  constexpr double kAll = 100;
  // Tested before ReadPercent so that 100 gets a message saying why it can't be met.
  if (companion::ReadNumber(number, companion::Quantity::kPlain, kWhat) == kAll) {
    throw UsageError("--target-yield \"" + std::string(text) +
                     "\": no tolerance can be shown to give a yield of 100 %, since a lower bound from any count of "
                     "trials lies below it; ask for a yield below 100 %, as 99.9 %");
  }
  return companion::ReadPercent(text, kWhat, "a yield");
}

std::pair<std::string, double> ReadElementTolerance(std::string_view text) {
  // Without a '=' this is npos and the name takes the whole text; the check below must throw
  // before equals + 1 is used.
  const size_t equals = text.find('=');
  std::string name(text.substr(0, equals));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (equals == std::string_view::npos || !IsElementName(name)) {
    throw UsageError("--tol \"" + std::string(text) + "\": give an element and its tolerance, as L3=1%");
  }
  return {name, ReadTolerance(text.substr(equals + 1), "--tol " + name)};
}

std::vector<double> ElementTolerances(const NetlistInfo& netlist, const Tolerances& tolerances) {
  std::vector<double> result;
  for (const NetlistElement& e : netlist.elements) {
    const double byKind = e.kind == 'L' ? tolerances.coils : e.kind == 'C' ? tolerances.capacitors : tolerances.resistors;
    const auto own = tolerances.elements.find(e.Name());
    // A coil or capacitor of 0 comes first and stays at 0; then an element's own tolerance wins
    // over its kind's, even when it is 0.
    result.push_back(e.value == 0 && e.kind != 'R' ? 0 : own != tolerances.elements.end() ? own->second : byKind);
  }
  // A name that matches no element would otherwise be ignored silently.
  for (const auto& entry : tolerances.elements) {
    const std::string& name = entry.first;
    const bool there = std::any_of(netlist.elements.begin(), netlist.elements.end(),
                                   [&name](const NetlistElement& e) { return e.Name() == name; });
    if (!there) throw UsageError("--tol " + name + ": the netlist " + netlist.path + " has no element " + name);
  }
  for (const NetlistElement& e : netlist.elements) {
    if (e.value == 0 && e.kind != 'R' && tolerances.elements.count(e.Name())) {
      throw UsageError("--tol " + e.Name() + ": " + e.Name() + " is 0 " + (e.kind == 'L' ? "H (a wire)" : "F (an open)") +
                       " in " + netlist.path + ", which no tolerance moves");
    }
  }
  if (std::none_of(result.begin(), result.end(), [](double tolerance) { return tolerance > 0; })) {
    throw UsageError("no element of " + netlist.path +
                     " is varied by the tolerances given (a coil or capacitor of 0 is none): the study would repeat one "
                     "ladder");
  }
  return result;
}

// Stratified draw: over the trials, each element takes one point from each of n equal slices of
// (0, 1). With 4 trials and the uniform distribution, one deviation falls in each quarter of -1 to
// 1. Row t holds trial t.
std::vector<double> TrialDeviations(int trials, size_t elements, Distribution distribution, std::uint64_t seed) {
  const size_t n = static_cast<size_t>(trials);
  std::vector<double> deviations(n * elements);
  Generator generator(seed);
  std::vector<std::uint64_t> strata(n);
  for (size_t e = 0; e < elements; ++e) {
    std::iota(strata.begin(), strata.end(), 0);
    // A fresh shuffle for each element keeps the elements' slices from rising together across
    // trials.
    for (size_t i = n; i > 1; --i) std::swap(strata[i - 1], strata[generator.Below(i)]);  // Fisher-Yates
    for (size_t t = 0; t < n; ++t) {
      // A point of the trial's stratum; never 0 itself, where the normal's quantile has none.
      double u = (static_cast<double>(strata[t]) + generator.Unit()) / static_cast<double>(n);
      if (u == 0) u = 0.5 / static_cast<double>(n);
      deviations[t * elements + e] = Deviation(u, distribution);
    }
  }
  return deviations;
}

// Needs p strictly between 0 and 1. For p = 0.00135 the first step goes from 0 to about -1.25.
double NormalQuantile(double p) {
  // Newton's steps on the distribution, kept inside a bracket that each
  // step narrows, bisecting where a step would leave it.
  double low = -40, high = 40, x = 0;
  for (int i = 0; i < 200; ++i) {
    const double error = NormalCdf(x) - p;
    if (error == 0) return x;
    (error < 0 ? low : high) = x;
    const double density = std::exp(-x * x / 2) / std::sqrt(2 * std::numbers::pi);
    double next = x - error / density;
    // Written as a negation so that a NaN or infinite step, from a density that underflowed to 0,
    // also falls back to bisection.
    if (!(next > low && next < high)) next = (low + high) / 2;
    if (next == x || high - low <= 4 * std::numeric_limits<double>::epsilon() * std::abs(x)) return next;
    x = next;
  }
  return x;
}

}  // namespace ladder::sim
