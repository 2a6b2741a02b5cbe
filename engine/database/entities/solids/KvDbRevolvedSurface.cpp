#include "KvDbRevolvedSurface.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbModelerGeometry.h"
#include "KvDbSurfaceImpl.h"
#include "KvDbSurfaceProfile.h"
#include "KvDbSweepOptions.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr const KvChar* kClassName = u"AcDbRevolvedSurface";
const KvString kSubclass(kClassName);
constexpr int kProfileSizeCode = 90;

class KvDbRevolvedSurfaceImpl : public KvDbSurfaceImpl {
 public:
  KvDbEntityPtr profile;
  KvDbRevolvedSurfaceData data;
};

KvDbRevolvedSurfaceImpl* implOf(const KvDbRevolvedSurface* surface) {
  return static_cast<KvDbRevolvedSurfaceImpl*>(KvDbSurfaceImpl::of(surface));
}

}  // namespace

KV_DB_DEFINE_DERIVED_SURFACE(KvDbRevolvedSurface, kClassName)

KvDbRevolvedSurface::KvDbRevolvedSurface() : KvDbSurface(new KvDbRevolvedSurfaceImpl()) {}

KvResult KvDbRevolvedSurface::createRevolvedSurface(const KvDbEntity* profile,
                                                    const KvGePoint3d& axisPoint,
                                                    const KvGeVector3d& axisDirection,
                                                    double revolveAngle, double startAngle,
                                                    const KvDbRevolveOptions& options,
                                                    const std::vector<uint8_t>* solidData) {
  requireOpenForWrite();
  if (!profile || !(axisDirection.length() > 1e-10)) throw KvError(eInvalidInput);
  KvDbRevolvedSurfaceImpl* impl = implOf(this);
  if (solidData) {
    kvdbSetModelerData(*this, *solidData);
  } else {
    const KvResult made = impl->makeRevolvedBody(profile, axisPoint, axisDirection, revolveAngle,
                                                 startAngle, options, false);
    if (made != eOk) return made;
  }
  impl->profile = kvdbNormalizeProfile(profile);
  KvDbRevolvedSurfaceData& d = impl->data;
  d.axisPoint = axisPoint;
  d.axisDirection = axisDirection;
  d.revolveAngle = revolveAngle;
  d.startAngle = startAngle;
  d.transform.setToIdentity();
  d.settings.setOptions(options);
  d.startDraftDistance = 0.0;
  d.endDraftDistance = 0.0;
  d.solid = false;
  return eOk;
}

KvDbEntityPtr KvDbRevolvedSurface::fetchProfile() const {
  requireOpenForRead();
  return implOf(this)->profile;
}

KvDbRevolvedSurfaceData KvDbRevolvedSurface::fetchRevolvedData() const {
  requireOpenForRead();
  return implOf(this)->data;
}

void KvDbRevolvedSurface::putProfile(const KvDbEntity* profile) {
  requireOpenForWrite();
  implOf(this)->profile = kvdbNormalizeProfile(profile);
}

void KvDbRevolvedSurface::putRevolvedData(const KvDbRevolvedSurfaceData& data) {
  requireOpenForWrite();
  implOf(this)->data = data;
}

KvResult KvDbRevolvedSurface::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbSurface::transformBy(matrix);
  KvDbRevolvedSurfaceImpl* impl = implOf(this);
  KvDbRevolvedSurfaceData& d = impl->data;
  d.axisPoint = KvGePoint3d().assignProduct(matrix, d.axisPoint);
  d.axisDirection = KvGeMatrix3d::transformVector(matrix, d.axisDirection);
  if (impl->profile) impl->profile->transformEntity(matrix);
  d.transform.multiplyRight(matrix);
  return eOk;
}

void KvDbRevolvedSurface::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSurface::writeDwgFields(filer);
  const KvDbRevolvedSurfaceImpl* impl = implOf(this);
  const KvDbRevolvedSurfaceData& d = impl->data;
  filer.writeDouble(d.settings.draftAngle());
  filer.writeDouble(d.startDraftDistance);
  filer.writeDouble(d.endDraftDistance);
  filer.writeDouble(d.settings.twistAngle());
  filer.writeBool(d.solid);
  filer.writeBool(d.settings.closeToAxis());
  filer.writePoint3d(d.axisPoint);
  filer.writeVector3d(d.axisDirection);
  filer.writeDouble(d.revolveAngle);
  filer.writeDouble(d.startAngle);
  kvdbWriteDwgMatrix(filer, d.transform);
  kvdbWriteSurfaceProfileDwg(*this, filer, impl->profile.get());
}

