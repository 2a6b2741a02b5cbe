// The 2D half line: its one-sided interval, its single end, its setters and its 3D form.
#include <gtest/gtest.h>

#include <memory>

#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeLine2dImpl.h"
#include "KvGeLine3dImpl.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

namespace kvgeray2dimpltest {

namespace {

using P2 = KvGePoint2d;
using V2 = KvGeVector2d;

// origin + t * direction, written out here rather than asked of the ray.
P2 rayTestPointAt(const P2& origin, const V2& direction, double t) {
  return P2(origin.x + t * direction.x, origin.y + t * direction.y);
}

KvGeParamInterval rayTestOneSided(bool below, double bound) {
  KvGeParamInterval interval;
  interval.boundedBelow = below;
  interval.boundedAbove = !below;
  (below ? interval.lowerBound : interval.upperBound) = bound;
  return interval;
}

TEST(KvGeRay2dImpl, IntervalIsBoundedOnOneSideAndTheOpenSideReadsZero) {
  struct Case {
    const char* what;
    bool reverse;
    bool moveBound;
    KvGeParamInterval newInterval;
    bool accepted;
    bool boundedBelow;
    double bound;
  };
  const Case cases[] = {
      {"default", false, false, {}, false, true, 0.0},
      {"reversed", true, false, {}, false, false, 0.0},
      {"moved up", false, true, rayTestOneSided(true, 1.0), true, true, 1.0},
      {"moved on a reversed ray", true, true, rayTestOneSided(false, 3.0), true, false, 3.0},
      {"bounded on both sides", false, true, KvGeParamInterval(1.0, 2.0), false, true, 0.0},
      {"bounded on the wrong side", false, true, rayTestOneSided(false, 5.0), false, true, 0.0},
      {"reversed, bounded below", true, true, rayTestOneSided(true, 5.0), false, false, 0.0},
      {"unbounded", false, true, KvGeParamInterval(), false, true, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeRay2dImpl ray(P2(1, 2), V2(3, 4));
    if (c.reverse) ray.reverseParam();
    if (c.moveBound) EXPECT_EQ(ray.setInterval(c.newInterval), c.accepted);
    KvGeParamInterval got(-7.0, 9.0, 0.25);
    ray.getInterval(got);
    EXPECT_EQ(got.boundedBelow, c.boundedBelow);
    EXPECT_EQ(got.boundedAbove, !c.boundedBelow);
    EXPECT_EQ(c.boundedBelow ? got.lowerBound : got.upperBound, c.bound);
    EXPECT_EQ(c.boundedBelow ? got.upperBound : got.lowerBound, 0.0);
    EXPECT_EQ(got.tolerance, 0.25);
  }
}

TEST(KvGeRay2dImpl, BothSettersStartAgainAtTheOriginUnreversed) {
  KvGeRay2dImpl byPoints;
  byPoints.reverseParam();
  ASSERT_TRUE(byPoints.setInterval(rayTestOneSided(false, 4.0)));
  byPoints.set(P2(1, 1), P2(4, 5));
  KvGeRay2dImpl byVector;
  byVector.reverseParam();
  byVector.set(P2(1, 1), V2(3, 4));
  for (const KvGeRay2dImpl* ray : {&byPoints, &byVector}) {
    EXPECT_EQ(ray->originPoint(), P2(1, 1));
    EXPECT_EQ(ray->direction().x, 3.0);
    EXPECT_EQ(ray->direction().y, 4.0);
    KvGeParamInterval interval;
    ray->getInterval(interval);
    EXPECT_TRUE(interval.boundedBelow);
    EXPECT_FALSE(interval.boundedAbove);
    EXPECT_EQ(interval.lowerBound, 0.0);
    EXPECT_EQ(ray->evalPoint(1.0), P2(4, 5));
  }
}

// Rays are equal when they cover the same points: the same start on the same carrier, running
// to the same side, however they got there (a moved bound, a reversal, a longer direction).
TEST(KvGeRay2dImpl, EqualRaysCoverTheSamePoints) {
  const KvGeRay2dImpl reference(P2(0, 0), V2(1, 0));
  struct Case {
    const char* what;
    P2 origin;
    V2 direction;
    bool moveBound;
    double bound;
    bool reverse;
    bool equal;
  };
  const Case cases[] = {
      {"the same ray", {0, 0}, {1, 0}, false, 0, false, true},
      {"a longer direction", {0, 0}, {2, 0}, false, 0, false, true},
      {"the same ray reversed", {0, 0}, {1, 0}, false, 0, true, true},
      {"an origin behind, bounded at the same start", {1, 0}, {1, 0}, true, -1, false, true},
      {"the bound moved along", {0, 0}, {1, 0}, true, 1, false, false},
      {"the other way from the same start", {0, 0}, {-1, 0}, false, 0, false, false},
      {"starting further on", {1, 0}, {1, 0}, false, 0, false, false},
      {"a parallel carrier", {0, 1}, {1, 0}, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeRay2dImpl ray(c.origin, c.direction);
    if (c.moveBound) ASSERT_TRUE(ray.setInterval(rayTestOneSided(true, c.bound)));
    if (c.reverse) ray.reverseParam();
    EXPECT_EQ(ray.isEqualTo(reference, kvgeDefaultTolerance), c.equal);
    EXPECT_EQ(reference.isEqualTo(ray, kvgeDefaultTolerance), c.equal);
  }
  // A line through the same points is not a ray.
  const KvGeLine2dImpl line(P2(0, 0), V2(1, 0));
  EXPECT_FALSE(reference.isEqualTo(line, kvgeDefaultTolerance));
}

TEST(KvGeRay2dImpl, ReversalKeepsThePointSet) {
  KvGeRay2dImpl ray;
  const P2 before = ray.evalPoint(2.0);
  ray.reverseParam();
  EXPECT_EQ(ray.direction().x, -1.0);
  EXPECT_EQ(ray.direction().y, 0.0);
  EXPECT_EQ(ray.evalPoint(-2.0), before);
  KvGeParamInterval interval;
  ray.getInterval(interval);
  EXPECT_FALSE(interval.boundedBelow);
  EXPECT_TRUE(interval.boundedAbove);
  EXPECT_EQ(interval.upperBound, 0.0);
}

TEST(KvGeRay2dImpl, MeetsALineOnlyAheadOfItsOrigin) {
  struct Case {
    const char* what;
    P2 lineOrigin;
    V2 lineDirection;
    bool meets;
    P2 crossing;
  };
  const Case cases[] = {
      {"ahead", P2(2, -1), V2(0, 1), true, P2(2, 0)},
      {"behind", P2(-2, -1), V2(0, 1), false, P2()},
      {"at the origin", P2(0, -3), V2(0, 2), true, P2(0, 0)},
      {"slanted", P2(5, 0), V2(-1, 1), true, P2(5, 0)},
      {"parallel", P2(0, 1), V2(3, 0), false, P2()},
      {"on the carrier", P2(-4, 0), V2(-1, 0), false, P2()},
  };
  const KvGeRay2dImpl ray(P2(0, 0), V2(1, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeLine2dImpl line(c.lineOrigin, c.lineDirection);
    P2 got;
    EXPECT_EQ(ray.intersectWith(line, got, kvgeDefaultTolerance), c.meets);
    if (c.meets) EXPECT_NEAR(got.distanceTo(c.crossing), 0.0, 1e-12);
  }
}

TEST(KvGeRay2dImpl, ConvertsToA3dRayOfTheSameSense) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reversed" : "as made");
    KvGeRay2dImpl ray(P2(1, 2), V2(3, -1));
    if (reverse) ray.reverseParam();
    KvGeRay3dImpl target;
    ray.convertTo3d(target);
    EXPECT_EQ(target.direction().x, ray.direction().x);
    EXPECT_EQ(target.direction().y, ray.direction().y);
    EXPECT_EQ(target.direction().z, 0.0);
    KvGeParamInterval interval;
    target.getInterval(interval);
    EXPECT_EQ(interval.boundedAbove, reverse);
    EXPECT_EQ(interval.boundedBelow, !reverse);
    for (double t : {-3.0, 0.0, 2.0}) {
      const P2 flat = ray.evalPoint(t);
      const KvGePoint3d lifted = target.evalPoint(t);
      EXPECT_NEAR(lifted.x, flat.x, 1e-14);
      EXPECT_NEAR(lifted.y, flat.y, 1e-14);
      EXPECT_EQ(lifted.z, 0.0);
    }
    std::unique_ptr<KvGeCurve3dImpl> embedded(ray.makeEmbedded3dCurve());
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->kind(), kRay3d);
    KvGeLineSeg3dImpl wrong;
    try {
      ray.convertTo3d(wrong);
      ADD_FAILURE() << "a segment target was filled";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
    }
  }
}

}  // namespace

}  // namespace kvgeray2dimpltest
