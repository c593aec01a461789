#include "sim/band.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <optional>
#include <stdexcept>
#include <numbers>

#include "companion/readable.h"
#include "sim/deck.h"
#include "sim/netlist_sweep.h"
#include "sim/simulate.h"
#include "sim/two_port.h"

namespace ladder::sim {
namespace {

// The coarse run reaches this factor beyond the elements' own corner
// frequencies: a ladder's band lies well within them (for a prototype
// scaled to R and f, every element's corner is f/g with g from about 0.1
// to 10; a band-pass's series and shunt arms' corners lie on either side of
// its centre).
constexpr double kProbeMargin = 1000;
// The coarse run's density, and its zooms: 41 points across the two coarse
// steps around the highest point, until the peak rises by less than
// kPeakSettled, at most kMostZooms times.
constexpr int kProbePerDecade = 20;
constexpr int kZoomPoints = 41;
// Points between the two coarse points around an edge: a step of 0.1 %.
constexpr int kEdgePoints = 101;
constexpr double kPeakSettled = 0.001;  // dB
constexpr int kMostZooms = 8;
constexpr double kEdgeDb = 3;
constexpr int kRegionPoints = 1001;
constexpr size_t kMostFineRegions = 2;  // a band-stop's two pass bands
// Around each arm's resonance the probe looks this far either way, at this
// many points (logarithmic): a step of 0.02 %, five points across the
// narrowest band (0.1 %) the designer makes, and wide enough for a 10 %
// band's edges to lie inside.
constexpr double kResonanceReach = 1.25;
constexpr int kResonancePoints = 2233;
// Resonances closer than this are one (every arm of a band ladder is tuned
// to the one centre).
constexpr double kSameResonance = 1e-9;

struct Curve {
  std::vector<double> hz, db;
};

// Where nothing reaches the load that a double can tell (a shunt coil of
// 1e-30 H shorts it), S21 is -infinity dB, or no number at all: both are
// kept as -infinity, below every level, so that the curve stays ordered.
constexpr double kNothing = -std::numeric_limits<double>::infinity();

void Add(Curve& curve, const Waves& waves, double transmission) {
  for (size_t i = 0; i < waves.hz.size(); ++i) {
    const double db = Db(transmission * waves.far[i] / waves.driven[i]);
    curve.hz.push_back(waves.hz[i]);
    curve.db.push_back(std::isnan(db) ? kNothing : db);
  }
}

// A run of the probe over `sweep`, when its points are frequencies a double
// tells apart; a zoom past that is not made (it would never end in ngspice).
bool AddRun(Curve& curve, Simulation& simulation, const Sweep& sweep, double transmission) {
  if (!SweepIsDistinct(sweep)) return false;
  Add(curve, simulation.Run(sweep), transmission);
  return true;
}

void Sort(Curve& curve) {
  std::vector<size_t> order(curve.hz.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return curve.hz[a] < curve.hz[b]; });
  Curve sorted;
  for (size_t i : order) {
    if (!sorted.hz.empty() && curve.hz[i] == sorted.hz.back()) continue;
    sorted.hz.push_back(curve.hz[i]);
    sorted.db.push_back(curve.db[i]);
  }
  curve = sorted;
}

size_t Highest(const Curve& curve) {
  return static_cast<size_t>(std::max_element(curve.db.begin(), curve.db.end()) - curve.db.begin());
}

// Corner frequencies R/(2·pi·L) and 1/(2·pi·R·C) of every element with
// either termination.
std::pair<double, double> CornerSpan(const NetlistInfo& netlist) {
  double low = std::numeric_limits<double>::infinity(), high = 0;
  for (const NetlistElement& element : netlist.elements) {
    if (element.kind == 'R' || !(element.value > 0)) continue;
    for (double ohms : {netlist.sourceOhms, netlist.loadOhms}) {
      const double corner = element.kind == 'L' ? ohms / (2 * std::numbers::pi * element.value)
                                                : 1 / (2 * std::numbers::pi * ohms * element.value);
      low = std::min(low, corner);
      high = std::max(high, corner);
    }
  }
  if (high == 0) return {kNetlistSweep.from, kNetlistSweep.to};
  return {low / kProbeMargin, high * kProbeMargin};
}

// The resonances of the ladder's arms, from its values: a coil and a
// capacitor between the same two nodes (a tank), or in series through a
// node of their own. A narrow band-pass passes, and a narrow band-stop
// stops, only close to them, where a coarse run would step over them.
std::vector<double> Resonances(const NetlistInfo& netlist) {
  std::map<std::string, std::vector<const NetlistElement*>> atNode;
  for (const NetlistElement& e : netlist.elements) {
    atNode[e.a].push_back(&e);
    atNode[e.b].push_back(&e);
  }
  std::vector<double> resonances;
  const auto add = [&resonances](const NetlistElement& l, const NetlistElement& c) {
    if (l.value > 0 && c.value > 0) resonances.push_back(1 / (2 * std::numbers::pi * std::sqrt(l.value * c.value)));
  };
  for (const NetlistElement& l : netlist.elements) {
    if (l.kind != 'L') continue;
    for (const NetlistElement& c : netlist.elements) {
      if (c.kind != 'C') continue;
      const bool tank = (l.a == c.a && l.b == c.b) || (l.a == c.b && l.b == c.a);
      bool series = false;
      for (const std::string& node : {l.a, l.b}) {
        const auto& there = atNode[node];
        series = series || (node != "0" && there.size() == 2 && (c.a == node || c.b == node));
      }
      if (tank || series) add(l, c);
    }
  }
  std::sort(resonances.begin(), resonances.end());
  std::vector<double> distinct;
  for (double hz : resonances) {
    if (distinct.empty() || hz > distinct.back() * (1 + kSameResonance)) distinct.push_back(hz);
  }
  return distinct;
}

// Where the curve crosses `level`, on a logarithmic frequency axis.
double Crossing(const Curve& curve, size_t i, double level) {
  // Beside a point of no transmission the crossing is not interpolated:
  // it is the other point, which passes.
  if (!std::isfinite(curve.db[i])) return curve.hz[i + 1];
  if (!std::isfinite(curve.db[i + 1])) return curve.hz[i];
  const double t = (level - curve.db[i]) / (curve.db[i + 1] - curve.db[i]);
  return curve.hz[i] * std::pow(curve.hz[i + 1] / curve.hz[i], t);
}

// The indices i where the curve crosses `level` between i and i + 1.
std::vector<size_t> Crossings(const Curve& curve, double level) {
  std::vector<size_t> crossings;
  for (size_t i = 0; i + 1 < curve.hz.size(); ++i) {
    if ((curve.db[i] >= level) != (curve.db[i + 1] >= level)) crossings.push_back(i);
  }
  return crossings;
}

Band BandOf(const Curve& curve, double level) {
  Band band;
  const size_t top = Highest(curve);
  band.peakDb = curve.db[top];
  band.peakHz = curve.hz[top];
  std::optional<PassRegion> open;
  if (curve.db.front() >= level) open = PassRegion{curve.hz.front(), 0, true, false};
  for (size_t i : Crossings(curve, level)) {
    const double edge = Crossing(curve, i, level);
    if (curve.db[i] < level) {
      open = PassRegion{edge, 0, false, false};
    } else if (open) {
      open->to = edge;
      band.regions.push_back(*open);
      open.reset();
    }
  }
  if (open) {
    open->to = curve.hz.back();
    open->openAbove = true;
    band.regions.push_back(*open);
  }
  // A ladder within 3 dB everywhere has no band to centre on.
  if (band.regions.size() == 1 && band.regions.front().openBelow && band.regions.front().openAbove) {
    band.regions.clear();
  }
  return band;
}

}  // namespace

