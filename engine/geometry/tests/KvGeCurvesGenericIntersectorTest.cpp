#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvePairNewton.h"
#include "KvGeCurvePiece.h"
#include "KvGeCurvesGenericIntersector.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"

namespace kvgecurvesgenericintersectortest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;
constexpr KvGeTolerance kTol{1e-10, 1e-10};

std::string messageOf(const KvError& e) { return std::string(e.fullText().toAnsi()); }

// A clamped cubic (or lower degree for few points) through uniform knots on [0, spans].
KvGeNurbCurve3d clampedCurve(const std::vector<P>& points, int32_t degree = 3) {
  const int32_t n = int32_t(points.size());
  degree = std::min(degree, n - 1);
  std::vector<double> knots;
  for (int32_t i = 0; i <= degree; ++i) knots.push_back(0.0);
  for (int32_t i = 1; i < n - degree; ++i) knots.push_back(double(i));
  for (int32_t i = 0; i <= degree; ++i) knots.push_back(double(n - degree));
  return KvGeNurbCurve3d(degree, int32_t(knots.size()), knots.data(), n, points.data(), nullptr);
}

KvGeRange domainOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  return {interval.lowerBound, interval.upperBound};
}

void prepare(KvGeCurvesGenericIntersector& g, const KvGeCurve3d& c0, const KvGeCurve3d& c1) {
  g.setCurve(0, &c0, domainOf(c0));
  g.setCurve(1, &c1, domainOf(c1));
  g.setTolerance(kTol, 1e-9);
}

double gapAt(const KvGeCurve3d& c0, const KvGeCurve3d& c1, const KvGeCurvesIntersection& r) {
  return c0.evalPoint(r.param0).distanceTo(c1.evalPoint(r.param1));
}

// Where two plane curves cross, from dense polylines: every proper crossing of two chords at an
// angle that no chord sag can fake, with the parameters interpolated along the chords.
struct Crossing {
  double t;
  double s;
};
std::vector<Crossing> polylineCrossings(const KvGeCurve3d& a, const KvGeCurve3d& b,
                                        int32_t samples) {
  auto sample = [samples](const KvGeCurve3d& c, std::vector<P>& pts, std::vector<double>& ts) {
    const KvGeRange d = domainOf(c);
    for (int32_t k = 0; k <= samples; ++k) {
      const double t = d.lowerBound + (d.upperBound - d.lowerBound) * k / samples;
      ts.push_back(t);
      pts.push_back(c.evalPoint(t));
    }
  };
  std::vector<P> pa, pb;
  std::vector<double> ta, tb;
  sample(a, pa, ta);
  sample(b, pb, tb);
  constexpr int32_t kBlock = 64;
  struct Block {
    double minX, minY, maxX, maxY;
  };
  auto blocks = [](const std::vector<P>& pts) {
    std::vector<Block> out;
    for (size_t i = 0; i + 1 < pts.size(); i += kBlock) {
      Block bl{1e300, 1e300, -1e300, -1e300};
      for (size_t k = i; k <= std::min(i + kBlock, pts.size() - 1); ++k) {
        bl.minX = std::min(bl.minX, pts[k].x);
        bl.minY = std::min(bl.minY, pts[k].y);
        bl.maxX = std::max(bl.maxX, pts[k].x);
        bl.maxY = std::max(bl.maxY, pts[k].y);
      }
      out.push_back(bl);
    }
    return out;
  };
  const std::vector<Block> ba = blocks(pa), bb = blocks(pb);
  auto cross = [](const P& o, const P& u, const P& w) {
    return (u.x - o.x) * (w.y - o.y) - (u.y - o.y) * (w.x - o.x);
  };
  std::vector<Crossing> found;
  for (size_t i = 0; i < ba.size(); ++i)
    for (size_t j = 0; j < bb.size(); ++j) {
      if (ba[i].maxX < bb[j].minX || bb[j].maxX < ba[i].minX || ba[i].maxY < bb[j].minY ||
          bb[j].maxY < ba[i].minY)
        continue;
      for (size_t p = i * kBlock; p < std::min((i + 1) * kBlock, pa.size() - 1); ++p)
        for (size_t q = j * kBlock; q < std::min((j + 1) * kBlock, pb.size() - 1); ++q) {
          const double d1 = cross(pb[q], pb[q + 1], pa[p]);
          const double d2 = cross(pb[q], pb[q + 1], pa[p + 1]);
          const double d3 = cross(pa[p], pa[p + 1], pb[q]);
          const double d4 = cross(pa[p], pa[p + 1], pb[q + 1]);
          if (!((d1 > 0) != (d2 > 0) && (d3 > 0) != (d4 > 0))) continue;
          const V u = pa[p + 1] - pa[p], w = pb[q + 1] - pb[q];
          const double sine = std::fabs(u.x * w.y - u.y * w.x) / (u.length() * w.length());
          if (sine < 0.05) continue;
          const double alpha = d1 / (d1 - d2), beta = d3 / (d3 - d4);
          found.push_back({ta[p] + alpha * (ta[p + 1] - ta[p]), tb[q] + beta * (tb[q + 1] - tb[q])});
        }
    }
  return found;
}

}  // namespace

TEST(KvGeCurvesGenericIntersector, RunWithoutToleranceFailsWithItsMessage) {
  const KvGeNurbCurve3d a = clampedCurve({P(0, 0, 0), P(1, 1, 0)});
  KvGeCurvesGenericIntersector g;
  g.setCurve(0, &a, domainOf(a));
  g.setCurve(1, &a, domainOf(a));
  try {
    g.run();
    ADD_FAILURE() << "run without a tolerance";
  } catch (const KvError& e) {
    EXPECT_NE(messageOf(e).find("Tolerance is not set"), std::string::npos) << messageOf(e);
  }
}

