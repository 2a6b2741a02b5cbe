// The area of a hatch: its boundary prepared as for every measure of it (edge loops stored out
// of order chained again, every loop tessellated into segments, the loops checked for crossings
// and classified by the island style), then the loops measured one by one with holes taken away;
// when loops cross each other only the triangles of the fill can tell the area.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchPE.h"
#include "KvDbLine.h"
#include "KvDbRegion.h"
#include "KvDbSpline.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"
#include "KvGeVertexChain2d.h"

namespace {

// Lengths at or below this are zero.
constexpr double kZeroLength = 1e-10;

using Loop = KvDbHatchLoop;
using Loops = std::vector<Loop>;

double cross(const KvGeVector2d& a, const KvGeVector2d& b) { return a.x * b.y - a.y * b.x; }

struct Segment {
  KvGePoint2d a;
  KvGePoint2d b;
  int32_t loop = 0;
  double length() const { return a.distanceTo(b); }
  double minX() const { return std::min(a.x, b.x); }
  double maxX() const { return std::max(a.x, b.x); }
  double minY() const { return std::min(a.y, b.y); }
  double maxY() const { return std::max(a.y, b.y); }
};

struct Extents {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();
  bool empty() const { return minX > maxX || minY > maxY; }
  void add(const KvGePoint2d& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  bool equals(const Extents& o) const {
    if (empty() || o.empty()) return empty() && o.empty();
    return std::fabs(minX - o.minX) <= kZeroLength && std::fabs(minY - o.minY) <= kZeroLength &&
           std::fabs(maxX - o.maxX) <= kZeroLength && std::fabs(maxY - o.maxY) <= kZeroLength;
  }
  // Whether these extents, each side widened by t, hold the other ones.
  bool contains(const Extents& o, double t) const {
    return !empty() && !o.empty() && minX - t <= o.minX && minY - t <= o.minY &&
           maxX + t >= o.maxX && maxY + t >= o.maxY;
  }
};

double arcSweep(const KvDbHatchEdge& e) { return kvdbHatchArcSweep(e); }

// Area and crossings sample at the fixed rate, 64 points a full turn.
std::vector<KvGePoint2d> edgePoints(const KvDbHatchEdge& e) { return kvdbHatchEdgePoints(e, 0.0); }

using BulgeArc = KvDbHatchBulgeArc;
BulgeArc bulgeArc(const KvGePoint2d& a, const KvGePoint2d& b, double bulge) {
  return kvdbHatchBulgeArc(a, b, bulge);
}

double bulgeAt(const Loop& loop, int32_t i) {
  return i < loop.bulges.length() ? loop.bulges[i] : 0.0;
}

// --- tessellation -------------------------------------------------------------------------------

struct Boundary {
  std::vector<Segment> segments;
  // Per loop number (the loop's index): its type flags.
  std::vector<int32_t> flags;
  std::map<int32_t, Extents> descriptions;
  bool loopsCross = false;
};

// The boundary as the evaluation samples it at the fixed rate (no limits, loops kept as they
// close), without its zero-length segments.
void tessellateLoops(const KvDbHatchImpl& impl, const Loops& loops, Boundary& boundary,
                     bool closedSplineAlone = false) {
  KvGeHatchBoundary sampled;
  KvDbHatchLimits limits = kvdbHatchLimits(impl.database_);
  limits.fillPointLimit = 0;
  // Limits ignored for re-chained loops too: they close within 2t, where a fill's closing
  // fix-ups would change nothing.
  impl.tessellateLoops(loops, impl.isSolidFill_, true, limits, sampled, closedSplineAlone);
  boundary.flags = sampled.loopFlags;
  boundary.flags.resize(loops.size(), 0);
  for (size_t i = 0; i < sampled.segments.size(); ++i) {
    const KvGeHatchSegment& s = sampled.segments[i];
    if (s.start.distanceTo(s.end) <= kZeroLength) continue;
    boundary.segments.push_back({s.start, s.end, sampled.loopOfSegment[i]});
  }
}

// --- tolerance and re-chaining -----------------------------------------------------------------

double boundaryTolerance(const Loops& loops) {
  Extents box;
  for (const Loop& loop : loops) {
    if (loop.isPolyline()) {
      for (const KvGePoint2d& p : loop.vertices)
        box.add(p);
      continue;
    }
    for (const KvDbHatchEdge& e : loop.edges) {
      try {
        const auto [start, end] = kvdbHatchEdgeEnds(e);
        box.add(start);
        box.add(end);
      } catch (const KvError&) {
      }
    }
  }
  if (box.empty()) return 0.0;
  return 1e-7 * std::hypot(box.maxX - box.minX, box.maxY - box.minY);
}

bool zeroLengthEdge(const KvDbHatchEdge& e) {
  return e.kind == KvDbHatchEdge::kLine && e.start.distanceTo(e.end) <= kZeroLength;
}

bool edgesConnected(const std::vector<KvDbHatchEdge>& edges, double t) {
  const size_t n = edges.size();
  for (size_t i = 0; i < n; ++i) {
    const KvDbHatchEdge& a = edges[i];
    const KvDbHatchEdge& b = edges[(i + 1) % n];
    std::pair<KvGePoint2d, KvGePoint2d> ea, eb;
    try {
      ea = kvdbHatchEdgeEnds(a);
      eb = kvdbHatchEdgeEnds(b);
    } catch (const KvError&) {
      return false;
    }
    if (zeroLengthEdge(a) || zeroLengthEdge(b)) continue;
    if (std::fabs(ea.second.x - eb.first.x) > t || std::fabs(ea.second.y - eb.first.y) > t)
      return false;
  }
  return true;
}

// Greedy re-chaining: from the end of the chain so far, the nearest unused end of another edge
// within 2t continues it, the edge reversed when its end was the nearer one.
bool rechainByNearestEnd(const std::vector<KvDbHatchEdge>& edges, std::vector<KvDbHatchEdge>& out,
                         double t) {
  out.clear();
  if (edges.empty()) return true;
  struct End {
    double x, y;
    int32_t signedIndex;
  };
  std::vector<End> ends;
  for (size_t i = 1; i < edges.size(); ++i) {
    std::pair<KvGePoint2d, KvGePoint2d> e;
    try {
      e = kvdbHatchEdgeEnds(edges[i]);
    } catch (const KvError&) {
      return false;
    }
    ends.push_back({e.first.x, e.first.y, int32_t(i)});
    ends.push_back({e.second.x, e.second.y, -int32_t(i)});
  }
  std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.x < b.x; });
  KvGePoint2d current;
  try {
    current = kvdbHatchEdgeEnds(edges[0]).second;
  } catch (const KvError&) {
    return false;
  }
  out.push_back(edges[0]);
  std::vector<bool> used(edges.size(), false);
  used[0] = true;
  for (size_t step = 1; step < edges.size(); ++step) {
    auto it = std::lower_bound(ends.begin(), ends.end(), current.x - t,
                               [](const End& e, double x) { return e.x < x; });
    const End* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (; it != ends.end() && it->x <= current.x + t; ++it) {
      if (used[size_t(std::abs(it->signedIndex))]) continue;
      const double d = std::fabs(it->x - current.x) + std::fabs(it->y - current.y);
      if (d < bestDistance) {
        bestDistance = d;
        best = &*it;
      }
    }
    if (!best || bestDistance > 2.0 * t) return false;
    const size_t k = size_t(std::abs(best->signedIndex));
    used[k] = true;
    const std::pair<KvGePoint2d, KvGePoint2d> e = kvdbHatchEdgeEnds(edges[k]);
    if (best->signedIndex < 0) {
      out.push_back(kvdbHatchReversedEdge(edges[k]));
      current = e.first;
    } else {
      out.push_back(edges[k]);
      current = e.second;
    }
  }
  return true;
}

