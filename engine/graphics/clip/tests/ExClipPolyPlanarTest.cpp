// The polygon prism's tests in its own plane: points near the boundary of a polygon far from the
// world origin, and points and boxes against a prism whose plane and axis are tilted, checked
// against a brute-force oracle written here (boundary samples swept along the axis through the
// box, and an even-odd count in the polygon's plane).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ExClipSpace.h"
#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace exclippolyplanartest {
namespace {

using ExClip::ClipPoly;
using ExClip::ClipSpace;

struct PlanarPt {
  double a, b;
};
using PlanarRing = std::vector<PlanarPt>;

// A prism over rings given in a frame (origin, u, v) of the world, swept along the axis.
struct PlanarPrism {
  PlanarPrism(const std::vector<PlanarRing>& rings, const KvGePoint3d& origin,
              const KvGeVector3d& u, const KvGeVector3d& v, const KvGeVector3d& axis, bool inverted)
      : rings(rings), origin(origin), u(u), v(v), axis(axis) {
    poly = space.createPoly();
    for (const PlanarRing& ring : rings) {
      std::vector<KvGePoint3d> pts;
      for (const PlanarPt& p : ring)
        pts.push_back(origin + u * p.a + v * p.b);
      ExClip::PolygonDefinition def;
      def.count = static_cast<int32_t>(pts.size());
      def.points = pts.data();
      def.extrusion = axis;
      EXPECT_TRUE(space.setPoly(poly, def, inverted ? 1 : 0));
    }
    space.attachShape(poly);
  }
  ~PlanarPrism() { space.reset(true); }

  // Where the axis line through p meets the rings' plane, in (a, b): p = origin + a u + b v + t
  // axis solved by Cramer's rule.
  PlanarPt footOf(const KvGePoint3d& p) const {
    const KvGeVector3d d = p - origin;
    const double det = u.dotProduct(v.cross(axis));
    return {d.dotProduct(v.cross(axis)) / det, u.dotProduct(d.cross(axis)) / det};
  }

  std::vector<PlanarRing> rings;
  KvGePoint3d origin;
  KvGeVector3d u, v, axis;
  ClipSpace space;
  ClipPoly* poly = nullptr;
};

bool planarEvenOdd(const std::vector<PlanarRing>& rings, const PlanarPt& p) {
  bool inside = false;
  for (const PlanarRing& r : rings)
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
      if ((r[i].b > p.b) != (r[j].b > p.b) &&
          p.a < r[j].a + (p.b - r[j].b) * (r[i].a - r[j].a) / (r[i].b - r[j].b))
        inside = !inside;
  return inside;
}

double planarBoundaryDistance(const std::vector<PlanarRing>& rings, const PlanarPt& p) {
  double best = HUGE_VAL;
  for (const PlanarRing& r : rings)
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
      const double dx = r[i].a - r[j].a, dy = r[i].b - r[j].b;
      double t = ((p.a - r[j].a) * dx + (p.b - r[j].b) * dy) / (dx * dx + dy * dy);
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, std::hypot(p.a - (r[j].a + t * dx), p.b - (r[j].b + t * dy)));
    }
  return best;
}

// Whether a ring turns one way at every vertex: a convex outline.
bool planarConvex(const PlanarRing& r) {
  int turn = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const PlanarPt& a = r[i];
    const PlanarPt& b = r[(i + 1) % r.size()];
    const PlanarPt& c = r[(i + 2) % r.size()];
    const double z = (b.a - a.a) * (c.b - b.b) - (b.b - a.b) * (c.a - b.a);
    const int side = z > 0 ? 1 : -1;
    if (turn != 0 && side != turn) return false;
    turn = side;
  }
  return true;
}

// For a convex ring: the greatest over its sides of the least distance by which the feet lie
// outside that side's line (positive: some side's line has them all outside by that much).
double planarSeparation(const PlanarRing& r, const std::vector<PlanarPt>& feet) {
  double twice = 0.0;
  for (size_t i = 0; i < r.size(); ++i)
    twice += r[i].a * r[(i + 1) % r.size()].b - r[(i + 1) % r.size()].a * r[i].b;
  const double turn = twice > 0 ? 1.0 : -1.0;
  double best = -HUGE_VAL;
  for (size_t i = 0; i < r.size(); ++i) {
    const PlanarPt& a = r[i];
    const PlanarPt& b = r[(i + 1) % r.size()];
    const double l = std::hypot(b.a - a.a, b.b - a.b);
    double least = HUGE_VAL;
    for (const PlanarPt& f : feet)
      least = std::min(least, -turn * ((b.a - a.a) * (f.b - a.b) - (b.b - a.b) * (f.a - a.a)) / l);
    best = std::max(best, least);
  }
  return best;
}

