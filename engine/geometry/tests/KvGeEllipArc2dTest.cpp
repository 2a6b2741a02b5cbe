#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc2dImpl.h"
#include "KvGeCircArc3d.h"
#include "KvGeCircArc3dImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc2dImpl.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipArc3dImpl.h"
#include "KvGeLine2d.h"
#include "KvGeLine2dImpl.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeCurveTestSupport.h"

namespace kvgeelliparc2dtest {

namespace {

using P = KvGePoint2d;
using V = KvGeVector2d;
constexpr double kPi = std::numbers::pi;
using kvgecurvetest::expectNear;
using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::rangeOf;

// An ellipse turned by 0.6 about (1, -2), radii 3 and 1.5, over [0.4, 4.9].
KvGeEllipArc2d turnedArc() {
  const V u(std::cos(0.6), std::sin(0.6));
  return KvGeEllipArc2d(P(1, -2), u, V(-u.y, u.x), 3.0, 1.5, 0.4, 4.9);
}

// The implicit equation of that ellipse: 0 on it.
double turnedImplicit(const P& p) {
  const V u(std::cos(0.6), std::sin(0.6));
  const V d = p - P(1, -2);
  const double x = d.dotProduct(u) / 3.0, y = d.dotProduct(V(-u.y, u.x)) / 1.5;
  return x * x + y * y - 1.0;
}

}  // namespace

TEST(KvGeEllipArc2d, DefaultIsTheUnitCircle) {
  const KvGeEllipArc2d arc;
  expectNear(arc.evalPoint(0.0), P(1, 0));
  expectNear(arc.evalPoint(kPi / 2), P(0, 1));
  const KvGeParamInterval range = rangeOf(arc);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 2 * kPi);
  EXPECT_TRUE(arc.isClosedLoop());
  double period = 0.0;
  EXPECT_TRUE(arc.isPeriodic(period));
  EXPECT_EQ(period, 2 * kPi);
  EXPECT_NEAR(arc.paramOf(P(0, 0)), 0.0, 0.0);
}

TEST(KvGeEllipArc2d, SettersTable) {
  KvGeEllipArc2d arc;
  arc.set(P(1, 1), V(0, 2), V(-3, 0), -2.0, 1.0);
  expectNear(arc.majorAxis(), V(0, -1));
  EXPECT_EQ(arc.majorRadius(), 2.0);
  expectNear(arc.minorAxis(), V(-1, 0));
  EXPECT_EQ(rangeOf(arc).upperBound, 2 * kPi);

  arc.redefine(P(0, 0), V(1, 0), V(0, 1), 2.0, 1.0, 3.0, 1.0);
  EXPECT_NEAR(rangeOf(arc).upperBound, 1.0 + 2 * kPi, 1e-15);

  struct Case {
    KvGeParamInterval interval;
    bool accepted;
    double lower, upper;
  };
  const Case cases[] = {
      {KvGeParamInterval(5.0, 1.0), true, 5.0, 1.0 + 2 * kPi},
      {KvGeParamInterval(0.5, 9.0), true, 0.5, 9.0},
      {KvGeParamInterval(true, 2.0), false, 3.0, 1.0 + 2 * kPi},
  };
  for (const Case& c : cases) {
    arc.redefine(P(0, 0), V(1, 0), V(0, 1), 2.0, 1.0, 3.0, 1.0);
    EXPECT_EQ(arc.setInterval(c.interval), c.accepted);
    EXPECT_NEAR(rangeOf(arc).lowerBound, c.lower, 1e-15);
    EXPECT_NEAR(rangeOf(arc).upperBound, c.upper, 1e-14);
  }
}

