#include "KvDbHelix.h"

#include <cmath>
#include <numbers>

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityImpl.h"
#include "KvDbFileType.h"
#include "KvDbSplineImpl.h"
#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvRxClass.h"

namespace {

KvRxClass* gClass = nullptr;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kSlack = 1e-10;

namespace HelixBits {
inline constexpr uint32_t kCounterClockwise = 0x01;
// The curve follows the parameters: it is made again when they change.
inline constexpr uint32_t kFromParameters = 0x02;
}  // namespace HelixBits

class KvDbHelixImpl : public KvDbSplineImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void drawExtras(KvGiWorldDraw* worldDraw) const override;

  // The curve made anew from the parameters; eInvalidInput, nothing changed, when they give none.
  KvResult generateCurve();
  KvResult rebuildCurve() {
    return (helixFlags_ & HelixBits::kFromParameters) ? generateCurve() : eOk;
  }
  bool counterClockwise() const { return (helixFlags_ & HelixBits::kCounterClockwise) != 0; }

  int32_t majorRelease_ = 27;
  int32_t maintenanceRelease_ = 1;
  KvGePoint3d base_;
  KvGePoint3d start_;
  KvGeVector3d axis_{0.0, 0.0, 1.0};
  double radius_ = 1.0;
  double turns_ = 1.0;
  double turnHeight_ = 1.0;
  int32_t constrainType_ = 0;
  uint32_t helixFlags_ = HelixBits::kCounterClockwise | HelixBits::kFromParameters;
};

KvDbHelixImpl* helixOf(const KvDbHelix* helix) {
  return static_cast<KvDbHelixImpl*>(KvDbEntityImpl::of(helix));
}

bool finite(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool finite(const KvGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

KvGeVector3d unitOr(const KvGeVector3d& v, const KvGeVector3d& otherwise) {
  const double length = v.length();
  return length > kSlack ? v * (1.0 / length) : otherwise;
}

KvResult KvDbHelixImpl::generateCurve() {
  // A helix needs a positive number of turns and finite values; the count of fit points is
  // bounded, as a file's turn count is outside input.
  if (!(turns_ > 0.0) || !std::isfinite(turns_) || !std::isfinite(radius_) ||
      !std::isfinite(turnHeight_) || !finite(base_) || !finite(start_) || !finite(axis_) ||
      axis_.length() <= kSlack)
    return eInvalidInput;
  const double count = std::round(turns_ * 8.0 + 1.0);
  if (!(count <= double(kKvDbHelixMaxFitPoints))) return eInvalidInput;
  const int32_t n = std::max(2, int32_t(count));

  const KvGeMatrix3d toWorld = KvGeMatrix3d::ocsToWcsMatrix(axis_);
  const KvGeMatrix3d toAxis = KvGeMatrix3d::wcsToOcsMatrix(axis_);
  const KvGePoint3d s = KvGePoint3d(start_).applyMatrix(toAxis);
  const KvGePoint3d b = KvGePoint3d(base_).applyMatrix(toAxis);
  const double sense = counterClockwise() ? 1.0 : -1.0;
  const double t0 = std::atan2(sense * (s.y - b.y), s.x - b.x);
  const double r0 = std::hypot(s.x - b.x, s.y - b.y);
  const double sweep = kTwoPi * turns_;

  KvArray<KvGePoint3d> points;
  points.reserve(n);
  for (int32_t k = 0; k < n; ++k) {
    const double t = t0 + k * sweep / (n - 1);
    const double d = t - t0;
    const double r = r0 + d * (radius_ - r0) / sweep;
    KvGePoint3d p(b.x + r * std::cos(t), b.y + sense * r * std::sin(t),
                  b.z + d * turnHeight_ / kTwoPi);
    points.append(p.applyMatrix(toWorld));
  }
  const double grow = radius_ - r0;
  const double t1 = t0 + sweep;
  KvGeVector3d startTangent(std::cos(t0) * grow - std::sin(t0) * r0 * sweep,
                            std::cos(t0) * r0 * sweep + std::sin(t0) * grow, turnHeight_ * turns_);
  KvGeVector3d endTangent(std::cos(t1) * grow - std::sin(t1) * radius_ * sweep,
                          std::cos(t1) * radius_ * sweep + std::sin(t1) * grow,
                          turnHeight_ * turns_);
  if (!counterClockwise()) {
    startTangent.y = -startTangent.y;
    endTangent.y = -endTangent.y;
  }
  startTangent = unitOr(startTangent.applyMatrix(toWorld), startTangent);
  endTangent = unitOr(endTangent.applyMatrix(toWorld), endTangent);

  setFitData(points, startTangent, endTangent, kvgeDefaultTolerance);
  purgeFitData();
  splineFlags_ &= ~KvDbSplineBits::kFitType;
  knotParameterization_ = KvGe::kCustomParameterization;
  markGeometryChanged();
  return eOk;
}

void KvDbHelixImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  // The entity's conversion, not the spline's: a helix keeps its flags in its own fields.
  KvDbEntityImpl::downgradeForSave(self, format, version);
  const bool dxf = format == kFileTypeAsciiDxf || format == kFileTypeBinaryDxf;
  if (!dxf || version <= KvDb::kDwgAC1009 || version > KvDb::kDwgAC1014 || id_.isNull()) return;
  const KvSmartPtr<KvDbSpline> spline = static_cast<KvDbHelix*>(self)->toSpline();
  self->passIdentityTo(spline.get(), true, true);
  KvDbObjectImpl::of(spline.get())->downgradeForSave(spline.get(), format, version);
}

void KvDbHelixImpl::drawExtras(KvGiWorldDraw* worldDraw) const {
  KvDbDatabase* database = database_;
  if (!database) {
    KvGiContext* context = worldDraw ? worldDraw->drawContext() : nullptr;
    database = context ? context->database() : nullptr;
  }
  if (!database || !database->fetchSPLFRAME()) return;
  const int32_t n = numControlPoints();
  if (n < 2) return;
  KvArray<KvGePoint3d> polygon;
  for (int32_t i = 0; i < n; ++i) polygon.append(controlPointAt(i));
  if (controlPointAt(0).distanceTo(controlPointAt(n - 1)) <= controlPointTolerance_)
    polygon.append(controlPointAt(0));
  const KvDbObjectId continuous = database->continuousLinetypeId();
  if (!continuous.isNull()) worldDraw->traits().assignLineType(continuous.stub());
  worldDraw->traits().assignSelectionMarker(-1);
  worldDraw->worldGeometry().emitPolyline(polygon.length(), polygon.data(), nullptr, -1);
}

}  // namespace

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbHelix::staticClass() { return gClass; }

