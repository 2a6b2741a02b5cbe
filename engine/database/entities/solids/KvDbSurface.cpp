#include "KvDbSurface.h"

#include "KvDbAuditController.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbExtensionRecords.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvDbSurfaceImpl.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

constexpr const KvChar* kClassName = u"AcDbSurface";
constexpr const KvChar* kPlaneClassName = u"AcDbPlaneSurface";
constexpr const KvChar* kNurbClassName = u"AcDbNurbSurface";
const KvString kSurfaceSubclass(kClassName);
const KvString kNurbSubclass(kNurbClassName);
KvRxClass* gClass = nullptr;
KvRxClass* gPlaneClass = nullptr;
KvRxClass* gNurbClass = nullptr;

// The first version whose NURBSURFACE records hold the NURBS surface's own values; older files
// cannot hold the class at all and get a SURFACE in its place.
constexpr KvDb::DwgVersion kNurbFieldsVersion = KvDb::DwgVersion(30);
constexpr const KvChar* kNurbData = u"AcadNurbSurfaceData";
constexpr const KvChar* kDecomposedType = u"AcadModlrDecomposedType";
constexpr const KvChar* kDecomposedChecksum = u"AcadModlrDecomposedChecksum";

class KvDbPlaneSurfaceImpl : public KvDbSurfaceImpl {};

class KvDbNurbSurfaceImpl : public KvDbSurfaceImpl {
 public:
  KvDbNurbSurfaceFields fields;
  KvDbNurbSurfaceRoundTrip roundTrip;

  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

KvDbSurfaceImpl* surfaceOf(const KvDbSurface* surface) { return KvDbSurfaceImpl::of(surface); }

KvDbNurbSurfaceImpl* nurbOf(const KvDbNurbSurface* surface) {
  return static_cast<KvDbNurbSurfaceImpl*>(KvDbEntityImpl::of(surface));
}

// The surface part of one surface (entity fields, solid-model data, isolines) given to another
// through an in-memory record that keeps references as ids, so that no field is forgotten.
void copySurfacePart(const KvDbSurface& from, KvDbSurface& to) {
  KvStaticRxObject<KvDbRefilingFiler> filer;
  from.KvDbSurface::writeDwgFields(filer);
  filer.seek(0, KvDb::kSeekFromStart);
  to.KvDbSurface::readDwgFields(filer);
}

}  // namespace

KvDbSurfaceImpl* KvDbSurfaceImpl::of(const KvDbSurface* surface) {
  return static_cast<KvDbSurfaceImpl*>(KvDbEntityImpl::of(surface));
}

void KvDbSurfaceImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                       KvDb::DwgVersion version) {
  KvDbModelerGeometryImpl::upgradeAfterLoad(self, format, version);
  // Only a plain SURFACE stood for a NURBS surface; a NURBS surface keeps the record it came
  // with and is not made again.
  if (!gNurbClass || self->dynamicClass() != gClass || id_.isNull() ||
      self->extensionDictionaryId().isNull())
    return;
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(self, KvString(kvdbSurfaceRoundTripKey), false);
  if (!record) return;
  KvResBufPtr item = record->dataChain(database_);
  if (!item || item->groupCode() != 102 || item->stringValue() != KvString(kNurbData)) return;
  KvDbNurbSurfaceRoundTrip found;
  int32_t decompositionType = 0;
  for (item = item->nextInChain(); item; item = item->nextInChain()) {
    switch (item->groupCode()) {
      case 1:
        found.checksumText = item->stringValue();
        break;
      case 90:
        // The first 90 holds the byte count; the type follows its marker.
        if (found.decompositionMarker) decompositionType = item->intValue();
        break;
      case 102: {
        const KvString marker = item->stringValue();
        if (marker == KvString(kDecomposedType)) found.decompositionMarker = true;
        if (marker == KvString(kDecomposedChecksum)) found.checksumMarker = true;
        break;
      }
      case 310:
        found.bytes.appendArray(item->byteArrayValue());
        break;
      default:
        break;
    }
  }
  if (!found.decompositionMarker || decompositionType != 1) return;
  self->requireOpenForWrite(false, true);
  const KvSmartPtr<KvDbNurbSurface> nurbs = KvDbNurbSurface::createInstance();
  copySurfacePart(*static_cast<KvDbSurface*>(self), *nurbs);
  // The extended data and the extension dictionary (with the record) go along: the NURBS
  // surface is the same object of the drawing.
  self->passIdentityTo(nurbs.get(), true, true);
  nurbOf(nurbs.get())->roundTrip = std::move(found);
}

