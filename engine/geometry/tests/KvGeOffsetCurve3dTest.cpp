#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurveWrappersImpl.h"
#include "KvGeEllipArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeOffsetCurve2d.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGePlane.h"
#include "KvGeScale3d.h"
#include "KvGeCurveTestSupport.h"

namespace kvgeoffsetcurve3dtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;
using kvgecurvetest::expectNear;
using kvgecurvetest::errorRaisedBy;

// The distance from a point to the curve by dense sampling over [lower, upper].
double sampledDistance(const KvGeCurve3d& curve, const P& point, double lower, double upper,
                       int n = 20000) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= n; ++i)
    best = std::min(best, curve.evalPoint(lower + (upper - lower) * i / n).distanceTo(point));
  return best;
}

KvGeNurbCurve3d planarCubic() {
  KvArray<double> knots;
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0, 2.0})
    knots.append(k);
  KvArray<P> points;
  for (const P& p : {P(0, 0, 1), P(1, 2, 1), P(3, 3, 1), P(5, 1, 1), P(6, 0, 1)})
    points.append(p);
  return KvGeNurbCurve3d(3, KvGeKnotSequence(knots, 1e-9), points, KvArray<double>(), false);
}

TEST(KvGeOffsetCurve3d, ThePlaneFormCarriesTheMatrixAndTheReversedFlag) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(4, 1, 0));
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(0.6, V(0, 0, 1), P(1, 2, 0));
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(V(3, -2, 0));
  const KvGeMatrix3d grow = KvGeMatrix3d::uniformScaleMatrix(2.0, P(-1, 0, 0));
  struct Case {
    std::vector<KvGeMatrix3d> moves;
    bool reverse;
  };
  const Case cases[] = {
      {{}, false}, {{}, true}, {{turn}, false}, {{turn, move}, true}, {{grow, turn, move}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves.size());
    KvGeOffsetCurve3d offset(segment, V(0, 0, 1), 0.5);
    // The oracle: the product of the matrices in the order they were applied.
    KvGeMatrix3d expected;
    for (const KvGeMatrix3d& m : c.moves) {
      offset.transformBy(m);
      expected = expected * m;
    }
    if (c.reverse) offset.reverseParam();
    std::unique_ptr<KvGeCurve2d> flat(offset.convertTo2d());
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->kind(), kOffsetCurve2d);
    KvGeOffsetCurve2d holder(KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0)), 1.0);
    static_cast<KvGeEntity2d&>(holder) = *flat;
    EXPECT_EQ(holder.isParamReversed(), c.reverse);
    const KvGeMatrix2d history = holder.getTransformation();
    const int rows[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(history.entry[i][j], expected.entry[rows[i]][rows[j]], 1e-12) << i << j;
  }
}

}  // namespace

TEST(KvGeOffsetCurve3d, ADefaultCurveWaitsForItsBase) {
  KvGeOffsetCurve3d offset;
  EXPECT_EQ(offset.baseCurve(), nullptr);
  const std::function<void()> calls[] = {
      [&] { (void)offset.evalPoint(0.5); },
      [&] { (void)offset.calcExtents(); },
      [&] { offset.transformBy(KvGeMatrix3d::translationMatrix(V(1, 0, 0))); },
  };
  for (const auto& call : calls) EXPECT_EQ(errorRaisedBy(call), eNullObjectPointer);
  EXPECT_EQ(offset.parameterOf(P(1, 2, 3)), 0.0);
  // Given a base, a normal and a distance it is an offset curve like any other.
  const KvGeLine3d xAxis(P(0, 0, 0), V(1, 0, 0));
  offset.setBase(xAxis).setNormal(V(0, 0, 1)).setOffset(2.0);
  for (double t : {-1.5, 0.0, 3.25}) expectNear(offset.evalPoint(t), P(t, 2, 0));
}

TEST(KvGeOffsetCurve3d, EqualityReadsTheMatrixAndTheReversedFlag) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(4, 1, 0));
  const KvGeOffsetCurve3d reference(segment, V(0, 0, 1), 0.5);
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(0.6, V(0, 0, 1), P(1, 2, 0));
  KvGeOffsetCurve3d other(reference);
  ASSERT_TRUE(other.isEqualTo(reference));
  other.setParamReversed(true);
  EXPECT_TRUE(other.isParamReversed());
  EXPECT_FALSE(other.isEqualTo(reference));
  other.setParamReversed(false);
  EXPECT_TRUE(other.isEqualTo(reference));
  other.setTransformMatrix(turn);
  EXPECT_TRUE(other.transformMatrix().isEqualTo(turn, 0.0));
  EXPECT_FALSE(other.isEqualTo(reference));
  // Only the stored history differs: the points are the same.
  for (double t : {0.0, 0.5, 1.0}) expectNear(other.evalPoint(t), reference.evalPoint(t));
  other.setTransformMatrix(KvGeMatrix3d());
  EXPECT_TRUE(other.isEqualTo(reference));
}

