#include "KvDbSurface.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr const KvChar* kClassName = u"AcDbSurface";
constexpr const KvChar* kPlaneClassName = u"AcDbPlaneSurface";
const KvString kSurfaceSubclass(kClassName);
KvRxClass* gClass = nullptr;
KvRxClass* gPlaneClass = nullptr;

// The counts are 16-bit values kept in 32-bit fields.
class KvDbSurfaceImpl : public KvDbModelerGeometryImpl {
 public:
  int32_t uIsolines = 6;
  int32_t vIsolines = 6;
};

class KvDbPlaneSurfaceImpl : public KvDbSurfaceImpl {};

KvDbSurfaceImpl* surfaceOf(const KvDbSurface* surface) {
  return static_cast<KvDbSurfaceImpl*>(KvDbEntityImpl::of(surface));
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
