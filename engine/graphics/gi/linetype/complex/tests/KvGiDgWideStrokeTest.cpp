#include "KvGiDgWideStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "KvGeEntityKind.h"
#include "KvGePolyline3d.h"
#include "KvGiDgLinetypeRecord.h"

namespace kvgidgwidestroketest {
namespace {

struct WideDash {
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
};

// Points along the polyline with their arc-length parameters.
WideDash dashAlong(std::initializer_list<KvGePoint3d> pts) {
  WideDash d;
  double s = 0.0;
  for (const KvGePoint3d& p : pts) {
    if (!d.points.isEmpty()) s += p.distanceTo(d.points.last());
    d.points.append(p);
    d.params.append(s);
  }
  return d;
}

KvGiDgLinetypeStroke wideStroke(int32_t sides, int32_t cap, uint32_t flags = 0x1) {
  KvGiDgLinetypeStroke s;
  s.flags = flags;
  s.widthSides = sides;
  s.capKind = cap;
  return s;
}

KvGiDgStrokeFrame frameOf(double scale = 1.0) {
  KvGiDgStrokeFrame f;
  f.linetypeScale = scale;
  f.curveKind = kPolyline3d;
  return f;
}

void expectOutline(const KvArray<KvGePoint3d>& got, const std::vector<KvGePoint3d>& want) {
  ASSERT_EQ(size_t(got.length()), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(got[int32_t(i)].isEqualTo(want[i], {1e-12, 1e-12}))
        << i << ": " << got[int32_t(i)].x << "," << got[int32_t(i)].y;
}

// Positive on the left of a -> b in the XY plane.
double signedDistanceToLine(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return (dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
}

TEST(KvGiDgWideStroke, TwoPointDashWithEqualWidthsIsARectangle) {
  struct Case {
    int32_t sides;
    double scale;
    std::vector<KvGePoint3d> want;
  } cases[] = {
      {3, 1.0, {{0, -1, 0}, {10, -1, 0}, {10, 1, 0}, {0, 1, 0}}},
      {3, 0.5, {{0, -0.5, 0}, {10, -0.5, 0}, {10, 0.5, 0}, {0, 0.5, 0}}},
      {1, 1.0, {{0, 0, 0}, {10, 0, 0}, {10, 1, 0}, {0, 1, 0}}},    // left only
      {2, 1.0, {{0, -1, 0}, {10, -1, 0}, {10, 0, 0}, {0, 0, 0}}},  // right only
  };
  for (const Case& c : cases) {
    WideDash d = dashAlong({{0, 0, 0}, {10, 0, 0}});
    kvgiDgBuildWideStroke(frameOf(c.scale), d.points, d.params, wideStroke(c.sides, 0), 2.0, 2.0,
                          false, false);
    expectOutline(d.points, c.want);
  }
  // World widths ignore the linetype scale.
  WideDash w = dashAlong({{0, 0, 0}, {10, 0, 0}});
  kvgiDgBuildWideStroke(frameOf(7.0), w.points, w.params, wideStroke(3, 0), 2.0, 2.0, true, false);
  expectOutline(w.points, {{0, -1, 0}, {10, -1, 0}, {10, 1, 0}, {0, 1, 0}});
}

TEST(KvGiDgWideStroke, TaperNeedsTheStrokesFlagUnlessWidthModifiersAreActive) {
  struct Case {
    uint32_t flags;
    bool modifiers;
    double ws, we, h1;
  } cases[] = {
      {0x1, false, 2.0, 4.0, 1.0},  {0x21, false, 2.0, 4.0, 2.0}, {0x41, false, 2.0, 4.0, 1.0},
      {0x41, false, 4.0, 2.0, 1.0}, {0x21, false, 4.0, 2.0, 2.0}, {0x1, true, 2.0, 4.0, 2.0},
  };
  for (const Case& c : cases) {
    KvGiDgLinetypeModifiers m;
    m.flags = 0x4;
    KvGiDgLinetypeModifierState state;
    state.assign(&m);
    KvGiDgStrokeFrame f = frameOf();
    if (c.modifiers) f.modifiers = &state;
    WideDash d = dashAlong({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    kvgiDgBuildWideStroke(f, d.points, d.params, wideStroke(3, 0, c.flags), c.ws, c.we, false,
                          false);
    ASSERT_EQ(d.points.length(), 6);
    const double h0 = c.ws / 2.0;
    EXPECT_NEAR(d.points[0].y, -h0, 1e-12);
    EXPECT_NEAR(d.points[2].y, -c.h1, 1e-12) << std::hex << c.flags;
    EXPECT_NEAR(d.points[3].y, c.h1, 1e-12);
    // The middle point's half width lies halfway, whichever way it runs.
    EXPECT_NEAR(d.points[1].y, -(h0 + c.h1) / 2.0, 1e-12);
  }
}

TEST(KvGiDgWideStroke, ZeroStartWidthStartsInAPointWithoutCap) {
  WideDash d = dashAlong({{0, 0, 0}, {10, 0, 0}});
  kvgiDgBuildWideStroke(frameOf(), d.points, d.params, wideStroke(3, 2, 0x21), 1e-6, 2.0, false,
                        false);
  // Right start (the point), right end, the extended end cap, left end, left start (the point).
  expectOutline(d.points, {{0, 0, 0}, {10, -1, 0}, {11, -1, 0}, {11, 1, 0}, {10, 1, 0}, {0, 0, 0}});
  // A zero end width closes in a point: the left side leaves out its last point.
  WideDash e = dashAlong({{0, 0, 0}, {10, 0, 0}});
  kvgiDgBuildWideStroke(frameOf(), e.points, e.params, wideStroke(3, 0, 0x41), 2.0, 0.0, false,
                        false);
  expectOutline(e.points, {{0, -1, 0}, {10, 0, 0}, {0, 1, 0}});
}

TEST(KvGiDgWideStroke, ExtendedCapsMoveTheEndsOutAndTaperOverTheLengthenedSpan) {
  WideDash d = dashAlong({{0, 0, 0}, {10, 0, 0}});
  kvgiDgBuildWideStroke(frameOf(), d.points, d.params, wideStroke(3, 2), 2.0, 2.0, false, false);
  expectOutline(d.points, {{0, -1, 0},
                           {10, -1, 0},
                           {11, -1, 0},
                           {11, 1, 0},
                           {10, 1, 0},
                           {0, 1, 0},
                           {-1, 1, 0},
                           {-1, -1, 0}});
  // Half widths 1 -> 2 over the span from -1 to 12: the width of the outline at x grows linearly
  // from 1 at x = -1 by 1/13 per unit.
  WideDash t = dashAlong({{0, 0, 0}, {4, 0, 0}, {10, 0, 0}});
  kvgiDgBuildWideStroke(frameOf(), t.points, t.params, wideStroke(3, 2, 0x21), 2.0, 4.0, false,
                        false);
  ASSERT_GE(t.points.length(), 3);
  EXPECT_NEAR(t.points[1].x, 4.0, 1e-12);
  EXPECT_NEAR(-t.points[1].y, 1.0 + (4.0 - -1.0) / 13.0, 1e-12);
}

TEST(KvGiDgWideStroke, RoundCapsSweepAroundTheEndPointOnTheSidesThatAreOn) {
  constexpr double kHalf = std::numbers::pi / 2.0;
  struct Case {
    int32_t sides, cap;
    int endCount, startCount;
    double endFrom, endTo, startFrom, startTo;  // sectors of the caps' points, angles about the end
  } cases[] = {
      {3, 3, 14, 14, -kHalf, kHalf, kHalf, 3 * kHalf},
      {3, 4, 6, 6, -kHalf, kHalf, kHalf, 3 * kHalf},
      {3, 5, 8, 8, -kHalf, kHalf, kHalf, 3 * kHalf},
      // Right side only: the end cap runs from the right edge to the centre line, the start cap
      // from the centre line to the right edge.
      {2, 4, 7, 7, -kHalf, 0.0, 2 * kHalf, 3 * kHalf},
      // Left side only: from the centre line to the left edge at the end, and back at the start.
      {1, 4, 7, 7, 0.0, kHalf, kHalf, 2 * kHalf},
  };
  for (const Case& c : cases) {
    WideDash d = dashAlong({{0, 0, 0}, {10, 0, 0}});
    kvgiDgBuildWideStroke(frameOf(), d.points, d.params, wideStroke(c.sides, c.cap), 2.0, 2.0,
                          false, false);
    int endCount = 0, startCount = 0;
    for (const KvGePoint3d& q : d.points) {
      if (q.x > 10.0 + 1e-9) {
        ++endCount;
        EXPECT_NEAR(q.distanceTo({10, 0, 0}), 1.0, 1e-12);
        const double a = std::atan2(q.y, q.x - 10.0);
        EXPECT_TRUE(a >= c.endFrom - 1e-12 && a <= c.endTo + 1e-12) << c.sides << " " << a;
      } else if (q.x < -1e-9) {
        ++startCount;
        EXPECT_NEAR(q.distanceTo({0, 0, 0}), 1.0, 1e-12);
        double a = std::atan2(q.y, q.x);
        if (a < 0.0) a += 2.0 * std::numbers::pi;
        EXPECT_TRUE(a >= c.startFrom - 1e-12 && a <= c.startTo + 1e-12) << c.sides << " " << a;
      }
    }
    EXPECT_EQ(endCount, c.endCount) << c.sides << " " << c.cap;
    EXPECT_EQ(startCount, c.startCount) << c.sides << " " << c.cap;
  }
}

TEST(KvGiDgWideStroke, DeviationCapStaysWithinTheDeviationAndIsBounded) {
  for (double deviation : {0.05, 0.01, 0.001}) {
    KvGiDgStrokeFrame f = frameOf();
    f.deviation = deviation;
    WideDash d = dashAlong({{0, 0, 0}, {10, 0, 0}});
    kvgiDgBuildWideStroke(f, d.points, d.params, wideStroke(3, 30), 2.0, 2.0, false, false);
    // The end cap from the right end (10,-1) round to the left end (10,1).
    std::vector<KvGePoint3d> arc;
    for (const KvGePoint3d& q : d.points)
      if (q.x >= 10.0 - 1e-12) arc.push_back(q);
    ASSERT_GE(arc.size(), 3u);
    for (size_t i = 0; i + 1 < arc.size(); ++i) {
      const double chord = arc[i].distanceTo(arc[i + 1]);
      const double sagitta = 1.0 - std::sqrt(std::fmax(0.0, 1.0 - chord * chord / 4.0));
      EXPECT_LE(sagitta, deviation + 1e-12) << deviation;
    }
  }
  KvGiDgStrokeFrame tiny = frameOf();
  tiny.deviation = 1e-300;
  WideDash d = dashAlong({{0, 0, 0}, {10, 0, 0}});
  kvgiDgBuildWideStroke(tiny, d.points, d.params, wideStroke(3, 30), 2.0, 2.0, false, false);
  EXPECT_LT(d.points.length(), 1000);
}

TEST(KvGiDgWideStroke, EveryOutlinePointLiesAtHalfTheWidthFromTheCentreLine) {
  const std::vector<KvGePoint3d> open = {{0, 0, 0}, {6, 0, 0}, {6, 5, 0}, {1, 9, 0}, {-3, 9, 0}};
  const std::vector<KvGePoint3d> loop = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};
  for (bool closed : {false, true}) {
    const std::vector<KvGePoint3d>& c = closed ? loop : open;
    WideDash d;
    double s = 0.0;
    for (size_t i = 0; i < c.size(); ++i) {
      if (i) s += c[i].distanceTo(c[i - 1]);
      d.points.append(c[i]);
      d.params.append(s);
    }
    kvgiDgBuildWideStroke(frameOf(), d.points, d.params, wideStroke(3, 0), 1.5, 1.5, false, closed);
    const int32_t e = int32_t(c.size());
    ASSERT_EQ(d.points.length(), 2 * e);
    // Right side forward, left side back: each point half the width off the lines of the
    // segments meeting at its vertex (left positive, right negative); the seam of the closed
    // stroke joins the last segment and the first.
    for (int32_t i = 0; i < e; ++i) {
      const KvGePoint3d& right = d.points[i];
      const KvGePoint3d& left = d.points[2 * e - 1 - i];
      std::vector<std::pair<int32_t, int32_t>> segs;
      if (i > 0) segs.push_back({i - 1, i});
      if (i + 1 < e) segs.push_back({i, i + 1});
      if (closed && (i == 0 || i == e - 1)) segs = {{e - 2, e - 1}, {0, 1}};
      for (const auto& [a, b] : segs) {
        EXPECT_NEAR(signedDistanceToLine(left, c[a], c[b]), 0.75, 1e-9) << closed << " " << i;
        EXPECT_NEAR(signedDistanceToLine(right, c[a], c[b]), -0.75, 1e-9) << closed << " " << i;
      }
    }
    if (closed) {
      // The seam is mitred like the other corners: outside and inside corner points.
      EXPECT_TRUE(d.points[0].isEqualTo({-0.75, -0.75, 0}));
      EXPECT_TRUE(d.points.last().isEqualTo({0.75, 0.75, 0}));
    }
  }
}

TEST(KvGiDgWideStroke, DegenerateDashesAreLeftAlone) {
  WideDash d = dashAlong({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}});
  kvgiDgBuildWideStroke(frameOf(), d.points, d.params, wideStroke(3, 3), 2.0, 2.0, false, false);
  ASSERT_EQ(d.points.length(), 1);
  EXPECT_TRUE(d.points[0].isEqualTo({1, 1, 0}));
  WideDash bad = dashAlong({{0, 0, 0}, {1, 0, 0}});
  bad.params.removeLast();
  EXPECT_ANY_THROW(kvgiDgBuildWideStroke(frameOf(), bad.points, bad.params, wideStroke(3, 0), 2.0,
                                         2.0, false, false));
}

TEST(KvGiDgZeroLengthStroke, WidthComesFromActiveModifiersOrTheStrokeIsADot) {
  // A polyline: its parameters are arc lengths, so the taper runs by parameter.
  KvArray<KvGePoint3d> v;
  v.append({0, 0, 0});
  v.append({10, 0, 0});
  v.append({10, 10, 0});
  const KvGePolyline3d path(v);
  struct Case {
    uint32_t flags;
    double ws, we, curveLength, worldScale, linetypeScale, param;
    bool active;
    bool drawn;
    double width;
  } cases[] = {
      {0x4, 2.0, 0.0, 20.0, 1.0, 1.0, 5.0, true, true, 2.0},
      {0x4, 2.0, 0.0, 20.0, 1.0, 3.0, 5.0, true, true, 6.0},     // by the linetype scale
      {0x84, 2.0, 0.0, 20.0, 4.0, 3.0, 5.0, true, true, 8.0},    // world width: world scale
      {0x4, 5e-11, 0.0, 20.0, 1.0, 1.0, 5.0, true, false, 0.0},  // constant width 0: a dot
      {0xC, 1.0, 3.0, 20.0, 1.0, 1.0, 15.0, true, true, 1.0 + 2.0 * 15.0 / 20.0},
      {0xC, 1.0, 3.0, 0.0, 1.0, 1.0, 15.0, true, false, 0.0},  // no curve length planned
      {0xC, 0.0, 0.0, 20.0, 1.0, 1.0, 15.0, true, false, 0.0},
      {0x8C, 1.0, 3.0, 20.0, 2.0, 5.0, 10.0, true, true, 2.0 + 4.0 * 0.5},
      {0x1, 1.0, 3.0, 20.0, 1.0, 1.0, 10.0, true, false, 0.0},  // no width mode
      {0x4, 2.0, 0.0, 20.0, 1.0, 1.0, 5.0, false, false, 0.0},  // inactive for the component
      // Tapered before the curve's start, or at no number: no length from the start, a dot.
      {0xC, 1.0, 3.0, 20.0, 1.0, 1.0, -2.0, true, false, 0.0},
      {0xC, 1.0, 3.0, 20.0, 1.0, 1.0, std::numeric_limits<double>::quiet_NaN(), true, false, 0.0},
  };
  for (const Case& c : cases) {
    KvGiDgLinetypeModifiers m;
    m.flags = c.flags;
    m.startWidth = c.ws;
    m.endWidth = c.we;
    KvGiDgLinetypeModifierState state;
    state.assign(&m);
    state.curveLength = c.curveLength;
    state.worldScale = c.worldScale;
    if (!c.active) state.presence = 0x1;
    KvGiDgStrokeFrame f = frameOf(c.linetypeScale);
    f.modifiers = &state;
    KvGePoint3d ends[2];
    ASSERT_EQ(kvgiDgZeroLengthStroke(f, path, c.param, ends), c.drawn) << std::hex << c.flags;
    if (!c.drawn) continue;
    // Centred on the curve point, along the curve, the width long.
    const KvGePoint3d at = path.evalPoint(c.param);
    EXPECT_NEAR(ends[0].distanceTo(ends[1]), c.width, 1e-12);
    EXPECT_TRUE((ends[0] + (ends[1] - ends[0]) * 0.5).isEqualTo(at));
    const KvGeVector3d along = ends[1] - ends[0];
    const KvGeVector3d tangent = c.param < 10.0 ? KvGeVector3d(1, 0, 0) : KvGeVector3d(0, 1, 0);
    EXPECT_NEAR(along.dotProduct(tangent), c.width, 1e-12);
  }
  KvGePoint3d ends[2];
  EXPECT_FALSE(kvgiDgZeroLengthStroke(frameOf(), path, 2.0, ends));  // no modifiers at all
}

TEST(KvGiDgZeroLengthStroke, OrientedNormalNeverPointsDown) {
  const KvGeVector3d down{0, 0, -1}, tilted{0.6, 0, -0.8}, flat{1, 0, -1e-11};
  EXPECT_TRUE(kvgiDgOrientNormal(nullptr).equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_TRUE(kvgiDgOrientNormal(&down).equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_TRUE(kvgiDgOrientNormal(&tilted).equalsComponentwiseByDefault(KvGeVector3d(-0.6, 0, 0.8)));
  EXPECT_TRUE(kvgiDgOrientNormal(&flat).equalsComponentwiseByDefault(flat));
}

}  // namespace
}  // namespace kvgidgwidestroketest
