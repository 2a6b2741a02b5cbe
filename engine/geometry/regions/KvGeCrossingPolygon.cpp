#include "KvGeCrossingPolygon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "KvGePointInPolygon.h"
#include "KvGeTess.h"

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
  for (int32_t i = 0; i < count; ++i) {
    // Coordinates read from a file may be anything: a point off the plane has no place in it.
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) continue;
    if (out.empty() || (points[i] - out.back()).length() > tolerance) out.push_back(points[i]);
  }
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

// The face's triangles appended over its corners (appended too), each counter-clockwise.
bool triangulateFace(const KvGeFaceLoops& face, std::vector<KvGePoint2d>& vertices,
                     std::vector<std::array<int32_t, 3>>& triangles) {
  std::vector<std::vector<int32_t>> contours;
  auto add = [&](const std::vector<KvGePoint2d>& loop) {
    std::vector<int32_t> indices;
    for (const KvGePoint2d& q : loop) {
      indices.push_back(int32_t(vertices.size()));
      vertices.push_back(q);
    }
    contours.push_back(std::move(indices));
  };
  add(face.outer);
  for (const auto& hole : face.holes)
    add(hole);
  std::vector<int32_t> faceList;
  for (size_t c = 0; c < contours.size(); ++c) {
    const int32_t n = int32_t(contours[c].size());
    faceList.push_back(c == 0 ? n : -n);
    faceList.insert(faceList.end(), contours[c].begin(), contours[c].end());
  }
  KvArray<int32_t> records;
  const bool clean = KvGeTess::triangulateFaces(vertices.data(), int32_t(vertices.size()),
                                                faceList.data(), int32_t(faceList.size()),
                                                records, 0);
  std::vector<std::array<int32_t, 3>> made;
  for (int32_t r = 0; r + 3 < records.length(); r += 4)
    made.push_back({records[r + 1], records[r + 2], records[r + 3]});
  for (auto& tri : made) {
    const KvGePoint2d& a = vertices[size_t(tri[0])];
    const KvGePoint2d& b = vertices[size_t(tri[1])];
    const KvGePoint2d& c = vertices[size_t(tri[2])];
    if (cross(b - a, c - a) < 0.0) std::swap(tri[1], tri[2]);
    triangles.push_back(tri);
  }
  return clean;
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

namespace {

// A kept face's triangles over its own corners, made once: they find a point inside the face and
// are the face's part of the triangulation.
struct FaceTriangles {
  std::vector<KvGePoint2d> corners;
  std::vector<std::array<int32_t, 3>> ears;
  bool clean = true;
};

FaceTriangles trianglesOf(const KvGeFaceLoops& face) {
  FaceTriangles made;
  made.clean = triangulateFace(face, made.corners, made.ears);
  return made;
}

bool evenOddFaces(const KvGePoint2d* points, int32_t count, double tolerance,
                  std::vector<KvGeFaceLoops>& faces, std::vector<FaceTriangles>* triangulated) {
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
  if (!withinLimits) {
    if (std::fabs(signedArea(p)) > tolerance * tolerance) {
      faces.push_back({std::move(p), {}});
      if (triangulated) triangulated->push_back(trianglesOf(faces.back()));
    }
    return false;
  }
  // Nodes: every corner and crossing point, one node for each place (an outline may pass one
  // point more than once).
  std::vector<KvGePoint2d> place(p.begin(), p.end());
  for (const Crossing& c : crossings)
    place.push_back(c.point);
  std::vector<int32_t> nodeAt(place.size());
  std::vector<KvGePoint2d> node;
  {
    std::vector<size_t> order(place.size());
    for (size_t k = 0; k < order.size(); ++k)
      order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return place[a].x < place[b].x; });
    for (size_t i = 0; i < order.size(); ++i) {
      const KvGePoint2d& q = place[order[i]];
      int32_t id = -1;
      for (size_t j = i; j-- > 0 && q.x - place[order[j]].x <= tolerance;)
        if ((place[order[j]] - q).length() <= tolerance) {
          id = nodeAt[order[j]];
          break;
        }
      if (id < 0) {
        id = int32_t(node.size());
        node.push_back(q);
      }
      nodeAt[order[i]] = id;
    }
  }
  std::vector<int32_t> nodeOfCrossing(crossings.size());
  for (size_t k = 0; k < crossings.size(); ++k)
    nodeOfCrossing[k] = nodeAt[size_t(n) + k];
  // The polygon as a chain of nodes, each edge's crossings in order along it.
  std::vector<std::vector<std::pair<double, int32_t>>> onEdge(static_cast<size_t>(n));
  for (size_t k = 0; k < crossings.size(); ++k) {
    onEdge[size_t(crossings[k].edgeA)].push_back({crossings[k].s, nodeOfCrossing[k]});
    onEdge[size_t(crossings[k].edgeB)].push_back({crossings[k].t, nodeOfCrossing[k]});
  }
  // A corner lying on another edge (an outline touching itself, or edges running along each
  // other) is a node of that edge too, so that the faces meet there instead of overlapping.
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d& a = p[size_t(i)];
    const KvGeVector2d r = p[size_t((i + 1) % n)] - a;
    const double length = r.length();
    if (length <= tolerance) continue;
    for (int32_t j = 0; j < n; ++j) {
      if (j == i || j == (i + 1) % n) continue;
      const KvGeVector2d w = p[size_t(j)] - a;
      const double along = (w.x * r.x + w.y * r.y) / (length * length);
      const double e = tolerance / length;
      if (along <= e || along >= 1.0 - e) continue;
      if (std::fabs(cross(r, w)) / length > tolerance) continue;
      onEdge[size_t(i)].push_back({along, nodeAt[size_t(j)]});
    }
  }
  std::vector<int32_t> chain;
  for (int32_t i = 0; i < n; ++i) {
    if (chain.empty() || chain.back() != nodeAt[size_t(i)]) chain.push_back(nodeAt[size_t(i)]);
    auto& list = onEdge[size_t(i)];
    std::sort(list.begin(), list.end());
    for (const auto& entry : list)
      if (chain.back() != entry.second) chain.push_back(entry.second);
  }
  while (chain.size() > 1 && chain.back() == chain.front())
    chain.pop_back();
  if (chain.size() < 3) return true;
  // Segments the outline runs along an even number of times bound nothing by the even-odd rule:
  // they go; the others are kept once.
  std::map<std::pair<int32_t, int32_t>, int32_t> runs;
  for (size_t s = 0; s < chain.size(); ++s) {
    const int32_t a = chain[s], b = chain[(s + 1) % chain.size()];
    if (a != b) ++runs[{std::min(a, b), std::max(a, b)}];
  }
  // Half-edges in pairs (2s: along the segment, 2s + 1: back), each node's leaving ones by angle.
  std::vector<int32_t> from, to;
  for (const auto& [ends, times] : runs) {
    if (times % 2 == 0) continue;
    from.push_back(ends.first), to.push_back(ends.second);
    from.push_back(ends.second), to.push_back(ends.first);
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
  // that comes next clockwise from the way back. Counter-clockwise cycles bound faces; clockwise
  // ones are the holes of the face around them (or the outside of everything).
  auto following = [&](int32_t h) {
    const int32_t back = h ^ 1;
    const auto& list = leaving[size_t(to[size_t(h)])];
    const size_t d = list.size();
    return list[(size_t(rank[size_t(back)]) + d - 1) % d];
  };
  std::vector<std::vector<KvGePoint2d>> outers, inners;
  std::vector<bool> used(from.size(), false);
  for (size_t start = 0; start < from.size(); ++start) {
    if (used[start]) continue;
    std::vector<KvGePoint2d> cycle;
    for (int32_t h = int32_t(start); !used[size_t(h)]; h = following(h)) {
      used[size_t(h)] = true;
      cycle.push_back(node[size_t(from[size_t(h)])]);
    }
    const double a = signedArea(cycle);
    if (cycle.size() < 3 || std::fabs(a) <= tolerance * tolerance) continue;  // slivers
    (a > 0 ? outers : inners).push_back(std::move(cycle));
  }
  std::vector<double> outerArea(outers.size());
  for (size_t i = 0; i < outers.size(); ++i)
    outerArea[i] = signedArea(outers[i]);
  std::vector<std::vector<size_t>> holesOf(outers.size());
  for (size_t k = 0; k < inners.size(); ++k) {
    // Just left of a hole's first edge lies the face around it.
    const KvGePoint2d& a = inners[k][0];
    const KvGeVector2d d = inners[k][1] - a;
    const double len = d.length();
    const KvGePoint2d probe =
        a + d * 0.5 + KvGeVector2d(-d.y, d.x) * (std::min(len, 1.0) * 1e-6 / len);
    int32_t around = -1;
    for (size_t i = 0; i < outers.size(); ++i)
      if (kvgePointInPolygon2d(probe, outers[i].data(), int32_t(outers[i].size())) &&
          (around < 0 || outerArea[i] < outerArea[size_t(around)]))
        around = int32_t(i);
    if (around >= 0) holesOf[size_t(around)].push_back(k);
  }
  for (size_t i = 0; i < outers.size(); ++i) {
    KvGeFaceLoops face;
    face.outer = std::move(outers[i]);
    for (size_t k : holesOf[i])
      face.holes.push_back(inners[k]);
    // A point surely inside the face: the centroid of the largest of its triangles.
    FaceTriangles made = trianglesOf(face);
    const std::vector<KvGePoint2d>& corners = made.corners;
    const std::vector<std::array<int32_t, 3>>& ears = made.ears;
    if (ears.empty()) continue;
    size_t best = 0;
    double bestArea = -1.0;
    for (size_t e = 0; e < ears.size(); ++e) {
      const KvGePoint2d &u = corners[size_t(ears[e][0])], &v = corners[size_t(ears[e][1])],
                        &w = corners[size_t(ears[e][2])];
      const double ea = std::fabs(cross(v - u, w - u));
      if (ea > bestArea) bestArea = ea, best = e;
    }
    const KvGePoint2d& u = corners[size_t(ears[best][0])];
    const KvGePoint2d& v = corners[size_t(ears[best][1])];
    const KvGePoint2d& w = corners[size_t(ears[best][2])];
    const KvGePoint2d probe((u.x + v.x + w.x) / 3, (u.y + v.y + w.y) / 3);
    if (!kvgePointInPolygon2d(probe, p.data(), int32_t(p.size()))) continue;
    faces.push_back(std::move(face));
    if (triangulated) triangulated->push_back(std::move(made));
  }
  return true;
}

}  // namespace

bool kvgeEvenOddFaces2d(const KvGePoint2d* points, int32_t count, double tolerance,
                        std::vector<KvGeFaceLoops>& faces) {
  return evenOddFaces(points, count, tolerance, faces, nullptr);
}

bool kvgeTriangulateCrossingPolygon2d(const KvGePoint2d* points, int32_t count, double tolerance,
                                      std::vector<KvGePoint2d>& vertices,
                                      std::vector<std::array<int32_t, 3>>& triangles) {
  std::vector<KvGeFaceLoops> faces;
  std::vector<FaceTriangles> made;
  bool clean = evenOddFaces(points, count, tolerance, faces, &made);
  for (const FaceTriangles& face : made) {
    const int32_t offset = int32_t(vertices.size());
    vertices.insert(vertices.end(), face.corners.begin(), face.corners.end());
    for (const std::array<int32_t, 3>& ear : face.ears)
      triangles.push_back({ear[0] + offset, ear[1] + offset, ear[2] + offset});
    if (!face.clean) clean = false;
  }
  return clean;
}