std::vector<double> Band::Edges() const {
  std::vector<double> edges;
  for (const PassRegion& region : regions) {
    if (!region.openBelow) edges.push_back(region.from);
    if (!region.openAbove) edges.push_back(region.to);
  }
  if (edges.size() > 2) edges = {edges.front(), edges.back()};
  return edges;
}

double Band::Centre() const {
  const std::vector<double> edges = Edges();
  if (edges.empty()) return peakHz;
  return std::sqrt(edges.front() * edges.back());
}

Band ProbeBand(const NetlistInfo& netlist) {
  Simulation simulation(ForwardDeck(netlist, {}), "1", netlist.outputNode);
  const double transmission = 2 * std::sqrt(netlist.sourceOhms / netlist.loadOhms);
  const auto [from, to] = CornerSpan(netlist);
  Curve curve;
  if (!AddRun(curve, simulation, DecadeSweep(from, to, kProbePerDecade), transmission)) {
    throw std::runtime_error(netlist.path + ": its values' own frequencies lie beyond what the probe can sweep (" +
                             companion::Number(from) + " Hz to " + companion::Number(to) +
                             " Hz): give the sweep with --from and --to");
  }
  for (double hz : Resonances(netlist)) {
    AddRun(curve, simulation, {hz / kResonanceReach, hz * kResonanceReach, kResonancePoints, false}, transmission);
  }
  Sort(curve);
  for (int zoom = 0; zoom < kMostZooms; ++zoom) {
    const size_t top = Highest(curve);
    const double before = curve.db[top];
    const double low = curve.hz[top == 0 ? 0 : top - 1], high = curve.hz[std::min(top + 1, curve.hz.size() - 1)];
    if (!AddRun(curve, simulation, {low, high, kZoomPoints, true}, transmission)) break;
    Sort(curve);
    if (!(curve.db[Highest(curve)] - before >= kPeakSettled)) break;
  }
  const double level = curve.db[Highest(curve)] - kEdgeDb;
  // The outermost crossings bound the sweep and give the losses' centre:
  // each is sampled again finely between the two points around it.
  const std::vector<size_t> crossings = Crossings(curve, level);
  if (!crossings.empty()) {
    for (size_t i : {crossings.front(), crossings.back()}) {
      AddRun(curve, simulation, {curve.hz[i], curve.hz[i + 1], kEdgePoints, true}, transmission);
      if (crossings.size() == 1) break;
    }
    Sort(curve);
  }
  Band band = BandOf(curve, level);
  band.probedFrom = curve.hz.front();
  band.probedTo = curve.hz.back();
  return band;
}

