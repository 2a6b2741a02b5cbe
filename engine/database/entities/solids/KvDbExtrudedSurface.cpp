#include "KvDbExtrudedSurface.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbExtensionRecords.h"
#include "KvDbModelerGeometry.h"
#include "KvDbObjectId.h"
#include "KvDbSurfaceImpl.h"
#include "KvDbSurfaceProfile.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr const KvChar* kClassName = u"AcDbExtrudedSurface";
const KvString kSubclass(kClassName);
// Release 13 to 2004 files carry the mark.
constexpr KvDb::DwgVersion kFirstMarked = KvDb::kDwgAC1010;
constexpr KvDb::DwgVersion kLastMarked = KvDb::kDwgAC1018;
constexpr int kProfileSizeCode = 90;

class KvDbExtrudedSurfaceImpl : public KvDbSavedByVersionSurfaceImpl {
 public:
  KvDbEntityPtr profile;
  KvGeVector3d sweepVector{0.0, 0.0, 0.0};
  KvGeMatrix3d transform;
  KvDbSweepOptions options;
};

KvDbExtrudedSurfaceImpl* implOf(const KvDbExtrudedSurface* surface) {
  return static_cast<KvDbExtrudedSurfaceImpl*>(KvDbSurfaceImpl::of(surface));
}

}  // namespace

void KvDbSavedByVersionSurfaceImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                                     KvDb::DwgVersion version) {
  // Once per save: the mark must not be appended twice.
  if (KvDbStub* stub = id_.stub(); stub && stub->hasFlag(KvDbStubFlags::kConvertedForSave))
    return;
  KvDbSurfaceImpl::downgradeForSave(self, format, version);
  if (version < kFirstMarked || version > kLastMarked) return;
  self->requireOpenForWrite(false, true);
  kvdbAppendSavedByObjectVersion(self);
}

void KvDbSavedByVersionSurfaceImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                     KvDb::DwgVersion version) {
  KvDbSurfaceImpl::upgradeAfterLoad(self, format, version);
  if (version > kLastMarked || !self->xDataFor(KvString(u"ACAD"))) return;
  self->requireOpenForWrite(false, true);
  kvdbRemoveSavedByObjectVersion(self);
}

void kvdbRaiseProfileReadFailure(KvResult result) {
  if (result == eOk) return;
  throw KvError(result == eNoInterface ? eMakeMeProxy : result);
}

// A profile without its solid-model data is the surface's empty data: the error names the
// surface, which is what the file holds.
void kvdbWriteSurfaceProfileDwg(const KvDbEntity& surface, KvDbDwgFiler& filer,
                                const KvDbEntity* profile) {
  try {
    kvdbWriteProfileDwg(filer, profile, kvdbAllowSavingEmptyAcis(&surface, filer));
  } catch (const KvError& e) {
    if (e.resultCode() == eEmptyAcisFile) throw kvdbMakeEmptyAcisError(surface);
    throw;
  }
}

void kvdbWriteSurfaceProfileDxf(const KvDbEntity& surface, KvDbDxfFiler& filer, int typeCode,
                                const KvDbEntity* profile) {
  try {
    kvdbWriteProfileDxf(filer, typeCode, profile, kvdbAllowSavingEmptyAcis(&surface, filer),
                        kProfileSizeCode);
  } catch (const KvError& e) {
    if (e.resultCode() == eEmptyAcisFile) throw kvdbMakeEmptyAcisError(surface);
    throw;
  }
}

KV_DB_DEFINE_DERIVED_SURFACE(KvDbExtrudedSurface, kClassName)

KvDbExtrudedSurface::KvDbExtrudedSurface() : KvDbSurface(new KvDbExtrudedSurfaceImpl()) {}

KvResult KvDbExtrudedSurface::createFromProfile(const KvDbEntity* profile,
                                                const KvGeVector3d& sweepVector,
                                                const KvDbSweepOptions& options,
                                                const std::vector<uint8_t>* solidData) {
  requireOpenForWrite();
  KvDbExtrudedSurfaceImpl* impl = implOf(this);
  if (solidData) {
    kvdbSetModelerData(*this, *solidData);
  } else {
    const KvResult made = impl->makeExtrudedBody(profile, sweepVector, options, false);
    if (made != eOk) return made;
  }
  impl->profile = kvdbNormalizeProfile(profile);
  impl->sweepVector = sweepVector;
  impl->options = options;
  impl->transform.setToIdentity();
  return eOk;
}

