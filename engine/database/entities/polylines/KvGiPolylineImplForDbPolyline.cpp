#include "KvGiPolylineImplForDbPolyline.h"

#include "KvDbDatabase.h"
#include "KvDbPolylineImpl.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"

KvGiPolylineImplForDbPolyline::KvGiPolylineImplForDbPolyline(const KvDbPolyline* polyline)
    : polyline_(const_cast<KvDbPolyline*>(polyline)) {}

int32_t KvGiPolylineImplForDbPolyline::vertexCount() const {
  return int32_t(polyline_->vertexCount());
}

bool KvGiPolylineImplForDbPolyline::isClosedChain() const {
  bool closed = false;
  polyline_->curveIsClosed(closed);
  return closed;
}

KvGeVector3d KvGiPolylineImplForDbPolyline::normal() const { return polyline_->fetchNormal(); }
double KvGiPolylineImplForDbPolyline::thickness() const { return polyline_->fetchThickness(); }
double KvGiPolylineImplForDbPolyline::constantWidth() const {
  return polyline_->fetchConstantWidth();
}

bool KvGiPolylineImplForDbPolyline::hasVertexWidths() const {
  polyline_->requireOpenForRead();
  return static_cast<const KvDbPolylineImpl*>(KvDbEntityImpl::of(polyline_.get()))->hasWidths();
}

bool KvGiPolylineImplForDbPolyline::hasLinetypeGeneration() const {
  return polyline_->fetchPlinegen();
}
double KvGiPolylineImplForDbPolyline::elevation() const { return polyline_->fetchElevation(); }

KvGiPolyline::SegmentType KvGiPolylineImplForDbPolyline::segmentType(int32_t index) const {
  if (index < 0) return kEmpty;
  return SegmentType(polyline_->segmentKindAt(uint32_t(index)));
}

uint32_t KvGiPolylineImplForDbPolyline::segmentEnd(int32_t index) const {
  const uint32_t count = polyline_->vertexCount();
  if (index < 0 || uint32_t(index) >= count) kvThrowError(eInvalidIndex);
  const uint32_t end = uint32_t(index) + 1;
  if (end < count) return end;
  if (!isClosedChain()) kvThrowError(eInvalidIndex);
  return 0;
}

void KvGiPolylineImplForDbPolyline::lineSegment3dAt(int32_t index, KvGeLineSeg3d& segment) const {
  const uint32_t end = segmentEnd(index);
  segment.set(polyline_->fetchPoint3dAt(uint32_t(index)), polyline_->fetchPoint3dAt(end));
}

void KvGiPolylineImplForDbPolyline::lineSegment2dAt(int32_t index, KvGeLineSeg2d& segment) const {
  const uint32_t end = segmentEnd(index);
  segment.set(polyline_->fetchPoint2dAt(uint32_t(index)), polyline_->fetchPoint2dAt(end));
}

void KvGiPolylineImplForDbPolyline::arcSegment2dAt(int32_t index, KvGeCircArc2d& arc) const {
  const uint32_t end = segmentEnd(index);
  arc.setFromBulge(polyline_->fetchPoint2dAt(uint32_t(index)), polyline_->fetchPoint2dAt(end),
                   polyline_->fetchBulgeAt(uint32_t(index)));
}

void KvGiPolylineImplForDbPolyline::arcSegment3dAt(int32_t index, KvGeCircArc3d& arc) const {
  KvGeCircArc2d flat;
  arcSegment2dAt(index, flat);
  const KvGeVector3d n = polyline_->fetchNormal();
  const KvGeMatrix3d frame = KvGeMatrix3d::ocsToWcsMatrix(n);
  const KvGePoint2d c = flat.center();
  const KvGeVector2d r = flat.refVec();
  const KvGePoint3d center = frame * KvGePoint3d(c.x, c.y, polyline_->fetchElevation());
  const KvGeVector3d refVec = KvGeMatrix3d::transformVector(frame, KvGeVector3d(r.x, r.y, 0.0));
  // A clockwise arc runs counter-clockwise about the opposite normal.
  arc.set(center, flat.isClockwise() ? -n : n, refVec, flat.radius(), flat.startAngle(),
          flat.endAngle());
}

void KvGiPolylineImplForDbPolyline::point2dAt(int32_t index, KvGePoint2d& point) const {
  if (index < 0) kvThrowError(eInvalidIndex);
  point = polyline_->fetchPoint2dAt(uint32_t(index));
}

double KvGiPolylineImplForDbPolyline::bulgeAt(int32_t index) const {
  if (index < 0) kvThrowError(eInvalidIndex);
  return polyline_->fetchBulgeAt(uint32_t(index));
}

void KvGiPolylineImplForDbPolyline::widthsAt(int32_t index, double& startWidth,
                                             double& endWidth) const {
  if (index < 0 || uint32_t(index) >= polyline_->vertexCount()) kvThrowError(eInvalidIndex);
  polyline_->fetchWidthsAt(uint32_t(index), startWidth, endWidth);
}

KvRxObjectPtr KvGiPolylineImplForDbPolyline::sourceObject() const {
  return KvRxObjectPtr(polyline_.get());
}

bool KvDbPolyline::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbDatabase* database = worldDraw->drawContext() ? worldDraw->drawContext()->database() : nullptr;
  KvGiSubEntityTraits& traits = worldDraw->traits();
  traits.assignFillType(!database || database->fetchFILLMODE() ? 1 : 2);
  const KvGeVector3d normal = fetchNormal();
  traits.assignFillPlane(&normal);
  const KvStaticRxObject<KvGiPolylineImplForDbPolyline> view(this);
  worldDraw->worldGeometry().emitLwPolyline(view, 0, 0);
  traits.assignFillPlane(nullptr);
  return true;
}
