#include "KvDbFace.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbCornerSubentPaths.h"
#include "KvDbDatabase.h"
#include "KvDbDwgCompactFields.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiEdgeData.h"
#include "KvGiGeometry.h"
#include "KvRaise.h"

namespace {

class KvDbFaceImpl : public KvDbEntityImpl {
 public:
  KvGePoint3d corners_[4];
  // Bit i set: edge i + 1 is invisible.
  uint8_t invisibleEdges_ = 0;
};

KvDbFaceImpl* faceOf(const KvDbFace* face) {
  return static_cast<KvDbFaceImpl*>(KvDbEntityImpl::of(face));
}

// Parallel within the equal-vector tolerance, as angles between the directions.
bool parallel(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.cross(b).length() <= kvgeDefaultTolerance.equalVector * a.length() * b.length();
}

void checkIndex(int32_t index) {
  if (index < 0 || index > 3) kvrxThrowInvalidIndex();
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbFace, KvDbBuiltinType::kFace, KvDbEntity)

KvDbFace::KvDbFace() : KvDbEntity(new KvDbFaceImpl()) {}

KvGePoint3d KvDbFace::vertexAt(int32_t index) const {
  requireOpenForRead();
  checkIndex(index);
  return faceOf(this)->corners_[index];
}

void KvDbFace::setVertexAt(int32_t index, const KvGePoint3d& point) {
  checkIndex(index);
  requireOpenForWrite();
  faceOf(this)->corners_[index] = point;
}

bool KvDbFace::isEdgeVisibleAt(int32_t index) const {
  requireOpenForRead();
  checkIndex(index);
  return (faceOf(this)->invisibleEdges_ & (1u << index)) == 0;
}

void KvDbFace::makeEdgeVisibleAt(int32_t index) {
  checkIndex(index);
  requireOpenForWrite();
  faceOf(this)->invisibleEdges_ &= uint8_t(~(1u << index));
}

void KvDbFace::makeEdgeInvisibleAt(int32_t index) {
  checkIndex(index);
  requireOpenForWrite();
  faceOf(this)->invisibleEdges_ |= uint8_t(1u << index);
}

KvResult KvDbFace::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  for (KvGePoint3d& corner : faceOf(this)->corners_)
    corner.applyMatrix(matrix);
  transformXData(matrix);
  return eOk;
}

KvResult KvDbFace::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  const KvGePoint3d* c = faceOf(this)->corners_;
  const KvGePoint3d origin((c[0].x + c[1].x + c[2].x + c[3].x) / 4.0,
                           (c[0].y + c[1].y + c[2].y + c[3].y) / 4.0,
                           (c[0].z + c[1].z + c[2].z + c[3].z) / 4.0);
  const KvGeVector3d edges[4] = {c[1] - c[0], c[2] - c[1], c[3] - c[2], c[0] - c[3]};
  const KvGeTolerance& tol = kvgeDefaultTolerance;
  int32_t first = edges[0].isNotLongerThan(tol.equalPoint) ? 1 : 0;
  int32_t second = -1;
  for (int32_t i = first + 1; i <= 2 && second < 0; ++i)
    if (!edges[i].isNotLongerThan(tol.equalPoint) && !parallel(edges[i], edges[first])) second = i;
  planarity = 2;
  if (second < 0) return eOk;
  KvGeVector3d normal = edges[first].cross(edges[second]);
  const double length = normal.length();
  if (!(length > 0.0)) return eOk;
  normal = normal * (1.0 / length);
  KvGeVector3d u(1.0, 0.0, 0.0), v(0.0, 1.0, 0.0);
  if (!parallel(normal, KvGeVector3d(0.0, 0.0, 1.0))) {
    u = normal.anyPerpendicular().unitCopy();
    v = normal.cross(u);
  }
  plane.set(origin, u, v);
  planarity = 1;
  if (first == 0 && second == 1 && !KvGePlane(origin, normal).isOnPlane(c[3])) planarity = 0;
  return eOk;
}

void KvDbFace::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbFaceImpl* impl = faceOf(this);
  if (KvDbDwgCompactFields* compact = kvdbCompactPointStream(filer)) {
    const bool noFlags = impl->invisibleEdges_ == 0;
    const bool zZero = impl->corners_[0].z == 0.0;
    filer.writeBool(noFlags);
    filer.writeBool(zZero);
    filer.writePoint2d(KvGePoint2d(impl->corners_[0].x, impl->corners_[0].y));
    if (!zZero) compact->writeRawDouble(impl->corners_[0].z);
    for (int32_t i = 1; i < 4; ++i)
      compact->writePoint3dWithDefaults(impl->corners_[i - 1], impl->corners_[i]);
    if (!noFlags) filer.writeInt16(impl->invisibleEdges_);
    return;
  }
  for (const KvGePoint3d& corner : impl->corners_)
    filer.writePoint3d(corner);
  filer.writeInt16(impl->invisibleEdges_);
}

