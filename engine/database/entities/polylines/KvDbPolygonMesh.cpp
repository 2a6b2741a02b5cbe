#include "KvDbPolygonMesh.h"

#include "KvDb3dPolylineVertex.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbSequenceEnd.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

namespace {

using namespace KvDbPolylineFlags;

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbPolygonMesh, KvDbBuiltinType::kPolygonMesh, KvDbEntity)

KvDbPolygonMesh::KvDbPolygonMesh() : KvDbEntity(new KvDbPolygonMeshImpl()) {}

KvDbPolygonMeshImpl* KvDbPolygonMesh::meshImpl() const {
  return static_cast<KvDbPolygonMeshImpl*>(KvDbEntityImpl::of(this));
}

bool KvDbPolygonMeshImpl::isAllowedEntityClass(const KvRxClass* entityClass) const {
  const KvRxClass* vertex = KvDbPolygonMeshVertex::staticClass();
  return vertex && entityClass && entityClass->derivesFrom(vertex);
}

uint16_t KvDbPolygonMesh::fetchFlags() const {
  requireOpenForRead();
  return meshImpl()->flags_;
}

KvDb::PolyMeshType KvDbPolygonMesh::fetchPolyMeshType() const {
  requireOpenForRead();
  return KvDb::PolyMeshType(meshImpl()->smoothType_);
}

void KvDbPolygonMesh::putPolyMeshType(KvDb::PolyMeshType kind) {
  requireOpenForWrite();
  meshImpl()->smoothType_ = int16_t(kind);
}

int16_t KvDbPolygonMesh::fetchMVertexCount() const {
  requireOpenForRead();
  return meshImpl()->mCount_;
}

int16_t KvDbPolygonMesh::fetchNVertexCount() const {
  requireOpenForRead();
  return meshImpl()->nCount_;
}

void KvDbPolygonMesh::putMVertexCount(int16_t count) {
  requireOpenForWrite();
  meshImpl()->mCount_ = count;
}

void KvDbPolygonMesh::putNVertexCount(int16_t count) {
  requireOpenForWrite();
  meshImpl()->nCount_ = count;
}

int16_t KvDbPolygonMesh::fetchMSurfaceDensity() const {
  requireOpenForRead();
  return meshImpl()->mDensity_;
}

int16_t KvDbPolygonMesh::fetchNSurfaceDensity() const {
  requireOpenForRead();
  return meshImpl()->nDensity_;
}

void KvDbPolygonMesh::putMSurfaceDensity(int16_t density) {
  requireOpenForWrite();
  meshImpl()->mDensity_ = density;
}

void KvDbPolygonMesh::putNSurfaceDensity(int16_t density) {
  requireOpenForWrite();
  meshImpl()->nDensity_ = density;
}

bool KvDbPolygonMesh::isMClosed() const { return kvdbPolylineIsClosed(*this); }

bool KvDbPolygonMesh::isNClosed() const {
  requireOpenForRead();
  return (meshImpl()->flags_ & kClosedN) != 0;
}

void KvDbPolygonMesh::makeMClosed() { kvdbPolylineSetClosed(*this, true); }
void KvDbPolygonMesh::makeMOpen() { kvdbPolylineSetClosed(*this, false); }

void KvDbPolygonMesh::makeNClosed() {
  requireOpenForWrite();
  meshImpl()->flags_ |= kClosedN;
}

void KvDbPolygonMesh::makeNOpen() {
  requireOpenForWrite();
  meshImpl()->flags_ &= uint16_t(~kClosedN);
}

KvDbObjectId KvDbPolygonMesh::appendVertex(KvDbPolygonMeshVertex* vertex, int32_t kind) {
  requireOpenForWrite();
  if (!vertex) kvThrowError(eNullObjectPointer);
  vertex->putVertexType(KvDb::Vertex3dType(kind));
  if (kind == KvDb::k3dFitVertex) meshImpl()->flags_ |= kSplineFit;
  return meshImpl()->appendEntity(vertex);
}

KvDbObjectIteratorPtr KvDbPolygonMesh::vertexIterator() const {
  return kvdbPolylineVertexIterator(*this);
}

KvSmartPtr<KvDbSequenceEnd> KvDbPolygonMesh::openSequenceEnd(KvDb::OpenMode mode) const {
  return kvdbPolylineSequenceEnd(*this, mode);
}

KvResult KvDbPolygonMesh::fetchPlane(KvGePlane&, int32_t& planarity) const {
  requireOpenForRead();
  planarity = 0;
  return eNonCoplanarGeometry;
}

KvResult KvDbPolygonMesh::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  suspendUndoRecording(true);
  KvResult result = eOk;
  try {
    result = kvdbTransformPolylineVertices(*this, matrix);
  } catch (...) {
    suspendUndoRecording(false);
    throw;
  }
  suspendUndoRecording(false);
  return result;
}

