// The lightweight polyline and its 2D polyline twin: files before Release 14 know only the
// latter, so a save for them puts a 2D polyline in the lightweight one's place.
#include <cmath>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbObjectImpl.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineImpl.h"
#include "KvDbSequenceEnd.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

constexpr double kTolerance = 1e-10;

KvDbPolylineImpl* implOf(const KvDbPolyline* polyline) { return KvDbPolylineImpl::of(polyline); }

}  // namespace

KvResult KvDbPolyline::convertToPolyline2d(KvDb2dPolyline* target, bool transferIdentity) {
  requireOpenForRead();
  if (!target) return eNullObjectPointer;
  if (transferIdentity && !hasId()) return eIllegalReplacement;
  const KvDbPolylineImpl* impl = implOf(this);
  target->copyPropertiesFrom(this);
  target->putPolyType(KvDb::k2dSimplePoly);
  if (impl->closed_)
    target->makeClosed();
  else
    target->makeOpen();
  if (impl->plinegen_)
    target->setPlinegenOn();
  else
    target->setPlinegenOff();
  if (!impl->hasWidths()) {
    target->putDefaultStartWidth(impl->constantWidth_);
    target->putDefaultEndWidth(impl->constantWidth_);
  }
  target->putThickness(impl->thickness_);
  target->putNormal(impl->normal_);
  target->putElevation(impl->elevation_);
  KvArray<KvDbObjectId> old;
  for (KvDbObjectIteratorPtr it = target->vertexIterator(); !it->done(); it->step())
    old.pushBack(it->objectId());
  for (const KvDbObjectId& id : old)
    id.openOrThrow(KvDb::openForWriting)->setErased(true);

  KvResult result = eOk;
  if (transferIdentity) {
    passIdentityTo(target, true, true);
    result = eObjectToBeDeleted;
  }
  // The vertices take the polyline's whole colour: its index alone would part a true colour's
  // vertices from their owner.
  const KvCmColor color = colorValue();
  const KvDbObjectId layer = layerObjectId();
  const KvDbObjectId linetype = fetchLinetypeId();
  for (int32_t i = 0; i < impl->vertexCount(); ++i) {
    const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
    vertex->setColorValue(color);
    const KvGePoint2d& p = impl->points_[i];
    vertex->putPosition(KvGePoint3d(p.x, p.y, 0.0));
    double start = impl->constantWidth_, end = impl->constantWidth_;
    if (i < impl->widths_.length()) {
      start = impl->widths_[i].start;
      end = impl->widths_[i].end;
    }
    vertex->putStartWidth(start);
    vertex->putEndWidth(end);
    vertex->putBulge(impl->bulgeAt(i));
    vertex->clearTangentUsed();
    vertex->putLayerId(layer);
    vertex->putLinetypeId(linetype);
    vertex->putVertexIdentifier(impl->vertexIdAt(i));
    target->appendVertex(vertex.get());
  }
  return result;
}

KvResult KvDbPolyline::convertFromPolyline2d(KvDb2dPolyline* source, bool transferIdentity) {
  if (transferIdentity && hasId()) return eAlreadyInDb;
  if (!source || !source->isKindOf(KvDb2dPolyline::staticClass())) return eIllegalEntityType;
  const KvDb::Poly2dType kind = source->fetchPolyType();
  if (kind != KvDb::k2dSimplePoly && kind != KvDb::k2dFitCurvePoly) return eNotApplicable;
  const KvResult result = fillFromPolyline2d(source, false);
  if (result == eOk && transferIdentity) source->passIdentityTo(this, true, true);
  return result;
}

