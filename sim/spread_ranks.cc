#include "sim/spread_ranks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace ladder::sim {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargest = std::numeric_limits<double>::max();
// The buckets the values are counted in, and the fewest values worth it
// (below, the selection among all is as quick).
constexpr size_t kBuckets = 2048;
constexpr std::int32_t kLast = kBuckets - 1;
constexpr size_t kLeastForBuckets = 2 * kBuckets;

// The nearest rank of `share` among n values, from 0.
size_t RankOf(double share, size_t n) {
  return std::max<size_t>(1, static_cast<size_t>(std::ceil(share * static_cast<double>(n)))) - 1;
}

struct Ranks {
  size_t p1, p50, p99;
};

// Each rank found in the part that the one before it left it in: the
// median in all, the 1st percentile below it, the 99th above it, the least
// below the 1st and the most above the 99th.
RankFigures AmongAll(std::span<double> values, const Ranks& r) {
  const auto first = values.begin(), last = values.end();
  const auto at = [first](size_t rank) { return first + static_cast<std::ptrdiff_t>(rank); };
  std::nth_element(first, at(r.p50), last);
  std::nth_element(first, at(r.p1), at(r.p50));
  std::nth_element(at(r.p50) + 1, at(std::max(r.p99, r.p50 + 1)), last);
  return {*std::min_element(first, at(r.p1) + 1), values[r.p1], values[r.p50], values[r.p99],
          *std::max_element(at(r.p99), last)};
}

// kBuckets buckets of equal width from the least value to the most: each
// step of the reckoning keeps the order (rounding never turns it), so a
// bucket's values are all above the ones before it.
class Buckets {
 public:
  Buckets(double least, double most) : least_(least), scale_(static_cast<double>(kBuckets) / (most - least)) {}
  // Through a signed integer: the processor converts a double to one in an instruction.
  size_t Of(double v) const {
    return static_cast<size_t>(std::min(kLast, static_cast<std::int32_t>((v - least_) * scale_)));
  }

 private:
  double least_, scale_;
};

// The bucket a rank falls in, and how many values lie in the ones before it.
struct Place {
  size_t bucket, below;
};
Place PlaceOf(size_t rank, const std::array<std::uint32_t, kBuckets>& counts) {
  size_t below = 0, bucket = 0;
  while (below + counts[bucket] <= rank) below += counts[bucket++];
  return {bucket, below};
}

// The value of `rank` (counted among all) in a bucket's copy, which holds
// the values from rank `below` on.
double Select(double* bucket, size_t size, size_t below, size_t rank) {
  double* const at = bucket + (rank - below);
  std::nth_element(bucket, at, bucket + size);
  return *at;
}

}  // namespace

RankFigures FiguresByRank(std::span<double> values, RankScratch& scratch) {
  const size_t notFinite = static_cast<size_t>(
      std::count_if(values.begin(), values.end(), [](double v) { return !(std::abs(v) <= kLargest); }));
  if (notFinite > 0) std::partition(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
  const size_t n = values.size() - notFinite;
  if (n == 0) return {kNaN, kNaN, kNaN, kNaN, kNaN};
  values = values.first(n);
  const Ranks r{RankOf(0.01, n), RankOf(0.5, n), RankOf(0.99, n)};
  if (n < kLeastForBuckets) return AmongAll(values, r);

  double least = values[0], most = values[0];
  for (const double v : values) least = std::min(v, least), most = std::max(v, most);
  if (least == most) return {least, least, least, least, least};
  if (!(most - least <= kLargest)) return AmongAll(values, r);  // a width past the doubles
  // Each value's bucket (in a pass of its own, which runs in vector
  // registers), then counted; the buckets of the three ranks, and their
  // values copied out, each rank selected among its bucket's.
  const Buckets buckets(least, most);
  scratch.buckets.resize(n);
  std::uint16_t* const bucketOf = scratch.buckets.data();
  for (size_t i = 0; i < n; ++i) bucketOf[i] = static_cast<std::uint16_t>(buckets.Of(values[i]));
  std::array<std::uint32_t, kBuckets> counts{};
  for (size_t i = 0; i < n; ++i) ++counts[bucketOf[i]];
  const Place p1 = PlaceOf(r.p1, counts), p50 = PlaceOf(r.p50, counts), p99 = PlaceOf(r.p99, counts);
  const size_t in1 = counts[p1.bucket], in50 = counts[p50.bucket], in99 = counts[p99.bucket];
  scratch.copies.resize(in1 + in50 + in99);
  double* const copy1 = scratch.copies.data();
  double* const copy50 = copy1 + in1;
  double* const copy99 = copy50 + in50;
  // Which of the three each bucket is, as bits: one test a value passes in
  // all but a few.
  std::array<std::uint8_t, kBuckets> wanted{};
  wanted[p1.bucket] |= 1, wanted[p50.bucket] |= 2, wanted[p99.bucket] |= 4;
  size_t at1 = 0, at50 = 0, at99 = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::uint8_t which = wanted[bucketOf[i]];
    if (which == 0) continue;
    if (which & 1) copy1[at1++] = values[i];
    if (which & 2) copy50[at50++] = values[i];
    if (which & 4) copy99[at99++] = values[i];
  }
  return {least, Select(copy1, in1, p1.below, r.p1), Select(copy50, in50, p50.below, r.p50),
          Select(copy99, in99, p99.below, r.p99), most};
}

}  // namespace ladder::sim
