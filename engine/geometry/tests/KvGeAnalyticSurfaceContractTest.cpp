// Contracts of the planar and analytic surfaces that their own tests leave open: messages of
// operations a class does not provide, refusal of out-of-range input, and the hand-overs to the
// shared intersection routines.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeErrorRecorder.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGePlaneImpl.h"
#include "KvGeSphere.h"
#include "KvTestSupport.h"

namespace kvgeanalyticsurfacecontracttest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

// A planar entity that is neither a plane nor a bounded plane: only the base's operations.
class ContractPlainPlanar : public KvGePlanarEntImpl {
 public:
  ContractPlainPlanar() { set(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)); }
};

// Whether a height lies in a stored height interval, each side only where it is bounded.
bool contractHeightInside(const KvGeParamInterval& height, double h) {
  return (!height.boundedBelow || h >= height.lowerBound - 1e-9) &&
         (!height.boundedAbove || h <= height.upperBound + 1e-9);
}

struct ContractAxialMove {
  const char* name;
  KvGeMatrix3d matrix;
};

std::vector<ContractAxialMove> contractAxialMoves() {
  return {
      {"translation", KvGeMatrix3d::translationMatrix(V(1, -2, 3))},
      {"scale", KvGeMatrix3d::uniformScaleMatrix(2.5, P(1, 1, 1))},
      {"rotation", KvGeMatrix3d::rotationMatrix(0.7, V(1, 1, 0), P(0, 2, 0))},
      {"mirror in XY", KvGeMatrix3d::mirrorMatrix(KvGePlane::worldXYPlane)},
      {"mirror", KvGeMatrix3d::mirrorMatrix(KvGePlane(P(1, 0, 2), V(1, 2, 3)))},
  };
}

}  // namespace

TEST(KvGePlanarEntImpl, CopyOfAPlainPlanarEntityIsNotImplementedUnderItsOwnName) {
  const ContractPlainPlanar planar;
  try {
    delete planar.copy();
    FAIL() << "a plain planar entity has nothing to copy into";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_EQ(
        e.description(),
        KvString(u"Not implemented yet method KvGePlanarEntImpl::copy for Ge type kPlanarEnt"));
  }
  KvGeErrorRecorder recorder;  // a returning handler: no object
  EXPECT_EQ(planar.copy(), nullptr);
  ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
  EXPECT_EQ(KvGeErrorRecorder::codes()[0], eNotImplementedYet);
}

TEST(KvGePlanarEnt, IntersectWithLinearRefusesPointsBeyondTheFiniteNumbers) {
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  struct Case {
    P origin;
    V direction;
    bool meets;
    P expected;
  };
  const Case cases[] = {
      // Nearly parallel, far away: the meeting point overflows.
      {P(0, 0, 1e300), V(1, 0, 1e-9), false, P(7, 7, 7)},
      {P(std::numeric_limits<double>::quiet_NaN(), 0, 1), V(0, 0, 1), false, P(7, 7, 7)},
      {P(0, 0, std::numeric_limits<double>::infinity()), V(0, 0, 1), false, P(7, 7, 7)},
      // Ordinary lines still meet where they should.
      {P(1, 2, 5), V(0, 0, -2), true, P(1, 2, 0)},
      {P(0, 0, 1), V(1, 0, -1), true, P(1, 0, 0)},
  };
  for (const Case& c : cases) {
    P hit(7, 7, 7);
    EXPECT_EQ(plane.intersectWithLinear(KvGeLine3d(c.origin, c.direction), hit), c.meets)
        << c.origin.z;
    EXPECT_NEAR(hit.x, c.expected.x, 1e-12);
    EXPECT_NEAR(hit.y, c.expected.y, 1e-12);
    EXPECT_NEAR(hit.z, c.expected.z, 1e-12);
  }
}

// A cylinder bounded on one side only is half infinite: moving, scaling, turning or mirroring it
// keeps it so, with the bound carried to where the moved surface ends.
TEST(KvGeCylinder, TransformKeepsAHalfInfiniteHeightHalfInfinite) {
  for (const bool below : {true, false}) {
    for (const ContractAxialMove& move : contractAxialMoves()) {
      SCOPED_TRACE(std::string(move.name) + (below ? ", bounded below" : ", bounded above"));
      KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(below, 5.0),
                            -std::numbers::pi, std::numbers::pi);
      // One point far inside the half-infinite part and one just outside its bound.
      const double inside = below ? 50.0 : -40.0, outside = below ? 4.0 : 6.0;
      P far(0.6, 0.8, inside), beyond(0.6, 0.8, outside);
      cylinder.transformBy(move.matrix);
      far.applyMatrix(move.matrix);
      beyond.applyMatrix(move.matrix);
      KvGeParamInterval height;
      cylinder.getHeight(height);
      EXPECT_NE(height.boundedBelow, height.boundedAbove);
      const auto heightOf = [&](const P& p) {
        return (p - cylinder.origin()).dotProduct(cylinder.axisOfSymmetry());
      };
      EXPECT_TRUE(contractHeightInside(height, heightOf(far)));
      EXPECT_FALSE(contractHeightInside(height, heightOf(beyond)));
      P projected(9, 9, 9);
      ASSERT_TRUE(cylinder.project(far, projected));
      EXPECT_LT(projected.distanceTo(far), 1e-9);
      EXPECT_FALSE(cylinder.project(beyond, projected));
    }
  }
}

