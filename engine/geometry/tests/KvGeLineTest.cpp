#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeErrorRecorder.h"
#include "KvGeHeapPool.h"
#include "KvGeLine2d.h"
#include "KvGeLine2dImpl.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvTestSupport.h"

namespace kvgelinetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;

void expectNear(const P& actual, const P& expected, double tol = 1e-14) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

void expectNear(const P2& actual, const P2& expected, double tol = 1e-14) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

// Expose the implementation object, to show which assignments keep it.
class ProbeLine3d : public KvGeLine3d {
 public:
  using KvGeLine3d::KvGeLine3d;
  using KvGeLine3d::operator=;
  const void* implAddress() const { return impl(); }
};

class ProbeLine2d : public KvGeLine2d {
 public:
  using KvGeLine2d::KvGeLine2d;
  using KvGeLine2d::operator=;
  const void* implAddress() const { return impl(); }
};

TEST(KvGeLine3d, ConstantAxes) {
  struct Case {
    const KvGeLine3d& line;
    V direction;
  };
  const Case cases[] = {
      {KvGeLine3d::worldXAxis, {1, 0, 0}},
      {KvGeLine3d::worldYAxis, {0, 1, 0}},
      {KvGeLine3d::worldZAxis, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line.kind(), kLine3d);
    EXPECT_TRUE(c.line.isOfKind(kLinearEnt3d));
    EXPECT_TRUE(c.line.isOfKind(kCurve3d));
    EXPECT_FALSE(c.line.isOfKind(kLine2d));
    EXPECT_EQ(c.line.originPoint(), P::kOrigin);
    EXPECT_TRUE(c.line.unitDirection().equalsComponentwise(c.direction, 1e-15));
    EXPECT_TRUE(c.line.isOn(P::kOrigin + c.direction * -42.0));
  }
}

TEST(KvGeLine2d, ConstantAxes) {
  EXPECT_EQ(KvGeLine2d::worldXAxis.kind(), kLine2d);
  EXPECT_EQ(KvGeLine2d::worldYAxis.kind(), kLine2d);
  EXPECT_TRUE(KvGeLine2d::worldYAxis.isOfKind(kLinearEnt2d));
  EXPECT_TRUE(KvGeLine2d::worldYAxis.isOfKind(kCurve2d));
  EXPECT_FALSE(KvGeLine2d::worldYAxis.isOfKind(kLine3d));
  EXPECT_EQ(KvGeLine2d::worldXAxis.originPoint(), P2(0, 0));
  EXPECT_EQ(KvGeLine2d::worldXAxis.unitDirection().x, 1.0);
  EXPECT_EQ(KvGeLine2d::worldYAxis.unitDirection().y, 1.0);
  EXPECT_EQ(KvGeLine2d::worldYAxis.unitDirection().x, 0.0);
}

TEST(KvGeLine3d, ConstantsLeaveThePoolAlone) {
  KvGeHeapPool* pool = KvGePooled<KvGeLine3dImpl>::pool();
  const int32_t used = pool->usedCount();
  {
    const KvGeLine3d copy(KvGeLine3d::worldYAxis);
    EXPECT_EQ(pool->usedCount(), used + 1);
    EXPECT_TRUE(copy.isEqualTo(KvGeLine3d::worldYAxis));
  }
  EXPECT_EQ(pool->usedCount(), used);
}

TEST(KvGeLine3d, ConstructorsAndRedefine) {
  const KvGeLine3d byDefault;
  EXPECT_EQ(byDefault.originPoint(), P::kOrigin);
  EXPECT_TRUE(byDefault.unitDirection().equalsComponentwise(V(1, 0, 0), 1e-15));
  const KvGeLine3d byVector(P{1, 2, 3}, V{0, 0, -4});
  EXPECT_EQ(byVector.originPoint(), P(1, 2, 3));
  EXPECT_TRUE(byVector.unitDirection().equalsComponentwise(V(0, 0, -1), 1e-15));
  const KvGeLine3d byPoints(P{1, 1, 1}, P{1, 4, 5});
  EXPECT_EQ(byPoints.originPoint(), P(1, 1, 1));
  EXPECT_TRUE(byPoints.unitDirection().equalsComponentwise(V(0, 0.6, 0.8), 1e-15));
  const KvGeLine3d fromLinear(static_cast<const KvGeLinearEnt3d&>(byPoints));
  EXPECT_EQ(fromLinear.kind(), kLine3d);
  EXPECT_TRUE(fromLinear.isEqualTo(byPoints));
  KvGeLine3d line;
  EXPECT_EQ(&line.redefine(P{0, 0, 1}, P{2, 0, 1}), &line);
  EXPECT_EQ(line.originPoint(), P(0, 0, 1));
  EXPECT_TRUE(line.unitDirection().equalsComponentwise(V(1, 0, 0), 1e-15));
  // A zero direction has no unit vector: it comes back as stored, without an error.
  line.redefine(P{1, 1, 1}, P{1, 1, 1});
  V unit(1, 1, 1);
  EXPECT_EQ(errorRaisedBy([&] { unit = line.unitDirection(); }), eOk);
  EXPECT_EQ(unit.lengthSqrd(), 0.0);
}

