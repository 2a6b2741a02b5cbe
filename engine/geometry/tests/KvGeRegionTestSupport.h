#ifndef KV_GE_REGION_TEST_SUPPORT_H
#define KV_GE_REGION_TEST_SUPPORT_H

// Regions built for the tests of the region measures and of the face tests that use regions:
// loops of segments and arcs the region owns, and the independent answers the tests compare with
// (ray crossings, the shoelace area).

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntity2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePoint2d.h"
#include "KvGeRegion.h"
#include "KvGeSurface.h"
#include "KvGeVector2d.h"

namespace kvgeregiontest {

// Appends a loop of the given owned curves to the region.
inline void addCurveLoop(KvGeRegion& region, std::vector<std::unique_ptr<KvGeCurve2d>> curves,
                         bool loopReversed = false,
                         const std::vector<bool>& reversed = {},
                         const std::vector<KvGeVector2d>& displacements = {}) {
  KvArray<const KvGeCurve2d*> loop;
  KvArray<bool> flags;
  KvArray<KvGeVector2d> shifts;
  for (size_t i = 0; i < curves.size(); ++i) {
    loop.pushBack(curves[i].get());
    flags.pushBack(i < reversed.size() ? bool(reversed[i]) : false);
    shifts.pushBack(i < displacements.size() ? displacements[i] : KvGeVector2d(0, 0));
    region.ownedCurves2d.push_back(std::unique_ptr<KvGeEntity2d>(curves[i].release()));
  }
  region.curves2d.pushBack(loop);
  region.reversed2d.pushBack(flags);
  region.displacements2d.pushBack(shifts);
  region.loopReversed.pushBack(loopReversed);
}

// A closed polygon through the points in order.
inline void addPolygonLoop(KvGeRegion& region, const std::vector<KvGePoint2d>& points,
                           bool loopReversed = false) {
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  for (size_t i = 0; i < points.size(); ++i)
    curves.push_back(std::make_unique<KvGeLineSeg2d>(points[i], points[(i + 1) % points.size()]));
  addCurveLoop(region, std::move(curves), loopReversed);
}

// A closed polygon through the points in a surface's parameters, each edge also with a 3d
// segment: between at(a) and at(b) for its ends a and b.
template <class At>
void addChordLoop(KvGeRegion& region, const std::vector<KvGePoint2d>& points, At&& at) {
  KvArray<const KvGeCurve2d*> curves2d;
  KvArray<const KvGeCurve3d*> curves3d;
  for (size_t i = 0; i < points.size(); ++i) {
    const KvGePoint2d& a = points[i];
    const KvGePoint2d& b = points[(i + 1) % points.size()];
    auto c2 = std::make_unique<KvGeLineSeg2d>(a, b);
    auto c3 = std::make_unique<KvGeLineSeg3d>(at(a), at(b));
    curves2d.pushBack(c2.get());
    curves3d.pushBack(c3.get());
    region.ownedCurves2d.push_back(std::move(c2));
    region.ownedCurves3d.push_back(std::move(c3));
  }
  region.curves2d.pushBack(curves2d);
  region.curves3d.pushBack(curves3d);
}

// The same with the chords between the surface's points at the corners.
inline void addChordLoop(KvGeRegion& region, const KvGeSurface& surface,
                         const std::vector<KvGePoint2d>& points) {
  addChordLoop(region, points, [&](const KvGePoint2d& p) { return surface.evalPoint(p); });
}

// The axis-aligned rectangle [x0, x1] x [y0, y1], counter-clockwise.
inline void addBoxLoop(KvGeRegion& region, double x0, double y0, double x1, double y1,
                       bool loopReversed = false) {
  addPolygonLoop(region, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, loopReversed);
}

// A full circle as one arc, counter-clockwise unless clockwise.
inline void addCircleLoop(KvGeRegion& region, const KvGePoint2d& centre, double radius,
                          bool clockwise = false, bool loopReversed = false) {
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  curves.push_back(std::make_unique<KvGeCircArc2d>(centre, radius, 0.0, 2 * std::numbers::pi,
                                                   KvGeVector2d::kXAxis, clockwise));
  addCurveLoop(region, std::move(curves), loopReversed);
}

// A simple star-shaped polygon about centre with n vertices at jittered increasing angles.
inline std::vector<KvGePoint2d> randomStarPolygon(const KvGePoint2d& centre, double rMin,
                                                  double rMax, int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<KvGePoint2d> points;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * (i + 0.8 * unit(rng)) / n;
    const double r = rMin + (rMax - rMin) * unit(rng);
    points.emplace_back(centre.x + r * std::cos(t), centre.y + r * std::sin(t));
  }
  return points;
}

// Twice the signed area by the shoelace formula (counter-clockwise positive), halved.
inline double shoelaceArea(const std::vector<KvGePoint2d>& p) {
  double sum = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const KvGePoint2d& a = p[i];
    const KvGePoint2d& b = p[(i + 1) % p.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return 0.5 * sum;
}

// Whether p lies inside the polygon by the even-odd rule of a ray towards +x.
inline bool insidePolygon(const std::vector<KvGePoint2d>& poly, const KvGePoint2d& p) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const KvGePoint2d& a = poly[i];
    const KvGePoint2d& b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
      inside = !inside;
  }
  return inside;
}

// The distance from p to the polygon's boundary.
inline double polygonBoundaryDistance(const std::vector<KvGePoint2d>& poly, const KvGePoint2d& p) {
  double best = 1e300;
  for (size_t i = 0; i < poly.size(); ++i) {
    const KvGePoint2d& a = poly[i];
    const KvGePoint2d& b = poly[(i + 1) % poly.size()];
    const double vx = b.x - a.x, vy = b.y - a.y;
    double t = ((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    best = std::min(best, std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy));
  }
  return best;
}

// A region on a surface whose loops run along parameter lines: each edge is a segment of
// parameter space from one corner to the next (they share u or v), and its 3d curve is the
// surface's iso-curve there, run backwards where the edge runs down its parameter.
struct IsoLoopRegion {
  KvGeRegion region;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves3d;

  explicit IsoLoopRegion(const KvGeSurface& surface) { region.surface = &surface; }
  void addLoop(const std::vector<KvGePoint2d>& corners, bool loopReversed = false) {
    addPolygonLoop(region, corners, loopReversed);
    KvArray<const KvGeCurve3d*> loop;
    KvArray<KvGeRange> ranges;
    KvArray<bool> reversed;
    for (size_t i = 0; i < corners.size(); ++i) {
      const KvGePoint2d a = corners[i], b = corners[(i + 1) % corners.size()];
      // Constant u: the curve runs along v.
      const bool isU = a.x == b.x;
      const double from = isU ? a.y : a.x, to = isU ? b.y : b.x;
      curves3d.emplace_back(region.surface->makeIsoCurve(
          isU, isU ? a.x : a.y, KvGeParamInterval(std::min(from, to), std::max(from, to))));
      KvGeParamInterval interval;
      curves3d.back()->getInterval(interval);
      loop.pushBack(curves3d.back().get());
      ranges.pushBack({interval.lowerBound, interval.upperBound});
      reversed.pushBack(to < from);
    }
    region.curves3d.pushBack(loop);
    region.ranges3d.pushBack(ranges);
    region.reversed3d.pushBack(reversed);
  }
  void addBox(double u0, double v0, double u1, double v1, bool loopReversed = false) {
    addLoop({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}, loopReversed);
  }
};

}  // namespace kvgeregiontest

#endif  // KV_GE_REGION_TEST_SUPPORT_H
