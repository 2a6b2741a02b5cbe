#include "KvGeHatchLines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "KvGeHatchStroker.h"
#include "KvGePointInPolygon.h"
#include "KvGePolygonTriangulator.h"

namespace {

constexpr int32_t kExternal = 0x1;
constexpr int32_t kTextBox = 0x8;
constexpr int32_t kOutermost = 0x10;

struct Family {
  KvGeVector2d along;   // the lines' direction
  KvGeVector2d across;  // the left normal
  double spacing = 0.0; // offset across, signed
};

Family familyOf(const KvHatchPatternLine& line) {
  Family f;
  f.along = KvGeVector2d(std::cos(line.angle), std::sin(line.angle));
  f.across = KvGeVector2d(-f.along.y, f.along.x);
  f.spacing = line.offset.dotProduct(f.across);
  return f;
}

bool finitePoint(const KvGePoint2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double asDistance(const KvGePoint2d& p, const KvGeVector2d& direction) {
  return p.x * direction.x + p.y * direction.y;
}

struct Crossing {
  double at;
  bool textBox;
  bool operator<(const Crossing& o) const { return at < o.at; }
};

}  // namespace

bool kvgeHatchLoopTakesPart(int32_t flags, int32_t style) {
  switch (style) {
    case kvgeHatchOuter:
      return (flags & (kExternal | kOutermost)) != 0;
    case kvgeHatchIgnore: {
      const int32_t masked = flags & (kExternal | kTextBox | kOutermost);
      return masked == kExternal || masked == (kExternal | kOutermost) ||
             masked == (kExternal | kTextBox);
    }
    default:
      return true;
  }
}

bool kvgeHatchLoopIsTextBox(int32_t flags) { return (flags & kTextBox) != 0; }

KvGeHatchFamilyEstimate kvgeEstimateHatchFamily(const KvHatchPatternLine& line,
                                                const KvGeHatchBoundary& boundary) {
  KvGeHatchFamilyEstimate estimate;
  const Family f = familyOf(line);
  if (!std::isfinite(f.spacing) || std::fabs(f.spacing) <= 1e-10) return estimate;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo, first = lo, last = -lo;
  for (const KvGeHatchSegment& s : boundary.segments)
    for (const KvGePoint2d& p : {s.start, s.end}) {
      if (!finitePoint(p)) continue;
      lo = std::min(lo, asDistance(p, f.across));
      hi = std::max(hi, asDistance(p, f.across));
      first = std::min(first, asDistance(p, f.along));
      last = std::max(last, asDistance(p, f.along));
    }
  if (!(lo <= hi)) return estimate;
  // Counts far beyond any limit are only compared, so they saturate rather than overflow.
  constexpr double kCap = 4e18;
  estimate.lines = int64_t(std::min(kCap, std::ceil((hi - lo) / std::fabs(f.spacing))));
  double total = 0.0;
  int64_t drawn = 0;
  for (double d : line.dashes) {
    total += std::fabs(d);
    if (d >= 0.0) ++drawn;
  }
  if (total > 1e-6 && drawn > 0)
    estimate.piecesPerLine =
        std::max<int64_t>(1, int64_t(std::min(kCap, std::ceil((last - first) / total * double(drawn)))));
  return estimate;
}

KvResult kvgeGenerateHatchLines(const KvArray<KvHatchPatternLine>& lines,
                                const KvGeHatchBoundary& boundary, int32_t islandStyle,
                                uint32_t maxLines, KvGeHatchDashTaker& taker, bool checkDensity) {
  double shortest = std::numeric_limits<double>::infinity();
  for (const KvHatchPatternLine& line : lines)
    for (double d : line.dashes)
      if (d >= -1e-10) shortest = std::min(shortest, std::fabs(d));
  taker.setShortestDash(std::isfinite(shortest) ? shortest : 0.0);

  // The segments that bound the area under the island style.
  struct Bound {
    KvGePoint2d a, b;
    bool textBox;
  };
  std::vector<Bound> bounds;
  bounds.reserve(boundary.segments.size());
  for (size_t i = 0; i < boundary.segments.size(); ++i) {
    const int32_t loop = i < boundary.loopOfSegment.size() ? boundary.loopOfSegment[i] : -1;
    const int32_t flags =
        loop >= 0 && size_t(loop) < boundary.loopFlags.size() ? boundary.loopFlags[size_t(loop)] : 0;
    if (!kvgeHatchLoopTakesPart(flags, islandStyle)) continue;
    const KvGeHatchSegment& s = boundary.segments[i];
    if (!finitePoint(s.start) || !finitePoint(s.end)) continue;
    bounds.push_back({s.start, s.end, kvgeHatchLoopIsTextBox(flags)});
  }

  // Even a call without a practical limit stays within work that ends: no family is laid with
  // more lines, and no dash walk takes more steps, than these.
  constexpr uint64_t kMostLines = 50000000ull;
  constexpr uint64_t kMostSteps = 400000000ull;
  const uint64_t limit = std::min<uint64_t>(10ull * uint64_t(maxLines), kMostLines);
  // Gaps give no pieces, so the dash walk has a budget of its own.
  uint64_t steps = 0;
  const uint64_t stepBudget = std::min<uint64_t>(4ull * limit + 1024ull, kMostSteps);
  std::vector<std::pair<double, double>> ranges(bounds.size());
  std::vector<int32_t> order(bounds.size()), active;
  std::vector<Crossing> crossings;
  for (const KvHatchPatternLine& line : lines) {
    const Family f = familyOf(line);
    if (!std::isfinite(f.spacing) || std::fabs(f.spacing) <= 1e-10) continue;
    if (!finitePoint(line.basePoint) || !std::isfinite(line.offset.x) ||
        !std::isfinite(line.offset.y))
      continue;
    const KvGeHatchFamilyEstimate estimate = kvgeEstimateHatchFamily(line, boundary);
    if (uint64_t(estimate.lines) > limit) return eHatchTooDense;
    if (checkDensity &&
        double(estimate.lines) * double(estimate.piecesPerLine) / 2.0 > double(maxLines))
      return eHatchTooDense;
    taker.setHasDashes(!line.dashes.isEmpty());
    if (bounds.empty()) continue;

    // Each segment's range of line numbers; the lines are swept in order over the segments
    // whose ranges hold them.
    const double base = asDistance(line.basePoint, f.across);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (size_t i = 0; i < bounds.size(); ++i) {
      const double da = (asDistance(bounds[i].a, f.across) - base) / f.spacing;
      const double db = (asDistance(bounds[i].b, f.across) - base) / f.spacing;
      ranges[i] = {std::min(da, db), std::max(da, db)};
      lo = std::min(lo, ranges[i].first);
      hi = std::max(hi, ranges[i].second);
      order[i] = int32_t(i);
    }
    std::sort(order.begin(), order.end(),
              [&ranges](int32_t x, int32_t y) { return ranges[size_t(x)].first < ranges[size_t(y)].first; });
    double period = 0.0;
    for (double d : line.dashes) period += std::fabs(d);
    const bool continuous = line.dashes.isEmpty() || period <= 1e-10;
    size_t next = 0;
    active.clear();
    for (double k = std::ceil(lo); k <= std::floor(hi); k += 1.0) {
      while (next < order.size() && ranges[size_t(order[next])].first <= k)
        active.push_back(order[next++]);
      active.erase(std::remove_if(active.begin(), active.end(),
                                  [&ranges, k](int32_t i) { return ranges[size_t(i)].second < k; }),
                   active.end());
      const KvGePoint2d origin = line.basePoint + line.offset * k;
      crossings.clear();
      for (int32_t i : active) {
        const Bound& s = bounds[size_t(i)];
        const double sa = (s.a - origin).dotProduct(f.across);
        const double sb = (s.b - origin).dotProduct(f.across);
        // Half-open at the ends, so that a line through a vertex crosses its two segments once.
        if ((sa > 0.0) == (sb > 0.0)) continue;
        const KvGePoint2d x = s.a + (s.b - s.a) * (sa / (sa - sb));
        crossings.push_back({(x - origin).dotProduct(f.along), s.textBox});
      }
      std::sort(crossings.begin(), crossings.end());
      int32_t parity = 0, textParity = 0;
      for (size_t c = 0; c + 1 < crossings.size(); ++c) {
        if (crossings[c].textBox) textParity ^= 1;
        else parity ^= 1;
        if (!parity || textParity) continue;
        const double t0 = crossings[c].at, t1 = crossings[c + 1].at;
        if (!(t1 > t0)) continue;
        if (continuous) {
          if (!taker.addDash(origin + f.along * t0, origin + f.along * t1)) return eExtendedError;
          continue;
        }
        // The dash sequence runs from the line's origin: walk it from the period holding t0.
        double t = std::floor(t0 / period) * period;
        int32_t j = 0;
        while (t < t1) {
          if (++steps > stepBudget) return eHatchTooDense;
          const double d = line.dashes[j];
          const double s0 = t, s1 = t + std::fabs(d);
          if (d >= 0.0) {
            const double a = std::max(s0, t0), b = std::min(s1, t1);
            const bool dot = d == 0.0;
            if (a <= b && !(dot && (s0 < t0 || s0 > t1)))
              if (!taker.addDash(origin + f.along * a, origin + f.along * b)) return eExtendedError;
          }
          t = s1;
          j = (j + 1) % line.dashes.length();
        }
      }
    }
  }
  return eOk;
}

// --- fill ---------------------------------------------------------------------------------------

namespace {

struct LoopPolygon {
  int32_t number = 0;
  bool textBox = false;
  std::vector<KvGePoint2d> points;
  int32_t depth = 0;
  KvGePoint2d probe;
  bool hasProbe = false;
};

bool pointInPolygon(const std::vector<KvGePoint2d>& poly, const KvGePoint2d& p) {
  return kvgePointInPolygon2d(p, poly.data(), int32_t(poly.size()));
}

struct Edge {
  KvGePoint2d a, b;
  bool textBox;
  double xAt(double y) const {
    return a.y == b.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
  }
};

double cross2(const KvGeVector2d& u, const KvGeVector2d& v) { return u.x * v.y - u.y * v.x; }

// The heights where two edges cross inside both: candidates by their boxes, sorted by their
// left sides. True when there is any.
bool crossingHeights(const std::vector<Edge>& edges, std::vector<double>& heights) {
  std::vector<int32_t> order(edges.size());
  for (size_t i = 0; i < edges.size(); ++i) order[i] = int32_t(i);
  const auto minX = [&edges](int32_t i) { return std::min(edges[size_t(i)].a.x, edges[size_t(i)].b.x); };
  std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) { return minX(x) < minX(y); });
  bool any = false;
  for (size_t i = 0; i < order.size(); ++i) {
    const Edge& e = edges[size_t(order[i])];
    const double right = std::max(e.a.x, e.b.x);
    for (size_t j = i + 1; j < order.size() && minX(order[j]) <= right; ++j) {
      const Edge& f = edges[size_t(order[j])];
      if (std::max(f.a.y, f.b.y) < std::min(e.a.y, e.b.y) ||
          std::min(f.a.y, f.b.y) > std::max(e.a.y, e.b.y))
        continue;
      const KvGeVector2d d1 = e.b - e.a, d2 = f.b - f.a;
      const double den = cross2(d1, d2);
      if (std::fabs(den) <= 1e-12 * d1.length() * d2.length()) continue;
      const double u = cross2(f.a - e.a, d2) / den, v = cross2(f.a - e.a, d1) / den;
      if (u <= 1e-9 || u >= 1.0 - 1e-9 || v <= 1e-9 || v >= 1.0 - 1e-9) continue;
      heights.push_back(e.a.y + d1.y * u);
      any = true;
    }
  }
  return any;
}

