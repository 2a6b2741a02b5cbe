#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvePairIntersector2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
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

  // A surface set on side 1 replaces its curve: the curve-surface intersector runs, and the
  // segment, lying in the plane, is one overlap from its start.
  const KvGePlane plane(P(0, 0, 0), KvGeVector3d(0, 0, 1));
  request.setSurface(1, &plane, open, open, 0);
  ASSERT_TRUE(request.run());
  ASSERT_EQ(request.results().length(), 1);
  EXPECT_TRUE(request.results()[0].overlap);
  EXPECT_LT(request.results()[0].point.distanceTo(P(0, 0, 0)), 1e-9);
  // A surface on side 0 and a 3D curve on side 1 take the same path, the parameters by side.
  KvGeReplayIntersectionRequest swapped;
  swapped.setSurface(0, &plane, open, open, 0);
  swapped.setCurve3d(1, &a, whole, false);
  ASSERT_TRUE(swapped.run());
  ASSERT_EQ(swapped.results().length(), 1);
  EXPECT_TRUE(swapped.results()[0].overlap);
  EXPECT_NEAR(swapped.results()[0].params[1][0], 0.0, 1e-12);
  EXPECT_LT(plane.evalPoint(KvGePoint2d(swapped.results()[0].params[0][0],
                                        swapped.results()[0].params[0][1]))
                .distanceTo(P(0, 0, 0)),
            1e-9);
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