TEST(KvGeCurvesGenericIntersector, LongPolylinesMeetAtEveryCrossingOfTheirSpans) {
  // A zigzag of 300 spans between y = 0 and y = 1 against a straight polyline of 250 spans along
  // y = 0.5 whose corners lie apart from the crossings: every span of the zigzag crosses once,
  // at a quarter of a unit past each corner of the zigzag, and no more pairs meet than that.
  std::vector<P> zigzag, straight;
  for (int32_t i = 0; i <= 300; ++i) zigzag.emplace_back(0.5 * i, i % 2 ? 1.0 : 0.0, 0);
  for (int32_t i = 0; i <= 250; ++i) straight.emplace_back(-0.1 + 0.6 * i, 0.5, 0);
  const KvGeNurbCurve3d a = clampedCurve(zigzag, 1);
  const KvGeNurbCurve3d b = clampedCurve(straight, 1);
  KvGeCurvesGenericIntersector g;
  prepare(g, a, b);
  g.run();
  ASSERT_EQ(g.pointResultCount(), 300);
  std::vector<double> xs;
  for (int32_t k = 0; k < g.pointResultCount(); ++k) {
    KvGeCurvesIntersection r;
    g.pointResult(k, r);
    EXPECT_LE(gapAt(a, b, r), 1e-9);
    xs.push_back(a.evalPoint(r.param0).x);
  }
  std::sort(xs.begin(), xs.end());
  for (int32_t i = 0; i < 300; ++i) EXPECT_NEAR(xs[size_t(i)], 0.25 + 0.5 * i, 1e-9) << i;
}

TEST(KvGeCurvesGenericIntersector, CurvesWhoseBoxesNeverMeetGiveNothing) {
  const KvGeNurbCurve3d a = clampedCurve({P(0, 0, 0), P(1, 2, 0), P(2, 0, 0), P(3, 1, 0)});
  const KvGeNurbCurve3d b = clampedCurve({P(0, 5, 0), P(1, 7, 0), P(2, 5, 0), P(3, 6, 0)});
  KvGeCurvesGenericIntersector g;
  prepare(g, a, b);
  g.run();
  EXPECT_EQ(g.results().length(), 0);
  EXPECT_EQ(g.pointResultCount(), 0);
  EXPECT_EQ(g.overlapCount(), 0);
  // Reading past the results is the array's index error.
  KvGeCurvesIntersection r;
  const void* lower = nullptr;
  const void* upper = nullptr;
  for (const int32_t index : {0, -1}) {
    try {
      g.pointResult(index, r);
      ADD_FAILURE() << "point result " << index;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex) << index;
    }
    try {
      g.overlapResult(index, r, lower, upper);
      ADD_FAILURE() << "overlap result " << index;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex) << index;
    }
  }
}

TEST(KvGeCurvesGenericIntersector, StraightCurvesCrossOnceWithWidthsOfTheirSpeeds) {
  // Speeds 10 and 5 per unit parameter: a crossing at right angles stays within the tolerance
  // for about tolerance / speed on either side.
  const KvGeNurbCurve3d a = clampedCurve({P(0, 0, 0), P(10, 0, 0)}, 1);
  const KvGeNurbCurve3d b = clampedCurve({P(4, -2, 0), P(4, 3, 0)}, 1);
  KvGeCurvesGenericIntersector g;
  prepare(g, a, b);
  g.run();
  ASSERT_EQ(g.pointResultCount(), 1);
  KvGeCurvesIntersection r;
  g.pointResult(0, r);
  EXPECT_NEAR(r.param0, 0.4, 1e-11);
  EXPECT_NEAR(r.param1, 0.4, 1e-11);
  EXPECT_LE(gapAt(a, b, r), 1e-10);
  const double speeds[2] = {10.0, 5.0};
  const KvGeRange ranges[2] = {r.range0, r.range1};
  const double params[2] = {r.param0, r.param1};
  for (int32_t i = 0; i < 2; ++i) {
    const double expected = 1e-10 / speeds[i];
    EXPECT_LT(ranges[i].lowerBound, params[i]);
    EXPECT_GT(ranges[i].upperBound, params[i]);
    EXPECT_GT(params[i] - ranges[i].lowerBound, 0.5 * expected) << i;
    EXPECT_LT(params[i] - ranges[i].lowerBound, 2.5 * expected) << i;
    EXPECT_GT(ranges[i].upperBound - params[i], 0.5 * expected) << i;
    EXPECT_LT(ranges[i].upperBound - params[i], 2.5 * expected) << i;
  }
}

TEST(KvGeCurvesGenericIntersector, TangentCurvesMeetOnceAtTheTouchingPoint) {
  // Two circles of radius 1 touching from outside at (1, 0), as NURBS curves, their seams away
  // from the touching point (a closed curve's seam is two parameters of one point).
  const KvGeCircArc3d c0(P(0, 0, 0), V(0, 0, 1), V(0, 1, 0), 1.0);
  const KvGeCircArc3d c1(P(2, 0, 0), V(0, 0, 1), V(0, 1, 0), 1.0);
  const KvGeNurbCurve3d a(c0), b(c1);
  KvGeCurvesGenericIntersector g;
  prepare(g, a, b);
  g.run();
  ASSERT_EQ(g.pointResultCount(), 1);
  KvGeCurvesIntersection r;
  g.pointResult(0, r);
  EXPECT_LE(gapAt(a, b, r), 1e-10);
  EXPECT_LT(a.evalPoint(r.param0).distanceTo(P(1, 0, 0)), 1e-4);
  // A touching point stays within tolerance far longer than a crossing would.
  EXPECT_GT(r.range0.upperBound - r.range0.lowerBound, 1e-7);
}