bool hasOpenEdgeLoop(const Loops& loops, double t) {
  for (const Loop& loop : loops)
    if (!loop.isPolyline() && !loop.edges.empty() && !edgesConnected(loop.edges, t)) return true;
  return false;
}

// One loop per hatch loop: polyline loops and connected edge loops as they are, the others
// chained again (with their type flags, without source ids). False when a chaining fails.
bool buildConnectedLoops(const Loops& loops, Loops& out, double t) {
  out.clear();
  for (const Loop& loop : loops) {
    if (!loop.hasGeometry()) {
      out.emplace_back();
      continue;
    }
    if (loop.isPolyline() || edgesConnected(loop.edges, t)) {
      out.push_back(loop);
      continue;
    }
    Loop chained;
    if (!rechainByNearestEnd(loop.edges, chained.edges, t)) return false;
    // The loop keeps its kind: whether it is external, a text box or flagged open decides its
    // part under the island style and the closure check.
    chained.typeFlags = loop.typeFlags;
    out.push_back(std::move(chained));
  }
  return true;
}

// --- crossings ----------------------------------------------------------------------------------

struct ArcRecord {
  bool elliptic = false;
  KvGePoint2d center;
  double major = 0.0;  // the radius of a circle
  double minor = 0.0;
  KvGeVector2d majorAxis{1.0, 0.0};
};

std::vector<ArcRecord> loopArcs(const Loop& loop) {
  std::vector<ArcRecord> arcs;
  if (loop.isPolyline()) {
    const int32_t n = loop.vertices.length();
    for (int32_t j = 0; j < n; ++j) {
      const double b = bulgeAt(loop, j);
      const KvGePoint2d& a = loop.vertices[j];
      const KvGePoint2d& next = loop.vertices[(j + 1) % n];
      if (b == 0.0 || a.distanceTo(next) <= kZeroLength) continue;
      const BulgeArc arc = bulgeArc(a, next, b);
      arcs.push_back({false, arc.center, arc.radius, arc.radius});
    }
    return arcs;
  }
  for (const KvDbHatchEdge& e : loop.edges) {
    if (e.kind == KvDbHatchEdge::kCircArc) {
      arcs.push_back({false, e.center, e.radius, e.radius});
    } else if (e.kind == KvDbHatchEdge::kEllipArc) {
      const double major = e.majorAxis.length();
      if (major > kZeroLength)
        arcs.push_back(
            {true, e.center, major, major * std::fabs(e.ratio), e.majorAxis * (1.0 / major)});
    }
  }
  return arcs;
}

bool onArc(const ArcRecord& arc, const KvGePoint2d& p) {
  const double d = p.distanceTo(arc.center);
  if (!arc.elliptic) return std::fabs(d - arc.major) <= kZeroLength * std::max(1.0, arc.major);
  // The whole ellipse: the point of it in the direction of p lies as far from the centre.
  const double tol = 1e-8;
  if (d >= arc.major + tol || d < arc.minor - tol) return false;
  const KvGeVector2d v = p - arc.center;
  const double x = v.x * arc.majorAxis.x + v.y * arc.majorAxis.y;
  const double y = -v.x * arc.majorAxis.y + v.y * arc.majorAxis.x;
  const double param = std::atan2(y / std::max(arc.minor, kZeroLength), x / arc.major);
  const double onX = arc.major * std::cos(param), onY = arc.minor * std::sin(param);
  return std::fabs(std::hypot(onX, onY) - d) <= tol;
}

bool sameCurve(const ArcRecord& a, const ArcRecord& b) {
  return a.elliptic == b.elliptic && a.center.distanceTo(b.center) <= kZeroLength &&
         std::fabs(a.major - b.major) <= kZeroLength && std::fabs(a.minor - b.minor) <= kZeroLength;
}

class CrossingCheck {
 public:
  CrossingCheck(Boundary& boundary, const Loops& loops, double t)
      : b_(boundary), loops_(loops), t_(t) {}

