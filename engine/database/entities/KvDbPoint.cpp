#include "KvDbPoint.h"

#include <cmath>
#include <numbers>

#include "KvDb2dEntityImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvGeMatrix3d.h"

namespace {

constexpr uint16_t kPointType = 27;

class KvDbPointImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }

  KvGePoint3d position_;
  double xAxisAngle_ = 0.0;
};

KvDbPointImpl* pointOf(const KvDbPoint* point) {
  return static_cast<KvDbPointImpl*>(KvDbEntityImpl::of(point));
}

KvGeMatrix3d ocsToWcs(const KvGeVector3d& normal) {
  return kvdbIsWorldNormal(normal) ? KvGeMatrix3d() : KvGeMatrix3d::ocsToWcsMatrix(normal);
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbPoint, kPointType, KvDbEntity)

KvDbPoint::KvDbPoint() : KvDbEntity(new KvDbPointImpl()) {}

KvGePoint3d KvDbPoint::fetchPosition() const {
  requireOpenForRead();
  return pointOf(this)->position_;
}

void KvDbPoint::putPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  pointOf(this)->position_ = position;
}

double KvDbPoint::fetchThickness() const {
  requireOpenForRead();
  return pointOf(this)->thickness_;
}

void KvDbPoint::putThickness(double thickness) {
  requireOpenForWrite();
  pointOf(this)->thickness_ = thickness;
}

KvGeVector3d KvDbPoint::fetchNormal() const {
  requireOpenForRead();
  return pointOf(this)->normal_;
}

void KvDbPoint::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  pointOf(this)->setNormalChecked(normal);
}

double KvDbPoint::fetchXAxisAngle() const {
  requireOpenForRead();
  return pointOf(this)->xAxisAngle_;
}

void KvDbPoint::putXAxisAngle(double angle) {
  requireOpenForWrite();
  pointOf(this)->xAxisAngle_ = angle;
}

KvResult KvDbPoint::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbPointImpl* impl = pointOf(this);
  impl->position_.applyMatrix(matrix);
  KvGeVector3d direction(std::cos(impl->xAxisAngle_), std::sin(impl->xAxisAngle_), 0.0);
  direction.applyMatrix(ocsToWcs(impl->normal_));
  impl->KvDb2dEntityImpl::transformPlanarPart(matrix);
  direction.applyMatrix(matrix);
  direction.applyMatrix(ocsToWcs(impl->normal_).transposed());
  const double angle = std::atan2(direction.y, direction.x);
  impl->xAxisAngle_ = angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
  transformXData(matrix);
  return eOk;
}

void KvDbPoint::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbPointImpl* impl = pointOf(this);
  filer.writePoint3d(impl->position_);
  filer.writeThickness(impl->thickness_);
  filer.writeExtrusion(impl->normal_);
  filer.writeDouble(impl->xAxisAngle_);
}

void KvDbPoint::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  KvDbPointImpl* impl = pointOf(this);
  impl->position_ = filer.readPoint3d();
  impl->thickness_ = filer.readThickness();
  impl->normal_ = kvdbReadValidatedNormal(filer, impl->id_);
  impl->xAxisAngle_ = filer.readDouble();
}

void KvDbPoint::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbPointImpl* impl = pointOf(this);
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(KvString(u"AcDbPoint"));
  filer.writePoint3d(10, impl->position_);
  if (impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  if (bag || !kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
  if (bag || impl->xAxisAngle_ != 0.0) filer.writeAngle(50, impl->xAxisAngle_);
}

KvResult KvDbPoint::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbPoint"))) return eOk;
  KvDbPointImpl* impl = pointOf(this);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        filer.readPoint3d(impl->position_);
        break;
      case 39:
        impl->thickness_ = filer.readDouble();
        break;
      case 50:
        impl->xAxisAngle_ = filer.readAngle();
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
  return eOk;
}

void KvDbPoint::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbPointImpl* impl = pointOf(this);
  if (impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  filer.writePoint3d(10, impl->position_);
  if (impl->xAxisAngle_ != 0.0) filer.writeAngle(50, impl->xAxisAngle_);
  if (!kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
}

KvResult KvDbPoint::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbPointImpl* impl = pointOf(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  KvDbR12PointGroups groups;
  groups.points[0] = impl->position_;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (groups.take(filer, code)) continue;
    if (code == 50)
      impl->xAxisAngle_ = filer.readAngle();
    else
      impl->readDxfCommonGroup(filer, *this, code);
  }
  impl->normal_ = groups.normalOr(impl->normal_, filer, impl->id_);
  if (groups.elevationApplies() && !groups.hasZ[0]) groups.points[0].z = groups.elevation;
  impl->position_ = groups.points[0];
  return eOk;
}
