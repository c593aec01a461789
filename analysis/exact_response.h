// The verdicts over a band, exact: for a ladder of resistors, coils and
// capacitors (part losses as fixed resistances), |S21(jw)|^2 = N(x)/D(x),
// a ratio of two polynomials in x = w^2. Its largest loss over a band, its
// least, the frequencies where it crosses a level, and its notches are taken
// from that function: the band's ends always, and every extreme inside it
// from the real roots of the derivative's numerator N'D - ND', isolated by
// Descartes' rule with bisection on bounded coefficients, then polished on
// the loss itself. Nothing is sampled. The work is done in doubles where
// their bounds decide every sign, and again in more digits where they do
// not; where even those cannot, the verdict is refused (Undecidable), never
// guessed.
#pragma once

#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/ladder_chain.h"
#include "analysis/two_port_model.h"

namespace ladder::analysis {

// A network the exact verdicts cannot take: no ladder (NotALadder), or a
// response whose roots cannot be told apart in any precision the analysis
// has (Undecidable).
struct NotALadder : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Undecidable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A loss in dB (positive where the ladder attenuates) and where.
struct LossAt {
  double db;
  double hz;
};

class ExactResponse {
 public:
  // The ladder of `model` with its own values. Throws NotALadder.
  explicit ExactResponse(const TwoPortModel& model, PartQ q = {});

  // The same chain with other values of its elements (in the model's
  // order), such as a tolerance study's trial.
  ExactResponse WithValues(std::span<const double> values) const;

  // -10 log10 |S21|^2 at hz, held to a ten-billionth of itself (+infinity
  // at a notch); Undecidable where no precision holds it.
  double LossDb(double hz) const;

  // Over [fromHz, toHz] (toHz may be infinity; fromHz may be 0): the
  // largest loss and the least, and where. Given `enough`, the search ends
  // at the first point found whose loss is beyond it (above it for the
  // largest, below for the least), and gives that point: what a search
  // that only needs to know the extreme is beyond `enough` asks.
  LossAt LargestLoss(double fromHz, double toHz, double enough = INFINITY) const;
  LossAt LeastLoss(double fromHz, double toHz, double enough = -INFINITY) const;

  // Every frequency inside (fromHz, toHz) where the loss crosses `db`, rising.
  std::vector<double> Crossings(double db, double fromHz, double toHz) const;

  // The zeros of transmission on the jw axis of its lossless parts, rising: one for each
  // finite zero of its arms (two arms tuned alike give one).
  std::vector<double> Notches() const;

  // What its values make once and every verdict reuses: the scales, and the
  // polynomials in each precision as they are first asked for.
  struct Made;

 private:
  struct Shared;
  ExactResponse(std::shared_ptr<const Shared> shared, std::vector<double> values);
  LossAt Extreme(double fromHz, double toHz, bool largest, double enough) const;
  std::shared_ptr<const Shared> shared_;
  std::vector<double> values_;
  std::shared_ptr<Made> made_;
};

}  // namespace ladder::analysis