// From a circle: the world axes, the angles measured from the x axis, the same points at the
// same steps along the arc; the ellipse's own offset stays.
TEST(KvGeEllipArc2d, FromACircleTakesTheWorldAxes) {
  struct Case {
    double start, end;
    V ref;
    bool clockwise;
    bool reverseCircle;  // gives the circle an offset of its own
    bool reverseEllipse;  // gives the ellipse an offset of its own before the set
  };
  const Case cases[] = {
      {0.3, 2.0, V(1, 0), false, false, false},   {0.3, 2.0, V(0, 1), false, false, false},
      {-1.0, 4.0, V(-1, -2), false, false, false}, {0.5, 1.5, V(1, 1), true, false, false},
      {0.0, 2 * kPi, V(2, -1), true, false, false}, {0.2, 3.0, V(1, 2), false, true, false},
      {0.2, 3.0, V(-3, 1), true, true, true},      {1.0, 5.0, V(0, -1), false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start * 100 + c.ref.x * 10 + c.ref.y);
    KvGeCircArc2dImpl circle;
    circle.set(P(2, -1), 1.5, c.start, c.end, c.ref, c.clockwise);
    if (c.reverseCircle) circle.reverseParam();
    KvGeEllipArc2dImpl ellipse;
    if (c.reverseEllipse) ellipse.reverseParam();
    const double ownOffset = ellipse.paramToAngle();
    ellipse.set(circle);
    EXPECT_EQ(ellipse.paramToAngle(), ownOffset);
    expectNear(ellipse.majorAxis(), V(1, 0));
    expectNear(ellipse.minorAxis(), V(0, c.clockwise != c.reverseCircle ? -1 : 1));
    EXPECT_EQ(ellipse.majorRadius(), 1.5);
    EXPECT_EQ(ellipse.minorRadius(), 1.5);
    // The start angle is the polar angle of the start point, seen in the sense of the arc.
    const P start = circle.evalPoint(circle.startParam());
    const double polar = std::atan2(start.y + 1, start.x - 2);
    const double seen = c.clockwise != c.reverseCircle ? -polar : polar;
    EXPECT_NEAR(std::remainder(ellipse.startAngle() - seen, 2 * kPi), 0.0, 1e-12);
    const double span = circle.endParam() - circle.startParam();
    EXPECT_NEAR(ellipse.endParam() - ellipse.startParam(), span, 1e-12);
    for (int i = 0; i <= 16; ++i) {
      const double s = span * i / 16;
      expectNear(ellipse.evalPoint(ellipse.startParam() + s),
                 circle.evalPoint(circle.startParam() + s));
    }
  }
  // The public form builds the same.
  const KvGeCircArc2d turned(P(0, 0), 2.0, 0.5, 1.0, V(0, 1));
  const KvGeEllipArc2d fromTurned(turned);
  expectNear(fromTurned.majorAxis(), V(1, 0));
  EXPECT_NEAR(fromTurned.startAngle(), kPi / 2 + 0.5, 1e-15);
  EXPECT_NEAR(fromTurned.endAngle(), kPi / 2 + 1.0, 1e-15);
}

// The implementation answers a linear entity itself, the same points as the public form.
TEST(KvGeEllipArc2d, ImplementationMeetsALinearEntity) {
  struct Case {
    P origin;
    V direction;
    int32_t count;  // 0: no point, the answer false
    P first, second;
  };
  const Case cases[] = {
      {P(0, -5), V(0, 1), 2, P(0, 1), P(0, -1)},
      {P(2, 0), V(0, 1), 0, P(), P()},
      {P(-5, 0), V(1, 0), 2, P(-1, 0), P(1, 0)},
      {P(1, -3), V(0, 1), 1, P(1, 0), P()},  // tangent
  };
  const KvGeEllipArc2dImpl circle;
  for (const Case& c : cases) {
    const KvGeLine2dImpl line(c.origin, c.direction);
    int32_t count = -1;
    P p1, p2;
    EXPECT_EQ(circle.intersectWith(line, count, p1, p2, kvgeDefaultTolerance), c.count > 0);
    EXPECT_EQ(count, c.count) << c.origin.x;
    if (c.count >= 1) expectNear(p1, c.first, 1e-9);
    if (c.count == 2) expectNear(p2, c.second, 1e-9);
  }
}

