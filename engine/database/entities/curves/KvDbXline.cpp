#include "KvDbXline.h"

#include <cmath>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityImpl.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"

namespace {

constexpr double kAxisSlack = 1e-10;

// What the two classes hold: a point of the line (the ray's start) and its direction.
class KvDbUnboundedLineImpl : public KvDbEntityImpl {
 public:
  KvGePoint3d base_;
  KvGeVector3d direction_{0.0, 0.0, 1.0};
};

class KvDbXlineImpl : public KvDbUnboundedLineImpl {};
class KvDbRayImpl : public KvDbUnboundedLineImpl {};

KvDbUnboundedLineImpl* lineOf(const KvDbEntity* entity) {
  return static_cast<KvDbUnboundedLineImpl*>(KvDbEntityImpl::of(entity));
}

// The parameter of a point, measured along the first axis the direction really moves on; the
// point must lie on the line, and for a ray (oneWay) not behind its start.
KvResult paramOfPoint(const KvDbUnboundedLineImpl& impl, const KvGePoint3d& point, bool oneWay,
                      double& param) {
  const KvGeVector3d d = point - impl.base_;
  const KvGeVector3d& dir = impl.direction_;
  double t = 0.0;
  bool measured = true;
  if (std::fabs(dir.x) > kAxisSlack)
    t = d.x / dir.x;
  else if (std::fabs(dir.y) > kAxisSlack)
    t = d.y / dir.y;
  else if (std::fabs(dir.z) > kAxisSlack)
    t = d.z / dir.z;
  else
    measured = false;
  const double slack = kvgeDefaultTolerance.equalVector;
  const double length = d.length();
  if (length <= slack) {
    param = 0.0;
    return eOk;
  }
  const double dirLength = dir.length();
  if (!measured || !(dirLength > 0.0)) return eInvalidInput;
  const KvGeVector3d unitD = d * (1.0 / length);
  const KvGeVector3d unitDir = dir * (1.0 / dirLength);
  const bool along = (unitD - unitDir).length() <= slack;
  const bool against = !oneWay && (unitD + unitDir).length() <= slack;
  if (!along && !against) return eInvalidInput;
  param = t;
  return eOk;
}

KvResult transformLine(KvDbCurve& curve, const KvGeMatrix3d& matrix) {
  curve.requireOpenForWrite();
  KvDbUnboundedLineImpl* impl = lineOf(&curve);
  impl->base_.applyMatrix(matrix);
  impl->direction_ = KvGeVector3d(impl->direction_).applyMatrix(matrix).unitCopy();
  curve.transformXData(matrix);
  return eOk;
}

KvResult planeOfLine(const KvDbCurve& curve, KvGePlane& plane, int32_t& planarity) {
  curve.requireOpenForRead();
  const KvDbUnboundedLineImpl* impl = lineOf(&curve);
  plane.set(impl->base_, impl->direction_.anyPerpendicular());
  planarity = 2;
  return eOk;
}

void writeDwgLine(const KvDbUnboundedLineImpl& impl, KvDbDwgFiler& filer) {
  filer.writePoint3d(impl.base_);
  filer.writeVector3d(impl.direction_);
}

void readDwgLine(KvDbUnboundedLineImpl& impl, KvDbDwgFiler& filer) {
  impl.base_ = filer.readPoint3d();
  impl.direction_ = filer.readVector3d();
}

void writeDxfLine(const KvDbEntity& entity, const KvChar* subclass, KvDbDxfFiler& filer) {
  // Release 12 has neither entity; its saves carry them as lines (replacementForSave).
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) return;
  entity.KvDbEntity::writeDxfFields(filer);
  const KvDbUnboundedLineImpl* impl = lineOf(&entity);
  filer.writeSubclassMarker(KvString(subclass));
  filer.writePoint3d(10, impl->base_);
  filer.writeVector3d(11, impl->direction_, 16);
}

// The xline hands groups it does not know to the common entity groups; the ray passes them over.
KvResult readDxfLine(KvDbEntity& entity, const KvChar* subclass, bool passOther,
                     KvDbDxfFiler& filer) {
  const KvResult base = entity.KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(subclass))) return eOk;
  KvDbUnboundedLineImpl* impl = lineOf(&entity);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        filer.readPoint3d(impl->base_);
        break;
      case 11:
        filer.readVector3d(impl->direction_);
        break;
      default:
        if (passOther) impl->readDxfCommonGroup(filer, entity, code);
        break;
    }
  }
  return eOk;
}

