#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCylinder.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceCurve2dTo3d.h"

namespace kvgesurfacecurvequeriestest {

namespace {

constexpr double kSurfaceCurvePi = std::numbers::pi;

// The unit cylinder about Z, unbounded in height; its angle parameter is periodic (2 pi) and its
// envelope runs over [-pi, pi] only.
KvGeCylinder surfaceCurveCylinder() {
  return KvGeCylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                      KvGeParamInterval(), -kSurfaceCurvePi, kSurfaceCurvePi);
}

// Which parameter of the cylinder is its angle, found from its points rather than assumed: the
// point moves round the axis along that one.
bool surfaceCurveAngleIsU(const KvGeCylinder& cylinder) {
  const KvGePoint3d a = cylinder.evalPoint(KvGePoint2d(0, 0));
  const KvGePoint3d b = cylinder.evalPoint(KvGePoint2d(1, 0));
  return std::fabs(a.z - b.z) < 1e-12;
}

KvGePoint2d surfaceCurveUv(bool angleIsU, double angle, double height) {
  return angleIsU ? KvGePoint2d(angle, height) : KvGePoint2d(height, angle);
}

TEST(KvGeSurfaceCurve2dTo3d, ParameterOfAPointIsFoundAWholeTurnAwayOnAPeriodicSurface) {
  const KvGeCylinder cylinder = surfaceCurveCylinder();
  const bool angleIsU = surfaceCurveAngleIsU(cylinder);
  // The curve runs at angles 6 to 6.5, beyond the envelope: the surface's own parameter of its
  // points lies a whole turn below, and only the candidate moved by one period lies on it.
  const KvGeLineSeg2d stretch(surfaceCurveUv(angleIsU, 6.0, 0.5),
                              surfaceCurveUv(angleIsU, 6.5, 1.5));
  const KvGeSurfaceCurve2dTo3d onCylinder(stretch, cylinder);
  std::mt19937 random(41142);
  std::uniform_real_distribution<double> along(0.0, 1.0);
  for (int32_t i = 0; i < 20; ++i) {
    const double t = along(random);
    SCOPED_TRACE(t);
    // The oracle: the surface's point of the parameter curve's point.
    const KvGePoint3d point = cylinder.evalPoint(stretch.evalPoint(t));
    EXPECT_NEAR(onCylinder.parameterOf(point), t, 1e-7);
    double found = -1.0;
    EXPECT_TRUE(onCylinder.isOn(point, found));
    EXPECT_NEAR(found, t, 1e-7);
    // A range is searched within: the nearest point of the range [0, t / 2] is its upper end.
    const KvGeParamInterval range(0.0, t / 2);
    EXPECT_NEAR(onCylinder.paramOf(point, range), t / 2, 1e-7);
  }
}

TEST(KvGeSurfaceCurve2dTo3d, AnUnboundedCurveOnAPeriodicSurfaceIsSearchedWithoutRunningAway) {
  const KvGeCylinder cylinder = surfaceCurveCylinder();
  const bool angleIsU = surfaceCurveAngleIsU(cylinder);
  // A helix: the parameter line runs without end in angle and height, so its stretch of angles
  // spans every period; the search keeps to the surface's own parameters then.
  const KvGePoint2d origin = surfaceCurveUv(angleIsU, 0.0, 0.0);
  const KvGePoint2d step = surfaceCurveUv(angleIsU, 1.0, 0.5);
  const KvGeLine2d helix(origin, step - origin);
  const KvGeSurfaceCurve2dTo3d onCylinder(helix, cylinder);
  for (double t : {-2.5, -0.75, 0.3, 2.0}) {
    SCOPED_TRACE(t);
    const KvGePoint3d point = cylinder.evalPoint(helix.evalPoint(t));
    EXPECT_NEAR(onCylinder.parameterOf(point), t, 1e-7);
    double found = 0.0;
    EXPECT_TRUE(onCylinder.isOn(point, found));
  }
}

TEST(KvGeSurfaceCurve2dTo3d, PointsOffTheCurveAreNotOnItAndTakeTheNearerEnd) {
  const KvGeCylinder cylinder = surfaceCurveCylinder();
  const bool angleIsU = surfaceCurveAngleIsU(cylinder);
  const KvGeLineSeg2d stretch(surfaceCurveUv(angleIsU, 6.0, 0.0),
                              surfaceCurveUv(angleIsU, 6.5, 0.0));
  const KvGeSurfaceCurve2dTo3d onCylinder(stretch, cylinder);
  struct Case {
    double angle;
    double height;
    bool on;
    double param;
  };
  // Off the curve's stretch of angles the ends answer; above it the point is off.
  const Case cases[] = {
      {6.25, 0.0, true, 0.5}, {6.25, 0.3, false, 0.5}, {5.0, 0.0, false, 0.0},
      {6.9, 0.0, false, 1.0}, {6.0, 0.0, true, 0.0},   {6.5, 0.0, true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const KvGePoint3d point(std::cos(c.angle), std::sin(c.angle), c.height);
    double param = -1.0;
    EXPECT_EQ(onCylinder.isOn(point, param), c.on);
    EXPECT_NEAR(param, c.param, 1e-7);
  }
}

TEST(KvGeSurfaceCurve2dTo3d, TransformMovesTheSurfaceOnlyAndNeverTheCallersObjects) {
  const KvGeCircArc2d arc(KvGePoint2d(0, 0), 2.0, 0.25, 2.5);
  KvGePlane plane;
  const KvGeMatrix3d moves[] = {
      KvGeMatrix3d::translationMatrix(KvGeVector3d(1, -2, 3)),
      KvGeMatrix3d::rotationMatrix(0.7, KvGeVector3d(1, 1, 0), KvGePoint3d(0, 1, 0)),
      KvGeMatrix3d::uniformScaleMatrix(2.5, KvGePoint3d(1, 1, 1)),
  };
  for (int32_t mode : {1 | 4, 3 | 12}) {
    for (const KvGeMatrix3d& m : moves) {
      KvGeCircArc2d given(arc);
      KvGePlane givenPlane(plane);
      KvGeSurfaceCurve2dTo3d curve(&given, &givenPlane, mode);
      const KvGeSurfaceCurve2dTo3d before(curve);
      curve.transformBy(m);
      KvGeParamInterval was, is;
      before.getInterval(was);
      curve.getInterval(is);
      EXPECT_EQ(was.lowerBound, is.lowerBound) << mode;
      EXPECT_EQ(was.upperBound, is.upperBound) << mode;
      EXPECT_TRUE(curve.paramCurve()->isEqualTo(arc)) << mode;
      for (double t : {0.25, 1.0, 2.5}) {
        const KvGePoint3d expected = m * before.evalPoint(t);
        EXPECT_LT(curve.evalPoint(t).distanceTo(expected), 1e-9) << mode << " " << t;
      }
      // The caller's objects stay as they were, referred ones included.
      EXPECT_TRUE(given.isEqualTo(arc)) << mode;
      EXPECT_TRUE(givenPlane.isEqualTo(plane)) << mode;
      EXPECT_FALSE(curve.isEqualTo(before)) << mode;
    }
  }
}

TEST(KvGeSurfaceCurve2dTo3d, EqualityReversalAndIntervalGoThroughTheParameterCurve) {
  const KvGeLineSeg2d segment(KvGePoint2d(0, 0), KvGePoint2d(2, 1));
  const KvGePlane plane;
  KvGeLineSeg2d given(segment);
  KvGePlane givenPlane(plane);
  KvGeSurfaceCurve2dTo3d curve(&given, &givenPlane, 3 | 12);
  const KvGeSurfaceCurve2dTo3d same(segment, plane);
  EXPECT_TRUE(curve.isEqualTo(same));
  const KvGeSurfaceCurve2dTo3d otherCurve(KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(2, 2)),
                                          plane);
  const KvGeSurfaceCurve2dTo3d otherSurface(segment,
                                            KvGePlane(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1)));
  EXPECT_FALSE(curve.isEqualTo(otherCurve));
  EXPECT_FALSE(curve.isEqualTo(otherSurface));