TEST(KvGeCurvesGenericIntersector, SeededRandomPlaneCubicsReportEveryCrossingOnBothCurves) {
  std::mt19937 random(20261231);
  std::uniform_real_distribution<double> coordinate(0.0, 10.0);
  std::uniform_int_distribution<int32_t> count(4, 9);
  int32_t crossingsSeen = 0;
  for (int32_t trial = 0; trial < 24; ++trial) {
    std::vector<P> pa, pb;
    for (int32_t k = count(random); k > 0; --k) pa.emplace_back(coordinate(random), coordinate(random), 0);
    for (int32_t k = count(random); k > 0; --k) pb.emplace_back(coordinate(random), coordinate(random), 0);
    const KvGeNurbCurve3d a = clampedCurve(pa), b = clampedCurve(pb);
    KvGeCurvesGenericIntersector g;
    prepare(g, a, b);
    g.run();
    for (int32_t k = 0; k < g.pointResultCount(); ++k) {
      KvGeCurvesIntersection r;
      g.pointResult(k, r);
      EXPECT_LE(gapAt(a, b, r), 1e-10) << "trial " << trial;
    }
    for (const Crossing& c : polylineCrossings(a, b, 6000)) {
      ++crossingsSeen;
      const P at = a.evalPoint(c.t);
      bool reported = false;
      for (int32_t k = 0; k < g.pointResultCount() && !reported; ++k) {
        KvGeCurvesIntersection r;
        g.pointResult(k, r);
        reported = a.evalPoint(r.param0).distanceTo(at) < 1e-3 && std::fabs(r.param0 - c.t) < 1e-2 &&
                   std::fabs(r.param1 - c.s) < 1e-2;
      }
      EXPECT_TRUE(reported) << "trial " << trial << " crossing at t " << c.t << " s " << c.s;
    }
  }
  EXPECT_GT(crossingsSeen, 24);
}

TEST(KvGeCurvesGenericIntersector, MirroredCubicsTouchOnceWherePlacedTangent) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0.0, 10.0);
  for (int32_t trial = 0; trial < 6; ++trial) {
    std::vector<P> pa;
    for (int32_t k = 0; k < 6; ++k) pa.emplace_back(coordinate(random), coordinate(random), 0);
    const KvGeNurbCurve3d a = clampedCurve(pa);
    const double t0 = 0.7 + 0.25 * trial;
    V d[1];
    const P foot = a.evaluate(t0, 1, d);
    const V u = d[0] * (1.0 / d[0].length());
    // The mirror image across the tangent line at t0 touches the curve there from the other side.
    std::vector<P> pb;
    for (const P& p : pa) {
      const V w = p - foot;
      const V along = u * w.dotProduct(u);
      pb.push_back(foot + along - (w - along));
    }
    const KvGeNurbCurve3d b = clampedCurve(pb);
    KvGeCurvesGenericIntersector g;
    prepare(g, a, b);
    g.run();
    int32_t near = 0;
    for (int32_t k = 0; k < g.pointResultCount(); ++k) {
      KvGeCurvesIntersection r;
      g.pointResult(k, r);
      EXPECT_LE(gapAt(a, b, r), 1e-10);
      const double away = a.evalPoint(r.param0).distanceTo(foot);
      if (away < 1e-3) {
        ++near;
        // The tangency system lands on the touching point itself, where the point system alone
        // stops anywhere in the band (of width about the root of the tolerance) in which the
        // curves stay within the tolerance.
        EXPECT_LT(away, 1e-9) << "trial " << trial;
      }
    }
    EXPECT_EQ(near, 1) << "trial " << trial;
  }
}

TEST(KvGeCurvesGenericIntersector, WithoutInheritedPointsEachRangeIsOneFreeInterval) {
  const KvGeNurbCurve3d a = clampedCurve({P(0, 0, 0), P(1, 2, 0), P(2, 0, 0), P(3, 1, 0)});
  const KvGeNurbCurve3d b = clampedCurve({P(0, 1, 0), P(1, -1, 0), P(2, 2, 0), P(3, 0, 0), P(4, 1, 0)});
  KvGeCurvesGenericIntersector g;
  prepare(g, a, b);
  g.run();
  for (int32_t i = 0; i < 2; ++i) {
    const KvGeRange whole = g.range(i);
    ASSERT_EQ(g.paramList(i).size(), 2u);
    EXPECT_EQ(g.paramList(i)[0].param, whole.lowerBound);
    EXPECT_EQ(g.paramList(i)[1].param, whole.upperBound);
    ASSERT_EQ(g.freeIntervals(i).size(), 1u);
    EXPECT_EQ(g.freeIntervals(i)[0].lowerBound, whole.lowerBound);
    EXPECT_EQ(g.freeIntervals(i)[0].upperBound, whole.upperBound);
  }
  EXPECT_EQ(g.overlapCount(), 0);
}

