#include "sim/nodal_ladder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <queue>
#include <stdexcept>

namespace ladder::sim {
namespace {

// The size a pivot is chosen by, |re| + |im|: as good a guide as the modulus
// and without its square root.
double Size(Phasor z) { return std::abs(z.re) + std::abs(z.im); }

Phasor Reciprocal(Phasor z) {
  const double norm = z.re * z.re + z.im * z.im;
  return {z.re / norm, -z.im / norm};
}

// A band matrix solved by Gaussian elimination with partial pivoting, in
// storage it is lent: the rows are kept over the columns from `band` to the
// left of the diagonal to twice `band` to the right, where a row swapped up
// can reach.
class BandSystem {
 public:
  BandSystem(int n, int band, Phasor* a, Phasor* inverse, int* pivot)
      : n_(n), band_(band), width_(3 * band + 1), a_(a), inverse_(inverse), pivot_(pivot) {
    std::fill(a_, a_ + static_cast<size_t>(n_) * width_, Phasor{});
  }

  Phasor& At(int row, int column) { return a_[static_cast<size_t>(row) * width_ + (column - row + band_)]; }
  bool InBand(int row, int column) const { return column - row >= -band_ && column - row <= 2 * band_; }

  // Factors in place, recording the pivots; false when singular.
  bool Factor() {
    for (int k = 0; k < n_; ++k) {
      int best = k;
      for (int i = k + 1; i <= std::min(n_ - 1, k + band_); ++i) {
        if (Size(At(i, k)) > Size(At(best, k))) best = i;
      }
      if (At(best, k).IsZero()) return false;
      pivot_[k] = best;
      if (best != k) SwapRows(k, best, k);
      const Phasor inverse = Reciprocal(At(k, k));
      inverse_[k] = inverse;
      const int last = std::min(n_ - 1, k + 2 * band_);
      for (int i = k + 1; i <= std::min(n_ - 1, k + band_); ++i) {
        const Phasor factor = At(i, k) * inverse;
        At(i, k) = factor;
        if (factor.IsZero()) continue;
        for (int j = k + 1; j <= last; ++j) At(i, j) -= factor * At(k, j);
      }
    }
    return true;
  }

  // Solves the factored system for `b` in place.
  void Solve(Phasor* b) {
    for (int k = 0; k < n_; ++k) {
      std::swap(b[k], b[pivot_[k]]);
      for (int i = k + 1; i <= std::min(n_ - 1, k + band_); ++i) b[i] -= At(i, k) * b[k];
    }
    for (int k = n_ - 1; k >= 0; --k) {
      Phasor sum = b[k];
      for (int j = k + 1; j <= std::min(n_ - 1, k + 2 * band_); ++j) sum -= At(k, j) * b[j];
      b[k] = sum * inverse_[k];
    }
  }

 private:
  // From column `from` on: the multipliers left of it stay with their
  // step, as the forward solve applies each step's swap and then its own.
  void SwapRows(int r, int s, int from) {
    for (int j = from; j <= std::min(n_ - 1, r + 2 * band_); ++j) {
      if (InBand(s, j)) std::swap(At(r, j), At(s, j));
    }
  }