// The geometry curve's origin and unit direction, when it is of the kind asked.
KvResult takeGeLine(KvDbCurve& curve, const KvGeCurve3d& geCurve, int32_t kind) {
  curve.requireOpenForWrite();
  if (geCurve.kind() != kind) return eWrongObjectType;
  const auto& linear = static_cast<const KvGeLinearEnt3d&>(geCurve);
  KvDbUnboundedLineImpl* impl = lineOf(&curve);
  impl->base_ = linear.originPoint();
  impl->direction_ = linear.unitDirection();
  return eOk;
}

}  // namespace

// The members both classes answer alike.
#define KV_DB_DEFINE_UNBOUNDED_LINE_MEMBERS(ClassName)                                     \
  KvGePoint3d ClassName::fetchBasePoint() const {                                          \
    requireOpenForRead();                                                                  \
    return lineOf(this)->base_;                                                            \
  }                                                                                        \
  void ClassName::putBasePoint(const KvGePoint3d& point) {                                 \
    requireOpenForWrite();                                                                 \
    lineOf(this)->base_ = point;                                                           \
  }                                                                                        \
  KvGeVector3d ClassName::fetchDirection() const {                                         \
    requireOpenForRead();                                                                  \
    return lineOf(this)->direction_;                                                       \
  }                                                                                        \
  void ClassName::putDirection(const KvGeVector3d& direction) {                            \
    requireOpenForWrite();                                                                 \
    lineOf(this)->direction_ = direction.unitCopy();                                       \
  }                                                                                        \
  KvResult ClassName::curveIsClosed(bool& closed) const {                                  \
    requireOpenForRead();                                                                  \
    closed = false;                                                                        \
    return eOk;                                                                            \
  }                                                                                        \
  KvResult ClassName::paramOfEnd(double&) const {                                          \
    requireOpenForRead();                                                                  \
    return eNotApplicable;                                                                 \
  }                                                                                        \
  KvResult ClassName::pointOfEnd(KvGePoint3d&) const {                                     \
    requireOpenForRead();                                                                  \
    return eNotApplicable;                                                                 \
  }                                                                                        \
  KvResult ClassName::distFromParam(double param, double& dist) const {                    \
    requireOpenForRead();                                                                  \
    dist = std::fabs(param);                                                               \
    return eOk;                                                                            \
  }                                                                                        \
  KvResult ClassName::paramFromDist(double dist, double& param) const {                    \
    requireOpenForRead();                                                                  \
    param = dist;                                                                          \
    return eOk;                                                                            \
  }                                                                                        \
  KvResult ClassName::firstDerivAtParam(double, KvGeVector3d& deriv) const {               \
    requireOpenForRead();                                                                  \
    deriv = lineOf(this)->direction_;                                                      \
    return eOk;                                                                            \
  }                                                                                        \
  KvResult ClassName::secondDerivAtParam(double, KvGeVector3d& deriv) const {              \
    requireOpenForRead();                                                                  \
    deriv = KvGeVector3d(0.0, 0.0, 0.0);                                                   \
    return eOk;                                                                            \
  }                                                                                        \
  KvResult ClassName::areaOf(double& area) const {                                         \
    requireOpenForRead();                                                                  \
    area = 0.0;                                                                            \
    return eOk;                                                                            \
  }                                                                                        \
  KvResult ClassName::reverseDirection() {                                                 \
    requireOpenForWrite();                                                                 \
    return eNotImplementedYet;                                                             \
  }                                                                                        \
  KvResult ClassName::transformBy(const KvGeMatrix3d& matrix) {                            \
    return transformLine(*this, matrix);                                                   \
  }                                                                                        \
  KvResult ClassName::planeOf(KvGePlane& plane, int32_t& planarity) const {                \
    return planeOfLine(*this, plane, planarity);                                           \
  }                                                                                        \
  KvResult ClassName::geometricExtents(KvGeExtents3d&) const {                             \
    requireOpenForRead();                                                                  \
    return eInvalidExtents;                                                                \
  }                                                                                        \
  void ClassName::writeDwgFields(KvDbDwgFiler& filer) const {                              \
    KvDbEntity::writeDwgFields(filer);                                                     \
    writeDwgLine(*lineOf(this), filer);                                                    \
  }                                                                                        \
  void ClassName::readDwgFields(KvDbDwgFiler& filer) {                                     \
    KvDbEntity::readDwgFields(filer);                                                      \
    readDwgLine(*lineOf(this), filer);                                                     \
  }                                                                                        \
  void ClassName::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease, \
                                     KvSmartPtr<KvDbObject>& replacement,                  \
                                     KvDbObjectId& replacementId, bool& keepData) const {  \
    KvDbCurve::replacementForSave(version, maintenanceRelease, replacement, replacementId, \
                                  keepData);                                               \
    kvdbRelease12ReplacementForSave(*this, version, replacement, keepData);                \
  }

