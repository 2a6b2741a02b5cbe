#include "KvDbPolyFaceMesh.h"

#include "KvDb3dPolylineVertex.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbSequenceEnd.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvRaise.h"

namespace {

using namespace KvDbPolylineFlags;

constexpr uint8_t kFaceRecordFlags = 0x80;

void checkCorner(int32_t corner) {
  if (corner < 0 || corner > 3) kvrxThrowInvalidIndex();
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbPolyFaceMesh, KvDbBuiltinType::kPolyFaceMesh, KvDbEntity)
KV_DB_DEFINE_BUILTIN_ENTITY(KvDbFaceRecord, KvDbBuiltinType::kFaceRecord, KvDbEntity)

KvDbPolyFaceMesh::KvDbPolyFaceMesh() : KvDbEntity(new KvDbPolyFaceMeshImpl()) {}

KvDbPolyFaceMeshImpl* KvDbPolyFaceMesh::meshImpl() const {
  return static_cast<KvDbPolyFaceMeshImpl*>(KvDbEntityImpl::of(this));
}

bool KvDbPolyFaceMeshImpl::isAllowedEntityClass(const KvRxClass* entityClass) const {
  if (!entityClass) return false;
  const KvRxClass* vertex = KvDbPolyFaceMeshVertex::staticClass();
  const KvRxClass* face = KvDbFaceRecord::staticClass();
  return (vertex && entityClass->derivesFrom(vertex)) || (face && entityClass->derivesFrom(face));
}

void KvDbPolyFaceMeshImpl::recount() {
  vertexCount_ = faceCount_ = 0;
  const KvRxClass* vertexClass = KvDbPolyFaceMeshVertex::staticClass();
  const KvRxClass* faceClass = KvDbFaceRecord::staticClass();
  for (KvDbObjectIteratorPtr it = newIterator(true, true); !it->done(); it->step(true, true)) {
    const KvDbObjectPtr object = it->entity(KvDb::openForReading, false);
    if (!object) continue;
    const KvRxClass* c = object->dynamicClass();
    // The counts are 16-bit in every file form; a list beyond that keeps the largest count.
    if (vertexClass && c->derivesFrom(vertexClass) && vertexCount_ < INT16_MAX) ++vertexCount_;
    if (faceClass && c->derivesFrom(faceClass) && faceCount_ < INT16_MAX) ++faceCount_;
  }
}

uint16_t KvDbPolyFaceMesh::fetchFlags() const {
  requireOpenForRead();
  return meshImpl()->flags_;
}

int16_t KvDbPolyFaceMesh::fetchNumVertices() const {
  requireOpenForRead();
  return meshImpl()->vertexCount_;
}

int16_t KvDbPolyFaceMesh::fetchNumFaces() const {
  requireOpenForRead();
  return meshImpl()->faceCount_;
}

KvDbObjectId KvDbPolyFaceMesh::appendVertex(KvDbPolyFaceMeshVertex* vertex) {
  requireOpenForWrite();
  KvDbPolyFaceMeshImpl* impl = meshImpl();
  if (impl->faceCount_ != 0) kvThrowError(eVertexAfterFace);
  if (!vertex) kvThrowError(eNullObjectPointer);
  const KvDbObjectId id = impl->appendEntity(vertex);
  ++impl->vertexCount_;
  return id;
}

KvDbObjectId KvDbPolyFaceMesh::appendFaceRecord(KvDbFaceRecord* face) {
  requireOpenForWrite();
  if (!face) kvThrowError(eNullObjectPointer);
  KvDbPolyFaceMeshImpl* impl = meshImpl();
  const KvDbObjectId id = impl->appendEntity(face);
  ++impl->faceCount_;
  return id;
}

KvDbObjectIteratorPtr KvDbPolyFaceMesh::vertexIterator() const {
  return kvdbPolylineVertexIterator(*this);
}

KvSmartPtr<KvDbSequenceEnd> KvDbPolyFaceMesh::openSequenceEnd(KvDb::OpenMode mode) const {
  return kvdbPolylineSequenceEnd(*this, mode);
}

KvResult KvDbPolyFaceMesh::fetchPlane(KvGePlane&, int32_t& planarity) const {
  requireOpenForRead();
  planarity = 0;
  return eNonCoplanarGeometry;
}

KvResult KvDbPolyFaceMesh::transformBy(const KvGeMatrix3d& matrix) {
  return kvdbTransformPolylineVertices(*this, matrix);
}

void KvDbPolyFaceMesh::beforeClose() {
  KvDbEntity::beforeClose();
  kvdbPolylineBeforeClose(*this);
}

void KvDbPolyFaceMesh::assignOwnerId(KvDbObjectId owner) {
  KvDbEntity::assignOwnerId(owner);
  kvdbPolylineJoinedDatabase(*this);
}

void KvDbPolyFaceMesh::writeDxf(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxf(filer);
  kvdbPolylineWriteDxfVertices(*this, filer);
}

KvResult KvDbPolyFaceMesh::readDxf(KvDbDxfFiler& filer) {
  const KvResult record = KvDbEntity::readDxf(filer);
  if (record != eOk) return record;
  KvDbPolyFaceMeshImpl* impl = meshImpl();
  const KvResult vertices = impl->readDxfVertices(*this, filer);
  if (vertices != eOk) return vertices;
  impl->recount();
  return eOk;
}

void KvDbPolyFaceMesh::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDbPolyFaceMeshImpl* impl = meshImpl();
  filer.writeInt16(impl->vertexCount_);
  filer.writeInt16(impl->faceCount_);
  impl->writeDwgEntityList(filer);
}

