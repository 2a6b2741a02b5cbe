#ifndef KV_MD_INNER_POINT_GENERATOR_H
#define KV_MD_INNER_POINT_GENERATOR_H

// Where a point lies against the volume a closed set of faces bounds, and a point strictly
// inside it, by ray casting: segments from the point in pseudo-random directions (a generator
// seeded with 1 on every query, so answers repeat) are cut with every face whose box the ray's
// line meets, and the crossings vote. The faces are borrowed and must outlive the generator.

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvMdFace;
class KvMdTopology;

class KvMdInnerPointGenerator {
 public:
  // Rays rejected (a face cut along a stretch, through an edge, or an intersection that failed)
  // before the query gives up with eGeneralModelingFailure: drawing forever on a degenerate
  // face set would never end.
  static constexpr int32_t kMaxRejectedRays = 64;
  // Cell centres the inner point search classifies at most: eight sub-cells a level over 20
  // levels would never end for a set without an inside.
  static constexpr int32_t kMaxInnerPointCells = 4096;

  // Faces united into the box; a second call replaces the faces and grows the box.
  void setFaces(const KvArray<KvMdFace*>& faces);
  // The child faces of a shell, or the faces of every shell of a complex, in order.
  void setFaces(const KvMdTopology* shellOrComplex);

  // 0 inside, 1 outside, 2 within the equal-point tolerance of a face.
  int32_t classifyPoint(const KvGePoint3d& point) const;
  // The first centre inside in a depth-first octree search of the box, 20 levels deep and at
  // most kMaxInnerPointCells cells; eInvalidIndex when none is.
  KvGePoint3d innerPoint() const;

  KvGeTolerance tolerance{1e-9, 1e-9};
  double rayLength = 1e300;
  KvArray<KvMdFace*> faces;
  KvGeExtents3d box;
};

#endif  // KV_MD_INNER_POINT_GENERATOR_H
