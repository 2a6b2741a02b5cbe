#include "KvDbLoftedSurface.h"

#include "KvDbLoftSettings.h"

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

constexpr const KvChar* kClassName = u"AcDbLoftedSurface";
const KvString kSubclass(kClassName);
constexpr int kProfileSizeCode = 90;
constexpr int kCrossSectionCode = 90;
constexpr int kGuideCode = 91;
constexpr int kPathCode = 92;

class KvDbLoftedSurfaceImpl : public KvDbSurfaceImpl {
 public:
  KvGeMatrix3d transform;
  bool solid = false;
  KvArray<KvDbEntityPtr> crossSections;
  KvArray<KvDbEntityPtr> guides;
  KvDbEntityPtr path;
  KvDbLoftSettings settings;
};

KvDbLoftedSurfaceImpl* implOf(const KvDbLoftedSurface* surface) {
  return static_cast<KvDbLoftedSurfaceImpl*>(KvDbSurfaceImpl::of(surface));
}

// The records of a count read from the file: appended one by one, so a damaged count ends at the
// record's end (each read raises there) instead of sizing anything.
void readProfiles(KvDbDwgFiler& filer, int32_t count, KvArray<KvDbEntityPtr>& out) {
  out.clear();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  for (int32_t i = 0; i < count; ++i) {
    KvDbEntityPtr profile;
    kvdbRaiseProfileReadFailure(kvdbReadProfileDwg(filer, profile));
    // A record of code 0 holds no profile and is not kept: the arrays hold entities only, so
    // a save writes the profiles there are and no empty place.
    if (profile) out.append(profile);
  }
}

}  // namespace

KV_DB_DEFINE_DERIVED_SURFACE(KvDbLoftedSurface, kClassName)

KvDbLoftedSurface::KvDbLoftedSurface() : KvDbSurface(new KvDbLoftedSurfaceImpl()) {}

KvResult KvDbLoftedSurface::createLoftedSurface(const KvArray<KvDbEntityPtr>& crossSections,
                                                const KvArray<KvDbEntityPtr>& guides,
                                                const KvDbEntity* path,
                                                const KvDbLoftOptions& options,
                                                const std::vector<uint8_t>* solidData) {
  requireOpenForWrite();
  KvDbLoftedSurfaceImpl* impl = implOf(this);
  if (solidData) {
    kvdbSetModelerData(*this, *solidData);
  } else {
    const KvResult made = impl->makeLoftedBody(crossSections, guides, path, options, false);
    if (made != eOk) return made;
  }
  kvdbNormalizeProfiles(crossSections, impl->crossSections);
  kvdbNormalizeProfiles(guides, impl->guides);
  impl->path = kvdbNormalizeProfile(path);
  impl->transform.setToIdentity();
  impl->solid = false;
  impl->settings.setOptions(options);
  return eOk;
}

KvResult KvDbLoftedSurface::createLoftedSurfaceFromTwo(const KvDbEntity* first,
                                                       const KvDbEntity* second,
                                                       const std::vector<uint8_t>* solidData) {
  requireOpenForWrite();
  KvDbLoftedSurfaceImpl* impl = implOf(this);
  if (solidData) {
    kvdbSetModelerData(*this, *solidData);
  } else {
    const KvResult made = impl->makeLoftedBodyFromTwo(first, second, false);
    if (made != eOk) return made;
  }
  impl->transform.setToIdentity();
  impl->solid = false;
  return eOk;
}

KvArray<KvDbEntityPtr> KvDbLoftedSurface::fetchCrossSections() const {
  requireOpenForRead();
  return implOf(this)->crossSections;
}

KvArray<KvDbEntityPtr> KvDbLoftedSurface::fetchGuides() const {
  requireOpenForRead();
  return implOf(this)->guides;
}

KvDbEntityPtr KvDbLoftedSurface::fetchPath() const {
  requireOpenForRead();
  return implOf(this)->path;
}

KvGeMatrix3d KvDbLoftedSurface::fetchTransform() const {
  requireOpenForRead();
  return implOf(this)->transform;
}

bool KvDbLoftedSurface::fetchSolid() const {
  requireOpenForRead();
  return implOf(this)->solid;
}

