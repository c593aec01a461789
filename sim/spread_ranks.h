// One frequency's trials summed up by rank: the least, the 1st, 50th and
// 99th percentile (nearest rank) and the most of the finite values, found
// exactly in a few passes over them: the least and the most, then a count
// of the values in buckets of equal width between them, which places each
// percentile in its bucket, and each selected among the few values of its
// bucket.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ladder::sim {

struct RankFigures {
  double least, p1, p50, p99, most;  // NaN when no value is finite
};

// Storage kept between calls: each value's bucket, and the values of the
// percentiles' buckets.
struct RankScratch {
  std::vector<std::uint16_t> buckets;
  std::vector<double> copies;
};

// Reorders `values`.
RankFigures FiguresByRank(std::span<double> values, RankScratch& scratch);

}  // namespace ladder::sim