TEST(KvGeEllipCylinder, TransformKeepsAHalfInfiniteHeightHalfInfinite) {
  for (const bool below : {true, false}) {
    for (const ContractAxialMove& move : contractAxialMoves()) {
      SCOPED_TRACE(std::string(move.name) + (below ? ", bounded below" : ", bounded above"));
      KvGeEllipCylinder cylinder(1.0, 2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                 KvGeParamInterval(below, 5.0), -std::numbers::pi,
                                 std::numbers::pi);
      const double inside = below ? 50.0 : -40.0, outside = below ? 4.0 : 6.0;
      P far(2, 0, inside), beyond(2, 0, outside);
      cylinder.transformBy(move.matrix);
      far.applyMatrix(move.matrix);
      beyond.applyMatrix(move.matrix);
      KvGeParamInterval height;
      cylinder.getHeight(height);
      EXPECT_NE(height.boundedBelow, height.boundedAbove);
      const auto heightOf = [&](const P& p) {
        return (p - cylinder.origin()).dotProduct(cylinder.axisOfSymmetry());
      };
      EXPECT_TRUE(contractHeightInside(height, heightOf(far)));
      EXPECT_FALSE(contractHeightInside(height, heightOf(beyond)));
    }
  }
}

// The reference axis of a sphere is made unit but not perpendicular to the north axis; the
// parameters of a point must still be the ones that evaluate placed it at.
TEST(KvGeSphere, ParamOfInvertsEvaluationForAnyReferenceAxis) {
  struct Frame {
    V north, ref;
  };
  const Frame frames[] = {
      {V(0, 0, 1), V(1, 0, 0)},   // orthonormal
      {V(0, 0, 1), V(1, 0, 1)},   // leaning towards north
      {V(1, 2, 2), V(3, -1, 2)},  // skew
  };
  const KvGePoint2d params[] = {{0.0, 0.0}, {0.3, 1.0}, {-1.2, -2.5}, {1.4, 3.0}, {-0.7, 0.2}};
  for (const Frame& f : frames) {
    const KvGeSphere sphere(2.0, P(1, 2, 3), f.north, f.ref, -std::numbers::pi / 2,
                            std::numbers::pi / 2, -std::numbers::pi, std::numbers::pi);
    for (const KvGePoint2d& uv : params) {
      const KvGePoint2d found = sphere.paramOf(sphere.evalPoint(uv));
      EXPECT_NEAR(found.x, uv.x, 1e-9) << f.ref.x << " " << uv.x << " " << uv.y;
      EXPECT_NEAR(found.y, uv.y, 1e-9) << f.ref.x << " " << uv.x << " " << uv.y;
    }
  }
}

// The point and first derivatives that the low orders spell out are, bit for bit, the entries a
// higher order's evaluation gives them, on any frame and either way round in v.
TEST(KvGeSphere, LowOrdersGiveTheEntriesOfTheHigherOnes) {
  const auto sameBits = [](const V& a, const V& b) {
    return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
           std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y) &&
           std::bit_cast<uint64_t>(a.z) == std::bit_cast<uint64_t>(b.z);
  };
  struct Frame {
    V north, ref;
    double radius;
  };
  const Frame frames[] = {{V(0, 0, 1), V(1, 0, 0), 2.0},
                          {V(0, 0, 1), V(1, 0, 1), 3.5},
                          {V(1, 2, 2), V(3, -1, 2), -1.25}};
  const KvGePoint2d params[] = {{0.0, 0.0}, {0.3, 1.0}, {-1.2, -2.5}, {1.4, 3.0}, {-0.7, 0.2}};
  for (const Frame& f : frames)
    for (const bool reversed : {false, true}) {
      KvGeSphere sphere(f.radius, P(1, 2, 3), f.north, f.ref, -std::numbers::pi / 2,
                        std::numbers::pi / 2, -std::numbers::pi, std::numbers::pi);
      sphere.setReverseV(reversed);
      for (const KvGePoint2d& uv : params) {
        KvArray<V> low, high;
        V normal;
        const P point = sphere.evalPoint(uv);
        const P first = sphere.evalPoint(uv, 1, low, normal);
        const P second = sphere.evalPoint(uv, 2, high, normal);
        ASSERT_EQ(low.length(), 2);
        ASSERT_EQ(high.length(), 5);
        EXPECT_TRUE(sameBits(point.asVector(), second.asVector())) << uv.x << " " << uv.y;
        EXPECT_TRUE(sameBits(first.asVector(), second.asVector())) << uv.x << " " << uv.y;
        EXPECT_TRUE(sameBits(low[0], high[0])) << uv.x << " " << uv.y;  // Su
        EXPECT_TRUE(sameBits(low[1], high[2])) << uv.x << " " << uv.y;  // Sv
      }
    }
}

