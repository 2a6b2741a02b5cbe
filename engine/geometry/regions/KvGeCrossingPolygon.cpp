#include "KvGeCrossingPolygon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "KvGePointInPolygon.h"
#include "KvGePolygonTriangulator.h"

namespace {

// Beyond these, cutting costs more than a boundary or a glyph is worth: O(n²) crossing tests.
constexpr int32_t kMaxEdges = 4096;
constexpr size_t kMaxCrossings = 16384;

double cross(const KvGeVector2d& a, const KvGeVector2d& b) { return a.x * b.y - a.y * b.x; }

// The points without repeated neighbours and without a closing repeat of the first.
std::vector<KvGePoint2d> cleaned(const KvGePoint2d* points, int32_t count, double tolerance) {
  std::vector<KvGePoint2d> out;
  if (!points || count <= 0) return out;
  out.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i)
    if (out.empty() || (points[i] - out.back()).length() > tolerance) out.push_back(points[i]);
  while (out.size() > 1 && (out.front() - out.back()).length() <= tolerance)
    out.pop_back();
  return out;
}

// The edge parameters s (on a0-a1) and t (on b0-b1) of a crossing inside both edges.
bool properCrossing(const KvGePoint2d& a0, const KvGePoint2d& a1, const KvGePoint2d& b0,
                    const KvGePoint2d& b1, double tolerance, double& s, double& t) {
  const KvGeVector2d r = a1 - a0, q = b1 - b0;
  const double lr = r.length(), lq = q.length();
  if (lr <= tolerance || lq <= tolerance) return false;
  const double d = cross(r, q);
  // Parallel or nearly so: overlapping edges touch, they do not cross.
  if (std::fabs(d) <= 1e-12 * lr * lq) return false;
  const KvGeVector2d w = b0 - a0;
  s = cross(w, q) / d;
  t = cross(w, r) / d;
  const double es = tolerance / lr, et = tolerance / lq;
  return s > es && s < 1.0 - es && t > et && t < 1.0 - et;
}

struct Crossing {
  int32_t edgeA, edgeB;
  double s, t;
  KvGePoint2d point;
};

template <class OnCrossing>
bool findCrossings(const std::vector<KvGePoint2d>& p, double tolerance, OnCrossing&& on) {
  const int32_t n = int32_t(p.size());
  if (n < 4) return true;
  for (int32_t i = 0; i + 2 < n; ++i)
    for (int32_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // the closing edge is the first edge's neighbour
      double s = 0.0, t = 0.0;
      if (properCrossing(p[size_t(i)], p[size_t(i + 1)], p[size_t(j)], p[size_t((j + 1) % n)],
                         tolerance, s, t) &&
          !on(Crossing{i, j, s, t, p[size_t(i)] + (p[size_t(i + 1)] - p[size_t(i)]) * s}))
        return false;
    }
  return true;
}

double signedArea(const std::vector<KvGePoint2d>& loop) {
  double a = 0.0;
  for (size_t i = 0, n = loop.size(); i < n; ++i) {
    const KvGePoint2d& u = loop[i];
    const KvGePoint2d& v = loop[(i + 1) % n];
    a += u.x * v.y - v.x * u.y;
  }
  return 0.5 * a;
}

}  // namespace

bool kvgePolygonCrosses2d(const KvGePoint2d* points, int32_t count, double tolerance) {
  const std::vector<KvGePoint2d> p = cleaned(points, count, tolerance);
  // Longer polygons are taken as they are: the search would cost more than the fill is worth.
  if (int32_t(p.size()) > kMaxEdges) return false;
  bool found = false;
  findCrossings(p, tolerance, [&found](const Crossing&) {
    found = true;
    return false;
  });
  return found;
}

