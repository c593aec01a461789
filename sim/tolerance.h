// What a tolerance study varies, and how: each part's tolerance (by kind,
// or by element), the distribution of a part within it, and the trials'
// deviations, drawn once from the seed so that the same seed gives the
// same study on any number of threads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/netlist_info.h"

namespace ladder::sim {

// Uniform over the tolerance; or normal with the tolerance at 3 sigma, cut
// there (a part outside its marking does not pass incoming inspection).
enum class Distribution { kUniform, kNormal };

struct Tolerances {
  // Relative: 0.05 for 5 %; 0 leaves the kind exact.
  double coils = 0, capacitors = 0, resistors = 0;
  std::map<std::string, double> elements;  // by name ("L3"), over the kind's
  Distribution distribution = Distribution::kUniform;
  bool Any() const { return coils > 0 || capacitors > 0 || resistors > 0 || !elements.empty(); }
};

// "5%" or "5" (per cent) as 0.05; above 0 and below 100 %. Throws UsageError naming `what`.
double ReadTolerance(std::string_view text, std::string_view what);
// The yield a target asks: "99%" or "99.9" as 0.99 or 0.999; above 0 and
// below 100 %, which no count of trials can confirm. Throws UsageError.
double ReadTargetYield(std::string_view text);
// "L3=1%": the element's name, in capitals, and its tolerance.
std::pair<std::string, double> ReadElementTolerance(std::string_view text);

// Each element's tolerance, in the netlist's order (0 for an exact one, and
// for a coil or capacitor of 0, which is a wire or an open whatever its
// tolerance). Throws UsageError for a tolerance of an element the netlist
// does not have or of such a coil or capacitor, and where no element varies.
std::vector<double> ElementTolerances(const NetlistInfo& netlist, const Tolerances& tolerances);

// The trials' relative deviations, trial by trial, one for each element, in
// units of its tolerance (-1 to 1): a Latin hypercube, each element's
// trials spread over as many equal strata of its distribution as there are
// trials, in an order of their own. With one element varied, its N trials
// take one value in each N-th of the distribution: the study's yield is
// then the distribution's to 1/N.
std::vector<double> TrialDeviations(int trials, size_t elements, Distribution distribution, std::uint64_t seed);

// The standard normal distribution's quantile (its inverse), for 0 < p < 1.
double NormalQuantile(double p);

}  // namespace ladder::sim
