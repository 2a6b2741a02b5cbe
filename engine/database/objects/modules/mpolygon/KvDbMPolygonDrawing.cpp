// Drawing, explode, transformation and the edge entities of the MPolygon.
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "KvDbArc.h"
#include "KvDbDatabase.h"
#include "KvDbDictionaryVar.h"
#include "KvDbLine.h"
#include "KvDbMPolygon.h"
#include "KvDbMPolygonImpl.h"
#include "KvDbPolyline.h"
#include "KvError.h"
#include "KvGeMatrix2d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiPolylineImplForDbPolyline.h"
#include "KvGiSubEntityTraits.h"

namespace {

constexpr int32_t kRegenExtents = 7;
constexpr int32_t kEdgeSubentity = 2;
constexpr double kBulgeThreshold = 1e-10;
constexpr double kNearZero = 1e-10;

// POLYDISPLAY of the drawing: 0 fill and boundaries, 1 fill only, 2 boundaries only. A missing
// or unreadable entry is 0.
int32_t polyDisplay(const KvDbDatabase* database) {
  if (!database) return 0;
  try {
    const KvDbObjectPtr entry = const_cast<KvDbDatabase*>(database)->variableDictionaryEntry(
        KvString(u"POLYDISPLAY"), KvDb::openForReading);
    if (!entry) return 0;
    const KvSmartPtr<KvDbDictionaryVar> variable = KvDbDictionaryVar::cast(entry.get());
    const KvString text = variable->valueText();
    if (text.isEmpty()) return 0;
    return std::atoi(text.toAnsi());
  } catch (const KvError&) {
    return 0;
  }
}

// The arc of a bulge segment in plane coordinates: centre, radius, start angle, signed sweep.
bool arcOf(const KvGePoint2d& a, const KvGePoint2d& b, double bulge, KvGePoint2d& center,
           double& radius, double& start, double& sweep) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double c = std::hypot(dx, dy);
  if (std::fabs(bulge) <= kBulgeThreshold || c <= kNearZero || !std::isfinite(bulge)) return false;
  const double h = c * (1.0 - bulge * bulge) / (4.0 * bulge);
  center = KvGePoint2d((a.x + b.x) / 2.0 - dy / c * h, (a.y + b.y) / 2.0 + dx / c * h);
  radius = std::hypot(a.x - center.x, a.y - center.y);
  start = std::atan2(a.y - center.y, a.x - center.x);
  sweep = 4.0 * std::atan(bulge);
  return true;
}

// One closed boundary, whole, through the lightweight-polyline primitive, which places it by the
// polyline's own normal and elevation.
void emitBoundary(KvGiGeometry& geometry, const KvDbPolyline& boundary) {
  const KvStaticRxObject<KvGiPolylineImplForDbPolyline> view(&boundary);
  geometry.emitLwPolyline(view, 0, 0);
}

KvDbPolylinePtr boundaryOf(const KvDbHatchLoop& loop, const KvGeVector2d& offset,
                           const KvGeVector3d& normal, double elevation) {
  const KvDbPolylinePtr polyline = KvDbPolyline::createInstance();
  for (int32_t i = 0; i < loop.vertices.length(); ++i) {
    const KvGePoint2d& p = loop.vertices[i];
    polyline->insertVertex(uint32_t(i), KvGePoint2d(p.x + offset.x, p.y + offset.y),
                           i < loop.bulges.length() ? loop.bulges[i] : 0.0, -1.0, -1.0);
  }
  polyline->putNormal(normal);
  polyline->putElevation(elevation);
  polyline->putClosed(true);
  return polyline;
}

}  // namespace

bool KvDbMPolygon::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  const KvDbHatchImpl* h = impl->hatchData();
  // The setting of the drawing being shown, which for a referenced drawing is not the MPolygon's.
  const KvGiContext* context = worldDraw->drawContext();
  const int32_t display =
      polyDisplay(context && context->database() ? context->database() : owningDatabase());
  const int32_t kind = worldDraw->regenKind();
  KvGiSubEntityTraits& traits = worldDraw->traits();
  KvGiGeometry& geometry = worldDraw->worldGeometry();
  if (display != 2 && kind != kRegenExtents) {
    traits.assignTrueColor(impl->hatch->colorValue().entityColor());
    geometry.drawNested(impl->hatch.get());
  }
  if (display == 1 && kind != kRegenExtents) return true;
  const KvGePoint3d planePoint = KvGePoint3d(0, 0, 0) + h->normal_ * h->elevation_;
  const double deviation = worldDraw->deviationFor(0, planePoint);
  const bool zeroCache = std::fabs(impl->cacheDeviation) <= kNearZero;
  // Boundaries kept for another setting of POLYDISPLAY hold other loops.
  const bool otherLoops =
      !impl->boundaryCache.empty() && impl->cacheHasCrossingLoops != (display != 1);
  if ((display == 1 && !impl->boundaryCache.empty()) || otherLoops ||
      (std::fabs(deviation) > kNearZero && deviation < impl->cacheDeviation) || zeroCache) {
    impl->boundaryCache.clear();
    impl->cacheDeviation = deviation;
  }
  if (impl->boundaryCache.empty()) {
    traits.assignTrueColor(colorValue().entityColor());
    for (const KvDbHatchLoop& loop : h->loops_)
      impl->boundaryCache.push_back(boundaryOf(loop, impl->offsetVector, h->normal_, h->elevation_));
    impl->cacheHasCrossingLoops = display != 1;
    if (display != 1)
      for (const KvDbHatchLoop& loop : impl->crossingLoops)
        impl->boundaryCache.push_back(
            boundaryOf(loop, impl->offsetVector, h->normal_, h->elevation_));
  }
  traits.assignFillPlane(&h->normal_);
  for (const KvDbPolylinePtr& boundary : impl->boundaryCache)
    emitBoundary(geometry, *boundary);
  traits.assignFillPlane(nullptr);
  return true;
}

