// The arithmetic of texture mapping: a vertex carried into the mapper's space (and its normal
// where the projection needs one) gives a texture coordinate (u, v); the walkers map every vertex
// of one primitive and decide how cylinders and spheres cross their seam and what the vertices on
// the axis or at the poles take.
#ifndef KV_GI_TEXTURE_PROJECTION_H
#define KV_GI_TEXTURE_PROJECTION_H

#include <cstdint>

#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGiMappingIterator;

// One mapping call's view of its entry: the slot of the projection and the three matrices.
struct KvGiProjectionContext {
  int32_t slot = 0;
  const KvGeMatrix3d& pointMatrix;
  const KvGeMatrix3d& normalMatrix;
  const KvGeMatrix3d& coordinateMatrix;
};

namespace KvGiTextureProjection {

enum Slot : int32_t {
  kPlanar = 0,
  kBox = 1,
  kCylinderCapped = 2,
  kSphere = 3,
  kNormalAligned = 4,
  kNormalAlignedFaceNormals = 5,
  kArcCylinder = 6,
  kArcCylinderCapped = 7,
  kArcSphere = 8,
};

// What the entry installs for a slot: per-vertex normals are left out, no normal at all is
// installed, each face is mapped by itself.
enum Flags : uint32_t { kFaceNormalsOnly = 0x1, kNoNormals = 0x2, kPerFace = 0x4 };

// The slot of a mapper's projection code (1 planar, 2 box, 3 cylinder, 4 sphere, 50 to 54 the
// normal-aligned and arc-length kinds); every other code maps as a box.
int32_t slotOf(int32_t projection);
uint32_t slotFlags(int32_t slot);

// u from 0 on the positive x axis counter-clockwise to 1, v = z; on the axis (within the
// tolerance) u = 0.5 and onAxis is set.
KvGePoint2d cylinderCoordinates(const KvGePoint3d& p, double tolerance, bool& onAxis);
// u as the cylinder's, v from 0 at the -z pole to 1 at the +z pole.
KvGePoint2d sphereCoordinates(const KvGePoint3d& p, double tolerance, bool& onAxis);

// The per-vertex function of a slot, before the coordinate matrix; n may be null for the slots
// that take no normal.
KvGePoint2d projectVertex(int32_t slot, const KvGePoint3d& p, const KvGeVector3d* n);

// Each returns the iterator's final isDone.
bool walkGeneric(const KvGiProjectionContext& context, KvGiMappingIterator& it);
bool walkCylinder(const KvGiProjectionContext& context, KvGiMappingIterator& it);
bool walkSeamed(const KvGiProjectionContext& context, KvGiMappingIterator& it, bool isCylinder);
// The walker of the context's slot.
bool walk(const KvGiProjectionContext& context, KvGiMappingIterator& it);

}  // namespace KvGiTextureProjection

// The unit normal of a polygon, clockwise: its users negate it to get the right-hand normal of
// (P1 - P0) x (P2 - P0). Concave polygons are summed fan triangle by fan triangle.
KvGeVector3d kvgiPolygonNormal(int32_t count, const KvGePoint3d* points);
// The same over the iterator's positions from its current one.
KvGeVector3d kvgiIteratorPolygonNormal(KvGiMappingIterator& it, int32_t count);

#endif  // KV_GI_TEXTURE_PROJECTION_H
