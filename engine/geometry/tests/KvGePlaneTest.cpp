#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvGeErrorRecorder.h"
#include "KvGeHeapPool.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePlaneImpl.h"
#include "KvTestSupport.h"

namespace kvgeplanetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

void expectVector(const KvGeVector3d& actual, const KvGeVector3d& expected, double tol = 1e-15) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

void expectFrame(const KvGePlanarEnt& plane, const P& origin, const V& u, const V& v,
                 const V& normal) {
  P o;
  V a, b;
  plane.getOriginAndAxes(o, a, b);
  expectVector(o.asVector(), origin.asVector());
  expectVector(a, u);
  expectVector(b, v);
  expectVector(plane.unitNormal(), normal);
}

// Exposes the implementation object, to show which assignments keep it.
class ProbePlane : public KvGePlane {
 public:
  using KvGePlane::KvGePlane;
  using KvGePlane::operator=;
  const void* implAddress() const { return impl(); }
};

TEST(KvGePlane, ConstantPlanes) {
  struct Case {
    const KvGePlane& plane;
    V u, v, normal;
  };
  const Case cases[] = {
      {KvGePlane::worldXYPlane, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {KvGePlane::worldYZPlane, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {KvGePlane::worldZXPlane, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.plane.kind(), kPlane);
    EXPECT_TRUE(c.plane.isOfKind(kPlanarEnt));
    EXPECT_TRUE(c.plane.isOfKind(kSurface));
    EXPECT_TRUE(c.plane.isOfKind(kEntity3d));
    EXPECT_FALSE(c.plane.isOfKind(kLine3d));
    expectFrame(c.plane, P::kOrigin, c.u, c.v, c.normal);
  }
}

TEST(KvGePlane, ConstantsLeaveThePoolAlone) {
  KvGeHeapPool* pool = KvGePooled<KvGePlaneImpl>::pool();
  const int32_t used = pool->usedCount();
  {
    // A copy draws its own implementation; the constant keeps its static one.
    const KvGePlane copy(KvGePlane::worldYZPlane);
    EXPECT_EQ(pool->usedCount(), used + 1);
    const std::unique_ptr<KvGeEntity3d> heapCopy = KvGePlane::worldZXPlane.copy();
    ASSERT_NE(heapCopy, nullptr);
    EXPECT_EQ(heapCopy->kind(), kPlane);
    EXPECT_EQ(pool->usedCount(), used + 2);
    EXPECT_TRUE(heapCopy->isEqualTo(KvGePlane::worldZXPlane));
  }
  EXPECT_EQ(pool->usedCount(), used);
}

TEST(KvGePlane, Constructors) {
  // Default: the XY plane.
  expectFrame(KvGePlane(), P::kOrigin, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  // Three points: the second is the origin, the axes are kept as given.
  expectFrame(KvGePlane(P{1, 0, 5}, P{0, 0, 5}, P{0, 2, 5}), {0, 0, 5}, {1, 0, 0}, {0, 2, 0},
              {0, 0, 1});
  expectFrame(KvGePlane(P{2, 2, 2}, P{1, 1, 1}, P{1, 1, 4}), {1, 1, 1}, {1, 1, 1}, {0, 0, 3},
              V(1, -1, 0).unitCopy());
  // Origin and axes: both normalised.
  expectFrame(KvGePlane(P{1, 2, 3}, V{0, 4, 0}, V{0, 0, -2}), {1, 2, 3}, {0, 1, 0}, {0, 0, -1},
              {-1, 0, 0});
  // Origin and normal: a unit frame with u x v along the normal.
  const V normals[] = {{0, 0, 1}, {0, 0, -3}, {1, 2, 3}, {0.01, 0, 1}, {-5, 0, 0}};
  for (const V& n : normals) {
    const KvGePlane plane(P{4, 5, 6}, n);
    P o;
    V u, v;
    plane.getOriginAndAxes(o, u, v);
    EXPECT_EQ(o, P(4, 5, 6));
    EXPECT_NEAR(u.length(), 1.0, 1e-15);
    EXPECT_NEAR(v.length(), 1.0, 1e-15);
    EXPECT_NEAR(u.dotProduct(v), 0.0, 1e-15);
    expectVector(u.cross(v), n.unitCopy());
    expectVector(plane.unitNormal(), n.unitCopy());
  }
  // The origin-and-normal plane of +z carries the world frame.
  expectFrame(KvGePlane(P{0, 0, 0}, V{0, 0, 1}), P::kOrigin, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
}

// Degenerate frames are stored without complaint; asking for a point's parameters on them is
// what fails.
TEST(KvGePlane, DegenerateFramesReportInvalidAxisWhenParametersAreAsked) {
  const KvGePlane collinear(P{0, 0, 0}, P{1, 1, 1}, P{2, 2, 2});
  const KvGePlane zeroNormal(P{0, 0, 0}, V{0, 0, 0});
  KvGePlane fromCoincidentPoints;
  fromCoincidentPoints.set(P{1, 0, 0}, P{1, 0, 0}, P{0, 0, 1});
  const KvGePlane* const planes[] = {&collinear, &zeroNormal, &fromCoincidentPoints};
  for (const KvGePlane* plane : planes) {
    EXPECT_EQ(errorRaisedBy([&] { (void)plane->paramOfPoint(P{1, 2, 3}); }), eInvalidAxis);
  }
  EXPECT_EQ(zeroNormal.unitNormal().length(), 0.0);
}

TEST(KvGePlane, SettersReplaceTheFrame) {
  KvGePlane plane;
  EXPECT_EQ(&plane.set(P{1, 1, 1}, V{0, 2, 0}, V{0, 0, 2}), &plane);
  expectFrame(plane, {1, 1, 1}, {0, 2, 0}, {0, 0, 2}, {1, 0, 0});
  EXPECT_EQ(&plane.set(P{0, 1, 0}, P{0, 0, 0}, P{1, 0, 0}), &plane);
  expectFrame(plane, P::kOrigin, {0, 1, 0}, {1, 0, 0}, {0, 0, -1});
  EXPECT_EQ(&plane.set(P{0, 0, 7}, V{0, 0, 1}), &plane);
  expectFrame(plane, {0, 0, 7}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  P o;
  V u, v;
  KvGePlane(P{3, 0, 0}, P{1, 0, 0}, P{1, 0, 5}).getUnitAxes(o, u, v);
  expectVector(u, {1, 0, 0});
  expectVector(v, {0, 0, 1});
}

TEST(KvGePlane, EquationAndSignedDistance) {
  struct Case {
    P origin;
    V normal;
    double a, b, c, d;
  };
  const Case cases[] = {
      {{1, 2, 3}, {0, 3, 4}, 0, 0.6, 0.8, -3.6},
      {{0, 0, 5}, {0, 0, -2}, 0, 0, -1, 5},
      {{0, 0, 0}, {1, 1, 1}, 1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 0},
  };
  const P probes[] = {{0, 0, 0}, {1, 2, 3}, {-4, 9, 0.5}, {10, -10, 10}};
  for (const Case& c : cases) {
    const KvGePlane plane(c.origin, c.normal);
    double a, b, cc, d;
    plane.getCoefficients(a, b, cc, d);
    EXPECT_NEAR(a, c.a, 1e-15);
    EXPECT_NEAR(b, c.b, 1e-15);
    EXPECT_NEAR(cc, c.c, 1e-15);
    EXPECT_NEAR(d, c.d, 1e-15);
    double ea = 0, eb = 0, ec = 0, ed = 0;
    plane.planeEquation(ea, eb, ec, ed);
    EXPECT_NEAR(ea, c.a, 1e-15);
    EXPECT_NEAR(eb, c.b, 1e-15);
    EXPECT_NEAR(ec, c.c, 1e-15);
    EXPECT_NEAR(ed, c.d, 1e-15);
    KvGePlaneImpl impl;
    impl.set(c.origin, c.normal);
    for (const P& p : probes) {
      const double distance = impl.signedDistanceTo(p);
      EXPECT_NEAR(distance, a * p.x + b * p.y + cc * p.z + d, 1e-14);
      EXPECT_NEAR(distance, (p - c.origin).dotProduct(c.normal.unitCopy()), 1e-14);
      // The foot of the perpendicular lies on the plane; a step off it does not.
      const P foot = p - plane.unitNormal() * distance;
      EXPECT_TRUE(plane.isOnPlane(foot, {1e-10, 1e-12}));
      EXPECT_TRUE(plane.isOn(foot, {1e-10, 1e-12}));
      EXPECT_FALSE(plane.isOnPlane(foot + plane.unitNormal() * 1e-9));
    }
  }
}

TEST(KvGePlaneImpl, BoundedPointTest) {
  KvGePlaneImpl bounded;
  // Axes of length 2 and 3: the parameters are fractions of them, not distances.
  bounded.set(P{1, 1, 0}, V{2, 0, 0}, V{0, 3, 0});
  bounded.setEnvelope(KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 2.0));
  const KvGeTolerance tol{1e-10, 0.01};
  struct Case {
    P point;
    bool within, withinSkippingDistance;
  };
  const Case cases[] = {
      {{1, 1, 0}, true, true},      {{3, 7, 0}, true, true},
      {{3.0199, 7, 0}, true, true},  // u 1.00995: inside the widened side
      {{3.03, 7, 0}, false, false},  // u 1.015
      {{2, 7.05, 0}, false, false},  // v 2.0167
      {{1, 0.98, 0}, true, true},    // v -0.0067
      {{2, 2, 0.005}, true, true},   // close enough to the plane
      {{2, 2, 0.5}, false, true},    // above the plane, over the envelope
      {{-1, 2, 0.5}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bounded.isOnBounded(c.point, tol, false), c.within) << c.point.x << c.point.y;
    EXPECT_EQ(bounded.isOnBounded(c.point, tol, true), c.withinSkippingDistance)
        << c.point.x << c.point.y;
  }
  // The unbounded plane accepts every point of the plane.
  KvGePlaneImpl plane;
  EXPECT_TRUE(plane.isOnBounded({1e12, -1e12, 0}, tol, false));
  EXPECT_FALSE(plane.isOnBounded({0, 0, 1}, tol, false));
  EXPECT_TRUE(plane.isOnBounded({0, 0, 1}, tol, true));
}

TEST(KvGePlane, KindMatchedAssignmentKeepsTheImplementationObject) {
  ProbePlane plane(P{1, 2, 3}, V{0, 0, 1});
  const void* before = plane.implAddress();
  const KvGePlane other(P{2, 2, 2}, P{1, 1, 1}, P{1, 1, 4});
  KvGeHeapPool* pool = KvGePooled<KvGePlaneImpl>::pool();
  const int32_t used = pool->usedCount(), freeNodes = pool->freeCount();
  plane = other;
  EXPECT_EQ(plane.implAddress(), before);
  EXPECT_EQ(pool->usedCount(), used);
  EXPECT_EQ(pool->freeCount(), freeNodes);
  expectFrame(plane, {1, 1, 1}, {1, 1, 1}, {0, 0, 3}, V(1, -1, 0).unitCopy());
  plane = KvGePlane::worldYZPlane;
  EXPECT_EQ(plane.implAddress(), before);
  expectFrame(plane, P::kOrigin, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  // Self-assignment keeps the object and its values.
  plane = static_cast<const KvGePlane&>(plane);
  EXPECT_EQ(plane.implAddress(), before);
  expectFrame(plane, P::kOrigin, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  // The generic assignment of the base replaces it by a copy.
  static_cast<KvGeEntity3d&>(plane) = other;
  EXPECT_NE(plane.implAddress(), before);
  EXPECT_TRUE(plane.isEqualTo(other));
}

TEST(KvGePlane, AssignmentAcrossFamiliesIsRefusedByTheOtherFamilysMethods) {
  KvGePlane plane;
  static_cast<KvGeEntity3d&>(plane) = KvGeLine3d::worldZAxis;
  EXPECT_EQ(plane.kind(), kLine3d);
  EXPECT_EQ(errorRaisedBy([&] { plane.unitNormal(); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { KvGePlane copy(plane); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { KvGeMatrix3d::mirrorMatrix(plane); }), eNotThatKindOfClass);
  // A plane assigned to it brings the family back.
  plane = KvGePlane::worldXYPlane;
  EXPECT_EQ(plane.kind(), kPlane);
  expectVector(plane.unitNormal(), {0, 0, 1});
}

TEST(KvGePlane, ParallelAndCoplanarTests) {
  const KvGePlane base(P{0, 0, 1}, V{0, 0, 1});
  struct Case {
    KvGePlane other;
    bool parallel, coplanar, equal;
  };
  const Case cases[] = {
      // Equality compares the frames, not only the point sets.
      {KvGePlane(P{0, 0, 1}, V{0, 0, 5}), true, true, true},
      {KvGePlane(P{5, 5, 1}, V{0, 0, -1}), true, true, false},
      {KvGePlane(P{5, 5, 2}, V{0, 0, 3}), true, false, false},
      {KvGePlane(P{0, 0, 1}, V{0, 1, 1}), false, false, false},
      {KvGePlane(P{9, 0, 1}, P{0, 0, 1}, P{0, 9, 1}), true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base.isParallelToPlanar(c.other), c.parallel);
    EXPECT_EQ(base.isCoplanarTo(c.other), c.coplanar);
    EXPECT_EQ(base.isEqualTo(c.other), c.equal);
    EXPECT_EQ(base != c.other, !c.equal);
  }
  EXPECT_TRUE(base.isParallelToLinear(KvGeLine3d(P{0, 0, 9}, V{1, 1, 0})));
  EXPECT_FALSE(base.isParallelToLinear(KvGeLine3d(P{0, 0, 9}, V{1, 1, 1})));
  // Different kinds are never equal.
  EXPECT_FALSE(base.isEqualTo(KvGeLine3d::worldXAxis));
}

TEST(KvGePlane, IntersectWithLinear) {
  const KvGePlane plane(P{0, 0, 2}, V{0, 0, 1});
  KvGePoint3d hit(-1, -1, -1);
  EXPECT_TRUE(plane.intersectWithLinear(KvGeLine3d(P{1, 1, 0}, V{1, 0, 1}), hit));
  EXPECT_EQ(hit, P(3, 1, 2));
  EXPECT_TRUE(KvGeLine3d(P{0, 0, 0}, V{0, 0, -5}).intersectWithPlane(plane, hit));
  EXPECT_EQ(hit, P(0, 0, 2));
  // Parallel, and lying in the plane: no single point; the output stays.
  EXPECT_FALSE(plane.intersectWithLinear(KvGeLine3d(P{0, 0, 0}, V{1, 1, 0}), hit));
  EXPECT_FALSE(plane.intersectWithLinear(KvGeLine3d(P{0, 0, 2}, V{1, 1, 0}), hit));
  EXPECT_EQ(hit, P(0, 0, 2));
}

TEST(KvGePlane, TransformationsMoveTheFrame) {
  KvGePlane plane(P{1, 0, 0}, V{1, 0, 0}, V{0, 1, 0});
  EXPECT_EQ(&plane.moveBy({0, 0, 3}), &plane);
  expectFrame(plane, {1, 0, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  plane.rotateAbout(std::acos(-1.0) / 2, {1, 0, 0});
  expectFrame(plane, {1, -3, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
  plane.reflect(KvGePlane::worldXYPlane);  // z flips: nothing to flip in the frame but v
  expectFrame(plane, {1, -3, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0});
  plane.scaleAroundPoint(2, {1, 0, 0});
  expectFrame(plane, {1, -6, 0}, {2, 0, 0}, {0, 0, -2}, {0, 1, 0});
  plane.transformBy(KvGeMatrix3d::translationMatrix({0, 6, 0}));
  EXPECT_TRUE(plane.isCoplanarTo(KvGePlane::worldZXPlane));
}

}  // namespace

}  // namespace kvgeplanetest