  int n_, band_, width_;
  Phasor* a_;
  Phasor* inverse_;  // of each pivot
  int* pivot_;
};

// The pivot a chain keeps is at least this share of its row's size: the
// digits lost to it stay below 1e-12 of the solution's. A smaller one
// leaves the system to the band solve and its pivoting.
constexpr double kLeastPivotShare = 1e-4;
// The most sets of values a chain solves side by side.
constexpr int kMostLanes = 2;

}  // namespace

NodalLadder::NodalLadder(const NetlistInfo& netlist, const Losses& losses) {
  // A coil of 0 H is a wire: its nodes are one.
  std::map<int, int> joined;
  const auto root = [&joined](int node) {
    for (auto it = joined.find(node); it != joined.end(); it = joined.find(node)) node = it->second;
    return node;
  };
  for (const NetlistElement& e : netlist.elements) {
    if (e.kind == 'L' && e.value == 0) {
      const int a = root(std::stoi(e.a)), b = root(std::stoi(e.b));
      if (a != b) joined[std::max(a, b)] = std::min(a, b);
    }
  }
  // The unknowns in breadth-first order from the source, so that a ladder's
  // equations lie in a narrow band whatever its node numbers.
  const auto leftOut = [](const NetlistElement& e) { return (e.kind == 'L' || e.kind == 'C') && e.value == 0; };
  std::map<int, std::vector<int>> neighbours;
  for (const NetlistElement& e : netlist.elements) {
    if (leftOut(e)) continue;
    const int a = root(std::stoi(e.a)), b = root(std::stoi(e.b));
    neighbours[a].push_back(b);
    neighbours[b].push_back(a);
  }
  std::map<int, int> unknownOf = {{0, kGround}, {1, kSource}};
  std::queue<int> queue;
  queue.push(1);
  while (!queue.empty()) {
    const int node = queue.front();
    queue.pop();
    for (int next : neighbours[node]) {
      if (unknownOf.try_emplace(next, unknowns_).second) {
        ++unknowns_;
        queue.push(next);
      }
    }
  }
  // A value of 0 stays 0 under any relative change: the structure holds for every trial.
  const double omega = 2 * std::numbers::pi * losses.hz;
  for (size_t i = 0; i < netlist.elements.size(); ++i) {
    const NetlistElement& e = netlist.elements[i];
    values_.push_back(e.value);
    if (e.kind == 'R' && e.index == 0 && e.a == "1" && e.b == "2") sourceElement_ = static_cast<int>(i);
    if (e.kind == 'R' && e.index == 2 && e.a == netlist.outputNode && e.b == "0") loadElement_ = static_cast<int>(i);
    if (leftOut(e)) continue;
    const int a = unknownOf.at(root(std::stoi(e.a))), b = unknownOf.at(root(std::stoi(e.b)));
    double lossPerValue = 0;
    if (e.kind == 'L' && losses.coilQ > 0) lossPerValue = omega / losses.coilQ;
    if (e.kind == 'C' && losses.capacitorQ > 0) lossPerValue = omega / losses.capacitorQ;
    branches_.push_back({a, b, e.kind, static_cast<int>(i), lossPerValue, 0, 0, 0, 0});
  }
  if (sourceElement_ < 0 || loadElement_ < 0) throw std::runtime_error(netlist.path + ": no R0 from node 1 to 2 or no R2 at the output");
  const auto extended = [this](int unknown) { return unknown >= 0 ? unknown : unknown == kSource ? unknowns_ : unknowns_ + 1; };
  for (Branch& branch : branches_) {
    branch.atA = extended(branch.a), branch.atB = extended(branch.b);
    branch.coupling = branch.a >= 0 && branch.b >= 0 ? std::min(branch.a, branch.b) : unknowns_;
    branch.driven = branch.a == kSource && branch.b >= 0   ? branch.b
                    : branch.b == kSource && branch.a >= 0 ? branch.a
                                                           : unknowns_ + 1;
  }
  output_ = unknownOf.at(root(std::stoi(netlist.outputNode)));
  input_ = unknownOf.at(root(2));
  for (const Branch& branch : branches_) {
    if (branch.a >= 0 && branch.b >= 0) band_ = std::max(band_, std::abs(branch.a - branch.b));
  }
  // The couplings that are one coil alone (a value of 0 stays 0 in any trial).
  std::vector<int> count(static_cast<size_t>(unknowns_) + 1, 0);
  loneCoil_.assign(static_cast<size_t>(unknowns_) + 1, -1);
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& branch = branches_[i];
    if (branch.a < 0 || branch.b < 0) continue;
    const size_t slot = static_cast<size_t>(branch.coupling);
    loneCoil_[slot] = ++count[slot] == 1 && branch.kind == 'L' ? static_cast<int>(i) : -1;
  }
}

NodalLadder::Workspace::Workspace(const NodalLadder& ladder) {
  const size_t n = static_cast<size_t>(ladder.unknowns_), branches = ladder.branches_.size();
  for (std::vector<Phasor>* slots : {&admittance_, &slope_}) slots->resize(branches * kMostLanes);
  for (std::vector<Phasor>* slots : {&rhs_, &adjoint_, &diagonal_}) slots->resize((n + 2) * kMostLanes);
  coupling_.resize((n + 1) * kMostLanes);
  inverse_.resize(n * kMostLanes);
  lower_.resize(n * kMostLanes);
  matrix_.resize(n * static_cast<size_t>(3 * ladder.band_ + 1));
  pivot_.resize(n);
}

