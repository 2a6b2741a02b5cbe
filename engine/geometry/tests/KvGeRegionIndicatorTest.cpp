#include "KvGeRegionIndicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurve2d.h"
#include "KvGeCylinder.h"
#include "KvGeRangeExtentsCache.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeReplayRegionIndicator.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace {

constexpr double kPi = std::numbers::pi;

KvResult indicatorErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

// One boundary edge as the oracle sees it: a segment a-b, an arc from a through m to b, or a
// polyline a-m-b (held by the region as a degree-1 NURBS curve).
struct OracleEdge {
  enum Kind { kSegment, kArc, kKinked } kind = kSegment;
  KvGePoint2d a, m, b;
};

// Circle through three points, written here from the perpendicular bisectors.
void circleThrough(const KvGePoint2d& a, const KvGePoint2d& m, const KvGePoint2d& b,
                   KvGePoint2d& centre, double& radius) {
  const double d = 2 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
  const double a2 = a.x * a.x + a.y * a.y, m2 = m.x * m.x + m.y * m.y, b2 = b.x * b.x + b.y * b.y;
  centre.x = (a2 * (m.y - b.y) + m2 * (b.y - a.y) + b2 * (a.y - m.y)) / d;
  centre.y = (a2 * (b.x - m.x) + m2 * (a.x - b.x) + b2 * (m.x - a.x)) / d;
  radius = std::hypot(a.x - centre.x, a.y - centre.y);
}

double ccwDelta(double from, double to) {
  return std::fmod(std::fmod(to - from, 2 * kPi) + 4 * kPi, 2 * kPi);
}

// Whether the point of the circle at angle t lies on the arc from a through m to b.
bool onArc(const KvGePoint2d& c, const OracleEdge& e, double t) {
  const double ta = std::atan2(e.a.y - c.y, e.a.x - c.x);
  const double tm = std::atan2(e.m.y - c.y, e.m.x - c.x);
  const double tb = std::atan2(e.b.y - c.y, e.b.x - c.x);
  if (ccwDelta(ta, tm) < ccwDelta(ta, tb)) return ccwDelta(ta, t) <= ccwDelta(ta, tb);
  return ccwDelta(tb, t) <= ccwDelta(tb, ta);
}

int segmentCrossings(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b) {
  if ((a.y > p.y) == (b.y > p.y)) return 0;
  const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
  return x > p.x ? 1 : 0;
}

// Crossings of the ray from p towards +x with the edge.
int rayCrossings(const KvGePoint2d& p, const OracleEdge& e) {
  if (e.kind == OracleEdge::kSegment) return segmentCrossings(p, e.a, e.b);
  if (e.kind == OracleEdge::kKinked) return segmentCrossings(p, e.a, e.m) + segmentCrossings(p, e.m, e.b);
  KvGePoint2d c;
  double r = 0;
  circleThrough(e.a, e.m, e.b, c, r);
  const double dy = p.y - c.y;
  if (std::fabs(dy) >= r) return 0;
  const double dx = std::sqrt(r * r - dy * dy);
  int count = 0;
  for (const double x : {c.x - dx, c.x + dx})
    if (x > p.x && onArc(c, e, std::atan2(dy, x - c.x))) ++count;
  return count;
}

double segmentDistance(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
}

double edgeDistance(const KvGePoint2d& p, const OracleEdge& e) {
  if (e.kind == OracleEdge::kSegment) return segmentDistance(p, e.a, e.b);
  if (e.kind == OracleEdge::kKinked)
    return std::min(segmentDistance(p, e.a, e.m), segmentDistance(p, e.m, e.b));
  KvGePoint2d c;
  double r = 0;
  circleThrough(e.a, e.m, e.b, c, r);
  const double d = std::hypot(p.x - c.x, p.y - c.y);
  if (onArc(c, e, std::atan2(p.y - c.y, p.x - c.x))) return std::fabs(d - r);
  return std::min(std::hypot(p.x - e.a.x, p.y - e.a.y), std::hypot(p.x - e.b.x, p.y - e.b.y));
}