TEST(KvGeCurvesGenericIntersector, CurvesOnEachOtherBetweenSharedEndsAreOneOverlap) {
  // The same stretch of one cubic, the second curve reparameterised and reversed.
  const std::vector<P> points = {P(0, 0, 0), P(1, 2, 0), P(3, -1, 0), P(4, 1, 0)};
  const KvGeNurbCurve3d a = clampedCurve(points);
  KvGeNurbCurve3d b = clampedCurve(points);
  b.reverseParam();
  const KvGeRange ra = domainOf(a), rb = domainOf(b);
  for (const bool reversed : {false, true}) {
    const KvGeCurve3d& other = reversed ? static_cast<const KvGeCurve3d&>(b) : a;
    const KvGeRange ro = reversed ? rb : ra;
    KvGeCurvesGenericIntersector g;
    prepare(g, a, other);
    const double s0 = other.paramOf(a.evalPoint(ra.lowerBound), kvgeRangeInterval(ro));
    const double s1 = other.paramOf(a.evalPoint(ra.upperBound), kvgeRangeInterval(ro));
    int owners[2];
    g.addInheritedPoint(ra.lowerBound, s0, a.evalPoint(ra.lowerBound), &owners[0]);
    g.addInheritedPoint(ra.upperBound, s1, a.evalPoint(ra.upperBound), &owners[1]);
    g.run();
    ASSERT_EQ(g.overlapCount(), 1);
    KvGeCurvesIntersection o;
    const void* lower = nullptr;
    const void* upper = nullptr;
    g.overlapResult(0, o, lower, upper);
    EXPECT_TRUE(o.isOverlap);
    EXPECT_EQ(o.isReversed, reversed);
    EXPECT_EQ(o.range0.lowerBound, ra.lowerBound);
    EXPECT_EQ(o.range0.upperBound, ra.upperBound);
    EXPECT_EQ(lower, &owners[0]);
    EXPECT_EQ(upper, &owners[1]);
    EXPECT_TRUE(g.freeIntervals(0).empty());
    EXPECT_TRUE(g.freeIntervals(1).empty());
    EXPECT_EQ(g.pointResultCount(), 0);
    EXPECT_EQ(g.results().length(), 1);
  }
}

TEST(KvGeCurvesGenericIntersector, NurbsCircleAndItsArcOverlapWithDirection) {
  const KvGeCircArc3d circle(P(1, 1, 0), V(0, 0, 1), 2.0);
  const KvGeCircArc3d arc(P(1, 1, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.5, 2.0);
  const KvGeNurbCurve3d a(circle);
  for (const bool reversed : {false, true}) {
    KvGeNurbCurve3d b(arc);
    if (reversed) b.reverseParam();
    const KvGeRange ra = domainOf(a), rb = domainOf(b);
    KvGeCurvesGenericIntersector g;
    prepare(g, a, b);
    for (const double s : {rb.lowerBound, rb.upperBound}) {
      const P p = b.evalPoint(s);
      g.addInheritedPoint(a.paramOf(p, kvgeRangeInterval(ra)), s, p, nullptr);
    }
    g.run();
    ASSERT_EQ(g.overlapCount(), 1) << reversed;
    KvGeCurvesIntersection o;
    const void* lower;
    const void* upper;
    g.overlapResult(0, o, lower, upper);
    EXPECT_EQ(o.isReversed, reversed);
    EXPECT_LT(a.evalPoint(o.range0.lowerBound).distanceTo(arc.evalPoint(0.5)), 1e-9);
    EXPECT_LT(a.evalPoint(o.range0.upperBound).distanceTo(arc.evalPoint(2.0)), 1e-9);
    EXPECT_EQ(g.pointResultCount(), 0);
  }
}

TEST(KvGeCurvesGenericIntersector, ThirdInheritedPointAtOneParameterFailsTheRun) {
  const KvGeNurbCurve3d a = clampedCurve({P(0, 0, 0), P(10, 0, 0)}, 1);
  const KvGeNurbCurve3d b = clampedCurve({P(5, -5, 0), P(5, 5, 0)}, 1);
  for (const int32_t points : {2, 3}) {
    KvGeCurvesGenericIntersector g;
    prepare(g, a, b);
    for (int32_t k = 0; k < points; ++k) g.addInheritedPoint(0.5, 0.5, P(5, 0, 0), nullptr);
    if (points == 2) {
      g.run();
      // Two points at one parameter share one record there.
      int32_t atHalf = 0;
      for (const auto& r : g.paramList(0))
        if (r.param == 0.5) {
          ++atHalf;
          EXPECT_EQ(r.inherited[0], 0);
          EXPECT_EQ(r.inherited[1], 1);
        }
      EXPECT_EQ(atHalf, 1);
      continue;
    }
    try {
      g.run();
      ADD_FAILURE() << "a third inherited point at one parameter";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eExtendedError);
      EXPECT_NE(messageOf(e).find("crv-crv inters: >2 inh pts with same param"), std::string::npos);
      EXPECT_NE(messageOf(e).find("Invalid input"), std::string::npos) << messageOf(e);
    }
  }
}

TEST(KvGeCurvesGenericIntersector, InheritedCrossingSplitsTheRangesAndIsNotFoundAgain) {
  const KvGeNurbCurve3d a = clampedCurve({P(0, 0, 0), P(10, 0, 0)}, 1);
  const KvGeNurbCurve3d b = clampedCurve({P(5, -5, 0), P(5, 5, 0)}, 1);
  KvGeCurvesGenericIntersector g;
  prepare(g, a, b);
  g.addInheritedPoint(0.5, 0.5, P(5, 0, 0), nullptr);
  g.run();
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(g.freeIntervals(i).size(), 2u);
    const double gapLower = g.freeIntervals(i)[0].upperBound;
    const double gapUpper = g.freeIntervals(i)[1].lowerBound;
    EXPECT_LT(gapLower, 0.5);
    EXPECT_GT(gapUpper, 0.5);
    EXPECT_LT(gapUpper - gapLower, 1e-9);
  }
  EXPECT_EQ(g.pointResultCount(), 0);
}

