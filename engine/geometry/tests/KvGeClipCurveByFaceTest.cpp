#include "KvGeClipCurveByFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntity2d.h"
#include "KvGeEntity3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
const KvGeTolerance kTol{1e-10, 1e-9};
const KvGePlane kXy(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));

struct Clip {
  KvArray<KvGeRange> spans;
  KvArray<KvGePoint3d> points;
};

Clip clipOnBox(const KvGeCurve3d& curve, const KvGeSurface& surface, KvGeRange u, KvGeRange v) {
  Clip c;
  KvGeParamInterval own;
  curve.getInterval(own);
  kvgeClipCurveByFace(curve, {own.lowerBound, own.upperBound}, c.spans, c.points, surface, u, v,
                      nullptr, nullptr, kTol);
  return c;
}

TEST(KvGeClipCurveByFace, PlaneBoxCases) {
  struct Case {
    const char* name;
    KvGePoint3d from, to;
    std::vector<KvGeRange> spans;
    std::vector<KvGePoint3d> points;
  };
  const Case cases[] = {
      {"inside", {2, 2, 0}, {8, 7, 0}, {{0.0, 1.0}}, {}},
      // The outside end is a candidate touching point.
      {"crossing once", {5, 5, 0}, {15, 5, 0}, {{0.0, 0.5}}, {{15, 5, 0}}},
      // Along the bottom side from x = 5 to 10, then off: the overlap's ends cut the range.
      {"along a side", {5, 0, 0}, {15, 0, 0}, {{0.0, 0.5}}, {{15, 0, 0}}},
      {"outside", {12, 2, 0}, {20, 7, 0}, {}, {{12, 2, 0}, {20, 7, 0}}},
      // In through the left side, out through the right one.
      {"through", {-5, 5, 0}, {15, 5, 0}, {{0.25, 0.75}}, {{-5, 5, 0}, {15, 5, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeLineSeg3d segment(c.from, c.to);
    const Clip got = clipOnBox(segment, kXy, {0, 10}, {0, 10});
    ASSERT_EQ(got.spans.length(), int32_t(c.spans.size()));
    for (size_t k = 0; k < c.spans.size(); ++k) {
      EXPECT_NEAR(got.spans[int32_t(k)].lowerBound, c.spans[k].lowerBound, 1e-9);
      EXPECT_NEAR(got.spans[int32_t(k)].upperBound, c.spans[k].upperBound, 1e-9);
    }
    ASSERT_EQ(got.points.length(), int32_t(c.points.size()));
    for (size_t k = 0; k < c.points.size(); ++k)
      EXPECT_LT(got.points[int32_t(k)].distanceTo(c.points[k]), 1e-9);
  }
}

TEST(KvGeClipCurveByFace, AnUnboundedPlaneKeepsTheWholeRange) {
  const KvGeLineSeg3d segment(KvGePoint3d(-1e6, 3, 0), KvGePoint3d(1e6, -3, 0));
  const Clip got = clipOnBox(segment, kXy, {-1e100, 1e100}, {0, 1});
  ASSERT_EQ(got.spans.length(), 1);
  EXPECT_EQ(got.spans[0].lowerBound, 0.0);
  EXPECT_EQ(got.spans[0].upperBound, 1.0);
  EXPECT_TRUE(got.points.isEmpty());
}

TEST(KvGeClipCurveByFace, AConeBoxLosesItsApexSide) {
  const KvGeCone cone(std::cos(std::numbers::pi / 6), std::sin(std::numbers::pi / 6),
                      KvGePoint3d(0, 0, 0), 2.0, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                      KvGeParamInterval(), 0.0, kTwoPi);
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&cone, &poles);
  ASSERT_EQ(poles.uCount, 1);
  const double apex = poles.uPoles[0].param;
  const double base = apex < 0 ? 0.5 : -0.5;
  for (const bool apexFirst : {true, false}) {
    SCOPED_TRACE(apexFirst);
    const KvGeUvBox box{apexFirst ? KvGeParamInterval(std::min(apex, base), std::max(apex, base))
                                  : KvGeParamInterval(base - 1.0, base),
                        KvGeParamInterval(0.0, kTwoPi)};
    std::vector<std::unique_ptr<KvGeCurve3d>> sides;
    KvArray<KvGeRange> ranges;
    kvgeSurfacePatchBoundary(cone, box, sides, ranges, kTol);
    ASSERT_EQ(sides.size(), apexFirst ? 3u : 4u);
    ASSERT_EQ(ranges.length(), int32_t(sides.size()));
    // Every side lies on the cone at the box's boundary and runs on from where the last ended.
    for (size_t k = 0; k < sides.size(); ++k) {
      const KvGeRange& r = ranges[int32_t(k)];
      for (const double f : {0.0, 0.3, 1.0}) {
        const KvGePoint3d p = sides[k]->evalPoint(r.lowerBound + f * (r.upperBound - r.lowerBound));
        EXPECT_LT(cone.evalPoint(cone.paramOf(p)).distanceTo(p), 1e-9);
      }
    }
  }
}

TEST(KvGeClipCurveByFace, SeamPointsOfAFullCylinderAreInsideFromEitherSide) {
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 4.0), 0.0, kTwoPi);
  for (const double v : {-1e-3, 0.0, 1e-3, kTwoPi - 1e-3, kTwoPi, kTwoPi + 1e-3})
    EXPECT_TRUE(kvgeIsUvInsideFace(KvGePoint2d(2.0, v), cylinder, {0, 4}, {0, kTwoPi}, nullptr,
                                   nullptr, kTol))
        << v;
  // Off the height range the seam does not help.
  EXPECT_FALSE(kvgeIsUvInsideFace(KvGePoint2d(4.5, 0.0), cylinder, {0, 4}, {0, kTwoPi}, nullptr,
                                  nullptr, kTol));
  // A half cylinder is not a whole period: its far side stays out.
  EXPECT_FALSE(kvgeIsUvInsideFace(KvGePoint2d(2.0, -1.0), cylinder, {0, 4}, {0, std::numbers::pi},
                                  nullptr, nullptr, kTol));
}

