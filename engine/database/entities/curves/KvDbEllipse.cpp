#include "KvDbEllipse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectId.h"
#include "KvError.h"
#include "KvGeEllipArc3d.h"
#include "KvGeTolerance.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kMinRatio = 1e-7;
constexpr double kMaxRatio = 1.0000000001;
constexpr double kSlack = 1e-10;

bool ratioAllowed(double ratio) { return ratio >= kMinRatio && ratio <= kMaxRatio; }

// Moves v by whole turns into the revolution of x.
double intoRevolutionOf(double v, double x) {
  if (x - v >= kPi) return v + std::floor((x - v) / kTwoPi + 0.5) * kTwoPi;
  if (v - x >= kPi) return v - std::floor((v - x) / kTwoPi + 0.5) * kTwoPi;
  return v;
}

double paramToAngle(double t, double ratio) {
  if (std::fabs(t) <= 1e-7) return 0.0;
  if (std::fabs(t - kTwoPi) <= 1e-7) return kTwoPi;
  return intoRevolutionOf(std::atan2(ratio * std::sin(t), std::cos(t)), t);
}

double angleToParam(double a, double ratio) {
  if (std::fabs(a) <= 1e-12) return 0.0;
  if (std::fabs(a - kTwoPi) <= 1e-12) return kTwoPi;
  return intoRevolutionOf(std::atan2(std::sin(a), ratio * std::cos(a)), a);
}

std::string formatted(const char* format, double a, double b = 0.0, double c = 0.0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

class KvDbEllipseImpl : public KvDbEntityImpl {
 public:
  KvGeVector3d normal() const { return majorAxis_.cross(minorAxis_); }
  KvGeVector3d majorVector() const { return majorAxis_ * majorRadius_; }
  KvGeVector3d minorVector() const { return minorAxis_ * minorRadius_; }
  KvGePoint3d pointAt(double t) const {
    return center_ + majorVector() * std::cos(t) + minorVector() * std::sin(t);
  }
  // The speed of the point along the arc at t.
  double speedAt(double t) const {
    return (majorVector() * -std::sin(t) + minorVector() * std::cos(t)).length();
  }
  // The arc length between two parameters (Gauss-Legendre on spans of at most a sixteenth
  // turn, exact to rounding for the smooth integrand).
  double lengthBetween(double from, double to) const {
    static constexpr double kNodes[5] = {0.0, 0.5384693101056831, -0.5384693101056831,
                                         0.9061798459386640, -0.9061798459386640};
    static constexpr double kWeights[5] = {0.5688888888888889, 0.4786286704993665,
                                           0.4786286704993665, 0.2369268850561891,
                                           0.2369268850561891};
    const double span = to - from;
    const int32_t spans = std::max(1, int32_t(std::ceil(std::fabs(span) / (kTwoPi / 16.0))));
    const double h = span / spans;
    double sum = 0.0;
    for (int32_t i = 0; i < spans; ++i) {
      const double mid = from + (i + 0.5) * h;
      for (int32_t k = 0; k < 5; ++k)
        sum += kWeights[k] * speedAt(mid + 0.5 * h * kNodes[k]);
    }
    return sum * 0.5 * h;
  }
  // Sets the arc from a major axis vector, the normal and the ratio; the normal only fixes the
  // minor axis's side.
  void setFromAxes(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                   const KvGeVector3d& normal, double ratio, double start, double end) {
    const double length = majorAxis.length();
    center_ = center;
    majorAxis_ = majorAxis * (1.0 / length);
    minorAxis_ = normal.cross(majorAxis_);
    const double minorLength = minorAxis_.length();
    if (minorLength > 0.0) minorAxis_ = minorAxis_ * (1.0 / minorLength);
    majorRadius_ = length;
    minorRadius_ = length * ratio;
    startParam_ = start;
    endParam_ = end;
  }
  // Reading under an audit: a normal off the perpendicular of the major axis is reported; the
  // minor axis was already made from the two, which replaces the normal.
  void reportNormalNotPerpendicular(KvAuditInfo* audit, const KvGeVector3d& normal,
                                    const KvGeVector3d& majorAxis) const {
    if (!audit) return;
    const KvGeVector3d n = normal.unitCopy();
    const KvGeVector3d m = majorAxis.unitCopy();
    if (std::fabs(n.dotProduct(m)) <= kvgeDefaultTolerance.equalVector) return;
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorText(
        KvString(u"AcDbEllipse"),
        KvString(formatted("Normal direction (%g %g %g)", normal.x, normal.y, normal.z).c_str(),
                 kvCodePageUtf8),
        KvString(u"Must be perpendicular to Major Axis"), KvString(u"Adjusted"));
  }

  void audit(KvDbObject* self, KvAuditInfo& info) override;

  KvGePoint3d center_;
  KvGeVector3d majorAxis_{1.0, 0.0, 0.0};
  KvGeVector3d minorAxis_{0.0, 1.0, 0.0};
  double majorRadius_ = 1.0;
  double minorRadius_ = 1.0;
  double startParam_ = 0.0;
  double endParam_ = kTwoPi;
};

KvDbEllipseImpl* ellipseOf(const KvDbEllipse* ellipse) {
  return static_cast<KvDbEllipseImpl*>(KvDbEntityImpl::of(ellipse));
}

void KvDbEllipseImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  if (self->isMarkedErased()) return;
  const bool fixing = info.isFixing();
  const KvString name(u"AcDbEllipse");
  if (majorRadius_ == 0.0) {
    info.addErrorsFound(1);
    info.printErrorText(name, KvString(u"Zero radius is invalid"), KvString(u"Not >0"),
                        KvString(u"Removed"));
    if (fixing) {
      self->setErased(true);
      info.addErrorsFixed(1);
    }
    return;
  }
  const double ratio = minorRadius_ / majorRadius_;
  if (!ratioAllowed(ratio)) {
    const double value = ratio > kMaxRatio ? 1.0 : 1e-6;
    info.addErrorsFound(1);
    info.printErrorText(name, KvString(formatted("Ratio %lf", ratio).c_str(), kvCodePageUtf8),
                        KvString(formatted("Not %g..%g", 1e-6, 1.0).c_str(), kvCodePageUtf8),
                        KvString(formatted("Set to %g", value).c_str(), kvCodePageUtf8));
    if (fixing) {
      minorRadius_ = majorRadius_ * value;
      info.addErrorsFixed(1);
    }
  }
  if (std::fabs(endParam_ - startParam_) <= 1e-6) {
    info.addErrorsFound(1);
    info.printErrorText(
        name,
        KvString(formatted("Start angle (%lf) and end angle are equal (degenerate geometry)",
                           startParam_)
                     .c_str(),
                 kvCodePageUtf8),
        KvString(u"Invalid"), KvString(u"Removed"));
    if (fixing) {
      self->setErased(true);
      info.addErrorsFixed(1);
    }
  }
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbEllipse, KvDbBuiltinType::kEllipse, KvDbCurve)