KvDbLoftOptions KvDbLoftedSurface::fetchLoftOptions() const {
  requireOpenForRead();
  return implOf(this)->settings.options();
}

void KvDbLoftedSurface::putProfiles(const KvArray<KvDbEntityPtr>& crossSections,
                                    const KvArray<KvDbEntityPtr>& guides,
                                    const KvDbEntity* path) {
  requireOpenForWrite();
  KvDbLoftedSurfaceImpl* impl = implOf(this);
  kvdbNormalizeProfiles(crossSections, impl->crossSections);
  kvdbNormalizeProfiles(guides, impl->guides);
  impl->path = kvdbNormalizeProfile(path);
}

void KvDbLoftedSurface::putTransform(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  implOf(this)->transform = matrix;
}

void KvDbLoftedSurface::putSolid(bool solid) {
  requireOpenForWrite();
  implOf(this)->solid = solid;
}

void KvDbLoftedSurface::putLoftOptions(const KvDbLoftOptions& options) {
  requireOpenForWrite();
  implOf(this)->settings.setOptions(options);
}

KvResult KvDbLoftedSurface::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbSurface::transformBy(matrix);
  KvDbLoftedSurfaceImpl* impl = implOf(this);
  impl->transform.multiplyRight(matrix);
  for (int32_t i = 0; i < impl->crossSections.length(); ++i)
    impl->crossSections[i]->transformEntity(matrix);
  for (int32_t i = 0; i < impl->guides.length(); ++i)
    impl->guides[i]->transformEntity(matrix);
  if (impl->path) impl->path->transformEntity(matrix);
  return eOk;
}

void KvDbLoftedSurface::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSurface::writeDwgFields(filer);
  const KvDbLoftedSurfaceImpl* impl = implOf(this);
  const KvDbLoftSettings& o = impl->settings;
  kvdbWriteDwgMatrix(filer, impl->transform);
  filer.writeInt32(impl->crossSections.length());
  filer.writeInt32(impl->guides.length());
  filer.writeBool(bool(impl->path));
  filer.writeDouble(o.startDraftAngle());
  filer.writeDouble(o.endDraftAngle());
  filer.writeDouble(o.startDraftMagnitude());
  filer.writeDouble(o.endDraftMagnitude());
  filer.writeBool(o.arcLengthParam());
  filer.writeBool(o.noTwist());
  filer.writeBool(o.alignDirection());
  filer.writeBool(impl->solid);
  filer.writeBool(o.simplify());
  filer.writeBool(o.closed());
  filer.writeBool(o.ruled());
  filer.writeBool(o.virtualGuide());
  filer.writeInt16(int16_t(o.normalKind()));
  for (int32_t i = 0; i < impl->crossSections.length(); ++i)
    kvdbWriteSurfaceProfileDwg(*this, filer, impl->crossSections[i].get());
  for (int32_t i = 0; i < impl->guides.length(); ++i)
    kvdbWriteSurfaceProfileDwg(*this, filer, impl->guides[i].get());
  if (impl->path) kvdbWriteSurfaceProfileDwg(*this, filer, impl->path.get());
}

void KvDbLoftedSurface::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSurface::readDwgFields(filer);
  KvDbLoftedSurfaceImpl* impl = implOf(this);
  KvDbLoftSettings& o = impl->settings;
  kvdbReadDwgMatrix(filer, impl->transform);
  const int32_t sections = filer.readInt32();
  const int32_t guides = filer.readInt32();
  const bool hasPath = filer.readBool();
  o.setStartDraftAngle(filer.readDouble());
  o.setEndDraftAngle(filer.readDouble());
  o.setStartDraftMagnitude(filer.readDouble());
  o.setEndDraftMagnitude(filer.readDouble());
  o.setArcLengthParam(filer.readBool());
  o.setNoTwist(filer.readBool());
  o.setAlignDirection(filer.readBool());
  impl->solid = filer.readBool();
  o.setSimplify(filer.readBool());
  o.setClosed(filer.readBool());
  o.setRuled(filer.readBool());
  o.setVirtualGuide(filer.readBool());
  o.setNormalKind(filer.readInt16());
  readProfiles(filer, sections, impl->crossSections);
  readProfiles(filer, guides, impl->guides);
  impl->path = KvDbEntityPtr();
  if (hasPath) kvdbRaiseProfileReadFailure(kvdbReadProfileDwg(filer, impl->path));
}

