// Straight curves at their limits: directions too short to normalise, ranges open on one side,
// and the lines they hand out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEntityKind.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGeRay2d.h"

namespace kvgelinearentlimitstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;
using kvgecurvetest::errorRaisedBy;

TEST(KvGeLinearEntLimits, UnitDirectionOfShortDirectionsIsTheStoredVectorOrTheUnitVector) {
  struct Case {
    const char* what;
    std::function<V()> unit;
    V expected;
  };
  const Case cases[] = {
      {"line, zero", [] { return KvGeLine3d(P(1, 2, 3), V(0, 0, 0)).unitDirection(); }, V(0, 0, 0)},
      {"line, ordinary", [] { return KvGeLine3d(P(1, 2, 3), V(3, 0, 4)).unitDirection(); },
       V(0.6, 0, 0.8)},
      {"line, below the vector tolerance",
       [] { return KvGeLine3d(P(), V(1e-11, 0, 0)).unitDirection(); }, V(1e-11, 0, 0)},
      {"ray, below the vector tolerance",
       [] { return KvGeRay3d(P(), V(0, -5e-11, 0)).unitDirection(); }, V(0, -5e-11, 0)},
      {"segment, below the vector tolerance",
       [] { return KvGeLineSeg3d(P(), V(1e-12, 0, 0)).unitDirection(); }, V(1, 0, 0)},
      {"segment, zero", [] { return KvGeLineSeg3d(P(4, 4, 4), P(4, 4, 4)).unitDirection(); },
       V(0, 0, 0)},
      {"segment, ordinary", [] { return KvGeLineSeg3d(P(), P(0, -2, 0)).unitDirection(); },
       V(0, -1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    V got;
    EXPECT_EQ(errorRaisedBy([&] { got = c.unit(); }), eOk);
    EXPECT_NEAR(got.x, c.expected.x, 1e-15);
    EXPECT_NEAR(got.y, c.expected.y, 1e-15);
    EXPECT_NEAR(got.z, c.expected.z, 1e-15);
  }

  struct Case2d {
    const char* what;
    V2 direction;
    V2 expected;
  };
  const Case2d flat[] = {
      {"zero", V2(0, 0), V2(0, 0)},
      {"far below the vector tolerance", V2(1e-12, 0), V2(1, 0)},
      {"ordinary", V2(0, 2), V2(0, 1)},
      {"slanted", V2(-3, 4), V2(-0.6, 0.8)},
  };
  for (const Case2d& c : flat) {
    SCOPED_TRACE(c.what);
    V2 line, segment;
    EXPECT_EQ(errorRaisedBy([&] { line = KvGeLine2d(P2(1, 1), c.direction).unitDirection(); }),
              eOk);
    EXPECT_EQ(errorRaisedBy([&] {
                segment = KvGeLineSeg2d(P2(1, 1), P2(1, 1) + c.direction).unitDirection();
              }),
              eOk);
    for (const V2& got : {line, segment}) {
      EXPECT_NEAR(got.x, c.expected.x, 1e-15);
      EXPECT_NEAR(got.y, c.expected.y, 1e-15);
    }
  }
}

TEST(KvGeLinearEntLimits, AxisAlignedBlockIsTheGrownBoxOfTheEndsAndNeedsBothEnds) {
  // 3D: the open line and ray have no box; a segment's box is its two ends grown by 1e-8.
  KvGeBoundBlock3d block;
  EXPECT_EQ(errorRaisedBy([&] { KvGeLine3d(P(1, 2, 3), V(1, 1, 0)).axisAlignedBlock(block); }),
            eInfinite);
  EXPECT_EQ(errorRaisedBy([&] { KvGeRay3d(P(1, 2, 3), V(1, 1, 0)).axisAlignedBlock(block); }),
            eInfinite);
  KvGeParamInterval openAbove;
  openAbove.lowerBound = 0.0;
  openAbove.boundedBelow = true;
  openAbove.boundedAbove = false;
  EXPECT_EQ(
      errorRaisedBy([&] { KvGeLineSeg3d(P(), P(1, 1, 1)).axisAlignedBlock(block, openAbove); }),
      eInfinite);

  struct Case {
    const char* what;
    std::function<void(KvGeBoundBlock3d&)> query;
    P low, high;
  };
  const Case cases[] = {
      {"segment",
       [](KvGeBoundBlock3d& b) { KvGeLineSeg3d(P(2, 3, -1), P(0, 0, 0)).axisAlignedBlock(b); },
       P(0, 0, -1), P(2, 3, 0)},
      {"line over a range",
       [](KvGeBoundBlock3d& b) {
         KvGeLine3d(P(1, 0, 0), V(0, 2, -2)).axisAlignedBlock(b, KvGeParamInterval(1.0, 3.0));
       },
       P(1, 2, -6), P(1, 6, -2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeBoundBlock3d b;
    ASSERT_EQ(errorRaisedBy([&] { c.query(b); }), eOk);
    EXPECT_TRUE(b.isBox());
    P low, high;
    b.minMaxCorners(low, high);
    kvgecurvetest::expectNear(low, c.low - V(1e-8, 1e-8, 1e-8), 1e-12);
    kvgecurvetest::expectNear(high, c.high + V(1e-8, 1e-8, 1e-8), 1e-12);
  }

  // 2D: the same rule, the open line refused as infinite, not as bad input.
  KvGeBoundBlock2d flat;
  EXPECT_EQ(errorRaisedBy([&] { KvGeLine2d(P2(0, 0), V2(1, 2)).axisAlignedBlock(flat); }),
            eInfinite);
  EXPECT_EQ(errorRaisedBy([&] { KvGeRay2d(P2(0, 0), V2(1, 2)).axisAlignedBlock(flat); }),
            eInfinite);
  ASSERT_EQ(errorRaisedBy([&] {
              KvGeLine2d(P2(1, 1), V2(1, -1)).axisAlignedBlock(flat, KvGeParamInterval(-1.0, 2.0));
            }),
            eOk);
  P2 low, high;
  flat.minMaxCorners(low, high);
  EXPECT_NEAR(low.x, 0 - 1e-8, 1e-12);
  EXPECT_NEAR(low.y, -1 - 1e-8, 1e-12);
  EXPECT_NEAR(high.x, 3 + 1e-8, 1e-12);
  EXPECT_NEAR(high.y, 2 + 1e-8, 1e-12);
}

TEST(KvGeLinearEntLimits, FlatStraightCurveOfNoLengthIsDegenerateToAPoint) {
  struct Case {
    const char* what;
    V2 direction;
    bool degenerate;
  };
  const Case cases[] = {
      {"zero", V2(0, 0), true},
      {"just below the vector tolerance", V2(6e-11, 7.9e-11), true},
      {"just above it", V2(6e-11, 8.1e-11), false},
      {"ordinary", V2(1, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int form = 0; form < 2; ++form) {
      std::unique_ptr<KvGeCurve2d> curve;
      if (form == 0)
        curve = std::make_unique<KvGeLine2d>(P2(3, 4), c.direction);
      else
        curve = std::make_unique<KvGeLineSeg2d>(P2(3, 4), P2(3, 4) + c.direction);
      int32_t type = -7;
      bool degenerate = !c.degenerate;
      EXPECT_EQ(errorRaisedBy([&] { degenerate = curve->isDegenerate(type); }), eOk);
      EXPECT_EQ(degenerate, c.degenerate);
      EXPECT_EQ(type, c.degenerate ? int32_t(kPosition2d) : -7);
    }
  }
}

TEST(KvGeLinearEntLimits, ParallelLinearEntitiesCompareUnitDirectionsByDistance) {
  struct Case {
    const char* what;
    V a, b;
    bool parallel;
  };
  const Case cases[] = {
      {"same sense, other length", V(1, 0, 0), V(5, 0, 0), true},
      {"opposite sense", V(0, 2, 0), V(0, -1, 0), true},
      {"tilted within the tolerance", V(1, 0, 0), V(1, 7e-11, 0), true},
      // Each component within the tolerance, the two unit vectors 1.27e-10 apart.
      {"tilted beyond it on two axes", V(1, 0, 0), V(1, 9e-11, 9e-11), false},
      {"this one of no length", V(0, 0, 0), V(1, 0, 0), false},
      {"the other of no length", V(1, 0, 0), V(0, 0, 0), false},
      {"both of no length", V(0, 0, 0), V(0, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeLine3d a(P(1, 1, 1), c.a);
    const KvGeLineSeg3d b(P(-2, 0, 5), c.b);
    EXPECT_EQ(a.isParallelToLinear(b), c.parallel);
    EXPECT_EQ(b.isParallelToLinear(a), c.parallel);
  }
}

TEST(KvGeLinearEntLimits, StraightLineOfALinearEntityKeepsItsParameters) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<KvGeLinearEnt3d>()> make;
  };
  const Case cases[] = {
      {"segment", [] { return std::make_unique<KvGeLineSeg3d>(P(1, 1, 1), P(4, 5, 1)); }},
      {"ray", [] { return std::make_unique<KvGeRay3d>(P(0, 0, 2), V(0, 0, -7)); }},
      {"line of no length", [] { return std::make_unique<KvGeLine3d>(P(2, 2, 2), V(0, 0, 0)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<KvGeLinearEnt3d> entity = c.make();
    KvGeLine3d line;
    bool straight = false;
    ASSERT_EQ(errorRaisedBy([&] { straight = entity->isStraight(line); }), eOk);
    EXPECT_TRUE(straight);
    for (const double t : {-1.5, 0.0, 0.25, 2.0})
      kvgecurvetest::expectNear(line.evalPoint(t), entity->evalPoint(t), 1e-12);
  }
}

TEST(KvGeLinearEntLimits, FlatSegmentOverAWiderRangeHoldsEveryPointOfThatRange) {
  // Built from (0, 0) to (2, 0), then stretched to the parameters -1 to 2: (-2, 0) to (4, 0).
  KvGeLineSeg2d segment(P2(0, 0), P2(2, 0));
  ASSERT_TRUE(segment.setInterval(KvGeParamInterval(-1.0, 2.0)));
  struct Case {
    const char* what;
    P2 point;
    bool on;
  };
  const Case cases[] = {
      {"between the first two points", P2(1, 0), true},
      {"beyond the first end point, inside the range", P2(3, 0), true},
      {"before the first point, inside the range", P2(-1.5, 0), true},
      {"the new start", P2(-2, 0), true},
      {"the new end", P2(4, 0), true},
      {"beyond the range", P2(4.5, 0), false},
      {"off the carrier", P2(3, 1e-3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(segment.isOn(c.point), c.on);
  }
}

}  // namespace

}  // namespace kvgelinearentlimitstest
