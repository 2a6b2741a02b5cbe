#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveIntersectors.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGePolyline3d.h"

namespace kvgeselfintersectionfindertest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;
const KvGeTolerance kTol{1e-10, 1e-10};

KvGeParamInterval intervalOf(const KvGeCurve3d& curve) {
  KvGeParamInterval i;
  curve.getInterval(i);
  return i;
}

bool runFinder(const KvGeCurve3d& curve, KvGeSelfIntersectionFinder& finder) {
  const KvGeParamInterval i = intervalOf(curve);
  finder.setCurve(&curve, i.lowerBound, i.upperBound);
  finder.setTolerance(kTol);
  return finder.run();
}

// Every record: two different parameters in order, and the curve at both at the record's point.
void expectOnCurveAtBoth(const KvGeCurve3d& curve, const KvGeSelfIntersectionFinder& finder,
                         double tol) {
  for (const KvGeSelfIntersectionFinder::Result& r : finder.results()) {
    EXPECT_LT(r.param1, r.param2);
    EXPECT_LT(curve.evalPoint(r.param1).distanceTo(r.point), tol) << r.param1;
    EXPECT_LT(curve.evalPoint(r.param2).distanceTo(r.point), tol) << r.param2;
  }
}

// A quadratic rational curve of Bezier spans given span by span (shared end points once), one
// unit of parameter per span.
KvGeNurbCurve3d quadraticSpans(const std::vector<P>& points, const std::vector<double>& weights) {
  KvArray<P> cps;
  KvArray<double> w;
  for (const P& p : points) cps.append(p);
  for (const double x : weights) w.append(x);
  const int32_t spans = int32_t(points.size() - 1) / 2;
  KvArray<double> k;
  k.append(0.0);
  for (int32_t s = 0; s <= spans; ++s) {
    k.append(s);
    k.append(s);
  }
  k.append(spans);
  return KvGeNurbCurve3d(2, KvGeKnotSequence(k, 1e-12), cps, w);
}

// Gerono's figure-eight x = sin t, y = sin t cos t interpolated from (1, 0) once round: it
// passes its fit point at the origin twice, on mirror-image branches, so it crosses itself
// there and nowhere else.
KvGeNurbCurve3d figureEight() {
  KvArray<P> fit;
  for (int k = 0; k <= 16; ++k) {
    const double t = kPi / 2 + k * kPi / 8;
    fit.append(P(std::sin(t), std::sin(t) * std::cos(t), 0.0));
  }
  return KvGeNurbCurve3d(fit, V(), V(), false, false, KvGe::kChord);
}

// Along the x axis to the origin, once round the unit circle above it, and on along the axis:
// the curve comes back to the origin with the tangent it left with, touching itself there.
KvGeNurbCurve3d tangentTouch() {
  const double w = std::sqrt(0.5);
  return quadraticSpans({P(-3, 0, 0), P(-1.5, 0, 0), P(0, 0, 0), P(1, 0, 0), P(1, 1, 0),
                         P(1, 2, 0), P(0, 2, 0), P(-1, 2, 0), P(-1, 1, 0), P(-1, 0, 0),
                         P(0, 0, 0), P(1.5, 0, 0), P(3, 0, 0)},
                        {1, 1, 1, w, 1, w, 1, w, 1, w, 1, 1, 1});
}

using Parts = std::vector<std::shared_ptr<KvGeCurve3d>>;

std::shared_ptr<KvGeCurve3d> seg(const P& a, const P& b) {
  return std::make_shared<KvGeLineSeg3d>(a, b);
}
std::shared_ptr<KvGeCurve3d> arc(const P& a, const P& through, const P& b) {
  return std::make_shared<KvGeCircArc3d>(a, through, b);
}

// Two half-circle lobes joined by segments that cross at the origin, closed where it began.
KvGeCompositeCurve3d compositeEight() {
  return KvGeCompositeCurve3d(Parts{seg(P(-1, -1, 0), P(1, 1, 0)),
                                    arc(P(1, 1, 0), P(2, 0, 0), P(1, -1, 0)),
                                    seg(P(1, -1, 0), P(-1, 1, 0)),
                                    arc(P(-1, 1, 0), P(-2, 0, 0), P(-1, -1, 0))});
}