KvDbEllipse::KvDbEllipse() : KvDbCurve(new KvDbEllipseImpl()) {}

KvGePoint3d KvDbEllipse::fetchCenter() const {
  requireOpenForRead();
  return ellipseOf(this)->center_;
}

KvGeVector3d KvDbEllipse::fetchMajorAxis() const {
  requireOpenForRead();
  return ellipseOf(this)->majorVector();
}

KvGeVector3d KvDbEllipse::fetchMinorAxis() const {
  requireOpenForRead();
  return ellipseOf(this)->minorVector();
}

KvGeVector3d KvDbEllipse::fetchNormal() const {
  requireOpenForRead();
  return ellipseOf(this)->normal();
}

double KvDbEllipse::fetchRadiusRatio() const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  return impl->minorRadius_ / impl->majorRadius_;
}

double KvDbEllipse::fetchStartAngle() const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  double a = paramToAngle(impl->startParam_, impl->minorRadius_ / impl->majorRadius_);
  for (int32_t turns = 0; a < 0.0 && turns < 64; ++turns)
    a += kTwoPi;
  return a;
}

double KvDbEllipse::fetchEndAngle() const {
  const double start = fetchStartAngle();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  double a = paramToAngle(impl->endParam_, impl->minorRadius_ / impl->majorRadius_);
  for (int32_t turns = 0; a < start && turns < 64; ++turns)
    a += kTwoPi;
  return a;
}

void KvDbEllipse::putEllipse(const KvGePoint3d& center, const KvGeVector3d& normal,
                             const KvGeVector3d& majorAxis, double radiusRatio, double startAngle,
                             double endAngle) {
  requireOpenForWrite();
  if (!ratioAllowed(radiusRatio) || normal.lengthSqrd() < 1e-12 || majorAxis.lengthSqrd() < 1e-12 ||
      std::fabs(normal.unitCopy().dotProduct(majorAxis.unitCopy())) > 1e-6)
    throw KvError(eInvalidInput);
  if (std::fabs(endAngle - startAngle) <= 1e-12) {
    startAngle = 0.0;
    endAngle = kTwoPi;
  }
  ellipseOf(this)->setFromAxes(center, majorAxis, normal.unitCopy(), radiusRatio,
                               angleToParam(startAngle, radiusRatio),
                               angleToParam(endAngle, radiusRatio));
}

