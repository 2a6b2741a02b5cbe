#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLoopOrientation.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceCurve2dTo3d.h"

namespace kvgelooporientationtest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;
constexpr double kPi = std::numbers::pi;

template <class F>
KvResult resultOf(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// A tilted plane whose parameters are not the world's: origin (1, 2, 3), u along x, v along
// (0, 1, 1) with length 2.
KvGePlane tiltedPlane() { return KvGePlane(P(1, 2, 3), V(1, 0, 0), V(0, 1, 1)); }

TEST(KvGeSurfaceCurve2dTo3d, PointsAndDerivativesByTheChainRule) {
  // On the world plane a segment is itself: (t, 0, 0), derivative (1, 0, 0), no curvature.
  const KvGeLineSeg2d segment(P2(0, 0), P2(1, 0));
  const KvGeSurfaceCurve2dTo3d flat(segment, KvGePlane());
  V d[3];
  expectNear(flat.evaluate(0.25, 2, d), P(0.25, 0, 0));
  expectNear(d[0], V(1, 0, 0));
  expectNear(d[1], V(0, 0, 0));
  KvGeParamInterval range;
  flat.getInterval(range);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 1.0);

  // An arc of parameter space on the tilted plane: the point is the plane's point of the arc's
  // point, the derivatives those of dense differences.
  const KvGePlane plane = tiltedPlane();
  const KvGeCircArc2d arc(P2(1, -1), 2.0, 0.3, 2.8);
  const KvGeSurfaceCurve2dTo3d onPlane(arc, plane);
  for (double t : {0.5, 1.3, 2.6}) {
    SCOPED_TRACE(t);
    V derivs[3];
    const P point = onPlane.evaluate(t, 2, derivs);
    expectNear(point, plane.evalPoint(arc.evalPoint(t)), 1e-12);
    expectNear(derivs[0], differenceQuotient(onPlane, t), 1e-8);
    const V second =
        (differenceQuotient(onPlane, t + 1e-4) - differenceQuotient(onPlane, t - 1e-4)) *
        (0.5 / 1e-4);
    expectNear(derivs[1], second, 1e-6);
  }
}

TEST(KvGeEdgeOrientation, EdgeAgainstItsParameterCurve) {
  const KvGePlane floor;  // parameters are (x, y)
  const KvGeLineSeg3d edge(P(0, 0, 0), P(2, 1, 0));
  const KvGeLineSeg2d along(P2(0, 0), P2(2, 1));
  const KvGeLineSeg2d against(P2(2, 1), P2(0, 0));
  const KvGeLineSeg2d across(P2(2, 0), P2(1, 2));
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 3.0);
  const KvGeCircArc2d counterClockwise(P2(0, 0), 3.0);
  const KvGeCircArc2d clockwise(P2(0, 0), 3.0, 0, 2 * kPi, V2(1, 0), true);
  const KvGeLine3d unbounded(P(0, 0, 0), V(1, 0, 0));
  struct Case {
    const char* what;
    const KvGeSurface* surface;
    const KvGeCurve3d* edge;
    const KvGeCurve2d* paramCurve;
    KvResult result;
    bool same;
  };
  const Case cases[] = {
      {"same way", &floor, &edge, &along, eOk, true},
      {"the other way", &floor, &edge, &against, eOk, false},
      {"neither", &floor, &edge, &across, eInvalidInput, false},
      {"circle same sense", &floor, &circle, &counterClockwise, eOk, true},
      {"circle opposite sense", &floor, &circle, &clockwise, eOk, false},
      {"edge without ends", &floor, &unbounded, &along, eInvalidInput, false},
      {"no surface", nullptr, &edge, &along, eNullPtr, false},
      {"no parameter curve", &floor, &edge, nullptr, eNullPtr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool same = !c.same;
    EXPECT_EQ(kvgeEdgeMatchesParamCurve(c.surface, c.edge, c.paramCurve, same), c.result);
    EXPECT_EQ(same, c.same);
  }
}

TEST(KvGeLoopOrientation, OuterLoopRunsCounterClockwiseInParameterSpace) {
  const KvGePlane floor;
  KvGePlane flipped;
  flipped.flipNormal();  // its parameter orientation now runs against the normal
  // The unit square's sides counter-clockwise, with their 3D curves.
  const P2 corners[] = {P2(0, 0), P2(1, 0), P2(1, 1), P2(0, 1)};
  std::vector<std::unique_ptr<KvGeLineSeg2d>> sides;
  std::vector<std::unique_ptr<KvGeLineSeg3d>> edges;
  for (int i = 0; i < 4; ++i) {
    const P2 a = corners[i], b = corners[(i + 1) % 4];
    sides.push_back(std::make_unique<KvGeLineSeg2d>(a, b));
    edges.push_back(std::make_unique<KvGeLineSeg3d>(P(a.x, a.y, 0), P(b.x, b.y, 0)));
  }
  const auto loopOf = [&](const KvGeSurface* surface, bool withCurves, bool backwards,
                          bool expected) {
    KvGeLoopOnSurface loop;
    loop.surface = surface;
    loop.expectedOrientation = expected;
    for (int k = 0; k < 4; ++k) {
      const int i = backwards ? 3 - k : k;
      loop.entries.push_back({withCurves ? sides[i].get() : nullptr, backwards});
      loop.curves.push_back(edges[i].get());
    }
    return loop;
  };
  struct Case {
    const char* what;
    const KvGeSurface* surface;
    bool withCurves, backwards, expected;
    int32_t outer;
  };
  const Case cases[] = {
      {"counter-clockwise", &floor, true, false, false, 1},
      {"walked backwards", &floor, true, true, false, 0},
      {"the caller expects the other way", &floor, true, false, true, 0},
      {"on a surface whose parameters run against its normal", &flipped, true, false, true, 1},
      {"parameter curves made from the edges", &floor, false, false, false, 1},
      {"made and walked backwards", &floor, false, true, false, 0},
      {"no surface", nullptr, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kvgeLoopIsOuter(loopOf(c.surface, c.withCurves, c.backwards, c.expected), 1e-6),
              c.outer);
  }
  // A loop smaller than the tolerance's square is not taken for outer; one without any curve
  // gives no samples at all.
  EXPECT_EQ(kvgeLoopIsOuter(loopOf(&floor, true, false, false), 2.0), 0);
  KvGeLoopOnSurface empty;
  empty.surface = &floor;
  empty.entries.push_back({nullptr, false});
  EXPECT_EQ(kvgeLoopIsOuter(empty, 1e-6), 2);
}

