#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvGeErrorRecorder.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvTestSupport.h"

namespace kvgematrixtest {

namespace {

constexpr double kPi = std::numbers::pi;

void expectColumn(const KvGeMatrix3d& m, int c, const KvGeVector3d& v) {
  EXPECT_NEAR(m.entry[0][c], v.x, 1e-15) << "column " << c;
  EXPECT_NEAR(m.entry[1][c], v.y, 1e-15) << "column " << c;
  EXPECT_NEAR(m.entry[2][c], v.z, 1e-15) << "column " << c;
}

TEST(KvGeMatrix3d, RotationWithTinyAndHugeAngles) {
  const KvGePoint3d centre(5, -7, 2);
  KvGeMatrix3d m;
  m.entry[0][3] = 42;  // anything left over must be replaced
  m.makeRotation(1e-17, {0, 0, 1}, centre);
  EXPECT_TRUE(m.isEqualTo(KvGeMatrix3d::kIdentity, 0.0));

  EXPECT_EQ(errorRaisedBy([&] { m.makeRotation(2e10, {1, 1, 0}, centre); }), eInvalidInput);
  {
    KvGeErrorRecorder recorder;
    m.entry[1][3] = 9;
    m.makeRotation(-2e10, {1, 1, 0}, centre);
    EXPECT_TRUE(m.isEqualTo(KvGeMatrix3d::kIdentity, 0.0));
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eInvalidInput});
  }
  // 2.3e-16 lies just above the double epsilon: a real (if tiny) rotation about the centre.
  m.makeRotation(2.3e-16, {0, 0, 1}, centre);
  EXPECT_EQ(m.entry[1][0], std::sin(2.3e-16));
}

