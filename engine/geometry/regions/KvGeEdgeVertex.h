#ifndef KV_GE_EDGE_VERTEX_H
#define KV_GE_EDGE_VERTEX_H

// The vertices of a modelled body as its refiner keeps them: the point, its (u, v) on every
// surface around it and whether it lies on all of them (exact) or within a tolerance. The
// refinement moves a vertex onto its surfaces; an edge end that misses its vertex widens the
// vertex tolerance.

#include <cstdint>
#include <vector>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGeSurface;
struct KvGeEdgeCurveData;

struct KvGeVertexSurfaceParam {
  const KvGeSurface* surface = nullptr;  // not owned
  bool valid = false;                    // uv is known
  KvGePoint2d uv;
};

struct KvGeEdgeVertexData {
  enum Mode : int32_t { kNotClassified = 0, kExact = 1, kTolerant = 2 };

  KvGePoint3d point;
  std::vector<KvGeVertexSurfaceParam> surfaceParams;
  int32_t mode = kNotClassified;
  // -1.0 while not classified, 0 when exact.
  double tolerance = -1.0;

  void init();
  void setPoint(const KvGePoint3d& p) { point = p; }
  void setClassification(int32_t newMode, double newTolerance) {
    mode = newMode;
    tolerance = newTolerance;
  }
  // The index of the new entry.
  int32_t addSurfaceParam(const KvGeVertexSurfaceParam& entry);
  // The (u, v) of the first valid entry of that surface; false when there is none.
  bool findSurfaceParam(const KvGeSurface* surface, KvGePoint2d& uv) const;
};

// Classifies the vertex, possibly moving its point and its (u, v) values onto the surfaces. A
// point, a (u, v) or a base tolerance that is not usable raises KvError eInvalidInput first.
void kvgeRefineEdgeVertex(KvGeEdgeVertexData& vertex, double base);

// Makes the vertex tolerance cover the record's end (0 start, 1 end).
void kvgeWidenVertexTolerance(KvGeEdgeVertexData& vertex, const KvGeEdgeCurveData& record,
                              int32_t end);

// The point on three surfaces nearest their given (u, v): Newton on the six parameters from
// them. False when the iteration fails or the first surface's point ends farther than limit from
// start; else uvOut and pointOut (the average of the three surface points).
bool kvgeSolvePointOnThreeSurfaces(const KvGePoint3d& start, const KvGeVertexSurfaceParam entries[3],
                                   double limit, KvGePoint2d uvOut[3], KvGePoint3d& pointOut);

#endif  // KV_GE_EDGE_VERTEX_H
