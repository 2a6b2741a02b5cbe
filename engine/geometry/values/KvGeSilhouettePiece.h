#ifndef KV_GE_SILHOUETTE_PIECE_H
#define KV_GE_SILHOUETTE_PIECE_H

#include "KvGeParamInterval.h"

class KvGeCurve2d;
class KvGeCurve3d;

// One piece of a silhouette: a 3D curve on the surface with its range and the curve's image in
// the surface's parameters with its range. It does not own its curves: the silhouette builder
// does until they are detached, a replay operator when it was given them.
struct KvGeSilhouettePiece {
  KvGeCurve3d* curve3d = nullptr;
  KvGeRange range3d{1e100, -1e100};
  KvGeCurve2d* curve2d = nullptr;
  KvGeRange range2d{1e100, -1e100};
};

#endif  // KV_GE_SILHOUETTE_PIECE_H
