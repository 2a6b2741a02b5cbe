#include "KvDbDxfAdapters.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfLoader.h"
#include "KvDbObjectImpl.h"
#include "KvRaise.h"

namespace {

// Compared with every record read: constant strings, not ones built per record.
const KvStaticString kAcDb2dPolylineMarker(u"AcDb2dPolyline");
const KvStaticString kAcDb2dVertexMarker(u"AcDb2dVertex");
const KvStaticString kAcDb3dPolylineMarker(u"AcDb3dPolyline");
const KvStaticString kAcDb3dPolylineVertexMarker(u"AcDb3dPolylineVertex");
const KvStaticString kAcDbBlockReferenceMarker(u"AcDbBlockReference");
const KvStaticString kAcDbDimensionMarker(u"AcDbDimension");
const KvStaticString kAcDbEntityMarker(u"AcDbEntity");
const KvStaticString kAcDbFaceRecordMarker(u"AcDbFaceRecord");
const KvStaticString kAcDbMInsertBlockMarker(u"AcDbMInsertBlock");
const KvStaticString kAcDbPolyFaceMeshMarker(u"AcDbPolyFaceMesh");
const KvStaticString kAcDbPolyFaceMeshVertexMarker(u"AcDbPolyFaceMeshVertex");
const KvStaticString kAcDbPolygonMeshMarker(u"AcDbPolygonMesh");
const KvStaticString kAcDbPolygonMeshVertexMarker(u"AcDbPolygonMeshVertex");
const KvStaticString kAcDbVertexMarker(u"AcDbVertex");

// Vertex flags (group 70).
constexpr int16_t k3dPolylineVertexFlag = 0x20;
constexpr int16_t kPolygonMeshVertexFlag = 0x40;
constexpr int16_t kFaceVertexFlag = 0x80;
// Polyline flags (group 70).
constexpr int16_t k3dPolylineFlag = 0x08;
constexpr int16_t kPolygonMeshFlag = 0x10;
constexpr int16_t kPolyFaceMeshFlag = 0x40;

bool makeBuiltin(uint16_t type, const char* className, KvSmartPtr<KvDbEntity>& entity) {
  const KvRxObjectPtr made =
      kvdbCreateBuiltinObject(kvdbBuiltinClass(type), kvdbBuiltinClass(type), className);
  entity = KvSmartPtr<KvDbEntity>::queryFrom(made.get());
  if (made && !entity) kvrxThrowNotThatKindOfClass(made->dynamicClass(), KvDbEntity::staticClass());
  return bool(entity);
}

// Items up to the end of the subclass are passed over.
void skipSubclass(KvDbDxfFiler& filer) {
  while (!filer.atSubclassDataEnd())
    filer.nextGroupCode();
}

KvDbDxfLoader* loaderOf(KvDbDxfFiler& filer) {
  KvDbFilerController* controller = filer.controller();
  return controller ? controller->asDxfLoader() : nullptr;
}

template <class T>
KvRxObjectPtr construct() {
  return KvRxObjectPtr(new T(), kvAdopt);
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbDxfBase, KvDbEntity, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbDxfVertex, KvDbDxfBase, &KvDbDxfVertex::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvDbDxfPolyline, KvDbDxfBase, &KvDbDxfPolyline::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvDbDxfInsert, KvDbDxfBase, &KvDbDxfInsert::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvDbDxfDimension, KvDbDxfBase, &KvDbDxfDimension::pseudoConstructor)

KvRxObjectPtr KvDbDxfVertex::pseudoConstructor() { return construct<KvDbDxfVertex>(); }
KvRxObjectPtr KvDbDxfPolyline::pseudoConstructor() { return construct<KvDbDxfPolyline>(); }
KvRxObjectPtr KvDbDxfInsert::pseudoConstructor() { return construct<KvDbDxfInsert>(); }
KvRxObjectPtr KvDbDxfDimension::pseudoConstructor() { return construct<KvDbDxfDimension>(); }

void kvdbRegisterDxfAdapterClasses() {
  KvDbDxfBase::registerClass();
  KvDbDxfVertex::registerClass();
  KvDbDxfPolyline::registerClass();
  KvDbDxfInsert::registerClass();
  KvDbDxfDimension::registerClass();
}

void kvdbUnregisterDxfAdapterClasses() {
  KvDbDxfDimension::unregisterClass();
  KvDbDxfInsert::unregisterClass();
  KvDbDxfPolyline::unregisterClass();
  KvDbDxfVertex::unregisterClass();
  KvDbDxfBase::unregisterClass();
}

KvResult KvDbDxfBase::readDxf(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const int64_t position = filer.tell();
  KvDbDxfLoader* loader = loaderOf(filer);
  const uint64_t line = loader ? loader->lineCount() : 0;
  const KvResult fields =
      filer.dwgVersion() <= KvDb::kDwgAC1009 ? readR12DxfFields(filer) : readDxfFields(filer);
  if (fields != eOk) return fields;
  KvSmartPtr<KvDbEntity> entity;
  if (!createEntity(entity) || !entity) return eBadDxfSequence;
  // The entity takes the adapter's place under its handle; the owner stays with the id.
  KvDbObjectImpl* own = KvDbObjectImpl::of(this);
  const KvDbObjectId id = own->id_;
  if (!id.isNull()) {
    own->id_ = KvDbObjectId();
    id.stub()->setObject(entity.get());
  }
  filer.seek(position, 0);
  if (loader) loader->setLineCount(line);
  return entity->readDxf(filer);
}

KvSmartPtr<KvDbEntity> KvDbDxfBase::entityForRecord(KvDbDxfFiler& filer) {
  KvSmartPtr<KvDbEntity> entity;
  if (filer.dwgVersion() <= KvDb::kDwgAC1009 || filer.filerKind() == KvDb::kBagFiler ||
      !KvDbObjectImpl::of(this)->id_.isNull())
    return entity;
  const int64_t position = filer.tell();
  KvDbDxfLoader* loader = loaderOf(filer);
  const uint64_t line = loader ? loader->lineCount() : 0;
  flags_ = 0;
  try {
    if (readDxfFields(filer) != eOk || !createEntity(entity)) entity = nullptr;
  } catch (const KvError&) {
    // The same groups fail again in readDxf, where the loader reports them.
    entity = nullptr;
  }
  filer.seek(position, 0);
  if (loader) loader->setLineCount(line);
  return entity;
}

KvResult KvDbDxfBase::readDxfFields(KvDbDxfFiler& filer) {
  KvDbObjectImpl* own = KvDbObjectImpl::of(this);
  bool paperSpace = false;
  KvDbObjectId owner;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (code == 330)
      filer.readObjectId(owner);
    else if (code == 67)
      paperSpace = filer.readInt16() != 0;
  }
  KvDbStub* stub = own->id_.stub();
  if (stub && !owner.isNull()) stub->setOwner(owner);
  if (stub && stub->owner().isNull() && !isVertex()) {
    if (KvDbDatabase* database = filer.database())
      stub->setOwner(paperSpace ? database->paperSpaceBlockId() : database->modelSpaceBlockId());
  }
  if (filer.atSubclassMarker(kAcDbEntityMarker)) skipSubclass(filer);
  return eOk;
}

