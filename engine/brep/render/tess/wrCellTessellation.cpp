#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "KvGeExtents2d.h"
#include "wrLoopTriangulation.h"
#include "wrParamGrid.h"

namespace {

double pointLoopArea(const KvArray<KvGePoint2d>& loop) {
  const int32_t n = loop.length();
  double twice = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d& a = loop[i];
    const KvGePoint2d& b = loop[i + 1 == n ? 0 : i + 1];
    twice += a.x * b.y - a.y * b.x;
  }
  return 0.5 * twice;
}

wrLoopVertex cornerRecord(const KvArray<KvGePoint2d>& points, int32_t index) {
  wrLoopVertex vertex;
  const KvGePoint2d& p = points.checkedAt(index);
  vertex.u = p.x;
  vertex.v = p.y;
  vertex.sourceId = 0;
  vertex.vertexIndex = index;
  return vertex;
}

// Puts the leaf's T-junction points into the edges of its polygons they lie on, in order along
// each edge; a point at an edge's end gives that vertex its index instead.
void insertTJunctionPoints(KvArray<KvArray<wrLoopVertex>>& polygons,
                           const KvArray<wrLoopVertex>& tJunctions) {
  const double tol = kvgeDefaultTolerance.equalPoint;
  struct Hit {
    double t;
    wrLoopVertex point;
  };
  std::vector<Hit> hits;
  for (int32_t p = 0; p < polygons.length(); ++p) {
    KvArray<wrLoopVertex>& polygon = polygons.writableAt(p);
    // Every pass either steps over an edge or over the points it inserted there, so the walk
    // ends after the polygon's own edges.
    for (int32_t k = 0; k < polygon.length();) {
      const int32_t n = polygon.length();
      const int32_t next = k + 1 == n ? 0 : k + 1;
      const wrLoopVertex a = polygon[k], b = polygon[next];
      const double du = b.u - a.u, dv = b.v - a.v;
      const double length2 = du * du + dv * dv;
      hits.clear();
      for (int32_t j = 0; j < tJunctions.length(); ++j) {
        const wrLoopVertex& t = tJunctions[j];
        double s = length2 > 0.0 ? ((t.u - a.u) * du + (t.v - a.v) * dv) / length2 : 0.0;
        const double clamped = std::clamp(s, 0.0, 1.0);
        const double offU = a.u + clamped * du - t.u, offV = a.v + clamped * dv - t.v;
        if (!(std::hypot(offU, offV) <= tol)) continue;
        if (std::fabs(s) <= 1e-10) {
          if (t.vertexIndex >= 0) polygon.writableAt(k).vertexIndex = t.vertexIndex;
        } else if (std::fabs(s - 1.0) <= 1e-10) {
          if (t.vertexIndex >= 0) polygon.writableAt(next).vertexIndex = t.vertexIndex;
        } else {
          hits.push_back({s, t});
        }
      }
      std::stable_sort(hits.begin(), hits.end(),
                       [](const Hit& x, const Hit& y) { return x.t < y.t; });
      for (size_t h = 0; h < hits.size(); ++h)
        polygon.insertAtIndex(k + 1 + int32_t(h), hits[h].point);
      k += 1 + int32_t(hits.size());
    }
  }
}

}  // namespace

bool wrParamGrid::tessellate(KvArray<int32_t>& faces, KvArray<wrLoopVertex>& vertices,
                             const KvArray<KvArray<KvGePoint2d>>& faceLoops,
                             const KvGeExtents2d* loopExtents) const {
  faces.clear();
  vertices.clear();
  for (int32_t i = 0; i < points.length(); ++i)
    vertices.append(cornerRecord(points, i));
  KvArray<double> areas;
  for (int32_t i = 0; i < faceLoops.length(); ++i)
    areas.append(pointLoopArea(faceLoops[i]));
  // Made for the first leaf that needs it: a face whose leaves are all crossed never does.
  std::optional<wrLoopSetClassifier> faceInside;

  bool result = true;
  for (int32_t c = 0; c < cells.length(); ++c) {
    const wrGridCell& cell = cells[c];
    if (!cell.isLeaf()) continue;
    KvArray<KvArray<wrLoopVertex>> polygons;
    bool wholeLeaf = cell.segments.isEmpty();
    if (!wholeLeaf) {
      const bool closed = cell.closePolygons(polygons, nullptr);
      wholeLeaf = closed && polygons.isEmpty();
    }
    if (wholeLeaf) {
      bool inside = true;
      if (!faceLoops.isEmpty()) {
        const KvGePoint2d centre((cell.uMin + cell.uMax) / 2.0, (cell.vMin + cell.vMax) / 2.0);
        if (loopExtents && !(centre.x >= loopExtents->minPoint.x - 1e-10 &&
                             centre.x <= loopExtents->maxPoint.x + 1e-10 &&
                             centre.y >= loopExtents->minPoint.y - 1e-10 &&
                             centre.y <= loopExtents->maxPoint.y + 1e-10))
          inside = false;
        else {
          if (!faceInside) faceInside.emplace(faceLoops, kvgeDefaultTolerance.equalPoint, areas);
          inside = faceInside->contains(centre);
        }
      }
      if (!inside) continue;
      if (cell.tJunctions.isEmpty()) {
        for (const int32_t index : {3, cell.corner0, cell.corner1, cell.corner2, 3, cell.corner0,
                                    cell.corner2, cell.corner3})
          faces.append(index);
        continue;
      }
      KvArray<wrLoopVertex> outline;
      for (const int32_t corner : {cell.corner0, cell.corner1, cell.corner2, cell.corner3})
        outline.append(cornerRecord(points, corner));
      polygons.append(outline);
    }
    insertTJunctionPoints(polygons, cell.tJunctions);
    if (!wrTriangulateLoops(faces, vertices, polygons, true)) result = false;
  }
  return result;
}