// Loops that cross each other: the area between every two neighbouring heights of the
// boundary is cut into trapezoids by the even-odd rule, text boxes left out.
void slabFill(const std::vector<Edge>& edges, std::vector<double> heights, KvGeHatchFill& fill) {
  for (const Edge& e : edges) {
    heights.push_back(e.a.y);
    heights.push_back(e.b.y);
  }
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  std::vector<int32_t> order(edges.size());
  for (size_t i = 0; i < edges.size(); ++i) order[i] = int32_t(i);
  const auto low = [&edges](int32_t i) { return std::min(edges[size_t(i)].a.y, edges[size_t(i)].b.y); };
  std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) { return low(x) < low(y); });
  std::vector<int32_t> active;
  size_t next = 0;
  struct Cut {
    double x;
    int32_t edge;
    bool operator<(const Cut& o) const { return x < o.x; }
  };
  std::vector<Cut> cuts;
  for (size_t h = 0; h + 1 < heights.size(); ++h) {
    const double y0 = heights[h], y1 = heights[h + 1], ym = (y0 + y1) / 2.0;
    if (!(y1 > y0)) continue;
    while (next < order.size() && low(order[next]) <= ym) active.push_back(order[next++]);
    active.erase(std::remove_if(active.begin(), active.end(),
                                [&](int32_t i) {
                                  return std::max(edges[size_t(i)].a.y, edges[size_t(i)].b.y) < ym;
                                }),
                 active.end());
    cuts.clear();
    for (int32_t i : active) {
      const Edge& e = edges[size_t(i)];
      if ((e.a.y > ym) == (e.b.y > ym)) continue;
      cuts.push_back({e.xAt(ym), i});
    }
    std::sort(cuts.begin(), cuts.end());
    int32_t parity = 0, textParity = 0;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
      if (edges[size_t(cuts[c].edge)].textBox) textParity ^= 1;
      else parity ^= 1;
      if (!parity || textParity) continue;
      const Edge& l = edges[size_t(cuts[c].edge)];
      const Edge& r = edges[size_t(cuts[c + 1].edge)];
      const int32_t base = int32_t(fill.vertices.size());
      fill.vertices.push_back(KvGePoint2d(l.xAt(y0), y0));
      fill.vertices.push_back(KvGePoint2d(r.xAt(y0), y0));
      fill.vertices.push_back(KvGePoint2d(r.xAt(y1), y1));
      fill.vertices.push_back(KvGePoint2d(l.xAt(y1), y1));
      const int32_t tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
      // The sides of the trapezoid lie on the boundary; its top, bottom and diagonal do not.
      const uint8_t visible[2][3] = {{0, 1, 0}, {0, 0, 1}};
      for (int32_t t = 0; t < 2; ++t) {
        fill.faces.push_back(3);
        for (int32_t k = 0; k < 3; ++k) {
          fill.faces.push_back(base + tri[t][k]);
          fill.edgeVisibility.push_back(visible[t][k]);
        }
      }
    }
  }
}

}  // namespace