// A region built loop by loop from oracle edges; every curve is owned by the region.
struct BuiltRegion {
  KvGeRegion region;
  std::vector<OracleEdge> edges;

  void addLoop(const std::vector<OracleEdge>& loop, bool loopReversed, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    KvArray<const KvGeCurve2d*> curves;
    KvArray<bool> reversed;
    KvArray<KvGeVector2d> displacements;
    for (const OracleEdge& e : loop) {
      edges.push_back(e);
      // Some edges are stored backwards with the reversed flag, some one "period" away with a
      // displacement bringing them back.
      const bool back = unit(rng) < 0.3;
      const KvGeVector2d d = unit(rng) < 0.2 ? KvGeVector2d(2 * kPi, -3.0) : KvGeVector2d(0, 0);
      const KvGePoint2d a = (back ? e.b : e.a) - d, m = e.m - d, b = (back ? e.a : e.b) - d;
      std::unique_ptr<KvGeCurve2d> curve;
      if (e.kind == OracleEdge::kSegment) {
        curve = std::make_unique<KvGeLineSeg2d>(a, b);
      } else if (e.kind == OracleEdge::kArc) {
        curve = std::make_unique<KvGeCircArc2d>(a, m, b);
      } else {
        const double knots[] = {0, 0, 0.5, 1, 1};
        KvArray<KvGePoint2d> points{a, m, b};
        curve = std::make_unique<KvGeNurbCurve2d>(1, KvGeKnotSequence(knots, 5, 1e-9), points);
      }
      curves.pushBack(curve.get());
      region.ownedCurves2d.push_back(std::unique_ptr<KvGeEntity2d>(curve.release()));
      reversed.pushBack(back);
      displacements.pushBack(d);
    }
    region.curves2d.pushBack(curves);
    region.reversed2d.pushBack(reversed);
    region.displacements2d.pushBack(displacements);
    region.loopReversed.pushBack(loopReversed);
  }

  bool oracleInside(const KvGePoint2d& p) const {
    int crossings = 0;
    for (const OracleEdge& e : edges) crossings += rayCrossings(p, e);
    return crossings % 2 == 1;
  }
  double boundaryDistance(const KvGePoint2d& p) const {
    double d = 1e300;
    for (const OracleEdge& e : edges) d = std::min(d, edgeDistance(p, e));
    return d;
  }
};

// A star-shaped loop about centre: n vertices at jittered, increasing angles, each edge a
// segment, a slightly bulging arc or a kinked polyline. clockwise reverses the vertex order.
std::vector<OracleEdge> starLoop(const KvGePoint2d& centre, double rMin, double rMax, int n,
                                 bool clockwise, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<KvGePoint2d> vertices;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * kPi * (i + 0.5 * unit(rng)) / n;
    const double r = rMin + (rMax - rMin) * unit(rng);
    vertices.emplace_back(centre.x + r * std::cos(t), centre.y + r * std::sin(t));
  }
  if (clockwise) std::reverse(vertices.begin(), vertices.end());
  std::vector<OracleEdge> loop;
  for (int i = 0; i < n; ++i) {
    OracleEdge e;
    e.a = vertices[i];
    e.b = vertices[(i + 1) % n];
    const double pick = unit(rng);
    e.kind = pick < 0.4 ? OracleEdge::kSegment : pick < 0.8 ? OracleEdge::kArc : OracleEdge::kKinked;
    // The bulge stays within 5% of the chord so that edges never cross.
    const double sagitta = (unit(rng) < 0.5 ? -1 : 1) * (0.02 + 0.03 * unit(rng));
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    e.m = KvGePoint2d(0.5 * (e.a.x + e.b.x) - sagitta * dy, 0.5 * (e.a.y + e.b.y) + sagitta * dx);
    loop.push_back(e);
  }
  return loop;
}