// The branch's admittance and its derivative dy/dω.
inline void Admittance(char kind, double value, double lossPerValue, double omega, Phasor& y, Phasor& slope) {
  if (kind == 'R') {
    y = {1 / value, 0}, slope = {};
  } else if (kind == 'C') {
    y = {lossPerValue * value, omega * value}, slope = {0, value};
  } else {
    y = Reciprocal({lossPerValue * value, omega * value});
    slope = Phasor{0, -value} * y * y;
  }
}

template <int Lanes>
void NodalLadder::Admittances(double hz, const std::span<const double>* values, Workspace& work) const {
  const double omega = 2 * std::numbers::pi * hz;
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& branch = branches_[i];
    for (int l = 0; l < Lanes; ++l) {
      Admittance(branch.kind, values[l][static_cast<size_t>(branch.element)], branch.lossPerValue, omega,
                 work.admittance_[i * Lanes + l], work.slope_[i * Lanes + l]);
    }
  }
}

// The output's derivative by the adjoint: with Y w = e(out) (Y is
// symmetric), dV(out)/dω = w^T (J' - Y' V) = -Σ y'(branch) ΔV ΔW over the
// branches, ΔV and ΔW across each (the fixed nodes' W is 0).
template <int Lanes>
NodalLadder::Response NodalLadder::Finished(int lane, std::span<const double> values, Workspace& work) const {
  const int n = unknowns_;
  const auto slot = [lane](int k) { return static_cast<size_t>(k * Lanes + lane); };
  Phasor *v = work.rhs_.data(), *w = work.adjoint_.data();
  // The fixed nodes after the unknowns: the source at 1 V, ground at 0 V, both of W 0.
  v[slot(n)] = {1, 0}, v[slot(n + 1)] = {};
  w[slot(n)] = w[slot(n + 1)] = {};
  Phasor outSlope;
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& b = branches_[i];
    outSlope -= work.slope_[slot(static_cast<int>(i))] * (v[slot(b.atA)] - v[slot(b.atB)]) *
                (w[slot(b.atA)] - w[slot(b.atB)]);
  }
  const auto at = [&](int node) { return v[slot(node >= 0 ? node : node == kSource ? n : n + 1)]; };
  const Phasor out = at(output_), in = at(input_);
  const double r0 = values[static_cast<size_t>(sourceElement_)], r2 = values[static_cast<size_t>(loadElement_)];
  Response response{2 * std::sqrt(r0 / r2) * out.Complex(), std::complex<double>(2 * in.re - 1, 2 * in.im),
                    out.Complex(), std::numeric_limits<double>::quiet_NaN()};
  if (!out.IsZero()) response.groupDelay = -(outSlope * Reciprocal(out)).im;
  return response;
}