KvResult KvDbDxfBase::readR12DxfFields(KvDbDxfFiler& filer) {
  return KvDbEntity::readR12DxfFields(filer);
}

// --- vertex -----------------------------------------------------------------------------------

KvResult KvDbDxfVertex::readDxfFields(KvDbDxfFiler& filer) {
  KvDbDxfBase::readDxfFields(filer);
  if (filer.atSubclassMarker(kAcDbVertexMarker)) skipSubclass(filer);
  const struct {
    const KvString& marker;
    int16_t flags;
  } markers[] = {
      {kAcDbPolygonMeshVertexMarker, kPolygonMeshVertexFlag},
      {kAcDbPolyFaceMeshVertexMarker, kPolygonMeshVertexFlag | kFaceVertexFlag},
      {kAcDb3dPolylineVertexMarker, k3dPolylineVertexFlag},
      {kAcDbFaceRecordMarker, kFaceVertexFlag},
      {kAcDb2dVertexMarker, 0},
  };
  for (const auto& m : markers) {
    if (filer.atSubclassMarker(m.marker)) {
      flags_ = m.flags;
      return eOk;
    }
  }
  while (!filer.atSubclassDataEnd())
    if (filer.nextGroupCode() == 70) flags_ = filer.readInt16();
  return eOk;
}

KvResult KvDbDxfVertex::readR12DxfFields(KvDbDxfFiler& filer) {
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    if (filer.nextGroupCode() == 70) {
      flags_ = filer.readInt16();
      break;
    }
  }
  return eOk;
}