TEST(KvGeReplayIntersectionRequest, SurfacePairsRunTheSurfacesIntersector) {
  const double open[2] = {-1e100, 1e100};
  const KvGePlane floor(P(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGePlane wall(P(1, 0, 0), KvGeVector3d(1, 0, 0));
  const KvGePlane lid(P(0, 0, 2), KvGeVector3d(0, 0, 1));
  const KvGeSphere ball(1.0, P(0, 0, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        -std::numbers::pi / 2, std::numbers::pi / 2, -std::numbers::pi,
                        std::numbers::pi);
  const double latitude[2] = {-std::numbers::pi / 2, std::numbers::pi / 2};
  const double longitude[2] = {-std::numbers::pi, std::numbers::pi};
  {
    // Two crossing planes: one curve, whose record owns the line x = 1 of the floor.
    KvGeReplayIntersectionRequest request;
    request.setSettings(KvGeIntersectionSettings());
    request.setSurface(0, &floor, open, open, 0);
    request.setSurface(1, &wall, open, open, 0);
    ASSERT_TRUE(request.run());
    EXPECT_EQ(request.analytic(), 1);
    ASSERT_EQ(request.results().length(), 1);
    const KvGeIntersectionResultRecord& r = request.results()[0];
    EXPECT_FALSE(r.overlap);
    ASSERT_NE(r.owned[0], nullptr);
    EXPECT_NEAR(r.point.x, 1.0, 1e-12);
    EXPECT_NEAR(r.point.z, 0.0, 1e-12);
    // The run itself took the curve over; collecting again adds nothing.
    ASSERT_EQ(request.ownedCurves().size(), 1u);
    EXPECT_EQ(request.ownedCurves()[0], r.owned[0]);
    EXPECT_TRUE(request.ownedParamCurves().empty());
    request.collectOwnedGeometry();
    EXPECT_EQ(request.ownedCurves().size(), 1u);
  }
  {
    // Handed on: after the release the request deletes nothing, and the taker owns the curve.
    std::unique_ptr<KvGeEntity3d> taken;
    {
      KvGeReplayIntersectionRequest request;
      request.setSurface(0, &floor, open, open, 0);
      request.setSurface(1, &wall, open, open, 0);
      ASSERT_TRUE(request.run());
      ASSERT_EQ(request.ownedCurves().size(), 1u);
      taken.reset(request.results()[0].owned[0]);
      request.releaseOwnedGeometry();
      EXPECT_TRUE(request.ownedCurves().empty());
    }
    ASSERT_NE(taken, nullptr);
    const auto& line = static_cast<const KvGeCurve3d&>(*taken);
    EXPECT_NEAR(line.evalPoint(0.0).x, 1.0, 1e-12);
  }
  {
    // The floor touches the ball at its south pole: one point with its parameters on both.
    KvGeReplayIntersectionRequest request;
    request.setSurface(0, &floor, open, open, 0);
    request.setSurface(1, &ball, latitude, longitude, 0);
    ASSERT_TRUE(request.run());
    ASSERT_EQ(request.results().length(), 1);
    EXPECT_LT(request.results()[0].point.distanceTo(P(0, 0, 0)), 1e-9);
    EXPECT_EQ(request.results()[0].owned[0], nullptr);
    EXPECT_NEAR(request.results()[0].params[1][0], -std::numbers::pi / 2, 1e-6);
  }
  {
    // Parallel planes: decided, nothing found.
    KvGeReplayIntersectionRequest request;
    request.setSurface(0, &floor, open, open, 0);
    request.setSurface(1, &lid, open, open, 0);
    EXPECT_TRUE(request.run());
    EXPECT_EQ(request.results().length(), 0);
  }
  {
    // Coincident planes with the generic algorithm off: undecided.
    KvGeReplayIntersectionRequest request;
    request.setSettings(KvGeIntersectionSettings().setGenericAlgorithm(false));
    request.setSurface(0, &floor, open, open, 0);
    request.setSurface(1, &floor, open, open, 0);
    EXPECT_FALSE(request.run());
  }
}

// The flag read after a run is the intersector's own: the same pair run on the intersector
// directly says whether it was answered analytically.
TEST(KvGeReplayIntersectionRequest, CurvePairsReportWhetherTheIntersectorAnsweredAnalytically) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(2, 2, 0));
  const KvGeLineSeg3d b(P(0, 2, 0), P(2, 0, 0));
  const KvGeCircArc3d circle(P(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const double whole[2] = {0.0, 1.0};
  const double turn[2] = {0.0, 2 * std::numbers::pi};
  const KvGeLineSeg2d flatA(KvGePoint2d(0, 0), KvGePoint2d(2, 2));
  const KvGeLineSeg2d flatB(KvGePoint2d(0, 2), KvGePoint2d(2, 0));
  struct Case {
    const char* what;
    const KvGeCurve3d* first;
    const KvGeCurve3d* second;
    const double* secondRange;
    bool flat;
  };
  const Case cases[] = {
      {"crossing segments", &a, &b, whole, false},
      {"segment through a circle", &a, &circle, turn, false},
      {"plane segments", nullptr, nullptr, whole, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeReplayIntersectionRequest request;
    int32_t expected = 0;
    if (c.flat) {
      request.setCurve2d(0, &flatA, whole, false);
      request.setCurve2d(1, &flatB, whole, false);
      KvGeCurvePairIntersector2d direct;
      direct.setCurve(0, &flatA, KvGeRange{0.0, 1.0}, false);
      direct.setCurve(1, &flatB, KvGeRange{0.0, 1.0}, false);
      ASSERT_TRUE(direct.run());
      expected = direct.solvedAnalytically() ? 1 : 0;
    } else {
      request.setCurve3d(0, c.first, whole, false);
      request.setCurve3d(1, c.second, c.secondRange, false);
      KvGeCurvePairIntersector direct;
      direct.setCurve(0, c.first, KvGeRange{0.0, 1.0}, false);
      direct.setCurve(1, c.second, KvGeRange{c.secondRange[0], c.secondRange[1]}, false);
      ASSERT_TRUE(direct.run());
      expected = direct.solvedAnalytically() ? 1 : 0;
    }
    ASSERT_TRUE(request.run());
    EXPECT_EQ(request.analytic(), expected);
    // Pairs of analytic curves are solved in closed form.
    EXPECT_EQ(expected, 1);
  }
}

TEST(KvGeReplayIntersectionRequest, PlanarCurvePairsAreMetWithTheirOwnParameters) {
  const KvGeCircArc2d circle(KvGePoint2d(1, 0), 2.0);
  const KvGeLineSeg2d across(KvGePoint2d(-2, 1), KvGePoint2d(4, 1));
  const KvGeLineSeg2d outside(KvGePoint2d(-2, 5), KvGePoint2d(4, 5));
  const double open[2] = {-1e100, 1e100};
  struct Case {
    const KvGeCurve2d* first;
    const KvGeCurve2d* second;
    double firstRange[2];
    bool ignoreFirst;
    int32_t count;
  };
  const Case cases[] = {
      {&across, &circle, {0.0, 1.0}, true, 2},   // the segment's own interval
      {&across, &circle, {0.0, 0.5}, false, 1},  // only the crossing at x = 1 - sqrt(3)
      {&circle, &across, {0.0, 1.0}, false, 1},  // the first radian: (1 + sqrt(3), 1) only
      {&outside, &circle, {0.0, 1.0}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    KvGeReplayIntersectionRequest request;
    request.setCurve2d(0, c.first, c.firstRange, c.ignoreFirst);
    request.setCurve2d(1, c.second, open, true);
    ASSERT_TRUE(request.run());
    ASSERT_EQ(request.results().length(), c.count);
    for (const KvGeIntersectionResultRecord& r : request.results()) {
      // On both curves at the parameters given, in the plane z = 0.
      const KvGePoint2d p = c.first->evalPoint(r.params[0][0]);
      EXPECT_LT(p.distanceTo(c.second->evalPoint(r.params[1][0])), 1e-9);
      EXPECT_LT(r.point.distanceTo(P(p.x, p.y, 0)), 1e-12);
      EXPECT_NEAR(std::hypot(p.x - 1, p.y), 2.0, 1e-9);
      EXPECT_NEAR(p.y, 1.0, 1e-9);
      if (!c.ignoreFirst) {
        EXPECT_GE(r.params[0][0], c.firstRange[0] - 1e-12);
        EXPECT_LE(r.params[0][0], c.firstRange[1] + 1e-12);
      }
    }
  }
}

}  // namespace

}  // namespace kvgereplayintersectionrequesttest