namespace {

void KvDbNurbSurfaceImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                           KvDb::DwgVersion version) {
  if (version >= kNurbFieldsVersion || id_.isNull() || !gClass) {
    KvDbSurfaceImpl::downgradeForSave(self, format, version);
    return;
  }
  // Once per save, like every conversion.
  if (KvDbStub* stub = id_.stub())
    if (stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return;
  const KvSmartPtr<KvDbSurface> plain = KvDbSurface::createInstance();
  copySurfacePart(*static_cast<KvDbSurface*>(self), *plain);
  KvResBufPtr head, tail;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kNurbData));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, roundTrip.bytes.length()));
  KvResBufPtr bytes = KvResBuf::create(310);
  bytes->storeByteArray(roundTrip.bytes);
  tail = kvdbAppendItem(head, tail, bytes);
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kDecomposedType));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, 1));
  if (!roundTrip.checksumText.isEmpty()) {
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kDecomposedChecksum));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(1, roundTrip.checksumText));
  }
  kvdbExtensionRecord(self, KvString(kvdbSurfaceRoundTripKey), true)
      ->storeResBufChain(head.get(), database_);
  self->passIdentityTo(plain.get(), true, true);
  KvDbObjectImpl::of(plain.get())->downgradeForSave(plain.get(), format, version);
}

}  // namespace

KvRxClass* KvDbSurface::staticClass() { return gClass; }

void KvDbSurface::registerClass() {
  kvdbRegisterEntitiesClass(gClass, kClassName, KvDbEntity::staticClass(),
                            &KvDbSurface::pseudoConstructor);
}

void KvDbSurface::unregisterClass() { kvrxUnregisterClassFrom(gClass); }
KvRxClass* KvDbSurface::dynamicClass() const { return gClass; }

KvRxObject* KvDbSurface::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbSurface::pseudoConstructor() { return KvRxObjectPtr(new KvDbSurface(), kvAdopt); }

KvSmartPtr<KvDbSurface> KvDbSurface::createInstance() {
  return KvSmartPtr<KvDbSurface>(new KvDbSurface(), kvAdopt);
}

KvDbSurface::KvDbSurface() : KvDbEntity(new KvDbSurfaceImpl()) {}

KvDbSurface::KvDbSurface(DerivedKind) : KvDbEntity(new KvDbPlaneSurfaceImpl()) {}

KvDbSurface::KvDbSurface(KvDbEntityImpl* impl) : KvDbEntity(impl) {}

uint16_t KvDbSurface::fetchUIsolines() const {
  requireOpenForRead();
  return uint16_t(surfaceOf(this)->uIsolines);
}

uint16_t KvDbSurface::fetchVIsolines() const {
  requireOpenForRead();
  return uint16_t(surfaceOf(this)->vIsolines);
}

void KvDbSurface::putUIsolines(uint16_t count) {
  requireOpenForWrite();
  KvDbSurfaceImpl* impl = surfaceOf(this);
  ++impl->modificationCount_;
  impl->invalidateCachedData();
  impl->uIsolines = count;
}

void KvDbSurface::putVIsolines(uint16_t count) {
  requireOpenForWrite();
  KvDbSurfaceImpl* impl = surfaceOf(this);
  ++impl->modificationCount_;
  impl->invalidateCachedData();
  impl->vIsolines = count;
}

