#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine2d.h"
#include "KvGeLine3dImpl.h"
#include "KvGePolyline2dImpl.h"
#include "KvGePolyline3dImpl.h"
#include "KvGeErrorRecorder.h"
#include "KvGeMatrix2d.h"
#include "KvGeOffsetCurve2d.h"
#include "KvGePolyline2d.h"
#include "KvGeVertexChain2d.h"

namespace kvgesegmentchain2dtest {

namespace {

using P = KvGePoint2d;
constexpr double kPi = std::numbers::pi;

KvArray<P> points(std::initializer_list<P> list) {
  KvArray<P> result;
  for (const P& p : list)
    result.pushBack(p);
  return result;
}

KvArray<double> values(std::initializer_list<double> list) {
  KvArray<double> result;
  for (double v : list)
    result.pushBack(v);
  return result;
}

void expectNear(const P& a, const P& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

KvResult errorRaisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

KvGeSegmentChain2d makeChain(std::initializer_list<P> vertices, std::initializer_list<double> bulges,
                             bool closed) {
  KvGeSegmentChain2d chain;
  chain.vertices() = points(vertices);
  chain.bulges() = values(bulges);
  chain.setClosed(closed);
  return chain;
}

// The shoelace area of points sampled by evaluation: independent of the chain's arc formulas.
double sampledArea(const KvGeCurve2d& curve, int count) {
  KvGeParamInterval range;
  curve.getInterval(range);
  double area = 0.0;
  P previous = curve.evalPoint(range.lowerBound);
  for (int i = 1; i <= count; ++i) {
    const P p = curve.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / count);
    area += previous.x * p.y - p.x * previous.y;
    previous = p;
  }
  return area / 2.0;
}

// --- the bulge form --------------------------------------------------------------------------

// The arc from (1, 0) to (-1, 0): sweep 4 atan|b| and sagitta |b| times the half chord, on the
// right of the direction of travel for a counter-clockwise arc.
TEST(KvGeBulgeArc2d, BulgeTable) {
  struct Case {
    double value;
    bool isHeight;
    double bulge;  // the bulge the case stands for
  };
  const Case cases[] = {{1, false, 1},   {-1, false, -1}, {std::tan(kPi / 8), false, std::tan(kPi / 8)},
                        {-0.25, false, -0.25}, {0.5, true, 0.5}, {3, false, 3}};
  const P a(1, 0), b(-1, 0);
  for (const Case& c : cases) {
    const KvGeCircArc2d arc(a, b, c.value, c.isHeight);
    const double sweep = 4 * std::atan(std::fabs(c.bulge));
    const double radius = 1.0 / std::sin(sweep / 2);
    EXPECT_NEAR(arc.radius(), radius, 1e-13);
    EXPECT_NEAR(arc.endAngle() - arc.startAngle(), sweep, 1e-13);
    EXPECT_EQ(arc.isClockwise(), c.bulge < 0);
    P start, end;
    expectNear(arc.pointAtStart(start), a, 1e-13);
    expectNear(arc.pointAtEnd(end), b, 1e-13);
    // The middle of the arc: the chord's middle moved by the sagitta |b| (the half chord is 1)
    // to the right of the direction of travel for b > 0 (travel -x: up).
    KvGeParamInterval range;
    arc.getInterval(range);
    expectNear(arc.evalPoint((range.lowerBound + range.upperBound) / 2), P(0, c.bulge), 1e-12);
    // A quarter bulge tan(pi/8) is a quarter circle.
    if (c.bulge == std::tan(kPi / 8)) EXPECT_NEAR(sweep, kPi / 2, 1e-15);
  }
  for (double tiny : {0.0, 1e-10, -1e-11}) {
    EXPECT_EQ(errorRaisedBy([&] { KvGeCircArc2d(a, b, tiny); }), eInvalidInput) << tiny;
  }
  EXPECT_EQ(errorRaisedBy([&] { KvGeCircArc2d(a, a, 1.0); }), eInvalidInput);
}

// --- vertex-chain routines -------------------------------------------------------------------

TEST(KvGeVertexChain2d, PolygonAreaTable) {
  struct Case {
    KvArray<P> vertices;
    KvArray<double> bulges;
    double area;
  };
  const Case cases[] = {
      {points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), {}, 1.0},
      {points({{0, 1}, {1, 1}, {1, 0}, {0, 0}}), {}, -1.0},
      {points({{0, 0}, {2, 0}}), values({1, 1}), kPi},     // two half discs: a circle of radius 1
      {points({{0, 0}, {2, 0}}), values({-1, -1}), -kPi},  // the same circle clockwise
      // The unit square with a half disc of radius 0.5 on its bottom edge (below: outside).
      {points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), values({1}), 1.0 + kPi / 8},
      // A stray bulge on a zero-length edge and a missing bulge are straight.
      {points({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}), values({0, 0.7}), 1.0},
      {points({{0, 0}}), {}, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(kvgePolygonArea2d(c.vertices, c.bulges), c.area, 1e-14);
}

TEST(KvGeVertexChain2d, CumulativeLengthsAndExtraction) {
  KvArray<double> lengths;
  kvgeCumulativeLengths2d(points({{0, 0}, {3, 4}, {3, 4}}), {}, lengths);
  ASSERT_EQ(lengths.length(), 2);
  EXPECT_EQ(lengths[0], 5.0);
  EXPECT_EQ(lengths[1], 5.0);
  kvgeCumulativeLengths2d(points({{0, 0}, {2, 0}, {2, 3}}), values({1}), lengths);
  EXPECT_NEAR(lengths[0], kPi, 1e-15);
  EXPECT_NEAR(lengths[1], kPi + 3, 1e-15);

  const KvArray<P> line = points({{0, 0}, {10, 0}});
  KvArray<P> piece;
  KvArray<double> pieceBulges = values({42});
  ASSERT_TRUE(kvgeExtractSubChain2d(line, {}, 1, 4, piece, pieceBulges));
  ASSERT_EQ(piece.length(), 2);
  expectNear(piece[0], P(1, 0), 0);
  expectNear(piece[1], P(4, 0), 0);
  EXPECT_EQ(pieceBulges.length(), 1);  // untouched
  EXPECT_FALSE(kvgeExtractSubChain2d(line, {}, 10, 12, piece, pieceBulges));
  EXPECT_FALSE(kvgeExtractSubChain2d(line, {}, 3, 2, piece, pieceBulges));
  EXPECT_FALSE(kvgeExtractSubChain2d(line, {}, -1, 2, piece, pieceBulges));
  ASSERT_TRUE(kvgeExtractSubChain2d(line, {}, 6, 99, piece, pieceBulges));
  expectNear(piece[1], P(10, 0), 0);

  // A quarter of the half circle below (0,0)-(2,0), from length pi/4 to pi/2: a piece of sweep
  // pi/4 whose area with its chord follows the circle's.
  const KvArray<P> half = points({{0, 0}, {2, 0}});
  ASSERT_TRUE(kvgeExtractSubChain2d(half, values({1}), kPi / 4, kPi / 2, piece, pieceBulges));
  expectNear(piece[0], P(1 - std::cos(kPi / 4), -std::sin(kPi / 4)), 1e-15);
  expectNear(piece[1], P(1, -1), 1e-15);
  ASSERT_EQ(pieceBulges.length(), 2);
  EXPECT_NEAR(pieceBulges[0], std::tan(kPi / 16), 1e-15);
  const double cap = 0.5 * (kPi / 4 - std::sin(kPi / 4));
  EXPECT_NEAR(kvgePolygonArea2d(piece, pieceBulges), cap, 1e-15);
}

// --- polyline ----------------------------------------------------------------------------------

TEST(KvGePolyline2d, KnotsAndEvaluationSkipTheZeroLengthSegment) {
  const KvGePolyline2d polyline(points({{0, 0}, {3, 4}, {3, 4}, {6, 8}}));
  ASSERT_EQ(polyline.numKnots(), 4);
  const double knots[] = {0, 5, 5, 10};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(polyline.knotAt(i), knots[i]);
  struct Case {
    double t;
    P point;
    int32_t segment;
  };
  const Case cases[] = {{2.5, {1.5, 2}, 0}, {5, {3, 4}, 2}, {7.5, {4.5, 6}, 2},
                        {-1, {-0.6, -0.8}, 0}, {10, {6, 8}, 2}, {11, {6.6, 8.8}, 2}};
  for (const Case& c : cases) {
    int32_t segment = -1;
    expectNear(polyline.evalPointAndSegment(c.t, segment), c.point, 1e-15);
    EXPECT_EQ(segment, c.segment) << c.t;
  }
  KvGeVector2d derivative[1];
  KvGePoint2d point;
  polyline.evaluate(point, 7.5, 1, derivative);
  EXPECT_NEAR(derivative[0].x, 0.6, 1e-15);
  EXPECT_NEAR(derivative[0].y, 0.8, 1e-15);
  const KvGePolyline2d single(points({{1, 1}}));
  EXPECT_EQ(errorRaisedBy([&] { (void)single.evalPoint(-1); }), eInvalidInput);
}

TEST(KvGePolyline2d, ParametersOfPoints) {
  // Equally near to the first and the last segment: the earlier one wins.
  const KvGePolyline2d corner(points({{0, 0}, {2, 0}, {2, 2}}));
  EXPECT_NEAR(corner.paramOf(P(1, -1)), 1.0, 1e-15);
  EXPECT_NEAR(corner.paramOf(P(3, 1)), 3.0, 1e-15);
  // Equidistant from (2, 0) on both segments.
  EXPECT_NEAR(corner.paramOf(P(3, -1)), 2.0, 1e-15);
  // The nearest segment has no length: its start parameter, not a division by zero.
  const KvGePolyline2d repeated(points({{0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(repeated.paramOf(P(5, 5)), 0.0);
  // Round trip of parameter and point on a longer polyline.
  const KvGePolyline2d zigzag(points({{0, 0}, {1, 1}, {2, 0}, {4, 3}}));
  for (double t = 0; t <= zigzag.endParam(); t += 0.37)
    EXPECT_NEAR(zigzag.paramOf(zigzag.evalPoint(t)), t, 1e-12) << t;
}

TEST(KvGePolyline2d, ReversalAndIndexErrors) {
  KvGePolyline2d polyline(points({{0, 0}, {3, 4}, {3, 10}, {4, 10}}));
  const KvGePolyline2d original(polyline);
  polyline.reverseParam();
  EXPECT_EQ(polyline.knotAt(1), 1.0);  // 0 + 12 - 11
  expectNear(polyline.evalPoint(0), P(4, 10), 0);
  polyline.reverseParam();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(polyline.knotAt(i), original.knotAt(i));
    expectNear(polyline.fitPointAt(i), original.fitPointAt(i), 0);
  }
  EXPECT_EQ(errorRaisedBy([&] { polyline.setFitPointAt(-1, P(0, 0)); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { (void)polyline.fitPointAt(-1); }), eInvalidIndex);
  double period = 0;
  const KvGePolyline2d square(points({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  EXPECT_FALSE(square.isPeriodic(period));
  double area = 0;
  EXPECT_TRUE(square.areaBetween(0, 0, area));
  EXPECT_EQ(area, 1.0);
  // A closed polyline sampled whole ends on its first point.
  KvArray<P> samples;
  square.samplePointsBetween(0, 4, 1e-3, samples);
  ASSERT_GE(samples.length(), 5);
  EXPECT_EQ(samples.last(), samples.first());
}

// The end points are the first and the last vertex whatever the interval says.
TEST(KvGePolyline2d, EndPointsAreTheEndVertices) {
  struct Case {
    KvGeParamInterval interval;  // set over the chord-length one
    bool setIt;
  };
  const Case cases[] = {{{}, false}, {KvGeParamInterval(1.0, 2.0), true},
                        {KvGeParamInterval(-3.0, 30.0), true}};
  for (const Case& c : cases) {
    KvGePolyline2d polyline(points({{0, 0}, {3, 4}, {6, 8}, {6, 9}}));
    if (c.setIt) polyline.setInterval(c.interval);
    P start, end;
    expectNear(polyline.pointAtStart(start), P(0, 0), 0);
    expectNear(polyline.pointAtEnd(end), P(6, 9), 0);
  }
  const KvGePolyline2d empty;
  P unused;
  EXPECT_EQ(errorRaisedBy([&] { empty.pointAtStart(unused); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { empty.pointAtEnd(unused); }), eInvalidIndex);
}

// Straight when every inner vertex lies on the line from the first vertex to the last one that
// differs from it; that line is handed back.
TEST(KvGePolyline2d, StraightWhenTheInnerVerticesLieOnTheLineOfTheEnds) {
  struct Case {
    const char* what;
    std::initializer_list<P> vertices;
    bool straight;
    P through;  // a second point of the line handed back (the first is the first vertex)
  };
  const Case cases[] = {
      {"a segment", {{0, 0}, {3, 4}}, true, {3, 4}},
      {"collinear vertices", {{0, 0}, {1, 1}, {3, 3}}, true, {3, 3}},
      {"one vertex beside", {{0, 0}, {1, 1}, {3, 3.1}}, false, {3, 3.1}},
      {"there and back again", {{0, 0}, {2, 0}, {0, 0}}, true, {2, 0}},
      {"closed over a corner", {{0, 0}, {2, 0}, {2, 1}, {0, 0}}, false, {2, 1}},
      {"the line of the ends misses the middle", {{0, 0}, {1, 0}, {2, 1}}, false, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGePolyline2d polyline(points(c.vertices));
    KvGeLine2d line;
    EXPECT_EQ(polyline.isStraight(line), c.straight);
    EXPECT_TRUE(line.isOn(*c.vertices.begin()));
    EXPECT_TRUE(line.isOn(c.through));
  }
}

// Built from a curve: the curve's samples with chord-length parameters.
TEST(KvGePolyline2d, BuiltFromTheSamplesOfACurve) {
  const P centre(1, 2);
  const double radius = 3;
  const KvGeCircArc2d arc(centre, radius, 0.25, 2.5);
  for (const double eps : {1e-2, 1e-4}) {
    const KvGePolyline2d polyline(arc, eps);
    const int32_t n = polyline.numFitPoints();
    ASSERT_GE(n, 3) << eps;
    P start, end;
    expectNear(polyline.fitPointAt(0), arc.pointAtStart(start), 1e-12);
    expectNear(polyline.fitPointAt(n - 1), arc.pointAtEnd(end), 1e-12);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      const P p = polyline.fitPointAt(i);
      EXPECT_NEAR(p.distanceTo(centre), radius, 1e-12) << i;
      if (i > 0) {
        sum += p.distanceTo(polyline.fitPointAt(i - 1));
        // Each chord's middle stays within eps of the circle.
        const P q = polyline.fitPointAt(i - 1);
        const P mid((p.x + q.x) / 2, (p.y + q.y) / 2);
        EXPECT_LE(radius - mid.distanceTo(centre), eps * 1.0001) << i;
      }
      EXPECT_NEAR(polyline.knotAt(i), sum, 1e-12) << i;
    }
    EXPECT_NEAR(polyline.endParam(), sum, 1e-12);
  }
  // An unbounded curve has no samples to take.
  const KvGeLine2d line(P(0, 0), KvGeVector2d(1, 1));
  EXPECT_EQ(errorRaisedBy([&] { KvGePolyline2d(line, 1e-3); }), eInvalidInput);
  KvGeErrorRecorder recorder;
  const KvGePolyline2d empty(line, 1e-3);
  EXPECT_EQ(empty.numFitPoints(), 0);
  ASSERT_EQ(recorder.codes().size(), 1u);
  EXPECT_EQ(recorder.codes()[0], eInvalidInput);
}

// Into a 3D polyline only, whose parameters are measured afresh from the lifted vertices.
TEST(KvGePolyline2d, ConvertsIntoA3dPolylineOnly) {
  KvGePolyline2dImpl polyline(points({{0, 0}, {3, 4}, {3, 10}}));
  polyline.setKnotAt(1, 1.0);  // the caller's own knot: not carried over
  KvGePolyline3dImpl target;
  polyline.convertTo3d(target);
  ASSERT_EQ(target.numControlPoints(), 3);
  const double knots[] = {0, 5, 11};
  for (int32_t i = 0; i < 3; ++i) {
    const KvGePoint3d q = target.controlPointAt(i);
    const P p = polyline.controlPointAt(i);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.z, 0.0);
    EXPECT_EQ(target.knotAt(i), knots[i]) << i;
  }
  KvGeLineSeg3dImpl segment;
  EXPECT_EQ(errorRaisedBy([&] { polyline.convertTo3d(segment); }), eNotThatKindOfClass);
}

// --- segment chain -----------------------------------------------------------------------------

TEST(KvGeSegmentChain2d, HalfCircleIntervalEvaluationAndLength) {
  const KvGeSegmentChain2d chain = makeChain({{0, 0}, {2, 0}}, {1}, false);
  KvGeParamInterval range;
  chain.getInterval(range);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_NEAR(range.upperBound, kPi, 1e-15);
  int32_t segment = -1;
  expectNear(chain.evalPointAndSegment(kPi / 2, segment), P(1, -1), 1e-15);
  EXPECT_EQ(segment, 0);
  EXPECT_NEAR(chain.length(), kPi, 1e-15);
  EXPECT_EQ(chain.kind(), kSegmentChain2d);
  // Every evaluated point lies on the circle about (1, 0), below the chord.
  for (double t = 0; t <= kPi; t += 0.1) {
    const P p = chain.evalPoint(t);
    EXPECT_NEAR(p.distanceTo(P(1, 0)), 1.0, 1e-14);
    EXPECT_LE(p.y, 1e-15);
    EXPECT_NEAR(chain.paramOf(p), t, 1e-12);
  }
}

// A range holds the walk's answer in it; without one the walk answers alone.
TEST(KvGeSegmentChain2d, ParameterOfAPointIsHeldInTheRange) {
  // Half circle below (0,0)-(2,0), then straight up to (2, 3): length pi + 3.
  const KvGeSegmentChain2d chain = makeChain({{0, 0}, {2, 0}, {2, 3}}, {1}, false);
  struct Case {
    double onChain;  // the parameter whose point is asked for
    KvGeParamInterval range;
    double expected;
  };
  const Case cases[] = {
      {2.0, KvGeParamInterval(0.5, 1.0), 1.0},
      {0.2, KvGeParamInterval(0.5, 4.0), 0.5},
      {kPi + 1, KvGeParamInterval(0.5, 5.0), kPi + 1},
      {kPi + 2.5, KvGeParamInterval(kPi, kPi + 2), kPi + 2},
      {1.0, KvGeParamInterval(), 1.0},  // unbounded on both sides: not held
  };
  for (const Case& c : cases) {
    const P p = chain.evalPoint(c.onChain);
    EXPECT_NEAR(chain.paramOf(p, c.range), c.expected, 1e-12) << c.onChain;
    EXPECT_NEAR(chain.paramOf(p), c.onChain, 1e-12) << c.onChain;
  }
}

TEST(KvGeSegmentChain2d, ClosedCircleWrapsAndMeasures) {
  const KvGeSegmentChain2d circle = makeChain({{0, 0}, {2, 0}}, {1, 1}, true);
  KvGeParamInterval range;
  circle.getInterval(range);
  EXPECT_NEAR(range.upperBound, 2 * kPi, 1e-15);
  double area = 0;
  EXPECT_TRUE(circle.areaBetween(0, 0, area));
  EXPECT_NEAR(area, kPi, 1e-14);
  expectNear(circle.evalPoint(2 * kPi + kPi / 2), P(1, -1), 1e-14);
  // Huge parameters come back at once: the wrap is a remainder, the negative side an error.
  const auto start = std::chrono::steady_clock::now();
  const P far = circle.evalPoint(1e20);
  EXPECT_NEAR(far.distanceTo(P(1, 0)), 1.0, 1e-9);
  EXPECT_EQ(errorRaisedBy([&] { (void)circle.evalPoint(-1e20); }), eInvalidInput);
  {
    KvGeErrorRecorder recorder;
    expectNear(circle.evalPoint(-1e20), P(0, 0), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(circle.isClosedLoop());
  EXPECT_FALSE(makeChain({{0, 0}, {1, 0}, {0, 0}}, {}, false).isClosedLoop());
}

TEST(KvGeSegmentChain2d, ClosingSegmentAndStrayBulges) {
  // The last vertex repeats the first: no extra closing length.
  const KvGeSegmentChain2d square = makeChain({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, {}, true);
  EXPECT_NEAR(square.length(), 4.0, 1e-15);
  // A bulge on a zero-length segment and missing bulges are straight, with no error.
  const KvGeSegmentChain2d stray = makeChain({{0, 0}, {1, 0}, {1, 0}, {1, 1}}, {0, 0.5}, false);
  EXPECT_NEAR(stray.length(), 2.0, 1e-15);
  expectNear(stray.evalPoint(1.5), P(1, 0.5), 1e-15);
  struct Case {
    std::initializer_list<double> bulges;
    bool has;
  };
  const Case cases[] = {{{}, false}, {{0, 1e-11}, false}, {{0, -0.5}, true}, {{2e-10}, true}};
  for (const Case& c : cases)
    EXPECT_EQ(makeChain({{0, 0}, {1, 0}}, c.bulges, false).hasBulges(), c.has);
}

// A closed loop of lines and arcs of both senses.
KvGeSegmentChain2d bulgedLoop() {
  return makeChain({{0, 0}, {4, 0}, {5, 2}, {3, 4}, {0, 3}}, {0.4, -0.3, 0, 0.8, 0.25}, true);
}

TEST(KvGeSegmentChain2d, BulgedAreaMatchesDenseSampling) {
  const KvGeSegmentChain2d loop = bulgedLoop();
  double area = 0;
  ASSERT_TRUE(loop.areaBetween(0, 0, area));
  // 1e5 evaluated points: the polygon misses each arc by O(h^2), far below 1e-6 here.
  EXPECT_NEAR(area, std::fabs(sampledArea(loop, 100000)), 1e-6);
}

// Derivatives are by length along the chain: central differences of the points agree, the
// tangent is a unit vector, and a chain can be offset.
TEST(KvGeSegmentChain2d, DerivativesFollowTheLengthParameter) {
  const KvGeSegmentChain2d loop = bulgedLoop();
  const double total = loop.length();
  const double h = 1e-5;
  int tested = 0;
  for (double t = 0.05; t < total - 0.05; t += 0.173) {
    // Stay clear of the joints, where the derivatives jump.
    int32_t s0 = -1, s1 = -2;
    loop.evalPointAndSegment(t - 2 * h, s0);
    loop.evalPointAndSegment(t + 2 * h, s1);
    if (s0 != s1) continue;
    KvGeVector2d d[3];
    P point;
    loop.evaluate(point, t, 2, d);
    const P before = loop.evalPoint(t - h), after = loop.evalPoint(t + h);
    const KvGeVector2d first = (after - before) * (1 / (2 * h));
    const KvGeVector2d second = ((after - point) + (before - point)) * (1 / (h * h));
    EXPECT_NEAR(d[0].length(), 1.0, 1e-12) << t;
    EXPECT_NEAR(d[0].x, first.x, 1e-8) << t;
    EXPECT_NEAR(d[0].y, first.y, 1e-8) << t;
    EXPECT_NEAR(d[1].x, second.x, 1e-4) << t;
    EXPECT_NEAR(d[1].y, second.y, 1e-4) << t;
    ++tested;
  }
  EXPECT_GT(tested, 40);
  // Offset to the left of a half circle below its chord: the circle of radius 1 - 0.25.
  const KvGeSegmentChain2d half = makeChain({{0, 0}, {2, 0}}, {1}, false);
  const KvGeOffsetCurve2d offset(half, 0.25);
  for (double t = 0; t <= kPi; t += kPi / 8)
    EXPECT_NEAR(offset.evalPoint(t).distanceTo(P(1, 0)), 0.75, 1e-12) << t;
}

TEST(KvGeSegmentChain2d, ReversalKeepsThePointSet) {
  const KvGeSegmentChain2d original = makeChain({{0, 0}, {4, 0}, {5, 2}, {3, 4}}, {0.4, -0.3, 0.6}, false);
  KvGeSegmentChain2d reversed(original);
  reversed.reverseParam();
  const double total = original.length();
  EXPECT_NEAR(reversed.length(), total, 1e-12);
  for (double t = 0; t <= total; t += total / 50)
    expectNear(reversed.evalPoint(t), original.evalPoint(total - t), 1e-12);
  KvGeSegmentChain2d closedReversed(bulgedLoop());
  closedReversed.reverseParam();
  double a = 0, b = 0;
  closedReversed.areaBetween(0, 0, a);
  bulgedLoop().areaBetween(0, 0, b);
  EXPECT_NEAR(a, b, 1e-12);
}

TEST(KvGeSegmentChain2d, MirrorNegatesBulgesAndEqualityWeighsTheFlag) {
  KvGeSegmentChain2d chain = makeChain({{0, 0}, {2, 0}}, {0.5}, false);
  const KvGeSegmentChain2d original(chain);
  KvGeMatrix2d mirror;
  mirror.entry[0][0] = -1;  // x -> -x
  chain.transformBy(mirror);
  EXPECT_EQ(chain.bulges()[0], -0.5);
  for (double t = 0; t <= chain.length(); t += 0.1) {
    const P p = original.evalPoint(t);
    expectNear(chain.evalPoint(t), P(-p.x, p.y), 1e-14);
  }
  KvGeSegmentChain2d closed(original);
  closed.setClosed(true);
  EXPECT_FALSE(closed.isEqualTo(original));
  KvGeSegmentChain2d nudged(original);
  nudged.bulges() = values({0.5 + 1e-12});
  EXPECT_TRUE(nudged.isEqualTo(original));
}

TEST(KvGeSegmentChain2d, SamplesFollowTheArcsWithinTheTolerance) {
  const KvGeSegmentChain2d loop = bulgedLoop();
  KvArray<P> samples;
  KvArray<double> params;
  const double eps = 1e-3;
  loop.samplePointsBetween(0, loop.length(), eps, samples, &params);
  ASSERT_EQ(samples.length(), params.length());
  EXPECT_EQ(samples.first(), samples.last());
  for (int i = 0; i < samples.length(); ++i) {
    expectNear(loop.evalPoint(params[i]), samples[i], 1e-12);
    if (i == 0) continue;
    EXPECT_GE(params[i], params[i - 1]);
    // The chord's middle lies within eps of the chain's point half way (dense check).
    const P mid((samples[i].x + samples[i - 1].x) / 2, (samples[i].y + samples[i - 1].y) / 2);
    double nearest = 1e300;
    for (int k = 0; k <= 64; ++k)
      nearest = std::min(nearest, mid.distanceTo(loop.evalPoint(
                                      params[i - 1] + (params[i] - params[i - 1]) * k / 64)));
    EXPECT_LE(nearest, eps * 1.01) << i;
  }
  // A part of the chain: from and to are the first and last parameters.
  loop.samplePointsBetween(1.0, 5.5, eps, samples, &params);
  EXPECT_NEAR(params.first(), 1.0, 1e-15);
  EXPECT_NEAR(params.last(), 5.5, 1e-12);
  expectNear(samples.last(), loop.evalPoint(5.5), 1e-12);
}

// A part of a closed chain may run on into its closing segment: the samples reach the end of the
// part there as elsewhere.
TEST(KvGeSegmentChain2d, PartsOfAClosedChainReachIntoTheClosingSegment) {
  const KvGeSegmentChain2d loop = bulgedLoop();
  const KvGeSegmentChain2d circle = makeChain({{0, 0}, {2, 0}}, {1, 1}, true);
  const KvGeSegmentChain2d square = makeChain({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}, true);
  struct Case {
    const char* what;
    const KvGeSegmentChain2d& chain;
    double from, to;
    P end;
  };
  const double total = loop.length();
  const Case cases[] = {
      {"a bulged loop, into its closing arc", loop, 1.0, total - 0.5, loop.evalPoint(total - 0.5)},
      {"a bulged loop, within its closing arc", loop, total - 2.0, total - 0.1,
       loop.evalPoint(total - 0.1)},
      {"a circle of two half circles", circle, kPi / 2, 3 * kPi / 2, P(1, 1)},
      {"a square, into its closing side", square, 0.5, 3.5, P(0, 0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<P> samples;
    KvArray<double> params;
    c.chain.samplePointsBetween(c.from, c.to, 1e-3, samples, &params);
    ASSERT_GE(samples.length(), 2);
    ASSERT_EQ(samples.length(), params.length());
    EXPECT_NEAR(params.first(), c.from, 1e-12);
    EXPECT_NEAR(params.last(), c.to, 1e-12);
    expectNear(samples.last(), c.end, 1e-12);
    for (int i = 0; i < samples.length(); ++i)
      expectNear(c.chain.evalPoint(params[i]), samples[i], 1e-12);
  }
}

// Whether the parallelogram of base and sides holds p, within tol (by the two projections).
bool blockHolds(const KvGeBoundBlock2d& block, const P& p, double tol) {
  P base;
  KvGeVector2d u, v;
  block.getBaseAndSides(base, u, v);
  const KvGeVector2d d = p - base;
  const double det = u.x * v.y - u.y * v.x;
  const double s = (d.x * v.y - d.y * v.x) / det, t = (u.x * d.y - u.y * d.x) / det;
  return s >= -tol && s <= 1 + tol && t >= -tol && t <= 1 + tol;
}

double blockArea(const KvGeBoundBlock2d& block) {
  P base;
  KvGeVector2d u, v;
  block.getBaseAndSides(base, u, v);
  return std::fabs(u.x * v.y - u.y * v.x);
}

TEST(KvGePolyline2d, BlocksComeFromTheVerticesAndTheirPrincipalAxes) {
  const KvGePolyline2d square(points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  KvGeBoundBlock2d box;
  square.axisAlignedBlock(box);
  P low, high;
  box.minMaxCorners(low, high);
  expectNear(low, P(-1e-8, -1e-8), 1e-15);
  expectNear(high, P(1 + 1e-8, 1 + 1e-8), 1e-15);
  EXPECT_TRUE(box.isBox());

  // Three sides of a 4 by 1 rectangle turned by 30 degrees: the vertices' principal axes are
  // the rectangle's, so its own block is the rectangle; the box is wider.
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  const auto turned = [&](double x, double y) { return P(2 + c * x - s * y, -1 + s * x + c * y); };
  const KvGePolyline2d rectangle(points({turned(0, 0), turned(4, 0), turned(4, 1), turned(0, 1)}));
  KvGeBoundBlock2d oriented;
  rectangle.boundingBlock(oriented);
  EXPECT_FALSE(oriented.isBox());
  EXPECT_NEAR(blockArea(oriented), 4.0, 1e-6);
  rectangle.axisAlignedBlock(box);
  box.minMaxCorners(low, high);
  EXPECT_GT((high.x - low.x) * (high.y - low.y), 4.5);
  // Both hold every point of the polyline (dense evaluation), and the own block nothing much
  // beyond.
  KvGeParamInterval range;
  rectangle.getInterval(range);
  for (int i = 0; i <= 400; ++i) {
    const P p =
        rectangle.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 400);
    EXPECT_TRUE(blockHolds(oriented, p, 1e-9)) << i;
    EXPECT_TRUE(blockHolds(box, p, 1e-9)) << i;
  }
  EXPECT_FALSE(blockHolds(oriented, turned(4.01, 0.5), 1e-9));

  // Over a part: the ends of the part and the vertices between them.
  KvGeBoundBlock2d part;
  square.axisAlignedBlock(part, KvGeParamInterval(0.5, 1.5));
  part.minMaxCorners(low, high);
  expectNear(low, P(0.5 - 1e-8, -1e-8), 1e-15);
  expectNear(high, P(1 + 1e-8, 0.5 + 1e-8), 1e-15);
  EXPECT_EQ(errorRaisedBy([&] { square.boundingBlock(part, KvGeParamInterval()); }), eInfinite);
}

TEST(KvGeSegmentChain2d, BlocksHoldWhatTheArcsBulgeBeyondTheVertices) {
  // The half circle below the chord from (0, 0) to (2, 0), down to (1, -1).
  const KvGeSegmentChain2d chain = makeChain({{0, 0}, {2, 0}}, {1}, false);
  for (const bool oriented : {false, true}) {
    SCOPED_TRACE(oriented);
    KvGeBoundBlock2d block;
    if (oriented)
      chain.boundingBlock(block);
    else
      chain.axisAlignedBlock(block);
    for (double t = 0; t <= kPi; t += kPi / 64)
      EXPECT_TRUE(blockHolds(block, chain.evalPoint(t), 1e-6)) << t;
  }
}

}  // namespace

TEST(KvGeSegmentChain2dEmbedding, RidesOnTheXYPlaneWithItsBulges) {
  // (0, 0) to (2, 0) as a half circle below, then straight up to (2, 3), closed back to the start.
  KvGeSegmentChain2d chain;
  chain.vertices().append(P(0, 0));
  chain.vertices().append(P(2, 0));
  chain.vertices().append(P(2, 3));
  chain.bulges().append(1.0);
  chain.setClosed(true);
  std::unique_ptr<KvGeCurve3d> lifted(chain.makeEmbedded3dCurve());
  ASSERT_NE(lifted, nullptr);
  KvGeParamInterval own, theirs;
  chain.getInterval(own);
  lifted->getInterval(theirs);
  EXPECT_EQ(theirs.lowerBound, own.lowerBound);
  EXPECT_EQ(theirs.upperBound, own.upperBound);
  for (int i = 0; i <= 1000; ++i) {
    const double t = own.lowerBound + (own.upperBound - own.lowerBound) * i / 1000;
    const P p = chain.evalPoint(t);
    const KvGePoint3d q = lifted->evalPoint(t);
    EXPECT_NEAR(q.x, p.x, 1e-12);
    EXPECT_NEAR(q.y, p.y, 1e-12);
    EXPECT_EQ(q.z, 0.0);
  }
  // The arc is kept: the lowest point of the half circle is (1, -1).
  const KvGePoint3d low = lifted->evalPoint(std::numbers::pi / 2);
  EXPECT_NEAR(low.x, 1.0, 1e-12);
  EXPECT_NEAR(low.y, -1.0, 1e-12);
}

}  // namespace kvgesegmentchain2dtest