TEST(KvGeCurveOnSurface, ParameterCurveOfACurveOnAPlaneMapsBackOntoIt) {
  const KvGePlane plane = tiltedPlane();
  // A circle lying in the plane and a segment crossing it.
  const KvGeCircArc3d circle(P(2, 3, 4), plane.unitNormal(), V(1, 0, 0), 1.5, 0.2, 4.0);
  const KvGeLineSeg3d segment(P(1, 2, 3), P(3, 5, 6));
  for (const KvGeCurve3d* curve :
       {static_cast<const KvGeCurve3d*>(&circle), static_cast<const KvGeCurve3d*>(&segment)}) {
    std::unique_ptr<KvGeNurbCurve2d> paramCurve(kvgeCurveToParamCurve(curve, &plane));
    ASSERT_TRUE(paramCurve);
    KvGeParamInterval range;
    curve->getInterval(range);
    // The ends keep the curve's parameters; every point maps back onto the curve's projection.
    expectNear(plane.evalPoint(paramCurve->evalPoint(range.lowerBound)),
               plane.closestPointTo(curve->evalPoint(range.lowerBound)), 1e-9);
    expectNear(plane.evalPoint(paramCurve->evalPoint(range.upperBound)),
               plane.closestPointTo(curve->evalPoint(range.upperBound)), 1e-9);
    for (int i = 0; i <= 40; ++i) {
      const P2 uv =
          paramCurve->evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 40);
      const P back = plane.evalPoint(uv);
      if (curve == &circle) {
        EXPECT_NEAR(back.distanceTo(P(2, 3, 4)), 1.5, 1e-9);
        EXPECT_TRUE(plane.isOnPlane(back));
      } else {
        EXPECT_NEAR(plane.closestPointTo(segment.closestPointTo(back)).distanceTo(back), 0.0, 1e-9);
      }
    }
  }
  EXPECT_EQ(resultOf([&] { kvgeCurveToParamCurve(nullptr, &plane); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { kvgeCurveToParamCurve(&segment, nullptr); }), eInvalidInput);
  // A curved surface gives the interpolated image: a circle of latitude maps back onto itself.
  const KvGeSphere sphere;
  const KvGeCircArc3d latitude(P(0, 0, 0.6), V(0, 0, 1), V(1, 0, 0), 0.8, 0.5, 2.5);
  std::unique_ptr<KvGeNurbCurve2d> onSphere(kvgeCurveToParamCurve(&latitude, &sphere));
  ASSERT_TRUE(onSphere);
  for (int i = 0; i <= 40; ++i) {
    const double t = 0.5 + 2.0 * i / 40;
    expectNear(sphere.evalPoint(onSphere->evalPoint(t)), latitude.evalPoint(t), 1e-9);
  }
}

TEST(KvGeRegionProbe, StepsOffTheBoundary) {
  // Probed along the x axis from 0, one unit per step, within [-2, 5]; the reference point is
  // (1, 0, 0); the first curve crosses at x = 2 (a vertical segment), the second runs along the
  // axis up to x = 3.
  const KvGeLineSeg3d probed(P(-10, 0, 0), P(10, 0, 0));
  const KvGeLineSeg3d crossing(P(2, -1, 0), P(2, 1, 0));
  const KvGeLineSeg3d alongToThree(P(-10, 0, 0), P(3, 0, 0));
  KvGeRegionProbe probe;
  probe.curve = &probed;
  probe.origin = 0.5;  // parameter 0.5 of the segment is x = 0
  probe.scale = 1.0 / 20;
  probe.interval = KvGeParamInterval(0.4, 0.75);  // x from -2 to 5
  probe.reference = P(1, 0, 0);
  probe.first = &crossing;
  probe.firstRange = KvGeParamInterval(0.0, 1.0);
  probe.second = &alongToThree;
  probe.secondRange = KvGeParamInterval(0.0, 1.0);
  probe.equalPoint = 1e-9;
  struct Case {
    double step;
    bool off;
  };
  const Case cases[] = {
      {0, false},   // no step
      {6, true},    // x = 6: beyond the interval
      {1, false},   // at the reference
      {2, false},   // on the first curve
      {3, false},   // still on the second curve
      {4, true},    // past the second curve's end
      {-1, false},  // back along the second curve
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(KvGeRegionIndicator::stepIsClear(probe, c.step), c.off);
    EXPECT_EQ(kvgeProbeStepIsOff(probe, c.step), c.off);
  }
  // When the second curve is the probed one, every point that is neither the reference nor on
  // the first curve is off.
  probe.second = &probed;
  EXPECT_TRUE(KvGeRegionIndicator::stepIsClear(probe, 3));
  EXPECT_FALSE(KvGeRegionIndicator::stepIsClear(probe, 2));
}

}  // namespace

}  // namespace kvgelooporientationtest