  bool run() {
    const std::vector<Segment>& s = b_.segments;
    // Loops flagged open must close on themselves.
    for (size_t i = 0; i < loops_.size(); ++i) {
      if (!(loops_[i].typeFlags & Loop::kNotClosed)) continue;
      if (s.empty()) return false;
      const Segment* first = nullptr;
      const Segment* last = nullptr;
      for (const Segment& seg : s)
        if (seg.loop == int32_t(i)) {
          if (!first) first = &seg;
          last = &seg;
        }
      if (first && first->a.distanceTo(last->b) > kZeroLength) return false;
    }
    bool usable = false;
    for (const Loop& loop : loops_) {
      const int32_t f = loop.typeFlags;
      if (!(f & Loop::kDuplicate) && !((f & Loop::kTextIsland) && (f & Loop::kTextbox)))
        usable = true;
    }
    if (!usable || s.empty()) return false;
    for (const Segment& seg : s) {
      Extents& e = b_.descriptions[seg.loop];
      e.add(seg.a);
      e.add(seg.b);
    }
    // Candidates by their boxes: sorted by their left sides, each segment meets only those
    // whose left side lies within its own width.
    std::vector<int32_t> order(s.size());
    for (size_t i = 0; i < s.size(); ++i)
      order[i] = int32_t(i);
    std::sort(order.begin(), order.end(),
              [&s](int32_t a, int32_t c) { return s[size_t(a)].minX() < s[size_t(c)].minX(); });
    for (size_t oi = 0; oi < order.size(); ++oi) {
      const Segment& a = s[size_t(order[oi])];
      for (size_t oj = oi + 1; oj < order.size(); ++oj) {
        const Segment& c = s[size_t(order[oj])];
        if (c.minX() > a.maxX() + t_) break;
        if (c.minY() > a.maxY() + t_ || c.maxY() < a.minY() - t_) continue;
        const int32_t lo = std::min(order[oi], order[oj]), hi = std::max(order[oi], order[oj]);
        if (!crosses(lo, hi)) continue;
        if (s[size_t(lo)].loop == s[size_t(hi)].loop) {
          if (!areNeighbours(lo, hi)) return false;
        } else {
          b_.loopsCross = true;
        }
      }
    }
    return true;
  }

 private:
  bool firstOfLoop(int32_t i) const {
    return i == 0 || b_.segments[size_t(i - 1)].loop != b_.segments[size_t(i)].loop;
  }
  bool lastOfLoop(int32_t i) const {
    return size_t(i + 1) == b_.segments.size() ||
           b_.segments[size_t(i + 1)].loop != b_.segments[size_t(i)].loop;
  }

  bool crosses(int32_t lo, int32_t hi) {
    const Segment& s = b_.segments[size_t(lo)];
    const Segment& c = b_.segments[size_t(hi)];
    if (s.loop == c.loop) {
      if (hi == lo + 1) return false;
      // They meet where the loop closes.
      if (firstOfLoop(lo) && lastOfLoop(hi)) return false;
    }
    const KvGeVector2d d1 = s.b - s.a, d2 = c.b - c.a;
    const double denominator = cross(d1, d2);
    if (std::fabs(denominator) <= kZeroLength * d1.length() * d2.length()) return false;
    const double u = cross(c.a - s.a, d2) / denominator;
    const double v = cross(c.a - s.a, d1) / denominator;
    // A crossing lies strictly inside both, the tolerance taken as a margin of the parameters.
    if (!(u > t_ && u < 1.0 - t_ && v > t_ && v < 1.0 - t_)) return false;
    return !chordsOfOneCurve(s, c);
  }

  // Chords of one circle or ellipse may seem to cross where the curves only touch.
  bool chordsOfOneCurve(const Segment& s, const Segment& c) {
    const std::vector<ArcRecord>& arcsA = arcsOf(s.loop);
    const std::vector<ArcRecord>& arcsB = arcsOf(c.loop);
    for (const ArcRecord& a : arcsA) {
      if (!onArc(a, s.a) || !onArc(a, s.b)) continue;
      for (const ArcRecord& b : arcsB)
        if (onArc(b, c.a) && onArc(b, c.b) && sameCurve(a, b)) return true;
    }
    return false;
  }

  const std::vector<ArcRecord>& arcsOf(int32_t loop) {
    auto it = arcs_.find(loop);
    if (it == arcs_.end())
      it = arcs_
               .emplace(loop, size_t(loop) < loops_.size() ? loopArcs(loops_[size_t(loop)])
                                                           : std::vector<ArcRecord>())
               .first;
    return it->second;
  }

  // Only zero-length segments between them, or they are the loop's first and last real ones.
  bool areNeighbours(int32_t i, int32_t k) const {
    const std::vector<Segment>& s = b_.segments;
    bool between = true;
    for (int32_t j = i + 1; j < k && between; ++j)
      between = s[size_t(j)].length() <= kZeroLength;
    if (between) return true;
    const int32_t loop = s[size_t(i)].loop;
    for (int32_t j = i - 1; j >= 0 && s[size_t(j)].loop == loop; --j)
      if (s[size_t(j)].length() > kZeroLength) return false;
    for (size_t j = size_t(k) + 1; j < s.size() && s[j].loop == loop; ++j)
      if (s[j].length() > kZeroLength) return false;
    return true;
  }

  Boundary& b_;
  const Loops& loops_;
  double t_;
  std::map<int32_t, std::vector<ArcRecord>> arcs_;
};

// --- nesting ------------------------------------------------------------------------------------

enum CountMode { kCountAll = 0, kCountOuter = 1, kCountIgnore = 2 };

bool externalOrOutermost(int32_t flags) { return (flags & 0x11) != 0; }

KvGePoint2d midpoint(const Segment& s) {
  return KvGePoint2d((s.a.x + s.b.x) / 2.0, (s.a.y + s.b.y) / 2.0);
}