void KvDbPolyFaceMesh::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbPolyFaceMeshImpl* impl = meshImpl();
  impl->vertexCount_ = filer.readInt16();
  impl->faceCount_ = filer.readInt16();
  impl->readDwgEntityList(filer);
}

void KvDbPolyFaceMesh::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbPolyFaceMeshImpl* impl = meshImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeSubclassMarker(KvString(u"AcDbPolyFaceMesh"));
  filer.writeInt16(66, 1);
  if (version > KvDb::kDwgAC1004) filer.writePoint3d(10, KvGePoint3d());
  filer.writeInt16IfNotDefault(70, int16_t(impl->flags_ | kPolyFaceMesh), 0);
  if (bag) {
    impl->writeBagPolylineGroups(filer, {impl->vertexCount_, impl->faceCount_, 0, 0});
    return;
  }
  if (version < KvDb::kDwgAC1005) return;
  filer.writeVector3dIfNotDefault(210, KvGeVector3d(0.0, 0.0, 1.0), KvGeVector3d(0.0, 0.0, 1.0),
                                  16);
  filer.writeInt16IfNotDefault(71, impl->vertexCount_, 0);
  filer.writeInt16IfNotDefault(72, impl->faceCount_, 0);
  filer.writeInt16IfNotDefault(75, impl->smoothType_, 0);
}

KvResult KvDbPolyFaceMesh::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbPolyFaceMesh"))) return eOk;
  KvDbPolyFaceMeshImpl* impl = meshImpl();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
      case 20:
      case 30:
      case 66:
        break;
      default:
        if (!impl->readPolylineGroup(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  return eOk;
}

void KvDbPolyFaceMesh::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbPolyFaceMeshImpl* impl = meshImpl();
  filer.writeInt16(66, 1);
  if (filer.dwgVersion() > KvDb::kDwgAC1004) filer.writePoint3d(10, KvGePoint3d());
  filer.writeInt16IfNotDefault(70, int16_t(impl->flags_ | kPolyFaceMesh), 0);
  filer.writeInt16IfNotDefault(71, impl->vertexCount_, 0);
  filer.writeInt16IfNotDefault(72, impl->faceCount_, 0);
}

KvResult KvDbPolyFaceMesh::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbPolyFaceMeshImpl* impl = meshImpl();
  kvdbReadR12Groups(*impl, filer, [&](int32_t code) {
    if (!impl->readPolylineGroup(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
  });
  return eOk;
}

// --- face record -------------------------------------------------------------------------------

KvDbFaceRecord::KvDbFaceRecord() : KvDbEntity(new KvDbFaceRecordImpl()) {}

KvDbFaceRecordImpl* KvDbFaceRecord::faceImpl() const {
  return static_cast<KvDbFaceRecordImpl*>(KvDbEntityImpl::of(this));
}

void KvDbFaceRecordImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                          KvDb::DwgVersion version) {
  const KvCmEntityColor color = color_;
  const KvDbObjectId colorObject = colorId();
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (xData_) {
    color_ = color;
    putColorId(colorObject);
  }
}

