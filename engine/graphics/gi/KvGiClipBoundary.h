// A clip boundary that a drawable pushes on the geometry: a polygon in a plane of its own, with
// optional front and back clipping planes along the plane's normal. The graphics system clips
// everything drawn until the boundary is popped.
#ifndef KV_GI_CLIP_BOUNDARY_H
#define KV_GI_CLIP_BOUNDARY_H

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGiClipBoundary {
 public:
  // The plane of the boundary.
  KvGeVector3d normal;
  KvGePoint3d origin;
  // In clip space: two points are the opposite corners of an axis-aligned rectangle, three or
  // more a closed polygon.
  KvArray<KvGePoint2d> points;
  // From the world of the block reference at clip time into clip space.
  KvGeMatrix3d clipSpaceTransform;
  // From the model space of the block into the reference's world at clip time: the inverse of
  // the reference's transform when the clip was made.
  KvGeMatrix3d inverseBlockTransform;
  // Along the normal in clip space; used only while the matching flag is on.
  double frontClipZ = 0.0;
  double backClipZ = 0.0;
  bool clipFront = false;
  bool clipBack = false;
  // Whether the boundary itself is drawn as a frame.
  bool drawBoundary = false;
};

#endif  // KV_GI_CLIP_BOUNDARY_H