// Whether the whole line q + t d meets the box (slab by slab).
bool planarLineMeetsBox(const KvGePoint3d& q, const KvGeVector3d& d, const KvGePoint3d& lo,
                        const KvGePoint3d& hi) {
  double enter = -HUGE_VAL, leave = HUGE_VAL;
  const double qs[3] = {q.x, q.y, q.z}, ds[3] = {d.x, d.y, d.z};
  const double los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(ds[k]) < 1e-300) {
      if (qs[k] < los[k] || qs[k] > his[k]) return false;
      continue;
    }
    double t0 = (los[k] - qs[k]) / ds[k], t1 = (his[k] - qs[k]) / ds[k];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  return enter <= leave;
}

// A star-shaped ring about (0, 0): simple whatever the radii.
PlanarRing planarStar(std::mt19937& rng, int count, double lowRadius, double highRadius) {
  std::uniform_real_distribution<double> radius(lowRadius, highRadius);
  PlanarRing ring;
  for (int i = 0; i < count; ++i) {
    const double angle = 2.0 * std::acos(-1.0) * i / count;
    const double r = radius(rng);
    ring.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  return ring;
}

KvGeVector3d planarUnit(const KvGeVector3d& v) { return v * (1.0 / v.length()); }

// A square of side 2 centred 1e8 from the origin: local coordinates are small, world ones are
// not. A point a ten-millionth outside is outside, though the world coordinates' own spacing of
// doubles, times the factor, is larger than that.
TEST(ClipPolyPlanar, PointsNearTheEdgeOfAPolygonFarFromTheOrigin) {
  const double c = 1e8;
  const PlanarRing square = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  struct Row {
    double x, y;
    bool inverted;
    bool kept;
  };
  const Row rows[] = {
      {1.0 + 1e-7, 0.0, false, false},  {1.0 - 1e-7, 0.0, false, true},
      {0.0, -1.0 - 1e-7, false, false}, {0.0, -1.0 + 1e-7, false, true},
      {1.0, 0.5, false, true},          {1.0 + 1e-7, 0.0, true, true},
      {1.0 - 1e-7, 0.0, true, false},   {-1.0, -1.0, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << ", " << row.y << (row.inverted ? " inverted" : ""));
    PlanarPrism prism({square}, KvGePoint3d(c, c, 0.0), KvGeVector3d(1, 0, 0),
                      KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1), row.inverted);
    const KvGePoint3d p(c + row.x, c + row.y, 5.0);
    EXPECT_EQ(prism.poly->checkPoint(p), row.kept);
    // A box around the point no larger than its distance from the edge lies on its side.
    if (std::fabs(std::fabs(row.x) - 1.0) > 0.0 && std::fabs(row.y) < 0.6) {
      const KvGeExtents3d box(KvGePoint3d(p.x - 2e-8, p.y - 2e-8, 0.0),
                              KvGePoint3d(p.x + 2e-8, p.y + 2e-8, 1.0));
      EXPECT_EQ(prism.poly->checkExtents(box, true), row.kept ? 1 : 0);
    }
  }
}

struct PlanarTilt {
  std::vector<PlanarRing> rings;
  KvGePoint3d origin;
  KvGeVector3d u, v, axis;
};

PlanarTilt planarTilted(std::mt19937& rng, bool withHole) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  PlanarTilt t;
  t.rings.push_back(planarStar(rng, 9, 2.0, 5.0));
  if (withHole) t.rings.push_back(planarStar(rng, 6, 0.6, 1.2));
  t.origin = KvGePoint3d(unit(rng) * 50, unit(rng) * 50, unit(rng) * 50);
  KvGeVector3d n;
  do
    n = KvGeVector3d(unit(rng), unit(rng), unit(rng));
  while (n.length() < 0.3 || std::fabs(n.z) / n.length() > 0.95);
  n = planarUnit(n);
  t.u = planarUnit(n.cross(KvGeVector3d(0, 0, 1)));
  t.v = n.cross(t.u);
  // The axis leans away from the plane's normal: the prism is oblique.
  t.axis = planarUnit(n + t.u * (0.6 * unit(rng)) + t.v * (0.6 * unit(rng)));
  return t;
}

TEST(ClipPolyPlanar, TiltedPrismClassifiesPointsAsTheOracle) {
  std::mt19937 rng(20270101);
  std::uniform_real_distribution<double> spread(-7.0, 7.0), height(-20.0, 20.0);
  int decided = 0;
  for (int shape = 0; shape < 12; ++shape) {
    const PlanarTilt t = planarTilted(rng, shape % 2 == 1);
    PlanarPrism prism(t.rings, t.origin, t.u, t.v, t.axis, false);
    for (int i = 0; i < 200; ++i) {
      const PlanarPt foot{spread(rng), spread(rng)};
      if (planarBoundaryDistance(t.rings, foot) < 1e-6) continue;
      const KvGePoint3d p = t.origin + t.u * foot.a + t.v * foot.b + t.axis * height(rng);
      EXPECT_EQ(prism.poly->checkPoint(p), planarEvenOdd(t.rings, foot))
          << "shape " << shape << " point " << i;
      ++decided;
    }
  }
  EXPECT_GT(decided, 2000);
}