bool KvDbDxfVertex::createEntity(KvSmartPtr<KvDbEntity>& entity) {
  const bool face = (flags_ & kFaceVertexFlag) != 0;
  const bool mesh = (flags_ & kPolygonMeshVertexFlag) != 0;
  if (face && mesh)
    return makeBuiltin(KvDbBuiltinType::kPolyFaceMeshVertex, "KvDbPolyFaceMeshVertex", entity);
  if (face) return makeBuiltin(KvDbBuiltinType::kFaceRecord, "KvDbFaceRecord", entity);
  if (mesh)
    return makeBuiltin(KvDbBuiltinType::kPolygonMeshVertex, "KvDbPolygonMeshVertex", entity);
  if (flags_ & k3dPolylineVertexFlag)
    return makeBuiltin(KvDbBuiltinType::k3dPolylineVertex, "KvDb3dPolylineVertex", entity);
  return makeBuiltin(KvDbBuiltinType::k2dVertex, "KvDb2dVertex", entity);
}

// --- polyline ---------------------------------------------------------------------------------

KvResult KvDbDxfPolyline::readDxfFields(KvDbDxfFiler& filer) {
  KvDbDxfBase::readDxfFields(filer);
  const struct {
    const KvString& marker;
    int16_t flags;
  } markers[] = {
      {kAcDb2dPolylineMarker, 0},
      {kAcDb3dPolylineMarker, k3dPolylineFlag},
      {kAcDbPolyFaceMeshMarker, kPolyFaceMeshFlag},
      {kAcDbPolygonMeshMarker, kPolygonMeshFlag},
  };
  bool found = false;
  for (const auto& m : markers) {
    if (!found && filer.atSubclassMarker(m.marker)) {
      flags_ = m.flags;
      found = true;
    }
  }
  if (!found)
    while (!filer.atSubclassDataEnd())
      if (filer.nextGroupCode() == 70) flags_ = filer.readInt16();
  setVertexClass(filer);
  return eOk;
}

KvResult KvDbDxfPolyline::readR12DxfFields(KvDbDxfFiler& filer) {
  while (!filer.atEndOfObject() && !filer.atExtendedData())
    if (filer.nextGroupCode() == 70) flags_ = filer.readInt16();
  setVertexClass(filer);
  return eOk;
}

void KvDbDxfPolyline::setVertexClass(KvDbDxfFiler& filer) const {
  KvDbDxfLoader* loader = loaderOf(filer);
  if (!loader) return;
  KvRxClass* vertex = nullptr;
  // A polyface mesh has two kinds of vertices, told apart record by record.
  if (flags_ & kPolyFaceMeshFlag)
    vertex = KvDbDxfVertex::staticClass();
  else if (flags_ & kPolygonMeshFlag)
    vertex = kvdbBuiltinClass(KvDbBuiltinType::kPolygonMeshVertex);
  else if (flags_ & k3dPolylineFlag)
    vertex = kvdbBuiltinClass(KvDbBuiltinType::k3dPolylineVertex);
  else
    vertex = kvdbBuiltinClass(KvDbBuiltinType::k2dVertex);
  // While a vertex class is not loaded the adapter keeps the name and reports it per record.
  loader->setDxfClass(KvString(u"VERTEX"), vertex ? vertex : KvDbDxfVertex::staticClass());
}

bool KvDbDxfPolyline::createEntity(KvSmartPtr<KvDbEntity>& entity) {
  if (flags_ & kPolyFaceMeshFlag)
    return makeBuiltin(KvDbBuiltinType::kPolyFaceMesh, "KvDbPolyFaceMesh", entity);
  if (flags_ & kPolygonMeshFlag)
    return makeBuiltin(KvDbBuiltinType::kPolygonMesh, "KvDbPolygonMesh", entity);
  if (flags_ & k3dPolylineFlag)
    return makeBuiltin(KvDbBuiltinType::k3dPolyline, "KvDb3dPolyline", entity);
  return makeBuiltin(KvDbBuiltinType::k2dPolyline, "KvDb2dPolyline", entity);
}

// --- insert -----------------------------------------------------------------------------------

KvResult KvDbDxfInsert::readDxfFields(KvDbDxfFiler& filer) {
  KvDbDxfBase::readDxfFields(filer);
  if (filer.atSubclassMarker(kAcDbBlockReferenceMarker))
    flags_ = 0;
  else if (filer.atSubclassMarker(kAcDbMInsertBlockMarker))
    flags_ = 1;
  return eOk;
}

