#ifndef KV_MD_FACE_REGION_ASSEMBLER_H
#define KV_MD_FACE_REGION_ASSEMBLER_H

// The caches a face keeps of its loops and surface: the coedges' period shifts (current while
// the face's regionAssembled flag is set), its 3D extents, its parameter box and its orientation
// answer. A handle on one face, owning nothing; build it on the stack where it is needed.

#include <cstdint>

#include "KvGeExtents2d.h"

class KvMdFace;
class KvMdVertex;

// Cache bits of invalidate; they combine.
inline constexpr uint32_t kMdFaceCacheEdgeExtents = 0x1;
inline constexpr uint32_t kMdFaceCacheEdgeCurve = 0x2;
inline constexpr uint32_t kMdFaceCacheExtents = 0x10;
inline constexpr uint32_t kMdFaceCacheRegion = 0x20;
inline constexpr uint32_t kMdFaceCacheUvBox = 0x40;
inline constexpr uint32_t kMdFaceCacheOrientation = 0x80;
inline constexpr uint32_t kMdFaceCacheVertexTolerance = 0x1000;

class KvMdFaceRegionAssembler {
 public:
  explicit KvMdFaceRegionAssembler(KvMdFace* face) : face_(face) {}

  bool isAttachedToBody() const;
  // Once until invalidated with 0x20; later calls are a flag test. Errors of the shift
  // computation pass through and leave the flag cleared.
  void assembleFaceRegion();
  // Assembles first. A seamless face: every loop's box; otherwise the outer loop's alone.
  // eGeneralModelingFailure "Face with no loops" for a face neither seamless nor with loops.
  KvGeExtents2d computeBox();
  // 0x20 region, 0x10 extents, 0x40 parameter box, 0x80 orientation, in that order; then 0x1,
  // 0x2 and 0x1000 to every distinct edge of the face, in the order of its edge collector.
  void invalidate(uint32_t flags);

  KvMdFace* face() const { return face_; }

 private:
  KvMdFace* face_;
};

// The same kind of handle on a vertex and its tolerance cache.
class KvMdVertexCacheHandle {
 public:
  explicit KvMdVertexCacheHandle(KvMdVertex* vertex) : vertex_(vertex) {}
  bool isAttachedToBody() const;
  bool hasTolerance() const;
  bool getTolerance(double& tolerance) const;
  void invalidate(uint32_t flags);

 private:
  KvMdVertex* vertex_;
};

// Lets the topology's face regions and bodies assemble faces through this library (see
// KvMdFaceRegionHook.h). Idempotent; call it once before modelling starts.
void kvmdInstallFaceRegionAssembler();

#endif  // KV_MD_FACE_REGION_ASSEMBLER_H
