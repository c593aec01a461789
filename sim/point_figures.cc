/*
 * Holds the simulated S21 against the exact analysis of the same ladder to tell which phases and
 * group delays can be believed. One function judges a single frequency and sets flags; the other
 * walks a finished sweep and overwrites doubtful delays beside notches. Where the analysis refuses
 * the ladder, both go by the simulation alone.
 */
#include "sim/point_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/exact_response.h"
#include "sim/exact_mask.h"
#include "sim/simulate.h"

namespace ladder::sim {

PointFigures FiguresAt(const NetlistInfo& netlist, const Losses& losses, double hz) {
  PointFigures figures;
  figures.simulated = SimulateTwoPort(netlist, losses, {{hz, hz, 1, true}}, false);
  const double simulatedLoss = -Db(figures.simulated.s21[0]);
  // Either refusal leaves exactLossDb empty, which the tests below allow for.
  try {
    const analysis::ExactResponse exact(ModelOfNetlist(netlist).model, PartQOf(losses));
    figures.exactLossDb = exact.LossDb(hz);
  } catch (const analysis::NotALadder&) {
  } catch (const analysis::Undecidable&) {
  }
  figures.noTransmission = !std::isfinite(simulatedLoss) || (figures.exactLossDb && std::isinf(*figures.exactLossDb));
  // Without the exact loss to hold it to, a finite simulated S21 is taken
  // as it is.
  figures.phaseKnown = !figures.noTransmission && std::isfinite(figures.simulated.groupDelay[0]) &&
                       (!figures.exactLossDb || std::abs(*figures.exactLossDb - simulatedLoss) <= kAgreementDb);
  return figures;
}

void ForgetTheDelayWhereItIsRounding(TwoPort& twoPort, const NetlistInfo& netlist, const Losses& losses) {
  std::optional<analysis::ExactResponse> exact;
  std::vector<double> notches;
  try {
    exact.emplace(ModelOfNetlist(netlist).model, PartQOf(losses));
    notches = exact->Notches();
  } catch (const analysis::NotALadder&) {
    return;
  } catch (const analysis::Undecidable&) {
    return;
  }
  for (size_t i = 0; i < twoPort.hz.size(); ++i) {
    const double hz = twoPort.hz[i];
    // The distance is relative: for a notch at 1 MHz, within 1 Hz.
    const bool beside = std::any_of(notches.begin(), notches.end(),
                                    [hz](double notch) { return std::abs(hz / notch - 1) <= kBesideANotch; });
    if (!beside) continue;
    // Stays infinite when the loss cannot be decided, and the delay is then dropped.
    double exactLoss = std::numeric_limits<double>::infinity();
    try {
      exactLoss = exact->LossDb(hz);
    } catch (const analysis::Undecidable&) {
    }
    // Db gives minus the loss, so the sum is the difference: 80 with -79.995 passes, 80 with -78
    // does not. The negated test also catches a NaN, as from infinity minus infinity.
    if (!(std::abs(exactLoss + Db(twoPort.s21[i])) <= kAgreementDb)) {
      twoPort.groupDelay[i] = std::numeric_limits<double>::quiet_NaN();
    }
  }
}

}  // namespace ladder::sim