// Square loop [0, 1]^2 of four segments (counter-clockwise) on the XY plane.
struct UnitSquare {
  KvGeLineSeg2d edges[4] = {KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0)), KvGeLineSeg2d(KvGePoint2d(1, 0), KvGePoint2d(1, 1)),
                            KvGeLineSeg2d(KvGePoint2d(1, 1), KvGePoint2d(0, 1)), KvGeLineSeg2d(KvGePoint2d(0, 1), KvGePoint2d(0, 0))};
  KvGeLineSeg3d edges3d[4] = {KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)), KvGeLineSeg3d(KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0)),
                              KvGeLineSeg3d(KvGePoint3d(1, 1, 0), KvGePoint3d(0, 1, 0)), KvGeLineSeg3d(KvGePoint3d(0, 1, 0), KvGePoint3d(0, 0, 0))};
  KvGeRegion region;
  UnitSquare() {
    region.surface = &KvGePlane::worldXYPlane;
    region.curves2d.pushBack(KvArray<const KvGeCurve2d*>{&edges[0], &edges[1], &edges[2], &edges[3]});
  }
  void add3dCurves() {
    region.curves3d.pushBack(
        KvArray<const KvGeCurve3d*>{&edges3d[0], &edges3d[1], &edges3d[2], &edges3d[3]});
  }
};

}  // namespace

TEST(KvGeRegionIndicator, AgreesWithARayCrossingCountOnRandomRegionsWithHoles) {
  std::mt19937 rng(1191);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int checked = 0, inside = 0;
  for (int r = 0; r < 50; ++r) {
    BuiltRegion built;
    const KvGePoint2d centre(10 * unit(rng) - 5, 10 * unit(rng) - 5);
    // Loops of either orientation: a clockwise loop flagged reversed counts as counter-clockwise.
    const bool flipped = r % 2 == 1;
    const int n = 5 + int(unit(rng) * 36);  // up to 40 edges: loops above 20 go to the heap
    built.addLoop(starLoop(centre, 0.6, 1.0, n, flipped, rng), flipped, rng);
    const int holes = n >= 8 ? int(unit(rng) * 3) : 0;
    const double turn = 2 * kPi * unit(rng);
    for (int h = 0; h < holes; ++h) {
      const KvGePoint2d at(centre.x + 0.22 * std::cos(turn + h * kPi),
                           centre.y + 0.22 * std::sin(turn + h * kPi));
      built.addLoop(starLoop(at, 0.05, 0.1, 5 + int(unit(rng) * 6), !flipped, rng), flipped, rng);
    }
    KvGeRegionIndicator indicator;
    indicator.setRegion(&built.region);
    indicator.setTolerance2d(1e-9);
    // Half the regions classify through an extents cache.
    KvGeRangeExtentsCache cache;
    if (r % 4 < 2) indicator.setExtentsCache(&cache);
    for (int k = 0; k < 200; ++k) {
      const KvGePoint2d p(centre.x + 2.2 * unit(rng) - 1.1, centre.y + 2.2 * unit(rng) - 1.1);
      if (built.boundaryDistance(p) < 1e-6) continue;
      const int expected = built.oracleInside(p) ? 0 : 1;
      ASSERT_EQ(indicator.classifyPoint(p), expected)
          << "region " << r << " point (" << p.x << ", " << p.y << ")";
      inside += expected == 0;
      ++checked;
    }
  }
  EXPECT_GT(checked, 9900);
  EXPECT_GT(inside, 2000);
  EXPECT_LT(inside, checked - 2000);
}

