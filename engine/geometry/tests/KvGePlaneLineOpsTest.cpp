#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KvGeErrorRecorder.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvTestSupport.h"

namespace kvgeplanelineopstest {

namespace {

constexpr double kPi = std::numbers::pi;
using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;

void expectPoint(const KvGePoint3d& actual, const KvGePoint3d& expected, double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

void expectPoint(const KvGePoint2d& actual, const KvGePoint2d& expected, double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

KvGeMatrix3d diagonal(double a, double b, double c) {
  KvGeMatrix3d m;
  m.entry[0][0] = a;
  m.entry[1][1] = b;
  m.entry[2][2] = c;
  return m;
}

TEST(KvGePoint3d, ProjectOnPlaneAlongDirection) {
  struct Case {
    KvGePlane plane;
    KvGePoint3d point;
    KvGeVector3d direction;
    KvGePoint3d expected;
  };
  const Case cases[] = {
      {KvGePlane({0, 0, 5}, {0, 0, 1}), {1, 2, 3}, {0, 0, 1}, {1, 2, 5}},
      {KvGePlane({0, 0, 5}, {0, 0, 1}), {1, 2, 3}, {0, 0, -7}, {1, 2, 5}},
      {KvGePlane({0, 0, 5}, {0, 0, 1}), {1, 2, 3}, {1, 0, 1}, {3, 2, 5}},
      // x + y = 2 along -x: (5, 1, 4) meets it at x = 1.
      {KvGePlane({1, 1, 0}, {1, 1, 0}), {5, 1, 4}, {-1, 0, 0}, {1, 1, 4}},
      // A point on the plane stays.
      {KvGePlane({1, 1, 0}, {1, 1, 0}), {2, 0, 9}, {0, 3, 1}, {2, 0, 9}},
  };
  for (const Case& c : cases) {
    const KvGePoint3d p = c.point.projectOnPlane(c.plane, c.direction);
    expectPoint(p, c.expected);
    EXPECT_TRUE(c.plane.isOnPlane(p, {1e-10, 1e-12}));
  }
}

TEST(KvGePoint3d, ProjectOnPlaneAlongParallelDirectionReportsInvalidAxis) {
  const KvGePlane plane({0, 0, 5}, {0, 0, 1});
  const KvGeVector3d directions[] = {{1, 0, 0}, {0, 3, 1e-11}, {0, 0, 0}};
  for (const KvGeVector3d& d : directions) {
    EXPECT_EQ(errorRaisedBy([&] { KvGePoint3d(1, 2, 3).projectOnPlane(plane, d); }), eInvalidAxis);
    KvGeErrorRecorder recorder;
    EXPECT_EQ(KvGePoint3d(1, 2, 3).projectOnPlane(plane, d), KvGePoint3d(0, 0, 0));
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eInvalidAxis});
  }
}

TEST(KvGePlane, ConvertTo2dAndAngleInPlane) {
  // Origin (1, 2, 3), u along y, v along z.
  const KvGePlane plane(P{1, 2, 3}, V{0, 1, 0}, V{0, 0, 1});
  struct PointCase {
    KvGePoint3d point;
    KvGePoint2d expected;
  };
  const PointCase points[] = {
      {{1, 2, 3}, {0, 0}},
      {{1, 5, 3}, {3, 0}},
      {{9, 5, -1}, {3, -4}},  // the distance from the plane does not count
  };
  for (const PointCase& c : points) {
    expectPoint(c.point.convertTo2d(plane), c.expected);
  }
  struct VectorCase {
    KvGeVector3d vector;
    KvGePoint2d expected;
    double angle;
  };
  const VectorCase vectors[] = {
      {{0, 1, 0}, {1, 0}, 0.0},           {{5, 0, 2}, {0, 2}, kPi / 2},
      {{0, -1, 0}, {-1, 0}, kPi},         {{0, 0, -3}, {0, -3}, 3 * kPi / 2},
      {{1, 1, -1}, {1, -1}, 7 * kPi / 4},
  };
  for (const VectorCase& c : vectors) {
    const KvGeVector2d v = c.vector.convertTo2d(plane);
    expectPoint({v.x, v.y}, c.expected);
    EXPECT_NEAR(c.vector.angleInPlane(plane), c.angle, 1e-15);
  }
}

TEST(KvGeMatrix3d, PlaneFramesAndTheirInverse) {
  const KvGePlane planes[] = {
      KvGePlane(),
      KvGePlane({1, 2, 3}, {1, 1, 1}),
      KvGePlane(P{4, 0, 1}, V{-2, 7, 0.5}, V{3, 1, -1}),
      // Axes as given by three points: neither unit nor perpendicular.
      KvGePlane(P{3, 0, 0}, V{1, 1, 1}, V{0, 5, 2}),
  };
  for (const KvGePlane& plane : planes) {
    KvGePoint3d o;
    KvGeVector3d u, v;
    plane.getOriginAndAxes(o, u, v);
    const KvGeMatrix3d toWorld = KvGeMatrix3d::planeToWorldMatrix(plane);
    EXPECT_EQ(toWorld.axisX().x, u.x);
    EXPECT_EQ(toWorld.axisY().z, v.z);
    EXPECT_EQ(toWorld.axisZ().y, plane.unitNormal().y);
    EXPECT_EQ(toWorld.translationPart().z, o.z);
    const KvGeMatrix3d toPlane = KvGeMatrix3d::worldToPlaneMatrix(plane);
    EXPECT_TRUE((toPlane * toWorld).isEqualTo(KvGeMatrix3d::kIdentity, 1e-12));
    EXPECT_TRUE((toWorld * toPlane).isEqualTo(KvGeMatrix3d::kIdentity, 1e-12));
    // Plane coordinates (s, t, 0) land on o + s u + t v, and come back.
    const KvGePoint3d q = toWorld * KvGePoint3d(2, -3, 0);
    expectPoint(q, o + u * 2 - v * 3);
    EXPECT_TRUE(plane.isOnPlane(q, {1e-10, 1e-12}));
    expectPoint(toPlane * q, {2, -3, 0});
    // The member forms replace everything, the perspective row included.
    KvGeMatrix3d m;
    m.entry[3][0] = 5;
    m.makeWorldToPlane(plane);
    EXPECT_TRUE(m.isEqualTo(toPlane, 0.0));
  }
}

TEST(KvGeMatrix3d, MirrorInConstantPlanesByIdentityAndInEqualCopies) {
  struct Case {
    const KvGePlane* plane;
    KvGeMatrix3d expected;
  };
  const Case cases[] = {
      {&KvGePlane::worldYZPlane, diagonal(-1, 1, 1)},
      {&KvGePlane::worldZXPlane, diagonal(1, -1, 1)},
      {&KvGePlane::worldXYPlane, diagonal(1, 1, -1)},
  };
  for (const Case& c : cases) {
    KvGeMatrix3d m = KvGeMatrix3d::translationMatrix({1, 2, 3});
    m.makeMirror(*c.plane);
    EXPECT_TRUE(m.isEqualTo(c.expected, 0.0));
    EXPECT_TRUE(KvGeMatrix3d::mirrorMatrix(*c.plane).isEqualTo(c.expected, 0.0));
    // An equal copy goes through its frame and reaches the same reflection.
    const KvGePlane copy(*c.plane);
    EXPECT_TRUE(copy.isEqualTo(*c.plane));
    EXPECT_TRUE(KvGeMatrix3d::mirrorMatrix(copy).isEqualTo(c.expected, 1e-15));
  }
  // The same plane with another frame: origin moved within it, axes turned.
  const KvGePlane shifted(P{3, 4, 0}, V{1, 1, 0}, V{-1, 1, 0});
  EXPECT_TRUE(shifted.isCoplanarTo(KvGePlane::worldXYPlane));
  EXPECT_TRUE(KvGeMatrix3d::mirrorMatrix(shifted).isEqualTo(diagonal(1, 1, -1), 1e-15));
}

TEST(KvGeMatrix3d, MirrorInGeneralPlane) {
  // x + y + z = 3: the origin goes to (2, 2, 2); points of the plane stay.
  const KvGePlane plane({1, 1, 1}, {1, 1, 1});
  const KvGeMatrix3d m = KvGeMatrix3d::mirrorMatrix(plane);
  expectPoint(m * KvGePoint3d(0, 0, 0), {2, 2, 2});
  expectPoint(m * KvGePoint3d(3, 0, 0), {3, 0, 0});
  expectPoint(m * KvGePoint3d(0, -1, 4), {0, -1, 4});
  EXPECT_TRUE((m * m).isEqualTo(KvGeMatrix3d::kIdentity, 1e-14));
  EXPECT_NEAR(m.determinant3x3(), -1.0, 1e-14);
}

TEST(KvGeMatrix3d, MirrorAboutLineIsTheHalfTurn) {
  struct Case {
    KvGeLine3d line;
    KvGePoint3d in, out;
  };
  const Case cases[] = {
      {KvGeLine3d(P{1, 2, 3}, V{0, 0, 2}), {2, 2, 0}, {0, 2, 0}},
      {KvGeLine3d(P{1, 2, 3}, V{0, 0, 2}), {1, 2, -8}, {1, 2, -8}},
      {KvGeLine3d(P{0, 0, 0}, V{1, 1, 0}), {1, 0, 0}, {0, 1, 0}},
      {KvGeLine3d(P{0, 0, 0}, V{1, 1, 0}), {0, 0, 4}, {0, 0, -4}},
      {KvGeLine3d(P{1, 0, 0}, V{1, 0, 0}), {5, 1, 2}, {5, -1, -2}},
      {KvGeLine3d(P{0, 1, 0}, V{0, 1, 1}), {0, 0, 0}, {0, 1, -1}},
  };
  for (const Case& c : cases) {
    const KvGeMatrix3d m = KvGeMatrix3d::mirrorAboutLineMatrix(c.line);
    expectPoint(m * c.in, c.out);
    EXPECT_NEAR(m.determinant3x3(), 1.0, 1e-14);
    EXPECT_TRUE((m * m).isEqualTo(KvGeMatrix3d::kIdentity, 1e-14));
  }
}

TEST(KvGeMatrix2d, MirrorInLineParallelToXAndNot) {
  struct Case {
    KvGeLine2d line;
    KvGePoint2d in, out;
  };
  const Case cases[] = {
      // Parallel to x: the flip about the line's own base point.
      {KvGeLine2d(P2{0, 2}, V2{3, 0}), {1, 5}, {1, -1}},
      {KvGeLine2d(P2{7, -1}, V2{-1, 0}), {0, 0}, {0, -2}},
      {KvGeLine2d::worldXAxis, {4, 3}, {4, -3}},
      // Met by the x axis somewhere.
      {KvGeLine2d(P2{1, 1}, V2{1, 1}), {2, 0}, {0, 2}},
      {KvGeLine2d(P2{3, 7}, V2{0, -2}), {1, 4}, {5, 4}},
      {KvGeLine2d(P2{0, 1}, V2{1, 2}), {3, 0}, {-2.6, 2.8}},
      {KvGeLine2d(P2{0, 1}, V2{1, 2}), {1, 3}, {1, 3}},
      {KvGeLine2d::worldYAxis, {4, 3}, {-4, 3}},
  };
  for (const Case& c : cases) {
    const KvGeMatrix2d m = KvGeMatrix2d::mirrorMatrix(c.line);
    const KvGePoint2d p = KvGePoint2d(c.in).applyMatrix(m);
    expectPoint(p, c.out);
    EXPECT_TRUE((m * m).isEqualTo(KvGeMatrix2d::kIdentity, 1e-14));
  }
}

TEST(KvGeMatrix3d, ProjectionAgreesWithPointProjection) {
  struct Case {
    KvGePlane plane;
    KvGeVector3d direction;
  };
  const Case cases[] = {
      {KvGePlane({0, 0, 2}, {0, 0, 1}), {1, 0, 1}},
      {KvGePlane({0, 0, 2}, {0, 0, 1}), {0, 0, -1}},
      {KvGePlane({1, 2, 3}, {1, -2, 0.5}), {0.3, 1, 2}},
      {KvGePlane({-4, 0, 1}, {0, 1, 1}), {1, 1, 0}},
  };
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 2, 3}, {-5, 7, 0.25}};
  for (const Case& c : cases) {
    const KvGeMatrix3d m = KvGeMatrix3d::projectionMatrix(c.plane, c.direction);
    for (const KvGePoint3d& p : points) {
      expectPoint(m * p, p.projectOnPlane(c.plane, c.direction), 1e-12);
    }
  }
  // Row 3 of the member form keeps what it held.
  KvGeMatrix3d m;
  m.entry[3][1] = 0.5;
  m.makeProjection(KvGePlane({0, 0, 2}, {0, 0, 1}), {1, 0, 1});
  EXPECT_EQ(m.entry[3][1], 0.5);
  EXPECT_EQ(m.entry[0][3], -2.0 * -1.0 * 1.0);  // -d dx / D with d = -2, dx = D = 1
}

TEST(KvGeMatrix3d, ProjectionAlongPlaneReportsInvalidAxis) {
  const KvGePlane plane({0, 0, 2}, {0, 0, 1});
  EXPECT_EQ(errorRaisedBy([&] { KvGeMatrix3d::projectionMatrix(plane, {1, 1, 0}); }), eInvalidAxis);
  KvGeErrorRecorder recorder;
  KvGeMatrix3d m = KvGeMatrix3d::translationMatrix({1, 1, 1});
  m.makeProjection(plane, {1, 1, 0});
  EXPECT_TRUE(m.isEqualTo(KvGeMatrix3d::kIdentity, 0.0));
  EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eInvalidAxis});
}

}  // namespace

}  // namespace kvgeplanelineopstest
