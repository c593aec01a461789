// The ladder's own nodal equations Y(ω) V = J, set up once from the
// netlist's model and solved at any frequency for any values of its
// elements (the netlist's own, or a tolerance study's trial): S21 and S11
// of the two-port, and the group delay of S21, -d arg(S21)/dω, exactly,
// since the derivative Y dV/dω = J' - Y' V takes one more solve with the
// same factors (and for the netlist's own values on a chain, a walk from its
// far end, see ChainDelay). ngspice gives S21 too; a difference of two ngspice runs can
// give its derivative only roughly (off by per cents at low frequencies,
// where the phase barely turns) and not at all across a zero of
// transmission.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "sim/deck.h"
#include "sim/netlist_info.h"

namespace ladder::sim {

// A complex number with the textbook's products: the solve's values are
// finite, so the library's care for infinities and NaN (a test and a call
// in every product) buys nothing in a loop that a study runs 10^7 times.
struct Phasor {
  double re = 0, im = 0;
  friend Phasor operator+(Phasor a, Phasor b) { return {a.re + b.re, a.im + b.im}; }
  friend Phasor operator-(Phasor a, Phasor b) { return {a.re - b.re, a.im - b.im}; }
  friend Phasor operator*(Phasor a, Phasor b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
  Phasor& operator+=(Phasor b) { return *this = *this + b; }
  Phasor& operator-=(Phasor b) { return *this = *this - b; }
  bool IsZero() const { return re == 0 && im == 0; }
  std::complex<double> Complex() const { return {re, im}; }
};

class NodalLadder {
 public:
  // The ladder of the netlist's model, with the part losses the deck gets:
  // a coil's series resistance and a capacitor's parallel conductance
  // follow its value, as a part of that Q does.
  NodalLadder(const NetlistInfo& netlist, const Losses& losses);

  // The element values, one for each of the netlist's elements in its order.
  const std::vector<double>& Values() const { return values_; }

  struct Response {
    std::complex<double> s21, s11;  // S21 = 2 sqrt(R0/R2) V(out)/V(1), S11 = 2 V(2)/V(1) - 1
    std::complex<double> out;       // V(out)/V(1), the netlist's own quantity
    double groupDelay;              // seconds; NaN where nothing is transmitted
  };
  // The storage a solve works in: one for each thread.
  class Workspace;
  Response At(double hz, std::span<const double> values, Workspace& work) const;
  // Two sets of values at once, as two calls of At give them: a chain's two
  // solves step by step side by side, in little more than one's time.
  void AtPair(double hz, std::span<const double> first, std::span<const double> second, Workspace& work,
              Response (&responses)[2]) const;
  // The group delay of the netlist's own values at each frequency.
  std::vector<double> GroupDelays(const std::vector<double>& hz) const;

 private:
  friend class TrialWalk;  // walks the chain of its branches
  struct Branch {
    int a, b;  // unknowns; kGround and kSource for the two fixed nodes
    char kind;
    int element;            // the index of its value
    double lossPerValue;    // a coil's series ohms per henry, a capacitor's parallel siemens per farad
    // a and b in a solution that holds the fixed nodes after the unknowns
    // (the source's at `unknowns_`, ground's next), read without a test;
    // where a chain's coupling and the source's current go, or a slot past
    // the unknowns that nothing reads.
    int atA, atB, coupling, driven;
  };
  static constexpr int kGround = -1, kSource = -2;
  // Each branch's admittance and its derivative for `Lanes` sets of values.
  template <int Lanes>
  void Admittances(double hz, const std::span<const double>* values, Workspace& work) const;
  // A chain of unknowns, each joined only to its neighbours (a ladder's,
  // numbered outwards from its source), for `Lanes` sets of values side by
  // side; false when a pivot of any is small beside its row.
  template <int Lanes>
  bool ChainAt(double hz, const std::span<const double>* values, Workspace& work, Response* responses) const;
  // The group delay of the netlist's own values on a chain, by a walk from
  // its far end; false where that does not apply.
  bool ChainDelay(double hz, Workspace& work, double& delay) const;
  // Any network, by the pivoting band solve.
  Response BandAt(double hz, std::span<const double> values, Workspace& work) const;
  // A lane's response from its solution V and its adjoint W, once solved:
  // the fixed nodes' slots are set here.
  template <int Lanes>
  Response Finished(int lane, std::span<const double> values, Workspace& work) const;
  std::vector<Branch> branches_;
  std::vector<double> values_;
  int unknowns_ = 0;
  int output_ = 0;
  int input_ = 0;  // node 2's unknown
  int band_ = 0;   // how far an equation reaches from its own unknown
  int sourceElement_ = -1, loadElement_ = -1;  // R0's and R2's values
  // For each coupling of a chain, the branch when it is one coil alone
  // (its impedance then needs no division), else -1.
  std::vector<int> loneCoil_;
};

class NodalLadder::Workspace {
 public:
  explicit Workspace(const NodalLadder& ladder);

 private:
  friend class NodalLadder;
  // For up to two sets of values, slot by slot side by side (slot k of
  // lane l at k * lanes + l): each branch's admittance and its derivative,
  // the solution V and the adjoint W (with the two fixed nodes' slots after
  // the unknowns), the pivots' inverses; a chain's diagonal, couplings and
  // multipliers; the band solve's matrix and row swaps, for one set.
  std::vector<Phasor> admittance_, slope_, rhs_, adjoint_, inverse_, diagonal_, coupling_, lower_, matrix_;
  std::vector<int> pivot_;
};

}  // namespace ladder::sim