KvResult KvDbEllipse::curveIsClosed(bool& closed) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  closed = std::fabs(impl->endParam_ - impl->startParam_ - kTwoPi) <= kSlack;
  return eOk;
}

KvResult KvDbEllipse::paramOfStart(double& param) const {
  requireOpenForRead();
  param = ellipseOf(this)->startParam_;
  return eOk;
}

KvResult KvDbEllipse::paramOfEnd(double& param) const {
  requireOpenForRead();
  param = ellipseOf(this)->endParam_;
  return eOk;
}

KvResult KvDbEllipse::pointOfStart(KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  point = impl->pointAt(impl->startParam_);
  return eOk;
}

KvResult KvDbEllipse::pointOfEnd(KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  point = impl->pointAt(impl->endParam_);
  return eOk;
}

KvResult KvDbEllipse::pointFromParam(double param, KvGePoint3d& point) const {
  requireOpenForRead();
  point = ellipseOf(this)->pointAt(param);
  return eOk;
}

KvResult KvDbEllipse::paramFromPoint(const KvGePoint3d& point, double& param) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  if (impl->majorRadius_ == 0.0 || impl->minorRadius_ == 0.0) return eInvalidInput;
  const KvGeVector3d d = point - impl->center_;
  double t = std::atan2(d.dotProduct(impl->minorAxis_) / impl->minorRadius_,
                        d.dotProduct(impl->majorAxis_) / impl->majorRadius_);
  if (t < impl->startParam_ - kSlack) t += kTwoPi;
  if (t > impl->endParam_ + kSlack) t -= kTwoPi;
  if (t < impl->startParam_ - kSlack || t > impl->endParam_ + kSlack) return eInvalidInput;
  if (!impl->pointAt(t).isEqualTo(point)) return eInvalidInput;
  param = t;
  return eOk;
}

KvResult KvDbEllipse::distFromParam(double param, double& dist) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  const double t = std::clamp(param, impl->startParam_, impl->endParam_);
  dist = impl->lengthBetween(impl->startParam_, t);
  return eOk;
}

KvResult KvDbEllipse::paramFromDist(double dist, double& param) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  const double total = impl->lengthBetween(impl->startParam_, impl->endParam_);
  if (dist < -kSlack || dist > total + kSlack) return eInvalidInput;
  // Bisection: the length grows with the parameter, so 60 halvings reach rounding.
  double lo = impl->startParam_;
  double hi = impl->endParam_;
  for (int32_t i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (impl->lengthBetween(impl->startParam_, mid) < dist)
      lo = mid;
    else
      hi = mid;
  }
  param = 0.5 * (lo + hi);
  return eOk;
}

KvResult KvDbEllipse::firstDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  deriv = impl->majorVector() * std::cos(param + kPi / 2) +
          impl->minorVector() * std::sin(param + kPi / 2);
  return eOk;
}

KvResult KvDbEllipse::secondDerivAtParam(double param, KvGeVector3d& deriv) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  deriv = impl->majorVector() * std::cos(param + kPi) + impl->minorVector() * std::sin(param + kPi);
  return eOk;
}

KvResult KvDbEllipse::areaOf(double& area) const {
  bool closed = false;
  curveIsClosed(closed);
  const KvDbEllipseImpl* impl = ellipseOf(this);
  const double ab = impl->majorRadius_ * impl->minorRadius_;
  if (closed) {
    area = kPi * ab;
    return eOk;
  }
  const double sweep = impl->endParam_ - impl->startParam_;
  area = 0.5 * ab * (sweep - std::sin(sweep));
  return eOk;
}

KvResult KvDbEllipse::reverseDirection() {
  requireOpenForWrite();
  KvDbEllipseImpl* impl = ellipseOf(this);
  impl->minorAxis_ = -impl->minorAxis_;
  const double start = impl->startParam_;
  impl->startParam_ = kTwoPi - impl->endParam_;
  impl->endParam_ = kTwoPi - start;
  return eOk;
}

KvResult KvDbEllipse::toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  curve = std::make_unique<KvGeEllipArc3d>(impl->center_, impl->majorAxis_, impl->minorAxis_,
                                           impl->majorRadius_, impl->minorRadius_,
                                           impl->startParam_, impl->endParam_);
  return eOk;
}

