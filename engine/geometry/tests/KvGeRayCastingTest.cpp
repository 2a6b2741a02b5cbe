#include "KvGeRayCasting.h"

#include <gtest/gtest.h>

#include <memory>

#include "KvGeExtents3d.h"
#include "KvRandomGen.h"

namespace {

TEST(KvGeRayCastingTest, LineMeetsBoxBySlabs) {
  const KvGePoint3d lo(0, 0, 0), hi(1, 2, 3);
  struct Case {
    KvGePoint3d point;
    KvGeVector3d direction;
    bool meets;
  };
  const Case cases[] = {
      {KvGePoint3d(-1, 1, 1), KvGeVector3d(1, 0, 0), true},
      {KvGePoint3d(-1, 5, 1), KvGeVector3d(1, 0, 0), true},  // the y axis takes no part
      {KvGePoint3d(-1, -1, 1), KvGeVector3d(1, 1e-11, 0), true},
      {KvGePoint3d(-1, -1, 1), KvGeVector3d(1, 1e-9, 0), false},
      {KvGePoint3d(5, 5, 5), KvGeVector3d(-1, -1, -1), true},
      {KvGePoint3d(5, 0, 0), KvGeVector3d(-1, 3, 0), false},
      {KvGePoint3d(0.5, 1, 1), KvGeVector3d(0, 0, 0), false},
  };
  for (const Case& c : cases) {
    double range[2] = {0, 0};
    ASSERT_EQ(kvgeLineMeetsBox(c.point, c.direction, lo, hi, range), c.meets)
        << c.point.x << " " << c.point.y << " " << c.direction.x << " " << c.direction.y;
    if (!c.meets) continue;
    // Where every tested axis takes part, the ends of the interval lie on the box.
    if (c.direction.y != 0 && c.direction.z != 0 && c.direction.x != 0)
      for (double t : range) {
        const KvGePoint3d p = c.point + c.direction * t;
        const double gap = KvGeExtents3d(lo, hi).distanceToPoint(p);
        EXPECT_LT(gap, 1e-12);
      }
  }
}

TEST(KvGeRayCastingTest, RandomVectorsRepeatFromTheSameSeedAndPointIntoTheOctant) {
  KvRandomSource a(std::make_unique<KvRandomGenMinstd>(1));
  KvRandomSource b(std::make_unique<KvRandomGenMinstd>(1));
  KvRandomSource raw(std::make_unique<KvRandomGenMinstd>(1));
  for (int i = 0; i < 200; ++i) {
    const KvGeVector3d v = kvgeRandomVector(a, 7.5);
    const KvGeVector3d repeated = kvgeRandomVector(b, 7.5);
    EXPECT_EQ(v.x, repeated.x);
    EXPECT_EQ(v.y, repeated.y);
    EXPECT_EQ(v.z, repeated.z);
    EXPECT_NEAR(v.length(), 7.5, 1e-12);
    EXPECT_GE(v.x, 0);
    EXPECT_GE(v.y, 0);
    EXPECT_GE(v.z, 0);
    // The same direction as the first triple of the bare draws whose length lies in [0.1, 1].
    KvGeVector3d drawn;
    do {
      drawn.x = raw.uniformReal(0, 1);
      drawn.y = raw.uniformReal(0, 1);
      drawn.z = raw.uniformReal(0, 1);
    } while (drawn.length() < 0.1 || drawn.length() > 1.0);
    EXPECT_LT((drawn * (7.5 / drawn.length()) - v).length(), 1e-12);
  }
}

TEST(KvGeRayCastingTest, BoxContainsPointWithinTheTolerance) {
  const KvGeExtents3d box(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  const KvGeTolerance tol{1e-10, 1e-3};
  EXPECT_TRUE(kvgeBoxContainsPoint(box, KvGePoint3d(1.0009, 0.5, -0.0009), tol));
  EXPECT_FALSE(kvgeBoxContainsPoint(box, KvGePoint3d(1.0011, 0.5, 0.5), tol));
  EXPECT_FALSE(kvgeBoxContainsPoint(KvGeExtents3d(), KvGePoint3d(0, 0, 0), tol));
}

}  // namespace