void KvDbLoftedSurface::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSurface::writeDxfFields(filer);
  const KvDbLoftedSurfaceImpl* impl = implOf(this);
  const KvDbLoftSettings& o = impl->settings;
  filer.writeSubclassMarker(kSubclass);
  kvdbWriteDxfMatrix(filer, 40, impl->transform);
  for (int32_t i = 0; i < impl->crossSections.length(); ++i)
    kvdbWriteSurfaceProfileDxf(*this, filer, kCrossSectionCode, impl->crossSections[i].get());
  for (int32_t i = 0; i < impl->guides.length(); ++i)
    kvdbWriteSurfaceProfileDxf(*this, filer, kGuideCode, impl->guides[i].get());
  if (impl->path) kvdbWriteSurfaceProfileDxf(*this, filer, kPathCode, impl->path.get());
  filer.writeInt16(70, int16_t(o.normalKind()));
  filer.writeDouble(41, o.startDraftAngle());
  filer.writeDouble(42, o.endDraftAngle());
  filer.writeDouble(43, o.startDraftMagnitude());
  filer.writeDouble(44, o.endDraftMagnitude());
  filer.writeBool(290, o.arcLengthParam());
  filer.writeBool(291, o.noTwist());
  filer.writeBool(292, o.alignDirection());
  filer.writeBool(293, o.simplify());
  filer.writeBool(294, o.closed());
  filer.writeBool(295, impl->solid);
  filer.writeBool(296, o.ruled());
  filer.writeBool(297, o.virtualGuide());
}

KvResult KvDbLoftedSurface::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbSurface::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kSubclass)) return eOk;
  KvDbLoftedSurfaceImpl* impl = implOf(this);
  KvDbLoftSettings& o = impl->settings;
  impl->crossSections.clear();
  impl->guides.clear();
  try {
    while (!filer.atSubclassDataEnd()) {
      const int code = filer.nextGroupCode();
      switch (code) {
        case 40: {
          // Every one of the sixteen values must come under 40.
          KvGeMatrix3d read;
          for (int32_t i = 0; i < 16; ++i) {
            if (i > 0 && (filer.atSubclassDataEnd() || filer.nextGroupCode() != 40))
              return eBadDxfSequence;
            read.entry[i / 4][i % 4] = filer.readDouble();
          }
          impl->transform = read;
          break;
        }
        case 41:
          o.setStartDraftAngle(filer.readDouble());
          break;
        case 42:
          o.setEndDraftAngle(filer.readDouble());
          break;
        case 43:
          o.setStartDraftMagnitude(filer.readDouble());
          break;
        case 44:
          o.setEndDraftMagnitude(filer.readDouble());
          break;
        case 70:
          o.setNormalKind(filer.readInt16());
          break;
        case kCrossSectionCode:
        case kGuideCode:
        case kPathCode: {
          KvDbEntityPtr profile;
          const KvResult read = kvdbReadProfileDxf(filer, profile, kProfileSizeCode);
          if (read != eOk) return read == eNoInterface ? eMakeMeProxy : eBadDxfSequence;
          if (code == kPathCode)
            impl->path = profile;
          else if (profile)
            // A record of code 0 holds none; a null kept here would reach every user of the
            // arrays (a transform of the surface, for one), as the DWG read keeps none either.
            (code == kCrossSectionCode ? impl->crossSections : impl->guides).append(profile);
          break;
        }
        case 290:
          o.setArcLengthParam(filer.readBool());
          break;
        case 291:
          o.setNoTwist(filer.readBool());
          break;
        case 292:
          o.setAlignDirection(filer.readBool());
          break;
        case 293:
          o.setSimplify(filer.readBool());
          break;
        case 294:
          o.setClosed(filer.readBool());
          break;
        case 295:
          impl->solid = filer.readBool();
          break;
        case 296:
          o.setRuled(filer.readBool());
          break;
        case 297:
          o.setVirtualGuide(filer.readBool());
          break;
        default:
          break;
      }
    }
  } catch (const KvError& e) {
    return e.resultCode() == eNoInterface ? eMakeMeProxy : eBadDxfSequence;
  }
  return eOk;
}
