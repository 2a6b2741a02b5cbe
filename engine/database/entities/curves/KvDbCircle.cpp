#include "KvDbCircle.h"

#include <cmath>
#include <numbers>

#include "KvDbBuiltinClassTable.h"
#include "KvDbCircleImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEllipse.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbLine.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"

#include "KvGePlane.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

KvDbCircleImpl* circleOf(const KvDbCircle* circle) {
  return static_cast<KvDbCircleImpl*>(KvDbEntityImpl::of(circle));
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY_IN_BLOCK(KvDbCircle, KvDbBuiltinType::kCircle, KvDbCurve,
                                     KvDbCircleImpl)

KvDbCircle::KvDbCircle() : KvDbCurve(new KvDbCircleImpl()) {}

KvGePoint3d KvDbCircle::fetchCenter() const {
  requireOpenForRead();
  return circleOf(this)->center_;
}

void KvDbCircle::putCenter(const KvGePoint3d& center) {
  requireOpenForWrite();
  circleOf(this)->center_ = center;
}

double KvDbCircle::fetchRadius() const {
  requireOpenForRead();
  return circleOf(this)->radius_;
}

void KvDbCircle::putRadius(double radius) {
  requireOpenForWrite();
  circleOf(this)->radius_ = radius;
}

KvGeVector3d KvDbCircle::fetchNormal() const {
  requireOpenForRead();
  return circleOf(this)->normal_;
}

void KvDbCircle::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  circleOf(this)->setNormalChecked(normal);
}

double KvDbCircle::fetchThickness() const {
  requireOpenForRead();
  return circleOf(this)->thickness_;
}

void KvDbCircle::putThickness(double thickness) {
  requireOpenForWrite();
  circleOf(this)->thickness_ = thickness;
}

KvResult KvDbCircle::curveIsClosed(bool& closed) const {
  requireOpenForRead();
  closed = true;
  return eOk;
}

KvResult KvDbCircle::curveIsPeriodic(bool& periodic) const {
  requireOpenForRead();
  periodic = true;
  return eOk;
}

KvResult KvDbCircle::paramOfStart(double& param) const {
  requireOpenForRead();
  param = 0.0;
  return eOk;
}

KvResult KvDbCircle::paramOfEnd(double& param) const {
  requireOpenForRead();
  param = kTwoPi;
  return eOk;
}

KvResult KvDbCircle::pointOfStart(KvGePoint3d& point) const {
  requireOpenForRead();
  point = circleOf(this)->pointAtAngle(0.0);
  return eOk;
}

KvResult KvDbCircle::pointOfEnd(KvGePoint3d& point) const { return pointOfStart(point); }

KvResult KvDbCircle::pointFromParam(double param, KvGePoint3d& point) const {
  requireOpenForRead();
  point = circleOf(this)->pointAtAngle(param);
  return eOk;
}

KvResult KvDbCircle::paramFromPoint(const KvGePoint3d& point, double& param) const {
  requireOpenForRead();
  const KvDbCircleImpl* impl = circleOf(this);
  const KvGePoint3d p = kvdbWcsToOcs(point, impl->normal_);
  const KvGePoint3d c = impl->ocsCenter();
  if (std::fabs(p.z - c.z) > 1e-10) return eInvalidInput;
  const double dx = p.x - c.x;
  const double dy = p.y - c.y;
  if (std::fabs(dx) <= 1e-10 && std::fabs(dy) <= 1e-10) return eInvalidInput;
  const double t = std::atan2(dy, dx);
  param = t < 0.0 ? t + kTwoPi : t;
  return eOk;
}

KvResult KvDbCircle::distFromParam(double param, double& dist) const {
  requireOpenForRead();
  dist = circleOf(this)->radius_ * param;
  return eOk;
}

KvResult KvDbCircle::paramFromDist(double dist, double& param) const {
  requireOpenForRead();
  const double r = circleOf(this)->radius_;
  // A circle without radius reaches no parameter at any distance.
  if (std::fabs(r) <= 1e-10) return eInvalidInput;
  param = dist / r;
  return eOk;
}