TEST(KvGeLine3d, KindMatchedAssignmentKeepsTheImplementationObject) {
  ProbeLine3d line(P{1, 2, 3}, V{0, 1, 0});
  const void* before = line.implAddress();
  const KvGeLine3d other(P{5, 5, 5}, V{0, 0, 2});
  line = other;
  EXPECT_EQ(line.implAddress(), before);
  EXPECT_EQ(line.originPoint(), P(5, 5, 5));
  EXPECT_TRUE(line.unitDirection().equalsComponentwise(V(0, 0, 1), 1e-15));
  line = KvGeLine3d::worldXAxis;
  EXPECT_EQ(line.implAddress(), before);
  EXPECT_EQ(line.originPoint(), P::kOrigin);
  EXPECT_TRUE(line.unitDirection().equalsComponentwise(V(1, 0, 0), 1e-15));
  static_cast<KvGeEntity3d&>(line) = other;
  EXPECT_NE(line.implAddress(), before);
  EXPECT_TRUE(line.isEqualTo(other));
  // A line holding a plane's implementation refuses the line's methods.
  static_cast<KvGeEntity3d&>(line) = KvGePlane::worldXYPlane;
  EXPECT_EQ(errorRaisedBy([&] { line.originPoint(); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { KvGeLine3d copy(line); }), eNotThatKindOfClass);
  line = other;  // generic again: the kinds differ
  EXPECT_EQ(line.kind(), kLine3d);
  EXPECT_TRUE(line.isEqualTo(other));
}

TEST(KvGeLine2d, KindMatchedAssignmentKeepsTheImplementationObject) {
  ProbeLine2d line(P2{1, 2}, V2{0, 1});
  const void* before = line.implAddress();
  const KvGeLine2d other(P2{5, 5}, P2{5, 7});
  line = other;
  EXPECT_EQ(line.implAddress(), before);
  EXPECT_EQ(line.originPoint(), P2(5, 5));
  EXPECT_EQ(line.unitDirection().y, 1.0);
  line = KvGeLine2d::worldXAxis;
  EXPECT_EQ(line.implAddress(), before);
  EXPECT_EQ(line.unitDirection().x, 1.0);
  static_cast<KvGeEntity2d&>(line) = other;
  EXPECT_NE(line.implAddress(), before);
  EXPECT_TRUE(line.isEqualTo(other));
}

TEST(KvGeLine3d, EqualityParallelismAndIntersection) {
  const KvGeLine3d base(P{0, 0, 0}, V{1, 1, 0});
  struct Case {
    KvGeLine3d other;
    bool parallel, equal, meets;
    P point;
  };
  const Case cases[] = {
      {KvGeLine3d(P{3, 3, 0}, V{-2, -2, 0}), true, true, false, {}},
      {KvGeLine3d(P{3, 3, 1}, V{1, 1, 0}), true, false, false, {}},
      {KvGeLine3d(P{2, 0, 0}, V{0, 1, 0}), false, false, true, {2, 2, 0}},
      {KvGeLine3d(P{1, 1, 5}, V{0, 0, 1}), false, false, true, {1, 1, 0}},
      {KvGeLine3d(P{2, 0, 1}, V{0, 1, 0}), false, false, false, {}},  // skew
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base.isParallelToLinear(c.other), c.parallel);
    EXPECT_EQ(base.isEqualTo(c.other), c.equal);
    P point(-9, -9, -9);
    EXPECT_EQ(base.intersectWith(c.other, point), c.meets);
    expectNear(point, c.meets ? c.point : P(-9, -9, -9));
  }
  // Within a looser point tolerance skew lines close enough meet, halfway between them.
  P point;
  EXPECT_TRUE(base.intersectWith(KvGeLine3d(P{2, 0, 0.01}, V{0, 1, 0}), point, {1e-10, 0.02}));
  expectNear(point, {2, 2, 0.005});
}

TEST(KvGeLine3d, GetLineAndTransformations) {
  KvGeLine3d target;
  const KvGeLine3d source(P{1, 2, 3}, V{0, 0, 5});
  EXPECT_EQ(&source.getLine(target), &target);
  EXPECT_EQ(target.originPoint(), P(1, 2, 3));
  EXPECT_TRUE(target.unitDirection().equalsComponentwise(V(0, 0, 1), 1e-15));

  KvGeLine3d line(P{1, 0, 0}, V{0, 1, 0});
  EXPECT_EQ(&line.moveBy({0, 0, 2}), &line);
  EXPECT_EQ(line.originPoint(), P(1, 0, 2));
  line.rotateAbout(std::numbers::pi / 2, {0, 0, 1});
  expectNear(line.originPoint(), {0, 1, 2});
  expectNear(P::kOrigin + line.unitDirection(), {-1, 0, 0});
  line.reflect(KvGePlane::worldXYPlane);
  expectNear(line.originPoint(), {0, 1, -2});
  line.scaleAroundPoint(3, {0, 0, 0});
  expectNear(line.originPoint(), {0, 3, -6});
  EXPECT_TRUE(line.isOn({7, 3, -6}));
  EXPECT_FALSE(line.isOn({7, 3, -5.999}));
  const std::unique_ptr<KvGeEntity3d> copy = line.copy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->kind(), kLine3d);
  EXPECT_TRUE(copy->isEqualTo(line));
  EXPECT_FALSE(*copy != line);
}