TEST(KvGeOffsetCurve3d, LineAndCircleCases) {
  const KvGeLine3d xAxis(P(0, 0, 0), V(1, 0, 0));
  for (const double d : {2.0, -2.0}) {
    const KvGeOffsetCurve3d offset(xAxis, V(0, 0, 5), d);
    for (const double t : {-3.0, 0.0, 1.5}) {
      V derivative[1];
      expectNear(offset.evaluate(t, 1, derivative), P(t, d, 0));
      expectNear(derivative[0], V(1, 0, 0), 1e-15);
    }
  }
  // Counter-clockwise unit circle: the offset lies to the left of the travel, inwards.
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeOffsetCurve3d inner(circle, V(0, 0, 1), 0.5);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(inner.evalPoint(2 * kPi * i / 16).distanceTo(P(0, 0, 0)), 0.5, 1e-14);
  const KvGeExtents3d box = inner.calcExtents();
  expectNear(box.minPoint, P(-1.5, -1.5, -0.5));
  expectNear(box.maxPoint, P(1.5, 1.5, 0.5));
}

TEST(KvGeOffsetCurve3d, EveryPointAtTheDistanceAndExactDerivatives) {
  const KvGeEllipArc3d ellipse(P(1, 2, 3), V(1, 1, 0), V(-1, 1, 0), 4.0, 2.5, 0.2, 5.0);
  const KvGeNurbCurve3d cubic = planarCubic();
  const KvGeCircArc3d tilted(P(0, 0, 0), V(1, 2, 3), 3.0);
  struct Case {
    const KvGeCurve3d* base;
    V normal;
    double distance, lower, upper;
  };
  const Case cases[] = {
      {&ellipse, V(0, 0, 1), 0.7, 0.2, 5.0},
      {&ellipse, V(0, 0, -1), 0.7, 0.2, 5.0},
      {&cubic, V(0, 0, 1), -0.3, 0.0, 2.0},
      {&tilted, V(1, 2, 3), 1.2, 0.0, 2 * kPi},
  };
  for (const Case& c : cases) {
    const KvGeOffsetCurve3d offset(*c.base, c.normal, c.distance);
    const double h = 1e-4;
    for (int i = 1; i < 10; ++i) {
      const double t = c.lower + (c.upper - c.lower) * i / 10;
      const P p = offset.evalPoint(t);
      // At the distance from the base curve, in the base curve's plane here.
      EXPECT_NEAR(sampledDistance(*c.base, p, c.lower, c.upper), std::fabs(c.distance), 1e-6);
      V d[3], ahead[3], behind[3];
      offset.evaluate(t, 3, d);
      offset.evaluate(t + h, 3, ahead);
      offset.evaluate(t - h, 3, behind);
      expectNear(d[0], (offset.evalPoint(t + h) - offset.evalPoint(t - h)) * (0.5 / h), 1e-6);
      expectNear(d[1], (ahead[0] - behind[0]) * (0.5 / h), 1e-6);
      expectNear(d[2], (ahead[1] - behind[1]) * (0.5 / h), 1e-6);
    }
  }
}

TEST(KvGeOffsetCurve3d, EvaluationLimits) {
  const KvGeNurbCurve3d cubic = planarCubic();
  // Offset 0 answers as the base curve, for any count.
  const KvGeOffsetCurve3d zero(cubic, V(0, 0, 1), 0.0);
  KvArray<V> mine, base;
  expectNear(zero.evaluate(0.7, 4, mine), cubic.evaluate(0.7, 4, base), 0.0);
  ASSERT_EQ(mine.length(), base.length());
  for (int32_t k = 0; k < mine.length(); ++k)
    expectNear(mine[k], base[k], 0.0);
  // The public curves ask for three derivatives at most; a fourth is refused below them.
  const KvGeOffsetCurve3dImpl offset(cubic, V(0, 0, 1), 1.0, true);
  V four[5];
  EXPECT_EQ(errorRaisedBy([&] { offset.evaluate(0.7, 4, four); }), eNotImplementedYet);
  // A base that does not move has no offset direction.
  const KvGeLineSeg3d still(P(1, 1, 1), P(1, 1, 1));
  const KvGeOffsetCurve3d stuck(still, V(0, 0, 1), 1.0);
  EXPECT_EQ(errorRaisedBy([&] { stuck.evalPoint(0.5); }), eInvalidCurve);
  EXPECT_EQ(errorRaisedBy([&] { KvGeOffsetCurve3d(cubic, V(0, 0, 0), 1.0); }), eInvalidInput);
}