// --- the construction line ----------------------------------------------------------------------

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbXline, KvDbBuiltinType::kXline, KvDbCurve)
KV_DB_DEFINE_UNBOUNDED_LINE_MEMBERS(KvDbXline)

KvDbXline::KvDbXline() : KvDbCurve(new KvDbXlineImpl()) {}

KvResult KvDbXline::paramOfStart(double&) const {
  requireOpenForRead();
  return eNotApplicable;
}

KvResult KvDbXline::pointOfStart(KvGePoint3d&) const {
  requireOpenForRead();
  return eNotApplicable;
}

KvResult KvDbXline::pointFromParam(double param, KvGePoint3d& point) const {
  requireOpenForRead();
  point = lineOf(this)->base_ + lineOf(this)->direction_ * param;
  return eOk;
}

KvResult KvDbXline::paramFromPoint(const KvGePoint3d& point, double& param) const {
  requireOpenForRead();
  return paramOfPoint(*lineOf(this), point, false, param);
}

KvResult KvDbXline::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  curve = std::make_unique<KvGeLine3d>(lineOf(this)->base_, lineOf(this)->direction_);
  return eOk;
}

KvResult KvDbXline::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d*,
                                const KvGeTolerance&) {
  return takeGeLine(*this, curve, kLine3d);
}

void KvDbXline::writeDxfFields(KvDbDxfFiler& filer) const {
  writeDxfLine(*this, u"AcDbXline", filer);
}

KvResult KvDbXline::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  return readDxfLine(*this, u"AcDbXline", true, filer);
}

bool KvDbXline::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbUnboundedLineImpl* impl = lineOf(this);
  worldDraw->worldGeometry().emitXline(impl->base_, impl->base_ + impl->direction_);
  return true;
}

// --- the ray -------------------------------------------------------------------------------------

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbRay, KvDbBuiltinType::kRay, KvDbCurve)
KV_DB_DEFINE_UNBOUNDED_LINE_MEMBERS(KvDbRay)

KvDbRay::KvDbRay() : KvDbCurve(new KvDbRayImpl()) {}

KvResult KvDbRay::paramOfStart(double& param) const {
  requireOpenForRead();
  param = 0.0;
  return eOk;
}

KvResult KvDbRay::pointOfStart(KvGePoint3d& point) const {
  requireOpenForRead();
  point = lineOf(this)->base_;
  return eOk;
}

KvResult KvDbRay::pointFromParam(double param, KvGePoint3d& point) const {
  requireOpenForRead();
  if (param < -kAxisSlack) return eInvalidInput;
  point = lineOf(this)->base_ + lineOf(this)->direction_ * param;
  return eOk;
}

KvResult KvDbRay::paramFromPoint(const KvGePoint3d& point, double& param) const {
  requireOpenForRead();
  return paramOfPoint(*lineOf(this), point, true, param);
}

KvResult KvDbRay::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  curve = std::make_unique<KvGeRay3d>(lineOf(this)->base_, lineOf(this)->direction_);
  return eOk;
}

KvResult KvDbRay::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d*, const KvGeTolerance&) {
  return takeGeLine(*this, curve, kRay3d);
}

void KvDbRay::writeDxfFields(KvDbDxfFiler& filer) const { writeDxfLine(*this, u"AcDbRay", filer); }

KvResult KvDbRay::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  return readDxfLine(*this, u"AcDbRay", false, filer);
}

bool KvDbRay::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbUnboundedLineImpl* impl = lineOf(this);
  worldDraw->worldGeometry().emitRay(impl->base_, impl->base_ + impl->direction_);
  return true;
}