KvResult KvDbMPolygon::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  const KvDbHatchImpl* h = impl->hatchData();
  for (int32_t i = 0; i < impl->totalLoopCount(); ++i) {
    const KvDbPolylinePtr polyline =
        boundaryOf(impl->loopAt(i), impl->offsetVector, h->normal_, h->elevation_);
    polyline->copyPropertiesFrom(this);
    pieces.pushBack(KvDbObjectPtr(polyline.get()));
  }
  return eOk;
}

KvResult KvDbMPolygon::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  const KvGeMatrix3d oldPlane = impl->planeToWorld();
  // The kept boundaries are dropped rather than moved: the next drawing makes them anew.
  impl->discardCaches();
  const KvResult r = impl->hatch->transformBy(matrix);
  // A matrix the hatch refuses moves nothing: the crossing loops stay with the hatch loops.
  if (r != eOk) return r;
  transformXData(matrix);
  // The crossing loops and the offset vector follow the hatch loops into the new plane, mirrored
  // or not (the hatch decides about its pattern alone).
  const KvGeMatrix3d p = impl->planeToWorld().inverted() * matrix * oldPlane;
  const double a = p.entry[0][0], b = p.entry[0][1], c = p.entry[1][0], d = p.entry[1][1];
  const double tx = p.entry[0][3], ty = p.entry[1][3];
  const bool mirrored = a * d - b * c < 0.0;
  for (KvDbHatchLoop& loop : impl->crossingLoops) {
    for (int32_t i = 0; i < loop.vertices.length(); ++i) {
      const KvGePoint2d v = loop.vertices[i];
      loop.vertices.writableAt(i) = KvGePoint2d(a * v.x + b * v.y + tx, c * v.x + d * v.y + ty);
    }
    if (mirrored)
      for (int32_t i = 0; i < loop.bulges.length(); ++i)
        loop.bulges.writableAt(i) = -loop.bulges[i];
  }
  // The loops moved by the whole map; the offset takes its linear part, so that vertex plus
  // offset lands where the map takes it.
  const KvGeVector2d o = impl->offsetVector;
  impl->offsetVector = KvGeVector2d(a * o.x + b * o.y, c * o.x + d * o.y);
  return eOk;
}

KvSmartPtr<KvDbEntity> KvDbMPolygon::entityForSubentity(int32_t kind, intptr_t marker) const {
  requireOpenForRead();
  if (kind != kEdgeSubentity || marker <= 0) return {};
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  const KvDbHatchImpl* h = impl->hatchData();
  int64_t k = int64_t(marker) - 1;
  const KvDbHatchLoop* loop = nullptr;
  for (int32_t i = 0; i < impl->totalLoopCount(); ++i) {
    const KvDbHatchLoop& candidate = impl->loopAt(i);
    if (k < candidate.vertices.length()) {
      loop = &candidate;
      break;
    }
    k -= candidate.vertices.length();
  }
  if (!loop || loop->vertices.isEmpty()) return {};
  const int32_t n = loop->vertices.length();
  const int32_t j = int32_t(k);
  const KvGeVector2d& o = impl->offsetVector;
  const KvGePoint2d a(loop->vertices[j].x + o.x, loop->vertices[j].y + o.y);
  const KvGePoint2d b(loop->vertices[(j + 1) % n].x + o.x, loop->vertices[(j + 1) % n].y + o.y);
  const double bulge = j < loop->bulges.length() ? loop->bulges[j] : 0.0;
  const KvGeMatrix3d toWorld = impl->planeToWorld();
  KvGePoint2d center;
  double radius = 0.0, start = 0.0, sweep = 0.0;
  KvSmartPtr<KvDbEntity> made;
  if (arcOf(a, b, bulge, center, radius, start, sweep)) {
    // A clockwise arc runs counter-clockwise about the opposite normal.
    const KvGeVector3d normal = sweep > 0 ? h->normal_ : -h->normal_;
    const KvGeMatrix3d toArc = KvGeMatrix3d::wcsToOcsMatrix(normal);
    const KvGePoint3d worldCenter = toWorld * KvGePoint3d(center.x, center.y, 0.0);
    const KvGePoint3d startPoint = toArc * (toWorld * KvGePoint3d(a.x, a.y, 0.0));
    const KvGePoint3d endPoint = toArc * (toWorld * KvGePoint3d(b.x, b.y, 0.0));
    const KvGePoint3d centerInArc = toArc * worldCenter;
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putNormal(normal);
    arc->putCenter(worldCenter);
    arc->putRadius(radius);
    arc->putStartAngle(std::atan2(startPoint.y - centerInArc.y, startPoint.x - centerInArc.x));
    arc->putEndAngle(std::atan2(endPoint.y - centerInArc.y, endPoint.x - centerInArc.x));
    made = arc;
  } else {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(toWorld * KvGePoint3d(a.x, a.y, 0.0));
    line->putEndPoint(toWorld * KvGePoint3d(b.x, b.y, 0.0));
    line->putNormal(h->normal_);
    made = line;
  }
  made->copyPropertiesFrom(this);
  return made;
}
