#include "KvDbFcf.h"

#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFcfImpl.h"
#include "KvDbFilerController.h"
#include "KvDbValidateNormal.h"
#include "KvGeMatrix3d.h"

namespace {

// A direction that gives the frame no x axis in its plane (zero, not finite or along the normal)
// is replaced by a perpendicular of the normal: drawing and extents need the axis.
KvGeVector3d usableDirection(const KvGeVector3d& direction, const KvGeVector3d& normal) {
  const bool finite =
      std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z);
  if (finite) {
    const KvGeVector3d inPlane = direction - normal * direction.dotProduct(normal);
    if (inPlane.length() > 1e-10) return direction;
  }
  return normal.anyPerpendicular().unitCopy();
}

constexpr uint16_t kFcfType = 46;
const KvChar kSubclass[] = u"AcDbFcf";
// DSTYLE code of the text style override, which the DWG writer reports as a reference.
constexpr int16_t kDimtxstyCode = 340;

const KvDbFcfImpl* frameOf(const KvDbFcf* frame) {
  frame->requireOpenForRead();
  return KvDbFcfImpl::of(frame);
}

KvDbFcfImpl* writableFrameOf(KvDbFcf* frame) {
  frame->requireOpenForWrite();
  return KvDbFcfImpl::of(frame);
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbFcf, kFcfType, KvDbEntity)

KvDbFcfImpl* KvDbFcfImpl::of(const KvDbFcf* frame) {
  return static_cast<KvDbFcfImpl*>(KvDbEntityImpl::of(frame));
}

void KvDbFcfImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  DimStyleRef<KvDbEntityImpl>::audit(self, info);
  KvDbDimOverrides::audit(info, *self);
}

KvDbFcfImpl* KvDbFcf::fcfImpl() const { return KvDbFcfImpl::of(this); }

KvDbFcf::KvDbFcf() : KvDbEntity(new KvDbFcfImpl()) {}

void KvDbFcf::setText(const KvString& text) { writableFrameOf(this)->text_ = text; }
KvString KvDbFcf::text() const { return frameOf(this)->text_; }
void KvDbFcf::setLocation(const KvGePoint3d& point) { writableFrameOf(this)->location_ = point; }
KvGePoint3d KvDbFcf::location() const { return frameOf(this)->location_; }

void KvDbFcf::setOrientation(const KvGeVector3d& normal, const KvGeVector3d& direction) {
  KvDbFcfImpl* impl = writableFrameOf(this);
  impl->direction_ = direction;
  impl->normal_ = normal;
}

KvGeVector3d KvDbFcf::normal() const { return frameOf(this)->normal_; }
KvGeVector3d KvDbFcf::direction() const { return frameOf(this)->direction_; }

void KvDbFcf::setDimensionStyle(KvDbObjectId style) {
  if (style == frameOf(this)->dimStyleId_) return;
  writableFrameOf(this)->dimStyleId_ = style;
}

KvDbObjectId KvDbFcf::dimensionStyle() const { return frameOf(this)->dimensionStyleId(); }

KvCmColor KvDbFcf::dimclrt() const {
  return KvDbDimOverrides::dimclrt(frameOf(this)->dimStyleId_, *this);
}

KvResult KvDbFcf::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForRead();
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  KvDbFcfImpl* impl = writableFrameOf(this);
  impl->location_.applyMatrix(matrix);
  impl->direction_.applyMatrix(matrix);
  impl->direction_.makeUnit();
  impl->normal_.applyMatrix(matrix);
  impl->normal_.makeUnit();
  if (matrix.determinant3x3() < 0.0 && impl->database_ && impl->database_->fetchMIRRTEXT())
    impl->normal_ = -impl->normal_;
  const double scale = matrix.largestAxisScale();
  KvDbDimOverrides::setDimgap(*this, scale * KvDbDimOverrides::dimgap(impl->dimStyleId_, *this),
                              true);
  KvDbDimOverrides::setDimtxt(*this, scale * KvDbDimOverrides::dimtxt(impl->dimStyleId_, *this),
                              true);
  transformXData(matrix);
  return eOk;
}