KvResult KvDbEllipse::fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d*,
                                  const KvGeTolerance&) {
  requireOpenForWrite();
  if (curve.kind() != kEllipArc3d) return eWrongObjectType;
  const auto& arc = static_cast<const KvGeEllipArc3d&>(curve);
  const double major = arc.majorRadius();
  const double minor = arc.minorRadius();
  // A vanishing major radius has no ratio at all; it is refused with the flat ones.
  if (!(major > 0.0) || !std::isfinite(major) || !std::isfinite(minor)) return eInvalidInput;
  const double ratio = minor / major;
  if (ratio < 1e-7) return eInvalidInput;
  KvDbEllipseImpl* impl = ellipseOf(this);
  impl->center_ = arc.center();
  if (ratio > 1.0000000001) {
    // The longer axis becomes the major one; turning the frame a quarter keeps every point and
    // the normal (-minor x major = major x minor).
    impl->majorAxis_ = -arc.minorAxis();
    impl->minorAxis_ = arc.majorAxis();
    impl->majorRadius_ = minor;
    impl->minorRadius_ = major;
    impl->startParam_ = arc.startAng() + std::numbers::pi / 2.0;
    impl->endParam_ = arc.endAng() + std::numbers::pi / 2.0;
  } else {
    impl->majorAxis_ = arc.majorAxis();
    impl->minorAxis_ = arc.minorAxis();
    impl->majorRadius_ = major;
    impl->minorRadius_ = minor;
    impl->startParam_ = arc.startAng();
    impl->endParam_ = arc.endAng();
  }
  return eOk;
}

KvResult KvDbEllipse::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbEllipseImpl* impl = ellipseOf(this);
  KvGeVector3d u = impl->majorVector();
  KvGeVector3d v = impl->minorVector();
  u.applyMatrix(matrix);
  v.applyMatrix(matrix);
  if (u.length() == 0.0 && v.length() == 0.0) throw KvError(eInvalidInput);
  impl->center_.applyMatrix(matrix);
  // The conjugate half-diameters u, v become perpendicular axes P, Q at the parameter shift t0
  // where P . Q vanishes; P is then the longer one.
  const double t0 = 0.5 * std::atan2(2.0 * u.dotProduct(v), u.lengthSqrd() - v.lengthSqrd());
  KvGeVector3d p = u * std::cos(t0) + v * std::sin(t0);
  KvGeVector3d q = u * -std::sin(t0) + v * std::cos(t0);
  double shift = t0;
  if (q.length() > p.length() * (1.0 + 1e-6)) {
    const KvGeVector3d oldP = p;
    p = q;
    q = -oldP;
    shift += kPi / 2;
  }
  const double pl = p.length();
  const double ql = q.length();
  impl->majorAxis_ = p * (1.0 / pl);
  impl->majorRadius_ = pl;
  impl->minorRadius_ = ql;
  if (ql > 0.0) {
    impl->minorAxis_ = q * (1.0 / ql);
  } else {
    // A collapse onto the major axis keeps the old plane's side.
    KvGeVector3d n = impl->normal();
    n.applyMatrix(matrix);
    impl->minorAxis_ = n.cross(impl->majorAxis_).unitCopy();
  }
  impl->startParam_ -= shift;
  impl->endParam_ -= shift;
  transformXData(matrix);
  return eOk;
}

void KvDbEllipse::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbEllipseImpl* impl = ellipseOf(this);
  filer.writePoint3d(impl->center_);
  filer.writeVector3d(impl->majorVector());
  KvGeVector3d n = impl->normal();
  if (n.x == 0.0 && n.y == 0.0) n.z = n.z < 0.0 ? -1.0 : 1.0;
  filer.writeVector3d(n);
  filer.writeDouble(impl->minorRadius_ / impl->majorRadius_);
  filer.writeDouble(impl->startParam_);
  filer.writeDouble(impl->endParam_);
}

void KvDbEllipse::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  KvDbEllipseImpl* impl = ellipseOf(this);
  const KvGePoint3d center = filer.readPoint3d();
  const KvGeVector3d major = filer.readVector3d();
  KvGeVector3d normal = filer.readVector3d();
  if (normal.x == 0.0 && normal.y == 0.0) normal.z = normal.z < 0.0 ? -1.0 : 1.0;
  const double ratio = filer.readDouble();
  const double start = filer.readDouble();
  const double end = filer.readDouble();
  KvAuditInfo* audit = filer.auditInfo();
  if (!audit && !ratioAllowed(ratio)) {
    KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
    if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
      host->reportWarningText(
          KvError_WithId(eDwgObjectImproperlyRead, impl->id_, KvString(u"AcDbEllipse"))
              .description());
    if (!impl->id_.isNull()) setErased(true);
    return;
  }
  if (major.length() == 0.0) throw KvError(eInvalidInput);
  impl->setFromAxes(center, major, normal, ratio, start, end);
  impl->reportNormalNotPerpendicular(audit, normal, major);
}

