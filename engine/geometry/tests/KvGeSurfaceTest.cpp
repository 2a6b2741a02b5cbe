#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeErrorRecorder.h"
#include "KvGeLine3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGePointOnSurface.h"
#include "KvGeSphere.h"
#include "KvGeExternalSurface.h"

namespace kvgesurfacetest {

namespace {

void expectNear(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Planes with skewed, scaled and unit axes: every surface query of the plane is checked against
// the plane's own definition origin + u U + v V.
struct PlaneCase {
  KvGePoint3d origin;
  KvGeVector3d u;
  KvGeVector3d v;
};
const PlaneCase kPlanes[] = {
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
    {{1, -2, 3}, {2, 0, 0}, {0, 0, 5}},
    {{4, 1, -1}, {1, 1, 0}, {0, 1, 1}},  // not perpendicular
};

KvGePlane makePlane(const PlaneCase& c) {
  KvGePlane plane;
  plane.set(c.origin, c.u, c.v);
  return plane;
}

TEST(KvGeSurfacePlane, ParametersAndPointsRoundTrip) {
  const KvGePoint2d params[] = {{0, 0}, {1.5, -2}, {-3, 0.25}, {100, 7}};
  for (const PlaneCase& c : kPlanes) {
    const KvGePlane plane = makePlane(c);
    for (const KvGePoint2d& uv : params) {
      const KvGePoint3d point = plane.evalPoint(uv);
      expectNear(point, c.origin + c.u * uv.x + c.v * uv.y, 1e-12);
      const KvGePoint2d back = plane.parameterOf(point);
      EXPECT_NEAR(back.x, uv.x, 1e-9);
      EXPECT_NEAR(back.y, uv.y, 1e-9);
      KvGePoint2d onParams;
      EXPECT_TRUE(plane.isOn(point, onParams));
      EXPECT_NEAR(onParams.x, uv.x, 1e-9);
      EXPECT_NEAR(onParams.y, uv.y, 1e-9);
      // Off the plane along its normal: the projection comes back to the point.
      const KvGePoint3d off = point + plane.unitNormal() * 2.5;
      EXPECT_FALSE(plane.isOn(off, onParams));
      expectNear(plane.closestPointTo(off), point, 1e-9);
      EXPECT_NEAR(plane.distanceTo(off), 2.5, 1e-9);
      expectNear(kvgeProjectPoint(plane, off), point, 1e-9);
    }
  }
}

TEST(KvGeSurfacePlane, EvaluationGivesDerivativesAndHonoursFlippedNormal) {
  for (const PlaneCase& c : kPlanes) {
    KvGePlane plane = makePlane(c);
    KvArray<KvGeVector3d> derivatives;
    KvGeVector3d normal;
    plane.evalPoint(KvGePoint2d(0.5, 0.5), 2, derivatives, normal);
    // [Su, Suu, Sv, Svv, Suv]
    ASSERT_EQ(derivatives.length(), 5);
    EXPECT_EQ((derivatives[0] - c.u).length(), 0.0);
    EXPECT_EQ((derivatives[2] - c.v).length(), 0.0);
    for (int i : {1, 3, 4})
      EXPECT_TRUE(derivatives[i].length() == 0.0) << i;
    const KvGeVector3d expected = c.u.cross(c.v).unitCopy();
    EXPECT_NEAR(normal.dotProduct(expected), 1.0, 1e-12);
    EXPECT_FALSE(plane.isLeftHanded());

    EXPECT_TRUE(plane.flipNormal().isNormalFlipped());
    plane.evalPoint(KvGePoint2d(0.5, 0.5), 1, derivatives, normal);
    EXPECT_NEAR(normal.dotProduct(expected), -1.0, 1e-12);
    EXPECT_TRUE(plane.isLeftHanded());
    EXPECT_FALSE(plane.flipNormal().isNormalFlipped());
  }
}

TEST(KvGeSurfacePlane, ClosestPointFillsParametersAndClampsIntoTheBox) {
  const KvGePlane plane = makePlane(kPlanes[1]);
  const KvGePoint3d point(3, 10, 8);  // parameters (1, 1)
  KvGePoint2d uv(99, 99);
  const KvGeUvBox box{KvGeParamInterval(0.0, 0.5), KvGeParamInterval(true, 2.0)};
  struct Case {
    const KvGeUvBox* box;
    KvGePoint2d* uv;
    KvGePoint2d expectedUv;
  };
  const Case cases[] = {{nullptr, &uv, {1, 1}},
                        {nullptr, nullptr, {1, 1}},
                        {&box, &uv, {0.5, 2.0}},
                        {&box, nullptr, {0.5, 2.0}}};
  for (const Case& c : cases) {
    uv = KvGePoint2d(99, 99);
    const KvGePoint3d expected = plane.evalPoint(c.expectedUv);
    expectNear(plane.closestPointTo(point, c.uv, c.box), expected, 1e-12);
    if (c.uv) expectNear(plane.evalPoint(uv), expected, 1e-9);
  }
  const KvGePoint3d expected = plane.closestPointTo(point);
  KvGePointOnSurface onSurface;
  plane.getClosestPointTo(point, onSurface);
  EXPECT_EQ(onSurface.surface(), &plane);
  expectNear(onSurface.point(), expected, 1e-9);
}

TEST(KvGeSurfacePlane, IsoCurvesFollowTheEnvelopeAndTheRange) {
  const PlaneCase& c = kPlanes[2];
  KvGePlane plane = makePlane(c);
  KvGeParamInterval u, v;
  plane.getEnvelope(u, v);
  EXPECT_FALSE(u.boundedBelow || u.boundedAbove || v.boundedBelow || v.boundedAbove);
  EXPECT_FALSE(plane.isClosedInU());
  EXPECT_FALSE(plane.isClosedInV());

  // Unbounded envelope: the unbounded range passes through, giving a line.
  std::unique_ptr<KvGeCurve3d> whole(plane.isoCurveOverEnvelope(true, 2.0));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->kind(), kLine3d);
  const KvGePoint3d base = c.origin + c.u * 2.0;
  EXPECT_TRUE(whole->isOn(base));
  EXPECT_TRUE(whole->isOn(base + c.v * 40.0));
  EXPECT_FALSE(whole->isOn(base + c.u));

  struct Case {
    KvGeParamInterval range;
    int32_t kind;
  };
  // A range bounded on one side only gives the unbounded line.
  const Case cases[] = {{KvGeParamInterval(-1.0, 3.0), kLineSeg3d},
                        {KvGeParamInterval(true, 1.0), kLine3d},
                        {KvGeParamInterval(false, 1.0), kLine3d}};
  for (const Case& k : cases) {
    std::unique_ptr<KvGeCurve3d> iso(plane.makeIsoCurve(false, -1.0, k.range));
    ASSERT_TRUE(iso);
    EXPECT_EQ(iso->kind(), k.kind);
    const KvGePoint3d at = c.origin + c.v * -1.0 + c.u * 1.0;  // u = 1 lies in every range
    EXPECT_TRUE(iso->isOn(at));
    EXPECT_FALSE(iso->isOn(at + c.v));
    // The iso line's parameter is u itself.
    expectNear(iso->evalPoint(1.0), at, 1e-12);
  }
}

TEST(KvGeSurfacePlane, ExtentsCoverTheCornersOfTheParameterBox) {
  const PlaneCase& c = kPlanes[1];
  const KvGePlane plane = makePlane(c);
  KvGeExtents3d box;
  plane.calcExtents(box, KvGeUvBox{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(-1.0, 2.0)});
  expectNear(box.minPoint, KvGePoint3d(1, -2, -2));
  expectNear(box.maxPoint, KvGePoint3d(3, -2, 13));

  // A side unbounded in both the box and the plane.
  try {
    plane.calcExtents(box, KvGeUvBox{KvGeParamInterval(), KvGeParamInterval(0.0, 1.0)});
    ADD_FAILURE() << "expected eInvalidInput";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
}

TEST(KvGeSurfacePlane, ClosestPointToLinearTakesTheHitOrTheNearerEnd) {
  const KvGePlane plane;  // z = 0
  struct Case {
    KvGePoint3d start;
    KvGePoint3d end;
    KvGePoint3d onLinear;
    KvGePoint3d onPlane;
  };
  const Case cases[] = {
      {{1, 1, -1}, {1, 1, 3}, {1, 1, 0}, {1, 1, 0}},    // crosses
      {{1, 1, 1}, {1, 1, 3}, {1, 1, 1}, {1, 1, 0}},     // its line crosses, the segment stops short
      {{1, 2, 2}, {4, 5, 5}, {1, 2, 2}, {1, 2, 0}},     // above, start nearer
      {{1, 2, -6}, {4, 5, -1}, {4, 5, -1}, {4, 5, 0}},  // below, end nearer
      {{0, 0, 3}, {2, 0, 3}, {2, 0, 3}, {2, 0, 0}},     // parallel: the upper end
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d segment(c.start, c.end);
    KvGePoint3d onLinear;
    expectNear(plane.closestPointToLinear(segment, onLinear), c.onPlane, 1e-12);
    expectNear(onLinear, c.onLinear, 1e-12);
  }
}

// The surfaces whose geometry is not built yet name the missing operation and their kind.
TEST(KvGeSurfaceNotImplemented, NamesMethodAndKind) {
  // An external surface answers through the object it wraps; without one, nothing is built.
  const KvGeExternalSurface unbuilt(nullptr, 0, false);
  struct Case {
    std::function<void()> call;
    const char16_t* description;
  };
  const Case cases[] = {
      {[&] { (void)unbuilt.evalPoint(KvGePoint2d(0, 0)); },
       u"Not implemented yet method KvGeExternalSurfaceImpl::evaluate for Ge type kExternalSurface"},
      {[&] { (void)unbuilt.parameterOf(KvGePoint3d(1, 0, 0)); },
       u"Not implemented yet method KvGeExternalSurfaceImpl::paramOf for Ge type kExternalSurface"},
      {[&] { (void)unbuilt.isoCurveOverEnvelope(true, 0.0); },
       u"Not implemented yet method KvGeExternalSurfaceImpl::getEnvelope for Ge type "
       u"kExternalSurface"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "expected the not-implemented error";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.resultCode(), eNotImplementedYet);
      EXPECT_EQ(e.description(), KvString(c.description));
    }
  }
  // When the handler returns, the neutral result comes back.
  KvGeErrorRecorder recorder;
  EXPECT_EQ(unbuilt.evalPoint(KvGePoint2d(0, 0)), KvGePoint3d(0, 0, 0));
  EXPECT_EQ(KvGeErrorRecorder::codes().size(), 1u);
}

// Where several points are equally near, the hint decides: a point on a cylinder's axis is
// nearest to a whole circle, a sphere's centre to every point. The hint's angle stays and the
// search moves only along what brings the surface nearer.
TEST(KvGeSurfaceHint, HintChoosesAmongEquallyNearPoints) {
  const double pi = std::numbers::pi;
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), -pi, pi);
  const KvGeSphere sphere(3.0, KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -pi / 2, pi / 2, -pi, pi);
  struct Case {
    const KvGeSurface* surface;
    KvGePoint3d query;
    KvGePoint3d hintAt;    // a point of the surface whose parameters are the hint
    KvGePoint3d expected;  // the nearest point the hint leads to
  };
  const Case cases[] = {
      // Off the axis in height: the angle of the hint, the height of the query.
      {&cylinder,
       {0, 0, 1},
       {2 * std::cos(0.7), 2 * std::sin(0.7), 3},
       {2 * std::cos(0.7), 2 * std::sin(0.7), 1}},
      {&cylinder, {0, 0, -2}, {-2, 0, 4}, {-2, 0, -2}},
      {&cylinder, {0, 0, 0}, {0, -2, 0}, {0, -2, 0}},
      // The centre of the sphere: the hint's own point.
      {&sphere, {1, 1, 1}, {4, 1, 1}, {4, 1, 1}},
      {&sphere, {1, 1, 1}, {1, 1, 4}, {1, 1, 4}},
      {&sphere, {1, 1, 1}, {1 + 3 * std::cos(2.0), 1 + 3 * std::sin(2.0), 1},
       {1 + 3 * std::cos(2.0), 1 + 3 * std::sin(2.0), 1}},
  };
  for (const Case& c : cases) {
    const KvGePoint2d hint = c.surface->paramOf(c.hintAt);
    KvGePoint2d uv(99, 99);
    const KvGePoint3d found = c.surface->closestPointWithHint(c.query, &hint, &uv);
    expectNear(found, c.expected, 1e-8);
    expectNear(c.surface->evalPoint(uv), c.expected, 1e-8);
    // Without the uv output the point is the same.
    expectNear(c.surface->closestPointWithHint(c.query, &hint, nullptr), c.expected, 1e-8);
  }
}