TEST(KvGeMatrix3d, RotationAboutCentreMovesPointsAsExpected) {
  struct Case {
    double angle;
    KvGeVector3d axis;
    KvGePoint3d centre, in, out;
  };
  const double r = 1 / std::sqrt(3.0);
  const Case cases[] = {
      {kPi / 2, {0, 0, 1}, {1, 1, 0}, {2, 1, 0}, {1, 2, 0}},
      {kPi / 2, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {kPi / 2, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
      {-kPi / 2, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {2 * kPi / 3, {r, r, r}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {2 * kPi / 3, {5, 5, 5}, {1, 1, 1}, {2, 1, 1}, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    const KvGePoint3d p = KvGeMatrix3d::rotationMatrix(c.angle, c.axis, c.centre) * c.in;
    EXPECT_NEAR(p.x, c.out.x, 1e-15);
    EXPECT_NEAR(p.y, c.out.y, 1e-15);
    EXPECT_NEAR(p.z, c.out.z, 1e-15);
  }
  EXPECT_EQ(errorRaisedBy([] { KvGeMatrix3d::rotationMatrix(1, {0, 0, 0}); }), eInvalidInput);
}

TEST(KvGeMatrix3d, OcsFrameSwitchesAxisAtOneSixtyFourth) {
  EXPECT_TRUE(KvGeMatrix3d::ocsToWcsMatrix({0, 0, 1}).isEqualTo(KvGeMatrix3d::kIdentity, 0.0));

  // (0.01, 0, 1): |N.x| < 1/64, so A = Y x N = (N.z, 0, -N.x).
  const double n1 = std::sqrt(1.0001);
  const KvGeVector3d N1(0.01 / n1, 0, 1 / n1), A1(1 / n1, 0, -0.01 / n1);
  const KvGeMatrix3d m1 = KvGeMatrix3d::ocsToWcsMatrix({0.01, 0, 1});
  expectColumn(m1, 0, A1);
  expectColumn(m1, 1, {0, 1, 0});  // N x A
  expectColumn(m1, 2, N1);

  // (0.02, 0, 1): |N.x| >= 1/64, so A = Z x N = (-N.y, N.x, 0), normalised to (0, 1, 0).
  const double n2 = std::sqrt(1.0004);
  const KvGeVector3d N2(0.02 / n2, 0, 1 / n2);
  const KvGeMatrix3d m2 = KvGeMatrix3d::ocsToWcsMatrix({0.02, 0, 1});
  expectColumn(m2, 0, {0, 1, 0});
  expectColumn(m2, 1, {-1 / n2, 0, 0.02 / n2});
  expectColumn(m2, 2, N2);
  expectColumn(m2, 3, {0, 0, 0});

  const KvGeMatrix3d back = KvGeMatrix3d::wcsToOcsMatrix({0.02, 0, 1});
  EXPECT_TRUE((back * m2).isEqualTo(KvGeMatrix3d::kIdentity, 1e-15));
  EXPECT_EQ(errorRaisedBy([] { KvGeMatrix3d::ocsToWcsMatrix({0, 0, 0}); }), eInvalidInput);
}

TEST(KvGeMatrix3d, InvertingSingularMatrixReportsAndYieldsIdentity) {
  KvGeMatrix3d singular;
  singular.entry[0][1] = 3;
  singular.entry[1][1] = 0;  // column 1 = (3, 0, 0), parallel to column 0
  singular.entry[2][3] = 8;
  EXPECT_EQ(errorRaisedBy([&] { (void)singular.inverted(); }), eDegenerateGeometry);
  const KvGeMatrix3d kept = singular;
  EXPECT_EQ(errorRaisedBy([&] { singular.invertInPlace(); }), eDegenerateGeometry);
  EXPECT_TRUE(singular.isEqualTo(kept, 0.0));
  {
    KvGeErrorRecorder recorder;
    KvGeMatrix3d zeroColumn;
    zeroColumn.entry[2][2] = 0;
    zeroColumn.entry[0][3] = 4;
    zeroColumn.invertInPlace();
    EXPECT_TRUE(zeroColumn.isEqualTo(KvGeMatrix3d::kIdentity, 0.0));
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eDegenerateGeometry});
  }
  KvGeMatrix3d untouched;
  untouched.entry[3][3] = 7;
  EXPECT_FALSE(kept.invertAffine(untouched, 1e-300));
  EXPECT_EQ(untouched.entry[3][3], 7.0);
}

TEST(KvGeMatrix3d, InverseUndoesAffineMap) {
  KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(0.7, {1, 2, 3}, {4, 5, 6});
  m.multiplyRight(KvGeMatrix3d::scaleMatrix({2, -3, 0.5}, {1, 0, -1}));
  const KvGePoint3d p(0.3, -8, 12);
  const KvGePoint3d q = m.inverted() * (m * p);
  EXPECT_NEAR(q.x, p.x, 1e-13);
  EXPECT_NEAR(q.y, p.y, 1e-13);
  EXPECT_NEAR(q.z, p.z, 1e-13);
  EXPECT_NEAR(m.determinant3x3(), 2 * -3 * 0.5, 1e-14);
  KvGeScale3d s;
  s.extractFrom(m);
  EXPECT_NEAR(s.sx, 2, 1e-14);
  EXPECT_NEAR(s.sy, 3, 1e-14);
  EXPECT_NEAR(s.sz, -0.5, 1e-14);
}

TEST(KvGeMatrix3d, StructuralQueries) {
  const KvGeMatrix3d rot = KvGeMatrix3d::rotationMatrix(1.1, {1, 1, 0});
  EXPECT_TRUE(rot.isUniformOrthogonal());
  EXPECT_FALSE(rot.isSingular());
  EXPECT_FALSE(KvGeMatrix3d::scaleMatrix({1, 2, 1}).isUniformOrthogonal());
  EXPECT_TRUE(KvGeMatrix3d::scaleMatrix({1, 2, 1}).isOrthogonal());
  EXPECT_TRUE(KvGeMatrix3d::scaleMatrix({1, 0, 1}).isSingular());
  KvGeMatrix3d p;
  p.entry[3][1] = 2e-10;
  EXPECT_TRUE(p.isPerspective());
  p.zeroTinyElements();
  EXPECT_TRUE(p.isPerspective());  // zeroing reads equalPoint, 1e-10
  p.zeroTinyElements({1e-10, 1e-9});
  EXPECT_FALSE(p.isPerspective());
  EXPECT_DOUBLE_EQ(KvGeMatrix3d::scaleMatrix({1, -4, 3}).largestAxisScale(), 4);
}

TEST(KvGeMatrix2d, InverseAndSingularity) {
  const KvGeMatrix2d m =
      KvGeMatrix2d::rotationMatrix(0.4, {3, -1}) * KvGeMatrix2d::uniformScaleMatrix(2.5, {1, 1});
  EXPECT_TRUE((m * m.inverted()).isEqualTo(KvGeMatrix2d::kIdentity, 1e-14));
  KvGeMatrix2d singular;
  singular.entry[1][1] = 0;
  singular.entry[0][2] = 5;
  EXPECT_EQ(errorRaisedBy([&] { (void)singular.inverted(); }), eInvalidInput);
  KvGeErrorRecorder recorder;
  EXPECT_TRUE(singular.inverted().isEqualTo(KvGeMatrix2d::kIdentity, 0.0));
  EXPECT_TRUE(m.isUniformOrthogonal());
  EXPECT_NEAR(m.largestAxisScale(), 2.5, 1e-15);
  KvGePoint2d p(4, -1);
  p.applyMatrix(KvGeMatrix2d::rotationMatrix(kPi, {3, -1}));
  EXPECT_NEAR(p.x, 2, 1e-14);
  EXPECT_NEAR(p.y, -1, 1e-14);
}

}  // namespace

namespace {

TEST(KvGeScale3d, RemoveFromLeavesUnitColumns) {
  struct Case {
    KvGeScale3d applied;
    bool mirrorX;
    KvGeScale3d expected;
  };
  const Case cases[] = {
      {{2, 3, 4}, false, {2, 3, 4}},
      {{2, 3, -4}, false, {2, 3, -4}},
      {{-2, 3, 4}, false, {2, 3, -4}},
      {{-2, 3, 4}, true, {-2, 3, 4}},
  };
  for (const Case& c : cases) {
    KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(0.5, {0, 1, 1});
    m.multiplyRight(KvGeMatrix3d::scaleMatrix(c.applied));
    KvGeScale3d s;
    s.removeFrom(m, c.mirrorX);
    EXPECT_NEAR(s.sx, c.expected.sx, 1e-14);
    EXPECT_NEAR(s.sy, c.expected.sy, 1e-14);
    EXPECT_NEAR(s.sz, c.expected.sz, 1e-14);
    EXPECT_TRUE(m.isUniformOrthogonal());
    EXPECT_NEAR(std::fabs(m.determinant3x3()), 1.0, 1e-14);
  }
  EXPECT_TRUE(KvGeScale3d(2, -2, 2).isProportional());
  EXPECT_FALSE(KvGeScale3d(2, 2.001, 2).isProportional());
  EXPECT_DOUBLE_EQ(KvGeScale3d(4, 0.5, -2).inverse().sz, -0.5);
}

TEST(KvGeMatrix3d, AlignmentMapsOneFrameOntoAnother) {
  const KvGePoint3d o1(1, 2, 3), o2(-4, 0, 5);
  const KvGeMatrix3d m = KvGeMatrix3d::alignmentMatrix(o1, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, o2,
                                                       {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
  // o1 + 2 x1 + 3 y1 lands on o2 + 2 x2 + 3 y2.
  const KvGePoint3d p = m * KvGePoint3d(1 - 3, 2 + 2, 3);
  EXPECT_NEAR(p.x, -4 + 2, 1e-14);
  EXPECT_NEAR(p.y, 0, 1e-14);
  EXPECT_NEAR(p.z, 5 + 3, 1e-14);
  const KvGePoint3d q = KvGeMatrix3d::mirrorAboutPointMatrix({1, 1, 1}) * KvGePoint3d(3, 0, 1);
  EXPECT_EQ(q.x, -1.0);
  EXPECT_EQ(q.y, 2.0);
  EXPECT_EQ(q.z, 1.0);
}

TEST(KvGeVector3d, ProjectOnPlaneAlongDirection) {
  const KvGeVector3d v = KvGeVector3d(1, 2, 3).projectOnPlane({0, 0, 2}, {1, 0, 1});
  EXPECT_DOUBLE_EQ(v.x, -2);
  EXPECT_DOUBLE_EQ(v.y, 2);
  EXPECT_DOUBLE_EQ(v.z, 0);
  EXPECT_EQ(errorRaisedBy([] {
              KvGeVector3d(1, 2, 3).projectOnPlane({0, 0, 1}, {1, 1, 0});
            }),
            eInvalidAxis);
  KvGeErrorRecorder recorder;
  const KvGeVector3d failed = KvGeVector3d(1, 2, 3).projectOnPlane({0, 0, 1}, {1, 1, 0});
  EXPECT_EQ(failed.lengthSqrd(), 0.0);
  const KvGeVector3d part = KvGeVector3d(1, 2, 3).perpendicularPart({0, 0, 5});
  EXPECT_EQ(part.z, 0.0);
  EXPECT_EQ(part.y, 2.0);
}

}  // namespace

}  // namespace kvgematrixtest
