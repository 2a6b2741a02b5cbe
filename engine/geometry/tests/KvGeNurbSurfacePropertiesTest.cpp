#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeErrorRecorder.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbSurfaceImpl.h"

namespace kvgenurbsurfacepropertiestest {

namespace {

using P = KvGePoint3d;

KvGeKnotSequence knots(const std::vector<double>& list) {
  KvArray<double> a;
  for (double d : list) a.append(d);
  return KvGeKnotSequence(a, 1e-9);
}

struct Net {
  int32_t degreeU, degreeV, numU, numV;
  std::function<P(int32_t, int32_t)> point;  // (i along u, j along v)
  std::function<double(int32_t, int32_t)> weight;  // null: not rational
  std::vector<double> knotsU, knotsV;
};

KvGeNurbSurface build(const Net& n, int32_t givenU = 0, int32_t givenV = 0) {
  KvArray<P> net;
  KvArray<double> weights;
  for (int32_t i = 0; i < n.numU; ++i)
    for (int32_t j = 0; j < n.numV; ++j) {
      net.append(n.point(i, j));
      if (n.weight) weights.append(n.weight(i, j));
    }
  return KvGeNurbSurface(n.degreeU, n.degreeV, givenU, givenV, n.numU, n.numV, net, weights,
                         knots(n.knotsU), knots(n.knotsV));
}

const std::vector<double> kClampedCubic = {0, 0, 0, 0, 1, 1, 1, 1};

// A degree-1 ring of four rows whose last row repeats the first; with kinked the derivatives
// across the seam differ.
Net ring(bool kinked) {
  return {1, 1, 4, 2,
          [kinked](int32_t i, int32_t j) {
            const double x[4] = {0, 1, kinked ? 0.5 : -1, 0};
            const double y[4] = {0, 0, kinked ? 1.0 : 0.0, 0};
            return P(x[i], y[i], j);
          },
          nullptr, {0, 0, 1, 2, 3, 3}, {0, 0, 1, 1}};
}

// A cubic surface of revolution in its rational quarter-circle form over v, closed in v by a
// full circle of four arcs; the u direction rises along z.
Net revolvedCircle() {
  const double r = std::sqrt(0.5);
  return {1, 2, 2, 9,
          [](int32_t i, int32_t j) {
            static const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1};
            static const double cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
            return P(cx[j], cy[j], i);
          },
          [r](int32_t, int32_t j) { return j % 2 ? r : 1.0; },
          {0, 0, 1, 1},
          {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}};
}

TEST(KvGeNurbSurfaceProperties, WordsComeFromTheShape) {
  using namespace KvGe;
  struct Case {
    const char* name;
    Net net;
    int32_t u, v;
  } cases[] = {
      {"open bicubic",
       {3, 3, 4, 4, [](int32_t i, int32_t j) { return P(i, j, std::sin(i + 2.0 * j)); }, nullptr,
        kClampedCubic, kClampedCubic},
       kOpen | kNoPoles, kOpen | kNoPoles},
      {"weights varying along u only",
       {3, 3, 4, 4, [](int32_t i, int32_t j) { return P(i, j, 0.1 * i * j); },
        [](int32_t i, int32_t) { return 1.0 + 0.25 * i; }, kClampedCubic, kClampedCubic},
       kOpen | kNoPoles | kRational, kOpen | kNoPoles},
      {"periodic ring", ring(false), kClosed | kPeriodic | kNoPoles, kOpen | kNoPoles},
      {"kinked ring", ring(true), kClosed | kNoPoles, kOpen | kNoPoles},
      {"pole at the start of u",
       {3, 3, 4, 4,
        [](int32_t i, int32_t j) { return i == 0 ? P(0, 0, 0) : P(i, j - 1.5, 0.2 * j); }, nullptr,
        kClampedCubic, kClampedCubic},
       kOpen | kPoleAtMin, kOpen | kNoPoles},
      {"poles at both ends of v",
       {3, 3, 4, 4,
        [](int32_t i, int32_t j) {
          if (j == 0) return P(0, 0, -1);
          if (j == 3) return P(0, 0, 2);
          return P(i - 1.5, j, j * 0.5);
        },
        nullptr, kClampedCubic, kClampedCubic},
       kOpen | kNoPoles, kOpen | kPoleAtBoth},
      {"rational full circle", revolvedCircle(), kOpen | kNoPoles,
       kClosed | kPeriodic | kNoPoles | kRational},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The words passed in are replaced.
    const KvGeNurbSurface s = build(c.net, 0xff, 0xff);
    int32_t du, dv, pu, pv, nu, nv;
    KvArray<P> points;
    KvArray<double> weights;
    KvGeKnotSequence ku, kv;
    s.getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
    EXPECT_EQ(pu, c.u);
    EXPECT_EQ(pv, c.v);
    EXPECT_EQ(s.isClosedInU(), (c.u & kClosed) != 0);
    EXPECT_EQ(s.isClosedInV(), (c.v & kClosed) != 0);
    double period = -1;
    EXPECT_EQ(s.periodInU(period), (c.u & kPeriodic) != 0);
    EXPECT_EQ(period, c.net.knotsU.back() - c.net.knotsU.front());
  }
}

TEST(KvGeNurbSurfaceProperties, ClosedDirectionsWrapParameters) {
  const KvGeNurbSurface closed = build(revolvedCircle());
  const KvGeNurbSurface open = build(ring(true));  // closed in u only
  struct Case {
    const KvGeNurbSurface* surface;
    KvGePoint2d at, same;
  } cases[] = {
      {&closed, {0.3, 4.5}, {0.3, 0.5}},
      {&closed, {0.3, -0.25}, {0.3, 3.75}},
      {&closed, {0.7, 4e6 + 1.25}, {0.7, 1.25}},
      {&closed, {0.7, -12.0 + 2.5}, {0.7, 2.5}},
      {&open, {3.5, 0.5}, {0.5, 0.5}},
      {&open, {-1.0, 0.25}, {2.0, 0.25}},
  };
  for (const Case& c : cases) {
    const P wrapped = c.surface->evalPoint(c.at);
    const P expected = c.surface->evalPoint(c.same);
    EXPECT_LE(wrapped.distanceTo(expected), 1e-9) << c.at.x << ", " << c.at.y;
  }
  // An open direction is not wrapped: beyond its end the surface stays at its boundary.
  const P beyond = closed.evalPoint(KvGePoint2d(1.5, 0.5));
  EXPECT_LE(beyond.distanceTo(closed.evalPoint(KvGePoint2d(1.0, 0.5))), 1e-12);
  EXPECT_GT(beyond.distanceTo(closed.evalPoint(KvGePoint2d(0.5, 0.5))), 0.1);
  // The wrap is closed form: far parameters are not walked back period by period.
  const KvGeNurbSurfaceImpl* impl = closed.implOfKind<KvGeNurbSurfaceImpl>(kNurbSurface);
  ASSERT_NE(impl, nullptr);
  const KvGePoint2d far = impl->wrapParam(KvGePoint2d(0.5, 1e15 + 0.5));
  EXPECT_GE(far.y, -1e-9);
  EXPECT_LE(far.y, 4.0 + 1e-9);
}

TEST(KvGeNurbSurfaceProperties, BoxesAcrossTheSeamSearchBothSides) {
  // Closed in v over [0, 4]: a box from 3.5 to 4.3 wraps to [3.5, 4] and [0, 0.3].
  const KvGeNurbSurface s = build(revolvedCircle());
  const KvGeSurface& surface = s;
  struct Case {
    KvGePoint2d at;       // where the point lies on the surface
    double lower, upper;  // the v range of the box (u over [0, 1])
    bool onSurface;       // the point is inside the box
    double expectedV;     // the v found, moved into the box's range
  };
  const Case cases[] = {
      {{0.5, 3.9}, 3.5, 4.3, true, 3.9},    {{0.25, 0.2}, 3.5, 4.3, true, 4.2},
      {{0.75, 0.05}, 3.5, 4.3, true, 4.05}, {{0.5, 1.5}, 1.0, 2.0, true, 1.5},
      {{0.5, 3.7}, -0.5, 0.3, true, -0.3},  {{0.5, 2.5}, -0.5, 0.3, false, -0.5},
      {{0.5, 0.6}, -0.5, 0.3, false, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.y << " in [" << c.lower << ", " << c.upper << "]");
    const P point = s.evalPoint(c.at);
    const KvGeUvBox box{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(c.lower, c.upper)};
    const KvGePoint2d uv = surface.paramOf(point, box);
    EXPECT_NEAR(uv.y, c.expectedV, 1e-7);
    EXPECT_GE(uv.y, c.lower - 1e-9);
    EXPECT_LE(uv.y, c.upper + 1e-9);
    if (c.onSurface) {
      EXPECT_NEAR(uv.x, c.at.x, 1e-7);
      EXPECT_LT(s.evalPoint(uv).distanceTo(point), 1e-9);
    }
    // No point of the box lies nearer than the one found.
    const double found = s.evalPoint(uv).distanceTo(point);
    for (int i = 0; i <= 20; ++i)
      for (int j = 0; j <= 40; ++j) {
        const KvGePoint2d q(i / 20.0, c.lower + (c.upper - c.lower) * j / 40.0);
        EXPECT_LE(found, s.evalPoint(q).distanceTo(point) + 1e-9);
      }
  }
  // On and off the surface.
  KvGePoint2d uv;
  EXPECT_TRUE(surface.isOn(s.evalPoint(KvGePoint2d(0.4, 2.6)), uv));
  EXPECT_NEAR(uv.x, 0.4, 1e-7);
  EXPECT_NEAR(uv.y, 2.6, 1e-7);
  EXPECT_FALSE(surface.isOn(P(0.2, 0.1, 0.5), uv));
  // An iso-curve over a range two periods on runs over the same stretch of the surface.
  std::unique_ptr<KvGeCurve3d> far(s.makeIsoCurve(true, 0.5, KvGeParamInterval(8.5, 9.5)));
  ASSERT_TRUE(far);
  for (double t : {8.5, 9.0, 9.5})
    EXPECT_LT(far->evalPoint(t - 8.0).distanceTo(s.evalPoint(KvGePoint2d(0.5, t))), 1e-12) << t;
  // Around the whole periodic direction the iso-curve is periodic too; a stretch of it is not.
  double period = 0.0;
  std::unique_ptr<KvGeCurve3d> around(s.makeIsoCurve(true, 0.5, KvGeParamInterval(0.0, 4.0)));
  ASSERT_TRUE(around);
  EXPECT_TRUE(around->isPeriodic(period));
  EXPECT_NEAR(period, 4.0, 1e-12);
  EXPECT_FALSE(far->isPeriodic(period));
  // Across u the surface is open: its iso-curves are not periodic.
  std::unique_ptr<KvGeCurve3d> rising(s.makeIsoCurve(false, 1.0, KvGeParamInterval(0.0, 1.0)));
  ASSERT_TRUE(rising);
  EXPECT_FALSE(rising->isPeriodic(period));
}

TEST(KvGeNurbSurfaceProperties, ANarrowedEnvelopeIsNoLongerClosed) {
  KvGeNurbSurface s = build(revolvedCircle());
  ASSERT_TRUE(s.isClosedInV());
  KvGeParamInterval u(0.0, 1.0), v(0.5, 3.0);
  ASSERT_TRUE(s.setEnvelope(u, v));
  EXPECT_FALSE(s.isClosedInV());
  double period = 0;
  EXPECT_FALSE(s.periodInV(period));
  EXPECT_EQ(period, 4.0);
}

TEST(KvGeNurbSurfaceProperties, RowAndColumnSizesSkipCollapsedLines) {
  Net n = {3, 3, 4, 4,
           [](int32_t i, int32_t j) { return i == 0 ? P(5, 5, 5) : P(i * 2.0, j, 0); }, nullptr,
           kClampedCubic, kClampedCubic};
  const KvGeNurbSurface s = build(n);
  const KvGeNurbSurfaceImpl* impl = s.implOfKind<KvGeNurbSurfaceImpl>(kNurbSurface);
  ASSERT_NE(impl, nullptr);
  // Row 0 is a single point and is skipped; the other rows span 3 along y.
  EXPECT_DOUBLE_EQ(impl->minRowDiagonal(), 3.0);
  // Column j holds (5, 5, 5) and (2..6, j, 0); the smallest box is column 3's, from (2, 3, 0)
  // to (6, 5, 5).
  const double expected = std::sqrt(4.0 * 4.0 + 2.0 * 2.0 + 5.0 * 5.0);
  EXPECT_DOUBLE_EQ(impl->minColumnDiagonal(), expected);
}

}  // namespace

}  // namespace kvgenurbsurfacepropertiestest