int16_t KvDbFaceRecord::fetchVertexAt(int32_t corner) const {
  checkCorner(corner);
  requireOpenForRead();
  return faceImpl()->corners_[corner];
}

void KvDbFaceRecord::putVertexAt(int32_t corner, int16_t vertex) {
  checkCorner(corner);
  requireOpenForWrite();
  faceImpl()->corners_[corner] = vertex;
}

void KvDbFaceRecord::makeEdgeInvisibleAt(int32_t corner) {
  checkCorner(corner);
  requireOpenForWrite();
  int16_t& v = faceImpl()->corners_[corner];
  if (v > 0) v = int16_t(-v);
}

KvResult KvDbFaceRecord::eraseHook(bool erasing) {
  const KvDbObjectId owner = faceImpl()->ownerId();
  if (!owner.isNull()) {
    const KvSmartPtr<KvDbObject> object = owner.open(KvDb::openForWriting, true);
    if (object) {
      const KvSmartPtr<KvDbPolyFaceMesh> mesh = KvDbPolyFaceMesh::cast(object.get());
      if (!mesh)
        kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbPolyFaceMesh::staticClass());
      mesh->requireOpenForWrite();
      KvDbPolyFaceMeshImpl* impl = mesh->meshImpl();
      impl->faceCount_ = int16_t(impl->faceCount_ + (erasing ? -1 : 1));
    }
  }
  return KvDbEntity::eraseHook(erasing);
}

KvResult KvDbFaceRecord::geometricExtents(KvGeExtents3d&) const {
  requireOpenForRead();
  return eInvalidExtents;
}

void KvDbFaceRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  for (int16_t corner : faceImpl()->corners_)
    filer.writeInt16(corner);
}

void KvDbFaceRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  for (int16_t& corner : faceImpl()->corners_)
    corner = filer.readInt16();
}

void KvDbFaceRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbFaceRecordImpl* impl = faceImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(KvString(u"AcDbFaceRecord"));
  if (filer.dwgVersion() < KvDb::kDwgAC1005)
    filer.writePoint2d(10, KvGePoint2d(0.0, 0.0));
  else
    filer.writePoint3d(10, KvGePoint3d());
  if (bag) {
    filer.writeDouble(40, 0.0);
    filer.writeDouble(41, 0.0);
    filer.writeDouble(42, 0.0);
  }
  filer.writeInt16(70, kFaceRecordFlags);
  if (bag) filer.writeDouble(50, 0.0);
  filer.writeInt16(71, impl->corners_[0]);
  filer.writeInt16(72, impl->corners_[1]);
  filer.writeInt16(73, impl->corners_[2]);
  if (impl->corners_[3] != 0) filer.writeInt16(74, impl->corners_[3]);
}

KvResult KvDbFaceRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  // Files also carry the "AcDbVertex" marker before the face record's own.
  if (filer.atSubclassMarker(KvString(u"AcDbVertex")))
    while (!filer.atSubclassDataEnd())
      filer.nextGroupCode();
  if (!filer.atSubclassMarker(KvString(u"AcDbFaceRecord"))) return eOk;
  KvDbFaceRecordImpl* impl = faceImpl();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10: {
        KvGePoint3d ignored;
        filer.readPoint3d(ignored);
        break;
      }
      case 40:
      case 41:
      case 42:
        filer.readDouble();
        break;
      case 50:
        filer.readAngle();
        break;
      case 70:
        break;
      case 71:
      case 72:
      case 73:
      case 74:
        impl->corners_[code - 71] = filer.readInt16();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  return eOk;
}

void KvDbFaceRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbFaceRecordImpl* impl = faceImpl();
  filer.writePoint3d(10, KvGePoint3d());
  filer.writeInt16(70, kFaceRecordFlags);
  for (int i = 0; i < 4; ++i)
    if (impl->corners_[i] != 0) filer.writeInt16(71 + i, impl->corners_[i]);
}

KvResult KvDbFaceRecord::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbFaceRecordImpl* impl = faceImpl();
  kvdbReadR12Groups(*impl, filer, [&](int32_t code) {
    switch (code) {
      case 67:
        filer.readInt16();
        break;
      case 71:
      case 72:
      case 73:
      case 74:
        impl->corners_[code - 71] = filer.readInt16();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  });
  return eOk;
}