KvResult KvDbFcf::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult result = KvDbEntity::databaseDefaultsHook(database, subEntities);
  KvDbFcfImpl* impl = fcfImpl();
  if (database && impl->dimStyleId_.isNull()) impl->dimStyleId_ = database->fetchDIMSTYLE();
  return result;
}

// --- filing
// ----------------------------------------------------------------------------------------

void KvDbFcf::writeDwgFields(KvDbDwgFiler& filer) const {
  const KvDbFcfImpl* impl = frameOf(this);
  KvDbEntity::writeDwgFields(filer);
  if (filer.dwgVersion() <= KvDb::kDwgAC1014) {
    filer.writeInt16(0);
    filer.writeDouble(impl->legacyHeight_);
    filer.writeDouble(0.0);
  }
  filer.writePoint3d(impl->location_);
  filer.writeVector3d(impl->direction_);
  kvdbDwgWriteNormal(filer, impl->normal_);
  filer.writeString(impl->text_);
  filer.writeHardPointerRef(impl->dimStyleId_);
  if (!impl->database_) return;
  if (const KvResBufPtr item = KvDbDimOverrides::overrideItem(*this, kDimtxstyCode)) {
    const KvDbObjectId style = item->objectIdValue(impl->database_);
    if (!style.isNull()) filer.addReference(style, KvDb::kHardPointerReference);
  }
}

void KvDbFcf::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbFcfImpl* impl = fcfImpl();
  if (filer.dwgVersion() <= KvDb::kDwgAC1014) {
    filer.readInt16();
    impl->legacyHeight_ = filer.readDouble();
    filer.readDouble();
  }
  impl->location_ = filer.readPoint3d();
  impl->direction_ = filer.readVector3d();
  impl->normal_ = kvdbDwgReadNormal(filer);
  impl->direction_ = usableDirection(impl->direction_, impl->normal_);
  impl->text_ = filer.readString();
  filer.readHardPointerRef(impl->dimStyleId_);
}

void KvDbFcf::writeDxf(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) {
    if (KvDbFilerController* controller = filer.controller())
      controller->countLeftOut(KvString(u"TOLERANCE"));
    return;
  }
  KvDbEntity::writeDxf(filer);
}

void KvDbFcf::writeDxfFields(KvDbDxfFiler& filer) const {
  const KvDbFcfImpl* impl = frameOf(this);
  // Files before Release 13 have no frame.
  if (filer.dwgVersion() < KvDb::DwgVersion(17)) return;
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclass));
  filer.writeString(3, impl->dimensionStyleName());
  filer.writePoint3d(10, impl->location_);
  filer.writeString(1, impl->text_);
  if (filer.filerKind() == KvDb::kBagFiler) {
    filer.writeVector3d(210, impl->normal_);
    filer.writeVector3d(11, impl->direction_);
    return;
  }
  filer.writeVector3dIfNotDefault(210, impl->normal_, KvGeVector3d::kZAxis);
  filer.writeVector3dIfNotDefault(11, impl->direction_, KvGeVector3d::kXAxis);
}

KvResult KvDbFcf::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclass))) return eOk;
  KvDbFcfImpl* impl = fcfImpl();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 1:
        filer.readString(impl->text_);
        break;
      case 3:
        impl->assignDimensionStyleByName(filer.readStringValue(), filer.database());
        break;
      case 10:
        filer.readPoint3d(impl->location_);
        break;
      case 11:
        filer.readVector3d(impl->direction_);
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormal(normal, filer.auditInfo(), impl->id_);
        break;
      }
      default:
        break;
    }
  }
  impl->direction_ = usableDirection(impl->direction_, impl->normal_);
  return eOk;
}