TEST(KvGeOffsetCurve3d, TransformsMoveThePointsWithTheMatrix) {
  const KvGeNurbCurve3d cubic = planarCubic();
  const KvGeOffsetCurve3d original(cubic, V(0, 0, 1), 0.4, false);
  struct Case {
    const char* name;
    KvGeMatrix3d matrix;
  };
  const Case cases[] = {
      {"scale", KvGeMatrix3d::uniformScaleMatrix(3.0, P(1, 1, 1))},
      {"rotation", KvGeMatrix3d::rotationMatrix(0.8, V(1, 1, 0), P(0, 2, 0))},
      {"mirror", KvGeMatrix3d::mirrorMatrix(KvGePlane(P(0, 0, 0), V(0, 1, 0)))},
      {"point mirror", KvGeMatrix3d::mirrorAboutPointMatrix(P(2, 0, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeOffsetCurve3d moved(original);
    moved.transformBy(c.matrix);
    for (const double t : {0.1, 0.9, 1.6}) {
      P expected = original.evalPoint(t);
      expected.applyMatrix(c.matrix);
      expectNear(moved.evalPoint(t), expected, 1e-11);
    }
  }
  // The caller's base curve stays where it was.
  expectNear(cubic.evalPoint(0.5), planarCubic().evalPoint(0.5), 0.0);
  // A non-uniform scale would bend the offset: refused, nothing changed.
  KvGeOffsetCurve3d sheared(original);
  EXPECT_EQ(
      errorRaisedBy([&] { sheared.transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1))); }),
      eNotApplicable);
  EXPECT_TRUE(sheared.isEqualTo(original));
  EXPECT_EQ(sheared.offsetDistance(), 0.4);
}

TEST(KvGeOffsetCurve3d, ReversalKeepsThePoints) {
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 2.0, 0.0, 4.0);
  KvGeOffsetCurve3d offset(ellipse, V(0, 0, 1), 0.5, false);
  const KvGeOffsetCurve3d before(offset);
  offset.reverseParam();
  EXPECT_TRUE(offset.isParamReversed());
  KvGeParamInterval range;
  offset.getInterval(range);
  // Every point of the reversed curve is a point of the former one.
  for (int i = 0; i <= 8; ++i) {
    const P p = offset.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 8);
    EXPECT_NEAR(sampledDistance(before, p, 0.0, 4.0), 0.0, 1e-6);
  }
  EXPECT_EQ(ellipse.startAngle(), 0.0);
}

TEST(KvGeOffsetCurve3d, SplitPiecesOwnTheirBase) {
  auto base = std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), 2.0);
  const KvGeOffsetCurve3d offset(*base, V(0, 0, 1), 0.5, false);
  KvGeCurve3d *a = nullptr, *b = nullptr;
  offset.getSplitCurves(7.0, a, b);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  offset.getSplitCurves(2.0, a, b);
  std::unique_ptr<KvGeCurve3d> first(a), second(b);
  ASSERT_TRUE(first && second);
  const P expected1 = offset.evalPoint(1.0), expected2 = offset.evalPoint(3.0);
  // The pieces outlive the caller's base curve.
  base.reset();
  KvGeParamInterval r1, r2;
  first->getInterval(r1);
  second->getInterval(r2);
  EXPECT_EQ(r1.lowerBound, 0.0);
  EXPECT_EQ(r1.upperBound, 2.0);
  EXPECT_EQ(r2.lowerBound, 2.0);
  EXPECT_EQ(r2.upperBound, 2 * kPi);
  expectNear(first->evalPoint(1.0), expected1);
  expectNear(second->evalPoint(3.0), expected2);
}

TEST(KvGeOffsetCurve3d, NormalIsUsedAsStored) {
  const KvGeLine3d xAxis(P(0, 0, 0), V(1, 0, 0));
  KvGeOffsetCurve3d offset(xAxis, V(0, 0, 1), 1.0);
  offset.setNormal(V(0, 0, 2));
  expectNear(offset.offsetNormal(), V(0, 0, 2), 0.0);
  expectNear(offset.evalPoint(3.0), P(3, 2, 0));
}

TEST(KvGeOffsetCurve3d, FlatOffsetsBecomePlaneOffsets) {
  const KvGeEllipArc3d ellipse(P(1, 2, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 2.0, 0.5, 4.0);
  for (const V normal : {V(0, 0, 1), V(0, 0, -2)}) {
    const KvGeOffsetCurve3d offset(ellipse, normal, 0.7);
    std::unique_ptr<KvGeCurve2d> flat(offset.convertTo2d());
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->kind(), kOffsetCurve2d);
    for (const double t : {0.5, 1.7, 3.2, 4.0}) {
      const P p = offset.evalPoint(t);
      const KvGePoint2d q = flat->evalPoint(t);
      EXPECT_NEAR(q.x, p.x, 1e-12);
      EXPECT_NEAR(q.y, p.y, 1e-12);
    }
  }
}

}  // namespace kvgeoffsetcurve3dtest
