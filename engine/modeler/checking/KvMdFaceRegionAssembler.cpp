#include "KvMdFaceRegionAssembler.h"

#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvMdCoedgePeriodShifts.h"
#include "KvMdFaceRegionHook.h"
#include "KvMdTopology.h"
#include "KvTimelineTracer.h"

namespace {

void assembleThroughHandle(KvMdFace* face) { KvMdFaceRegionAssembler(face).assembleFaceRegion(); }

}  // namespace

bool KvMdFaceRegionAssembler::isAttachedToBody() const {
  return face_ && face_->isAttachedToBody();
}

void KvMdFaceRegionAssembler::assembleFaceRegion() {
  if (!face_) throw KvError(eNullPtr, "face is null");
  if (face_->regionAssembled) return;
  TimelineScope scope("assembleFaceRegion");
  KvMdPeriodShiftSolver solver;
  kvmdUpdateCoedgePeriodShifts(face_, solver);
  face_->regionAssembled = true;
}

KvGeExtents2d KvMdFaceRegionAssembler::computeBox() {
  assembleFaceRegion();
  KvGeExtents2d box;
  if (!face_->seamless && face_->loops.isEmpty())
    throw KvError(eGeneralModelingFailure, "Face with no loops");
  const int32_t count = face_->seamless ? face_->loops.length() : 1;
  for (int32_t i = 0; i < count; ++i) {
    const KvMdLoop* loop = face_->loops[i];
    if (!loop) continue;
    const KvGeExtents2d one = loop->getUvBox();
    if (!one.isValidExtents()) continue;
    box.include(one.minPoint);
    box.include(one.maxPoint);
  }
  return box;
}

void KvMdFaceRegionAssembler::invalidate(uint32_t flags) {
  if (!face_) return;
  if (flags & kMdFaceCacheRegion) face_->regionAssembled = false;
  if (flags & kMdFaceCacheExtents) face_->extents = KvGeExtents3d();
  if (flags & kMdFaceCacheUvBox) {
    face_->uvBox.u = KvGeParamInterval();
    face_->uvBox.v = KvGeParamInterval();
  }
  if (flags & kMdFaceCacheOrientation) face_->orientationCache = -1;
  const uint32_t edgeFlags =
      flags & (kMdFaceCacheEdgeExtents | kMdFaceCacheEdgeCurve | kMdFaceCacheVertexTolerance);
  if (edgeFlags == 0) return;
  for (KvMdEdge* edge : face_->collectEdges())
    if (edge) edge->invalidate(edgeFlags);
}

bool KvMdVertexCacheHandle::isAttachedToBody() const {
  return vertex_ && vertex_->isAttachedToBody();
}

bool KvMdVertexCacheHandle::hasTolerance() const { return vertex_ && vertex_->hasTolerance(); }

bool KvMdVertexCacheHandle::getTolerance(double& tolerance) const {
  tolerance = 0.0;
  return vertex_ && vertex_->getTolerance(tolerance);
}

void KvMdVertexCacheHandle::invalidate(uint32_t flags) {
  if (vertex_) vertex_->invalidate(flags);
}

void kvmdInstallFaceRegionAssembler() { kvmdSetFaceAssembleFunction(&assembleThroughHandle); }
