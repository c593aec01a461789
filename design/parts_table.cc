// The standard-parts table of the manual: over a fixed grid of requests
// (orders 3 to 11, every response and class, E6, E12 and E24), the share
// of ladders that meet their request with each value rounded to its
// nearest, with the search, and with the search and pairs of parts.
// Prints the table as Markdown; every figure is the designer's own check of
// the ladder as written.

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "design/pipeline.h"

namespace ladder::design {
namespace {

struct Method {
  const char* name;
  Rounding rounding;
  bool pairs;
};
constexpr Method kMethods[] = {
    {"nearest", Rounding::kNearest, false}, {"search", Rounding::kSearch, false}, {"search, pairs", Rounding::kSearch, true}};
const char* const kSeries[] = {"E6", "E12", "E24"};

// The exact requests: every response in every class at orders 3 to 11 as
// each takes them; cauer and inverse-chebyshev with a stop band, which
// cauer spends on its edge.
std::vector<Request> ExactRequests() {
  struct Response {
    ResponseKind kind;
    std::vector<int> orders;
  };
  const Response responses[] = {
      {ResponseKind::kButterworth, {3, 5, 7, 9, 11}}, {ResponseKind::kChebyshev, {3, 5, 7, 9, 11}},
      {ResponseKind::kBessel, {3, 5, 7, 9}},          {ResponseKind::kLegendre, {3, 5, 7, 9}},
      {ResponseKind::kGaussian, {3, 5, 7}},           {ResponseKind::kLinearPhase, {3, 5, 7}},
      {ResponseKind::kInverseChebyshev, {3, 5, 7}},   {ResponseKind::kCauer, {3, 5, 7, 9}}};
  std::vector<Request> requests;
  for (FilterClass filterClass :
       {FilterClass::kLowPass, FilterClass::kHighPass, FilterClass::kBandPass, FilterClass::kBandStop}) {
    for (const Response& response : responses) {
      for (int order : response.orders) {
        Request request;
        request.filterClass = filterClass;
        request.response = response.kind;
        request.order = order;
        const bool band = filterClass == FilterClass::kBandPass || filterClass == FilterClass::kBandStop;
        if (band) {
          request.f1 = "1e6", request.f2 = "1.5e6";
        } else {
          request.fc = "1e6";
        }
        const ResponseKind kind = response.kind;
        if (kind == ResponseKind::kChebyshev || kind == ResponseKind::kCauer) request.rippleDb = 0.5;
        if (kind == ResponseKind::kCauer) request.stopbandDb = 50;
        if (kind == ResponseKind::kInverseChebyshev) request.stopbandDb = 40;
        if (kind == ResponseKind::kLinearPhase) request.phaseErrorDegrees = 0.5;
        requests.push_back(request);
      }
    }
  }
  return requests;
}

struct Tally {
  int requests = 0, met[std::size(kMethods)] = {};
};

}  // namespace
}  // namespace ladder::design

int main(int argc, char** argv) {
  // --misses: every request that the search with pairs misses, with its
  // worst shortfall, on stderr.
  const bool misses = argc > 1 && std::string(argv[1]) == "--misses";
  using namespace ladder::design;
  const std::vector<Request> exact = ExactRequests();
  Tally tallies[std::size(kSeries)];
  std::mutex lock;
  int refused = 0;
  // Two workers, each every other request: the designer is deterministic,
  // so the table does not depend on how the work is shared.
  const auto work = [&](size_t first) {
    for (size_t i = first; i < exact.size(); i += 2) {
      for (size_t s = 0; s < std::size(kSeries); ++s) {
        bool met[std::size(kMethods)] = {};
        try {
          for (size_t m = 0; m < std::size(kMethods); ++m) {
            Request request = exact[i];
            request.series = kSeries[s];
            request.rounding = kMethods[m].rounding;
            request.pairs = kMethods[m].pairs;
            const Designed designed = DesignFilter(request);
            met[m] = designed.summary.parts->fit.Meets(designed.summary.parts->asked);
            if (misses && m + 1 == std::size(kMethods) && !met[m]) {
              const std::lock_guard<std::mutex> hold(lock);
              std::fprintf(stderr, "%s %s order %d %s: %s\n", CommandWord(request.filterClass), CommandWord(request.response),
                           request.order, request.series.c_str(),
                           FitText(designed.summary.parts->fit, designed.summary.parts->asked, true).c_str());
            }
          }
        } catch (const std::exception&) {
          const std::lock_guard<std::mutex> hold(lock);
          ++refused;
          continue;
        }
        const std::lock_guard<std::mutex> hold(lock);
        ++tallies[s].requests;
        for (size_t m = 0; m < std::size(kMethods); ++m) tallies[s].met[m] += met[m];
      }
    }
  };
  std::thread second(work, 1);
  work(0);
  second.join();

  std::printf("| series | requests |");
  for (const Method& method : kMethods) std::printf(" meet, %s |", method.name);
  std::printf("\n|---|---|");
  for (size_t m = 0; m < std::size(kMethods); ++m) std::printf("---|");
  std::printf("\n");
  for (size_t s = 0; s < std::size(kSeries); ++s) {
    std::printf("| %s | %d |", kSeries[s], tallies[s].requests);
    for (size_t m = 0; m < std::size(kMethods); ++m) {
      std::printf(" %.0f %% |", 100.0 * tallies[s].met[m] / std::max(tallies[s].requests, 1));
    }
    std::printf("\n");
  }
  std::printf("\n%d requests of the grid are refused by the designer itself and left out.\n", refused);
  return 0;
}