  const KvGePoint3d start = curve.evalPoint(0.0), end = curve.evalPoint(1.0);
  curve.reverseParam();
  KvGeParamInterval range;
  curve.getInterval(range);
  EXPECT_LT(curve.evalPoint(range.lowerBound).distanceTo(end), 1e-12);
  EXPECT_LT(curve.evalPoint(range.upperBound).distanceTo(start), 1e-12);
  EXPECT_TRUE(curve.setInterval(KvGeParamInterval(0.25, 0.5)));
  curve.getInterval(range);
  EXPECT_EQ(range.lowerBound, 0.25);
  EXPECT_EQ(range.upperBound, 0.5);
  // The referred parameter curve was copied before it changed.
  EXPECT_TRUE(given.isEqualTo(segment));
}

TEST(KvGeSurfaceCurve2dTo3d, ExtentsAreTheSurfacesOverTheCurvesParameterBox) {
  // A plane whose parameter axes run diagonally: the patch over a segment's parameter box reaches
  // corners the segment's own image does not.
  const KvGePlane plane(KvGePoint3d(1, 0, 2), KvGeVector3d(1, 1, 0), KvGeVector3d(1, -1, 1));
  struct Case {
    KvGePoint2d from;
    KvGePoint2d to;
  };
  const Case cases[] = {{{0, 0}, {1, 1}}, {{-1, 2}, {3, -2}}, {{0.5, 0.5}, {0.5, 4}}};
  for (const Case& c : cases) {
    const KvGeSurfaceCurve2dTo3d curve(KvGeLineSeg2d(c.from, c.to), plane);
    const KvGeExtents3d box = curve.calcExtents();
    // The oracle: a plane's patch spans the hull of its four corners' images.
    KvGeExtents3d expected;
    for (double u : {c.from.x, c.to.x})
      for (double v : {c.from.y, c.to.y})
        expected.include(plane.evalPoint(KvGePoint2d(u, v)));
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(box.minPoint[k], expected.minPoint[k], 1e-9) << k;
      EXPECT_NEAR(box.maxPoint[k], expected.maxPoint[k], 1e-9) << k;
    }
  }
}