bool kvgeGenerateHatchFill(const KvGeHatchBoundary& boundary, int32_t islandStyle,
                           KvGeHatchFill& fill) {
  std::vector<LoopPolygon> loops;
  for (size_t i = 0; i < boundary.segments.size(); ++i) {
    const int32_t number = i < boundary.loopOfSegment.size() ? boundary.loopOfSegment[i] : -1;
    const int32_t flags = number >= 0 && size_t(number) < boundary.loopFlags.size()
                              ? boundary.loopFlags[size_t(number)]
                              : 0;
    if (!kvgeHatchLoopTakesPart(flags, islandStyle)) continue;
    const KvGeHatchSegment& s = boundary.segments[i];
    if (!finitePoint(s.start) || !finitePoint(s.end)) continue;
    if (loops.empty() || loops.back().number != number) {
      loops.push_back({});
      loops.back().number = number;
      loops.back().textBox = kvgeHatchLoopIsTextBox(flags);
      loops.back().points.push_back(s.start);
    } else if (!(loops.back().points.back() == s.start)) {
      loops.back().points.push_back(s.start);
    }
    loops.back().points.push_back(s.end);
    if (!loops.back().hasProbe && s.start.distanceTo(s.end) > 1e-10) {
      // Just inside the loop's first real segment would be ideal; its middle is a point of the
      // loop that other loops' tests can take.
      loops.back().probe = KvGePoint2d((s.start.x + s.end.x) / 2.0, (s.start.y + s.end.y) / 2.0);
      loops.back().hasProbe = true;
    }
  }
  {
    // Loops that cross (each other or themselves) have no nesting to go by.
    std::vector<Edge> edges;
    for (const LoopPolygon& l : loops)
      for (size_t k = 0; k + 1 < l.points.size(); ++k)
        if (l.points[k].distanceTo(l.points[k + 1]) > 1e-12)
          edges.push_back({l.points[k], l.points[k + 1], l.textBox});
    std::vector<double> heights;
    if (crossingHeights(edges, heights)) {
      slabFill(edges, heights, fill);
      return true;
    }
  }
  for (LoopPolygon& l : loops)
    while (l.points.size() > 1 && l.points.front() == l.points.back()) l.points.pop_back();
  loops.erase(std::remove_if(loops.begin(), loops.end(),
                             [](const LoopPolygon& l) { return l.points.size() < 3 || !l.hasProbe; }),
              loops.end());

  // Depth among the bounding loops (text boxes take no part in it).
  for (LoopPolygon& l : loops) {
    for (const LoopPolygon& o : loops)
      if (&o != &l && !o.textBox && pointInPolygon(o.points, l.probe)) ++l.depth;
  }
  bool clean = true;
  for (size_t f = 0; f < loops.size(); ++f) {
    const LoopPolygon& outer = loops[f];
    if (outer.textBox || outer.depth % 2 != 0) continue;
    std::vector<const LoopPolygon*> holes;
    for (const LoopPolygon& h : loops) {
      if (&h == &outer || !pointInPolygon(outer.points, h.probe)) continue;
      if (!h.textBox && h.depth == outer.depth + 1) holes.push_back(&h);
    }
    for (const LoopPolygon& t : loops) {
      if (!t.textBox || t.depth != outer.depth + 1 || !pointInPolygon(outer.points, t.probe)) continue;
      bool inHole = false;
      for (const LoopPolygon* h : holes)
        if (pointInPolygon(h->points, t.probe)) inHole = true;
      if (!inHole) holes.push_back(&t);
    }
    std::vector<KvGePoint2d> points(outer.points);
    std::vector<std::vector<int32_t>> contours(1);
    for (size_t k = 0; k < outer.points.size(); ++k) contours[0].push_back(int32_t(k));
    for (const LoopPolygon* h : holes) {
      contours.emplace_back();
      for (const KvGePoint2d& p : h->points) {
        contours.back().push_back(int32_t(points.size()));
        points.push_back(p);
      }
    }
    KvGePolygonTriangulator triangulator(points.data(), int32_t(points.size()));
    if (!triangulator.addContour(contours[0].data(), int32_t(contours[0].size()))) {
      clean = false;
      continue;
    }
    for (size_t c = 1; c < contours.size(); ++c)
      triangulator.addContour(contours[c].data(), int32_t(contours[c].size()));
    std::vector<std::array<int32_t, 3>> triangles;
    clean = triangulator.triangulate(triangles) && clean;
    // Boundary edges: neighbours along a contour.
    std::set<std::pair<int32_t, int32_t>> edges;
    for (const std::vector<int32_t>& c : contours)
      for (size_t k = 0; k < c.size(); ++k) {
        const int32_t a = c[k], b = c[(k + 1) % c.size()];
        edges.insert({std::min(a, b), std::max(a, b)});
      }
    const int32_t base = int32_t(fill.vertices.size());
    fill.vertices.insert(fill.vertices.end(), points.begin(), points.end());
    for (const std::array<int32_t, 3>& t : triangles) {
      fill.faces.push_back(3);
      for (int32_t k = 0; k < 3; ++k) fill.faces.push_back(base + t[size_t(k)]);
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
        fill.edgeVisibility.push_back(edges.count({std::min(a, b), std::max(a, b)}) ? 1 : 0);
      }
    }
  }
  return clean;
}

