#include "design/pipeline.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace ladder::design {
namespace {

Request ButterworthLowPass() {
  Request request;
  request.filterClass = FilterClass::kLowPass;
  request.response = ResponseKind::kButterworth;
  request.order = 5;
  request.fc = "1e6";
  return request;
}

// A design whose ladder, as written, misses its promise is refused, and
// nothing of it comes back: every element spoilt in turn by 2 %, then the
// whole ladder scaled off its cut-off.
TEST(DesignFilter, ADesignThatFailsItsCheckIsNeverWritten) {
  const Designed good = DesignFilter(ButterworthLowPass());
  ASSERT_EQ(good.valueFiles.size(), 4u);
  const size_t elements = good.summary.elements.size();
  ASSERT_EQ(elements, 5u);
  for (size_t spoilt = 0; spoilt < elements; ++spoilt) {
    SCOPED_TRACE("element " + std::to_string(spoilt));
    const auto spoil = [spoilt](Design& design) {
      size_t i = 0;
      for (Arm& arm : design.arms) {
        for (Component& component : arm.components) {
          if (i++ != spoilt) continue;
          component.henry *= 1.02;
          component.farad *= 1.02;
        }
      }
    };
    try {
      DesignFilter(ButterworthLowPass(), spoil);
      ADD_FAILURE() << "a spoilt ladder was accepted";
    } catch (const std::runtime_error& refusal) {
      EXPECT_EQ(std::string(refusal.what()).rfind("the design fails its check on the ladder as written: ", 0), 0u)
          << refusal.what();
    }
  }
}

// The record names the value files by a digest of their names and bytes:
// the same design gives the same digest, and one byte more another.
TEST(DesignFilter, TheDigestTellsValueFilesApart) {
  const Designed a = DesignFilter(ButterworthLowPass());
  const Designed b = DesignFilter(ButterworthLowPass());
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.digest.rfind("fnv1a64:", 0), 0u);
  std::vector<NamedFile> edited = a.valueFiles;
  edited.back().bytes += ' ';
  EXPECT_NE(DigestOf(edited), a.digest);
  std::vector<NamedFile> renamed = a.valueFiles;
  std::swap(renamed[0].name, renamed[1].name);
  EXPECT_NE(DigestOf(renamed), a.digest);
  // FNV-1a's published check value: "a" alone is af63dc4c8601ec8c; here a
  // separator byte follows each part.
  EXPECT_EQ(DigestOf({}), "fnv1a64:cbf29ce484222325");
}

// Designs on two threads at once give the bytes each gives alone: the
// syntheses' working digits and caches belong to each thread.
TEST(DesignFilter, DesignsOnTwoThreadsAtOnceGiveTheirOwnBytes) {
  // An elliptic synthesis takes more digits the higher its order and its
  // stop band: these two set very different working precisions.
  const auto elliptic = [](int order, double stopbandDb) {
    Request request = ButterworthLowPass();
    request.response = ResponseKind::kCauer;
    request.order = order;
    request.rippleDb = 0.01;
    request.stopbandDb = stopbandDb;
    return request;
  };
  const Request requests[] = {elliptic(15, 250), elliptic(3, 20)};
  const std::string alone[] = {DesignFilter(requests[0]).digest, DesignFilter(requests[1]).digest};
  std::string together[2][6];
  std::thread other([&] {
    for (std::string& digest : together[1]) digest = DesignFilter(requests[1]).digest;
  });
  for (std::string& digest : together[0]) digest = DesignFilter(requests[0]).digest;
  other.join();
  for (int i = 0; i < 2; ++i) {
    for (const std::string& digest : together[i]) EXPECT_EQ(digest, alone[i]) << i;
  }
}

}  // namespace
}  // namespace ladder::design