KvResult KvDbCircle::firstDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  const KvDbCircleImpl* impl = circleOf(this);
  const double r = impl->radius_;
  const double a = param + std::numbers::pi / 2.0;
  deriv = impl->toWorld(KvGeVector3d(r * std::cos(a), r * std::sin(a), 0.0));
  return eOk;
}

KvResult KvDbCircle::secondDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  const KvDbCircleImpl* impl = circleOf(this);
  const double r = impl->radius_;
  const double a = param + std::numbers::pi;
  deriv = impl->toWorld(KvGeVector3d(r * std::cos(a), r * std::sin(a), 0.0));
  return eOk;
}

KvResult KvDbCircle::areaOf(double& area) const {
  requireOpenForRead();
  const double r = circleOf(this)->radius_;
  area = std::numbers::pi * r * r;
  return eOk;
}

KvResult KvDbCircle::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  const KvDbCircleImpl* impl = circleOf(this);
  curve = std::make_unique<KvGeCircArc3d>(impl->center_, impl->normal_,
                                          impl->toWorld(KvGeVector3d::kXAxis), impl->radius_,
                                          0.0, kTwoPi);
  return eOk;
}

KvResult KvDbCircle::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d*,
                                 const KvGeTolerance&) {
  requireOpenForWrite();
  if (curve.kind() != kCircArc3d || !curve.isClosed()) return eWrongObjectType;
  const auto& arc = static_cast<const KvGeCircArc3d&>(curve);
  KvDbCircleImpl* impl = circleOf(this);
  impl->setNormalChecked(arc.normal());
  impl->center_ = arc.center();
  impl->radius_ = arc.radius();
  return eOk;
}

KvResult KvDbCircle::transformBy(const KvGeMatrix3d& matrix) {
  return kvdbTransformPlanarEntity(*this, *circleOf(this), matrix);
}

KvResult KvDbCircle::copyTransformedBy(const KvGeMatrix3d& matrix,
                                       KvSmartPtr<KvDbEntity>& copy) const {
  requireOpenForRead();
  const KvDbCircleImpl* impl = circleOf(this);
  // A duplicate first, so that the copy keeps the extended data and all else the circle holds.
  if (KvDbEntity::copyTransformed(matrix, copy) == eOk && copy) return eOk;
  // The stand-ins take the common properties directly, which hands over what the clone copy
  // filer would: no ownership, and no extended data of the circle.
  const KvGeVector3d major = impl->toWorld(KvGeVector3d(1.0, 0.0, 0.0)) * impl->radius_;
  try {
    const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
    ellipse->copyPropertiesFrom(this);
    ellipse->putEllipse(impl->center_, impl->normal_, major, 1.0, 0.0, 2.0 * std::numbers::pi);
    ellipse->transformBy(matrix);
    copy = KvSmartPtr<KvDbEntity>(ellipse.get());
    return eOk;
  } catch (const KvError&) {
    // A radius the ellipse refuses: the circle is a point at its center.
  }
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->copyPropertiesFrom(this);
  line->putStartPoint(impl->center_);
  line->putEndPoint(impl->center_);
  line->transformBy(matrix);
  copy = KvSmartPtr<KvDbEntity>(line.get());
  return eOk;
}

bool KvDbCircle::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbCircleImpl* impl = circleOf(this);
  worldDraw->worldGeometry().emitCircle(impl->center_, impl->radius_, impl->normal_);
  return true;
}

void KvDbCircle::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  circleOf(this)->writeDwg(filer);
}

void KvDbCircle::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  circleOf(this)->readDwg(filer);
}

void KvDbCircle::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  circleOf(this)->writeDxf(filer);
}

KvResult KvDbCircle::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  circleOf(this)->readDxf(filer, *this);
  return eOk;
}

void KvDbCircle::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  circleOf(this)->writeR12Dxf(filer, nullptr);
}

KvResult KvDbCircle::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  circleOf(this)->readR12Dxf(filer, *this, nullptr);
  return eOk;
}

KvResult KvDbCircle::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  plane.set(circleOf(this)->center_, circleOf(this)->normal_);
  planarity = 1;
  return eOk;
}
