#include "KvDbLine.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "KvDb2dEntityImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgCompactFields.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvGeLine3d.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"

#include "KvGePlane.h"

namespace {

// Compared with every record read: a constant string, not one built per record.
const KvStaticString kAcDbLineMarker(u"AcDbLine");

constexpr double kParamSlack = 1e-10;

class KvDbLineImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }
  KvResult transformPlanarPart(const KvGeMatrix3d& matrix) override {
    start_.applyMatrix(matrix);
    end_.applyMatrix(matrix);
    return KvDb2dEntityImpl::transformPlanarPart(matrix);
  }
  // A line converts as every entity does.
  bool addsToConversions(const KvDbObject* self) const override;

  KvGePoint3d start_;
  KvGePoint3d end_;
};

KvDbLineImpl* lineOf(const KvDbLine* line) {
  return static_cast<KvDbLineImpl*>(KvDbEntityImpl::of(line));
}

// The unit direction and the length; false for a zero-length line.
bool unitDirection(const KvDbLineImpl* impl, KvGeVector3d& unit, double& length) {
  const KvGeVector3d d = impl->end_ - impl->start_;
  length = d.length();
  if (!(length > 1e-300)) return false;
  unit = d * (1.0 / length);
  return true;
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY_IN_BLOCK(KvDbLine, KvDbBuiltinType::kLine, KvDbCurve, KvDbLineImpl)

KvDbLine::KvDbLine() : KvDbCurve(new KvDbLineImpl()) {}

bool KvDbLineImpl::addsToConversions(const KvDbObject* self) const {
  return typeid(*self) != typeid(KvDbLine);
}

KvGePoint3d KvDbLine::fetchStartPoint() const {
  requireOpenForRead();
  return lineOf(this)->start_;
}

KvGePoint3d KvDbLine::fetchEndPoint() const {
  requireOpenForRead();
  return lineOf(this)->end_;
}

void KvDbLine::putStartPoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  lineOf(this)->start_ = point;
}

void KvDbLine::putEndPoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  lineOf(this)->end_ = point;
}

double KvDbLine::fetchThickness() const {
  requireOpenForRead();
  return lineOf(this)->thickness_;
}

void KvDbLine::putThickness(double thickness) {
  requireOpenForWrite();
  lineOf(this)->thickness_ = thickness;
}

KvGeVector3d KvDbLine::fetchNormal() const {
  requireOpenForRead();
  return lineOf(this)->normal_;
}

void KvDbLine::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  lineOf(this)->setNormalChecked(normal);
}

KvResult KvDbLine::curveIsClosed(bool& closed) const {
  requireOpenForRead();
  closed = false;
  return eOk;
}

KvResult KvDbLine::paramOfStart(double& param) const {
  requireOpenForRead();
  param = 0.0;
  return eOk;
}

KvResult KvDbLine::paramOfEnd(double& param) const {
  requireOpenForRead();
  const KvDbLineImpl* impl = lineOf(this);
  param = (impl->end_ - impl->start_).length();
  return eOk;
}

KvResult KvDbLine::pointOfStart(KvGePoint3d& point) const {
  point = fetchStartPoint();
  return eOk;
}

KvResult KvDbLine::pointOfEnd(KvGePoint3d& point) const {
  point = fetchEndPoint();
  return eOk;
}

KvResult KvDbLine::pointFromParam(double param, KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbLineImpl* impl = lineOf(this);
  KvGeVector3d unit;
  double length = 0.0;
  if (!unitDirection(impl, unit, length)) return eDegenerateGeometry;
  point = impl->start_ + unit * param;
  return param >= 0.0 && param <= length ? eOk : eInvalidInput;
}

KvResult KvDbLine::paramFromPoint(const KvGePoint3d& point, double& param) const {
  requireOpenForRead();
  const KvDbLineImpl* impl = lineOf(this);
  KvGeVector3d unit;
  double length = 0.0;
  if (!unitDirection(impl, unit, length)) return eDegenerateGeometry;
  const double t = unit.dotProduct(point - impl->start_);
  if (t < -kParamSlack || t > length + kParamSlack) return eInvalidInput;
  if (!(impl->start_ + unit * t).isEqualTo(point)) return eInvalidInput;
  param = std::clamp(t, 0.0, length);
  return eOk;
}

KvResult KvDbLine::distFromParam(double param, double& dist) const {
  requireOpenForRead();
  dist = param;
  return eOk;
}

KvResult KvDbLine::paramFromDist(double dist, double& param) const {
  requireOpenForRead();
  param = dist;
  return eOk;
}

KvResult KvDbLine::firstDerivAtParam(double, KvGeVector3d& deriv) const {
  requireOpenForRead();
  const KvDbLineImpl* impl = lineOf(this);
  deriv = impl->end_ - impl->start_;
  return eOk;
}

KvResult KvDbLine::secondDerivAtParam(double, KvGeVector3d& deriv) const {
  requireOpenForRead();
  deriv = KvGeVector3d(0.0, 0.0, 0.0);
  return eOk;
}

KvResult KvDbLine::areaOf(double& area) const {
  requireOpenForRead();
  area = 0.0;
  return eOk;
}

KvResult KvDbLine::reverseDirection() {
  requireOpenForWrite();
  KvDbLineImpl* impl = lineOf(this);
  std::swap(impl->start_, impl->end_);
  return eOk;
}