bool isVertical(const Segment& s) {
  return std::fabs(s.b.x - s.a.x) <= kZeroLength && s.length() > kZeroLength;
}

// The midpoint of the loop's highest non-vertical segment that the walk meets.
std::optional<KvGePoint2d> loopTestPoint(const Boundary& b, int32_t loop) {
  std::optional<KvGePoint2d> p;
  for (const Segment& s : b.segments) {
    if (s.loop != loop || isVertical(s)) continue;
    if (!p) {
      p = midpoint(s);
      continue;
    }
    if (s.a.y > p->y) p = midpoint(s);
    if (s.b.y > p->y) p = midpoint(s);
  }
  return p;
}

struct Counts {
  int32_t above = 0;
  int32_t below = 0;
  int32_t textBox = 0;
};

void countCrossing(Counts& counts, CountMode mode, int32_t flags, double y, double py, double t) {
  bool intoTextBox = false;
  switch (mode) {
    case kCountAll:
      intoTextBox = (flags & Loop::kTextbox) != 0;
      break;
    case kCountOuter:
      if (!externalOrOutermost(flags)) return;
      intoTextBox = (flags & Loop::kTextbox) != 0;
      break;
    case kCountIgnore: {
      const int32_t masked = flags & 0x19;
      if (masked == 9) {
        intoTextBox = true;
      } else if (masked != 1 && masked != 17) {
        return;
      }
      break;
    }
  }
  if (intoTextBox) {
    // Only the crossings on one side: a closed box crosses the whole line an even number of
    // times, so counting both sides would never tell that the point lies inside it.
    if (y >= py - t) ++counts.textBox;
  } else if (y < py - t) {
    ++counts.below;
  } else {
    ++counts.above;
  }
}

// Whether loop `inner` lies inside loop `outer`: the crossings of the vertical line through the
// inner loop's test point with the outer loop, counted above and below that point.
bool isLoopInside(const Boundary& b, CountMode mode, int32_t inner, int32_t outer, double t,
                  int32_t& below, bool& textBoxParity) {
  Counts counts;
  const std::optional<KvGePoint2d> p = loopTestPoint(b, inner);
  if (p) {
    const int32_t flags = size_t(outer) < b.flags.size() ? b.flags[size_t(outer)] : 0;
    for (const Segment& s : b.segments) {
      if (s.loop != outer) continue;
      if (std::fabs(s.a.x - p->x) <= kZeroLength && std::fabs(s.b.x - p->x) <= kZeroLength) {
        // Along the line: it counts once each way when the point lies within its height.
        if (p->y >= std::min(s.a.y, s.b.y) - t && p->y <= std::max(s.a.y, s.b.y) + t) {
          ++counts.above;
          ++counts.below;
        }
        continue;
      }
      const double da = s.a.x - p->x, db = s.b.x - p->x;
      const bool crossing = (da < -t && db > t) || (da > t && db < -t);
      // An end that touches the line: the line is crossed only where the boundary goes on to
      // the other side. Taking the line itself as the right side counts such a vertex once over
      // its two segments, and a boundary that turns back there twice or not at all.
      const bool touching =
          !crossing && (std::fabs(da) <= t || std::fabs(db) <= t) && ((da < 0.0) != (db < 0.0));
      if (crossing || touching) {
        const double y = s.a.y + (s.b.y - s.a.y) * (p->x - s.a.x) / (s.b.x - s.a.x);
        countCrossing(counts, mode, flags, y, p->y, t);
      }
    }
  }
  below = counts.below;
  textBoxParity = (counts.textBox & 1) != 0;
  return (counts.above % 2 == 1 || counts.above == 0) &&
         (counts.below % 2 == 1 || counts.below == 0);
}

int32_t loopNestingDepth(const Boundary& b, CountMode mode, int32_t loop, double t,
                         bool& textBoxParity) {
  textBoxParity = false;
  const auto own = b.descriptions.find(loop);
  const Extents e = own == b.descriptions.end() ? Extents() : own->second;
  int32_t depth = 0;
  bool coincident = false;
  // Up to the highest loop number, not the number of descriptions: a loop without segments has
  // none, and counting descriptions would leave the last loop out of every nesting.
  const int32_t count = b.descriptions.empty() ? 0 : b.descriptions.rbegin()->first + 1;
  for (int32_t i = 0; i < count; ++i) {
    if (i == loop) continue;
    const int32_t flags = size_t(i) < b.flags.size() ? b.flags[size_t(i)] : 0;
    if (mode != kCountAll && !externalOrOutermost(flags)) continue;
    const auto found = b.descriptions.find(i);
    if (found == b.descriptions.end()) continue;
    const Extents& f = found->second;
    if (f.empty()) continue;
    if (f.equals(e)) {
      coincident = true;
      continue;
    }
    if (!f.contains(e, t)) continue;
    int32_t below = 0;
    bool parity = false;
    if (isLoopInside(b, mode, loop, i, t, below, parity) || below % 2 == 1) {
      ++depth;
      // Inside any text box that contains it, not only the last one tested.
      textBoxParity = textBoxParity || parity;
    }
  }
  if (coincident && depth % 2 == 1) ++depth;
  return depth;
}

bool classifyLoop(const Boundary& b, KvDbHatch::HatchStyle style, int32_t loop, bool& hole,
                  double t, int32_t* depthOut = nullptr) {
  const int32_t f = size_t(loop) < b.flags.size() ? b.flags[size_t(loop)] : 0;
  int32_t depth = 0;
  bool textBoxParity = false;
  switch (style) {
    case KvDbHatch::kStyleNormal:
      depth = loopNestingDepth(b, kCountAll, loop, t, textBoxParity);
      break;
    case KvDbHatch::kStyleOuter:
      if (!externalOrOutermost(f)) return false;
      depth = loopNestingDepth(b, kCountOuter, loop, t, textBoxParity);
      break;
    case KvDbHatch::kStyleIgnore: {
      const int32_t masked = f & 0x19;
      if (masked == 1 || masked == 17) {
        depth = loopNestingDepth(b, kCountIgnore, loop, t, textBoxParity);
      } else if (masked != 9) {
        return false;
      }
      break;
    }
    default:
      return true;
  }
  if (textBoxParity) return false;
  hole = depth % 2 == 1 || (f & Loop::kTextbox) != 0;
  if (depthOut) *depthOut = depth;
  return true;
}