TEST(KvGeLine2d, ConstructorsAndSetters) {
  const KvGeLine2d byDefault;
  EXPECT_EQ(byDefault.originPoint(), P2(0, 0));
  EXPECT_EQ(byDefault.unitDirection().x, 1.0);
  const KvGeLine2d byPoints(P2{1, 1}, P2{4, 5});
  EXPECT_EQ(byPoints.originPoint(), P2(1, 1));
  EXPECT_NEAR(byPoints.unitDirection().x, 0.6, 1e-15);
  EXPECT_NEAR(byPoints.unitDirection().y, 0.8, 1e-15);
  KvGeLine2d line;
  EXPECT_EQ(&line.set(P2{2, 3}, V2{0, -2}), &line);
  EXPECT_EQ(line.originPoint(), P2(2, 3));
  EXPECT_EQ(line.unitDirection().y, -1.0);
  EXPECT_EQ(&line.set(P2{0, 0}, P2{0, 0}), &line);
  V2 unit(1, 1);
  EXPECT_EQ(errorRaisedBy([&] { unit = line.unitDirection(); }), eOk);
  EXPECT_EQ(unit.x, 0.0);
  EXPECT_EQ(unit.y, 0.0);
}

TEST(KvGeLine2d, IntersectionParallelismAndPerpendicular) {
  const KvGeLine2d base(P2{0, 1}, V2{2, 0});
  struct Case {
    KvGeLine2d other;
    bool parallel;
    bool meets;
    P2 point;
  };
  const Case cases[] = {
      {KvGeLine2d(P2{5, 3}, V2{0, 1}), false, true, {5, 1}},
      {KvGeLine2d(P2{0, 0}, V2{1, 1}), false, true, {1, 1}},
      {KvGeLine2d(P2{0, 7}, V2{-3, 0}), true, false, {}},
      {KvGeLine2d(P2{4, 1}, V2{1, 0}), true, false, {}},
      {KvGeLine2d(P2{0, 0}, V2{1, 1e-12}), true, false, {}},  // within the vector tolerance
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base.isParallelToLinear(c.other), c.parallel);
    P2 point(-9, -9);
    EXPECT_EQ(base.intersectWith(c.other, point), c.meets);
    expectNear(point, c.meets ? c.point : P2(-9, -9));
  }
  // A looser tolerance value makes nearly parallel directions parallel.
  EXPECT_FALSE(base.isParallelToLinear(KvGeLine2d(P2{0, 0}, V2{1, 0.01})));
  EXPECT_TRUE(base.isParallelToLinear(KvGeLine2d(P2{0, 0}, V2{1, 0.01}), 0.02));

  KvGeLine2d perpendicular;
  EXPECT_EQ(&KvGeLine2d(P2{0, 0}, V2{3, 4}).perpendicularLineAt({1, 1}, perpendicular),
            &perpendicular);
  EXPECT_EQ(perpendicular.originPoint(), P2(1, 1));
  EXPECT_NEAR(perpendicular.unitDirection().x, 0.8, 1e-15);
  EXPECT_NEAR(perpendicular.unitDirection().y, -0.6, 1e-15);
}

TEST(KvGeLine2d, TransformationsThroughTheBase) {
  KvGeLine2d line(P2{1, 0}, V2{0, 1});
  EXPECT_EQ(&line.moveBy({1, 1}), &line);
  EXPECT_EQ(line.originPoint(), P2(2, 1));
  line.rotateAroundPoint(std::numbers::pi, {0, 0});
  expectNear(line.originPoint(), {-2, -1});
  line.reflect(KvGeLine2d::worldYAxis);
  expectNear(line.originPoint(), {2, -1});
  line.scaleAroundPoint(2, {0, 0});
  expectNear(line.originPoint(), {4, -2});
  EXPECT_TRUE(line.isOn({4, 100}));
  EXPECT_FALSE(line.isOn({4.001, 100}));
  const std::unique_ptr<KvGeEntity2d> copy = line.copy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->kind(), kLine2d);
  EXPECT_TRUE(copy->isEqualTo(KvGeLine2d(P2{4, 7}, V2{0, -3})));
}

}  // namespace

}  // namespace kvgelinetest
