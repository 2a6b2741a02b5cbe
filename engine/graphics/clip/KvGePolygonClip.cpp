#include "KvGePolygonClip.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

double cross(const KvGePoint2d& o, const KvGePoint2d& a, const KvGePoint2d& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double pointSegmentDistance(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b) {
  const KvGeVector2d ab = b - a;
  const double lengthSquared = ab.lengthSqrd();
  if (lengthSquared == 0.0) return p.distanceTo(a);
  const double t = std::clamp((p - a).dotProduct(ab) / lengthSquared, 0.0, 1.0);
  return p.distanceTo(a + ab * t);
}

// Segments touch within the tolerance: a proper crossing, or an end point near the other one.
bool segmentsTouch(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
                   const KvGePoint2d& d, double tolerance) {
  const double d1 = cross(c, d, a), d2 = cross(c, d, b);
  const double d3 = cross(a, b, c), d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  return pointSegmentDistance(a, c, d) <= tolerance || pointSegmentDistance(b, c, d) <= tolerance ||
         pointSegmentDistance(c, a, b) <= tolerance || pointSegmentDistance(d, a, b) <= tolerance;
}

// A vertex of one of the two polygons in the clipper's linked lists: the original points in order
// with the crossings inserted on their edges.
struct Node {
  KvGePoint2d point;
  int32_t next = -1;
  int32_t prev = -1;
  int32_t neighbour = -1;  // the same crossing in the other list
  double alpha = 0.0;      // where on its original edge a crossing lies
  bool crossing = false;
  bool entry = false;
  bool visited = false;
};

struct Crossing {
  int32_t firstEdge, secondEdge;
  double firstAlpha, secondAlpha;
  KvGePoint2d point;
};

enum class Search { kFound, kDegenerate };

// The crossings of every edge pair. Degenerate when a vertex lies on the other polygon's boundary
// or two edges overlap: then the caller moves the first polygon a little and tries again.
Search findCrossings(const std::vector<KvGePoint2d>& a, const std::vector<KvGePoint2d>& b,
                     std::vector<Crossing>& out, double scale) {
  const double eps = 1e-12;
  const size_t n = a.size(), m = b.size();
  for (size_t i = 0; i < n; ++i) {
    const KvGePoint2d& p0 = a[i];
    const KvGePoint2d& p1 = a[(i + 1) % n];
    const KvGeVector2d r = p1 - p0;
    for (size_t j = 0; j < m; ++j) {
      const KvGePoint2d& q0 = b[j];
      const KvGePoint2d& q1 = b[(j + 1) % m];
      const KvGeVector2d s = q1 - q0;
      const double denominator = r.crossProduct(s);
      const KvGeVector2d qp = q0 - p0;
      if (std::fabs(denominator) <= 1e-14 * r.length() * s.length()) {
        // Parallel edges matter only when they lie on one line and overlap.
        if (std::fabs(qp.crossProduct(r)) <= 1e-12 * scale * r.length() &&
            segmentsTouch(p0, p1, q0, q1, 1e-12 * scale))
          return Search::kDegenerate;
        continue;
      }
      const double t = qp.crossProduct(s) / denominator;
      const double u = qp.crossProduct(r) / denominator;
      if (t < -eps || t > 1 + eps || u < -eps || u > 1 + eps) continue;
      if (t <= eps || t >= 1 - eps || u <= eps || u >= 1 - eps) return Search::kDegenerate;
      out.push_back({int32_t(i), int32_t(j), t, u, p0 + r * t});
    }
  }
  return Search::kFound;
}

// The linked list of a polygon with its crossings sorted along each edge. crossingNodes receives
// the node of each crossing, in the order of crossings.
void buildList(const std::vector<KvGePoint2d>& polygon, const std::vector<Crossing>& crossings,
               bool first, std::vector<Node>& nodes, std::vector<int32_t>& crossingNodes) {
  const int32_t n = int32_t(polygon.size());
  std::vector<std::vector<int32_t>> onEdge(static_cast<size_t>(n));
  for (size_t k = 0; k < crossings.size(); ++k)
    onEdge[size_t(first ? crossings[k].firstEdge : crossings[k].secondEdge)].push_back(int32_t(k));
  crossingNodes.assign(crossings.size(), -1);
  for (int32_t i = 0; i < n; ++i) {
    Node vertex;
    vertex.point = polygon[size_t(i)];
    nodes.push_back(vertex);
    std::vector<int32_t>& list = onEdge[size_t(i)];
    const auto alphaOf = [&](int32_t k) {
      return first ? crossings[size_t(k)].firstAlpha : crossings[size_t(k)].secondAlpha;
    };
    std::sort(list.begin(), list.end(), [&](int32_t x, int32_t y) { return alphaOf(x) < alphaOf(y); });
    for (int32_t k : list) {
      Node crossing;
      crossing.point = crossings[size_t(k)].point;
      crossing.alpha = alphaOf(k);
      crossing.crossing = true;
      crossingNodes[size_t(k)] = int32_t(nodes.size());
      nodes.push_back(crossing);
    }
  }
  const int32_t count = int32_t(nodes.size());
  for (int32_t i = 0; i < count; ++i) {
    nodes[size_t(i)].next = (i + 1) % count;
    nodes[size_t(i)].prev = (i + count - 1) % count;
  }
}

// Marks each crossing of a list as entering or leaving the other polygon, alternating from the
// state of the list's first vertex (never a crossing).
void markEntries(std::vector<Node>& nodes, bool startsInside) {
  bool entering = !startsInside;
  for (Node& node : nodes) {
    if (!node.crossing) continue;
    node.entry = entering;
    entering = !entering;
  }
}

// Intersection of two polygons that meet only in proper crossings (Greiner and Hormann's walk).
bool intersectRegular(const std::vector<KvGePoint2d>& a, const std::vector<KvGePoint2d>& b,
                      const std::vector<Crossing>& crossings,
                      std::vector<std::vector<KvGePoint2d>>& contours) {
  if (crossings.empty()) {
    if (kvgePointInPolygon2d(a[0], b.data(), int32_t(b.size())))
      contours.push_back(a);
    else if (kvgePointInPolygon2d(b[0], a.data(), int32_t(a.size())))
      contours.push_back(b);
    return true;
  }
  std::vector<Node> lists[2];
  std::vector<int32_t> nodesOf[2];
  buildList(a, crossings, true, lists[0], nodesOf[0]);
  buildList(b, crossings, false, lists[1], nodesOf[1]);
  for (size_t k = 0; k < crossings.size(); ++k) {
    lists[0][size_t(nodesOf[0][k])].neighbour = nodesOf[1][k];
    lists[1][size_t(nodesOf[1][k])].neighbour = nodesOf[0][k];
  }
  markEntries(lists[0], kvgePointInPolygon2d(a[0], b.data(), int32_t(b.size())));
  markEntries(lists[1], kvgePointInPolygon2d(b[0], a.data(), int32_t(a.size())));
  // Every step visits a node, and each node is left at most once per contour.
  const size_t bound = 2 * (lists[0].size() + lists[1].size()) + 4;
  for (size_t start = 0; start < lists[0].size(); ++start) {
    Node& first = lists[0][start];
    if (!first.crossing || first.visited) continue;
    std::vector<KvGePoint2d> contour;
    int which = 0;
    int32_t at = int32_t(start);
    size_t steps = 0;
    do {
      Node& here = lists[which][size_t(at)];
      here.visited = true;
      lists[1 - which][size_t(here.neighbour)].visited = true;
      contour.push_back(here.point);
      const bool forward = here.entry;
      do {
        at = forward ? lists[which][size_t(at)].next : lists[which][size_t(at)].prev;
        if (!lists[which][size_t(at)].crossing) contour.push_back(lists[which][size_t(at)].point);
        if (++steps > bound) return false;
      } while (!lists[which][size_t(at)].crossing);
      at = lists[which][size_t(at)].neighbour;
      which = 1 - which;
    } while (!(which == 0 && at == int32_t(start)) && !(which == 1 && lists[1][size_t(at)].neighbour == int32_t(start)));
    contours.push_back(std::move(contour));
  }
  return true;
}

}  // namespace