TEST(KvGeSurfaceCurve2dTo3d, ClosedLoopsAndCurvesCollapsedToAPoint) {
  const KvGePlane plane;
  struct Case {
    const char* name;
    bool closed;
  };
  const KvGeSurfaceCurve2dTo3d circle(KvGeCircArc2d(KvGePoint2d(1, 1), 2.0), plane);
  const KvGeSurfaceCurve2dTo3d arc(KvGeCircArc2d(KvGePoint2d(1, 1), 2.0, 0.0, 3.0), plane);
  const KvGeSurfaceCurve2dTo3d line(KvGeLine2d(KvGePoint2d(0, 0), KvGeVector2d(1, 0)), plane);
  EXPECT_TRUE(circle.isClosed());
  EXPECT_FALSE(arc.isClosed());
  EXPECT_FALSE(line.isClosed());  // unbounded

  // Along the north pole of a sphere every parameter point is the same point in space.
  const KvGeSphere sphere;
  KvGeParamInterval latitude, longitude;
  sphere.getEnvelope(latitude, longitude);
  const double pole = latitude.upperBound;
  const KvGeSurfaceCurve2dTo3d atPole(
      KvGeLineSeg2d(KvGePoint2d(pole, -1.0), KvGePoint2d(pole, 2.0)), sphere);
  int32_t type = -1;
  EXPECT_TRUE(atPole.isDegenerate(type));
  EXPECT_EQ(type, kPosition3d);
  const KvGeSurfaceCurve2dTo3d alongEquator(
      KvGeLineSeg2d(KvGePoint2d(0.0, -1.0), KvGePoint2d(0.0, 2.0)), sphere);
  type = -1;
  EXPECT_FALSE(alongEquator.isDegenerate(type));
  EXPECT_EQ(type, -1);
}

TEST(KvGeSurfaceCurve2dTo3d, SamplingWithoutATolerancePicksOneFromTheCurvesSize) {
  const KvGePlane plane;
  for (double radius : {1e-3, 1.0, 250.0}) {
    SCOPED_TRACE(radius);
    const KvGeSurfaceCurve2dTo3d arc(KvGeCircArc2d(KvGePoint2d(0, 0), radius, 0.0, 3.0), plane);
    // The oracle's deviation: ten even samples, their box's largest side over a hundred.
    KvArray<KvGePoint3d> ten;
    arc.getSamplePoints(10, ten);
    ASSERT_EQ(ten.length(), 10);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int32_t i = 0; i < ten.length(); ++i)
      for (int32_t k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], ten[i][k]);
        hi[k] = std::max(hi[k], ten[i][k]);
      }
    const double deviation =
        std::max({(hi[0] - lo[0]) / 100, (hi[1] - lo[1]) / 100, (hi[2] - lo[2]) / 100, 5e-10});
    KvArray<KvGePoint3d> byDefault, explicitly;
    KvArray<double> defaultParams, explicitParams;
    arc.getSamplePoints(0.0, 3.0, 0.0, byDefault, &defaultParams);
    arc.getSamplePoints(0.0, 3.0, deviation, explicitly, &explicitParams);
    ASSERT_EQ(byDefault.length(), explicitly.length());
    EXPECT_GT(byDefault.length(), 4);
    EXPECT_LT(byDefault.length(), 200);
    for (int32_t i = 0; i < byDefault.length(); ++i)
      EXPECT_EQ(defaultParams[i], explicitParams[i]);
  }
}

}  // namespace

}  // namespace kvgesurfacecurvequeriestest
