#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeRangeExtentsCache.h"

namespace kvgerangeextentscachetest {

namespace {

using P2 = KvGePoint2d;

TEST(KvGeRangeExtentsCache, KeysSharingAndSeparation) {
  // The line's point at t is (10 t, 5 t), so each piece's box is known.
  const KvGeLine2d line(P2(0, 0), KvGeVector2d(10, 5));
  const KvGeLineSeg2d segment(P2(0, 0), P2(10, 5));
  KvGeRangeExtentsCache cache;
  struct Case {
    uintptr_t owner;
    double lower, upper;
    size_t recordsAfter;
  };
  // Owner keys above 2^32 must not fold onto small ones.
  const uintptr_t high = uintptr_t(1) << 40 | 7;
  const Case cases[] = {
      {7, 0.5, 1.0, 1},
      {7, 0.5000000001, 1.0, 1},  // within 1e-9 of the first
      {7, 0.5, 1.000001, 2},      // same inner list, another record
      {7, 0.000001, 0.2, 3},
      {7, 0.000009, 0.2, 4},      // inner key 0 as well, a different range
      {7, -0.000009, 0.2, 5},     // truncation towards zero: key 0 again
      {high, 0.5, 1.0, 6},        // the same range under another owner
      {high, 0.5, 1.0, 6},
      {7, 4.0e14, 4.0e14 + 1, 7},  // a lower value whose scaled key exceeds 32 bits
      {7, 4.0e14 + 0.5, 4.0e14 + 1, 8},
  };
  for (const Case& c : cases) {
    const KvGeExtents2d box = cache.extentsFor(c.owner, line, c.lower, c.upper);
    EXPECT_EQ(cache.recordCount(), c.recordsAfter) << c.lower;
    // The piece of the segment from P(lower) to P(upper).
    EXPECT_NEAR(box.minPoint.x, 10 * c.lower, 1e-3 * (1 + std::abs(c.lower)));
    EXPECT_NEAR(box.maxPoint.y, 5 * c.upper, 1e-3 * (1 + std::abs(c.upper)));
  }
  // Keyed by the curve itself; sides beyond 1e99 are unbounded, so the segment's own ends.
  const KvGeExtents2d whole = cache.extentsFor(segment, -1e100, 1e100);
  EXPECT_EQ(whole.minPoint.x, 0.0);
  EXPECT_EQ(whole.maxPoint.y, 5.0);
}

}  // namespace

}  // namespace kvgerangeextentscachetest