KvResult KvDbDxfInsert::readR12DxfFields(KvDbDxfFiler& filer) {
  while (!filer.atEndOfObject() && !filer.atExtendedData() && flags_ == 0) {
    const int code = filer.nextGroupCode();
    if (code == 70 || code == 71) flags_ = 1;
  }
  return eOk;
}

bool KvDbDxfInsert::createEntity(KvSmartPtr<KvDbEntity>& entity) {
  if (flags_ != 0) return makeBuiltin(KvDbBuiltinType::kMInsertBlock, "KvDbMInsertBlock", entity);
  return makeBuiltin(KvDbBuiltinType::kBlockReference, "KvDbBlockReference", entity);
}

// --- dimension --------------------------------------------------------------------------------

KvResult KvDbDxfDimension::readDxf(KvDbDxfFiler& filer) {
  if (filer.dwgVersion() > KvDb::kDwgAC1009) return KvDbDxfBase::readDxf(filer);
  // Unlike the other adapters, a Release 12 record is read whole into a rotated dimension and
  // only then handed to its own kind (KvDbDimension::copyValuesFrom takes the shared properties,
  // the points and the held Release 12 values), as Release 12 files define their dimensions.
  requireOpenForWrite();
  const int64_t position = filer.tell();
  KvDbDxfLoader* loader = loaderOf(filer);
  const uint64_t line = loader ? loader->lineCount() : 0;
  const KvResult fields = readR12DxfFields(filer);
  if (fields != eOk) return fields;
  KvSmartPtr<KvDbEntity> kind;
  if (!createEntity(kind) || !kind) return eBadDxfSequence;
  KvSmartPtr<KvDbEntity> generic;
  if (!makeBuiltin(KvDbBuiltinType::kRotatedDimension, "KvDbRotatedDimension", generic))
    return eBadDxfSequence;
  KvDbObjectImpl* own = KvDbObjectImpl::of(this);
  const KvDbObjectId id = own->id_;
  auto takePlace = [&](KvDbObject* from, KvDbObject* to) {
    if (id.isNull()) return;
    KvDbObjectImpl::of(from)->id_ = KvDbObjectId();
    id.stub()->setObject(to);
  };
  takePlace(this, generic.get());
  filer.seek(position, 0);
  if (loader) loader->setLineCount(line);
  const KvResult read = generic->readDxf(filer);
  if (read != eOk || kind->dynamicClass() == generic->dynamicClass()) return read;
  kind->assignFrom(generic.get());
  takePlace(generic.get(), kind.get());
  return eOk;
}

KvResult KvDbDxfDimension::readDxfFields(KvDbDxfFiler& filer) {
  KvDbDxfBase::readDxfFields(filer);
  if (filer.atSubclassMarker(kAcDbDimensionMarker)) {
    while (!filer.atSubclassDataEnd()) {
      if (filer.nextGroupCode() == 70) {
        flags_ = filer.readInt16();
        break;
      }
    }
  }
  return eOk;
}

KvResult KvDbDxfDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    if (filer.nextGroupCode() == 70) {
      flags_ = filer.readInt16();
      break;
    }
  }
  return eOk;
}

bool KvDbDxfDimension::createEntity(KvSmartPtr<KvDbEntity>& entity) {
  switch (flags_ & 0x0F) {
    case 0:
      return makeBuiltin(KvDbBuiltinType::kRotatedDimension, "KvDbRotatedDimension", entity);
    case 1:
      return makeBuiltin(KvDbBuiltinType::kAlignedDimension, "KvDbAlignedDimension", entity);
    case 2:
      return makeBuiltin(KvDbBuiltinType::k2LineAngularDimension, "KvDb2LineAngularDimension",
                         entity);
    case 3:
      return makeBuiltin(KvDbBuiltinType::kDiametricDimension, "KvDbDiametricDimension", entity);
    case 4:
      return makeBuiltin(KvDbBuiltinType::kRadialDimension, "KvDbRadialDimension", entity);
    case 5:
      return makeBuiltin(KvDbBuiltinType::k3PointAngularDimension, "KvDb3PointAngularDimension",
                         entity);
    case 6:
      return makeBuiltin(KvDbBuiltinType::kOrdinateDimension, "KvDbOrdinateDimension", entity);
    default:
      return false;
  }
}