TEST(KvGeRegionIndicator, PointsWithinTheTolerancesOfTheBoundaryAreOnIt) {
  UnitSquare square;
  KvGeCircArc2d upper(KvGePoint2d(3, 0), 1.0, 0.0, kPi);
  KvGeCircArc2d lower(KvGePoint2d(3, 0), 1.0, kPi, 2 * kPi);
  KvGeRegion disc;
  disc.curves2d.pushBack(KvArray<const KvGeCurve2d*>{&upper, &lower});
  const double tol = 1e-6;
  const struct {
    const char* what;
    const KvGeRegion* region;
    KvGePoint2d point;
    int32_t expected;
  } cases[] = {
      {"edge middle", &square.region, {0.5, 0.0}, 2},
      {"vertex", &square.region, {1.0, 1.0}, 2},
      {"beyond an end within tol2", &square.region, {1.0 + 0.7 * tol, -0.7 * tol}, 2},
      {"inside within tol2", &square.region, {0.5, 0.5 * tol}, 2},
      {"outside within tol2", &square.region, {0.5, -0.5 * tol}, 2},
      {"inside beyond tol2", &square.region, {0.5, 2 * tol}, 0},
      {"outside beyond tol2", &square.region, {0.5, -2 * tol}, 1},
      {"on an arc", &disc, {3 + std::cos(1.0), std::sin(1.0)}, 2},
      {"just off an arc", &disc, {3 + (1 + 0.5 * tol) * std::cos(2.0), (1 + 0.5 * tol) * std::sin(2.0)}, 2},
      {"arc joint", &disc, {2.0, 0.0}, 2},
      {"inside the disc", &disc, {3 + (1 - 2 * tol) * std::cos(2.0), (1 - 2 * tol) * std::sin(2.0)}, 0},
      {"outside the disc", &disc, {3 + (1 + 2 * tol) * std::cos(4.0), (1 + 2 * tol) * std::sin(4.0)}, 1},
  };
  for (const auto& c : cases) {
    KvGeRegionIndicator indicator;
    indicator.setRegion(c.region);
    indicator.setTolerance2d(tol);
    EXPECT_EQ(indicator.classifyPoint(c.point), c.expected) << c.what;
  }
}

TEST(KvGeRegionIndicator, TheThreeDimensionalToleranceFindsTheBoundaryThroughTheSurface) {
  // With the 2d tolerance at 0 only the model-space tests can find the boundary.
  UnitSquare square;
  square.add3dCurves();
  const struct {
    KvGePoint2d point;
    double tol3;
    double edgeTolerance;
    int32_t expected;
  } cases[] = {
      {{0.5, 1e-3}, 2e-3, 0.0, 2},    // 1e-3 from the edge in model space
      {{0.5, 1e-3}, 0.5e-3, 0.0, 0},  // beyond the 3d tolerance
      {{1e-3, 1e-3}, 2e-3, 0.0, 2},   // near a vertex
      {{0.5, -1e-3}, 0.5e-3, 0.0, 1},
  };
  for (const auto& c : cases) {
    square.region.curveTolerances.clear();
    square.region.curveTolerances.pushBack(KvArray<double>{c.edgeTolerance, c.edgeTolerance,
                                                           c.edgeTolerance, c.edgeTolerance});
    KvGeRegionIndicator indicator;
    indicator.setRegion(&square.region);
    indicator.setTolerance({1e-10, c.tol3});
    EXPECT_EQ(indicator.classifyPoint(c.point), c.expected) << c.tol3 << " " << c.edgeTolerance;
  }
}