// --- loop areas ---------------------------------------------------------------------------------

double polylineLoopArea(const Loop& loop) {
  return std::fabs(kvgePolygonArea2d(loop.vertices, loop.bulges));
}

// The signed area between a curved edge and its chord, counter-clockwise positive.
double areaToChord(const KvDbHatchEdge& e) {
  if (e.kind == KvDbHatchEdge::kCircArc || e.kind == KvDbHatchEdge::kEllipArc) {
    const double sweep = arcSweep(e);
    const double a = e.kind == KvDbHatchEdge::kCircArc ? e.radius : e.majorAxis.length();
    const double b = e.kind == KvDbHatchEdge::kCircArc ? e.radius : a * std::fabs(e.ratio);
    const double area = a * b / 2.0 * (sweep - std::sin(sweep));
    return e.counterClockwise ? area : -area;
  }
  const std::vector<KvGePoint2d> points = edgePoints(e);
  double sum = 0.0;
  for (size_t k = 0; k < points.size(); ++k) {
    const KvGePoint2d& p = points[k];
    const KvGePoint2d& q = points[(k + 1) % points.size()];
    sum += (p.x * q.y - q.x * p.y) / 2.0;
  }
  return sum;
}

double edgeLoopArea(const Loop& loop) {
  const std::vector<KvDbHatchEdge>& edges = loop.edges;
  std::optional<KvGePoint2d> origin;
  for (const KvDbHatchEdge& e : edges) {
    const auto [start, end] = kvdbHatchEdgeEnds(e);
    if (e.kind != KvDbHatchEdge::kLine || start.distanceTo(end) > kZeroLength) {
      origin = start;
      break;
    }
  }
  if (!origin) return 0.0;
  const KvGePoint2d o = *origin;
  double a = 0.0;
  std::optional<KvGePoint2d> previousEnd;
  for (size_t i = 0; i < edges.size(); ++i) {
    const KvDbHatchEdge& e = edges[i];
    const auto [start, end] = kvdbHatchEdgeEnds(e);
    const bool first = i == 0, last = i + 1 == edges.size();
    const bool curved = e.kind != KvDbHatchEdge::kLine;
    // A line back at the origin before the end closes the loop early.
    if (!first && !last && !curved && end.distanceTo(o) <= kZeroLength) break;
    if (curved) a += areaToChord(e);
    if (start.distanceTo(end) <= kZeroLength && !curved) continue;
    const KvGePoint2d s = previousEnd ? *previousEnd : start;
    const KvGePoint2d t = last ? o : end;
    a += cross(s - o, t - o) / 2.0;
    previousEnd = end;
  }
  return std::fabs(a);
}

double roundedKey(double area) {
  const double x = area * 1e10;
  const double floor = std::floor(x);
  return (x - floor >= 0.5 ? floor + 1.0 : floor) / 1e10;
}

// The area of the cached fill: the triangles' areas summed, signed, then made positive.
KvResult shellArea(const KvDbHatchFillData& shell, double& area) {
  double sum = 0.0;
  const KvArray<int32_t>& faces = shell.faces;
  const int32_t vertices = shell.vertices.length();
  for (int32_t i = 0; i + 3 < faces.length(); i += 4) {
    if (faces[i] != 3) {
      area = sum;
      return eInvalidInput;
    }
    const int32_t ia = faces[i + 1], ib = faces[i + 2], ic = faces[i + 3];
    if (ia < 0 || ib < 0 || ic < 0 || ia >= vertices || ib >= vertices || ic >= vertices) {
      area = sum;
      return eInvalidInput;
    }
    const KvGePoint3d& pa = shell.vertices[ia];
    const KvGePoint3d& pb = shell.vertices[ib];
    const KvGePoint3d& pc = shell.vertices[ic];
    sum += 0.5 * ((pb.x - pa.x) * (pc.y - pa.y) - (pc.x - pa.x) * (pb.y - pa.y));
  }
  area = std::fabs(sum);
  return eOk;
}

}  // namespace