// With classifyCurves, an overlap between inherited points is cut out of a curve's search only
// when the other curve is not free-form, and a free-form curve gives no width to the records of
// the other curve: the free-form curve's passes over it may still cross it elsewhere.
TEST(KvGeCurvesGenericIntersector, InheritedOverlapsAreCutOnlyAgainstCurvesThatCannotSelfCross) {
  const KvGeLineSeg3d line(P(0, 0, 0), P(10, 0, 0));
  const KvGeNurbCurve3d nurbs = clampedCurve({P(0, 0, 0), P(10, 0, 0)}, 1);
  for (const int32_t lineAt : {0, 1}) {
    const KvGeCurve3d& c0 = lineAt == 0 ? static_cast<const KvGeCurve3d&>(line) : nurbs;
    const KvGeCurve3d& c1 = lineAt == 0 ? static_cast<const KvGeCurve3d&>(nurbs) : line;
    KvGeCurvesGenericIntersector g;
    prepare(g, c0, c1);
    g.setClassifyCurves(true);
    const KvGeRange r0 = g.range(0), r1 = g.range(1);
    g.addInheritedPoint(r0.lowerBound, r1.lowerBound, P(0, 0, 0), nullptr);
    g.addInheritedPoint(r0.upperBound, r1.upperBound, P(10, 0, 0), nullptr);
    g.run();
    EXPECT_GE(g.overlapCount(), 1) << lineAt;
    // The line's range stays whole for the search; the free-form curve's is covered.
    const int32_t lineIndex = lineAt, nurbsIndex = 1 - lineAt;
    ASSERT_EQ(g.freeIntervals(lineIndex).size(), 1u) << lineAt;
    EXPECT_EQ(g.freeIntervals(lineIndex)[0].lowerBound, g.range(lineIndex).lowerBound) << lineAt;
    EXPECT_EQ(g.freeIntervals(lineIndex)[0].upperBound, g.range(lineIndex).upperBound) << lineAt;
    EXPECT_TRUE(g.freeIntervals(nurbsIndex).empty()) << lineAt;
    for (const auto& r : g.paramList(lineIndex)) {
      EXPECT_EQ(r.widthLower, r.param) << lineAt;
      EXPECT_EQ(r.widthUpper, r.param) << lineAt;
    }
  }
}

// Inherited points closer than the parameter tolerance on a curve bound no overlap of their own.
TEST(KvGeCurvesGenericIntersector, InheritedPointsCloserThanTheParameterToleranceGiveNoOverlap) {
  const KvGeNurbCurve3d a = clampedCurve({P(0, 0, 0), P(10, 0, 0)}, 1);
  const KvGeNurbCurve3d b = clampedCurve({P(0, 0, 0), P(10, 0, 0)}, 1);
  KvGeCurvesGenericIntersector g;
  prepare(g, a, b);
  const double near = 0.5 + 5e-10;
  g.addInheritedPoint(0.5, 0.5, P(5, 0, 0), nullptr);
  g.addInheritedPoint(near, near, a.evalPoint(near), nullptr);
  g.run();
  for (int32_t k = 0; k < g.overlapCount(); ++k) {
    KvGeCurvesIntersection o;
    const void* lower = nullptr;
    const void* upper = nullptr;
    g.overlapResult(k, o, lower, upper);
    EXPECT_GE(o.range0.upperBound - o.range0.lowerBound, 1e-9) << k;
    EXPECT_GE(o.range1.upperBound - o.range1.lowerBound, 1e-9) << k;
  }
}

// A known crossing within the parameter tolerance of a range end leaves no sliver to search
// between the end and the crossing's width.
TEST(KvGeCurvesGenericIntersector, NoFreeIntervalShorterThanTheParameterTolerance) {
  const KvGeNurbCurve3d a = clampedCurve({P(0, 0, 0), P(10, 0, 0)}, 1);
  const KvGeNurbCurve3d b = clampedCurve({P(5e-9, -5, 0), P(5e-9, 5, 0)}, 1);
  KvGeCurvesGenericIntersector g;
  prepare(g, a, b);
  g.addInheritedPoint(5e-10, 0.5, P(5e-9, 0, 0), nullptr);
  g.run();
  ASSERT_EQ(g.freeIntervals(0).size(), 1u);
  EXPECT_GT(g.freeIntervals(0)[0].lowerBound, 5e-10);
  EXPECT_EQ(g.freeIntervals(0)[0].upperBound, 1.0);
  EXPECT_EQ(g.freeIntervals(1).size(), 2u);
}

TEST(KvGeCurvesGenericIntersector, HostileCurvesAndRangesFailQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeNurbCurve3d far = clampedCurve({P(0, 0, 0), P(1e300, 1, 0), P(2, 1, 0), P(3, 0, 0)});
  const KvGeNurbCurve3d plain = clampedCurve({P(0, 0, 0), P(1, 1, 0), P(2, 1, 0), P(3, 0, 0)});
  const KvGeLineSeg3d notANumber(P(0, 0, 0), P(nan, 1, 0));
  const KvGeLineSeg3d infinite(P(0, 0, 0), P(inf, 1, 0));
  const KvGeLineSeg3d zeroLength(P(1, 1, 0), P(1, 1, 0));
  struct Case {
    const char* name;
    const KvGeCurve3d* curve;
    KvGeRange range;
  };
  const Case cases[] = {
      {"NaN point", &notANumber, {0, 1}},     {"infinite point", &infinite, {0, 1}},
      {"1e300 point", &far, {0, 1}},          {"open range", &plain, {-1e100, 1e100}},
      {"NaN range", &plain, {nan, 1}},        {"reversed range", &plain, {1, 0}},
  };
  const KvGeNurbCurve3d other = clampedCurve({P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0)});
  for (const Case& c : cases) {
    KvGeCurvesGenericIntersector g;
    g.setCurve(0, c.curve, c.range);
    g.setCurve(1, &other, domainOf(other));
    g.setTolerance(kTol, 1e-9);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(g.run(), KvError) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
  }
  // A curve collapsed to a point decides quickly: it meets the other curve or it does not.
  KvGeCurvesGenericIntersector g;
  g.setCurve(0, &zeroLength, {0, 1});
  g.setCurve(1, &other, domainOf(other));
  g.setTolerance(kTol, 1e-9);
  const auto start = std::chrono::steady_clock::now();
  g.run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (int32_t k = 0; k < g.pointResultCount(); ++k) {
    KvGeCurvesIntersection r;
    g.pointResult(k, r);
    EXPECT_LE(gapAt(zeroLength, other, r), 1e-10);
  }
}