TEST(KvGeRegionIndicator, AnEdgesOwnToleranceWidensItWhereItsBoxHoldsThePoint) {
  // The hypotenuse's box holds the point, so the edge is tested exactly: its tolerance adds to
  // the 3d tolerance. (An edge whose box lies beyond the 3d tolerance is never tested exactly.)
  KvGeLineSeg2d e2[3] = {KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0)),
                         KvGeLineSeg2d(KvGePoint2d(1, 0), KvGePoint2d(0, 1)),
                         KvGeLineSeg2d(KvGePoint2d(0, 1), KvGePoint2d(0, 0))};
  KvGeLineSeg3d e3[3] = {KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)),
                         KvGeLineSeg3d(KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0)),
                         KvGeLineSeg3d(KvGePoint3d(0, 1, 0), KvGePoint3d(0, 0, 0))};
  KvGeRegion triangle;
  triangle.surface = &KvGePlane::worldXYPlane;
  triangle.curves2d.pushBack(KvArray<const KvGeCurve2d*>{&e2[0], &e2[1], &e2[2]});
  triangle.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&e3[0], &e3[1], &e3[2]});
  const double off = 1e-3 * std::sqrt(2.0);  // 1e-3 from the hypotenuse
  const struct {
    KvGePoint2d point;
    double edgeTolerance;
    int32_t expected;
  } cases[] = {
      {{0.3, 0.7 + off}, 0.6e-3, 2},
      {{0.3, 0.7 + off}, 0.0, 1},
      {{0.3, 0.7 - off}, 0.6e-3, 2},
      {{0.3, 0.7 - off}, 0.0, 0},
  };
  for (const auto& c : cases) {
    triangle.curveTolerances.clear();
    triangle.curveTolerances.pushBack(KvArray<double>{0.0, c.edgeTolerance, 0.0});
    KvGeRegionIndicator indicator;
    indicator.setRegion(&triangle);
    indicator.setTolerance({1e-10, 0.5e-3});
    EXPECT_EQ(indicator.classifyPoint(c.point), c.expected) << c.edgeTolerance;
  }
}

TEST(KvGeRegionIndicator, AnEdgeRunRoundItsCircleWithoutEndIsRefusedNotFollowed) {
  // A million turns of the unit circle: every half keeps the whole circle's box for twenty
  // levels, so that halving near the point would branch a million ways.
  KvGeCircArc2d circle(KvGePoint2d(0, 0), 1.0);
  KvGeRegion wound;
  wound.curves2d.pushBack(KvArray<const KvGeCurve2d*>{&circle});
  wound.ranges2d.pushBack(KvArray<KvGeRange>{{0.0, 2 * kPi * 1e6}});
  KvGeRegionIndicator indicator;
  indicator.setRegion(&wound);
  indicator.setTolerance2d(1e-9);
  try {
    indicator.classifyPoint({0.3, 0.1});
    ADD_FAILURE();
  } catch (const KvError& e) {
    EXPECT_EQ(indicatorErrorCode(e), eGeneralModelingFailure);
  }
  // Once round, the same circle classifies.
  wound.ranges2d.clear();
  wound.ranges2d.pushBack(KvArray<KvGeRange>{{0.0, 2 * kPi}});
  EXPECT_EQ(indicator.classifyPoint({0.3, 0.1}), 0);
  EXPECT_EQ(indicator.classifyPoint({1.3, 0.1}), 1);
}

TEST(KvGeRegionIndicator, OrientationHolesAndEmptyRegions) {
  UnitSquare square;
  KvGeRegionIndicator indicator;
  indicator.setRegion(&square.region);
  bool boundary = true;
  EXPECT_NEAR(indicator.windingValue({0.5, 0.5}, boundary), 1.0, 1e-12);
  EXPECT_FALSE(boundary);
  EXPECT_EQ(indicator.classifyPoint({0.5, 0.5}), 0);
  EXPECT_EQ(indicator.classifyPoint({1.5, 0.5}), 1);
  square.region.loopReversed.pushBack(true);
  EXPECT_NEAR(indicator.windingValue({0.5, 0.5}, boundary), -1.0, 1e-12);
  EXPECT_EQ(indicator.classifyPoint({0.5, 0.5}), 1);
  EXPECT_EQ(indicator.classifyPoint({0.5, 0.5}, true), 0);
  EXPECT_EQ(indicator.classifyPoint({1.5, 0.5}, true), 1);

  // A point outside the first loop is outside without the holes being integrated: this hole's
  // missing curve would raise.
  UnitSquare holed;
  holed.region.curves2d.pushBack(KvArray<const KvGeCurve2d*>{nullptr});
  indicator.setRegion(&holed.region);
  EXPECT_EQ(indicator.classifyPoint({2.0, 0.5}), 1);
  EXPECT_THROW(indicator.classifyPoint({0.5, 0.5}), KvError);

  KvGeRegion empty;
  indicator.setRegion(&empty);
  EXPECT_EQ(indicator.windingValue({0.0, 0.0}, boundary), 0.0);
  EXPECT_EQ(indicator.classifyPoint({0.0, 0.0}), 1);
}

