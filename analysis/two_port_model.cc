/*
 * Turns a designer's plan into the analysis's two-port, its terminations kept apart from its
 * elements and the input node left at its default.
 */
#include "analysis/two_port_model.h"

#include <cmath>
#include <stdexcept>

namespace ladder::analysis {

double ExactDouble(Real48 x) {
  if (x.IsZero()) return 0;
  // For 1.0 the significand is 2^39 and the exponent 129: 2^39 * 2^(129 - 168) = 1.
  const double magnitude = std::ldexp(static_cast<double>(x.Significand()), x.Exponent() - 168);
  return x.IsNegative() ? -magnitude : magnitude;
}

TwoPortModel ModelOfPlan(const Plan& plan) {
  TwoPortModel model;
  model.sourceOhms = ExactDouble(plan.sourceResistance);
  model.loadOhms = ExactDouble(plan.loadResistance);
  model.outputNode = plan.ladder.outputNode;
  for (const ElementLine& line : plan.ladder.elements) {
    // Checked first, because the choice below takes any letter but L for a capacitor.
    if (line.letter != 'L' && line.letter != 'C') throw std::logic_error("a ladder element that is no L or C");
    model.elements.push_back({line.letter == 'L' ? ElementKind::kInductor : ElementKind::kCapacitor, line.nodeA,
                              line.nodeB, ExactDouble(line.value)});
  }
  return model;
}

}  // namespace ladder::analysis