KvResult KvDbSurface::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvResult result = surfaceOf(this)->applyTransform(matrix);
  if (result == eOk) transformXData(matrix);
  return result;
}

void KvDbSurface::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbSurfaceImpl* impl = surfaceOf(this);
  impl->writeDwgModelerData(filer, *this);
  filer.writeInt16(int16_t(uint16_t(impl->uIsolines)));
  filer.writeInt16(int16_t(uint16_t(impl->vIsolines)));
}

void KvDbSurface::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbSurfaceImpl* impl = surfaceOf(this);
  impl->readDwgModelerData(filer, *this);
  impl->uIsolines = uint16_t(filer.readInt16());
  impl->vIsolines = uint16_t(filer.readInt16());
}

void KvDbSurface::writeDxf(KvDbDxfFiler& filer) const {
  if (kvdbLeftOutOfRelease12(*this, filer)) return;
  KvDbEntity::writeDxf(filer);
}

void KvDbSurface::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbSurfaceImpl* impl = surfaceOf(this);
  impl->writeDxfModelerData(filer, *this);
  filer.writeSubclassMarker(kSurfaceSubclass);
  filer.writeInt16(71, int16_t(uint16_t(impl->uIsolines)));
  filer.writeInt16(72, int16_t(uint16_t(impl->vIsolines)));
}

KvResult KvDbSurface::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbSurfaceImpl* impl = surfaceOf(this);
  const KvResult data = impl->readDxfModelerData(filer, *this);
  if (data != eOk) return data;
  if (!filer.atSubclassMarker(kSurfaceSubclass)) return eOk;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    if (code == 71)
      impl->uIsolines = uint16_t(filer.readInt16());
    else if (code == 72)
      impl->vIsolines = uint16_t(filer.readInt16());
  }
  return eOk;
}

KvRxClass* KvDbPlaneSurface::staticClass() { return gPlaneClass; }

void KvDbPlaneSurface::registerClass() {
  kvdbRegisterEntitiesClass(gPlaneClass, kPlaneClassName, KvDbSurface::staticClass(),
                            &KvDbPlaneSurface::pseudoConstructor);
}

void KvDbPlaneSurface::unregisterClass() { kvrxUnregisterClassFrom(gPlaneClass); }
KvRxClass* KvDbPlaneSurface::dynamicClass() const { return gPlaneClass; }

KvRxObject* KvDbPlaneSurface::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gPlaneClass)) return own;
  return KvDbSurface::extensionFor(requested);
}

KvRxObjectPtr KvDbPlaneSurface::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbPlaneSurface(), kvAdopt);
}

KvSmartPtr<KvDbPlaneSurface> KvDbPlaneSurface::createInstance() {
  if (!gPlaneClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gPlaneClass->newInstance();
  KvSmartPtr<KvDbPlaneSurface> surface = query(made.get());
  if (!surface) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, gPlaneClass);
  return surface;
}

KvDbPlaneSurface::KvDbPlaneSurface() : KvDbSurface(DerivedKind()) {}

KvResult KvDbPlaneSurface::createFromRegion(const KvDbEntity* region) {
  if (!region) return eNullObjectPointer;
  const std::vector<uint8_t> data = kvdbModelerDataOf(*region);
  if (data.empty()) return eEmptyAcisFile;
  requireOpenForWrite();
  kvdbSetModelerData(*this, data);
  return eOk;
}

KvResult KvDbPlaneSurface::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  const std::vector<uint8_t> data = kvdbModelerDataOf(*this);
  if (data.empty()) return eEmptyAcisFile;
  const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
  region->copyPropertiesFrom(this);
  kvdbSetModelerData(*region, data);
  pieces.pushBack(KvDbObjectPtr(region.get()));
  return eOk;
}

// --- the NURBS surface --------------------------------------------------------------------------

