// Independent checks of a tessellated mesh, for the renderer's tests: a mesh is a shared vertex
// array with triangles over it (and, optionally, one normal per vertex). Every measure here is
// computed from the vertices alone, by formulas of its own, so that a test can hold the
// renderer's output against the geometry it came from: area, enclosed volume, watertightness,
// Euler characteristic, chordal error against a closest-point function, degenerate triangles,
// and the analytic area of a parametric patch by Gauss quadrature.
#ifndef WR_MESH_CHECKS_H
#define WR_MESH_CHECKS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeVector3d.h"

namespace wrmeshcheck {

struct Mesh {
  std::vector<KvGePoint3d> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
  // Empty, or one per vertex.
  std::vector<KvGeVector3d> normals;
};

using Vec = std::array<double, 3>;

// The mesh of a shell as the renderer hands it to the geometry: a face list holding, per
// triangle, the count 3 and three vertex indices. False, with the triangles read so far, when
// an entry is no triangle or the list ends inside one.
inline bool fromShellFaceList(const KvGePoint3d* points, int32_t pointCount,
                              const int32_t* faceList, int32_t faceListSize, Mesh& out) {
  out = Mesh();
  if (points == nullptr || pointCount < 0 || faceListSize < 0) return false;
  out.vertices.assign(points, points + pointCount);
  for (int32_t i = 0; i < faceListSize; i += 4) {
    if (faceList[i] != 3 || i + 3 >= faceListSize) return false;
    out.triangles.push_back({faceList[i + 1], faceList[i + 2], faceList[i + 3]});
  }
  return true;
}

inline Vec sub(const KvGePoint3d& a, const KvGePoint3d& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double norm(const Vec& a) { return std::sqrt(dot(a, a)); }

inline bool validIndex(const Mesh& m, int32_t i) { return i >= 0 && size_t(i) < m.vertices.size(); }
inline bool validTriangle(const Mesh& m, const std::array<int32_t, 3>& t) {
  return validIndex(m, t[0]) && validIndex(m, t[1]) && validIndex(m, t[2]);
}

// Twice the triangle's vector area: its length is twice the area, its direction the normal of
// the winding (counter-clockwise seen from its tip).
inline Vec doubleVectorArea(const Mesh& m, const std::array<int32_t, 3>& t) {
  const KvGePoint3d& a = m.vertices[size_t(t[0])];
  return cross(sub(m.vertices[size_t(t[1])], a), sub(m.vertices[size_t(t[2])], a));
}

// The sum of the triangles' areas; triangles with an index outside the vertex array count 0.
inline double area(const Mesh& m) {
  double sum = 0.0;
  for (const auto& t : m.triangles)
    if (validTriangle(m, t)) sum += 0.5 * norm(doubleVectorArea(m, t));
  return sum;
}

// The volume by the divergence theorem: the sum of the signed tetrahedra from the origin to
// each triangle. Positive for a closed mesh whose triangles wind counter-clockwise seen from
// outside; meaningful for closed meshes only.
inline double volume(const Mesh& m) {
  double sum = 0.0;
  for (const auto& t : m.triangles) {
    if (!validTriangle(m, t)) continue;
    const KvGePoint3d& a = m.vertices[size_t(t[0])];
    const KvGePoint3d& b = m.vertices[size_t(t[1])];
    const KvGePoint3d& c = m.vertices[size_t(t[2])];
    sum += dot(Vec{a.x, a.y, a.z}, cross(Vec{b.x, b.y, b.z}, Vec{c.x, c.y, c.z}));
  }
  return sum / 6.0;
}

struct Watertightness {
  // Undirected edges used by one triangle only.
  int32_t boundaryEdges = 0;
  // Undirected edges used by more than two triangles.
  int32_t overusedEdges = 0;
  // Edges used twice the same way round: neighbouring triangles of opposite orientation.
  int32_t sameDirectionEdges = 0;
  // Vertices lying inside an edge of which they are no end.
  int32_t tJunctions = 0;
  // Triangles naming a vertex outside the array or the same vertex twice.
  int32_t badTriangles = 0;
  std::string firstProblem;

  bool watertight() const {
    return boundaryEdges == 0 && overusedEdges == 0 && sameDirectionEdges == 0 && tJunctions == 0 &&
           badTriangles == 0;
  }
};

// Counts of each directed edge over the shared vertex indices.
inline std::map<std::pair<int32_t, int32_t>, int32_t> directedEdges(const Mesh& m) {
  std::map<std::pair<int32_t, int32_t>, int32_t> edges;
  for (const auto& t : m.triangles) {
    if (!validTriangle(m, t)) continue;
    for (int k = 0; k < 3; ++k)
      ++edges[{t[size_t(k)], t[size_t((k + 1) % 3)]}];
  }
  return edges;
}

// Every edge used exactly twice, once each way round, and no vertex inside an edge it is not an
// end of (within tol of the segment, strictly between its ends).
inline Watertightness checkWatertight(const Mesh& m, double tol = 1e-9) {
  Watertightness w;
  const auto note = [&w](const std::string& what) {
    if (w.firstProblem.empty()) w.firstProblem = what;
  };
  for (const auto& t : m.triangles) {
    if (!validTriangle(m, t) || t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
      ++w.badTriangles;
      note("a triangle names a missing or repeated vertex");
    }
  }
  const auto edges = directedEdges(m);
  std::set<std::pair<int32_t, int32_t>> undirected;
  for (const auto& [edge, count] : edges)
    undirected.insert({std::min(edge.first, edge.second), std::max(edge.first, edge.second)});
  for (const auto& [a, b] : undirected) {
    const auto forward = edges.find({a, b});
    const auto backward = edges.find({b, a});
    const int32_t f = forward == edges.end() ? 0 : forward->second;
    const int32_t r = backward == edges.end() ? 0 : backward->second;
    const std::string name = "edge " + std::to_string(a) + "-" + std::to_string(b);
    if (f + r == 1) {
      ++w.boundaryEdges;
      note(name + " is used once");
    } else if (f + r > 2) {
      ++w.overusedEdges;
      note(name + " is used " + std::to_string(f + r) + " times");
    } else if (f != 1 || r != 1) {
      ++w.sameDirectionEdges;
      note(name + " is used twice the same way round");
    }
  }
  // Vertices sorted by x, so that each edge meets only those in its x range.
  std::vector<int32_t> byX;
  for (const auto& t : m.triangles)
    if (validTriangle(m, t)) byX.insert(byX.end(), t.begin(), t.end());
  std::sort(byX.begin(), byX.end());
  byX.erase(std::unique(byX.begin(), byX.end()), byX.end());
  std::sort(byX.begin(), byX.end(), [&m](int32_t i, int32_t j) {
    return m.vertices[size_t(i)].x < m.vertices[size_t(j)].x;
  });
  for (const auto& [a, b] : undirected) {
    const KvGePoint3d& p = m.vertices[size_t(a)];
    const KvGePoint3d& q = m.vertices[size_t(b)];
    const Vec d = sub(q, p);
    const double len2 = dot(d, d);
    if (!(len2 > 0.0)) continue;
    const double lo = std::min(p.x, q.x) - tol, hi = std::max(p.x, q.x) + tol;
    auto it = std::lower_bound(byX.begin(), byX.end(), lo,
                               [&m](int32_t i, double x) { return m.vertices[size_t(i)].x < x; });
    for (; it != byX.end() && m.vertices[size_t(*it)].x <= hi; ++it) {
      if (*it == a || *it == b) continue;
      const Vec e = sub(m.vertices[size_t(*it)], p);
      const double s = dot(e, d) / len2;
      const double len = std::sqrt(len2);
      if (s * len <= tol || (1.0 - s) * len <= tol) continue;
      const double off = norm(cross(e, d)) / len;
      if (off <= tol) {
        ++w.tJunctions;
        note("vertex " + std::to_string(*it) + " lies inside edge " + std::to_string(a) + "-" +
             std::to_string(b));
      }
    }
  }
  return w;
}

// V - E + F over the vertices the triangles use: 2 for a closed mesh of a sphere's topology, 0
// for a torus, 1 for a disc.
inline int32_t eulerCharacteristic(const Mesh& m) {
  std::set<int32_t> used;
  std::set<std::pair<int32_t, int32_t>> edges;
  int32_t faces = 0;
  for (const auto& t : m.triangles) {
    if (!validTriangle(m, t)) continue;
    ++faces;
    for (int k = 0; k < 3; ++k) {
      const int32_t a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
      used.insert(a);
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  }
  return int32_t(used.size()) - int32_t(edges.size()) + faces;
}

struct ChordalError {
  // The largest distance of a triangle's centroid, and of an edge's midpoint, from the surface.
  double centroid = 0.0;
  double midpoint = 0.0;
  double worst() const { return std::max(centroid, midpoint); }
};

// Distances from the surface as the closest-point function gives its points.
inline ChordalError chordalError(const Mesh& m,
                                 const std::function<KvGePoint3d(const KvGePoint3d&)>& closest) {
  ChordalError e;
  for (const auto& t : m.triangles) {
    if (!validTriangle(m, t)) continue;
    const KvGePoint3d& a = m.vertices[size_t(t[0])];
    const KvGePoint3d& b = m.vertices[size_t(t[1])];
    const KvGePoint3d& c = m.vertices[size_t(t[2])];
    const KvGePoint3d centre((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
    e.centroid = std::max(e.centroid, centre.distanceTo(closest(centre)));
    const KvGePoint3d* corner[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
      const KvGePoint3d& p = *corner[k];
      const KvGePoint3d& q = *corner[(k + 1) % 3];
      const KvGePoint3d mid((p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2);
      e.midpoint = std::max(e.midpoint, mid.distanceTo(closest(mid)));
    }
  }
  return e;
}

// Indices of the triangles that name a missing or repeated vertex, have a corner that is no
// finite point, or whose area is at most areaTol or beyond the doubles.
inline std::vector<int32_t> degenerateTriangles(const Mesh& m, double areaTol) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < m.triangles.size(); ++i) {
    const auto& t = m.triangles[i];
    bool bad = !validTriangle(m, t) || t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
    if (!bad) {
      for (int32_t k : t) {
        const KvGePoint3d& p = m.vertices[size_t(k)];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) bad = true;
      }
    }
    if (!bad) {
      const double a = 0.5 * norm(doubleVectorArea(m, t));
      bad = !(a > areaTol) || !std::isfinite(a);
    }
    if (bad) out.push_back(int32_t(i));
  }
  return out;
}

// Triangles whose winding normal points against the mean of their vertex normals (none without
// normals): the orientation of the triangles and of the normals disagree there.
inline int32_t normalsAgainstWinding(const Mesh& m) {
  if (m.normals.size() != m.vertices.size()) return 0;
  int32_t against = 0;
  for (const auto& t : m.triangles) {
    if (!validTriangle(m, t)) continue;
    Vec mean{0, 0, 0};
    for (int32_t k : t) {
      const KvGeVector3d& n = m.normals[size_t(k)];
      mean = {mean[0] + n.x, mean[1] + n.y, mean[2] + n.z};
    }
    if (dot(mean, doubleVectorArea(m, t)) < 0.0) ++against;
  }
  return against;
}

// The nodes and weights of Gauss-Legendre quadrature of order n on [-1, 1], by Newton's method
// on the Legendre polynomial from the Chebyshev guesses.
inline void gaussLegendre(int32_t n, std::vector<double>& nodes, std::vector<double>& weights) {
  nodes.assign(size_t(n), 0.0);
  weights.assign(size_t(n), 0.0);
  for (int32_t i = 0; i < n; ++i) {
    double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
    double dp = 1.0;
    for (int iter = 0; iter < 100; ++iter) {
      double p0 = 1.0, p1 = x;
      for (int32_t k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / dp;
      x -= step;
      if (std::fabs(step) < 1e-15) break;
    }
    nodes[size_t(i)] = x;
    weights[size_t(i)] = 2.0 / ((1.0 - x * x) * dp * dp);
  }
}

// A rectangle of a parameter domain; a trimmed domain is a union of disjoint ones.
struct UvRect {
  double u0, u1, v0, v1;
};

// The first derivatives of a parametric surface at (u, v).
using SurfaceDerivatives = std::function<void(double u, double v, Vec& su, Vec& sv)>;

// The integral of |Su x Sv| over the rectangles: each split into cells x cells parts, each
// part integrated by the order x order Gauss-Legendre product rule.
inline double patchArea(const SurfaceDerivatives& derivatives, const std::vector<UvRect>& domain,
                        int32_t cells = 8, int32_t order = 8) {
  std::vector<double> x, w;
  gaussLegendre(order, x, w);
  double sum = 0.0;
  for (const UvRect& r : domain) {
    const double du = (r.u1 - r.u0) / cells, dv = (r.v1 - r.v0) / cells;
    for (int32_t i = 0; i < cells; ++i)
      for (int32_t j = 0; j < cells; ++j)
        for (size_t a = 0; a < x.size(); ++a)
          for (size_t b = 0; b < x.size(); ++b) {
            const double u = r.u0 + du * (i + 0.5 * (x[a] + 1.0));
            const double v = r.v0 + dv * (j + 0.5 * (x[b] + 1.0));
            Vec su, sv;
            derivatives(u, v, su, sv);
            sum += w[a] * w[b] * norm(cross(su, sv)) * 0.25 * du * dv;
          }
  }
  return sum;
}

// The derivatives of a geometry surface, for patchArea.
inline SurfaceDerivatives derivativesOf(const KvGeSurface& surface) {
  return [&surface](double u, double v, Vec& su, Vec& sv) {
    KvArray<KvGeVector3d> d;
    KvGeVector3d normal;
    surface.evalPoint(KvGePoint2d(u, v), 1, d, normal);
    su = {d[0].x, d[0].y, d[0].z};
    sv = {d[1].x, d[1].y, d[1].z};
  };
}

}  // namespace wrmeshcheck

#endif  // WR_MESH_CHECKS_H