TEST(KvGeSurfaceHint, DistanceToPointMeasuresToTheNearestPoint) {
  const double pi = std::numbers::pi;
  const KvGeSphere sphere(3.0, KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -pi / 2, pi / 2, -pi, pi);
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), -pi, pi);
  struct Case {
    const KvGeSurface* surface;
    KvGePoint3d point;
    double distance;  // by hand: |p - centre| - r, or the radial gap, or the gap past the rim
  };
  const Case cases[] = {
      {&sphere, {1, 1, 9}, 5.0},
      {&sphere, {1, 2, 1}, 2.0},
      {&cylinder, {6, 8, 1}, 8.0},
      {&cylinder, {2, 0, 9}, 4.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.surface->distanceToPoint(c.point), c.distance, 1e-9);
}

TEST(KvGeSurfaceHint, MissingHintStartsAtZeroAndNeitherIsThePlainQuery) {
  const double pi = std::numbers::pi;
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), -pi, pi);
  const KvGePoint3d onAxis(0, 0, 1.5);
  const KvGePoint2d zero(0.0, 0.0);
  KvGePoint2d uv(99, 99);
  // No hint, a uv output: the search starts at (0, 0).
  expectNear(cylinder.closestPointWithHint(onAxis, nullptr, &uv),
             cylinder.closestPointWithHint(onAxis, &zero, nullptr), 1e-12);
  expectNear(cylinder.evalPoint(uv), cylinder.closestPointWithHint(onAxis, &zero, nullptr), 1e-12);
  // Neither: the plain closest point.
  for (const KvGePoint3d& query : {onAxis, KvGePoint3d(5, 1, 2), KvGePoint3d(-1, 0.5, 9)})
    expectNear(cylinder.closestPointWithHint(query, nullptr, nullptr),
               cylinder.closestPointTo(query), 1e-12);
  // A hint far from the answer still finds a plane's foot, and one outside the envelope is
  // brought into it first.
  const KvGePlane plane = makePlane(kPlanes[2]);
  const KvGePoint3d foot = plane.evalPoint(KvGePoint2d(0.75, -1.25));
  const KvGePoint3d off = foot + plane.unitNormal() * 4.0;
  const KvGePoint2d farHint(1e6, -3e5);
  expectNear(plane.closestPointWithHint(off, &farHint, &uv), foot, 1e-7);
  EXPECT_NEAR(uv.x, 0.75, 1e-7);
  EXPECT_NEAR(uv.y, -1.25, 1e-7);
  const KvGePoint2d outside(1e3, 0.0);  // far beyond the top rim, at angle 0
  expectNear(cylinder.closestPointWithHint(KvGePoint3d(0, 0, 30), &outside, &uv),
             KvGePoint3d(2, 0, 5), 1e-8);
}

}  // namespace

}  // namespace kvgesurfacetest