KvResult KvDbHatch::computeArea(double& area) const {
  requireOpenForRead();
  if (const KvSmartPtr<KvDbHatchPE> extension = KvDbHatchPE::queryFrom(this))
    return extension->computeArea(this, area);
  const KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  const Loops& loops = impl->loops_;
  const double t = boundaryTolerance(loops);
  // A boundary with points at no finite place has no area to give.
  if (!std::isfinite(t)) return eInvalidInput;
  Loops replacement;
  if (hasOpenEdgeLoop(loops, t) && !buildConnectedLoops(loops, replacement, t))
    return eInvalidInput;
  const Loops& measured = replacement.empty() ? loops : replacement;
  Boundary boundary;
  tessellateLoops(*impl, measured, boundary);
  for (const Segment& segment : boundary.segments)
    if (!std::isfinite(segment.a.x) || !std::isfinite(segment.a.y) || !std::isfinite(segment.b.x) ||
        !std::isfinite(segment.b.y))
      return eInvalidInput;
  if (!CrossingCheck(boundary, measured, t).run()) return eInvalidInput;
  area = 0.0;

  if (boundary.loopsCross) {
    // Only the triangles of the fill tell the area of loops that cross. A cached fill fine
    // enough serves; else one is made at the boundary's tolerance, and the next drawing
    // evaluates again at its own deviation.
    KvDbHatchImpl* writable = KvDbHatchImpl::of(this);
    KvDbHatchEvaluationCache& cache = writable->evaluationCache_;
    if (cache.cacheValid && cache.fillShell && std::fabs(cache.cacheDeviation) > 1e-10 &&
        t >= cache.cacheDeviation)
      return shellArea(*cache.fillShell, area);
    const bool shellRequested = cache.shellRequested;
    const double deviation = cache.cacheDeviation;
    if (!impl->isSolidFill_) cache.shellRequested = true;
    cache.cacheDeviation = t;
    KvResult result = eOk;
    try {
      result = writable->evaluateHatch(this, kvdbHatchLimits(impl->database_).elementLimit, nullptr,
                                       0.0, true);
    } catch (const KvError& error) {
      result = error.resultCode();
    }
    cache.cacheDeviation = deviation;
    if (!impl->isSolidFill_) cache.shellRequested = shellRequested;
    cache.cacheValid = false;
    // The evaluation answers a requested shell with eHatchTooDense; without a shell that code
    // says no more than an eOk would, and both become eInvalidInput.
    if (!cache.fillShell || cache.fillShell->faces.isEmpty())
      return result != eOk && result != eHatchTooDense ? result : eInvalidInput;
    return shellArea(*cache.fillShell, area);
  }

  const HatchStyle style = HatchStyle(impl->hatchStyle_);
  std::multimap<double, int32_t> recorded;
  std::map<int32_t, double> areas;
  double sum = 0.0;
  for (size_t k = 0; k < measured.size(); ++k) {
    const Loop& loop = measured[k];
    const int32_t f = loop.typeFlags;
    if (impl->isSolidFill_ && ((f & Loop::kNotClosed) || (f & Loop::kDuplicate))) continue;
    if ((f & Loop::kTextIsland) && (f & Loop::kTextbox)) continue;
    bool hole = false;
    if (!classifyLoop(boundary, style, int32_t(k), hole, t) && measured.size() != 1) continue;
    double a = 0.0;
    if (loop.isPolyline()) {
      if (loop.vertices.isEmpty()) continue;
      a = polylineLoopArea(loop);
    } else {
      if (loop.edges.empty()) continue;
      try {
        a = edgeLoopArea(loop);
      } catch (const KvError&) {
        continue;
      }
    }
    if (!std::isfinite(a)) continue;
    const double key = roundedKey(a);
    const auto own = boundary.descriptions.find(int32_t(k));
    const Extents extents = own == boundary.descriptions.end() ? Extents() : own->second;
    bool cancelled = false;
    for (auto it = recorded.lower_bound(key); it != recorded.end() && it->first - key <= 1e-10;
         ++it) {
      const auto other = boundary.descriptions.find(it->second);
      const Extents otherExtents = other == boundary.descriptions.end() ? Extents() : other->second;
      if (!otherExtents.equals(extents)) continue;
      // The same loop twice takes the first one back.
      sum += hole ? areas[it->second] : -areas[it->second];
      recorded.erase(it);
      cancelled = true;
      break;
    }
    if (cancelled) continue;
    recorded.emplace(key, int32_t(k));
    areas[int32_t(k)] = a;
    sum += hole ? -a : a;
  }
  area = std::fabs(sum);
  return eOk;
}

// --- region ------------------------------------------------------------------------------------

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

KvGePoint3d at(const KvGePoint2d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

// A polyline loop as the edges its vertices and bulges make, the closing piece included.
std::vector<KvDbHatchEdge> chainEdges(const Loop& loop) {
  std::vector<KvDbHatchEdge> edges;
  const int32_t n = loop.vertices.length();
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d& a = loop.vertices[i];
    const KvGePoint2d& b = loop.vertices[(i + 1) % n];
    const double bulge = bulgeAt(loop, i);
    if (std::fabs(bulge) <= 1e-10 || a.distanceTo(b) <= kZeroLength) {
      if (a.distanceTo(b) > kZeroLength) edges.push_back(KvDbHatchEdge::line(a, b));
      continue;
    }
    const BulgeArc arc = bulgeArc(a, b, bulge);
    if (arc.sweep > 0.0)
      edges.push_back(KvDbHatchEdge::arc(arc.center, arc.radius, arc.start, arc.start + arc.sweep, true));
    else
      edges.push_back(KvDbHatchEdge::arc(arc.center, arc.radius, -arc.start, -arc.start - arc.sweep, false));
  }
  return edges;
}

// The entity of one edge, in the plane's coordinates; a clockwise arc or ellipse turns about -z,
// so that the entity runs the way the edge does.
KvSmartPtr<KvDbEntity> edgeEntity(const KvDbHatchEdge& e) {
  const KvGeVector3d normal = e.counterClockwise ? KvGeVector3d::kZAxis : -KvGeVector3d::kZAxis;
  switch (e.kind) {
    case KvDbHatchEdge::kLine: {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putStartPoint(at(e.start));
      line->putEndPoint(at(e.end));
      return KvSmartPtr<KvDbEntity>(line.get());
    }
    case KvDbHatchEdge::kCircArc: {
      if (!(e.radius > 0.0)) return {};
      if (kvdbHatchArcSweep(e) >= kTwoPi - 1e-10) {
        const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
        circle->putCenter(at(e.center));
        circle->putRadius(e.radius);
        circle->putNormal(normal);
        return KvSmartPtr<KvDbEntity>(circle.get());
      }
      // The angles of the edge's ends about the entity's own normal.
      const KvGeMatrix3d toOwn = KvGeMatrix3d::wcsToOcsMatrix(normal);
      const auto angleOf = [&](double angle) {
        const KvGeVector3d d = KvGeMatrix3d::transformVector(toOwn, at(kvdbHatchArcPoint(e, angle)) - at(e.center));
        return std::atan2(d.y, d.x);
      };
      const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
      arc->putNormal(normal);
      arc->putCenter(at(e.center));
      arc->putRadius(e.radius);
      arc->putStartAngle(angleOf(e.startAngle));
      arc->putEndAngle(angleOf(e.endAngle));
      return KvSmartPtr<KvDbEntity>(arc.get());
    }
    case KvDbHatchEdge::kEllipArc: {
      // The entity takes the angles of the edge's parameters from its major axis.
      const auto angleOf = [&](double t) { return std::atan2(e.ratio * std::sin(t), std::cos(t)); };
      const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
      ellipse->putEllipse(at(e.center), normal, KvGeVector3d(e.majorAxis.x, e.majorAxis.y, 0.0), e.ratio,
                          angleOf(e.startAngle), angleOf(e.endAngle));
      return KvSmartPtr<KvDbEntity>(ellipse.get());
    }
    case KvDbHatchEdge::kSpline: {
      if (e.controlPoints.isEmpty()) return {};
      KvArray<KvGePoint3d> control;
      for (const KvGePoint2d& p : e.controlPoints) control.pushBack(at(p));
      const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
      spline->setNurbsData(e.degree, e.rational, false, e.periodic, control, e.knots, e.weights, 0.0, 1e-9);
      return KvSmartPtr<KvDbEntity>(spline.get());
    }
  }
  return {};
}

