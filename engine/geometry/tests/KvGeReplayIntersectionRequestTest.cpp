#include <gtest/gtest.h>

#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeReplayIntersectionRequest.h"

namespace kvgereplayintersectionrequesttest {

namespace {

using P = KvGePoint3d;

TEST(KvGeReplayIntersectionRequest, CurvePairsRunAndOtherPairsAnswerFalse) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(2, 2, 0));
  const KvGeLineSeg3d b(P(0, 2, 0), P(2, 0, 0));
  const double whole[2] = {0.0, 1.0};
  const double open[2] = {-1e100, 1e100};
  KvGeReplayIntersectionRequest request;
  request.setSettings(KvGeIntersectionSettings());
  request.setCurve3d(0, &a, whole, false);
  request.setCurve3d(1, &b, open, true);
  ASSERT_TRUE(request.run());
  ASSERT_EQ(request.results().length(), 1);
  EXPECT_NEAR(request.results()[0].params[0][0], 0.5, 1e-9);
  EXPECT_NEAR(request.results()[0].params[1][0], 0.5, 1e-9);
  EXPECT_LT(request.results()[0].point.distanceTo(P(1, 1, 0)), 1e-9);
  request.collectOwnedGeometry();
  EXPECT_TRUE(request.ownedCurves().empty());
  EXPECT_TRUE(request.ownedParamCurves().empty());

  // A surface set on side 1 replaces its curve: the curve-surface intersector is not available
  // here, and the run answers false without throwing.
  const KvGePlane plane(P(0, 0, 0), KvGeVector3d(0, 0, 1));
  request.setSurface(1, &plane, open, open, 0);
  EXPECT_FALSE(request.run());
  // A surface on side 0 and a 3D curve on side 1 take the same path.
  KvGeReplayIntersectionRequest swapped;
  swapped.setSurface(0, &plane, open, open, 0);
  swapped.setCurve3d(1, &a, whole, false);
  EXPECT_FALSE(swapped.run());
  // A 2D curve paired with a surface is no pair an intersector takes.
  const KvGeLineSeg2d segment(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  KvGeReplayIntersectionRequest mixed;
  mixed.setCurve2d(0, &segment, whole, false);
  mixed.setSurface(1, &plane, open, open, 0);
  EXPECT_FALSE(mixed.run());
  EXPECT_EQ(mixed.results().length(), 0);
  // An empty request: nothing to run.
  KvGeReplayIntersectionRequest empty;
  EXPECT_FALSE(empty.run());
  empty.releaseOwnedGeometry();
}

}  // namespace

}  // namespace kvgereplayintersectionrequesttest
