// How a 3D polyline draws: its curve as one polyline primitive and, while SPLFRAME is on, the
// frame of a spline-fit polyline as a second one whose markers continue where the curve's end;
// what those markers name, and the 3D polyline's audit.
#include <algorithm>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbDatabase.h"
#include "KvDbLine.h"
#include "KvDbMessageText.h"
#include "KvDbPolylineBase.h"
#include "KvDbSubentPath.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"

bool KvDb3dPolyline::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbDatabase* database = owningDatabase();
  if (!database && worldDraw->drawContext()) database = worldDraw->drawContext()->database();
  bool frame = false;
  if (database) {
    // A 3D polyline never draws a linetype pattern.
    const KvDbObjectId continuous = database->continuousLinetypeId();
    if (!continuous.isNull()) worldDraw->traits().assignLineType(continuous.stub());
    frame = database->fetchSPLFRAME();
  }
  std::vector<KvGePoint3d> curve, control;
  if (const KvDb3dPolylineCache* cache = polylineImpl()->cache_.get()) {
    // Drawn from the cache: its vertices stay unloaded.
    for (int32_t i = 0; i < cache->size(); ++i)
      ((cache->flagAt(i) & KvDb3dVertexFlags::kFrame) ? control : curve)
          .push_back(cache->points[size_t(i)]);
  } else {
    for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
      const auto vertex = KvSmartPtr<KvDb3dPolylineVertex>::queryFrom(it->entity().get());
      if (!vertex) continue;
      (vertex->fetchVertexType() == KvDb::k3dControlVertex ? control : curve)
          .push_back(vertex->fetchPosition());
    }
  }
  bool closed = false;
  curveIsClosed(closed);
  if (closed) {
    if (!curve.empty()) curve.push_back(curve.front());
    if (!control.empty()) control.push_back(control.front());
  }
  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  if (!curve.empty()) {
    geometry.emitPolyline(int32_t(curve.size()), curve.data(), nullptr, 1);
    if (frame && !control.empty())
      geometry.emitPolyline(int32_t(control.size()), control.data(), nullptr,
                            intptr_t(curve.size()));
  } else if (!control.empty()) {
    geometry.emitPolyline(int32_t(control.size()), control.data(), nullptr, 1);
  }
  return true;
}

namespace {

constexpr int32_t kEdgeKind = 2;
constexpr int32_t kVertexKind = 3;

}  // namespace

KvResult KvDb3dPolyline::segmentAtMarker(intptr_t marker, KvGePoint3d& from,
                                         KvGePoint3d& to) const {
  const bool splineFit = fetchPolyType() != KvDb::k3dSimplePoly;
  bool frame = false;
  if (splineFit) {
    const KvDbDatabase* database = owningDatabase();
    if (!database) return eNotApplicable;
    frame = database->fetchSPLFRAME();
  }
  // A: the fitted vertices of a spline-fit polyline, else every other; B: its frame and plain
  // vertices, drawn while SPLFRAME is on.
  std::vector<KvGePoint3d> a, b;
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const auto vertex = KvSmartPtr<KvDb3dPolylineVertex>::queryFrom(it->entity().get());
    if (!vertex) continue;
    const bool fitted = vertex->fetchVertexType() == KvDb::k3dFitVertex;
    if (splineFit ? fitted : !fitted) a.push_back(vertex->fetchPosition());
    if (splineFit && frame && !fitted) b.push_back(vertex->fetchPosition());
  }
  bool closed = false;
  curveIsClosed(closed);
  const auto segmentOf = [&](const std::vector<KvGePoint3d>& list, intptr_t j) {
    if (j < 1 || size_t(j) > list.size()) return false;
    if (!closed && size_t(j) + 1 > list.size()) return false;
    from = list[size_t(j) - 1];
    to = list[size_t(j) % list.size()];
    return true;
  };
  const intptr_t segmentsOfA =
      closed ? intptr_t(a.size()) : std::max<intptr_t>(0, intptr_t(a.size()) - 1);
  const bool found = marker <= segmentsOfA || b.empty() ? segmentOf(a, marker)
                                                        : segmentOf(b, marker - segmentsOfA);
  return found ? eOk : eInvalidInput;
}