void KvDbHelix::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbHelix");
  d.parent = KvDbSpline::staticClass();
  d.constructor = &KvDbHelix::pseudoConstructor;
  d.dwgVersion = KvDb::kDwgAC1021;
  d.maintenanceVersion = 1;
  d.proxyFlags = 4095;
  d.dxfClassName = KvString(u"HELIX");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 387;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbHelix::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbHelix::dynamicClass() const { return gClass; }

KvRxObject* KvDbHelix::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbSpline::extensionFor(requested);
}

KvRxObjectPtr KvDbHelix::pseudoConstructor() { return KvRxObjectPtr(new KvDbHelix(), kvAdopt); }

KvSmartPtr<KvDbHelix> KvDbHelix::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbHelix::KvDbHelix() : KvDbSpline(new KvDbHelixImpl()) { helixOf(this)->generateCurve(); }

// --- parameters ---------------------------------------------------------------------------------

KvGePoint3d KvDbHelix::axisPoint() const {
  requireOpenForRead();
  return helixOf(this)->base_;
}

void KvDbHelix::setAxisPoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  helixOf(this)->base_ = point;
  helixOf(this)->rebuildCurve();
}

KvGePoint3d KvDbHelix::startPoint() const {
  requireOpenForRead();
  return helixOf(this)->start_;
}

void KvDbHelix::setStartPoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  helixOf(this)->start_ = point;
  helixOf(this)->rebuildCurve();
}

KvGeVector3d KvDbHelix::axisVector() const {
  requireOpenForRead();
  return helixOf(this)->axis_;
}

void KvDbHelix::setAxisVector(const KvGeVector3d& axis) {
  requireOpenForWrite();
  const double length = axis.length();
  if (!(length > kSlack)) kvThrowError(eInvalidInput);
  helixOf(this)->axis_ = axis * (1.0 / length);
  helixOf(this)->rebuildCurve();
}

double KvDbHelix::radius() const {
  requireOpenForRead();
  return helixOf(this)->radius_;
}

void KvDbHelix::setRadius(double radius) {
  requireOpenForWrite();
  helixOf(this)->radius_ = radius;
  helixOf(this)->rebuildCurve();
}

double KvDbHelix::turns() const {
  requireOpenForRead();
  return helixOf(this)->turns_;
}