// Every box the oracle decides must get the exact answer: 1 or 0 when the box's shadow along the
// axis keeps clear of the boundary, -1 when a boundary point's axis line passes through the box.
TEST(ClipPolyPlanar, TiltedPrismClassifiesBoxesAsTheOracle) {
  std::mt19937 rng(4051);
  std::uniform_real_distribution<double> place(-9.0, 9.0), size(0.05, 3.0);
  const double step = 0.01, margin = 2.0 * step;
  int exact = 0, crossing = 0;
  for (int shape = 0; shape < 10; ++shape) {
    const PlanarTilt t = planarTilted(rng, shape % 2 == 1);
    PlanarPrism prism(t.rings, t.origin, t.u, t.v, t.axis, false);
    std::vector<KvGePoint3d> boundary;
    for (const PlanarRing& r : t.rings)
      for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        const double length = std::hypot(r[i].a - r[j].a, r[i].b - r[j].b);
        const int n = static_cast<int>(std::ceil(length / step));
        for (int k = 0; k <= n; ++k) {
          const double s = double(k) / n;
          boundary.push_back(t.origin + t.u * (r[j].a + s * (r[i].a - r[j].a)) +
                             t.v * (r[j].b + s * (r[i].b - r[j].b)));
        }
      }
    for (int i = 0; i < 150; ++i) {
      const KvGePoint3d centre = t.origin + t.u * place(rng) + t.v * place(rng) +
                                 KvGeVector3d(place(rng), place(rng), place(rng)) * 0.3;
      const KvGeVector3d half(size(rng), size(rng), size(rng));
      const KvGePoint3d lo = centre - half, hi = centre + half;
      const KvGeVector3d grow(margin, margin, margin);
      bool hitsGrown = false, hitsShrunk = false;
      for (const KvGePoint3d& q : boundary) {
        if (!hitsGrown && planarLineMeetsBox(q, t.axis, lo - grow, hi + grow)) hitsGrown = true;
        if (planarLineMeetsBox(q, t.axis, lo + grow, hi - grow)) {
          hitsShrunk = true;
          break;
        }
      }
      const int got = prism.poly->checkExtents(KvGeExtents3d(lo, hi), true);
      if (hitsShrunk) {
        EXPECT_EQ(got, -1) << "shape " << shape << " box " << i;
        ++crossing;
      } else if (!hitsGrown) {
        int want = planarEvenOdd(t.rings, prism.footOf(centre)) ? 1 : 0;
        if (want == 0 && t.rings.size() == 1 && planarConvex(t.rings.front())) {
          // A convex outline is decided by its side planes alone: an outside box that no side
          // line separates (one beyond a vertex) stays crossing.
          std::vector<PlanarPt> feet;
          for (int k = 0; k < 8; ++k)
            feet.push_back(prism.footOf(KvGePoint3d((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y,
                                                    (k & 4) ? hi.z : lo.z)));
          // Beyond eight sides the bounding rectangle is asked first: the rectangle of the
          // outline as the prism's own frame across the axis sees it.
          const PlanarRing& r = t.rings.front();
          double boundsGap = -HUGE_VAL;
          if (r.size() > 8) {
            std::vector<KvGePoint2d> outline;
            prism.poly->contourPoints(0, outline);
            double a0 = HUGE_VAL, b0 = HUGE_VAL, a1 = -HUGE_VAL, b1 = -HUGE_VAL;
            double fa0 = HUGE_VAL, fb0 = HUGE_VAL, fa1 = -HUGE_VAL, fb1 = -HUGE_VAL;
            for (const KvGePoint2d& p : outline) {
              a0 = std::min(a0, p.x), b0 = std::min(b0, p.y);
              a1 = std::max(a1, p.x), b1 = std::max(b1, p.y);
            }
            for (int k = 0; k < 8; ++k) {
              const KvGePoint3d f = prism.poly->toLocal(KvGePoint3d(
                  (k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z));
              fa0 = std::min(fa0, f.x), fb0 = std::min(fb0, f.y);
              fa1 = std::max(fa1, f.x), fb1 = std::max(fb1, f.y);
            }
            boundsGap = std::max({a0 - fa1, b0 - fb1, fa0 - a1, fb0 - b1});
          }
          const double separation = std::max(planarSeparation(r, feet), boundsGap);
          if (std::fabs(separation) < margin) continue;
          if (separation < 0) want = -1;
        }
        EXPECT_EQ(got, want) << "shape " << shape << " box " << i;
        ++exact;
      }
    }
  }
  // Both kinds of answer are reached often enough for the test to mean something.
  EXPECT_GT(exact, 300);
  EXPECT_GT(crossing, 200);
}

}  // namespace
}  // namespace exclippolyplanartest
