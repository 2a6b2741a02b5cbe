#include "KvDbSweptSurface.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbModelerGeometry.h"
#include "KvDbSurfaceImpl.h"
#include "KvDbSurfaceProfile.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr const KvChar* kClassName = u"AcDbSweptSurface";
const KvString kSubclass(kClassName);
constexpr int kProfileSizeCode = 90;

// Files mark a swept surface as they mark an extruded one.
class KvDbSweptSurfaceImpl : public KvDbSavedByVersionSurfaceImpl {
 public:
  KvDbEntityPtr profile;
  KvDbEntityPtr path;
  KvDbSweepOptions options;
  KvGeMatrix3d profileTransform;
  KvGeMatrix3d pathTransform;
};

KvDbSweptSurfaceImpl* implOf(const KvDbSweptSurface* surface) {
  return static_cast<KvDbSweptSurfaceImpl*>(KvDbSurfaceImpl::of(surface));
}

// The normal form of a profile: a copy of a polyline's record alone would lose its vertices.
KvDbEntityPtr copyOf(const KvDbEntity* entity) {
  if (!entity) return KvDbEntityPtr();
  KvDbEntityPtr result = kvdbNormalizeProfile(entity);
  if (!result) kvrxThrowNotThatKindOfClass(entity->dynamicClass(), KvDbEntity::staticClass());
  return result;
}

}  // namespace

KV_DB_DEFINE_DERIVED_SURFACE(KvDbSweptSurface, kClassName)

KvDbSweptSurface::KvDbSweptSurface() : KvDbSurface(new KvDbSweptSurfaceImpl()) {}

KvResult KvDbSweptSurface::createSweptSurface(const KvDbEntity* profile, const KvDbEntity* path,
                                              const KvDbSweepOptions& options,
                                              const std::vector<uint8_t>* solidData) {
  requireOpenForWrite();
  KvDbEntityPtr profileCopy = copyOf(profile);
  KvDbEntityPtr pathCopy = copyOf(path);
  KvDbSweptSurfaceImpl* impl = implOf(this);
  if (solidData) {
    kvdbSetModelerData(*this, *solidData);
  } else {
    const KvResult made = impl->makeSweptBody(profileCopy.get(), pathCopy.get(), options, false);
    if (made != eOk) return made;
  }
  impl->options = options;
  impl->profile = profileCopy;
  impl->path = pathCopy;
  impl->profileTransform.setToIdentity();
  impl->pathTransform.setToIdentity();
  return eOk;
}

KvDbEntityPtr KvDbSweptSurface::fetchProfile() const {
  requireOpenForRead();
  return implOf(this)->profile;
}

KvDbEntityPtr KvDbSweptSurface::fetchPath() const {
  requireOpenForRead();
  return implOf(this)->path;
}

KvDbSweepOptions KvDbSweptSurface::fetchSweepOptions() const {
  requireOpenForRead();
  return implOf(this)->options;
}

KvGeMatrix3d KvDbSweptSurface::fetchProfileTransform() const {
  requireOpenForRead();
  return implOf(this)->profileTransform;
}

KvGeMatrix3d KvDbSweptSurface::fetchPathTransform() const {
  requireOpenForRead();
  return implOf(this)->pathTransform;
}

void KvDbSweptSurface::putProfile(const KvDbEntity* profile) {
  requireOpenForWrite();
  implOf(this)->profile = copyOf(profile);
}

void KvDbSweptSurface::putPath(const KvDbEntity* path) {
  requireOpenForWrite();
  implOf(this)->path = copyOf(path);
}

void KvDbSweptSurface::putSweepOptions(const KvDbSweepOptions& options) {
  requireOpenForWrite();
  implOf(this)->options = options;
}

void KvDbSweptSurface::putTransforms(const KvGeMatrix3d& profileTransform,
                                     const KvGeMatrix3d& pathTransform) {
  requireOpenForWrite();
  implOf(this)->profileTransform = profileTransform;
  implOf(this)->pathTransform = pathTransform;
}

KvResult KvDbSweptSurface::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbSurface::transformBy(matrix);
  KvDbSweptSurfaceImpl* impl = implOf(this);
  if (impl->profile) impl->profile->transformEntity(matrix);
  if (impl->path) impl->path->transformEntity(matrix);
  impl->profileTransform.multiplyRight(matrix);
  impl->pathTransform.multiplyRight(matrix);
  return eOk;
}

void KvDbSweptSurface::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSurface::writeDwgFields(filer);
  const KvDbSweptSurfaceImpl* impl = implOf(this);
  impl->options.writeDwgSweepOptions(filer);
  kvdbWriteDwgMatrix(filer, impl->profileTransform);
  kvdbWriteDwgMatrix(filer, impl->pathTransform);
  kvdbWriteSurfaceProfileDwg(*this, filer, impl->profile.get());
  kvdbWriteSurfaceProfileDwg(*this, filer, impl->path.get());
}

void KvDbSweptSurface::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSurface::readDwgFields(filer);
  KvDbSweptSurfaceImpl* impl = implOf(this);
  impl->options.readDwgSweepOptions(filer);
  kvdbReadDwgMatrix(filer, impl->profileTransform);
  kvdbReadDwgMatrix(filer, impl->pathTransform);
  kvdbRaiseProfileReadFailure(kvdbReadProfileDwg(filer, impl->profile));
  kvdbRaiseProfileReadFailure(kvdbReadProfileDwg(filer, impl->path));
}

void KvDbSweptSurface::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSurface::writeDxfFields(filer);
  const KvDbSweptSurfaceImpl* impl = implOf(this);
  filer.writeSubclassMarker(kSubclass);
  kvdbWriteSurfaceProfileDxf(*this, filer, 90, impl->profile.get());
  kvdbWriteSurfaceProfileDxf(*this, filer, 91, impl->path.get());
  kvdbWriteDxfMatrix(filer, 40, impl->profileTransform);
  kvdbWriteDxfMatrix(filer, 41, impl->pathTransform);
  impl->options.writeDxfSweepOptions(filer);
}

KvResult KvDbSweptSurface::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbSurface::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kSubclass)) return eOk;
  KvDbSweptSurfaceImpl* impl = implOf(this);
  int32_t profileFilled = 0;
  int32_t pathFilled = 0;
  try {
    while (!filer.atSubclassDataEnd()) {
      const int code = filer.nextGroupCode();
      switch (code) {
        case 40:
        case 41: {
          // A stray item inside a matrix ends its run and is passed over as an unknown group;
          // values of the same code after it go on where the run stopped, so what was read
          // stays (dropping the item that ended the run would drop the next field's first
          // value when that item is the next matrix).
          int32_t& filled = code == 40 ? profileFilled : pathFilled;
          filled = kvdbReadDxfMatrixRun(
              filer, code, code == 40 ? impl->profileTransform : impl->pathTransform, filled);
          break;
        }
        case 90:
        case 91: {
          const KvResult profile =
              kvdbReadProfileDxf(filer, code == 90 ? impl->profile : impl->path, kProfileSizeCode);
          if (profile != eOk) return profile == eNoInterface ? eMakeMeProxy : eBadDxfSequence;
          break;
        }
        case 42: {
          // The options take every remaining item of the subclass.
          filer.pushBackItem();
          if (impl->options.readDxfSweepOptions(filer) != eOk) return eBadDxfSequence;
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