// The loops whose extents hold loop k's, appended to containers (true when there is one), and
// the loops of equal extents recorded as (lower, higher) pairs.
bool collectLoopContainers(const Boundary& b, KvDbHatch::HatchStyle style, int32_t k, size_t count,
                           std::vector<int32_t>& containers,
                           std::multiset<std::pair<int32_t, int32_t>>& coincident) {
  const auto flagsOf = [&](int32_t i) { return size_t(i) < b.flags.size() ? b.flags[size_t(i)] : 0; };
  const auto unusedInOuterStyle = [&](int32_t f) {
    return style == KvDbHatch::kStyleOuter && !externalOrOutermost(f) && f != 0;
  };
  if (unusedInOuterStyle(flagsOf(k))) return false;
  const auto extentsOf = [&](int32_t i) {
    const auto found = b.descriptions.find(i);
    return found == b.descriptions.end() ? Extents() : found->second;
  };
  const Extents own = extentsOf(k);
  bool found = false;
  for (int32_t i = 0; size_t(i) < count; ++i) {
    if (i == k || unusedInOuterStyle(flagsOf(i))) continue;
    const Extents other = extentsOf(i);
    if (other.empty() || own.empty()) continue;
    if (other.equals(own)) {
      coincident.insert({std::min(i, k), std::max(i, k)});
    } else if (other.contains(own, kZeroLength)) {
      containers.push_back(i);
      found = true;
    }
  }
  return found;
}

KvDbRegion* regionOf(const KvDbObjectPtr& object) {
  return object ? dynamic_cast<KvDbRegion*>(object.get()) : nullptr;
}

}  // namespace

bool kvdbHatchLoopEntities(const KvDbHatchLoop& loop, bool reversed,
                           std::vector<KvSmartPtr<KvDbEntity>>& out) {
  std::vector<KvDbHatchEdge> edges;
  if (loop.isPolyline()) {
    if (loop.vertices.length() < 2) return false;
    edges = chainEdges(loop);
  } else {
    edges = loop.edges;
  }
  if (reversed) {
    std::reverse(edges.begin(), edges.end());
    for (KvDbHatchEdge& e : edges) e = kvdbHatchReversedEdge(e);
  }
  std::vector<KvSmartPtr<KvDbEntity>> made;
  for (const KvDbHatchEdge& e : edges) {
    KvSmartPtr<KvDbEntity> entity = edgeEntity(e);
    if (!entity) return false;
    made.push_back(entity);
  }
  out.insert(out.end(), made.begin(), made.end());
  return !made.empty();
}

KvResult KvDbHatchRegionMaker::createFromCurves(const KvArray<KvDbEntity*>& curves,
                                                KvArray<KvDbObjectPtr>& regions) {
  return KvDbRegion::createFromCurves(curves, regions);
}

KvResult KvDbHatchRegionMaker::booleanOperation(KvDbRegion& region, int32_t operation,
                                                KvDbRegion* other) {
  return region.applyBoolean(operation, other);
}

// The modeller interface tells no region's normal; regions are made in the plane's coordinates,
// which face up.
double KvDbHatchRegionMaker::normalZ(const KvDbRegion&) { return 1.0; }