// The chain's system is symmetric: factored as L D L^T, without pivoting
// and with no row swaps to keep track of, in a fraction of the band solve's
// time; W takes a solve with the same factors beside V's. Each step's lanes
// side by side, independent of each other.
template <int Lanes>
bool NodalLadder::ChainAt(double hz, const std::span<const double>* values, Workspace& work,
                          Response* responses) const {
  const int n = unknowns_;
  Admittances<Lanes>(hz, values, work);
  const Phasor* y = work.admittance_.data();
  // Into the slots past the unknowns go what no equation of theirs holds.
  Phasor *d = work.diagonal_.data(), *c = work.coupling_.data(), *v = work.rhs_.data(), *w = work.adjoint_.data();
  std::fill(d, d + (n + 2) * Lanes, Phasor{});
  std::fill(c, c + (n + 1) * Lanes, Phasor{});
  std::fill(v, v + (n + 2) * Lanes, Phasor{});
  std::fill(w, w + (n + 2) * Lanes, Phasor{});
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& b = branches_[i];
    for (int l = 0; l < Lanes; ++l) {
      const Phasor yb = y[i * Lanes + l];
      d[b.atA * Lanes + l] += yb, d[b.atB * Lanes + l] += yb;
      c[b.coupling * Lanes + l] -= yb;
      v[b.driven * Lanes + l] += yb;
    }
  }
  Phasor *lower = work.lower_.data(), *inverse = work.inverse_.data();
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < Lanes; ++l) {
      const int at = k * Lanes + l, before = at - Lanes;
      const double row = Size(d[at]) + (k > 0 ? Size(c[before]) : 0) + Size(c[at]);
      if (k > 0) {
        lower[before] = c[before] * inverse[before];
        d[at] -= lower[before] * c[before];
      }
      if (!(Size(d[at]) > kLeastPivotShare * row)) return false;
      inverse[at] = Reciprocal(d[at]);
    }
  }
  if (output_ >= 0) {
    for (int l = 0; l < Lanes; ++l) w[output_ * Lanes + l] = {1, 0};
  }
  for (int k = 1; k < n; ++k) {
    for (int l = 0; l < Lanes; ++l) {
      const int at = k * Lanes + l, before = at - Lanes;
      v[at] -= lower[before] * v[before], w[at] -= lower[before] * w[before];
    }
  }
  for (int at = 0; at < n * Lanes; ++at) v[at] = v[at] * inverse[at], w[at] = w[at] * inverse[at];
  for (int k = n - 2; k >= 0; --k) {
    for (int l = 0; l < Lanes; ++l) {
      const int at = k * Lanes + l, after = at + Lanes;
      v[at] -= lower[at] * v[after], w[at] -= lower[at] * w[after];
    }
  }
  for (int l = 0; l < Lanes; ++l) responses[l] = Finished<Lanes>(l, values[l], work);
  return true;
}

NodalLadder::Response NodalLadder::BandAt(double hz, std::span<const double> values, Workspace& work) const {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  Admittances<1>(hz, &values, work);
  Phasor *v = work.rhs_.data(), *w = work.adjoint_.data();
  std::fill(v, v + unknowns_, Phasor{});
  std::fill(w, w + unknowns_, Phasor{});
  BandSystem band(unknowns_, band_, work.matrix_.data(), work.inverse_.data(), work.pivot_.data());
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& b = branches_[i];
    const Phasor yb = work.admittance_[i];
    if (b.a >= 0) band.At(b.a, b.a) += yb;
    if (b.b >= 0) band.At(b.b, b.b) += yb;
    if (b.a >= 0 && b.b >= 0) band.At(b.a, b.b) -= yb, band.At(b.b, b.a) -= yb;
    // The source holds its node at 1 V.
    if (b.a == kSource && b.b >= 0) v[b.b] += yb;
    if (b.b == kSource && b.a >= 0) v[b.a] += yb;
  }
  if (!band.Factor()) return {kNaN, kNaN, kNaN, kNaN};
  if (output_ >= 0) w[output_] = {1, 0};
  band.Solve(v);
  band.Solve(w);
  return Finished<1>(0, values, work);
}