Sweep DecadeSweep(double from, double to, int perDecade) {
  const double steps = std::log10(to / from) * perDecade;
  // No count for a span that is none (or beyond a double): a sweep of no
  // points, which nothing runs.
  if (!(steps >= 0 && steps < std::numeric_limits<int>::max())) return {from, to, 0, false};
  const double whole = std::floor(steps);
  // ngspice counts floor(steps) steps; a count a rounding away from the
  // next is moved to the middle between the two.
  if (steps - whole < 1e-6 || whole + 1 - steps < 1e-6) {
    const double middle = std::round(steps) + 0.5;
    return DecadeSweep(from, from * std::pow(10.0, middle / perDecade), perDecade);
  }
  return {from, to, static_cast<int>(whole) + 1, false};
}

std::vector<Sweep> CentredSweeps(const Band& band) {
  const std::vector<double> edges = band.Edges();
  if (edges.empty()) return {kNetlistSweep};
  const double from = edges.front() / 10, to = edges.back() * 10;
  std::vector<Sweep> sweeps = {DecadeSweep(from, to, kNetlistPointsPerDecade)};
  const double end = sweeps.front().to;
  // A ladder that ripples in and out of 3 dB many times (no filter a
  // designer makes) gets one fine sweep across all its regions.
  std::vector<PassRegion> regions = band.regions;
  if (regions.size() > kMostFineRegions) {
    regions = {{regions.front().from, regions.back().to, regions.front().openBelow, regions.back().openAbove}};
  }
  // Between two pass regions (a band-stop's stop band), as finely.
  for (size_t i = 0; i + 1 < regions.size() && regions.size() == kMostFineRegions; ++i) {
    const double low = regions[i].to, high = regions[i + 1].from;
    const double margin = std::pow(high / low, kEdgeMarginShare);
    if (high > low * (1 + 1e-9)) sweeps.push_back({std::max(low / margin, from), std::min(high * margin, end), kRegionPoints, true});
  }
  for (const PassRegion& region : regions) {
    // Past each edge as far as the picture's close-up of the pass band goes.
    const double margin = region.openBelow || region.openAbove ? kLoneEdgeMargin
                                                                : std::pow(region.to / region.from, kEdgeMarginShare);
    const double low = std::max(region.openBelow ? region.from : region.from / margin, from);
    const double high = std::min(region.openAbove ? region.to : region.to * margin, end);
    if (high > low * (1 + 1e-9)) sweeps.push_back({low, high, kRegionPoints, true});
  }
  return sweeps;
}

}  // namespace ladder::sim
