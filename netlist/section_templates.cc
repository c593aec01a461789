#include "netlist/section_templates.h"

namespace ladder {
namespace {

constexpr Which k1 = Which::kFirst;
constexpr Which k2 = Which::kSecond;
constexpr int8_t G = kGround;

// An element line: its letter, index offset, node offsets and the list its value comes from.
constexpr Step Line(Which letter, int8_t index, int8_t a, int8_t b, Which list) {
  return {Op::kLine, list, letter, index, a, b};
}
constexpr Step Move(Which list) { return {Op::kMove, list}; }
constexpr Step MoveBoth() { return {Op::kMoveBoth}; }
constexpr Step Test(Which list) { return {Op::kTest, list}; }

// Plain low- and high-pass: one series and one shunt element per section.
constexpr Step kLadderSeries[] = {Line(k1, 0, 0, 1, k1), Test(k2), Line(k2, 0, 1, G, k2)};
constexpr Step kLadderShunt[] = {Line(k1, 0, 0, G, k2), Test(k1), Line(k2, 0, 0, 1, k1)};

// Low- and high-pass with resonant arms: a single element, then an arm of two.
constexpr Step kTrapLadderSeries[] = {Line(k1, 0, 0, 2, k1), Move(k1), Test(k2),
                                      Line(k1, 1, 2, 1, k1), Line(k2, 1, 1, G, k2)};
constexpr Step kTrapLadderShunt[] = {Line(k1, 0, 0, G, k2), Move(k2), Test(k1),
                                     Line(k1, 1, 0, 1, k2), Line(k2, 1, 0, 1, k1)};

// Band-pass: series arms in series, shunt arms in parallel.
constexpr Step kBandPassSeries[] = {Line(k1, 0, 0, 1, k1), Line(k2, 0, 1, 2, k2), MoveBoth(),
                                    Test(k2), Line(k2, 1, 2, G, k2), Line(k1, 1, 2, G, k1)};
constexpr Step kBandPassShunt[] = {Line(k1, 0, 0, G, k2), Line(k2, 0, 0, G, k1), MoveBoth(),
                                   Test(k1), Line(k2, 1, 0, 1, k1), Line(k1, 1, 1, 2, k2)};

// Band-pass with traps: three pairs per full section.
constexpr Step kTrapBandPassSeries[] = {
    Line(k1, 0, 0, 1, k1), Line(k2, 0, 1, 4, k2), MoveBoth(), Test(k2),
    Line(k1, 1, 4, 2, k1), Line(k2, 1, 2, 3, k2), MoveBoth(),
    Line(k2, 2, 3, G, k2), Line(k1, 2, 3, G, k1)};
constexpr Step kTrapBandPassShunt[] = {
    Line(k1, 0, 0, G, k2), Line(k2, 0, 0, G, k1), MoveBoth(), Test(k1),
    Line(k2, 1, 0, 1, k1), Line(k1, 1, 1, 2, k2), MoveBoth(),
    Line(k1, 2, 0, 2, k2), Line(k2, 2, 0, 2, k1)};

// Band-stop: series arms in parallel, shunt arms in series.
constexpr Step kBandStopSeries[] = {Line(k1, 0, 0, 2, k1), Line(k2, 0, 0, 2, k2), MoveBoth(),
                                    Test(k2), Line(k1, 1, 2, 1, k1), Line(k2, 1, 1, G, k2)};
constexpr Step kBandStopShunt[] = {Line(k2, 0, 0, 1, k1), Line(k1, 0, 1, G, k2), MoveBoth(),
                                   Test(k1), Line(k2, 1, 0, 2, k1), Line(k1, 1, 0, 2, k2)};

// Band-stop with traps: three pairs per full section.
constexpr Step kTrapBandStopSeries[] = {
    Line(k1, 0, 0, 3, k1), Line(k2, 0, 0, 3, k2), MoveBoth(), Test(k2),
    Line(k1, 1, 3, 1, k1), Line(k2, 1, 3, 1, k2), MoveBoth(),
    Line(k1, 2, 1, 2, k1), Line(k2, 2, 2, G, k2)};
constexpr Step kTrapBandStopShunt[] = {
    Line(k2, 0, 0, 1, k1), Line(k1, 0, 1, G, k2), MoveBoth(), Test(k1),
    Line(k2, 1, 0, 3, k1), Line(k1, 1, 0, 3, k2), MoveBoth(),
    Line(k2, 2, 0, 2, k1), Line(k1, 2, 2, 3, k2)};

// Per writer: series-first, then shunt-first.
constexpr SectionTemplate kTemplates[6][2] = {
    {{kLadderSeries, 1, 1, 1, 1}, {kLadderShunt, 1, 1, 1, 0}},
    {{kTrapLadderSeries, 2, 2, 2, 2}, {kTrapLadderShunt, 2, 2, 1, 0}},
    {{kBandPassSeries, 2, 2, 2, 2}, {kBandPassShunt, 2, 2, 2, 0}},
    {{kTrapBandPassSeries, 3, 2, 4, 4}, {kTrapBandPassShunt, 3, 2, 2, 0}},
    {{kBandStopSeries, 2, 2, 2, 2}, {kBandStopShunt, 2, 2, 2, 0}},
    {{kTrapBandStopSeries, 3, 2, 3, 3}, {kTrapBandStopShunt, 3, 2, 3, 0}},
};

}  // namespace

const SectionTemplate& TemplateFor(Writer writer, bool seriesFirst) {
  return kTemplates[static_cast<int>(writer)][seriesFirst ? 0 : 1];
}

}  // namespace ladder