// On a chain driven at its first unknown alone, the voltages and currents
// from the far end back to the source, as a ladder is analysed by hand: at
// each node the current on towards the output takes the node's shunt
// current, and the voltage before it takes the drop across the coupling,
// with the derivatives by ω beside, by products alone (the couplings'
// impedances do not wait on the walk). Each step adds what it adds, with
// none of the cancellation of the nodal equations' diagonal against the
// couplings where a coupling's admittance dwarfs the shunt's (low
// frequencies). The group delay is Im(V'/V) at the source less that at the
// output. The walk grows them by the stop band's loss: all four are scaled
// down by a power of two (exactly) whenever the voltage passes 2^256.
// False where it does not apply or gives no finite delay.
bool NodalLadder::ChainDelay(double hz, Workspace& work, double& delay) const {
  const int n = unknowns_;
  const double omega = 2 * std::numbers::pi * hz;
  // Each node's shunt admittance to ground and the source's to it, and each
  // coupling's to the next node, with their derivatives: slots 0.. and
  // n + 2.. of the first two, 0.. and n + 1.. of the couplings.
  Phasor *shunt = work.diagonal_.data(), *shuntSlope = shunt + (n + 2);
  Phasor *feed = work.rhs_.data(), *feedSlope = feed + (n + 2);
  Phasor *coupling = work.coupling_.data(), *couplingSlope = coupling + (n + 1);
  std::fill(shunt, shunt + 2 * (n + 2), Phasor{});
  std::fill(feed, feed + 2 * (n + 2), Phasor{});
  std::fill(coupling, coupling + 2 * (n + 1), Phasor{});
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& b = branches_[i];
    const bool joins = b.a >= 0 && b.b >= 0;
    if (joins && loneCoil_[static_cast<size_t>(b.coupling)] >= 0) continue;  // its impedance is taken as it is
    Phasor y, s;
    Admittance(b.kind, values_[static_cast<size_t>(b.element)], b.lossPerValue, omega, y, s);
    if (joins) {
      coupling[b.coupling] += y, couplingSlope[b.coupling] += s;
    } else if (b.a == kGround || b.b == kGround) {
      const int at = b.a == kGround ? b.atB : b.atA;  // a branch from ground to the source: nothing reads its slot
      shunt[at] += y, shuntSlope[at] += s;
    } else {
      feed[b.driven] += y, feedSlope[b.driven] += s;
    }
  }
  if (feed[0].IsZero()) return false;
  for (int k = 1; k < n; ++k) {
    if (!feed[k].IsZero() || (loneCoil_[static_cast<size_t>(k - 1)] < 0 && coupling[k - 1].IsZero())) return false;
  }
  constexpr double kLargest = 0x1p256, kScale = 0x1p-256;
  Phasor v = {1, 0}, slope = {}, current = {}, currentSlope = {};  // at node k; the current from k on
  Phasor out = v, outSlope = slope;
  for (int k = n - 1; k > 0; --k) {
    current += shunt[k] * v, currentSlope += shuntSlope[k] * v + shunt[k] * slope;
    Phasor z, zSlope;
    if (const int lone = loneCoil_[static_cast<size_t>(k - 1)]; lone >= 0) {
      // A coil alone between the two: R + jωL and jL, with no division.
      const Branch& coil = branches_[static_cast<size_t>(lone)];
      const double henry = values_[static_cast<size_t>(coil.element)];
      z = {coil.lossPerValue * henry, omega * henry}, zSlope = {0, henry};
    } else {
      z = Reciprocal(coupling[k - 1]), zSlope = Phasor{} - couplingSlope[k - 1] * z * z;
    }
    v += z * current, slope += zSlope * current + z * currentSlope;
    if (k - 1 == output_) out = v, outSlope = slope;
    if (Size(v) > kLargest) {
      for (Phasor* x : {&v, &slope, &current, &currentSlope}) *x = *x * Phasor{kScale, 0};
    }
  }
  current += shunt[0] * v, currentSlope += shuntSlope[0] * v + shunt[0] * slope;
  const Phasor z = Reciprocal(feed[0]);
  const Phasor zSlope = Phasor{} - feedSlope[0] * z * z;
  const Phasor source = v + z * current, sourceSlope = slope + zSlope * current + z * currentSlope;
  if (source.IsZero() || out.IsZero()) return false;
  delay = (sourceSlope * Reciprocal(source)).im - (outSlope * Reciprocal(out)).im;
  return std::isfinite(delay);
}

NodalLadder::Response NodalLadder::At(double hz, std::span<const double> values, Workspace& work) const {
  Response response{};
  if (band_ <= 1 && ChainAt<1>(hz, &values, work, &response)) return response;
  return BandAt(hz, values, work);
}

void NodalLadder::AtPair(double hz, std::span<const double> first, std::span<const double> second, Workspace& work,
                         Response (&responses)[2]) const {
  const std::span<const double> both[2] = {first, second};
  if (band_ <= 1 && ChainAt<2>(hz, both, work, responses)) return;
  responses[0] = At(hz, first, work);
  responses[1] = At(hz, second, work);
}

std::vector<double> NodalLadder::GroupDelays(const std::vector<double>& hz) const {
  Workspace work(*this);
  std::vector<double> delays;
  delays.reserve(hz.size());
  for (double f : hz) {
    double delay = 0;
    if (!(band_ <= 1 && ChainDelay(f, work, delay))) delay = At(f, values_, work).groupDelay;
    delays.push_back(delay);
  }
  return delays;
}

}  // namespace ladder::sim