void KvDbEllipse::writeDxf(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() < KvDb::kDwgAC1010) return;
  KvDbCurve::writeDxf(filer);
}

void KvDbEllipse::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbEllipseImpl* impl = ellipseOf(this);
  filer.writeSubclassMarker(KvString(u"AcDbEllipse"));
  filer.writePoint3d(10, impl->center_);
  filer.writeVector3d(11, impl->majorVector(), 16);
  filer.writeVector3d(210, impl->normal(), 16);
  filer.writeDouble(40, impl->minorRadius_ / impl->majorRadius_);
  filer.writeDouble(41, impl->startParam_, 16);
  filer.writeDouble(42, impl->endParam_, 16);
}

KvResult KvDbEllipse::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbEllipse"))) return eOk;
  KvDbEllipseImpl* impl = ellipseOf(this);
  KvGePoint3d center = impl->center_;
  KvGeVector3d major = impl->majorVector();
  KvGeVector3d normal(0.0, 0.0, 1.0);
  double ratio = 0.0;
  double start = 0.0;
  double end = kTwoPi;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        filer.readPoint3d(center);
        break;
      case 11:
        filer.readVector3d(major);
        break;
      case 40:
        ratio = filer.readDouble();
        break;
      case 41:
        start = filer.readDouble();
        break;
      case 42:
        end = filer.readDouble();
        break;
      case 210: {
        KvGeVector3d n;
        filer.readVector3d(n);
        normal = kvdbValidateNormalOf(n, filer, impl->id_);
        break;
      }
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  if (ratio < 0.0) {
    ratio = -ratio;
    normal = -normal;
  }
  KvAuditInfo* audit = filer.auditInfo();
  if (!audit && !ratioAllowed(ratio)) throw KvError(eInvalidInput);
  if (major.length() == 0.0) throw KvError(eInvalidInput);
  impl->setFromAxes(center, major, normal, ratio, start, end);
  impl->reportNormalNotPerpendicular(audit, normal, major);
  return eOk;
}

// --- extents and drawing ------------------------------------------------------------------------

namespace {

// The value of t moved by whole turns to the first one not below start.
double atOrAfter(double t, double start) { return t + std::ceil((start - t) / kTwoPi) * kTwoPi; }

}  // namespace

KvResult KvDbEllipse::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  const KvDbEllipseImpl* impl = ellipseOf(this);
  const double start = impl->startParam_;
  const double end = impl->endParam_;
  const KvGeVector3d a = impl->majorVector();
  const KvGeVector3d b = impl->minorVector();
  KvGeExtents3d box;
  box.include(impl->pointAt(start)).include(impl->pointAt(end));
  // Coordinate k is c + a_k cos t + b_k sin t, which turns where tan t = b_k / a_k.
  const double components[3][2] = {{a.x, b.x}, {a.y, b.y}, {a.z, b.z}};
  for (const auto& ab : components) {
    if (ab[0] == 0.0 && ab[1] == 0.0) continue;
    const double turn = std::atan2(ab[1], ab[0]);
    for (double t : {turn, turn + std::numbers::pi}) {
      const double within = atOrAfter(t, start);
      if (within <= end) box.include(impl->pointAt(within));
    }
  }
  extents = box;
  return eOk;
}

bool KvDbEllipse::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbEllipseImpl* impl = ellipseOf(this);
  if (worldDraw->regenKind() == 7) {
    KvGeExtents3d box;
    geometricExtents(box);
    const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
    worldDraw->worldGeometry().declareExtents(corners);
    return true;
  }
  // One elliptical arc: how finely it is drawn is the drawing's business.
  const double start = impl->startParam_;
  const double end = start + std::clamp(impl->endParam_ - start, 0.0, kTwoPi);
  const KvGeEllipArc3d arc(impl->center_, impl->majorAxis_, impl->minorAxis_, impl->majorRadius_,
                           impl->minorRadius_, start, end);
  worldDraw->worldGeometry().emitEllipticalArc(arc, nullptr, 0);
  return true;
}

void KvDbEllipse::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                     KvSmartPtr<KvDbObject>& replacement,
                                     KvDbObjectId& replacementId, bool& keepData) const {
  KvDbCurve::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  kvdbRelease12ReplacementForSave(*this, version, replacement, keepData);
}