// A height bounded above only keeps its lower field as it was (0 here), below the bound or not:
// changing the radius must not read the pair as a reversed two-sided interval.
TEST(KvGeCylinder, NewRadiusKeepsAOneSidedHeightOneSided) {
  for (const double bound : {-5.0, 5.0}) {
    SCOPED_TRACE(bound);
    KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(false, bound),
                          -std::numbers::pi, std::numbers::pi);
    cylinder.setRadius(3.0);
    KvGeParamInterval height;
    cylinder.getHeight(height);
    EXPECT_FALSE(height.boundedBelow);
    EXPECT_TRUE(height.boundedAbove);
    EXPECT_EQ(height.upperBound, bound);
    P projected;
    EXPECT_TRUE(cylinder.project(P(0, 2, bound - 35.0), projected));
    EXPECT_LT(projected.distanceTo(P(0, 3, bound - 35.0)), 1e-12);
    EXPECT_FALSE(cylinder.project(P(0, 2, bound + 1.0), projected));
  }
}

TEST(KvGeEllipCylinder, NewMajorRadiusKeepsAOneSidedHeightOneSided) {
  for (const double bound : {-5.0, 5.0}) {
    SCOPED_TRACE(bound);
    KvGeEllipCylinder cylinder(1.0, 2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                               KvGeParamInterval(false, bound), -std::numbers::pi,
                               std::numbers::pi);
    cylinder.setMajorRadius(3.0);
    KvGeParamInterval height;
    cylinder.getHeight(height);
    EXPECT_FALSE(height.boundedBelow);
    EXPECT_TRUE(height.boundedAbove);
    EXPECT_EQ(height.upperBound, bound);
  }
}

// A height interval lying wholly beyond the apex is replaced by the nappe from the base circle to
// u = 1; the u range must then run from 0 to 1, for either sign of the u scale, and hold points.
template <typename ContractConeT>
void contractExpectNappeToUnitParameter(ContractConeT& cone, double scaleSign) {
  SCOPED_TRACE(scaleSign);
  if (scaleSign < 0) cone.setUScale(-cone.uScale());
  // The default cones have their apex above the base: heights beyond it lie higher still.
  cone.setHeightRange(KvGeParamInterval(3.0, 5.0));
  KvGeParamInterval u, v;
  cone.getEnvelope(u, v);
  EXPECT_TRUE(u.isBounded());
  EXPECT_NEAR(u.lowerBound, 0.0, 1e-12);
  EXPECT_NEAR(u.upperBound, 1.0, 1e-12);
  for (const double t : {0.0, 0.5, 1.0}) {
    const P onSurface = cone.evalPoint(KvGePoint2d(t, 0.3));
    EXPECT_TRUE(cone.isOn(onSurface)) << t;
  }
}

TEST(KvGeCone, HeightBeyondTheApexBecomesTheNappeFromZeroToOne) {
  for (const double sign : {1.0, -1.0}) {
    KvGeCone cone;
    contractExpectNappeToUnitParameter(cone, sign);
  }
}

TEST(KvGeEllipCone, HeightBeyondTheApexBecomesTheNappeFromZeroToOne) {
  for (const double sign : {1.0, -1.0}) {
    KvGeEllipCone cone;
    contractExpectNappeToUnitParameter(cone, sign);
  }
}

// A range bounded on one side only holds its bound in the upper field; the other field (0 here)
// means nothing and must not turn the range into a finite one.
TEST(KvGePlanarEnt, SetEnvelopeKeepsAOneSidedRangeOneSided) {
  struct Case {
    KvGeParamInterval u;
    double inside, outside;
  };
  const Case cases[] = {
      {KvGeParamInterval(false, -5.0), -40.0, -4.0},  // u <= -5, other field above the bound
      {KvGeParamInterval(false, 5.0), -40.0, 6.0},    // u <= 5
      {KvGeParamInterval(true, 5.0), 40.0, 4.0},      // u >= 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u.upperBound);
    KvGeBoundedPlane plane;
    ASSERT_TRUE(plane.setEnvelope(c.u, KvGeParamInterval()));
    KvGeParamInterval u, v;
    plane.getEnvelope(u, v);
    EXPECT_EQ(u.boundedBelow, c.u.boundedBelow);
    EXPECT_EQ(u.boundedAbove, c.u.boundedAbove);
    EXPECT_TRUE(plane.isOn(P(c.inside, 3, 0)));
    EXPECT_FALSE(plane.isOn(P(c.outside, 3, 0)));
  }
  // A two-sided reversed range is still put in order.
  KvGeBoundedPlane plane;
  plane.setEnvelope(KvGeParamInterval(5.0, 1.0), KvGeParamInterval());
  KvGeParamInterval u, v;
  plane.getEnvelope(u, v);
  EXPECT_TRUE(u.isBounded());
  EXPECT_EQ(u.lowerBound, 1.0);
  EXPECT_EQ(u.upperBound, 5.0);
}

}  // namespace kvgeanalyticsurfacecontracttest