int32_t kvgeTriangulatePolygonsWithHoles(const std::vector<std::vector<KvGePoint2d>>& loops,
                                         int16_t islandStyle, std::vector<KvGePoint2d>& vertices,
                                         std::vector<int32_t>& faces, double tolerance) {
  vertices.clear();
  faces.clear();
  const double merge = std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : 0.0;
  std::vector<std::vector<KvGePoint2d>> kept;
  for (const std::vector<KvGePoint2d>& loop : loops) {
    std::vector<KvGePoint2d> points;
    for (const KvGePoint2d& p : loop) {
      if (!finitePoint(p)) return 1;
      if (points.empty() || points.back().distanceTo(p) > merge) points.push_back(p);
    }
    while (points.size() > 1 && points.front().distanceTo(points.back()) <= merge) points.pop_back();
    if (points.size() >= 3) kept.push_back(std::move(points));
  }
  if (kept.empty()) return 1;
  // The style goes by nesting depth: the loops carry the flags the fill generator reads it by.
  KvGeHatchBoundary boundary;
  for (size_t i = 0; i < kept.size(); ++i) {
    int32_t depth = 0;
    for (size_t j = 0; j < kept.size(); ++j)
      if (j != i && kvgePointInPolygon2d(kept[i][0], kept[j].data(), int32_t(kept[j].size()))) ++depth;
    int32_t flags = 0;
    if (islandStyle == kvgeHatchOuter) flags = depth == 0 ? (kExternal | kOutermost) : depth == 1 ? kOutermost : 0;
    if (islandStyle == kvgeHatchIgnore) flags = depth == 0 ? kExternal : 0;
    boundary.loopFlags.push_back(flags);
    const std::vector<KvGePoint2d>& points = kept[i];
    for (size_t k = 0; k < points.size(); ++k) {
      boundary.segments.push_back({points[k], points[(k + 1) % points.size()]});
      boundary.loopOfSegment.push_back(int32_t(i));
    }
  }
  KvGeHatchFill fill;
  if (!kvgeGenerateHatchFill(boundary, islandStyle, fill) || fill.faces.empty()) return 1;
  vertices = std::move(fill.vertices);
  faces = std::move(fill.faces);
  return 0;
}
