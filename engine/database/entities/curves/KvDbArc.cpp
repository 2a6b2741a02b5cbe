#include "KvDbArc.h"

#include <algorithm>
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
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"

#include "KvGePlane.h"

namespace {

// Compared with every record read: a constant string, not one built per record.
const KvStaticString kAcDbArcMarker(u"AcDbArc");

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kParamSlack = 1e-10;

KvDbArcImpl* arcOf(const KvDbArc* arc) {
  return static_cast<KvDbArcImpl*>(KvDbEntityImpl::of(arc));
}

bool inRange(const KvDbArcImpl* impl, double t) {
  return t >= impl->startAngle_ - kParamSlack && t <= impl->paramOfEnd() + kParamSlack;
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY_IN_BLOCK(KvDbArc, KvDbBuiltinType::kArc, KvDbCurve, KvDbArcImpl)

KvDbArc::KvDbArc() : KvDbCurve(new KvDbArcImpl()) {}

KvGePoint3d KvDbArc::fetchCenter() const {
  requireOpenForRead();
  return arcOf(this)->center_;
}

void KvDbArc::putCenter(const KvGePoint3d& center) {
  requireOpenForWrite();
  arcOf(this)->center_ = center;
}

double KvDbArc::fetchRadius() const {
  requireOpenForRead();
  return arcOf(this)->radius_;
}

void KvDbArc::putRadius(double radius) {
  requireOpenForWrite();
  arcOf(this)->radius_ = radius;
}

KvGeVector3d KvDbArc::fetchNormal() const {
  requireOpenForRead();
  return arcOf(this)->normal_;
}

void KvDbArc::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  arcOf(this)->setNormalChecked(normal);
}

double KvDbArc::fetchThickness() const {
  requireOpenForRead();
  return arcOf(this)->thickness_;
}

void KvDbArc::putThickness(double thickness) {
  requireOpenForWrite();
  arcOf(this)->thickness_ = thickness;
}

double KvDbArc::fetchStartAngle() const {
  requireOpenForRead();
  return arcOf(this)->startAngle_;
}

double KvDbArc::fetchEndAngle() const {
  requireOpenForRead();
  return arcOf(this)->endAngle_;
}

void KvDbArc::putStartAngle(double angle) {
  requireOpenForWrite();
  arcOf(this)->startAngle_ = KvDbArcImpl::normalizedAngle(angle);
}

void KvDbArc::putEndAngle(double angle) {
  requireOpenForWrite();
  arcOf(this)->endAngle_ = KvDbArcImpl::normalizedAngle(angle);
}

KvResult KvDbArc::curveIsClosed(bool& closed) const {
  requireOpenForRead();
  closed = false;
  return eOk;
}

KvResult KvDbArc::paramOfStart(double& param) const {
  requireOpenForRead();
  param = arcOf(this)->startAngle_;
  return eOk;
}

KvResult KvDbArc::paramOfEnd(double& param) const {
  requireOpenForRead();
  param = arcOf(this)->paramOfEnd();
  return eOk;
}

KvResult KvDbArc::pointOfStart(KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  point = impl->pointAtAngle(impl->startAngle_);
  return eOk;
}

KvResult KvDbArc::pointOfEnd(KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  point = impl->pointAtAngle(impl->endAngle_);
  return eOk;
}

KvResult KvDbArc::pointFromParam(double param, KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  if (param < impl->startAngle_) param += kTwoPi;
  if (!inRange(impl, param)) return eInvalidInput;
  point = impl->pointAtAngle(param);
  return eOk;
}

KvResult KvDbArc::paramFromPoint(const KvGePoint3d& point, double& param) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  if ((point - impl->center_).isNotLongerThan(kvgeDefaultTolerance.equalPoint))
    return eInvalidInput;
  const KvGePoint3d p = kvdbWcsToOcs(point, impl->normal_);
  const KvGePoint3d c = impl->ocsCenter();
  const double start = impl->startAngle_;
  const double end = impl->paramOfEnd();
  double t = std::atan2(p.y - c.y, p.x - c.x);
  if (t < start - kParamSlack) {
    t = std::fmod(t - start, kTwoPi) + start;
    while (t < start - kParamSlack)
      t += kTwoPi;
  } else if (t > end + kParamSlack) {
    t = std::fmod(t - end, kTwoPi) + end;
    while (t > end + kParamSlack)
      t -= kTwoPi;
  }
  if (!inRange(impl, t)) return eInvalidInput;
  t = std::clamp(t, start, end);
  const double tolerance =
      std::max({1.5e-8, kvgeDefaultTolerance.equalPoint, kvgeDefaultTolerance.equalVector});
  if (!impl->pointAtAngle(t).isEqualTo(point, KvGeTolerance{tolerance, tolerance}))
    return eInvalidInput;
  param = t;
  return eOk;
}