TEST(KvGeIntersectionWidth, CrossingIsNarrowTouchingIsWideAndOverlapsExtendIt) {
  const KvGeLineSeg3d x(P(-1, 0, 0), P(1, 0, 0));
  const KvGeLineSeg3d y(P(0, -1, 0), P(0, 1, 0));
  const KvGeCircArc3d touching(P(0, 1, 0), V(0, 0, 1), 1.0);
  const double lpp[2] = {2.0, 2.0};
  {
    const KvGeCurve3d* curves[2] = {&x, &y};
    const KvGeCurvePiece pieces[2] = {KvGeCurvePiece(x, {0, 1}, nullptr, true),
                                      KvGeCurvePiece(y, {0, 1}, nullptr, true)};
    const KvGeCurvePairWidth w =
        kvgeIntersectionWidth(curves, pieces, 0.5, 0.5, nullptr, 0, lpp, false, kTol, 1e-9);
    // Speed 2: about 5e-11 either side.
    for (const KvGeRange& r : {w.range0, w.range1}) {
      EXPECT_GT(0.5 - r.lowerBound, 2.5e-11);
      EXPECT_LT(0.5 - r.lowerBound, 1.2e-10);
      EXPECT_GT(r.upperBound - 0.5, 2.5e-11);
      EXPECT_LT(r.upperBound - 0.5, 1.2e-10);
    }
    // An overlap next to the point is walked over.
    KvGeCurvesIntersection overlap =
        KvGeCurvesIntersection::makeOverlap({0.5, 0.8}, {0.5, 0.5}, false);
    const KvGeCurvePairWidth o =
        kvgeIntersectionWidth(curves, pieces, 0.5, 0.5, &overlap, 1, lpp, false, kTol, 1e-9);
    EXPECT_GT(o.range0.upperBound, 0.8);
    EXPECT_LE(o.range0.upperBound, 1.0);
    EXPECT_LT(o.range1.upperBound - 0.5, 1.2e-10);
  }
  {
    // The circle touches the x axis at (0, 0): parameter 3 pi / 2 on it.
    const KvGeCurve3d* curves[2] = {&x, &touching};
    const KvGeCurvePiece pieces[2] = {KvGeCurvePiece(x, {0, 1}, nullptr, true),
                                      KvGeCurvePiece(touching, {kPi, 2 * kPi}, nullptr, true)};
    const double speeds[2] = {2.0, 1.0};
    const KvGeCurvePairWidth w = kvgeIntersectionWidth(curves, pieces, 0.5, 1.5 * kPi, nullptr, 0,
                                                       speeds, false, kTol, 1e-9);
    // Within 1e-10 of the axis for |x| up to about sqrt(2e-10).
    EXPECT_GT(w.range0.upperBound - w.range0.lowerBound, 1e-5);
    EXPECT_LT(w.range0.upperBound - w.range0.lowerBound, 1e-4);
  }
}

// Widening measures against the larger of 1.5 times the tolerance and 1.1 times the parameter
// tolerance. Lines crossing at a right angle at speed 2 leave each other's tolerance w at an
// offset of w / 2, which the four bisections overshoot by at most a sixteenth of the bracket.
TEST(KvGeIntersectionWidth, WideningRaisesTheToleranceOfTheWidth) {
  const KvGeLineSeg3d x(P(-1, 0, 0), P(1, 0, 0));
  const KvGeLineSeg3d y(P(0, -1, 0), P(0, 1, 0));
  const KvGeCurve3d* curves[2] = {&x, &y};
  const KvGeCurvePiece pieces[2] = {KvGeCurvePiece(x, {0, 1}, nullptr, true),
                                    KvGeCurvePiece(y, {0, 1}, nullptr, true)};
  const double lpp[2] = {2.0, 2.0};
  const struct {
    bool widen;
    double paramTolerance;
    double tolerance;  // the one the width is measured against
  } cases[] = {
      {false, 1e-9, 1e-10},
      {true, 1e-9, 1.1e-9},
      {true, 1e-12, 1.5e-10},
  };
  for (const auto& c : cases) {
    const KvGeCurvePairWidth w = kvgeIntersectionWidth(curves, pieces, 0.5, 0.5, nullptr, 0, lpp,
                                                       c.widen, kTol, c.paramTolerance);
    const double half = c.tolerance / 2.0;
    for (const KvGeRange& r : {w.range0, w.range1}) {
      EXPECT_GE(0.5 - r.lowerBound, 0.99 * half) << c.widen << " " << c.paramTolerance;
      EXPECT_LE(0.5 - r.lowerBound, 1.2 * half) << c.widen << " " << c.paramTolerance;
      EXPECT_GE(r.upperBound - 0.5, 0.99 * half) << c.widen << " " << c.paramTolerance;
      EXPECT_LE(r.upperBound - 0.5, 1.2 * half) << c.widen << " " << c.paramTolerance;
    }
  }
}