TEST(KvGeEllipArc2d, DerivativesMatchCentralDifferences) {
  const KvGeEllipArc2d arc = turnedArc();
  const double h = 1e-4;
  for (const double t : {0.5, 1.7, 3.0, 4.8}) {
    V derivatives[3];
    P point;
    arc.evaluate(point, t, 3, derivatives);
    expectNear(point, arc.evalPoint(t), 0.0);
    const P before = arc.evalPoint(t - h), after = arc.evalPoint(t + h);
    expectNear(derivatives[0], (after - before) * (0.5 / h), 1e-7);
    expectNear(derivatives[1],
               (after.asVector() - point.asVector() * 2.0 + before.asVector()) * (1 / (h * h)),
               1e-5);
    V ahead[3], behind[3];
    P ignored;
    arc.evaluate(ignored, t + h, 3, ahead);
    arc.evaluate(ignored, t - h, 3, behind);
    expectNear(derivatives[2], (ahead[1] - behind[1]) * (0.5 / h), 1e-7);
  }
}

TEST(KvGeEllipArc2d, PointsOnTheArc) {
  const KvGeEllipArc2d arc = turnedArc();
  // A point of the arc gives its parameter back; one past an end is on within less than the
  // equal-point value of the end, not at it.
  for (const double t : {0.4, 1.0, 3.3, 4.9}) {
    double param = -1;
    EXPECT_TRUE(arc.isOn(arc.evalPoint(t), param));
    EXPECT_NEAR(param, t, 1e-12);
    EXPECT_NEAR(arc.paramOf(arc.evalPoint(t)), t, 1e-12);
  }
  V tangent[1];
  P end;
  arc.evaluate(end, 4.9, 1, tangent);
  const V out = tangent[0] * (1.0 / tangent[0].length());
  EXPECT_TRUE(arc.isOnArc(end + out * 0.5e-10));
  EXPECT_FALSE(arc.isOnArc(end + out * 2e-10));
  EXPECT_FALSE(arc.isOnArc(arc.evalPoint(5.5)));
  // A point in the gap: its angle's image nearer to the arc, clamped into a given range.
  EXPECT_NEAR(arc.paramOf(arc.evalPoint(5.0)), 5.0, 1e-12);
  EXPECT_NEAR(arc.paramOf(arc.evalPoint(0.3)), 0.3, 1e-12);
  EXPECT_NEAR(arc.paramOf(arc.evalPoint(5.0), rangeOf(arc)), 4.9, 1e-12);
  EXPECT_NEAR(arc.paramOf(arc.evalPoint(0.3), rangeOf(arc)), 0.4, 1e-12);
  EXPECT_NEAR(arc.paramOf(arc.evalPoint(2.0), KvGeParamInterval(1.0, 1.5)), 1.5, 1e-12);
}

TEST(KvGeEllipArc2d, ClosestPointBeatsDenseSampling) {
  const KvGeEllipArc2d arc = turnedArc();
  const P queries[] = {{0, 0}, {5, 5}, {1, -2}, {-4, -3}, {1.2, -1.9}, {3.5, 0.1}};
  const int n = 200000;
  for (const P& q : queries) {
    const P nearest = arc.closestPointTo(q);
    expectNear(nearest, arc.evalPoint(arc.paramOf(nearest)), 1e-12);
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i <= n; ++i)
      best = std::min(best, arc.evalPoint(0.4 + 4.5 * i / n).distanceTo(q));
    EXPECT_LE(nearest.distanceTo(q), best + 1e-12);
    EXPECT_GE(nearest.distanceTo(q), best - 3.0 * 4.5 / n);
  }
}

TEST(KvGeEllipArc2d, AreaBetweenArcAndChord) {
  const KvGeEllipArc2d arc(P(0, 0), V(1, 0), V(0, 1), 2.0, 1.0);
  double area = 0.0;
  ASSERT_TRUE(arc.areaBetween(0.0, 2 * kPi, area));
  EXPECT_NEAR(area, 2 * kPi, 1e-14);
  ASSERT_TRUE(arc.areaBetween(0.0, kPi, area));
  EXPECT_NEAR(area, kPi, 1e-14);
  area = 42.0;
  EXPECT_FALSE(arc.areaBetween(0.0, 7.0, area));
  EXPECT_EQ(area, 42.0);
  // Against the shoelace of sampled points closed by the chord, on a turned arc.
  const KvGeEllipArc2d turned = turnedArc();
  const int n = 100000;
  double shoelace = 0.0;
  P previous = turned.evalPoint(0.7);
  for (int i = 1; i <= n; ++i) {
    const P p = turned.evalPoint(0.7 + 2.9 * i / n);
    shoelace += previous.x * p.y - p.x * previous.y;
    previous = p;
  }
  const P first = turned.evalPoint(0.7);
  shoelace += previous.x * first.y - first.x * previous.y;
  ASSERT_TRUE(turned.areaBetween(0.7, 3.6, area));
  EXPECT_NEAR(area, shoelace / 2, 1e-8);
}