void KvDbHelix::setTurns(double turns) {
  requireOpenForWrite();
  helixOf(this)->turns_ = turns;
  helixOf(this)->rebuildCurve();
}

double KvDbHelix::turnHeight() const {
  requireOpenForRead();
  return helixOf(this)->turnHeight_;
}

void KvDbHelix::setTurnHeight(double height) {
  requireOpenForWrite();
  helixOf(this)->turnHeight_ = height;
  helixOf(this)->rebuildCurve();
}

KvDbHelix::Sense KvDbHelix::twist() const {
  requireOpenForRead();
  return helixOf(this)->counterClockwise() ? kCounterClockwise : kClockwise;
}

void KvDbHelix::setTwist(Sense sense) {
  requireOpenForWrite();
  KvDbHelixImpl* impl = helixOf(this);
  if (sense == kCounterClockwise)
    impl->helixFlags_ |= HelixBits::kCounterClockwise;
  else
    impl->helixFlags_ &= ~HelixBits::kCounterClockwise;
  impl->rebuildCurve();
}

int32_t KvDbHelix::constrainType() const {
  requireOpenForRead();
  return helixOf(this)->constrainType_;
}

void KvDbHelix::setConstrainType(int32_t type) {
  requireOpenForWrite();
  helixOf(this)->constrainType_ = uint8_t(type);
}

int32_t KvDbHelix::majorRelease() const {
  requireOpenForRead();
  return helixOf(this)->majorRelease_;
}

int32_t KvDbHelix::maintenanceRelease() const {
  requireOpenForRead();
  return helixOf(this)->maintenanceRelease_;
}

KvResult KvDbHelix::createHelix() {
  requireOpenForWrite();
  KvDbHelixImpl* impl = helixOf(this);
  const KvResult result = impl->generateCurve();
  if (result == eOk) impl->helixFlags_ |= HelixBits::kFromParameters;
  return result;
}

KvSmartPtr<KvDbSpline> KvDbHelix::toSpline() const {
  requireOpenForRead();
  int32_t degree = 0;
  bool rational = false, closed = false, periodic = false;
  KvArray<KvGePoint3d> points;
  KvGeKnotSequence knots;
  KvArray<double> weights;
  double tolerance = 0.0;
  nurbsData(degree, rational, closed, periodic, points, knots, weights, tolerance);
  const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
  spline->setNurbsData(degree, rational, closed, periodic, points, knots, weights, tolerance);
  spline->copyPropertiesFrom(this, true);
  return spline;
}

// --- operations ---------------------------------------------------------------------------------

KvResult KvDbHelix::transformByMatrix(const KvGeMatrix3d& matrix) {
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  requireOpenForWrite();
  KvDbHelixImpl* impl = helixOf(this);
  impl->base_.applyMatrix(matrix);
  impl->start_.applyMatrix(matrix);
  // The rise follows the axis's scale and keeps its sign, so the turns keep their sense about
  // the axis.
  const KvGeVector3d axis = KvGeVector3d(impl->axis_).applyMatrix(matrix);
  const double scale = axis.length();
  impl->axis_ = unitOr(axis, impl->axis_);
  impl->turnHeight_ *= scale;
  impl->radius_ *= scale;
  if (matrix.determinant3x3() < 0.0) impl->helixFlags_ ^= HelixBits::kCounterClockwise;
  // A curve that does not follow the parameters (or that they cannot give) moves with them.
  if (!(impl->helixFlags_ & HelixBits::kFromParameters) || impl->generateCurve() != eOk) {
    impl->KvGeNurbCurve3d::transformBy(matrix);
    impl->markGeometryChanged();
  }
  transformXData(matrix);
  return eOk;
}

KvResult KvDbHelix::reverseDirection() {
  requireOpenForWrite();
  KvDbHelixImpl* impl = helixOf(this);
  const KvGePoint3d end = impl->KvGeNurbCurve3d::endPoint();
  impl->radius_ = impl->start_.distanceTo(impl->base_);
  impl->start_ = end;
  impl->base_ += impl->axis_ * (impl->turns_ * impl->turnHeight_);
  impl->axis_ = -impl->axis_;
  return KvDbSpline::reverseDirection();
}

KvResult KvDbHelix::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  pieces.append(KvDbObjectPtr(toSpline().get()));
  return eOk;
}

// --- filing -------------------------------------------------------------------------------------

void KvDbHelix::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSpline::writeDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler || kind == KvDb::kPurgeFiler)
    return;
  writeHelixDwgData(filer);
}

