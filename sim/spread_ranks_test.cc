#include "sim/spread_ranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ladder::sim {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The figures by their definition: the finite values sorted, the p-th
// percentile the value at rank ceil(p n / 100) counted from 1.
RankFigures BySorting(std::vector<double> values) {
  std::erase_if(values, [](double v) { return !std::isfinite(v); });
  if (values.empty()) return {kNaN, kNaN, kNaN, kNaN, kNaN};
  std::sort(values.begin(), values.end());
  const auto at = [&](int percent) {
    const size_t rank = (static_cast<size_t>(percent) * values.size() + 99) / 100;
    return values[std::max<size_t>(rank, 1) - 1];
  };
  return {values.front(), at(1), at(50), at(99), values.back()};
}

// Tables of values as a study's curves make them, and the cases that test
// the buckets: few values, many equal ones, a long tail, values not finite
// among them, trials already in order, none finite at all, a span wider
// than a double holds, and one value far from all the others.
TEST(FiguresByRank, EqualTheSortedValuesRanks) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> normal(0, 1);
  std::vector<std::pair<std::string, std::vector<double>>> tables;
  for (size_t n : {1, 2, 3, 99, 100, 101, 4095, 4096, 4097, 10000, 25013}) {
    std::vector<double> values(n);
    for (double& v : values) v = normal(random);
    tables.emplace_back("normal, " + std::to_string(n), values);
  }
  std::vector<double> tail(10000), ties(10000), sorted(10000), reversed(10000), holes(10000), few(10000), wide(10000),
      outlier(10000, 1.0);
  for (size_t i = 0; i < tail.size(); ++i) {
    tail[i] = std::exp(4 * normal(random));
    ties[i] = std::round(normal(random) * 2);
    sorted[i] = static_cast<double>(i), reversed[i] = -static_cast<double>(i);
    holes[i] = i % 7 == 3 ? kNaN : i % 11 == 5 ? std::numeric_limits<double>::infinity() : normal(random);
    few[i] = i % 300 == 0 ? normal(random) : kNaN;
    wide[i] = normal(random) * (i % 2 == 0 ? 1e307 : 1e-300);
  }
  wide[17] = -std::numeric_limits<double>::max(), wide[4711] = std::numeric_limits<double>::max();
  outlier[9000] = 1e300;
  tables.emplace_back("a long tail", tail);
  tables.emplace_back("many equal", ties);
  tables.emplace_back("in order", sorted);
  tables.emplace_back("in reverse order", reversed);
  tables.emplace_back("not all finite", holes);
  tables.emplace_back("few finite", few);
  tables.emplace_back("none finite", std::vector<double>(5000, kNaN));
  tables.emplace_back("all equal", std::vector<double>(8000, 2.5));
  tables.emplace_back("the doubles' whole width", wide);
  tables.emplace_back("all equal but one far off", outlier);
  RankScratch scratch;
  for (auto& [name, values] : tables) {
    const RankFigures expected = BySorting(values);
    const RankFigures found = FiguresByRank(values, scratch);
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    EXPECT_TRUE(same(found.least, expected.least) && same(found.p1, expected.p1) && same(found.p50, expected.p50) &&
                same(found.p99, expected.p99) && same(found.most, expected.most))
        << name << ": " << found.least << " " << found.p1 << " " << found.p50 << " " << found.p99 << " " << found.most
        << " against " << expected.least << " " << expected.p1 << " " << expected.p50 << " " << expected.p99 << " "
        << expected.most;
  }
}

}  // namespace
}  // namespace ladder::sim