KvResult KvDbLine::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  const KvDbLineImpl* impl = lineOf(this);
  KvGeVector3d unit;
  double length = 0.0;
  if (!unitDirection(impl, unit, length) || length <= 1e-10) return eInvalidInput;
  // The segment's parameter, like the line's, is the distance from the start point.
  auto segment = std::make_unique<KvGeLineSeg3d>(impl->start_, unit);
  segment->setInterval(KvGeParamInterval(0.0, length));
  curve = std::move(segment);
  return eOk;
}

KvResult KvDbLine::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                               const KvGeTolerance&) {
  requireOpenForWrite();
  if (curve.kind() != kLineSeg3d) return eWrongObjectType;
  const auto& segment = static_cast<const KvGeLineSeg3d&>(curve);
  const KvGePoint3d start = segment.startPoint();
  const KvGePoint3d end = segment.endPoint();
  // The normal is checked before anything is stored, so a refused curve leaves the line whole;
  // a segment without length has no perpendicular to stand in for a missing normal.
  if (!normal && !((end - start).length() > kvgeDefaultTolerance.equalPoint)) return eInvalidInput;
  const KvGeVector3d chosen = normal ? *normal : (end - start).anyPerpendicular();
  if (!(chosen.length() > kvgeDefaultTolerance.equalPoint)) return eInvalidInput;
  KvDbLineImpl* impl = lineOf(this);
  impl->setNormalChecked(chosen);
  impl->start_ = start;
  impl->end_ = end;
  return eOk;
}

KvResult KvDbLine::transformBy(const KvGeMatrix3d& matrix) {
  return kvdbTransformPlanarEntity(*this, *lineOf(this), matrix);
}

KvResult KvDbLine::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  const KvDbLineImpl* impl = lineOf(this);
  KvGeExtents3d box;
  box.include(impl->start_).include(impl->end_);
  if (std::fabs(impl->thickness_) > 1e-10) {
    const KvGeVector3d lift = impl->normal_ * impl->thickness_;
    box.include(impl->start_ + lift).include(impl->end_ + lift);
  }
  extents = box;
  return eOk;
}

bool KvDbLine::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbLineImpl* impl = lineOf(this);
  const KvGePoint3d points[2] = {impl->start_, impl->end_};
  worldDraw->worldGeometry().emitPolyline(2, points, &impl->normal_, -1);
  return true;
}

void KvDbLine::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbLineImpl* impl = lineOf(this);
  if (KvDbDwgCompactFields* compact = kvdbCompactPointStream(filer)) {
    compact->writeLineEndpoints(impl->start_, impl->end_);
  } else {
    filer.writePoint3d(impl->start_);
    filer.writePoint3d(impl->end_);
  }
  filer.writeThickness(impl->thickness_);
  filer.writeExtrusion(impl->normal_);
}

void KvDbLine::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  KvDbLineImpl* impl = lineOf(this);
  if (KvDbDwgCompactFields* compact = kvdbCompactPointStream(filer)) {
    compact->readLineEndpoints(impl->start_, impl->end_);
  } else {
    impl->start_ = filer.readPoint3d();
    impl->end_ = filer.readPoint3d();
  }
  impl->thickness_ = filer.readThickness();
  impl->normal_ = kvdbReadValidatedNormal(filer, impl->id_);
}

void KvDbLine::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbLineImpl* impl = lineOf(this);
  filer.writeSubclassMarker(kAcDbLineMarker);
  if (impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  filer.writePoint3d(10, impl->start_);
  filer.writePoint3d(11, impl->end_);
  if (filer.filerKind() == KvDb::kBagFiler || !kvdbIsDefaultNormal(impl->normal_))
    filer.writeVector3d(210, impl->normal_, 16);
}

KvResult KvDbLine::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kAcDbLineMarker)) return eOk;
  KvDbLineImpl* impl = lineOf(this);
  KvGePoint3d start = impl->start_;
  KvGePoint3d end = impl->end_;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        filer.readPoint3d(start);
        break;
      case 11:
        filer.readPoint3d(end);
        break;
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
  impl->start_ = start;
  impl->end_ = end;
  return eOk;
}

void KvDbLine::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbLineImpl* impl = lineOf(this);
  if (impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  if (filer.dwgVersion() > KvDb::kDwgAC1004) {
    filer.writePoint3d(10, impl->start_);
    filer.writePoint3d(11, impl->end_);
    if (!kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
  } else {
    // The oldest files hold 2D points: a height both ends share goes as the elevation, which
    // would otherwise be lost.
    if (impl->start_.z == impl->end_.z && impl->start_.z != 0.0)
      filer.writeDouble(38, impl->start_.z);
    filer.writePoint2d(10, KvGePoint2d(impl->start_.x, impl->start_.y));
    filer.writePoint2d(11, KvGePoint2d(impl->end_.x, impl->end_.y));
  }
}

KvResult KvDbLine::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbLineImpl* impl = lineOf(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  KvDbR12PointGroups groups;
  groups.points[0] = impl->start_;
  groups.points[1] = impl->end_;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (!groups.take(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
  }
  impl->normal_ = groups.normalOr(impl->normal_, filer, impl->id_);
  if (groups.elevationApplies() && !groups.hasZ[0] && !groups.hasZ[1])
    groups.points[0].z = groups.points[1].z = groups.elevation;
  impl->start_ = groups.points[0];
  impl->end_ = groups.points[1];
  return eOk;
}

KvResult KvDbLine::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  plane.set(lineOf(this)->start_, lineOf(this)->normal_);
  planarity = 2;
  return eOk;
}