void KvDbHelix::writeHelixDwgData(KvDbDwgFiler& filer) const {
  const KvDbHelixImpl* impl = helixOf(this);
  filer.writeInt32(impl->majorRelease_);
  filer.writeInt32(impl->maintenanceRelease_);
  filer.writePoint3d(impl->base_);
  filer.writePoint3d(impl->start_);
  filer.writeVector3d(impl->axis_);
  filer.writeDouble(impl->radius_);
  filer.writeDouble(impl->turns_);
  filer.writeDouble(impl->turnHeight_);
  filer.writeBool(impl->counterClockwise());
  filer.writeUInt8(uint8_t(impl->constrainType_));
}

void KvDbHelix::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSpline::readDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler || kind == KvDb::kPurgeFiler)
    return;
  readHelixDwgData(filer);
  KvDbHelixImpl* impl = helixOf(this);
  if (kind != KvDb::kFileFiler || impl->numKnots() < 2) return;
  // The curve is made again from the parameters over the parameter range the file gave it; a
  // file whose parameters give no helix keeps the curve it holds.
  const double first = impl->knotAt(0);
  const double span = impl->knotAt(impl->numKnots() - 1) - first;
  if (impl->generateCurve() != eOk) return;
  const int32_t count = impl->numKnots();
  const double last = count > 0 ? impl->knotAt(count - 1) : 0.0;
  if (last > 0.0 && std::isfinite(span)) {
    for (int32_t i = 0; i < count; ++i)
      impl->setKnotAt(i, impl->knotAt(i) * span / last + first);
    impl->markGeometryChanged();
  }
  impl->knotParameterization_ = KvGe::kCustomParameterization;
}

void KvDbHelix::readHelixDwgData(KvDbDwgFiler& filer) {
  KvDbHelixImpl* impl = helixOf(this);
  impl->majorRelease_ = filer.readInt32();
  impl->maintenanceRelease_ = filer.readInt32();
  impl->base_ = filer.readPoint3d();
  impl->start_ = filer.readPoint3d();
  impl->axis_ = filer.readVector3d();
  impl->radius_ = filer.readDouble();
  impl->turns_ = filer.readDouble();
  impl->turnHeight_ = filer.readDouble();
  if (filer.readBool())
    impl->helixFlags_ |= HelixBits::kCounterClockwise;
  else
    impl->helixFlags_ &= ~HelixBits::kCounterClockwise;
  impl->constrainType_ = filer.readUInt8();
  impl->helixFlags_ |= HelixBits::kFromParameters;
}

void KvDbHelix::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSpline::writeDxfFields(filer);
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) return;
  const KvDbHelixImpl* impl = helixOf(this);
  filer.writeSubclassMarker(KvString(u"AcDbHelix"));
  filer.writeInt32(90, impl->majorRelease_);
  filer.writeInt32(91, impl->maintenanceRelease_);
  filer.writePoint3d(10, impl->base_);
  filer.writePoint3d(11, impl->start_);
  filer.writeVector3d(12, impl->axis_);
  filer.writeDouble(40, impl->radius_);
  filer.writeDouble(41, impl->turns_);
  filer.writeDouble(42, impl->turnHeight_);
  filer.writeBool(290, impl->counterClockwise());
  filer.writeInt8(280, int8_t(impl->constrainType_));
}

KvResult KvDbHelix::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbSpline::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbHelix"))) return eOk;
  KvDbHelixImpl* impl = helixOf(this);
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 90:
        impl->majorRelease_ = filer.readInt32();
        break;
      case 91:
        impl->maintenanceRelease_ = filer.readInt32();
        break;
      case 10:
        filer.readPoint3d(impl->base_);
        break;
      case 11:
        filer.readPoint3d(impl->start_);
        break;
      case 12:
        filer.readVector3d(impl->axis_);
        break;
      case 40:
        impl->radius_ = filer.readDouble();
        break;
      case 41:
        impl->turns_ = filer.readDouble();
        break;
      case 42:
        impl->turnHeight_ = filer.readDouble();
        break;
      case 290:
        if (filer.readBool())
          impl->helixFlags_ |= HelixBits::kCounterClockwise;
        else
          impl->helixFlags_ &= ~HelixBits::kCounterClockwise;
        break;
      case 280:
        impl->constrainType_ = uint8_t(filer.readInt8());
        break;
      default:
        filer.readStringValue();
        break;
    }
  }
  // The curve read with the spline's groups stands until the parameters change.
  impl->helixFlags_ |= HelixBits::kFromParameters;
  return eOk;
}