bool kvgePolygonSelfIntersects2d(const KvGePoint2d* points, int32_t count, double tolerance) {
  if (count <= 3) return false;
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint2d& a = points[i];
    const KvGePoint2d& b = points[(i + 1) % count];
    for (int32_t j = i + 2; j < count; ++j) {
      if (i == 0 && j == count - 1) continue;  // the closing edge is the first edge's neighbour
      if (segmentsTouch(a, b, points[j], points[(j + 1) % count], tolerance)) return true;
    }
  }
  return false;
}

bool kvgeIsUsablePolygon2d(const KvArray<KvGePoint2d>& points) {
  int32_t n = points.length();
  if (n == 0) return false;
  if (points[0].isEqualTo(points[n - 1])) --n;
  if (n < 3) return false;
  return !kvgePolygonSelfIntersects2d(points.data(), n, 1e-10);
}

bool kvgePolygonIntersect2d(const KvArray<KvGePoint2d>& first, const KvArray<KvGePoint2d>& second,
                            KvArray<KvGePoint2d>& result) {
  if (first.length() <= 2 || second.length() <= 2) return false;
  std::vector<KvGePoint2d> a(first.begin(), first.end());
  const std::vector<KvGePoint2d> b(second.begin(), second.end());
  double scale = 0.0;
  for (const std::vector<KvGePoint2d>* polygon : {&std::as_const(a), &b})
    for (const KvGePoint2d& p : *polygon)
      scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
  scale = std::max(scale, 1.0);
  std::vector<Crossing> crossings;
  // A shift along an irrational-looking direction clears a coincidence in all but contrived
  // cases; a few growing shifts bound the work.
  bool regular = false;
  for (int attempt = 0; attempt < 8 && !regular; ++attempt) {
    crossings.clear();
    regular = findCrossings(a, b, crossings, scale) == Search::kFound;
    if (regular) break;
    const double shift = 1e-9 * scale * double(1 << attempt);
    for (KvGePoint2d& p : a)
      p += KvGeVector2d(shift * 0.7071067811865476, shift * 0.5773502691896258);
  }
  if (!regular) return false;
  std::vector<std::vector<KvGePoint2d>> contours;
  if (!intersectRegular(a, b, crossings, contours)) return false;
  if (contours.size() != 1 || contours[0].size() <= 2) return false;
  result.clear();
  for (const KvGePoint2d& p : contours[0])
    result.pushBack(p);
  return true;
}
