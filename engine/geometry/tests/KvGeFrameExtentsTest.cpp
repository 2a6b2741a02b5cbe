#include <gtest/gtest.h>

#include <cmath>

#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeFrameExtents.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"

namespace kvgeframeextentstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

}  // namespace

TEST(KvGeFrameExtents, ACylinderBoundedByEdgesAtHeights2To5GetsHeights197To503) {
  struct Case {
    P origin;
    V axis;
    V reference;
  };
  const Case cases[] = {
      {P(0, 0, 0), V(0, 0, 1), V(1, 0, 0)},
      // Off the world axes: only the cylinder's own frame sees heights 2 to 5.
      {P(3, -4, 5), V(1, 0, 0), V(0, 0.6, 0.8)},
  };
  for (const Case& c : cases) {
    KvGeCylinder cylinder(1.5, c.origin, c.axis, c.reference, KvGeParamInterval(), -M_PI, M_PI);
    const V axis = cylinder.axisOfSymmetry();
    const KvGeCircArc3d bottom(c.origin + axis * 2.0, axis, 1.5);
    const KvGeCircArc3d top(c.origin + axis * 5.0, axis, 1.5);
    const KvGeLineSeg3d seam(c.origin + axis * 2.0 + c.reference * 1.5,
                             c.origin + axis * 5.0 + c.reference * 1.5);
    KvGeFrameExtents extents;
    extents.setSurface(cylinder);
    EXPECT_TRUE(extents.hasFrame);
    extents.addEntity(bottom);
    extents.addEntity(top);
    extents.addEntity(seam);
    EXPECT_FALSE(extents.invalid);
    EXPECT_NEAR(extents.boxMin.z, 2.0, 1e-9);
    EXPECT_NEAR(extents.boxMax.z, 5.0, 1e-9);
    extents.boundSurface(cylinder, 0.01);
    KvGeParamInterval height;
    cylinder.getHeight(height);
    ASSERT_TRUE(height.boundedBelow && height.boundedAbove);
    EXPECT_NEAR(height.lowerBound, 1.97, 1e-9);
    EXPECT_NEAR(height.upperBound, 5.03, 1e-9);
  }
}

TEST(KvGeFrameExtents, ASplineEdgeBoundsTheCylinderByItselfNotByItsControlPoints) {
  // The parabola from height 2 up to 5 and back has its middle control point at height 8: the
  // cylinder's height comes from the curve's own box.
  const KvGeCylinder cylinder(1.5, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(),
                              -M_PI, M_PI);
  KvGeKnotSequence knots;
  for (const double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0})
    knots.append(k);
  KvArray<P> points;
  for (const P& p : {P(1.5, 0, 2), P(1.5, 0, 8), P(1.5, 0, 2)})
    points.append(p);
  const KvGeNurbCurve3d arch(2, knots, points, KvArray<double>(), false);
  KvGeFrameExtents extents;
  extents.setSurface(cylinder);
  extents.addEntity(arch);
  EXPECT_FALSE(extents.invalid);
  EXPECT_NEAR(extents.boxMin.z, 2.0, 1e-9);
  EXPECT_NEAR(extents.boxMax.z, 5.0, 1e-5);
}

TEST(KvGeFrameExtents, APlaneGetsTheUvRangeOfItsPointsWidenedByTheFraction) {
  KvGePlane plane(P(1, 1, 1), V(0, 1, 0), V(0, 0, 1));
  KvGeFrameExtents extents;
  extents.setSurface(plane);
  const P points[3] = {P(1, 2, 3), P(1, 4, 2), P(1, 3, 7)};
  extents.addPoints(points, 3);
  KvGeParamInterval u, v;
  extents.planeUvRange(plane, 0.01, u, v);
  EXPECT_NEAR(u.lowerBound, 1.0 - 0.02, 1e-12);
  EXPECT_NEAR(u.upperBound, 3.0 + 0.02, 1e-12);
  EXPECT_NEAR(v.lowerBound, 1.0 - 0.05, 1e-12);
  EXPECT_NEAR(v.upperBound, 6.0 + 0.05, 1e-12);
  extents.boundSurface(plane, 0.01);
  KvGeParamInterval eu, ev;
  plane.getEnvelope(eu, ev);
  EXPECT_TRUE(eu.boundedBelow && eu.boundedAbove && ev.boundedBelow && ev.boundedAbove);
  EXPECT_NEAR(ev.upperBound, 6.05, 1e-12);
}