KvResult KvDbArc::distFromParam(double param, double& dist) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  if (!inRange(impl, param)) return eInvalidInput;
  dist = (param - impl->startAngle_) * impl->radius_;
  return eOk;
}

KvResult KvDbArc::paramFromDist(double dist, double& param) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  if (dist < -kParamSlack || std::fabs(impl->radius_) <= 1e-10) return eInvalidInput;
  param = dist / impl->radius_ + impl->startAngle_;
  return param > impl->paramOfEnd() + kParamSlack ? eInvalidInput : eOk;
}

KvResult KvDbArc::firstDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  if (!inRange(impl, param)) return eInvalidInput;
  const double r = impl->radius_;
  const double a = param + std::numbers::pi / 2.0;
  deriv = impl->toWorld(KvGeVector3d(r * std::cos(a), r * std::sin(a), 0.0));
  return eOk;
}

KvResult KvDbArc::secondDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  if (!inRange(impl, param)) return eInvalidInput;
  const double r = impl->radius_;
  const double a = param + std::numbers::pi;
  deriv = impl->toWorld(KvGeVector3d(r * std::cos(a), r * std::sin(a), 0.0));
  return eOk;
}

KvResult KvDbArc::areaOf(double& area) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  const double r = impl->radius_;
  if (std::fabs(r) <= 1e-10) {
    area = 0.0;
    return eOk;
  }
  const double sweep = impl->paramOfEnd() - impl->startAngle_;
  area = 0.5 * r * r * (sweep - std::sin(sweep));
  return eOk;
}

KvResult KvDbArc::reverseDirection() {
  requireOpenForWrite();
  KvDbArcImpl* impl = arcOf(this);
  const double s = impl->startAngle_;
  const double e = impl->endAngle_;
  impl->normal_ = -impl->normal_;
  impl->startAngle_ = KvDbArcImpl::normalizedAngle(std::numbers::pi - e);
  impl->endAngle_ = KvDbArcImpl::normalizedAngle(std::numbers::pi - s);
  return eOk;
}

KvResult KvDbArc::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  curve = std::make_unique<KvGeCircArc3d>(impl->center_, impl->normal_,
                                          impl->toWorld(KvGeVector3d::kXAxis), impl->radius_,
                                          impl->startAngle_, impl->paramOfEnd());
  return eOk;
}

KvResult KvDbArc::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                              const KvGeTolerance&) {
  requireOpenForWrite();
  if (curve.kind() != kCircArc3d || curve.isClosed()) return eWrongObjectType;
  const auto& arc = static_cast<const KvGeCircArc3d&>(curve);
  const KvGeVector3d n = arc.normal();
  // The curve's angles count from its reference vector, the arc's from the OCS x axis of n.
  const KvGeVector3d ocsX =
      KvGeMatrix3d::transformVector(KvGeMatrix3d::ocsToWcsMatrix(n), KvGeVector3d::kXAxis);
  const double offset = ocsX.angleAroundReference(arc.refVec(), n);
  double start = arc.startAng() + offset;
  double end = arc.endAng() + offset;
  KvGeVector3d stored = n;
  if (normal) {
    KvGe::ErrorCondition status = KvGe::kOk;
    if (!normal->sameDirectionWithin(n, kvgeDefaultTolerance, status)) {
      // Seen from the other side the same points run the other way round, from pi - end to
      // pi - start. Any other plane would move the points off the curve, so it is refused.
      if (!(-*normal).sameDirectionWithin(n, kvgeDefaultTolerance, status)) return eInvalidInput;
      stored = *normal;
      const double oldStart = start;
      start = std::numbers::pi - end;
      end = std::numbers::pi - oldStart;
    }
  }
  KvDbArcImpl* impl = arcOf(this);
  impl->setNormalChecked(stored);
  impl->center_ = arc.center();
  impl->radius_ = arc.radius();
  impl->startAngle_ = KvDbArcImpl::normalizedAngle(start);
  impl->endAngle_ = KvDbArcImpl::normalizedAngle(end);
  return eOk;
}

KvSmartPtr<KvDbEntity> KvDbArc::subentObjectDefault(const KvDbFullSubentPath&) const {
  requireOpenForRead();
  return KvDbEntity::cast(duplicate().get());
}

