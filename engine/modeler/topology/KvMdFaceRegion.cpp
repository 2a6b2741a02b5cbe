#include "KvMdFaceRegion.h"

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeSurface.h"
#include "KvMdTopology.h"

namespace {

const KvMdLoop* regionLoop(const KvMdFace* face, const KvGeLoopHandle& handle) {
  if (handle.object != face || handle.index < 0 || handle.index >= face->loops.length())
    throw KvError_InvalidIndex();
  const KvMdLoop* loop = face->loops[handle.index];
  if (!loop) throw KvError(eNullPtr, "NULL loop");
  return loop;
}

const KvMdCoedge* regionCoedge(const KvMdFace* face, const KvGeLoopHandle& handle, int32_t index) {
  const KvMdLoop* loop = regionLoop(face, handle);
  const KvMdCoedge* coedge = loop->coedges.checkedAt(index);
  if (!coedge) throw KvError(eNullPtr, "coedge is NULL");
  return coedge;
}

KvGeRange rangeOf(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

}  // namespace

const KvGeSurface* KvMdFaceRegion::getSurface(int32_t& loopCount) const {
  loopCount = face_->loops.length();
  return face_->surface;
}

KvGeLoopHandle KvMdFaceRegion::getLoop(int32_t index) const {
  if (index < 0 || index >= face_->loops.length()) throw KvError_InvalidIndex();
  return {face_, index};
}

void KvMdFaceRegion::getLoopProps(const KvGeLoopHandle& loop, bool& reversed,
                                  int32_t& edgeCount) const {
  // The orientation of every loop: loops run counter-clockwise around the face's normal, which
  // in the parameter plane is clockwise on a left-handed surface.
  reversed = face_->reversed != (face_->surface && face_->surface->isLeftHanded());
  edgeCount = regionLoop(face_, loop)->coedges.length();
}

void KvMdFaceRegion::getCurveProps2d(const KvGeLoopHandle& loop, int32_t edge,
                                     const KvGeCurve2d*& curve, KvGeRange& range, bool& reversed,
                                     KvGeVector2d& displacement) const {
  const KvMdCoedge* coedge = regionCoedge(face_, loop, edge);
  curve = coedge->curve2d;
  range = rangeOf(coedge->domain);
  reversed = coedge->reversed;
  displacement = coedge->uvShift();
}

void KvMdFaceRegion::getCurveProps3d(const KvGeLoopHandle& loop, int32_t edge,
                                     const KvGeCurve3d*& curve, KvGeRange& range, bool& reversed,
                                     double* tolerance) const {
  const KvMdCoedge* coedge = regionCoedge(face_, loop, edge);
  const KvMdEdge* e = coedge->edge;
  curve = nullptr;
  double deviation = 0.0;
  if (e) e->curveForTolerance(0.0, curve, deviation);
  range = e ? rangeOf(e->domain) : KvGeRange{1e100, -1e100};
  reversed = e ? coedge->runsAgainstCurve3d() : false;
  if (tolerance) *tolerance = deviation;
}

void KvMdFaceRegion::adjustDisplacements(const KvGeTolerance&) {}