// --- filing ------------------------------------------------------------------------------------

void KvDbPolygonMesh::beforeClose() {
  KvDbEntity::beforeClose();
  kvdbPolylineBeforeClose(*this);
}

void KvDbPolygonMesh::assignOwnerId(KvDbObjectId owner) {
  KvDbEntity::assignOwnerId(owner);
  kvdbPolylineJoinedDatabase(*this);
}

void KvDbPolygonMesh::writeDxf(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxf(filer);
  kvdbPolylineWriteDxfVertices(*this, filer);
}

KvResult KvDbPolygonMesh::readDxf(KvDbDxfFiler& filer) {
  const KvResult record = KvDbEntity::readDxf(filer);
  if (record != eOk) return record;
  return meshImpl()->readDxfVertices(*this, filer);
}

void KvDbPolygonMesh::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDbPolygonMeshImpl* impl = meshImpl();
  filer.writeInt16(int16_t(impl->flags_));
  filer.writeInt16(impl->smoothType_);
  filer.writeInt16(impl->mCount_);
  filer.writeInt16(impl->nCount_);
  filer.writeInt16(impl->mDensity_);
  filer.writeInt16(impl->nDensity_);
  impl->writeDwgEntityList(filer);
}

void KvDbPolygonMesh::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbPolygonMeshImpl* impl = meshImpl();
  impl->flags_ = uint16_t(filer.readInt16());
  impl->smoothType_ = filer.readInt16();
  impl->mCount_ = filer.readInt16();
  impl->nCount_ = filer.readInt16();
  impl->mDensity_ = filer.readInt16();
  impl->nDensity_ = filer.readInt16();
  impl->readDwgEntityList(filer);
}

void KvDbPolygonMesh::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbPolygonMeshImpl* impl = meshImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(KvString(u"AcDbPolygonMesh"));
  filer.writeInt16(66, 1);
  filer.writePoint3d(10, KvGePoint3d());
  filer.writeInt16IfNotDefault(70, int16_t(impl->flags_ | kPolygonMesh), 0);
  const int16_t counts[] = {impl->mCount_, impl->nCount_, impl->mDensity_, impl->nDensity_};
  if (bag) {
    impl->writeBagPolylineGroups(filer, counts);
    return;
  }
  filer.writeVector3dIfNotDefault(210, KvGeVector3d(0.0, 0.0, 1.0), KvGeVector3d(0.0, 0.0, 1.0),
                                  16);
  for (int i = 0; i < 4; ++i)
    filer.writeInt16IfNotDefault(71 + i, counts[i], 0);
  filer.writeInt16IfNotDefault(75, impl->smoothType_, 0);
}

KvResult KvDbPolygonMesh::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbPolygonMesh"))) return eOk;
  KvDbPolygonMeshImpl* impl = meshImpl();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10: {
        KvGePoint3d ignored;
        filer.readPoint3d(ignored);
        break;
      }
      case 71:
        impl->mCount_ = filer.readInt16();
        break;
      case 72:
        impl->nCount_ = filer.readInt16();
        break;
      case 73:
        impl->mDensity_ = filer.readInt16();
        break;
      case 74:
        impl->nDensity_ = filer.readInt16();
        break;
      default:
        impl->readPolylineGroup(filer, code);
        break;
    }
  }
  return eOk;
}

void KvDbPolygonMesh::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbPolygonMeshImpl* impl = meshImpl();
  filer.writeInt16(66, 1);
  if (filer.dwgVersion() > KvDb::kDwgAC1004) filer.writePoint3d(10, KvGePoint3d());
  filer.writeInt16IfNotDefault(70, int16_t(impl->flags_ | kPolygonMesh), 0);
  filer.writeInt16IfNotDefault(71, impl->mCount_, 0);
  filer.writeInt16IfNotDefault(72, impl->nCount_, 0);
  filer.writeInt16IfNotDefault(73, impl->mDensity_, 0);
  filer.writeInt16IfNotDefault(74, impl->nDensity_, 0);
  filer.writeInt16IfNotDefault(75, impl->smoothType_, 0);
}

KvResult KvDbPolygonMesh::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbPolygonMeshImpl* impl = meshImpl();
  kvdbReadR12Groups(*impl, filer, [&](int32_t code) {
    switch (code) {
      case 71:
        impl->mCount_ = filer.readInt16();
        break;
      case 72:
        impl->nCount_ = filer.readInt16();
        break;
      case 73:
        impl->mDensity_ = filer.readInt16();
        break;
      case 74:
        impl->nDensity_ = filer.readInt16();
        break;
      default:
        if (!impl->readPolylineGroup(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  });
  return eOk;
}