void KvDbRevolvedSurface::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSurface::readDwgFields(filer);
  KvDbRevolvedSurfaceImpl* impl = implOf(this);
  KvDbRevolvedSurfaceData& d = impl->data;
  d.settings.setDraftAngle(filer.readDouble());
  d.startDraftDistance = filer.readDouble();
  d.endDraftDistance = filer.readDouble();
  d.settings.setTwistAngle(filer.readDouble());
  d.solid = filer.readBool();
  d.settings.setCloseToAxis(filer.readBool());
  d.axisPoint = filer.readPoint3d();
  d.axisDirection = filer.readVector3d();
  d.revolveAngle = filer.readDouble();
  d.startAngle = filer.readDouble();
  kvdbReadDwgMatrix(filer, d.transform);
  kvdbRaiseProfileReadFailure(kvdbReadProfileDwg(filer, impl->profile));
}

void KvDbRevolvedSurface::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSurface::writeDxfFields(filer);
  const KvDbRevolvedSurfaceImpl* impl = implOf(this);
  const KvDbRevolvedSurfaceData& d = impl->data;
  filer.writeSubclassMarker(kSubclass);
  kvdbWriteSurfaceProfileDxf(*this, filer, 90, impl->profile.get());
  filer.writePoint3d(10, d.axisPoint);
  filer.writeVector3d(11, d.axisDirection);
  filer.writeDouble(40, d.revolveAngle);
  filer.writeDouble(41, d.startAngle);
  kvdbWriteDxfMatrix(filer, 42, d.transform);
  filer.writeDouble(43, d.settings.draftAngle());
  filer.writeDouble(44, d.startDraftDistance);
  filer.writeDouble(45, d.endDraftDistance);
  filer.writeDouble(46, d.settings.twistAngle());
  filer.writeBool(290, d.solid);
  filer.writeBool(291, d.settings.closeToAxis());
}

KvResult KvDbRevolvedSurface::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbSurface::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kSubclass)) return eOk;
  KvDbRevolvedSurfaceImpl* impl = implOf(this);
  KvDbRevolvedSurfaceData& d = impl->data;
  try {
    while (!filer.atSubclassDataEnd()) {
      switch (filer.nextGroupCode()) {
        case 10:
          filer.readPoint3d(d.axisPoint);
          break;
        case 11:
          filer.readVector3d(d.axisDirection);
          break;
        case 40:
          d.revolveAngle = filer.readDouble();
          break;
        case 41:
          d.startAngle = filer.readDouble();
          break;
        case 42:
          // The sixteen values follow one another whatever codes the later ones carry.
          for (int32_t i = 0; i < 16; ++i) {
            if (i > 0) {
              if (filer.atSubclassDataEnd()) break;
              filer.nextGroupCode();
            }
            d.transform.entry[i / 4][i % 4] = filer.readDouble();
          }
          break;
        case 43:
          d.settings.setDraftAngle(filer.readDouble());
          break;
        case 44:
          d.startDraftDistance = filer.readDouble();
          break;
        case 45:
          d.endDraftDistance = filer.readDouble();
          break;
        case 46:
          d.settings.setTwistAngle(filer.readDouble());
          break;
        case 90: {
          const KvResult profile = kvdbReadProfileDxf(filer, impl->profile, kProfileSizeCode);
          if (profile != eOk) return profile == eNoInterface ? eMakeMeProxy : profile;
          break;
        }
        case 290:
          d.solid = filer.readBool();
          break;
        case 291:
          d.settings.setCloseToAxis(filer.readBool());
          break;
        default:
          break;
      }
    }
  } catch (const KvError& e) {
    // A value that cannot be a number among the transform's sixteen, or a damaged profile.
    return e.resultCode() == eNoInterface ? eMakeMeProxy : eBadDxfSequence;
  }
  return eOk;
}
