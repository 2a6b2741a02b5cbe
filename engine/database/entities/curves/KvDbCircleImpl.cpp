#include "KvDbCircleImpl.h"

#include <cmath>
#include <numbers>
#include <typeinfo>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbEntityFilingForms.h"
#include "KvGePoint2d.h"

namespace {

// Compared with every record read: a constant string, not one built per record.
const KvStaticString kAcDbCircleMarker(u"AcDbCircle");

constexpr double kTwoPi = 2.0 * std::numbers::pi;

KvGeMatrix3d ocsToWcsRotation(const KvGeVector3d& normal) {
  return kvdbIsWorldNormal(normal) ? KvGeMatrix3d() : KvGeMatrix3d::ocsToWcsMatrix(normal);
}

}  // namespace

bool KvDbCircleImpl::addsToConversions(const KvDbObject* self) const {
  return typeid(*self) != typeid(KvDbCircle);
}

bool KvDbArcImpl::addsToConversions(const KvDbObject* self) const {
  return typeid(*self) != typeid(KvDbArc);
}

KvResult KvDbCircleImpl::transformPlanarPart(const KvGeMatrix3d& matrix) {
  const KvGeMatrix3d axes = ocsToWcsRotation(normal_);
  KvGeVector3d x = axes.axisX();
  KvGeVector3d y = axes.axisY();
  x.applyMatrix(matrix);
  y.applyMatrix(matrix);
  const double lx = x.length();
  const double ly = y.length();
  // Written so that a collapsed axis (a ratio that is not a number) fails too.
  if (!(std::fabs(lx / ly - 1.0) <= 1e-10) || std::fabs(x.dotProduct(y)) > 1e-10 * lx * ly)
    return eCannotScaleNonUniformly;
  KvDb2dEntityImpl::transformPlanarPart(matrix);
  center_.applyMatrix(matrix);
  radius_ *= lx;
  return eOk;
}

KvGePoint3d KvDbCircleImpl::ocsCenter() const { return kvdbWcsToOcs(center_, normal_); }

KvGeVector3d KvDbCircleImpl::toWorld(const KvGeVector3d& ocsVector) const {
  KvGeVector3d v = ocsVector;
  if (!kvdbIsWorldNormal(normal_)) v.applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal_));
  return v;
}

KvGePoint3d KvDbCircleImpl::pointAtAngle(double angle) const {
  return center_ + toWorld(KvGeVector3d(radius_ * std::cos(angle), radius_ * std::sin(angle), 0));
}

void KvDbCircleImpl::writeDwg(KvDbDwgFiler& filer) const {
  filer.writePoint3d(ocsCenter());
  filer.writeDouble(radius_);
  filer.writeThickness(thickness_);
  filer.writeExtrusion(normal_);
}

void KvDbCircleImpl::readDwg(KvDbDwgFiler& filer) {
  const KvGePoint3d center = filer.readPoint3d();
  const double radius = filer.readDouble();
  radius_ = radius < 0.0 ? 0.0 : radius;
  thickness_ = filer.readThickness();
  normal_ = kvdbReadValidatedNormal(filer, id_);
  center_ = kvdbOcsToWcs(center, normal_);
}

void KvDbCircleImpl::writeDxf(KvDbDxfFiler& filer) const {
  filer.writeSubclassMarker(kAcDbCircleMarker);
  if (thickness_ != 0.0) filer.writeDouble(39, thickness_);
  filer.writePoint3d(10, ocsCenter());
  filer.writeDouble(40, radius_, 16);
  if (filer.filerKind() == KvDb::kBagFiler || !kvdbIsDefaultNormal(normal_))
    filer.writeVector3d(210, normal_, 16);
}

bool KvDbCircleImpl::readDxf(KvDbDxfFiler& filer, KvDbEntity& self) {
  if (!filer.atSubclassMarker(kAcDbCircleMarker)) return false;
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  KvGePoint3d center = ocsCenter();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        filer.readPoint3d(center);
        break;
      case 38:
        if (bag)
          center.z = filer.readDouble();
        else
          readDxfCommonGroup(filer, self, code);
        break;
      case 39:
        thickness_ = filer.readDouble();
        break;
      case 40:
        radius_ = filer.readDouble();
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        normal_ = kvdbValidateNormalOf(normal, filer, id_);
        break;
      }
      default:
        readDxfCommonGroup(filer, self, code);
        break;
    }
  }
  center_ = kvdbOcsToWcs(center, normal_);
  return true;
}

void KvDbCircleImpl::writeR12Dxf(KvDbDxfFiler& filer, const std::function<void()>& extra) const {
  const bool above11 = filer.dwgVersion() > KvDb::kDwgAC1004;
  if (thickness_ != 0.0) filer.writeDouble(39, thickness_);
  const KvGePoint3d center = ocsCenter();
  if (above11) {
    filer.writePoint3d(10, center);
  } else {
    // The oldest files hold a 2D center: its height goes as the elevation, which would
    // otherwise be lost.
    if (center.z != 0.0) filer.writeDouble(38, center.z);
    filer.writePoint2d(10, KvGePoint2d(center.x, center.y));
  }
  filer.writeDouble(40, radius_, 16);
  if (extra) extra();
  if (above11 && !kvdbIsDefaultNormal(normal_)) filer.writeVector3d(210, normal_, 16);
}

void KvDbCircleImpl::readR12Dxf(KvDbDxfFiler& filer, KvDbEntity& self,
                                const std::function<bool(int32_t)>& extra) {
  if (!database_ && filer.database()) database_ = filer.database();
  KvDbR12PointGroups groups;
  groups.points[0] = ocsCenter();
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (groups.take(filer, code)) continue;
    if (code == 40) {
      radius_ = filer.readDouble();
    } else if (!extra || !extra(code)) {
      readDxfCommonGroup(filer, self, code);
    }
  }
  normal_ = groups.normalOr(normal_, filer, id_);
  KvGePoint3d center = groups.points[0];
  if (groups.elevationApplies() && !groups.hasZ[0]) center.z = groups.elevation;
  center_ = kvdbOcsToWcs(center, normal_);
}

double KvDbArcImpl::normalizedAngle(double angle) {
  if (angle < 0.0) return std::fmod(angle, kTwoPi) + kTwoPi;
  if (angle >= kTwoPi) return std::fmod(angle, kTwoPi);
  return angle;
}

double KvDbArcImpl::paramOfEnd() const {
  return endAngle_ - std::floor((endAngle_ - startAngle_) / kTwoPi) * kTwoPi;
}

KvResult KvDbArcImpl::transformPlanarPart(const KvGeMatrix3d& matrix) {
  KvGePoint3d start = pointAtAngle(startAngle_);
  KvGePoint3d end = pointAtAngle(endAngle_);
  const KvResult r = KvDbCircleImpl::transformPlanarPart(matrix);
  if (r != eOk) return r;
  start.applyMatrix(matrix);
  end.applyMatrix(matrix);
  const KvGePoint3d center = ocsCenter();
  const KvGePoint3d s = kvdbWcsToOcs(start, normal_);
  const KvGePoint3d e = kvdbWcsToOcs(end, normal_);
  auto angleOf = [&](const KvGePoint3d& p) {
    const double a = std::atan2(p.y - center.y, p.x - center.x);
    return a < 0.0 ? a + kTwoPi : a;
  };
  startAngle_ = angleOf(s);
  endAngle_ = angleOf(e);
  const KvGeVector3d x = matrix.axisX(), y = matrix.axisY(), z = matrix.axisZ();
  if (x.cross(y).dotProduct(z) < 0.0) std::swap(startAngle_, endAngle_);
  return eOk;
}