KvDbEntityPtr KvDbExtrudedSurface::fetchProfile() const {
  requireOpenForRead();
  return implOf(this)->profile;
}

KvGeVector3d KvDbExtrudedSurface::fetchSweepVector() const {
  requireOpenForRead();
  return implOf(this)->sweepVector;
}

KvGeMatrix3d KvDbExtrudedSurface::fetchTransform() const {
  requireOpenForRead();
  return implOf(this)->transform;
}

KvDbSweepOptions KvDbExtrudedSurface::fetchSweepOptions() const {
  requireOpenForRead();
  return implOf(this)->options;
}

void KvDbExtrudedSurface::putProfile(const KvDbEntity* profile) {
  requireOpenForWrite();
  implOf(this)->profile = kvdbNormalizeProfile(profile);
}

void KvDbExtrudedSurface::putSweepVector(const KvGeVector3d& vector) {
  requireOpenForWrite();
  implOf(this)->sweepVector = vector;
}

void KvDbExtrudedSurface::putTransform(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  implOf(this)->transform = matrix;
}

void KvDbExtrudedSurface::putSweepOptions(const KvDbSweepOptions& options) {
  requireOpenForWrite();
  implOf(this)->options = options;
}

KvResult KvDbExtrudedSurface::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbSurface::transformBy(matrix);
  KvDbExtrudedSurfaceImpl* impl = implOf(this);
  if (impl->profile) impl->profile->transformEntity(matrix);
  impl->sweepVector = KvGeMatrix3d::transformVector(matrix, impl->sweepVector);
  impl->transform.multiplyRight(matrix);
  return eOk;
}

void KvDbExtrudedSurface::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSurface::writeDwgFields(filer);
  const KvDbExtrudedSurfaceImpl* impl = implOf(this);
  impl->options.writeDwgSweepOptions(filer);
  filer.writeVector3d(impl->sweepVector);
  kvdbWriteDwgMatrix(filer, impl->transform);
  kvdbWriteSurfaceProfileDwg(*this, filer, impl->profile.get());
}

void KvDbExtrudedSurface::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSurface::readDwgFields(filer);
  KvDbExtrudedSurfaceImpl* impl = implOf(this);
  impl->options.readDwgSweepOptions(filer);
  impl->sweepVector = filer.readVector3d();
  kvdbReadDwgMatrix(filer, impl->transform);
  kvdbRaiseProfileReadFailure(kvdbReadProfileDwg(filer, impl->profile));
}

void KvDbExtrudedSurface::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSurface::writeDxfFields(filer);
  const KvDbExtrudedSurfaceImpl* impl = implOf(this);
  filer.writeSubclassMarker(kSubclass);
  kvdbWriteSurfaceProfileDxf(*this, filer, 90, impl->profile.get());
  filer.writeVector3d(10, impl->sweepVector);
  kvdbWriteDxfMatrix(filer, 40, impl->transform);
  impl->options.writeDxfSweepOptions(filer);
}

KvResult KvDbExtrudedSurface::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbSurface::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kSubclass)) return eOk;
  KvDbExtrudedSurfaceImpl* impl = implOf(this);
  try {
    while (!filer.atSubclassDataEnd()) {
      switch (filer.nextGroupCode()) {
        case 10:
          filer.readVector3d(impl->sweepVector);
          break;
        case 40:
          // Sixteen values; another group ends the matrix early and is left for the loop.
          kvdbReadDxfMatrixRun(filer, 40, impl->transform, 0);
          break;
        case 42: {
          filer.pushBackItem();
          const KvResult options = impl->options.readDxfSweepOptions(filer);
          if (options != eOk) return options;
          break;
        }
        case 90: {
          const KvResult profile = kvdbReadProfileDxf(filer, impl->profile, kProfileSizeCode);
          // A polyline profile that needs the modeller keeps the record whole as a proxy, as
          // the DWG read does, where a plain eNoInterface would lose it.
          if (profile != eOk) return profile == eNoInterface ? eMakeMeProxy : profile;
          break;
        }
        default:
          break;
      }
    }
  } catch (const KvError& e) {
    return e.resultCode() == eNoInterface ? eMakeMeProxy : eBadDxfSequence;
  }
  return eOk;
}