// A segment along y = 1, down to (1, 0), and the upper half of the unit circle back round to
// (-1, 0): the circle touches the segment from below at (0, 1), tangent to it there.
KvGeCompositeCurve3d compositeTouch() {
  return KvGeCompositeCurve3d(Parts{seg(P(-2, 1, 0), P(2, 1, 0)), seg(P(2, 1, 0), P(1, 0, 0)),
                                    arc(P(1, 0, 0), P(0, 1, 0), P(-1, 0, 0))});
}

// The proper crossings of the polyline through n + 1 samples of a plane curve, segment against
// segment (neighbours apart), as fractions interpolated between the samples' parameters. A
// crossing at a small angle, or two close together, makes the case unclear (false).
bool sampledCrossings(const KvGeCurve3d& curve, int32_t n,
                      std::vector<std::pair<double, double>>& crossings) {
  const KvGeParamInterval i = intervalOf(curve);
  std::vector<P> p(n + 1);
  std::vector<double> t(n + 1);
  for (int32_t k = 0; k <= n; ++k) {
    t[k] = i.lowerBound + (i.upperBound - i.lowerBound) * k / n;
    p[k] = curve.evalPoint(t[k]);
  }
  crossings.clear();
  for (int32_t a = 0; a < n; ++a) {
    for (int32_t b = a + 2; b < n; ++b) {
      const double d1x = p[a + 1].x - p[a].x, d1y = p[a + 1].y - p[a].y;
      const double d2x = p[b + 1].x - p[b].x, d2y = p[b + 1].y - p[b].y;
      const double det = d1x * d2y - d1y * d2x;
      const double len = std::hypot(d1x, d1y) * std::hypot(d2x, d2y);
      if (len == 0.0) continue;
      const double rx = p[b].x - p[a].x, ry = p[b].y - p[a].y;
      if (std::fabs(det) < 1e-12 * len) continue;
      const double u = (rx * d2y - ry * d2x) / det;
      const double v = (rx * d1y - ry * d1x) / det;
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      if (std::fabs(det) < 0.1 * len) return false;
      crossings.emplace_back(t[a] + u * (t[a + 1] - t[a]), t[b] + v * (t[b + 1] - t[b]));
    }
  }
  for (size_t a = 0; a < crossings.size(); ++a)
    for (size_t b = a + 1; b < crossings.size(); ++b)
      if (std::fabs(crossings[a].first - crossings[b].first) < 0.02 &&
          std::fabs(crossings[a].second - crossings[b].second) < 0.02)
        return false;
  return true;
}

}  // namespace

TEST(KvGeSelfIntersectionFinder, FindsEachPointWhereTheCurveMeetsItself) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<KvGeCurve3d>()> make;
    std::vector<P> points;  // where the curve meets itself, in the order of the first parameter
  } cases[] = {
      {"figure-eight", [] { return std::make_unique<KvGeNurbCurve3d>(figureEight()); },
       {P(0, 0, 0)}},
      {"loop with a tangent self-touch",
       [] { return std::make_unique<KvGeNurbCurve3d>(tangentTouch()); }, {P(0, 0, 0)}},
      {"polyline crossing twice",
       [] {
         KvArray<P> v;
         for (const P& p : {P(0, 0, 0), P(2, 2, 0), P(2, 0, 0), P(0, 2, 0), P(0, 4, 0),
                            P(2, 6, 0), P(2, 4, 0), P(0, 6, 0)})
           v.append(p);
         return std::make_unique<KvGePolyline3d>(v);
       },
       {P(1, 1, 0), P(1, 5, 0)}},
      // The ends of a closed curve meeting is no crossing; nor is a curve that only looks
      // crossed from above, its passes apart in z.
      {"circle", [] { return std::unique_ptr<KvGeCurve3d>(
                          KvGeCircArc3d(P(1, 1, 1), V(0, 0, 1), 2.0).toNurbsCurve()); },
       {}},
      {"arc of 300 degrees",
       [] { return std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 1, 0), V(1, 0, 0), 1.0, 0.0,
                                                   5 * kPi / 3); },
       {}},
      {"lifted loop",
       [] {
         KvArray<P> cps;
         for (const P& p : {P(-1, 0, 0), P(3, 2, 0), P(-3, 2, 0.4), P(1, 0, 0.4)}) cps.append(p);
         return std::make_unique<KvGeNurbCurve3d>(
             3, KvGeKnotSequence(KvArray<double>({0, 0, 0, 0, 1, 1, 1, 1}), 1e-9), cps,
             KvArray<double>());
       },
       {}},
      {"segment", [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 2, 3)); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto curve = c.make();
    KvGeSelfIntersectionFinder finder;
    ASSERT_TRUE(runFinder(*curve, finder));
    ASSERT_EQ(size_t(finder.results().length()), c.points.size());
    for (size_t k = 0; k < c.points.size(); ++k)
      EXPECT_LT(finder.results()[int32_t(k)].point.distanceTo(c.points[k]), 1e-9) << k;
    expectOnCurveAtBoth(*curve, finder, 1e-9);
  }
}

