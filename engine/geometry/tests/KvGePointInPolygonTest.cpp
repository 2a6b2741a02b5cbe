#include "KvGePointInPolygon.h"

#include <gtest/gtest.h>

#include "KvGeLoopNesting.h"

namespace kvgepointinpolygontest {

namespace {

// A 4 x 4 square with a V-shaped notch cut from its top edge down to the apex (2, 2), so that
// rays at the apex height pass through a vertex, and points above the apex lie in the notch.
KvArray<KvGePoint2d> notchedSquare(bool reversed) {
  const KvGePoint2d corners[] = {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}};
  KvArray<KvGePoint2d> points;
  for (int32_t i = 0; i < 5; ++i)
    points.append(corners[reversed ? 4 - i : i]);
  return points;
}

// The array form and the indexed loop form answer alike for every point off the boundary, and
// the loop form names the boundary itself.
TEST(KvGePointInPolygon, ArrayAndLoopFormsAgreeOffTheBoundary) {
  const struct {
    KvGePoint2d point;
    bool inside;
  } cases[] = {
      {{1, 2}, true},     // the ray passes through the apex, then leaves by the right edge
      {{-1, 2}, false},   // ... and enters by the left edge first
      {{3, 2}, true},     // right of the apex at its height
      {{2, 1}, true},     // under the apex
      {{2, 3}, false},    // above the apex, in the notch
      {{1, 3.5}, false},  // in the notch, left half
      {{1, 2.5}, true},   // under the notch's left side
      {{-1, 0}, false},   // the ray runs along the bottom edge
      {{5, 1}, false},
      {{2, -1}, false},
  };
  for (const bool reversed : {false, true}) {
    const KvArray<KvGePoint2d> points = notchedSquare(reversed);
    KvArray<int32_t> loop;
    for (int32_t i = 0; i < points.length(); ++i)
      loop.append(i);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " reversed " << reversed);
      EXPECT_EQ(kvgePointInPolygon2d(c.point, points.data(), points.length()), c.inside);
      EXPECT_EQ(kvgeClassifyPointInLoop(c.point, loop, points, kvgeDefaultTolerance),
                c.inside ? 1 : 0);
    }
    for (const KvGePoint2d& onEdge : {KvGePoint2d(2, 2), KvGePoint2d(3, 3), KvGePoint2d(4, 1)})
      EXPECT_EQ(kvgeClassifyPointInLoop(onEdge, loop, points, kvgeDefaultTolerance), 2);
  }
}

TEST(KvGePointInPolygon, FewerThanThreePointsHoldNothing) {
  const KvGePoint2d segment[] = {{0, 0}, {4, 4}};
  EXPECT_FALSE(kvgePointInPolygon2d(KvGePoint2d(1, 2), segment, 2));
  EXPECT_FALSE(kvgePointInPolygon2d(KvGePoint2d(1, 2), segment, 0));
}

}  // namespace

}  // namespace kvgepointinpolygontest
