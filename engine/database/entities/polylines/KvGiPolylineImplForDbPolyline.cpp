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

// The segment getters check the index: a negative one reads as far beyond the vertex count.
void KvGiPolylineImplForDbPolyline::lineSegment3dAt(int32_t index, KvGeLineSeg3d& segment) const {
  polyline_->fetchLineSegment3dAt(uint32_t(index), segment);
}

void KvGiPolylineImplForDbPolyline::lineSegment2dAt(int32_t index, KvGeLineSeg2d& segment) const {
  polyline_->fetchLineSegment2dAt(uint32_t(index), segment);
}

void KvGiPolylineImplForDbPolyline::arcSegment2dAt(int32_t index, KvGeCircArc2d& arc) const {
  polyline_->fetchArcSegment2dAt(uint32_t(index), arc);
}

void KvGiPolylineImplForDbPolyline::arcSegment3dAt(int32_t index, KvGeCircArc3d& arc) const {
  polyline_->fetchArcSegment3dAt(uint32_t(index), arc);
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