TEST(KvGeSelfIntersectionFinder, TheTangentTouchIsAtTheJoinsOfTheLoop) {
  const KvGeNurbCurve3d curve = tangentTouch();
  KvGeSelfIntersectionFinder finder;
  ASSERT_TRUE(runFinder(curve, finder));
  ASSERT_EQ(finder.results().length(), 1);
  EXPECT_NEAR(finder.results()[0].param1, 1.0, 1e-6);
  EXPECT_NEAR(finder.results()[0].param2, 5.0, 1e-6);
}

TEST(KvGeSelfIntersectionFinder, RandomCurvesMatchTheCrossingsOfTheirSampledPolylines) {
  std::mt19937 rng(118);
  std::uniform_real_distribution<double> u(0.0, 10.0);
  int32_t compared = 0;
  int32_t crossingsSeen = 0;
  for (int32_t trial = 0; trial < 40 && compared < 12; ++trial) {
    KvArray<P> cps;
    for (int32_t k = 0; k < 7; ++k) cps.append(P(u(rng), u(rng), 0.0));
    KvArray<double> knots({0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4});
    const KvGeNurbCurve3d curve(3, KvGeKnotSequence(knots, 1e-9), cps, KvArray<double>());
    std::vector<std::pair<double, double>> expected;
    if (!sampledCrossings(curve, 1500, expected)) continue;
    ++compared;
    crossingsSeen += int32_t(expected.size());
    SCOPED_TRACE(trial);
    KvGeSelfIntersectionFinder finder;
    ASSERT_TRUE(runFinder(curve, finder));
    expectOnCurveAtBoth(curve, finder, 1e-9);
    ASSERT_EQ(size_t(finder.results().length()), expected.size());
    std::sort(expected.begin(), expected.end());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(finder.results()[int32_t(k)].param1, expected[k].first, 1e-3);
      EXPECT_NEAR(finder.results()[int32_t(k)].param2, expected[k].second, 1e-3);
    }
  }
  EXPECT_GE(compared, 12);
  EXPECT_GT(crossingsSeen, 5);
}