KvResult KvDbArc::transformBy(const KvGeMatrix3d& matrix) {
  return kvdbTransformPlanarEntity(*this, *arcOf(this), matrix);
}

KvResult KvDbArc::copyTransformedBy(const KvGeMatrix3d& matrix,
                                    KvSmartPtr<KvDbEntity>& copy) const {
  requireOpenForRead();
  const KvDbArcImpl* impl = arcOf(this);
  // A duplicate first, so that the copy keeps the extended data and all else the arc holds.
  if (KvDbEntity::copyTransformed(matrix, copy) == eOk && copy) return eOk;
  // The stand-ins take the common properties directly, which hands over what the clone copy
  // filer would: no ownership, and no extended data of the arc.
  try {
    const KvGeVector3d major = impl->toWorld(KvGeVector3d(1.0, 0.0, 0.0)) * impl->radius_;
    const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
    ellipse->copyPropertiesFrom(this);
    // The arc runs counter-clockwise from its start to its end angle, across 0 when the end is
    // the smaller: the ellipse takes its parameters in increasing order.
    double end = impl->endAngle_;
    if (end < impl->startAngle_) end += 2.0 * std::numbers::pi;
    ellipse->putEllipse(impl->center_, impl->normal_, major, 1.0, impl->startAngle_, end);
    ellipse->transformBy(matrix);
    copy = KvSmartPtr<KvDbEntity>(ellipse.get());
    return eOk;
  } catch (const KvError&) {
    // A radius the ellipse refuses: the arc is the segment between its ends.
  }
  try {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->copyPropertiesFrom(this);
    line->putStartPoint(impl->pointAtAngle(impl->startAngle_));
    line->putEndPoint(impl->pointAtAngle(impl->endAngle_));
    line->transformBy(matrix);
    copy = KvSmartPtr<KvDbEntity>(line.get());
    return eOk;
  } catch (const KvError&) {
    return eCannotScaleNonUniformly;
  }
}

bool KvDbArc::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbArcImpl* impl = arcOf(this);
  double sweep = impl->endAngle_ - impl->startAngle_;
  if (sweep < 0.0) sweep += kTwoPi;
  sweep = std::min(sweep, kTwoPi);
  const KvGeVector3d startVector =
      impl->toWorld(KvGeVector3d(std::cos(impl->startAngle_), std::sin(impl->startAngle_), 0.0));
  worldDraw->worldGeometry().emitArc(impl->center_, impl->radius_, impl->normal_, startVector,
                                     sweep, 0);
  return true;
}

void KvDbArc::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbArcImpl* impl = arcOf(this);
  impl->writeDwg(filer);
  filer.writeDouble(impl->startAngle_);
  filer.writeDouble(impl->endAngle_);
}

void KvDbArc::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  KvDbArcImpl* impl = arcOf(this);
  impl->readDwg(filer);
  impl->startAngle_ = filer.readDouble();
  impl->endAngle_ = filer.readDouble();
}

void KvDbArc::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbArcImpl* impl = arcOf(this);
  impl->writeDxf(filer);
  filer.writeSubclassMarker(kAcDbArcMarker);
  filer.writeAngle(50, impl->startAngle_);
  filer.writeAngle(51, impl->endAngle_);
}

KvResult KvDbArc::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbArcImpl* impl = arcOf(this);
  if (!impl->readDxf(filer, *this)) return eOk;
  if (filer.atEndOfObject() || !filer.atSubclassMarker(kAcDbArcMarker)) return eOk;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    if (code == 50)
      impl->startAngle_ = filer.readAngle();
    else if (code == 51)
      impl->endAngle_ = filer.readAngle();
    else
      impl->readDxfCommonGroup(filer, *this, code);
  }
  return eOk;
}

void KvDbArc::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbArcImpl* impl = arcOf(this);
  impl->writeR12Dxf(filer, [&] {
    filer.writeAngle(50, impl->startAngle_);
    filer.writeAngle(51, impl->endAngle_);
  });
}

KvResult KvDbArc::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbArcImpl* impl = arcOf(this);
  impl->readR12Dxf(filer, *this, [&](int32_t code) {
    if (code == 50)
      impl->startAngle_ = filer.readAngle();
    else if (code == 51)
      impl->endAngle_ = filer.readAngle();
    else
      return false;
    return true;
  });
  return eOk;
}

KvResult KvDbArc::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  plane.set(arcOf(this)->center_, arcOf(this)->normal_);
  planarity = 1;
  return eOk;
}
