#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvError.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"

namespace kvgeboundblocktest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;
constexpr double kPi = std::numbers::pi;

void expectNear(const P& a, const P& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
void expectNear(const V& a, const V& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
void expectNear(const V2& a, const V2& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}
void expectNear(const P2& a, const P2& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// Membership of the parallelepiped base + s1 side1 + s2 side2 + s3 side3, 0 <= s_i <= 1, by
// solving for the coordinates (Cramer's rule), independent of how the block stores itself.
bool insideBySides(const P& base, const V sides[3], const P& p, double slack) {
  const V w = p - base;
  const double det = sides[0].dotProduct(sides[1].cross(sides[2]));
  const double s[3] = {w.dotProduct(sides[1].cross(sides[2])) / det,
                       sides[0].dotProduct(w.cross(sides[2])) / det,
                       sides[0].dotProduct(sides[1].cross(w)) / det};
  for (double v : s)
    if (v < -slack || v > 1 + slack) return false;
  return true;
}

TEST(KvGeBoundBlock3d, DefaultIsTheEmptyBoxThatTheFirstPointReplaces) {
  KvGeBoundBlock3d block;
  EXPECT_TRUE(block.isBox());
  EXPECT_EQ(block.lowerCorner(), P(1e20, 1e20, 1e20));
  EXPECT_EQ(block.upperCorner(), P(-1e20, -1e20, -1e20));
  block.includePoint(P(1, 2, 3));
  EXPECT_EQ(block.lowerCorner(), P(1, 2, 3));
  EXPECT_EQ(block.upperCorner(), P(1, 2, 3));
  block.includePoint(P(-1, 5, 0)).includePoint(P(4, -2, 1));
  EXPECT_EQ(block.lowerCorner(), P(-1, -2, 0));
  EXPECT_EQ(block.upperCorner(), P(4, 5, 3));
  EXPECT_EQ(block.center(), P(1.5, 1.5, 1.5));
}

TEST(KvGeBoundBlock3d, ParallelepipedOfThreeSidesAndBackToItsBox) {
  KvGeBoundBlock3d block;
  block.setParallelepiped(P(0, 0, 0), V(2, 0, 0), V(0, 3, 0), V(0, 0, 4));
  EXPECT_FALSE(block.isBox());
  EXPECT_EQ(block.center(), P(1, 1.5, 2));
  P base;
  V s1, s2, s3;
  block.getBaseAndSides(base, s1, s2, s3);
  expectNear(base, P(0, 0, 0));
  expectNear(s1, V(2, 0, 0));
  expectNear(s2, V(0, 3, 0));
  expectNear(s3, V(0, 0, 4));
  block.transformBy(KvGeMatrix3d());
  EXPECT_TRUE(block.isBox());
  expectNear(block.lowerCorner(), P(0, 0, 0));
  expectNear(block.upperCorner(), P(2, 3, 4));

  block.setParallelepiped(P(7, 8, 9), V(), V(), V());
  EXPECT_TRUE(block.isBox());
  EXPECT_EQ(block.lowerCorner(), P(7, 8, 9));
  EXPECT_EQ(block.upperCorner(), P(7, 8, 9));
}

TEST(KvGeBoundBlock3d, RefusedSidesLeaveTheBlockAsItWas) {
  struct Case {
    const char* what;
    V s1, s2, s3;
  };
  const Case cases[] = {
      {"first two parallel", V(1, 0, 0), V(2, 0, 0), V(0, 0, 1)},
      {"coplanar", V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)},
      {"zero first, other two opposite", V(), V(0, 1, 0), V(0, -3, 0)},
      {"zero second, other two parallel", V(1, 1, 0), V(), V(2, 2, 0)},
      {"zero third, first two parallel", V(0, 0, 1), V(0, 0, 2), V()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeBoundBlock3d block(P(0, 0, 0), V(1, 0, 0), V(0, 2, 0), V(0, 0, 3));
    const KvGeBoundBlock3d before(block);
    try {
      block.setParallelepiped(P(5, 5, 5), c.s1, c.s2, c.s3);
      ADD_FAILURE() << "accepted";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
    EXPECT_TRUE(block.isEqualTo(before));
    EXPECT_EQ(block.center(), P(0.5, 1, 1.5));
  }
}

TEST(KvGeBoundBlock3d, ZeroSidesAreCompletedToAFrame) {
  KvGeBoundBlock3d block;
  block.setParallelepiped(P(0, 0, 0), V(0, 0, 5), V(), V());
  // The completed directions are perpendicular to the side: a point beside the side is outside,
  // the points of the side are inside.
  EXPECT_TRUE(block.containsPoint(P(0, 0, 2.5)));
  EXPECT_TRUE(block.containsPoint(P(0, 0, 5)));
  EXPECT_FALSE(block.containsPoint(P(0.01, 0, 2.5)));
  EXPECT_FALSE(block.containsPoint(P(0, 0.01, 2.5)));
  EXPECT_FALSE(block.containsPoint(P(0, 0, 5.01)));
  P base;
  V s[3];
  block.getBaseAndSides(base, s[0], s[1], s[2]);
  expectNear(base, P(0, 0, 0));
  expectNear(s[0], V(0, 0, 5));
  expectNear(s[1], V());
  expectNear(s[2], V());
}

TEST(KvGeBoundBlock3d, IncludePointMovesOnlyTheNearFace) {
  KvGeBoundBlock3d block(P(-1, -1, -1), V(2, 0, 0), V(0, 2, 0), V(0, 0, 2));
  block.setBoxMode(false);
  block.transformBy(KvGeMatrix3d::rotationMatrix(0.3, V(0, 0, 1), P(0, 0, 0)));
  block.includePoint(P(3, 0, 0));
  EXPECT_TRUE(block.containsPoint(P(3, 0, 0), KvGeTolerance{1e-10, 1e-10}));
  // Every corner of the original cube stays inside; a point beyond the new face is outside.
  const double c = std::cos(0.3), s = std::sin(0.3);
  for (int i = 0; i < 8; ++i) {
    const double x = (i & 1) ? 1 : -1, y = (i & 2) ? 1 : -1, z = (i & 4) ? 1 : -1;
    EXPECT_TRUE(block.containsPoint(P(c * x - s * y, s * x + c * y, z))) << i;
  }
  EXPECT_FALSE(block.containsPoint(P(3.5, 0, 0)));

  KvGeBoundBlock3d along(P(-1, -0.5, -0.5), V(2, 0, 0), V(0, 1, 0), V(0, 0, 1));
  along.includePoint(P(3, 0, 0));
  P base;
  V s1, s2, s3;
  along.getBaseAndSides(base, s1, s2, s3);
  expectNear(s1, V(4, 0, 0));
  expectNear(along.center(), P(1, 0, 0));
  along.includePoint(P(-5, 0, 0));
  along.getBaseAndSides(base, s1, s2, s3);
  expectNear(s1, V(8, 0, 0));
  expectNear(along.center(), P(-1, 0, 0));
}

TEST(KvGeBoundBlock3d, ContainsAndGrowUseTheEqualPointValue) {
  KvGeBoundBlock3d box(P(0, 0, 0), P(1, 1, 1));
  const KvGeTolerance tol{1e-10, 1e-3};
  EXPECT_TRUE(box.containsPoint(P(1 + 1e-3, 0.5, 0.5), tol));
  EXPECT_FALSE(box.containsPoint(P(1 + 2e-3, 0.5, 0.5), tol));
  EXPECT_TRUE(box.containsPoint(P(0.5, -1e-3, 0.5), tol));
  box.grow(0.5);
  EXPECT_EQ(box.lowerCorner(), P(-0.5, -0.5, -0.5));
  EXPECT_EQ(box.upperCorner(), P(1.5, 1.5, 1.5));
}

TEST(KvGeBoundBlock3d, ApartOnlyWhenASeparatingAxisExists) {
  const KvGeBoundBlock3d unit(P(0, 0, 0), P(1, 1, 1));
  struct Case {
    P min, max;
    double tol;
    bool apart;
  };
  const Case boxes[] = {
      {{2, 0, 0}, {3, 1, 1}, 1e-10, true},   {{0.5, 0.5, 0.5}, {3, 3, 3}, 1e-10, false},
      {{1, 0, 0}, {2, 1, 1}, 1e-10, false},  {{1.05, 0, 0}, {2, 1, 1}, 0.1, false},
      {{0, 0, -5}, {1, 1, -1.5}, 1e-10, true},
  };
  for (const Case& c : boxes) {
    const KvGeBoundBlock3d other(c.min, c.max);
    EXPECT_EQ(unit.isApartFrom(other, KvGeTolerance{1e-10, c.tol}), c.apart) << c.min.x;
    EXPECT_EQ(other.isApartFrom(unit, KvGeTolerance{1e-10, c.tol}), c.apart) << c.min.x;
  }
  // A cube of half-length 1 at (cx, 0.5, 0.5) turned 45 degrees about z reaches x = cx - sqrt2.
  const auto turnedCube = [](double cx) {
    const double h = std::numbers::sqrt2 / 2;
    const V s1(2 * h, 2 * h, 0), s2(-2 * h, 2 * h, 0), s3(0, 0, 2);
    return KvGeBoundBlock3d(P(cx, 0.5, 0.5) - s1 * 0.5 - s2 * 0.5 - s3 * 0.5, s1, s2, s3);
  };
  EXPECT_FALSE(unit.isApartFrom(turnedCube(2.2)));
  EXPECT_FALSE(turnedCube(2.2).isApartFrom(unit));
  EXPECT_TRUE(unit.isApartFrom(turnedCube(2.5)));
  EXPECT_TRUE(turnedCube(2.5).isApartFrom(unit));
  // Two turned blocks whose hulls overlap but which a face direction separates.
  const V a1(1, 1, 0), a2(-1, 1, 0), a3(0, 0, 1);
  const KvGeBoundBlock3d left(P(0, 0, 0), a1, a2, a3);
  const KvGeBoundBlock3d right(P(1.2, -1.2, 0), a1, a2, a3);
  EXPECT_TRUE(left.isApartFrom(right));
}

TEST(KvGeBoundBlock3d, RotationKeepsAParallelepipedUntilBoxModeIsAsked) {
  KvGeBoundBlock3d block(P(0, 0, 0), P(2, 1, 1));
  block.rotateAbout(kPi / 2, V(0, 0, 1), P(0, 0, 0));
  EXPECT_FALSE(block.isBox());
  block.setBoxMode(true);
  EXPECT_TRUE(block.isBox());
  expectNear(block.lowerCorner(), P(-1, 0, 0));
  expectNear(block.upperCorner(), P(0, 2, 1));
  // transformBy by the same quarter turn returns to a box at once.
  KvGeBoundBlock3d other(P(0, 0, 0), P(2, 1, 1));
  other.transformBy(KvGeMatrix3d::rotationMatrix(kPi / 2, V(0, 0, 1), P(0, 0, 0)));
  EXPECT_TRUE(other.isBox());
  expectNear(other.upperCorner(), P(0, 2, 1));
}

TEST(KvGeBoundBlock3d, SingularAndMirroringMapsKeepAUsableBlock) {
  // A projection onto the XY plane flattens z: the block keeps its x and y reach.
  KvGeMatrix3d flatten;
  flatten.entry[2][2] = 0.0;
  KvGeBoundBlock3d block(P(0, 0, 0), P(2, 3, 4));
  block.transformBy(flatten);
  P lo, hi;
  block.minMaxCorners(lo, hi);
  for (double v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z})
    EXPECT_TRUE(std::isfinite(v));
  expectNear(lo, P(0, 0, 0));
  expectNear(hi, P(2, 3, 0));
  EXPECT_TRUE(block.containsPoint(P(1, 1, 0)));

  KvGeBoundBlock3d box(P(1, 1, 1), P(2, 3, 4));
  box.scaleAroundPoint(-2.0, P(0, 0, 0));
  EXPECT_TRUE(box.isBox());
  EXPECT_EQ(box.lowerCorner(), P(-4, -6, -8));
  EXPECT_EQ(box.upperCorner(), P(-2, -2, -2));
  EXPECT_TRUE(box.containsPoint(P(-3, -4, -5)));

  KvGeBoundBlock3d turned(P(0, 0, 0), V(1, 1, 0), V(-1, 1, 0), V(0, 0, 1));
  turned.scaleAroundPoint(-1.0, P(0, 0, 0));
  P base;
  V s[3];
  turned.getBaseAndSides(base, s[0], s[1], s[2]);
  for (const V& side : s)
    EXPECT_GT(side.length(), 0.9);
  EXPECT_TRUE(turned.containsPoint(P(0, -1, -0.5)));
  EXPECT_FALSE(turned.containsPoint(P(0, 1, 0.5)));
}

TEST(KvGeBoundBlock3d, ParallelepipedHoldsExactlyItsPoints) {
  const P base(1, -2, 0.5);
  const V sides[3] = {V(2, 1, 0), V(-0.5, 1.5, 0.3), V(0.2, 0.1, 1.7)};
  const KvGeBoundBlock3d block(base, sides[0], sides[1], sides[2]);
  // A lattice through and beyond the block against the coordinates solved from the sides.
  for (int i = -2; i <= 12; ++i)
    for (int j = -2; j <= 12; ++j)
      for (int k = -2; k <= 12; k += 7) {
        const P p = base + sides[0] * (i / 10.0) + sides[1] * (j / 10.0) + sides[2] * (k / 10.0);
        const P q = p + V(0.013, -0.007, 0.011);
        EXPECT_EQ(block.containsPoint(q, KvGeTolerance{1e-10, 0}), insideBySides(base, sides, q, 0))
            << i << " " << j << " " << k;
      }
}

TEST(KvGeBoundBlock2d, DefaultAndCornerOrder) {
  KvGeBoundBlock2d block;
  P2 lo, hi;
  block.minMaxCorners(lo, hi);
  EXPECT_EQ(lo, P2(0, 0));
  EXPECT_EQ(hi, P2(0, 0));
  block.includePoint(P2(2, 3));
  block.minMaxCorners(lo, hi);
  EXPECT_EQ(hi, P2(2, 3));
  for (KvGeBoundBlock2d b : {KvGeBoundBlock2d(P2(5, 5), P2(1, 1)),
                             KvGeBoundBlock2d().set(P2(5, 5), P2(1, 1))}) {
    b.minMaxCorners(lo, hi);
    EXPECT_EQ(lo, P2(1, 1));
    EXPECT_EQ(hi, P2(5, 5));
  }
}

TEST(KvGeBoundBlock2d, ParallelogramGrowsAndIncludes) {
  KvGeBoundBlock2d block(P2(0, 0), V2(2, 0), V2(0, 1));
  EXPECT_FALSE(block.isBox());
  P2 lo, hi, base;
  V2 s1, s2;
  block.minMaxCorners(lo, hi);
  EXPECT_EQ(lo, P2(0, 0));
  EXPECT_EQ(hi, P2(2, 1));
  KvGeBoundBlock2d grown(block);
  grown.grow(0.5);
  grown.getBaseAndSides(base, s1, s2);
  expectNear(base, P2(-0.5, -0.5));
  EXPECT_NEAR(s1.x, 3, 1e-12);
  EXPECT_NEAR(s2.y, 2, 1e-12);

  block.includePoint(P2(5, 0.5));
  block.getBaseAndSides(base, s1, s2);
  expectNear(s1, V2(5, 0));
  block.includePoint(P2(-1, 0.5));
  block.getBaseAndSides(base, s1, s2);
  EXPECT_EQ(base, P2(-1, 0));
  expectNear(s1, V2(6, 0));

  // A zero side neither grows nor turns into NaN.
  KvGeBoundBlock2d flat(P2(0, 0), V2(2, 0), V2(0, 0));
  flat.grow(0.5);
  flat.getBaseAndSides(base, s1, s2);
  EXPECT_EQ(base, P2(-0.5, 0));
  expectNear(s1, V2(3, 0));
  expectNear(s2, V2(0, 0));

  KvGeBoundBlock2d diamond(P2(0, 0), V2(1, 1), V2(-1, 1));
  diamond.setBoxMode(true);
  diamond.minMaxCorners(lo, hi);
  EXPECT_EQ(lo, P2(-1, 0));
  EXPECT_EQ(hi, P2(1, 2));
}

TEST(KvGeBoundBlock2d, TransformKeepsABoxOnlyForAxisAlignedMaps) {
  struct Case {
    const char* what;
    KvGeMatrix2d m;
    bool box;
  };
  const Case cases[] = {
      {"quarter turn", KvGeMatrix2d::rotationMatrix(kPi / 2), true},
      {"30 degrees", KvGeMatrix2d::rotationMatrix(kPi / 6), false},
      {"scale", KvGeMatrix2d::uniformScaleMatrix(3.0), true},
      {"move", KvGeMatrix2d::translationMatrix(V2(4, -1)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeBoundBlock2d block(P2(0, 0), P2(2, 1));
    block.transformBy(c.m);
    EXPECT_EQ(block.isBox(), c.box);
    // Whatever the form, the hull holds the mapped corners.
    P2 lo, hi;
    block.minMaxCorners(lo, hi);
    for (P2 corner : {P2(0, 0), P2(2, 0), P2(0, 1), P2(2, 1)}) {
      corner.applyMatrix(c.m);
      EXPECT_GE(corner.x, lo.x - 1e-12);
      EXPECT_LE(corner.x, hi.x + 1e-12);
      EXPECT_GE(corner.y, lo.y - 1e-12);
      EXPECT_LE(corner.y, hi.y + 1e-12);
      EXPECT_TRUE(block.isOn(corner, KvGeTolerance{1e-10, 1e-9}));
    }
  }
  KvGeBoundBlock2d quarter(P2(0, 0), P2(2, 1));
  quarter.transformBy(KvGeMatrix2d::rotationMatrix(kPi / 2));
  P2 lo, hi;
  quarter.minMaxCorners(lo, hi);
  expectNear(lo, P2(-1, 0));
  expectNear(hi, P2(0, 2));

  // Blocks of no width along x (the default one among them) move like any other.
  for (KvGeBoundBlock2d block : {KvGeBoundBlock2d(), KvGeBoundBlock2d(P2(1, 0), P2(1, 3))}) {
    P2 before, ignored;
    block.minMaxCorners(before, ignored);
    EXPECT_NO_THROW(block.transformBy(KvGeMatrix2d::translationMatrix(V2(2, 5))));
    EXPECT_TRUE(block.isBox());
    block.minMaxCorners(lo, hi);
    expectNear(lo, P2(before.x + 2, before.y + 5));
  }
  KvGeBoundBlock2d line(P2(1, 0), P2(1, 3));
  line.transformBy(KvGeMatrix2d::rotationMatrix(kPi / 2));
  EXPECT_TRUE(line.isBox());
  line.minMaxCorners(lo, hi);
  expectNear(lo, P2(-3, 1));
  expectNear(hi, P2(0, 1));
}

TEST(KvGeBoundBlock2d, EqualityComparesFormPointsAndSides) {
  const KvGeBoundBlock2d skew(P2(0, 0), V2(2, 0), V2(1, 1));
  KvGeBoundBlock2d copy(skew);
  EXPECT_TRUE(copy.isEqualTo(skew));
  copy.grow(1.0);
  EXPECT_FALSE(copy.isEqualTo(skew));
  KvGeBoundBlock2d box(P2(0, 0), P2(2, 1));
  EXPECT_FALSE(box.isEqualTo(skew));
  box.setBoxMode(false);
  EXPECT_FALSE(box.isBox());
  EXPECT_TRUE(box.isOn(P2(2, 1)));
}

TEST(KvGeBoundBlock2d, SharedNamesAnswerForTheBlock) {
  // A box from (1, 2) to (4, 6), set from its corners in the wrong order.
  KvGeBoundBlock2d block;
  block.setCorners(P2(4, 2), P2(1, 6));
  P2 lo, hi;
  block.cornerPoints(lo, hi);
  expectNear(lo, P2(1, 2));
  expectNear(hi, P2(4, 6));
  P2 base;
  V2 s1, s2;
  block.getBaseAndEdges(base, s1, s2);
  expectNear(base, P2(1, 2));
  expectNear(s1, V2(3, 0));
  expectNear(s2, V2(0, 4));
  EXPECT_TRUE(block.isAxisAligned());
  block.enlargeBy(0.5);
  block.cornerPoints(lo, hi);
  expectNear(lo, P2(0.5, 1.5));
  expectNear(hi, P2(4.5, 6.5));
  // A turned parallelogram is no box until asked to become one.
  KvGeBoundBlock2d turned(P2(0, 0), V2(1, 1), V2(-1, 1));
  EXPECT_FALSE(turned.isAxisAligned());
  turned.setAxisAligned(true);
  EXPECT_TRUE(turned.isAxisAligned());
  turned.cornerPoints(lo, hi);
  expectNear(lo, P2(-1, 0));
  expectNear(hi, P2(1, 2));

  KvGeBoundBlock3d box(P(0, 0, 0), P(2, 4, 6));
  expectNear(box.centerPoint(), P(1, 2, 3));
  box.enlargeBy(1);
  expectNear(box.lowerCorner(), P(-1, -1, -1));
  expectNear(box.upperCorner(), P(3, 5, 7));
}

}  // namespace

}  // namespace kvgeboundblocktest