KvSmartPtr<KvDbRegion> kvdbBuildHatchRegion(const KvDbHatch* hatch, KvDbHatchRegionMaker& maker) {
  const KvDbHatchImpl* impl = KvDbHatchImpl::of(hatch);
  const Loops& loops = impl->loops_;
  const double t = boundaryTolerance(loops);
  if (!std::isfinite(t)) return {};
  Loops replacement;
  if (hasOpenEdgeLoop(loops, t) && !buildConnectedLoops(loops, replacement, t)) return {};
  const Loops& measured = replacement.empty() ? loops : replacement;
  Boundary boundary;
  tessellateLoops(*impl, measured, boundary, true);
  for (const Segment& segment : boundary.segments)
    if (!std::isfinite(segment.a.x) || !std::isfinite(segment.a.y) || !std::isfinite(segment.b.x) ||
        !std::isfinite(segment.b.y))
      return {};
  if (!CrossingCheck(boundary, measured, t).run() || boundary.loopsCross) return {};
  try {
    enum : int32_t { kHole = 1, kFilled = 2, kOuter = 4, kExcluded = 8 };
    const KvDbHatch::HatchStyle style = KvDbHatch::HatchStyle(impl->hatchStyle_);
    const size_t n = measured.size();
    std::vector<int32_t> code(n, 0);
    std::vector<std::vector<int32_t>> containers(n);
    std::multiset<std::pair<int32_t, int32_t>> coincident;
    for (size_t k = 0; k < n; ++k) {
      bool hole = false;
      int32_t depth = 0;
      if (classifyLoop(boundary, style, int32_t(k), hole, t, &depth) || n == 1) {
        const bool contained =
            collectLoopContainers(boundary, style, int32_t(k), n, containers[k], coincident);
        if (contained && !hole && depth == 0)
          code[k] = kFilled;
        else if (depth != 0)
          code[k] = hole ? kHole : kFilled;
        else
          code[k] = kOuter;
      } else {
        code[k] = kExcluded;
      }
    }
    std::vector<int32_t> outer;
    for (size_t k = 0; k < n; ++k)
      if (code[k] == kOuter) outer.push_back(int32_t(k));
    if (outer.empty())
      for (size_t k = 0; k < n; ++k)
        if (code[k] == kFilled) outer.push_back(int32_t(k));
    std::map<int32_t, std::vector<int32_t>> inside;
    for (const int32_t o : outer)
      for (size_t k = 0; k < n; ++k)
        if (std::find(containers[k].begin(), containers[k].end(), o) != containers[k].end())
          inside[o].push_back(int32_t(k));

    const auto usable = [&](const Loop& loop) {
      const int32_t f = loop.typeFlags;
      return !(f & Loop::kNotClosed) && !(f & Loop::kDuplicate) &&
             !((f & Loop::kTextIsland) && (f & Loop::kTextbox));
    };
    const auto makeRegion = [&](size_t k, bool reversed) {
      std::vector<KvSmartPtr<KvDbEntity>> entities;
      if (!usable(measured[k]) || !kvdbHatchLoopEntities(measured[k], reversed, entities))
        return KvDbObjectPtr();
      // A loop of nothing but splines gives its first one as a lightweight polyline through it.
      // Outside a drawing there are no settings to convert by, and a spline that does not convert
      // stays as it is, rather than losing the region.
      const Loop& loop = measured[k];
      if (!loop.isPolyline() && impl->database_ &&
          std::all_of(loop.edges.begin(), loop.edges.end(),
                      [](const KvDbHatchEdge& e) { return e.kind == KvDbHatchEdge::kSpline; }))
        if (const KvSmartPtr<KvDbSpline> spline = KvDbSpline::query(entities.front().get())) {
          spline->applyDatabaseDefaults(impl->database_);
          KvSmartPtr<KvDbEntity> polyline;
          if (spline->toPolylineWithDefaults(polyline, 10, nullptr, 10000) == eOk && polyline)
            entities.front() = polyline;
        }
      KvArray<KvDbEntity*> curves;
      for (const KvSmartPtr<KvDbEntity>& e : entities) curves.pushBack(e.get());
      KvArray<KvDbObjectPtr> made;
      maker.createFromCurves(curves, made);
      return made.isEmpty() ? KvDbObjectPtr() : made[0];
    };
    std::vector<KvDbObjectPtr> region(n);
    for (size_t k = 0; k < n; ++k) region[k] = makeRegion(k, false);

    // Loops given twice cancel in pairs; what is left over of a group takes no part.
    std::map<int32_t, std::vector<int32_t>> groups;
    for (const auto& pair : coincident) groups[pair.first].push_back(pair.second);
    for (const auto& group : groups) {
      if (group.second.size() % 4 == 0) continue;
      code[size_t(group.first)] |= kExcluded;
      for (const int32_t higher : group.second) code[size_t(higher)] |= kExcluded;
    }

    // A loop that cancels against its copy takes no part, an outer one neither.
    outer.erase(std::remove_if(outer.begin(), outer.end(),
                               [&](int32_t o) { return (code[size_t(o)] & kExcluded) != 0; }),
                outer.end());

    // Islands turn as their outer loop does, other loops the other way, before they combine.
    const auto orientation = [&](size_t k) {
      const KvDbRegion* r = regionOf(region[k]);
      return r ? (maker.normalZ(*r) >= 0.0 ? 1 : -1) : 0;
    };
    // Outer loops of either sense join the first one turning its way, as islands do: a modeller
    // does not unite regions facing opposite ways, and the area would be lost.
    for (size_t i = 1; i < outer.size(); ++i) {
      const size_t o = size_t(outer[i]);
      if (orientation(o) != 0 && orientation(o) != orientation(size_t(outer[0])))
        if (KvDbObjectPtr turned = makeRegion(o, true)) region[o] = turned;
    }
    for (const int32_t o : outer)
      for (const int32_t k : inside[o]) {
        if (code[size_t(k)] == kHole) continue;
        const bool same = orientation(size_t(k)) == orientation(size_t(o));
        if (code[size_t(k)] == kFilled ? !same : same) region[size_t(k)] = makeRegion(size_t(k), true);
      }

    for (const int32_t o : outer) {
      if (!region[size_t(o)]) throw KvError(eInvalidInput);
      KvDbRegion* target = regionOf(region[size_t(o)]);
      if (!target) throw KvError(eNotThatKindOfClass);
      for (const int32_t k : inside[o]) {
        KvDbRegion* piece = regionOf(region[size_t(k)]);
        if (!piece) continue;
        if (code[size_t(k)] == kHole) maker.booleanOperation(*target, 2, piece);
        else if (code[size_t(k)] == kFilled) maker.booleanOperation(*target, 0, piece);
      }
    }
    if (outer.empty()) throw KvError(eInvalidIndex);
    KvDbRegion* first = regionOf(region[size_t(outer[0])]);
    for (size_t i = 1; i < outer.size(); ++i)
      maker.booleanOperation(*first, 0, regionOf(region[size_t(outer[i])]));
    return KvSmartPtr<KvDbRegion>(first);
  } catch (...) {
    return {};
  }
}

KvSmartPtr<KvDbRegion> KvDbHatch::buildRegion() const {
  requireOpenForRead();
  KvDbHatchRegionMaker maker;
  return kvdbBuildHatchRegion(this, maker);
}