TEST(KvGeSelfIntersectionFinder, CompositesMeetThemselvesThroughTheirComponents) {
  const double r = std::sqrt(0.5);
  const struct {
    const char* name;
    std::function<KvGeCompositeCurve3d()> make;
    std::vector<P> points;
  } cases[] = {
      {"figure-eight of arcs and segments", compositeEight, {P(0, 0, 0)}},
      {"tangent self-touch", compositeTouch, {P(0, 1, 0)}},
      // Corners rounded by quarter arcs, each joint tangent: no crossing, and no joint counted.
      {"rounded square",
       [r] {
         return KvGeCompositeCurve3d(
             Parts{seg(P(1, 0, 0), P(3, 0, 0)), arc(P(3, 0, 0), P(3 + r, 1 - r, 0), P(4, 1, 0)),
                   seg(P(4, 1, 0), P(4, 3, 0)), arc(P(4, 3, 0), P(3 + r, 3 + r, 0), P(3, 4, 0)),
                   seg(P(3, 4, 0), P(1, 4, 0)), arc(P(1, 4, 0), P(1 - r, 3 + r, 0), P(0, 3, 0)),
                   seg(P(0, 3, 0), P(0, 1, 0)), arc(P(0, 1, 0), P(1 - r, 1 - r, 0), P(1, 0, 0))});
       },
       {}},
      // A component that crosses itself, inside an otherwise simple chain.
      {"polyline component crossing itself",
       [] {
         KvArray<P> v;
         for (const P& p : {P(0, 0, 0), P(2, 2, 0), P(2, 0, 0), P(0, 2, 0)}) v.append(p);
         return KvGeCompositeCurve3d(Parts{seg(P(-1, -1, 0), P(0, 0, 0)),
                                           std::make_shared<KvGePolyline3d>(v),
                                           seg(P(0, 2, 0), P(-1, 3, 0))});
       },
       {P(1, 1, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeCompositeCurve3d curve = c.make();
    KvGeSelfIntersectionFinder finder;
    ASSERT_TRUE(runFinder(curve, finder));
    ASSERT_EQ(size_t(finder.results().length()), c.points.size());
    for (size_t k = 0; k < c.points.size(); ++k)
      EXPECT_LT(finder.results()[int32_t(k)].point.distanceTo(c.points[k]), 1e-7) << k;
    expectOnCurveAtBoth(curve, finder, 1e-7);
  }
}

TEST(KvGeSelfIntersectionFinder, CompositeResultsSpeakOfTheCompositesParameters) {
  // The figure-eight crosses at the middles of its two segments, each of length 2 sqrt 2; the
  // first lobe, a half circle of radius 1, lies between them.
  const KvGeCompositeCurve3d eight = compositeEight();
  KvGeSelfIntersectionFinder finder;
  ASSERT_TRUE(runFinder(eight, finder));
  ASSERT_EQ(finder.results().length(), 1);
  const double side = 2.0 * std::sqrt(2.0);
  const double lobe = kPi;
  EXPECT_NEAR(finder.results()[0].param1, 0.5 * side, 1e-6);
  EXPECT_NEAR(finder.results()[0].param2, side + lobe + 0.5 * side, 1e-6);
  // A range that stops before the second segment holds no crossing.
  KvGeSelfIntersectionFinder part;
  part.setCurve(&eight, 0.0, side + lobe);
  part.setTolerance(kTol);
  ASSERT_TRUE(part.run());
  EXPECT_TRUE(part.results().isEmpty());
}

TEST(KvGeSelfIntersectionFinder, AnExternalCurveMeetsItselfWhereItsNativeCurveDoes) {
  KvGeCompositeCurve3d eight = compositeEight();
  KvGePolyline3d twice([] {
    KvArray<P> v;
    for (const P& p : {P(0, 0, 0), P(2, 2, 0), P(2, 0, 0), P(0, 2, 0)}) v.append(p);
    return v;
  }());
  for (KvGeCurve3d* native :
       {static_cast<KvGeCurve3d*>(&eight), static_cast<KvGeCurve3d*>(&twice)}) {
    KvGeSelfIntersectionFinder direct;
    ASSERT_TRUE(runFinder(*native, direct));
    const KvGeExternalCurve3d external(native, true);
    KvGeSelfIntersectionFinder wrapped;
    ASSERT_TRUE(runFinder(external, wrapped));
    ASSERT_EQ(wrapped.results().length(), 1);
    ASSERT_EQ(wrapped.results().length(), direct.results().length());
    EXPECT_EQ(wrapped.results()[0].param1, direct.results()[0].param1);
    EXPECT_EQ(wrapped.results()[0].param2, direct.results()[0].param2);
    expectOnCurveAtBoth(external, wrapped, 1e-7);
  }
}

TEST(KvGeSelfIntersectionFinder, RandomCompositesMatchTheCrossingsOfTheirSampledPolylines) {
  std::mt19937 rng(1181);
  std::uniform_real_distribution<double> u(0.0, 10.0);
  std::uniform_real_distribution<double> bulge(-0.4, 0.4);
  int32_t compared = 0;
  int32_t crossingsSeen = 0;
  for (int32_t trial = 0; trial < 60 && compared < 12; ++trial) {
    Parts parts;
    P from(u(rng), u(rng), 0.0);
    for (int32_t k = 0; k < 7; ++k) {
      const P to(u(rng), u(rng), 0.0);
      if (from.distanceTo(to) < 1.0) continue;
      if (k % 2 == 0) {
        parts.push_back(seg(from, to));
      } else {
        // The chord's middle moved across it by up to 0.4 of its length: an arc of at most
        // about 170 degrees.
        const V chord = to - from;
        const P through = from + 0.5 * chord + bulge(rng) * V(-chord.y, chord.x, 0.0);
        parts.push_back(arc(from, through, to));
      }
      from = to;
    }
    const KvGeCompositeCurve3d curve(parts);
    std::vector<std::pair<double, double>> expected;
    if (!sampledCrossings(curve, 3000, expected)) continue;
    ++compared;
    crossingsSeen += int32_t(expected.size());
    SCOPED_TRACE(trial);
    KvGeSelfIntersectionFinder finder;
    ASSERT_TRUE(runFinder(curve, finder));
    expectOnCurveAtBoth(curve, finder, 1e-8);
    ASSERT_EQ(size_t(finder.results().length()), expected.size());
    std::sort(expected.begin(), expected.end());
    const double length = intervalOf(curve).upperBound - intervalOf(curve).lowerBound;
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(finder.results()[int32_t(k)].param1, expected[k].first, 1e-3 * length);
      EXPECT_NEAR(finder.results()[int32_t(k)].param2, expected[k].second, 1e-3 * length);
    }
  }
  EXPECT_GE(compared, 12);
  EXPECT_GT(crossingsSeen, 10);
}

TEST(KvGeSelfIntersectionFinder, HostileInputIsUndecidedOrEmptyQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto started = std::chrono::steady_clock::now();
  const KvGeNurbCurve3d eight = figureEight();
  const KvGeParamInterval own = intervalOf(eight);
  const struct {
    const char* name;
    double lower, upper;
  } ranges[] = {{"NaN", nan, own.upperBound},  {"infinite", own.lowerBound, inf},
                {"unbounded", -1e100, 1e100}, {"reversed", own.upperBound, own.lowerBound},
                {"empty", own.lowerBound, own.lowerBound}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.name);
    KvGeSelfIntersectionFinder finder;
    finder.setCurve(&eight, r.lower, r.upper);
    EXPECT_FALSE(finder.run());
    EXPECT_TRUE(finder.results().isEmpty());
  }
  KvGeSelfIntersectionFinder none;
  none.setCurve(nullptr, 0.0, 1.0);
  EXPECT_FALSE(none.run());
  // A curve shrunk to one point, and one whose points reach 1e300: nothing crosses.
  for (const double size : {0.0, 1e300}) {
    SCOPED_TRACE(size);
    KvArray<P> cps;
    for (const P& p : {P(0, 0, 0), P(size, size, 0), P(size, 0, 0), P(0, size, 0)})
      cps.append(p);
    const KvGeNurbCurve3d curve(3, KvGeKnotSequence(KvArray<double>({0, 0, 0, 0, 1, 1, 1, 1}),
                                                    1e-9),
                                cps, KvArray<double>());
    KvGeSelfIntersectionFinder finder;
    if (runFinder(curve, finder)) expectOnCurveAtBoth(curve, finder, 1e-9 * (1.0 + size));
  }
  // A kind whose pieces have no control polygon to bound their tangents, alone or as a
  // component: undecided at once, whatever it holds.
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const auto offset = std::make_shared<KvGeOffsetCurve3d>(circle, V(0, 0, 1), 0.5);
  const KvGeCompositeCurve3d holding(Parts{offset});
  for (const KvGeCurve3d* curve : {static_cast<const KvGeCurve3d*>(offset.get()),
                                   static_cast<const KvGeCurve3d*>(&holding)}) {
    KvGeSelfIntersectionFinder finder;
    EXPECT_FALSE(runFinder(*curve, finder));
    EXPECT_TRUE(finder.results().isEmpty());
  }

  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace kvgeselfintersectionfindertest