TEST(KvGeEllipArc2d, SplitPiecesReproduceTheArc) {
  const KvGeEllipArc2d arc = turnedArc();
  for (const double at : {0.4, 0.4 + 5e-11, 4.9 - 5e-11}) {
    KvGeCurve2d *a = reinterpret_cast<KvGeCurve2d*>(1), *b = a;
    arc.getSplitCurves(at, a, b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
  }
  // A parameter a turn away names the same point.
  for (const double at : {2.0, 2.0 + 2 * kPi, 2.0 - 4 * kPi}) {
    KvGeCurve2d *a = nullptr, *b = nullptr;
    arc.getSplitCurves(at, a, b);
    std::unique_ptr<KvGeCurve2d> first(a), second(b);
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(rangeOf(*first).lowerBound, 0.4, 1e-15);
    EXPECT_NEAR(rangeOf(*first).upperBound, 2.0, 1e-12);
    EXPECT_NEAR(rangeOf(*second).upperBound, 4.9, 1e-15);
    for (const double t : {0.5, 1.9})
      expectNear(first->evalPoint(t), arc.evalPoint(t));
    for (const double t : {2.1, 4.8})
      expectNear(second->evalPoint(t), arc.evalPoint(t));
  }
}

TEST(KvGeEllipArc2d, DegenerateTable) {
  struct Case {
    double major, minor, start, end;
    bool degenerate;
    int32_t kind;
  };
  const Case cases[] = {
      {2, 0, 0, 1, true, kLineSeg2d},  {0, 1, 0, 1, true, kLineSeg2d},
      {0, 0, 0, 1, true, kPosition2d}, {2, 1, 1, 1, true, kPosition2d},
      {2, 1, 0, 2 * kPi, false, -1},
  };
  for (const Case& c : cases) {
    const KvGeEllipArc2d arc(P(3, 3), V(1, 0), V(0, 1), c.major, c.minor, c.start, c.end);
    int32_t kind = -1;
    EXPECT_EQ(arc.isDegenerate(kind), c.degenerate);
    EXPECT_EQ(kind, c.kind);
  }
  // The circle answers the same way.
  int32_t kind = -1;
  EXPECT_TRUE(KvGeCircArc2d(P(0, 0), 0.0).isDegenerate(kind));
  EXPECT_EQ(kind, kPosition2d);
}

TEST(KvGeEllipArc2d, EmbeddedArcMatchesAtZeroHeight) {
  const KvGeEllipArc2d ellipse = turnedArc();
  const KvGeCircArc2d circle(P(-1, 4), 2.5, 0.3, 2.0, V(1, 1), true);
  for (const KvGeCurve2d* curve :
       {static_cast<const KvGeCurve2d*>(&ellipse), static_cast<const KvGeCurve2d*>(&circle)}) {
    std::unique_ptr<KvGeCurve3d> embedded(curve->makeEmbedded3dCurve());
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->kind(), curve->kind() == kCircArc2d ? kCircArc3d : kEllipArc3d);
    KvGeParamInterval range;
    embedded->getInterval(range);
    for (int i = 0; i <= 50; ++i) {
      const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 50;
      const KvGePoint3d p = embedded->evalPoint(t);
      const P q = curve->evalPoint(t);
      EXPECT_NEAR(p.x, q.x, 1e-12);
      EXPECT_NEAR(p.y, q.y, 1e-12);
      EXPECT_EQ(p.z, 0.0);
    }
  }
  // Only a circle fits a 3D circle; an ellipse does not.
  KvGeCircArc3dImpl circle3d;
  KvGeEllipArc3dImpl ellipse3d;
  KvGeEllipArc2dImpl ellipse2d;
  KvGeCircArc2dImpl circle2d;
  EXPECT_EQ(errorRaisedBy([&] { ellipse2d.convertTo3d(circle3d); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { circle2d.convertTo3d(ellipse3d); }), eOk);
}

TEST(KvGeEllipArc2d, Blocks) {
  KvGeBoundBlock2d block;
  KvGeEllipArc2d().boundingBlock(block);
  P base;
  V side1, side2;
  block.getBaseAndSides(base, side1, side2);
  expectNear(base, P(-1 - 1e-8, -1 - 1e-8), 1e-15);
  EXPECT_NEAR(side1.length(), 2 + 2e-8, 1e-15);
  EXPECT_NEAR(side2.length(), 2 + 2e-8, 1e-15);
  EXPECT_EQ(
      errorRaisedBy([&] { KvGeEllipArc2d().boundingBlock(block, KvGeParamInterval(true, 1.0)); }),
      eInfinite);
}

TEST(KvGeEllipArc2d, LineIntersectionsInTheArcsFrame) {
  int32_t count = -1;
  P p1, p2;
  ASSERT_TRUE(KvGeEllipArc2d().intersectWith(KvGeLine2d(P(0, -5), V(0, 1)), count, p1, p2));
  EXPECT_EQ(count, 2);
  expectNear(p1, P(0, 1));
  expectNear(p2, P(0, -1));
  EXPECT_FALSE(KvGeEllipArc2d().intersectWith(KvGeLine2d(P(2, 0), V(0, 1)), count, p1, p2));

  // A turned ellipse: every point found satisfies the ellipse's implicit equation and lies on
  // the line; the counts follow from where the lines run.
  const V u(std::cos(0.6), std::sin(0.6));
  const KvGeEllipArc2d full(P(1, -2), u, V(-u.y, u.x), 3.0, 1.5);
  struct Case {
    P origin;
    V direction;
    int32_t count;
  };
  const P top = P(1, -2) + V(-u.y, u.x) * 1.5;
  const Case cases[] = {
      {{1, -2}, {1, 0}, 2}, {{1, -2}, {0, 1}, 2},  {{-10, 3}, {1, 0.2}, 0},
      {top, u, 1},          {{4, 4}, {-1, -2}, 2}, {P(1, -2) + u * 3.0, V(-u.y, u.x), 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(full.intersectWith(KvGeLine2d(c.origin, c.direction), count, p1, p2), c.count > 0);
    ASSERT_EQ(count, c.count) << c.origin.x << " " << c.origin.y;
    const P found[2] = {p1, p2};
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_NEAR(turnedImplicit(found[i]), 0.0, 1e-10);
      EXPECT_NEAR((found[i] - c.origin).crossProduct(c.direction) / c.direction.length(), 0.0,
                  1e-10);
    }
  }
  // The bounded arc keeps only its own points; a segment only those within it.
  const KvGeEllipArc2d arc = turnedArc();
  ASSERT_TRUE(full.intersectWith(KvGeLine2d(P(1, -2), V(0, 1)), count, p1, p2));
  int32_t onArc = 0;
  for (const P& p : {p1, p2})
    onArc += arc.isOnArc(p) ? 1 : 0;
  int32_t arcCount = 0;
  arc.intersectWith(KvGeLine2d(P(1, -2), V(0, 1)), arcCount, p1, p2);
  EXPECT_EQ(arcCount, onArc);
  EXPECT_TRUE(full.intersectWith(KvGeLineSeg2d(P(1, -2), P(1, 10)), count, p1, p2));
  EXPECT_EQ(count, 1);
  EXPECT_GT(p1.y, -2.0);
}

TEST(KvGeEllipArc2d, TransformsKeepThePointSet) {
  KvGeEllipArc2d arc = turnedArc();
  const KvGeEllipArc2d before = arc;
  arc.transformBy(KvGeMatrix2d::uniformScaleMatrix(3.0, P(1, 1)));
  EXPECT_NEAR(arc.majorRadius(), 9.0, 1e-14);
  EXPECT_NEAR(arc.minorRadius(), 4.5, 1e-14);
  EXPECT_NEAR(arc.majorAxis().length(), 1.0, 1e-15);
  EXPECT_NEAR(arc.minorAxis().length(), 1.0, 1e-15);
  for (const double t : {0.5, 2.0, 4.0})
    expectNear(arc.evalPoint(t), P(1, 1) + (before.evalPoint(t) - P(1, 1)) * 3.0, 1e-12);

  // A mirror turns the sense and maps every point.
  KvGeEllipArc2d mirrored = before;
  const bool clockwise = mirrored.majorAxis().crossProduct(mirrored.minorAxis()) < 0;
  mirrored.transformBy(KvGeMatrix2d::mirrorMatrix(KvGeLine2d(P(0, 0), V(1, 0))));
  EXPECT_NE(mirrored.majorAxis().crossProduct(mirrored.minorAxis()) < 0, clockwise);
  for (const double t : {0.5, 2.0, 4.0}) {
    const P p = before.evalPoint(t);
    expectNear(mirrored.evalPoint(t), P(p.x, -p.y), 1e-12);
  }

  // Reversal runs the same points backwards.
  KvGeEllipArc2d reversed = before;
  reversed.reverseParam();
  const KvGeParamInterval range = rangeOf(reversed);
  EXPECT_NEAR(range.lowerBound, 0.4, 1e-15);
  EXPECT_NEAR(range.upperBound, 4.9, 1e-15);
  for (const double t : {0.4, 1.3, 4.9})
    expectNear(reversed.evalPoint(0.4 + 4.9 - t), before.evalPoint(t), 1e-12);
}

// A spatial arc in a plane parallel to XY becomes the plane arc of the same kind, point for
// point at the same parameters; one seen from below runs clockwise.
TEST(KvGeEllipArc2d, FlatSpatialArcsBecomePlaneArcs) {
  const KvGeCircArc3d up(KvGePoint3d(1, 2, 5), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 1, 0), 2.0,
                         0.5, 2.0);
  const KvGeCircArc3d down(KvGePoint3d(1, 2, 5), KvGeVector3d(0, 0, -1), KvGeVector3d(1, 1, 0), 2.0,
                           0.5, 2.0);
  const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, -3), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0),
                               3.0, 1.0, 1.0, 4.0);
  struct Case {
    const KvGeCurve3d* curve;
    int32_t kind;
    bool clockwise;
  };
  const Case cases[] = {
      {&up, kCircArc2d, false}, {&down, kCircArc2d, true}, {&ellipse, kEllipArc2d, false}};
  for (const Case& c : cases) {
    std::unique_ptr<KvGeCurve2d> flat(c.curve->convertTo2d());
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->kind(), c.kind);
    KvGeParamInterval range, flatRange;
    c.curve->getInterval(range);
    flat->getInterval(flatRange);
    EXPECT_EQ(flatRange.lowerBound, range.lowerBound);
    EXPECT_EQ(flatRange.upperBound, range.upperBound);
    for (int i = 0; i <= 20; ++i) {
      const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 20;
      const KvGePoint3d p = c.curve->evalPoint(t);
      expectNear(flat->evalPoint(t), P(p.x, p.y), 1e-12);
    }
    if (c.kind == kCircArc2d) {
      // The sense: the turn from the radius to the tangent.
      V tangent[1];
      P point;
      flat->evaluate(point, 1.0, 1, tangent);
      EXPECT_EQ((point - P(1, 2)).crossProduct(tangent[0]) < 0, c.clockwise);
    }
  }
}

TEST(KvGeEllipArc2d, NonFiniteInputsEndQuickly) {
  const KvGeEllipArc2d arc = turnedArc();
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -1e300};
  for (const double v : bad) {
    KvGeCurve2d *a = nullptr, *b = nullptr;
    arc.getSplitCurves(v, a, b);
    std::unique_ptr<KvGeCurve2d> first(a), second(b);
    EXPECT_FALSE(arc.isOnArc(P(v, 0)));
    int32_t count = 0;
    P p1, p2;
    EXPECT_FALSE(arc.intersectWith(KvGeLine2d(P(v, 1), V(1, 0)), count, p1, p2));
    // A parameter of a finite point stays within the arc whatever came before.
    EXPECT_TRUE(std::isfinite(arc.paramOf(P(1, 1))));
  }
  // A point far beyond reach still gets a point of the arc.
  EXPECT_TRUE(arc.isOnArc(arc.closestPointTo(P(-1e300, 2)), KvGeTolerance{1e-9, 1e-9}));
}

}  // namespace kvgeelliparc2dtest