void KvDbFace::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  KvDbFaceImpl* impl = faceOf(this);
  if (KvDbDwgCompactFields* compact = kvdbCompactPointStream(filer)) {
    const bool noFlags = filer.readBool();
    const bool zZero = filer.readBool();
    const KvGePoint2d first = filer.readPoint2d();
    impl->corners_[0] = KvGePoint3d(first, zZero ? 0.0 : compact->readRawDouble());
    for (int32_t i = 1; i < 4; ++i)
      impl->corners_[i] = compact->readPoint3dWithDefaults(impl->corners_[i - 1]);
    impl->invisibleEdges_ = noFlags ? 0 : uint8_t(filer.readInt16());
    return;
  }
  for (KvGePoint3d& corner : impl->corners_)
    corner = filer.readPoint3d();
  impl->invisibleEdges_ = uint8_t(filer.readInt16());
}

void KvDbFace::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbFaceImpl* impl = faceOf(this);
  filer.writeSubclassMarker(KvString(u"AcDbFace"));
  for (int32_t i = 0; i < 4; ++i)
    filer.writePoint3d(10 + i, impl->corners_[i]);
  if (filer.filerKind() == KvDb::kBagFiler || impl->invisibleEdges_ != 0)
    filer.writeInt16(70, impl->invisibleEdges_);
}

KvResult KvDbFace::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbFace"))) return eOk;
  KvDbFaceImpl* impl = faceOf(this);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    if (code >= 10 && code <= 13)
      filer.readPoint3d(impl->corners_[code - 10]);
    else if (code == 70)
      impl->invisibleEdges_ = uint8_t(filer.readInt16());
    else
      impl->readDxfCommonGroup(filer, *this, code);
  }
  return eOk;
}

void KvDbFace::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbFaceImpl* impl = faceOf(this);
  if (filer.dwgVersion() > KvDb::kDwgAC1004) {
    for (int32_t i = 0; i < 4; ++i)
      filer.writePoint3d(10 + i, impl->corners_[i]);
    if (impl->invisibleEdges_ != 0) filer.writeInt16(70, impl->invisibleEdges_);
  } else {
    for (int32_t i = 0; i < 4; ++i)
      filer.writePoint2d(10 + i, KvGePoint2d(impl->corners_[i].x, impl->corners_[i].y));
  }
}

KvResult KvDbFace::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbFaceImpl* impl = faceOf(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  KvDbR12PointGroups groups;
  for (int32_t i = 0; i < 4; ++i)
    groups.points[i] = impl->corners_[i];
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (code == 70)
      impl->invisibleEdges_ = uint8_t(filer.readInt16());
    else if (!groups.take(filer, code))
      impl->readDxfCommonGroup(filer, *this, code);
  }
  for (int32_t i = 0; i < 4; ++i)
    impl->corners_[i] = groups.points[i];
  return eOk;
}

bool KvDbFace::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbFaceImpl* impl = faceOf(this);
  const KvGePoint3d* c = impl->corners_;
  if (worldDraw->regenKind() == 7) {
    KvGeExtents3d box;
    for (int32_t i = 0; i < 4; ++i)
      box.include(c[i]);
    const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
    worldDraw->worldGeometry().declareExtents(corners);
    return true;
  }
  KvDbDatabase* database = impl->database_;
  if (!database) {
    KvGiContext* context = worldDraw->drawContext();
    database = context ? context->database() : nullptr;
  }
  if (database) worldDraw->traits().assignLineType(database->continuousLinetypeId().stub());
  // The mesh's edges run along its rows (corners 1-2, 4-3), then its columns (1-4, 2-3): the
  // face's edges 1, 3, 4 and 2. Each carries its face edge number as marker, not 1 to 4 in mesh
  // order, so that the edge a pick names is the edge whose visibility bit it numbers.
  constexpr int32_t kEdgeOfMeshEdge[4] = {0, 2, 3, 1};
  const bool allEdges = database && database->fetchSPLFRAME();
  intptr_t markers[4];
  uint8_t visibility[4];
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t edge = kEdgeOfMeshEdge[i];
    markers[i] = edge + 1;
    visibility[i] = allEdges || (impl->invisibleEdges_ & (1u << edge)) == 0 ? kvgiEdgeVisible
                                                                            : kvgiEdgeInvisible;
  }
  KvGiEdgeData edges;
  edges.setSelectionMarkers(markers);
  edges.setVisibility(visibility);
  const KvGePoint3d vertices[4] = {c[0], c[1], c[3], c[2]};
  worldDraw->worldGeometry().emitMesh(2, 2, vertices, &edges, nullptr, nullptr);
  return true;
}

KvResult KvDbFace::subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d&,
                                      const KvGeMatrix3d&, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>*) const {
  return kvdbCornerSubentPaths(*this, true, type, marker, paths);
}

KvResult KvDbFace::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  return kvdbCornerSubentMarkers(true, path, markers);
}