TEST(KvGeFrameExtents, AConeReachingItsApexGetsTheApexHeightExactly) {
  // Apex (0, 2, 0), base radius 2 at the origin about the Y axis.
  const KvGeCone cone;
  KvGeFrameExtents extents;
  extents.setSurface(cone);
  extents.addPoint(cone.apex());
  extents.addPoint(P(2, 0, 0));
  extents.addPoint(P(0, 1, 1));
  const KvGeParamInterval params = extents.heightRange(cone, 0.01);
  ASSERT_TRUE(params.boundedBelow && params.boundedAbove);
  // One end is the apex; the other the base widened by 1 % of the span.
  const double apex = cone.apexParam();
  const double nearer = std::fabs(params.lowerBound - apex) < std::fabs(params.upperBound - apex)
                            ? params.lowerBound
                            : params.upperBound;
  EXPECT_NEAR(nearer, apex, 1e-12 * std::max(1.0, std::fabs(apex)));
  const double farther = nearer == params.lowerBound ? params.upperBound : params.lowerBound;
  // The base circle is at parameter 0; widened by 1 % of the apex distance beyond it.
  EXPECT_NEAR(std::fabs(farther), 0.01 * std::fabs(apex), 1e-9);
}

TEST(KvGeFrameExtents, NoPointsGiveZeroRangesAndASphereIsLeftAlone) {
  KvGeCylinder cylinder;
  KvGeFrameExtents extents;
  extents.setSurface(cylinder);
  const KvGeParamInterval h = extents.heightRange(cylinder, 0.01);
  EXPECT_TRUE(h.boundedBelow && h.boundedAbove);
  EXPECT_EQ(h.lowerBound, 0.0);
  EXPECT_EQ(h.upperBound, 0.0);
  KvGePlane plane;
  extents.setSurface(plane);
  KvGeParamInterval u, v;
  extents.planeUvRange(plane, 0.01, u, v);
  EXPECT_TRUE(u.boundedBelow && u.boundedAbove && v.boundedBelow && v.boundedAbove);
  EXPECT_EQ(u.upperBound - u.lowerBound, 0.0);

  KvGeSphere sphere;
  KvGeParamInterval su, sv;
  sphere.getEnvelope(su, sv);
  extents.setSurface(sphere);
  EXPECT_TRUE(extents.invalid);
  EXPECT_FALSE(extents.hasFrame);
  extents.addPoint(P(1, 2, 3));
  extents.boundSurface(sphere, 0.01);
  KvGeParamInterval au, av;
  sphere.getEnvelope(au, av);
  EXPECT_TRUE(au.equals(su));
  EXPECT_TRUE(av.equals(sv));
}

TEST(KvGeFrameExtents, SnapValueTakesTheTargetWithinTheDistance) {
  struct Case {
    double a, b, c, d, expected;
  };
  const Case cases[] = {{4.0, 0.5, 4.2, 0.3, 4.2}, {4.0, 0.5, 4.3, 0.25, 4.5},
                        {4.0, -0.5, 3.7, 0.2, 3.5}, {4.0, 0.5, 4.4, 0.3, 4.5},
                        // Inclusive at the distance itself.
                        {4.0, 0.5, 4.25, 0.25, 4.25}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(kvgeSnapValue(c.a, c.b, c.c, c.d), c.expected) << c.a << " " << c.c;
}

TEST(KvGeFrameExtents, SettingASurfaceStartsAfresh) {
  KvGeSphere sphere;
  KvGeCylinder cylinder(1.5, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(), -M_PI, M_PI);
  KvGeFrameExtents extents;
  extents.setSurface(sphere);
  extents.addPoint(P(1, 2, 3));
  ASSERT_TRUE(extents.invalid);
  extents.setSurface(cylinder);
  EXPECT_FALSE(extents.invalid);
  EXPECT_TRUE(extents.hasFrame);
  EXPECT_TRUE(extents.isEmpty());
  extents.addPoint(P(0, 1.5, 2));
  extents.addPoint(P(1.5, 0, 6));
  const KvGeParamInterval h = extents.heightRange(cylinder, 0.0);
  EXPECT_NEAR(h.lowerBound * cylinder.uScale(), 2.0, 1e-12);
  EXPECT_NEAR(h.upperBound * cylinder.uScale(), 6.0, 1e-12);
  // A second surface forgets the first one's points.
  extents.setSurface(cylinder);
  EXPECT_TRUE(extents.isEmpty());
}

TEST(KvGeFrameExtents, OnlyBoundedHeightEndsBecomeParameters) {
  KvGeCylinder cylinder(1.5, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(), -M_PI, M_PI);
  const double k = cylinder.uScale();
  KvGeParamInterval below;
  below.boundedBelow = true;
  below.lowerBound = 3.0;
  const KvGeParamInterval p = kvgeHeightRangeToParamRange(cylinder, below);
  EXPECT_TRUE(p.boundedBelow);
  EXPECT_FALSE(p.boundedAbove);
  EXPECT_NEAR(p.lowerBound, 3.0 / k, 1e-12);
}

}  // namespace kvgeframeextentstest