namespace {

// What the fill takes of one vertex that is not a spline frame vertex.
struct FillVertex {
  KvGePoint2d point;
  double bulge = 0.0;
  double startWidth = 0.0;
  double endWidth = 0.0;
  int32_t identifier = 0;
};

// The lightweight polyline of a 2D polyline and its vertices.
void fillFromVertices(KvDbPolyline& target, const KvDb2dPolyline* source,
                      const std::vector<FillVertex>& vertices, bool relaxed) {
  KvArray<KvGePoint2d> points;
  KvArray<double> bulges;
  KvArray<KvDbPolylineWidths> widths;
  KvArray<int32_t> ids;
  bool anyBulge = false, anyId = false, widthsEqual = true;
  double common = -1.0;
  for (const FillVertex& vertex : vertices) {
    points.pushBack(vertex.point);
    const double bulge = vertex.bulge;
    bulges.pushBack(bulge);
    anyBulge = anyBulge || std::fabs(bulge) > kTolerance;
    const double start = vertex.startWidth, end = vertex.endWidth;
    widths.pushBack({start, end});
    if (std::fabs(start - end) > kTolerance)
      widthsEqual = false;
    else if (common < 0.0)
      common = start;
    else if (std::fabs(start - common) > kTolerance)
      widthsEqual = false;
    const int32_t id = vertex.identifier;
    ids.pushBack(id);
    anyId = anyId || id != 0;
  }

  target.copyPropertiesFrom(source);
  KvDbPolylineImpl* impl = implOf(&target);
  bool closed = false;
  source->curveIsClosed(closed);
  impl->closed_ = closed;
  impl->plinegen_ = source->fetchPlinegen();
  impl->elevation_ = source->fetchElevation();
  impl->thickness_ = source->fetchThickness();
  target.putNormal(source->fetchNormal());
  impl->points_ = points;
  impl->bulges_ = anyBulge ? bulges : KvArray<double>();
  if (widthsEqual && common >= 0.0) {
    impl->constantWidth_ = common;
    impl->widths_.clear();
  } else if (widthsEqual) {
    // No width of its own anywhere: each vertex takes the 2D polyline's default widths.
    const KvDbPolylineWidths defaults{source->fetchDefaultStartWidth(),
                                      source->fetchDefaultEndWidth()};
    impl->widths_.clear();
    impl->widths_.resize(points.length(), defaults);
  } else {
    impl->widths_ = widths;
  }
  impl->ids_ = anyId ? ids : KvArray<int32_t>();
  if (!relaxed) impl->ensureTwoVertices();
}

}  // namespace

KvResult KvDbPolyline::fillFromPolyline2d(const KvDb2dPolyline* source, bool relaxed) {
  requireOpenForWrite();
  std::vector<FillVertex> vertices;
  for (KvDbObjectIteratorPtr it = source->vertexIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDb2dVertex> vertex =
        KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity(KvDb::openForReading).get());
    if (!vertex || vertex->fetchVertexType() == KvDb::k2dSplineCtlVertex) continue;
    if (!relaxed && vertex->xDataFor()) return eNotApplicable;
    const KvGePoint3d p = vertex->fetchPosition();
    vertices.push_back({KvGePoint2d(p.x, p.y), vertex->fetchBulge(), vertex->fetchStartWidth(),
                        vertex->fetchEndWidth(), vertex->fetchVertexIdentifier()});
  }
  fillFromVertices(*this, source, vertices, relaxed);
  return eOk;
}

KvResult KvDb2dPolyline::fillFromCache(KvDbPolyline* target) const {
  requireOpenForRead();
  const KvDb2dPolylineCache* cache = polylineImpl()->cache_.get();
  if (!target || !cache) return eNotApplicable;
  target->requireOpenForWrite();
  std::vector<FillVertex> vertices;
  vertices.reserve(size_t(cache->size()));
  for (int32_t i = 0; i < cache->size(); ++i) {
    if (cache->flagAt(i) & KvDb2dVertexFlags::kSplineFrame) continue;
    const KvDb2dPolylineCache::Widths widths = cache->widthsAt(i);
    vertices.push_back({cache->points[size_t(i)], cache->bulgeAt(i), widths.start, widths.end,
                        cache->identifierAt(i)});
  }
  fillFromVertices(*target, this, vertices, true);
  return eOk;
}
