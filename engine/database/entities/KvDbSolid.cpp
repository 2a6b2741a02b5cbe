#include "KvDbSolid.h"

#include "KvDb2dEntityImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvRaise.h"

namespace {

constexpr uint16_t kSolidType = 31;
constexpr uint16_t kTraceType = 32;

class KvDbTraceImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }
  KvResult transformPlanarPart(const KvGeMatrix3d& matrix) override {
    KvDb2dEntityImpl::transformPlanarPart(matrix);
    for (KvGePoint3d& corner : corners_)
      corner.applyMatrix(matrix);
    return eOk;
  }

  // Corners read in the object coordinate system become world points.
  void ocsToWcsCorners() {
    for (KvGePoint3d& corner : corners_)
      corner = kvdbOcsToWcs(corner, normal_);
  }
  KvGePoint3d cornerInOcs(int32_t index) const {
    if (index < 0 || index > 3) kvrxThrowInvalidIndex();
    return kvdbWcsToOcs(corners_[index], normal_);
  }

  KvGePoint3d corners_[4];
};

KvDbTraceImpl* traceOf(const KvDbTraceBase* trace) {
  return static_cast<KvDbTraceImpl*>(KvDbEntityImpl::of(trace));
}

void checkIndex(int32_t index) {
  if (index < 0 || index > 3) kvrxThrowInvalidIndex();
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbSolid, kSolidType, KvDbEntity)
KV_DB_DEFINE_BUILTIN_ENTITY(KvDbTrace, kTraceType, KvDbEntity)

KvDbTraceBase::KvDbTraceBase() : KvDbEntity(new KvDbTraceImpl()) {}
KvDbSolid::KvDbSolid() = default;
KvDbTrace::KvDbTrace() = default;

KvGePoint3d KvDbTraceBase::pointAt(int32_t index) const {
  requireOpenForRead();
  checkIndex(index);
  return traceOf(this)->corners_[index];
}

void KvDbTraceBase::putPointAt(int32_t index, const KvGePoint3d& point) {
  checkIndex(index);
  requireOpenForWrite();
  traceOf(this)->corners_[index] = point;
}

double KvDbTraceBase::fetchThickness() const {
  requireOpenForRead();
  return traceOf(this)->thickness_;
}

void KvDbTraceBase::putThickness(double thickness) {
  requireOpenForWrite();
  traceOf(this)->thickness_ = thickness;
}

KvGeVector3d KvDbTraceBase::fetchNormal() const {
  requireOpenForRead();
  return traceOf(this)->normal_;
}

void KvDbTraceBase::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  traceOf(this)->setNormalChecked(normal);
}

KvResult KvDbTraceBase::transformBy(const KvGeMatrix3d& matrix) {
  return kvdbTransformPlanarEntity(*this, *traceOf(this), matrix);
}

void KvDbTraceBase::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbTraceImpl* impl = traceOf(this);
  filer.writeThickness(impl->thickness_);
  filer.writeDouble(impl->cornerInOcs(0).z);
  for (int32_t i = 0; i < 4; ++i) {
    const KvGePoint3d c = impl->cornerInOcs(i);
    filer.writePoint2d(KvGePoint2d(c.x, c.y));
  }
  filer.writeExtrusion(impl->normal_);
}

void KvDbTraceBase::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  KvDbTraceImpl* impl = traceOf(this);
  impl->thickness_ = filer.readThickness();
  const double elevation = filer.readDouble();
  for (KvGePoint3d& corner : impl->corners_)
    corner = KvGePoint3d(filer.readPoint2d(), elevation);
  impl->normal_ = kvdbReadValidatedNormal(filer, impl->id_);
  impl->ocsToWcsCorners();
}

void KvDbTraceBase::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbTraceImpl* impl = traceOf(this);
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(KvString(u"AcDbTrace"));
  for (int32_t i = 0; i < 4; ++i)
    filer.writePoint3d(10 + i, impl->cornerInOcs(i));
  if (bag || impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  if (bag || !kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
}

KvResult KvDbTraceBase::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbTrace"))) return eOk;
  KvDbTraceImpl* impl = traceOf(this);
  for (int32_t i = 0; i < 4; ++i)
    impl->corners_[i] = impl->cornerInOcs(i);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        filer.readPoint3d(impl->corners_[0]);
        break;
      case 11:
      case 12:
      case 13: {
        // The corners lie in one plane: the first corner's elevation holds for all.
        KvGePoint3d p;
        filer.readPoint3d(p);
        p.z = impl->corners_[0].z;
        impl->corners_[code - 10] = p;
        break;
      }
      case 39:
        impl->thickness_ = filer.readDouble();
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormalOf(normal, filer, impl->id_);
        break;
      }
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  impl->ocsToWcsCorners();
  return eOk;
}

void KvDbTraceBase::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbTraceImpl* impl = traceOf(this);
  if (impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  if (filer.dwgVersion() > KvDb::kDwgAC1004) {
    for (int32_t i = 0; i < 4; ++i)
      filer.writePoint3d(10 + i, impl->cornerInOcs(i));
    if (!kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
  } else {
    if (impl->corners_[0].z != 0.0) filer.writeDouble(38, impl->corners_[0].z);
    for (int32_t i = 0; i < 4; ++i)
      filer.writePoint2d(10 + i, KvGePoint2d(impl->corners_[i].x, impl->corners_[i].y));
  }
}

KvResult KvDbTraceBase::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbTraceImpl* impl = traceOf(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  KvDbR12PointGroups groups;
  for (int32_t i = 0; i < 4; ++i)
    groups.points[i] = impl->cornerInOcs(i);
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (!groups.take(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
  }
  impl->normal_ = groups.normalOr(impl->normal_, filer, impl->id_);
  for (int32_t i = 0; i < 4; ++i) {
    impl->corners_[i] = groups.points[i];
    if (groups.elevationApplies()) impl->corners_[i].z = groups.elevation;
  }
  impl->ocsToWcsCorners();
  return eOk;
}