TEST(KvGeRegionIndicator, RefusesBadConfigurationAndInputBeforeAnyLoop) {
  UnitSquare square;
  UnitSquare with3d;
  with3d.region.pointInRegion3d = true;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* message;
    const KvGeRegion* region;
    double tol2, tol3;
    KvGePoint2d point;
    bool nonOriented;
  } cases[] = {
      {"KvGeRegionIndicator::classifyPoint, region is not set", nullptr, 0, 0, {0.5, 0.5}, false},
      {"KvGeRegionIndicator::classifyPoint: 3d tolerance is negative", &square.region, 0, -1, {0.5, 0.5}, false},
      {"KvGeRegionIndicator::classifyPoint: 2d tolerance is negative", &square.region, -1, 0, {0.5, 0.5}, false},
      // The 3d message wins when both are negative, and NaN counts as negative.
      {"KvGeRegionIndicator::classifyPoint: 3d tolerance is negative", &square.region, -1, -1, {0.5, 0.5}, false},
      {"KvGeRegionIndicator::classifyPoint: 3d tolerance is negative", &square.region, nan, nan, {0.5, 0.5}, false},
      {"KvGeRegionIndicator::classifyPoint: 2d tolerance is negative", &square.region, nan, 0, {0.5, 0.5}, false},
      {"KvGeRegionIndicator::classifyPoint: 3d tolerance is too large", &square.region, 0, inf, {0.5, 0.5}, false},
      {"KvGeRegionIndicator::classifyPoint: 2d tolerance is too large", &square.region, 1e300, 0, {0.5, 0.5}, false},
      {"KvGeRegionIndicator::classifyPoint: point is not finite", &square.region, 0, 0, {nan, 0.5}, false},
      {"KvGeRegionIndicator::classifyPoint: point is not finite", &square.region, 0, 0, {0.5, inf}, false},
      {"KvGeRegionIndicator::classifyPoint: point is not finite", &square.region, 0, 0, {1e300, 0.5}, false},
      {"KvGeRegionIndicator::classifyPoint 3d algorithm can't be non oriented", &with3d.region, 0, 0, {0.5, 0.5}, true},
      {"KvGeRegionIndicator::integrateLoop: 3d curve is NULL", &square.region, 0, 1e-6, {0.5, 0.5}, false},
  };
  for (const auto& c : cases) {
    KvGeRegionIndicator indicator;
    indicator.setRegion(c.region);
    indicator.setTolerance2d(c.tol2);
    indicator.setTolerance({1e-10, c.tol3});
    try {
      indicator.classifyPoint(c.point, c.nonOriented);
      ADD_FAILURE() << c.message;
    } catch (const KvError& e) {
      EXPECT_EQ(indicatorErrorCode(e), eInvalidInput) << c.message;
      const std::string text(e.fullText().toAnsi());
      EXPECT_NE(text.find(c.message), std::string::npos) << c.message << " / " << text;
    }
  }
  // A missing 2d curve is refused too; with every 3d curve present the 3d test runs.
  UnitSquare gap;
  gap.region.curves2d.clear();
  gap.region.curves2d.pushBack(KvArray<const KvGeCurve2d*>{&gap.edges[0], nullptr});
  KvGeRegionIndicator indicator;
  indicator.setRegion(&gap.region);
  try {
    indicator.classifyPoint({0.5, 0.5});
    ADD_FAILURE();
  } catch (const KvError& e) {
    EXPECT_NE(std::string(e.fullText().toAnsi()).find("KvGeRegionIndicator::integrateLoop: 2d curve is NULL"),
              std::string::npos);
  }
  square.add3dCurves();
  indicator.setRegion(&square.region);
  indicator.setTolerance({1e-10, 1e-6});
  EXPECT_EQ(indicator.classifyPoint({0.5, 0.5}), 0);
}