bool KvDbNurbSurfaceFields::operator==(const KvDbNurbSurfaceFields& o) const {
  for (int i = 0; i < 4; ++i)
    if (vectors[i].x != o.vectors[i].x || vectors[i].y != o.vectors[i].y ||
        vectors[i].z != o.vectors[i].z)
      return false;
  return valueA == o.valueA && flagA == o.flagA;
}

KvRxClass* KvDbNurbSurface::staticClass() { return gNurbClass; }

void KvDbNurbSurface::registerClass() {
  kvdbRegisterEntitiesClass(gNurbClass, kNurbClassName, KvDbSurface::staticClass(),
                            &KvDbNurbSurface::pseudoConstructor);
}

void KvDbNurbSurface::unregisterClass() { kvrxUnregisterClassFrom(gNurbClass); }
KvRxClass* KvDbNurbSurface::dynamicClass() const { return gNurbClass; }

KvRxObject* KvDbNurbSurface::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gNurbClass)) return own;
  return KvDbSurface::extensionFor(requested);
}

KvRxObjectPtr KvDbNurbSurface::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbNurbSurface(), kvAdopt);
}

KvSmartPtr<KvDbNurbSurface> KvDbNurbSurface::createInstance() {
  if (!gNurbClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gNurbClass->newInstance();
  KvSmartPtr<KvDbNurbSurface> surface = query(made.get());
  if (!surface) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, gNurbClass);
  return surface;
}

KvDbNurbSurface::KvDbNurbSurface() : KvDbSurface(new KvDbNurbSurfaceImpl()) {}

KvDbNurbSurfaceFields KvDbNurbSurface::fetchNurbFields() const {
  requireOpenForRead();
  return nurbOf(this)->fields;
}

void KvDbNurbSurface::putNurbFields(const KvDbNurbSurfaceFields& fields) {
  requireOpenForWrite();
  nurbOf(this)->fields = fields;
}

KvDbNurbSurfaceRoundTrip KvDbNurbSurface::fetchRoundTrip() const {
  requireOpenForRead();
  return nurbOf(this)->roundTrip;
}

void KvDbNurbSurface::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSurface::writeDwgFields(filer);
  if (filer.dwgVersion() < kNurbFieldsVersion) return;
  const KvDbNurbSurfaceFields& f = nurbOf(this)->fields;
  filer.writeInt16(f.valueA);
  filer.writeBool(f.flagA);
  for (const KvGeVector3d& v : f.vectors) filer.writeVector3d(v);
}

void KvDbNurbSurface::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSurface::readDwgFields(filer);
  KvDbNurbSurfaceFields f;
  if (filer.dwgVersion() >= kNurbFieldsVersion) {
    f.valueA = filer.readInt16();
    f.flagA = filer.readBool();
    for (KvGeVector3d& v : f.vectors) v = filer.readVector3d();
  }
  nurbOf(this)->fields = f;
}

void KvDbNurbSurface::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSurface::writeDxfFields(filer);
  filer.writeSubclassMarker(kNurbSubclass);
  if (filer.dwgVersion() < kNurbFieldsVersion) return;
  const KvDbNurbSurfaceFields& f = nurbOf(this)->fields;
  filer.writeInt16(170, f.valueA);
  filer.writeBool(290, f.flagA);
  for (int i = 0; i < 4; ++i) filer.writeVector3d(10 + i, f.vectors[i]);
}

KvResult KvDbNurbSurface::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbSurface::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kNurbSubclass)) return eOk;
  KvDbNurbSurfaceFields f;
  if (filer.dwgVersion() >= kNurbFieldsVersion) {
    while (!filer.atSubclassDataEnd()) {
      const int code = filer.nextGroupCode();
      if (code >= 10 && code <= 13)
        filer.readVector3d(f.vectors[code - 10]);
      else if (code == 170)
        f.valueA = filer.readInt16();
      else if (code == 290)
        f.flagA = filer.readBool();
    }
  }
  nurbOf(this)->fields = f;
  return eOk;
}
