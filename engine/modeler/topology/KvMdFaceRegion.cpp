#include "KvMdFaceRegion.h"

#include "KvError.h"
#include "KvGeAnalyticalUtils.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents2d.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvMdFaceRegionHook.h"
#include "KvMdTopology.h"

namespace {

const KvMdLoop* handleLoop(const KvGeLoopHandle& handle) {
  const auto* element = static_cast<const KvMdTopology*>(handle.object);
  if (!element || element->type() != kMdLoop) throw KvError(eNullPtr, "loop pointer is null");
  return static_cast<const KvMdLoop*>(element);
}

const KvMdCoedge* handleCoedge(const KvGeLoopHandle& handle, int32_t index) {
  const KvMdCoedge* coedge = handleLoop(handle)->coedges.checkedAt(index);
  if (!coedge) throw KvError(eNullPtr, "coedge pointer is null");
  return coedge;
}

const KvMdEdge* coedgeEdge(const KvMdCoedge* coedge) {
  if (!coedge->edge) throw KvError(eNullPtr, "edge pointer is null");
  return coedge->edge;
}

KvGeRange rangeOf(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

}  // namespace

KvMdFaceRegion::KvMdFaceRegion(const KvMdFace* regionFace) : face(regionFace) {
  if (!face || !face->surface) return;
  for (int32_t direction = 0; direction < 2; ++direction) {
    double value = 0.0;
    if (kvgeIsSurfacePeriodic(direction == 0, face->surface, 1e-10, &value) && value > 0.0)
      periods[direction] = value;
  }
}

const KvGeSurface* KvMdFaceRegion::getSurface(int32_t& loopCount) const {
  loopCount = face->loops.length();
  return face->surface;
}

KvGeLoopHandle KvMdFaceRegion::getLoop(int32_t index) const {
  const KvMdTopology* loop = face->loops.checkedAt(index);
  return {loop, index};
}

void KvMdFaceRegion::getLoopProps(const KvGeLoopHandle& loop, bool& reversed,
                                  int32_t& edgeCount) const {
  const KvMdLoop* l = handleLoop(loop);
  // The cached answer is the face's own; computing it changes nothing the region reads.
  reversed = const_cast<KvMdFace*>(face)->isUvOrientationReversed();
  edgeCount = l->coedges.length();
}

void KvMdFaceRegion::getCurveProps2d(const KvGeLoopHandle& loop, int32_t edge,
                                     const KvGeCurve2d*& curve, KvGeRange& range, bool& reversed,
                                     KvGeVector2d& displacement) const {
  const KvMdCoedge* coedge = handleCoedge(loop, edge);
  curve = coedge->curve2d;
  range = rangeOf(coedge->domain);
  reversed = coedge->reversed;
  displacement = KvGeVector2d(coedge->periodShiftU ? coedge->periodShiftU * periods[0] : 0.0,
                              coedge->periodShiftV ? coedge->periodShiftV * periods[1] : 0.0);
}

void KvMdFaceRegion::getCurveProps3d(const KvGeLoopHandle& loop, int32_t edge,
                                     const KvGeCurve3d*& curve, KvGeRange& range, bool& reversed,
                                     double* tolerance) const {
  const KvMdCoedge* coedge = handleCoedge(loop, edge);
  const KvMdEdge* e = coedgeEdge(coedge);
  double deviation = 0.0;
  e->curveForTolerance(0.0, curve, deviation);
  range = rangeOf(e->domain);
  reversed = e->reversed != coedge->isSecondInCopair();
  if (tolerance) *tolerance = deviation;
}

void KvMdFaceRegion::getVertexProps(const KvGeLoopHandle& loop, int32_t vertex,
                                    KvGePoint3d& point, double* tolerance) const {
  const KvMdLoop* l = handleLoop(loop);
  const KvMdCoedge* coedge = handleCoedge(loop, vertex == l->coedges.length() ? 0 : vertex);
  const KvMdEdge* e = coedgeEdge(coedge);
  const KvMdVertex* v = coedge->isSecondInCopair() ? e->end : e->start;
  if (!v) throw KvError(eNullPtr, "vertex pointer is null");
  point = v->point;
  if (tolerance) *tolerance = v->tolerance == -1.0 ? 0.0 : v->tolerance;
}

bool KvMdFaceRegion::isSeamless() const { return face->seamless; }

void KvMdFaceRegion::getParamExtents(KvGeExtents2d& extents) const {
  extents = KvGeExtents2d();
  if (!face->seamless && face->loops.isEmpty())
    throw KvError(eGeneralModelingFailure, "Face with no loops");
  const int32_t count = face->seamless ? face->loops.length() : 1;
  for (int32_t i = 0; i < count; ++i) {
    const KvMdLoop* l = face->loops[i];
    if (!l) continue;
    const KvGeExtents2d box = l->getUvBox();
    if (!box.isValidExtents()) continue;
    extents.include(box.minPoint);
    extents.include(box.maxPoint);
  }
}

void KvMdFaceRegion::getEdgeExtents(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const {
  extents = KvGeExtents3d();
  for (const KvMdLoop* l : face->loops) {
    if (!l) continue;
    const KvGeExtents3d box = l->getExtents(transform);
    if (box.isValidExtents()) extents.includeExtents(box);
  }
}

void KvMdFaceRegion::getUvBox(KvGeUvBox& box, KvGeUvBox* tightBox) const {
  if (tightBox) {
    KvGeAnalyticalUtils::getUvBox(box, *this, tightBox);
    return;
  }
  box = const_cast<KvMdFace*>(face)->getUvBox();
}

void KvMdFaceRegion::getExtents3d(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const {
  extents = face->getExtents(transform);
}

void KvMdFaceRegion::adjustDisplacements(const KvGeTolerance&) {
  // The region reads the face live, so assembling the face updates what the region answers.
  kvmdAssembleFaceRegion(const_cast<KvMdFace*>(face));
}

bool kvmdFaceWrapsClosedDirection(const KvMdFace* face) {
  return face && face->seamless && face->surface &&
         (face->surface->isClosedInU() || face->surface->isClosedInV());
}

namespace {

// The copy answers as its parameter extents the box the kernel finds for it in model space, which
// spans the closed direction's period and reaches the poles the face covers: searches that start
// from the extents (a ray's crossings) would otherwise look only along the open loops' curves.
class ModelSpaceFaceRegion : public KvGeRegion {
 public:
  explicit ModelSpaceFaceRegion(const KvMdFace* face) {
    setFrom(KvMdFaceRegion(face), false);
    enablePointInRegion3d(true);
    KvGeRegionInterface::getParamExtents(extents_);
    if (!extents_.isValidExtents()) return;
    KvGeUvBox box;
    KvGeAnalyticalUtils::getUvBox(box, *this, nullptr);
    if (!box.u.isBounded() || !box.v.isBounded()) return;
    extents_.include(KvGePoint2d(box.u.lowerBound, box.v.lowerBound));
    extents_.include(KvGePoint2d(box.u.upperBound, box.v.upperBound));
  }

  void getParamExtents(KvGeExtents2d& extents) const override { extents = extents_; }

 private:
  KvGeExtents2d extents_;
};

}  // namespace

std::unique_ptr<KvGeRegion> kvmdModelSpaceRegion(const KvMdFace* face) {
  if (!kvmdFaceWrapsClosedDirection(face)) return nullptr;
  // The copy takes the coedges' period shifts as they stand: bring them up to date first.
  kvmdAssembleFaceRegion(const_cast<KvMdFace*>(face));
  return std::make_unique<ModelSpaceFaceRegion>(face);
}