KvResult KvDb3dPolyline::subentPathsAtMarkerDefault(int32_t type, intptr_t marker,
                                                    const KvGePoint3d&, const KvGeMatrix3d&,
                                                    KvArray<KvDbFullSubentPath>& paths,
                                                    const KvArray<KvDbObjectId>*) const {
  requireOpenForRead();
  if ((type != kEdgeKind && type != kVertexKind) || marker <= 0) return eInvalidInput;
  KvGePoint3d from, to;
  const KvResult located = segmentAtMarker(marker, from, to);
  if (located != eOk) return located;
  KvDbFullSubentPath path;
  path.objectIds.pushBack(id());
  path.subentId.type = type;
  path.subentId.index = marker;
  paths.pushBack(path);
  return eOk;
}

KvResult KvDb3dPolyline::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                    KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  const KvDbSubentId& part = path.subentId;
  if ((part.type != kEdgeKind && part.type != kVertexKind) || part.index <= 0) return eInvalidInput;
  KvGePoint3d from, to;
  const KvResult located = segmentAtMarker(part.index, from, to);
  if (located != eOk) return located;
  markers.pushBack(part.index);
  return eOk;
}

KvSmartPtr<KvDbEntity> KvDb3dPolyline::subentObjectDefault(const KvDbFullSubentPath& path) const {
  requireOpenForRead();
  if (path.subentId.type != kEdgeKind) return nullptr;
  KvGePoint3d from, to;
  if (segmentAtMarker(path.subentId.index, from, to) != eOk) return nullptr;
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(from);
  line->putEndPoint(to);
  return KvSmartPtr<KvDbEntity>(line.get());
}

void KvDb3dPolylineImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  namespace msg = KvDbPolylineMessage;
  KvPolylineBaseImpl::audit(self, info);
  KvDbAuditInfo* audit = dynamic_cast<KvDbAuditInfo*>(&info);
  const bool fixing = !audit || audit->isFixing();
  // The kinds among the first two vertices.
  int32_t seen = 0;
  bool plain = false, other = false;
  KvGePoint3d first;
  for (KvDbObjectIteratorPtr it = newIterator(true, true); !it->done() && seen < 2; it->step()) {
    const auto vertex = KvSmartPtr<KvDb3dPolylineVertex>::queryFrom(it->entity().get());
    if (!vertex) continue;
    if (seen == 0) first = vertex->fetchPosition();
    (vertex->fetchVertexType() == KvDb::k3dSimpleVertex ? plain : other) = true;
    ++seen;
  }
  if (plain && !other && (flags_ & KvDbPolylineFlags::kSplineFit)) {
    if (audit) audit->addErrorsFound(1);
    kvdbPolylineReport(audit, self, kvdbMessageText(self, msg::kFitType),
                       kvdbMessageText(self, msg::kInvalid),
                       kvdbMessageText(self, msg::kSetToText, u"k3dSimplePoly"));
    if (fixing) {
      if (!self->isOpenForWrite()) self->upgradeToWrite();
      flags_ &= uint16_t(~KvDbPolylineFlags::kSplineFit);
      smoothType_ = 0;
      if (audit) audit->addErrorsFixed(1);
    }
  }
  if (seen >= 2) return;
  if (audit) audit->addErrorsFound(1);
  kvdbPolylineReport(audit, self, kvdbMessageText(self, msg::kTooFewVertices, int(seen)),
                     kvdbMessageText(self, msg::kNotAtLeast, 2),
                     kvdbMessageText(self, msg::kVerticesAdded, int(2 - seen)));
  if (!fixing) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  const KvDbEntity* polyline = static_cast<const KvDbEntity*>(self);
  for (int32_t i = seen; i < 2; ++i) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
    vertex->putPosition(seen == 1 ? first : KvGePoint3d());
    vertex->copyPropertiesFrom(polyline, false);
    appendEntity(vertex.get());
  }
  if (audit) audit->addErrorsFixed(1);
}