TEST(KvGeRegionIndicator, RefusesAnEdgeReachingTheUnsetValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    KvGeRange range;
    KvGeVector2d displacement;
  } cases[] = {
      {"range beyond 1e100", {0.0, 1e300}, {0.0, 0.0}},
      {"infinite range", {-inf, 1.0}, {0.0, 0.0}},
      {"infinite displacement", {0.0, 1.0}, {inf, 0.0}},
  };
  for (const auto& c : cases) {
    UnitSquare square;
    square.region.ranges2d.pushBack(KvArray<KvGeRange>{c.range, {0, 1}, {0, 1}, {0, 1}});
    square.region.displacements2d.pushBack(
        KvArray<KvGeVector2d>{c.displacement, {0, 0}, {0, 0}, {0, 0}});
    KvGeRegionIndicator indicator;
    indicator.setRegion(&square.region);
    try {
      indicator.classifyPoint({0.5, 0.5});
      ADD_FAILURE() << c.what;
    } catch (const KvError& e) {
      EXPECT_EQ(indicatorErrorCode(e), eInvalidInput) << c.what;
      EXPECT_NE(std::string(e.fullText().toAnsi())
                    .find("KvGeRegionIndicator::integrateLoop: edge range or displacement is not finite"),
                std::string::npos)
          << c.what;
    }
  }
}

TEST(KvGeRegionIndicator, AThreeDimensionalRegionWithoutSurfaceWindsInTheXyPlane) {
  UnitSquare square;
  square.region.surface = nullptr;
  square.region.pointInRegion3d = true;
  KvGeRegionIndicator indicator;
  indicator.setRegion(&square.region);
  EXPECT_EQ(indicator.classifyPoint({0.5, 0.5}), 0);
  EXPECT_EQ(indicator.classifyPoint({1.5, 0.5}), 1);
}

namespace {

class KvGeRegionIndicatorRecording : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.depthMax = 1;
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (dynamic_cast<const KvGeReplayRegionIndicator*>(&op)) ++inputs;
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (const auto* x = dynamic_cast<const KvGeReplayRegionIndicator*>(&op)) {
      EXPECT_STREQ(op.name().toAnsi(), "RegionIndicator");
      region = x->region;
      point = x->point;
      tolerance2d = x->tolerance2d;
      tol3 = x->tolerance3d.equalPoint;
      nonOriented = x->nonOriented;
      result = x->result;
      int32_t loopCount = -1;
      x->region->getSurface(loopCount);
      ended.push_back({x->region, loopCount, x->point, x->tolerance2d, x->tolerance3d,
                       x->nonOriented, x->result});
      ++outputs;
    }
  }

  // Every classification in the order it ended (a nested one before the one it serves).
  struct Ended {
    const KvGeRegionInterface* region;
    int32_t loopCount;
    KvGePoint2d point;
    double tolerance2d;
    KvGeTolerance tolerance3d;
    bool nonOriented;
    int32_t result;
  };
  std::vector<Ended> ended;

  int32_t inputs = 0, outputs = 0;
  const KvGeRegionInterface* region = nullptr;
  KvGePoint2d point;
  double tolerance2d = -1, tol3 = -1;
  bool nonOriented = false;
  int32_t result = -1;

 private:
  ReplayManager::Settings saved_;
};

}  // namespace