// A planar face on the xy plane (uv = xy): a square with a square hole, edges with 2d and 3d
// curves. Random segments are clipped, against crossings and a point-in-polygon test written
// here.
class HoledFace {
 public:
  HoledFace() {
    region.surface = &kXy;
    loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    loop({{3, 3}, {3, 6}, {6, 6}, {6, 3}});
  }
  void loop(const std::vector<KvGePoint2d>& ring) {
    kvgeregiontest::addChordLoop(region, kXy, ring);
    rings.push_back(ring);
  }
  bool inside(const KvGePoint2d& p) const {
    bool in = false;
    for (const auto& o : rings)
      for (size_t k = 0, l = o.size() - 1; k < o.size(); l = k++)
        if ((o[k].y > p.y) != (o[l].y > p.y) &&
            p.x < (o[l].x - o[k].x) * (p.y - o[k].y) / (o[l].y - o[k].y) + o[k].x)
          in = !in;
    return in;
  }
  KvGeRegion region;
  std::vector<std::vector<KvGePoint2d>> rings{{}};
};

TEST(KvGeClipCurveByFace, SegmentsOnAFaceWithAHoleKeepExactlyTheirInsidePieces) {
  HoledFace face;
  face.rings.erase(face.rings.begin());
  KvGeRegionIndicator indicator;
  indicator.setRegion(&face.region);
  indicator.setTolerance2d(1e-9);
  std::mt19937 random(44144);
  std::uniform_real_distribution<double> coordinate(-3.0, 13.0);
  for (int32_t trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const KvGePoint2d a(coordinate(random), coordinate(random));
    const KvGePoint2d b(coordinate(random), coordinate(random));
    const KvGeLineSeg3d segment(KvGePoint3d(a.x, a.y, 0), KvGePoint3d(b.x, b.y, 0));
    Clip got;
    kvgeClipCurveByFace(segment, {0, 1}, got.spans, got.points, kXy, {0, 10}, {0, 10},
                        trial % 2 ? &indicator : nullptr, &face.region, kTol);
    // The segment's crossings with every edge, then the inside stretches between them.
    std::vector<double> cuts{0.0, 1.0};
    for (const auto& ring : face.rings)
      for (size_t k = 0; k < ring.size(); ++k) {
        const KvGePoint2d& p = ring[k];
        const KvGePoint2d& q = ring[(k + 1) % ring.size()];
        const double d = (b.x - a.x) * (q.y - p.y) - (b.y - a.y) * (q.x - p.x);
        if (std::fabs(d) < 1e-12) continue;
        const double t = ((p.x - a.x) * (q.y - p.y) - (p.y - a.y) * (q.x - p.x)) / d;
        const double s = ((p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x)) / d;
        if (t > 0 && t < 1 && s >= 0 && s <= 1) cuts.push_back(t);
      }
    std::sort(cuts.begin(), cuts.end());
    std::vector<KvGeRange> expected;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      const double m = 0.5 * (cuts[k] + cuts[k + 1]);
      if (!face.inside(a + (b - a) * m)) continue;
      if (!expected.empty() && std::fabs(expected.back().upperBound - cuts[k]) < 1e-12)
        expected.back().upperBound = cuts[k + 1];
      else
        expected.push_back({cuts[k], cuts[k + 1]});
    }
    std::erase_if(expected, [](const KvGeRange& r) { return r.upperBound - r.lowerBound < 1e-9; });
    std::vector<KvGeRange> spans;
    for (const KvGeRange& r : got.spans)
      if (r.upperBound - r.lowerBound >= 1e-9) spans.push_back(r);
    ASSERT_EQ(spans.size(), expected.size());
    for (size_t k = 0; k < spans.size(); ++k) {
      EXPECT_NEAR(spans[k].lowerBound, expected[k].lowerBound, 1e-9);
      EXPECT_NEAR(spans[k].upperBound, expected[k].upperBound, 1e-9);
    }
  }
}

TEST(KvGeClipCurveByFace, BoundaryCurvesOfARegionSkipEdgesWithout3dCurves) {
  HoledFace face;
  face.rings.erase(face.rings.begin());
  // The hole's edges lose their 3d curves: only the outer four remain.
  face.region.curves3d.writableAt(1) = KvArray<const KvGeCurve3d*>();
  std::vector<const KvGeCurve3d*> curves;
  KvArray<KvGeRange> ranges;
  KvArray<double> tolerances;
  kvgeCollectBoundaryCurves(face.region, curves, ranges, &tolerances);
  ASSERT_EQ(curves.size(), 4u);
  EXPECT_EQ(ranges.length(), 4);
  EXPECT_EQ(tolerances.length(), 4);
  EXPECT_EQ(curves[0], face.region.curves3d[0][0]);
}

}  // namespace