// The intersector's width takes an extra tolerance (an inherited point's own) in place of its
// equal-point tolerance only when the extra one is larger.
TEST(KvGeCurvesGenericIntersector, EstimateWidthRaisesTheToleranceToALargerExtraOne) {
  const KvGeLineSeg3d x(P(-1, 0, 0), P(1, 0, 0));
  const KvGeLineSeg3d y(P(0, -1, 0), P(0, 1, 0));
  KvGeCurvesGenericIntersector g;
  prepare(g, x, y);
  g.run();  // sets the speeds the widths use
  const KvGeCurvePiece pieces[2] = {KvGeCurvePiece(x, {0, 1}, nullptr, true),
                                    KvGeCurvePiece(y, {0, 1}, nullptr, true)};
  const struct {
    double extra;
    double tolerance;  // the one the width is measured against
  } cases[] = {{0.0, 1e-10}, {1e-12, 1e-10}, {1e-8, 1e-8}};
  for (const auto& c : cases) {
    const KvGeCurvePairWidth w = g.estimateWidth(pieces, 0.5, 0.5, c.extra, false);
    const double half = c.tolerance / 2.0;  // speed 2 at a right angle
    for (const KvGeRange& r : {w.range0, w.range1}) {
      EXPECT_GE(r.upperBound - 0.5, 0.99 * half) << c.extra;
      EXPECT_LE(r.upperBound - 0.5, 1.2 * half) << c.extra;
      EXPECT_GE(0.5 - r.lowerBound, 0.99 * half) << c.extra;
      EXPECT_LE(0.5 - r.lowerBound, 1.2 * half) << c.extra;
    }
  }
}

// A find within the widened neighbourhood of a crossing is polished onto the crossing before it
// is recorded; with classifyCurves it is recorded where it was found. The run searches a part
// of the first line that misses the second, so that no region is found before.
TEST(KvGeCurvesGenericIntersector, AddIntersectionRefinesUnlessClassifying) {
  const KvGeLineSeg3d x(P(-1, 0, 0), P(1, 0, 0));
  const KvGeLineSeg3d y(P(0, -1, 0), P(0, 1, 0));
  const KvGeCurvePiece pieces[2] = {KvGeCurvePiece(x, {0, 1}, nullptr, true),
                                    KvGeCurvePiece(y, {0, 1}, nullptr, true)};
  for (const bool classify : {false, true}) {
    SCOPED_TRACE(classify);
    KvGeCurvesGenericIntersector g;
    g.setCurve(0, &x, {0.0, 0.4});
    g.setCurve(1, &y, {0.0, 1.0});
    g.setTolerance(kTol, 1e-9);
    g.setClassifyCurves(classify);
    g.run();
    ASSERT_EQ(g.results().length(), 0);
    const double off = 0.5 + 3e-10;  // inside the widened region (about 5.5e-10 either side)
    const KvGeCurvePairWidth wide = g.addIntersection(pieces, off, off);
    EXPECT_LT(wide.range0.lowerBound, 0.5);
    EXPECT_GT(wide.range0.upperBound, off);
    ASSERT_EQ(g.results().length(), 1);
    const double expected = classify ? off : 0.5;
    EXPECT_NEAR(g.results()[0].param0, expected, 1e-13);
    EXPECT_NEAR(g.results()[0].param1, expected, 1e-13);
  }
}

TEST(KvGeIntersectionWidth, EstimatedWidthsLeaveOverlapsAlone) {
  const KvGeLineSeg3d x(P(-1, 0, 0), P(1, 0, 0));
  const KvGeLineSeg3d y(P(0, -1, 0), P(0, 1, 0));
  KvArray<KvGeCurvesIntersection> results;
  results.pushBack(KvGeCurvesIntersection::makePoint(0.5, 0.5));
  results.pushBack(KvGeCurvesIntersection::makeOverlap({0.1, 0.2}, {0.3, 0.4}, true));
  kvgeEstimateIntersectionWidths(results, x, y, {0, 1}, {0, 1}, false, kTol, 1e-9);
  EXPECT_LT(results[0].range0.lowerBound, 0.5);
  EXPECT_GT(results[0].range0.upperBound, 0.5);
  EXPECT_LT(results[0].range0.upperBound - results[0].range0.lowerBound, 2.5e-10);
  EXPECT_EQ(results[1].range0.lowerBound, 0.1);
  EXPECT_EQ(results[1].range1.upperBound, 0.4);
  EXPECT_TRUE(results[1].isReversed);
}

}  // namespace kvgecurvesgenericintersectortest