TEST_F(KvGeRegionIndicatorRecording, EachClassificationIsRecordedWithItsInputsAndAnswer) {
  UnitSquare square;
  square.add3dCurves();
  square.region.loopReversed.pushBack(true);
  KvGeRegionIndicator indicator;
  indicator.setRegion(&square.region);
  indicator.setTolerance2d(1e-7);
  indicator.setTolerance({1e-10, 1e-6});
  const struct {
    KvGePoint2d point;
    bool nonOriented;
    int32_t expected;
  } cases[] = {{{0.5, 0.5}, false, 1}, {{0.5, 0.5}, true, 0}, {{0.5, 0.0}, false, 2}};
  for (const auto& c : cases) {
    const int32_t before = outputs;
    EXPECT_EQ(indicator.classifyPoint(c.point, c.nonOriented), c.expected);
    ASSERT_EQ(outputs, before + 1);
    EXPECT_EQ(region, &square.region);
    EXPECT_EQ(point.x, c.point.x);
    EXPECT_EQ(point.y, c.point.y);
    EXPECT_EQ(tolerance2d, 1e-7);
    EXPECT_EQ(tol3, 1e-6);
    EXPECT_EQ(nonOriented, c.nonOriented);
    EXPECT_EQ(result, c.expected);
    // Made again from what was recorded (and recorded once more).
    std::unique_ptr<KvGeReplayRegionIndicator> again(KvGeReplayRegionIndicator::create(
        {1e-10, tol3}, tolerance2d, region, point, nonOriented));
    EXPECT_EQ(again->rerun(), c.expected);
    ASSERT_EQ(outputs, before + 2);
  }
  // A refused classification leaves no output record, and the next one is recorded again.
  KvGeRegionIndicator unset;
  EXPECT_THROW(unset.classifyPoint({0.5, 0.5}), KvError);
  EXPECT_EQ(outputs, 6);
  EXPECT_EQ(inputs, 7);
  EXPECT_EQ(indicator.classifyPoint({2, 2}), 1);
  EXPECT_EQ(outputs, 7);
}

TEST_F(KvGeRegionIndicatorRecording, TheInnerPointTestOfAClosedSurfaceIsRecordedInsideItsQuery) {
  ReplayManager::Settings settings;
  settings.enabled = true;
  settings.depthMax = 2;
  ReplayManager::instance().configure(settings);
  // A patch of a cylinder closed around its axis: from (5, 2.5) the iso-line around the axis
  // misses the patch and the one along the axis is never cast, so the patch's own loop is asked
  // whether it alone is an outer loop, through an inner point classified on its own.
  static const KvGeCylinder cylinder(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                     KvGeVector3d(1, 0, 0), KvGeParamInterval(-10.0, 10.0),
                                     -std::numbers::pi, std::numbers::pi);
  kvgeregiontest::IsoLoopRegion patch(cylinder);
  patch.addBox(1, 0, 2, 1);
  patch.region.pointInRegion3d = true;
  KvGeRegionIndicator indicator;
  indicator.setRegion(&patch.region);
  indicator.setTolerance2d(1e-9);
  indicator.setTolerance(KvGeTolerance{1e-9, 1e-9});
  EXPECT_EQ(indicator.classifyPoint({5, 2.5}), 1);
  ASSERT_EQ(ended.size(), 2u);
  const Ended& inner = ended[0];
  const Ended& outer = ended[1];
  EXPECT_EQ(outer.region, &patch.region);
  EXPECT_EQ(outer.result, 1);
  // The one-loop region, its inner point inside the patch's box and found inside, the test's 2d
  // tolerance, the fresh indicator's 3d tolerance and the oriented rule.
  EXPECT_NE(inner.region, &patch.region);
  EXPECT_EQ(inner.loopCount, 1);
  EXPECT_GT(inner.point.x, 1.0);
  EXPECT_LT(inner.point.x, 2.0);
  EXPECT_GT(inner.point.y, 0.0);
  EXPECT_LT(inner.point.y, 1.0);
  EXPECT_EQ(inner.result, 0);
  EXPECT_EQ(inner.tolerance2d, 1e-9);
  EXPECT_EQ(inner.tolerance3d.equalPoint, 0.0);
  EXPECT_FALSE(inner.nonOriented);

  // Only the outer query at the top level.
  ended.clear();
  settings.depthMax = 1;
  ReplayManager::instance().configure(settings);
  EXPECT_EQ(indicator.classifyPoint({5, 2.5}), 1);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].region, &patch.region);
}