bool kvgeEvenOddFaces2d(const KvGePoint2d* points, int32_t count, double tolerance,
                        std::vector<std::vector<KvGePoint2d>>& faces) {
  faces.clear();
  std::vector<KvGePoint2d> p = cleaned(points, count, tolerance);
  if (p.size() < 3) return true;
  if (signedArea(p) < 0.0) std::reverse(p.begin(), p.end());
  const int32_t n = int32_t(p.size());
  std::vector<Crossing> crossings;
  bool withinLimits = n <= kMaxEdges;
  if (withinLimits)
    withinLimits = findCrossings(p, tolerance, [&crossings](const Crossing& c) {
      crossings.push_back(c);
      return crossings.size() <= kMaxCrossings;
    });
  if (!withinLimits || crossings.empty()) {
    if (std::fabs(signedArea(p)) > tolerance * tolerance) faces.push_back(std::move(p));
    return withinLimits;
  }
  // Nodes: the vertices, then the crossing points; crossings at one place share one node.
  std::vector<KvGePoint2d> node(p.begin(), p.end());
  std::vector<int32_t> nodeOfCrossing(crossings.size());
  {
    std::vector<size_t> order(crossings.size());
    for (size_t k = 0; k < order.size(); ++k)
      order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return crossings[a].point.x < crossings[b].point.x; });
    for (size_t i = 0; i < order.size(); ++i) {
      const KvGePoint2d& q = crossings[order[i]].point;
      int32_t id = -1;
      for (size_t j = i; j-- > 0 && q.x - crossings[order[j]].point.x <= tolerance;)
        if ((crossings[order[j]].point - q).length() <= tolerance) {
          id = nodeOfCrossing[order[j]];
          break;
        }
      if (id < 0) {
        id = int32_t(node.size());
        node.push_back(q);
      }
      nodeOfCrossing[order[i]] = id;
    }
  }
  // The polygon as a chain of nodes, each edge's crossings in order along it.
  std::vector<std::vector<std::pair<double, int32_t>>> onEdge(static_cast<size_t>(n));
  for (size_t k = 0; k < crossings.size(); ++k) {
    onEdge[size_t(crossings[k].edgeA)].push_back({crossings[k].s, nodeOfCrossing[k]});
    onEdge[size_t(crossings[k].edgeB)].push_back({crossings[k].t, nodeOfCrossing[k]});
  }
  std::vector<int32_t> chain;
  for (int32_t i = 0; i < n; ++i) {
    chain.push_back(i);
    auto& list = onEdge[size_t(i)];
    std::sort(list.begin(), list.end());
    for (const auto& entry : list)
      if (chain.back() != entry.second) chain.push_back(entry.second);
  }
  while (chain.size() > 1 && chain.back() == chain.front())
    chain.pop_back();
  // Half-edges in pairs (2s: along the chain, 2s + 1: back), each node's leaving ones by angle.
  const size_t segments = chain.size();
  std::vector<int32_t> from(2 * segments), to(2 * segments);
  for (size_t s = 0; s < segments; ++s) {
    from[2 * s] = to[2 * s + 1] = chain[s];
    to[2 * s] = from[2 * s + 1] = chain[(s + 1) % segments];
  }
  std::vector<std::vector<int32_t>> leaving(node.size());
  for (size_t h = 0; h < from.size(); ++h)
    leaving[size_t(from[h])].push_back(int32_t(h));
  std::vector<int32_t> rank(from.size());
  auto angle = [&](int32_t h) {
    const KvGeVector2d d = node[size_t(to[size_t(h)])] - node[size_t(from[size_t(h)])];
    return std::atan2(d.y, d.x);
  };
  for (auto& list : leaving) {
    std::sort(list.begin(), list.end(), [&](int32_t a, int32_t b) { return angle(a) < angle(b); });
    for (size_t i = 0; i < list.size(); ++i)
      rank[size_t(list[i])] = int32_t(i);
  }
  // Each face is traced with itself on the left: after arriving at a node, leave by the edge
  // that comes next clockwise from the way back.
  auto following = [&](int32_t h) {
    const int32_t back = h ^ 1;
    const auto& list = leaving[size_t(to[size_t(h)])];
    const size_t d = list.size();
    return list[(size_t(rank[size_t(back)]) + d - 1) % d];
  };
  std::vector<bool> used(from.size(), false);
  for (size_t start = 0; start < from.size(); ++start) {
    if (used[start]) continue;
    std::vector<KvGePoint2d> face;
    for (int32_t h = int32_t(start); !used[size_t(h)]; h = following(h)) {
      used[size_t(h)] = true;
      face.push_back(node[size_t(from[size_t(h)])]);
    }
    // The unbounded face turns clockwise; slivers fill nothing.
    const double a = signedArea(face);
    if (face.size() < 3 || a <= tolerance * tolerance) continue;
    // A point surely inside the face: the centroid of one of its ear triangles.
    std::vector<int32_t> indices(face.size());
    for (size_t i = 0; i < indices.size(); ++i)
      indices[i] = int32_t(i);
    KvGePolygonTriangulator t(face.data(), int32_t(face.size()));
    std::vector<std::array<int32_t, 3>> ears;
    if (!t.addContour(indices.data(), int32_t(indices.size()))) continue;
    t.triangulate(ears);
    if (ears.empty()) continue;
    size_t best = 0;
    double bestArea = -1.0;
    for (size_t e = 0; e < ears.size(); ++e) {
      const KvGePoint2d &u = face[size_t(ears[e][0])], &v = face[size_t(ears[e][1])],
                        &w = face[size_t(ears[e][2])];
      const double ea = std::fabs(cross(v - u, w - u));
      if (ea > bestArea) bestArea = ea, best = e;
    }
    const KvGePoint2d& u = face[size_t(ears[best][0])];
    const KvGePoint2d& v = face[size_t(ears[best][1])];
    const KvGePoint2d& w = face[size_t(ears[best][2])];
    const KvGePoint2d probe((u.x + v.x + w.x) / 3, (u.y + v.y + w.y) / 3);
    if (kvgePointInPolygon2d(probe, p.data(), int32_t(p.size()))) faces.push_back(std::move(face));
  }
  return true;
}

bool kvgeTriangulateCrossingPolygon2d(const KvGePoint2d* points, int32_t count, double tolerance,
                                      std::vector<KvGePoint2d>& vertices,
                                      std::vector<std::array<int32_t, 3>>& triangles) {
  std::vector<std::vector<KvGePoint2d>> faces;
  bool clean = kvgeEvenOddFaces2d(points, count, tolerance, faces);
  for (const std::vector<KvGePoint2d>& face : faces) {
    const int32_t first = int32_t(vertices.size());
    vertices.insert(vertices.end(), face.begin(), face.end());
    std::vector<int32_t> indices(face.size());
    for (size_t i = 0; i < indices.size(); ++i)
      indices[i] = first + int32_t(i);
    KvGePolygonTriangulator t(vertices.data(), int32_t(vertices.size()));
    std::vector<std::array<int32_t, 3>> made;
    if (!t.addContour(indices.data(), int32_t(indices.size())) || !t.triangulate(made))
      clean = false;
    for (auto& tri : made) {
      const KvGePoint2d& a = vertices[size_t(tri[0])];
      const KvGePoint2d& b = vertices[size_t(tri[1])];
      const KvGePoint2d& c = vertices[size_t(tri[2])];
      if (cross(b - a, c - a) < 0.0) std::swap(tri[1], tri[2]);
      triangles.push_back(tri);
    }
  }
  return clean;
}