namespace kvgecurvesgenericintersectortest {

// A stretch of a ray and of its NURBS form 1e10 long, searched with a tolerance of 1e-10 that
// the coordinates out there cannot resolve: the two curves stay on each other as far as anyone
// can measure, yet no test of a pair of pieces sees them coincide, and every refinement finds a
// point again. The work bound of one pair of spans ends the run with its error, soon.
TEST(KvGeCurvesGenericIntersector, CoincidenceBeyondTheCoordinatesPrecisionEndsOnTheWorkBound) {
  const KvGeRay3d ray(P(1, 2, 3), V(1, 0.5, 0));
  const KvGeNurbCurve3d nurbs(ray);
  const KvGeRange range = domainOf(nurbs);
  ASSERT_GT(range.upperBound, 1e9);
  KvGeCurvesGenericIntersector g;
  g.setCurve(0, &nurbs, range);
  g.setCurve(1, &ray, range);
  g.setTolerance(kTol, 1e-9);
  const auto start = std::chrono::steady_clock::now();
  try {
    g.run();
    ADD_FAILURE() << "the run ended without the work bound";
  } catch (const KvError& e) {
    EXPECT_NE(messageOf(e).find("KvGeCurvesGenericIntersector: too many steps"),
              std::string::npos)
        << messageOf(e);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace kvgecurvesgenericintersectortest

namespace kvgecurvesgenericintersectortest {

// refine on a pair of piece ranges, from their middles: a crossing is the point system's alone; a
// touching point, where that system stalls in the band within tolerance, is reached by the
// tangency system; a tangency with a gap beyond the tolerance keeps the first solve's answer.
TEST(KvGeCurvesGenericIntersector, RefineCorrectsTouchingPointsOnly) {
  const KvGeNurbCurve3d x = clampedCurve({P(0, 0, 0), P(10, 0, 0)}, 1);
  const KvGeNurbCurve3d y = clampedCurve({P(4, -2, 0), P(4, 3, 0)}, 1);
  const KvGeCircArc3d left(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -kPi, kPi);
  const KvGeCircArc3d right(P(2, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  const KvGeCircArc3d apart(P(2.001, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  struct Case {
    const char* what;
    const KvGeCurve3d* c0;
    KvGeRange r0;
    const KvGeCurve3d* c1;
    KvGeRange r1;
    bool found;
    double t, s;  // where refine must land (found) or nothing
  };
  const Case cases[] = {
      {"right-angle crossing", &x, {0.1, 0.8}, &y, {0.2, 0.5}, true, 0.4, 0.4},
      {"circles touching", &left, {-0.3, 0.4}, &right, {kPi - 0.35, kPi + 0.3}, true, 0.0, kPi},
      {"circles 0.001 apart", &left, {-0.3, 0.4}, &apart, {kPi - 0.35, kPi + 0.3}, false, 0, 0},
  };
  for (const Case& c : cases) {
    KvGeCurvesGenericIntersector g;
    g.setCurve(0, c.c0, domainOf(*c.c0));
    g.setCurve(1, c.c1, domainOf(*c.c1));
    g.setTolerance(kTol, 1e-9);
    g.run();
    double t = 0.0, s = 0.0;
    const bool found = g.refine(c.r0, c.r1, t, s, false);
    EXPECT_EQ(found, c.found) << c.what;
    // The point system alone, from the same start and with the same counts.
    KvGeCurvePairNewton newton;
    newton.setCurve(0, c.c0, c.r0, false);
    newton.setCurve(1, c.c1, c.r1, false);
    double pt = 0.5 * (c.r0.lowerBound + c.r0.upperBound);
    double ps = 0.5 * (c.r1.lowerBound + c.r1.upperBound);
    newton.solvePoint(pt, ps, kTol.equalPoint, 10, 2);
    if (!c.found) {
      EXPECT_EQ(t, pt) << c.what;
      EXPECT_EQ(s, ps) << c.what;
      continue;
    }
    EXPECT_NEAR(t, c.t, 1e-9) << c.what;
    EXPECT_NEAR(s, c.s, 1e-9) << c.what;
    EXPECT_LE(c.c0->evalPoint(t).distanceTo(c.c1->evalPoint(s)), kTol.equalPoint) << c.what;
  }
  // At the touching point the point system alone stops short, within tolerance but far off.
  KvGeCurvePairNewton newton;
  newton.setCurve(0, &left, {-0.3, 0.4}, false);
  newton.setCurve(1, &right, {kPi - 0.35, kPi + 0.3}, false);
  double t = 0.05, s = kPi - 0.025;
  newton.solvePoint(t, s, kTol.equalPoint, 10, 2);
  EXPECT_GT(std::fabs(t) + std::fabs(s - kPi), 1e-7);
}

}  // namespace kvgecurvesgenericintersectortest

namespace kvgecurvesgenericintersectortest {

// A long straight line against a spline of many spans that runs within the tolerance of it
// near each crossing: every pair of the line with a span there meets the crossing again. Each
// crossing is reported once, and its widths are measured once (tight and widened), however many
// pairs of spans lead to it.
TEST(KvGeCurvesGenericIntersector, ACrossingMetFromManyPairsOfSpansIsMeasuredOnce) {
  constexpr int32_t kPoints = 400;
  constexpr KvGeTolerance kWide{0.2, 0.2};
  struct Case {
    const char* name;
    // The spline's x at u in [0, 1], its y being 3u; the line is x = 0.15.
    double (*x)(double u);
    int32_t crossings;
  };
  const Case cases[] = {
      // Within 0.2 of the line for |x - 0.15| < 0.2: over u up to about 0.35.
      {"leaning", [](double u) { return u - 0.05; }, 1},
      // Within the tolerance near both ends only: two crossings with a stretch away between.
      {"bulging", [](double u) { return 0.6 * std::sin(kPi * u); }, 2},
  };
  const KvGeLineSeg3d line(P(0.15, -5, 0), P(0.15, 8, 0));
  for (const Case& c : cases) {
    std::vector<P> points;
    for (int32_t k = 0; k < kPoints; ++k) {
      const double u = double(k) / (kPoints - 1);
      points.emplace_back(c.x(u), 3 * u, 0);
    }
    const KvGeNurbCurve3d spline = clampedCurve(points);
    KvGeCurvesGenericIntersector g;
    g.setCurve(0, &line, {0, 1});
    g.setCurve(1, &spline, domainOf(spline));
    g.setTolerance(kWide, 1e-9);
    g.run();
    ASSERT_EQ(g.pointResultCount(), c.crossings) << c.name;
    EXPECT_EQ(g.overlapCount(), 0) << c.name;
    for (int32_t k = 0; k < g.pointResultCount(); ++k) {
      KvGeCurvesIntersection r;
      g.pointResult(k, r);
      EXPECT_LE(gapAt(line, spline, r), kWide.equalPoint) << c.name;
    }
    EXPECT_LE(g.widthEstimateCount(), 2 * c.crossings) << c.name;
  }
}

}  // namespace kvgecurvesgenericintersectortest
