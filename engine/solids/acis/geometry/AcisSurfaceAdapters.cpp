#include "AcisSurfaceAdapters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "AcisCurveGeometry.h"
#include "AcisEntity.h"
#include "AcisNamedDefinition.h"
#include "AcisNurbsMakers.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"

namespace ACIS {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The ranges of the document's records compare with this tolerance.
constexpr double kRangeTolerance = 1e-12;
// A v range of at least this length is a full turn.
constexpr double kFullTurn = 6.283185307079586;

bool closedWord(int32_t closure) { return closure == 1 || closure == 2; }

bool bounded(const Interval& i) {
  return i.boundedBelow && i.boundedAbove && std::isfinite(i.lower) && std::isfinite(i.upper);
}

double lengthOrMinusOne(const Interval& i) { return bounded(i) ? i.upper - i.lower : -1.0; }

KvGeParamInterval paramInterval(const Interval& i) {
  KvGeParamInterval out;
  out.tolerance = kRangeTolerance;
  out.lowerBound = i.lower;
  out.upperBound = i.upper;
  out.boundedBelow = i.boundedBelow;
  out.boundedAbove = i.boundedAbove;
  return out;
}

bool withinRange(double value, const Interval& range) {
  if (range.boundedBelow && value < range.lower - kRangeTolerance) return false;
  if (range.boundedAbove && value > range.upper + kRangeTolerance) return false;
  return true;
}

// The angle in [lower, upper] (by whole turns) of d, or the nearer of the two values that
// straddle the range; computed in one step, whatever the distance of the range.
double angleIntoRange(double d, const Interval& range) {
  if (range.boundedAbove && std::isfinite(range.upper) && d > range.upper)
    d -= kTwoPi * std::ceil((d - range.upper) / kTwoPi);
  if (range.boundedBelow && std::isfinite(range.lower) && d < range.lower)
    d += kTwoPi * std::ceil((range.lower - d) / kTwoPi);
  if (range.boundedAbove && range.boundedBelow && d > range.upper) {
    const double lower = d - kTwoPi;
    if (range.lower - lower < d - range.upper) d = lower;
  }
  return d;
}

}  // namespace

// ---- ABSurface_ExternalImpl -------------------------------------------------------------------

ABSurface_ExternalImpl::~ABSurface_ExternalImpl() {
  if (ownsSurface_) delete surface_;
}

const KvGeSurface* ABSurface_ExternalImpl::wrapped(const char16_t* operation) const {
  if (!surface_) kvgeRaiseNotImplemented(operation, kExternalSurface);
  return surface_;
}

bool ABSurface_ExternalImpl::isPlane() const { return surface_ && surface_->kind() == kPlane; }
bool ABSurface_ExternalImpl::isSphere() const { return surface_ && surface_->kind() == kSphere; }
bool ABSurface_ExternalImpl::isCylinder() const {
  return surface_ && surface_->kind() == kCylinder;
}
bool ABSurface_ExternalImpl::isCone() const { return surface_ && surface_->kind() == kCone; }
bool ABSurface_ExternalImpl::isEllipCylinder() const {
  return surface_ && surface_->kind() == kEllipCylinder;
}
bool ABSurface_ExternalImpl::isEllipCone() const {
  return surface_ && surface_->kind() == kEllipCone;
}
bool ABSurface_ExternalImpl::isTorus() const { return surface_ && surface_->kind() == kTorus; }
bool ABSurface_ExternalImpl::isNurbs() const {
  return surface_ && surface_->kind() == kNurbSurface;
}

void ABSurface_ExternalImpl::getEnvelope(KvGeParamInterval& uRange,
                                         KvGeParamInterval& vRange) const {
  if (const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::getEnvelope"))
    s->getEnvelope(uRange, vRange);
}

bool ABSurface_ExternalImpl::isClosedInU(const KvGeTolerance& tol) const {
  const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::isClosedInU");
  return s && s->isClosedInU(tol);
}

bool ABSurface_ExternalImpl::isClosedInV(const KvGeTolerance& tol) const {
  const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::isClosedInV");
  return s && s->isClosedInV(tol);
}

KvGePoint3d ABSurface_ExternalImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                              KvArray<KvGeVector3d>& derivatives,
                                              KvGeVector3d& normal) const {
  const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::evalPoint");
  return s ? s->evalPoint(uv, order, derivatives, normal) : KvGePoint3d(0, 0, 0);
}

KvGePoint3d ABSurface_ExternalImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                              KvArray<KvGeVector3d>& derivatives) const {
  KvGePoint3d point(0, 0, 0);
  if (const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::evalPoint"))
    s->evalPointDerivs(point, uv, order, derivatives);
  return point;
}

KvGePoint3d ABSurface_ExternalImpl::evalPoint(const KvGePoint2d& uv) const {
  const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::evalPoint");
  return s ? s->evalPoint(uv) : KvGePoint3d(0, 0, 0);
}

KvGePoint2d ABSurface_ExternalImpl::paramOf(const KvGePoint3d& point,
                                            const KvGeTolerance& tol) const {
  const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::paramOf");
  return s ? s->paramOf(point, tol) : KvGePoint2d(0, 0);
}

bool ABSurface_ExternalImpl::isNormalFlipped() const {
  return surface_ && surface_->isNormalFlipped();
}

bool ABSurface_ExternalImpl::isOn(const KvGePoint3d& point, KvGePoint2d& uv,
                                  const KvGeTolerance& tol) const {
  const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::isOn");
  return s && s->isOn(point, uv, tol);
}

KvGePoint3d ABSurface_ExternalImpl::closestPointTo(const KvGePoint3d& point,
                                                   const KvGeTolerance& tol) const {
  const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::closestPointTo");
  return s ? s->closestPointTo(point, tol) : KvGePoint3d(0, 0, 0);
}

double ABSurface_ExternalImpl::distanceTo(const KvGePoint3d& point,
                                          const KvGeTolerance& tol) const {
  const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::distanceTo");
  return s ? s->distanceTo(point, tol) : -1.0;
}

void ABSurface_ExternalImpl::flipNormal() {
  if (wrapped(u"ACIS::ABSurface_ExternalImpl::reverseNormal")) surface_->flipNormal();
}

void ABSurface_ExternalImpl::getClosestPointTo(const KvGePoint3d& point, KvGePointOnSurface& result,
                                               const KvGeTolerance& tol) const {
  if (const KvGeSurface* s = wrapped(u"ACIS::ABSurface_ExternalImpl::getClosestPointTo"))
    s->getClosestPointTo(point, result, tol);
}

int32_t ABSurface_ExternalImpl::kind() const { return kExternalSurface; }
bool ABSurface_ExternalImpl::isOfKind(int32_t kind) const { return kind == kExternalSurface; }

bool ABSurface_ExternalImpl::project(const KvGePoint3d&, KvGePoint3d&, const KvGeTolerance&) const {
  return false;
}

KvIGeExtSurface* ABSurface_ExternalImpl::copy() const {
  auto result = std::make_unique<ABSurface_ExternalImpl>();
  if (surface_) result->set(surface_, nullptr, ownsSurface_);
  return result.release();
}

bool ABSurface_ExternalImpl::getGeSurface(KvGeSurface*& surface) const {
  if (!surface_) return false;
  surface = kvgeCopySurface(*surface_);
  return surface != nullptr;
}

KvIGeExternalSurface& ABSurface_ExternalImpl::operator=(const KvIGeExternalSurface& other) {
  const auto* from = dynamic_cast<const ABSurface_ExternalImpl*>(&other);
  if (!from) {
    kvgeRaiseNotImplemented(u"ACIS::ABSurface_ExternalImpl::operator =", kExternalSurface);
    return *this;
  }
  if (from != this) set(from->surface_, nullptr, from->ownsSurface_);
  return *this;
}

void ABSurface_ExternalImpl::set(void* foreign, void*, bool makeCopy) {
  auto* given = static_cast<KvGeSurface*>(foreign);
  if (given == surface_ && ownsSurface_ && !makeCopy) {
    // Borrowing the surface it owns would leave it pointing at freed memory: keep owning it.
    return;
  }
  // The copy is made first: given may be the surface held now.
  KvGeSurface* next = makeCopy && given ? kvgeCopySurface(*given) : given;
  if (ownsSurface_ && surface_ != next) delete surface_;
  surface_ = next;
  ownsSurface_ = makeCopy && next;
}

void ABSurface_ExternalImpl::setToOwnSurface() {
  if (!ownsSurface_) set(surface_, nullptr, true);
}

// ---- spl_sur_ExternalImpl ---------------------------------------------------------------------

spl_sur_ExternalImpl::spl_sur_ExternalImpl() = default;
spl_sur_ExternalImpl::~spl_sur_ExternalImpl() = default;

const KvGeCurve3d* spl_sur_ExternalImpl::profileGeCurve() const {
  if (profileTried_ || !splineSurface_) return profileCurve_.get();
  profileTried_ = true;
  const RotSplSurGeometry& g = *splineSurface_;
  if (!g.profile) return nullptr;
  profileCurve_ = geCurveOf(*g.profile);
  const TableRecord* fields = g.profile->fields();
  if (!profileCurve_ && fields && g.profile->word() == "straight" && bounded(g.uRange) &&
      g.uRange.lower < g.uRange.upper) {
    // A straight of its own unbounded range runs over the surface's u range.
    const double* root = fields->field(0).numbers;
    const double* direction = fields->field(1).numbers;
    const KvGePoint3d origin(root[0], root[1], root[2]);
    const KvGeVector3d along(direction[0], direction[1], direction[2]);
    const double knots[4] = {g.uRange.lower, g.uRange.lower, g.uRange.upper, g.uRange.upper};
    const KvGePoint3d ends[2] = {origin + along * g.uRange.lower, origin + along * g.uRange.upper};
    profileCurve_ = std::make_unique<KvGeNurbCurve3d>(1, 4, knots, 2, ends, nullptr, false);
  }
  if (profileCurve_ && bounded(g.uRange) && g.uRange.lower < g.uRange.upper)
    profileCurve_->setInterval(KvGeParamInterval(g.uRange.lower, g.uRange.upper));
  return profileCurve_.get();
}

KvGePoint3d spl_sur_ExternalImpl::turned(const KvGePoint3d& point, double angle) const {
  return KvGeMatrix3d::rotationMatrix(angle, splineSurface_->axisDirection,
                                      splineSurface_->axisRoot) *
         point;
}

void spl_sur_ExternalImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  if (!splineSurface_) {
    kvgeRaiseNotImplemented(u"ACIS::spl_sur_ExternalImpl::getEnvelope", kExternalSurface);
    return;
  }
  uRange = paramInterval(splineSurface_->uRange);
  vRange = paramInterval(splineSurface_->vRange);
}

bool spl_sur_ExternalImpl::isClosedInU(const KvGeTolerance& tol) const {
  if (!splineSurface_) return false;
  if (closedWord(splineSurface_->uClosure)) return true;
  const KvGeCurve3d* profile = profileGeCurve();
  if (!profile || !profile->isClosed(tol)) return false;
  KvGeParamInterval own;
  profile->getInterval(own);
  const double ownLength = own.isBounded() ? own.upperBound - own.lowerBound : -1.0;
  return ownLength - 1e-10 <= lengthOrMinusOne(splineSurface_->uRange);
}

bool spl_sur_ExternalImpl::isClosedInV(const KvGeTolerance&) const {
  if (!splineSurface_) return false;
  if (closedWord(splineSurface_->vClosure)) return true;
  const Interval& v = splineSurface_->vRange;
  return bounded(v) && v.upper - v.lower >= kFullTurn;
}

KvGePoint3d spl_sur_ExternalImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                            KvArray<KvGeVector3d>& derivatives) const {
  if (order > 1)
    kvgeRaiseNotImplemented(u"ACIS::spl_sur_ExternalImpl::evalPoint", kExternalSurface);
  derivatives.clear();
  const KvGeCurve3d* profile = splineSurface_ ? profileGeCurve() : nullptr;
  if (!profile) throw KvError(eInvalidIndex);
  KvGeVector3d d[1];
  const KvGePoint3d onProfile = profile->evaluate(uv.x, 1, d);
  const RotSplSurGeometry& g = *splineSurface_;
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(uv.y, g.axisDirection, g.axisRoot);
  const KvGePoint3d point = turn * onProfile;
  const KvGeVector3d du = KvGeMatrix3d::transformVector(turn, d[0]);
  KvGeVector3d dv = g.axisDirection.cross(point - g.axisRoot);
  // On the axis the circle of v is a point; the direction it would leave in is across the
  // profile.
  if (!(dv.length() > kvgeDefaultTolerance.equalPoint)) dv = g.axisDirection.cross(du);
  derivatives.append(du);
  derivatives.append(dv);
  return point;
}

KvGePoint3d spl_sur_ExternalImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                            KvArray<KvGeVector3d>& derivatives,
                                            KvGeVector3d& normal) const {
  const KvGePoint3d point = evalPoint(uv, order, derivatives);
  if (derivatives.length() < 2) throw KvError(eInvalidIndex);
  KvGeVector3d n = derivatives[0].cross(derivatives[1]);
  const double length = n.length();
  n = length > 1e-10 ? n * (1.0 / length) : KvGeVector3d(0, 0, 0);
  normal = normalReversed_ ? -n : n;
  return point;
}

KvGePoint3d spl_sur_ExternalImpl::evalPoint(const KvGePoint2d& uv) const {
  const KvGeCurve3d* profile = splineSurface_ ? profileGeCurve() : nullptr;
  if (!profile) throw KvError(eInvalidIndex);
  return turned(profile->evalPoint(uv.x), uv.y);
}

KvGePoint2d spl_sur_ExternalImpl::paramOf(const KvGePoint3d& point, const KvGeTolerance&) const {
  const KvGeCurve3d* profile = splineSurface_ ? profileGeCurve() : nullptr;
  if (!profile) throw KvError(eInvalidIndex);
  const RotSplSurGeometry& g = *splineSurface_;
  const double axisLength = g.axisDirection.length();
  if (!(axisLength > 0.0)) throw KvError(eInvalidIndex);
  const KvGeVector3d d = g.axisDirection * (1.0 / axisLength);
  const auto foot = [&](const KvGePoint3d& p) {
    return g.axisRoot + d * (p - g.axisRoot).dotProduct(d);
  };
  const auto fromAxis = [&](const KvGePoint3d& p) { return (p - foot(p)).length(); };
  KvGeParamInterval own;
  profile->getInterval(own);
  KvArray<KvGePoint3d> samples;
  if (own.isBounded()) profile->getSamplePoints(own.lowerBound, own.upperBound, 1e-6, samples);
  if (samples.isEmpty()) samples.append(profile->evalPoint(own.isBounded() ? own.lowerBound : 0.0));
  // A profile in one plane with the axis: every sample within the tolerance of the plane the
  // axis spans with the sample farthest from it.
  const KvGePoint3d* farthest = &samples[0];
  for (const KvGePoint3d& s : samples)
    if (fromAxis(s) > fromAxis(*farthest)) farthest = &s;
  const KvGeVector3d planeNormal = d.cross(*farthest - g.axisRoot);
  bool planar = planeNormal.length() > 1e-10;
  if (planar) {
    const KvGeVector3d n = planeNormal * (1.0 / planeNormal.length());
    for (const KvGePoint3d& s : samples)
      if (std::fabs((s - g.axisRoot).dotProduct(n)) > 1e-6) {
        planar = false;
        break;
      }
  }
  KvGePoint3d reference;
  if (planar && own.isBounded()) {
    reference = profile->evalPoint((own.lowerBound + own.upperBound) / 2.0);
  } else {
    // Where the polyline crosses the plane through the point across the axis: the crossing
    // whose distance from the axis is nearest the point's, else the sample nearest the plane.
    const double height = (point - g.axisRoot).dotProduct(d);
    const double radius = fromAxis(point);
    bool found = false;
    double best = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i + 1 < samples.length(); ++i) {
      const double h0 = (samples[i] - g.axisRoot).dotProduct(d) - height;
      const double h1 = (samples[i + 1] - g.axisRoot).dotProduct(d) - height;
      if ((h0 > 0 && h1 > 0) || (h0 < 0 && h1 < 0) || h0 == h1) continue;
      const KvGePoint3d crossing = samples[i] + (samples[i + 1] - samples[i]) * (h0 / (h0 - h1));
      const double gap = std::fabs(fromAxis(crossing) - radius);
      if (gap < best) best = gap, reference = crossing, found = true;
    }
    if (!found) {
      best = std::numeric_limits<double>::infinity();
      for (const KvGePoint3d& s : samples) {
        const double gap = std::fabs((s - g.axisRoot).dotProduct(d) - height);
        if (gap < best) best = gap, reference = s;
      }
    }
  }
  const KvGeVector3d a = reference - foot(reference);
  const KvGeVector3d b = point - foot(point);
  double angle = 0.0;
  if (a.length() > 1e-12 && b.length() > 1e-12) {
    const double c = std::clamp(a.dotProduct(b) / (a.length() * b.length()), -1.0, 1.0);
    angle = std::acos(c);
    if (a.cross(b).dotProduct(d) < -1e-10) angle = kTwoPi - angle;
  }
  const double u = profile->parameterOf(turned(point, -angle));
  return KvGePoint2d(u, angleIntoRange(angle, g.vRange));
}

bool spl_sur_ExternalImpl::isOn(const KvGePoint3d& point, KvGePoint2d& uv,
                                const KvGeTolerance& tol) const {
  if (!splineSurface_) return false;
  uv = paramOf(point, tol);
  if (!withinRange(uv.x, splineSurface_->uRange) || !withinRange(uv.y, splineSurface_->vRange))
    return false;
  return evalPoint(uv).isEqualTo(point, tol);
}

KvGePoint3d spl_sur_ExternalImpl::closestPointTo(const KvGePoint3d&, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"ACIS::spl_sur_ExternalImpl::closestPointTo", kExternalSurface);
  return KvGePoint3d(0, 0, 0);
}

double spl_sur_ExternalImpl::distanceTo(const KvGePoint3d&, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"ACIS::spl_sur_ExternalImpl::distanceTo", kExternalSurface);
  return -1.0;
}

void spl_sur_ExternalImpl::getClosestPointTo(const KvGePoint3d&, KvGePointOnSurface&,
                                             const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"ACIS::spl_sur_ExternalImpl::getClosestPointTo", kExternalSurface);
}

int32_t spl_sur_ExternalImpl::kind() const { return kExternalSurface; }
bool spl_sur_ExternalImpl::isOfKind(int32_t kind) const { return kind == kExternalSurface; }

bool spl_sur_ExternalImpl::project(const KvGePoint3d&, KvGePoint3d&, const KvGeTolerance&) const {
  return false;
}

KvIGeExtSurface* spl_sur_ExternalImpl::copy() const {
  auto result = std::make_unique<spl_sur_ExternalImpl>();
  result->splineSurface_ = splineSurface_;
  result->ownsSurface_ = ownsSurface_;
  result->normalReversed_ = normalReversed_;
  return result.release();
}

bool spl_sur_ExternalImpl::getGeSurface(KvGeSurface*&) const { return false; }

KvIGeExternalSurface& spl_sur_ExternalImpl::operator=(const KvIGeExternalSurface& other) {
  const auto* from = dynamic_cast<const spl_sur_ExternalImpl*>(&other);
  if (!from) {
    kvgeRaiseNotImplemented(u"ACIS::spl_sur_ExternalImpl::operator =", kExternalSurface);
    return *this;
  }
  if (from == this) return *this;
  set(const_cast<RotSplSurGeometry*>(from->splineSurface_), nullptr, from->ownsSurface_);
  normalReversed_ = from->normalReversed_;
  return *this;
}

void spl_sur_ExternalImpl::set(void* foreign, void*, bool makeCopy) {
  if (makeCopy) kvgeRaiseNotImplemented(u"ACIS::spl_sur_ExternalImpl::set", kExternalSurface);
  splineSurface_ = static_cast<const RotSplSurGeometry*>(foreign);
  // Never owned, whatever the flag says: the subtype belongs to its document.
  ownsSurface_ = makeCopy;
  profileCurve_.reset();
  profileTried_ = false;
}

void spl_sur_ExternalImpl::setToOwnSurface() {
  if (!ownsSurface_) set(const_cast<RotSplSurGeometry*>(splineSurface_), nullptr, true);
}

std::unique_ptr<ABc_NURBSCurve> rotSplSurProfileNurbs(const RotSplSurGeometry& geometry) {
  const NamedDefinition* profile = geometry.profile;
  const TableRecord* fields = profile ? profile->fields() : nullptr;
  if (!fields) return nullptr;
  const auto vectorAt = [&](size_t i) {
    const double* v = fields->field(i).numbers;
    return KvGeVector3d(v[0], v[1], v[2]);
  };
  if (profile->word() == "ellipse") {
    const KvGeVector3d normal = vectorAt(1), major = vectorAt(2);
    const KvGeVector3d minor = normal.cross(major);
    const double radius = major.length();
    const double ratio = std::fabs(fields->field(3).numbers[0]);
    if (!(radius > 0.0) || !(minor.length() > 0.0) || !std::isfinite(radius) ||
        !std::isfinite(ratio))
      return nullptr;
    const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, 0) + vectorAt(0), major, minor, radius,
                                 ratio * radius);
    double start = 0.0, end = kTwoPi;
    clampRange(geometry.uRange, start, end);
    ABc_EllipseSpec input;
    input.ellipse = &ellipse;
    input.startAngle = start;
    input.endAngle = end;
    auto curve = std::make_unique<ABc_NURBSEllipse>(input);
    return curve->numControlPoints() > 0 ? std::move(curve) : nullptr;
  }
  if (profile->word() == "straight") {
    const Interval& own = fields->field(2).interval;
    const Interval& range = bounded(own) || !bounded(geometry.uRange) ? own : geometry.uRange;
    if (!bounded(range)) return nullptr;
    const KvGePoint3d root = KvGePoint3d(0, 0, 0) + vectorAt(0);
    const KvGeVector3d direction = vectorAt(1);
    return std::make_unique<ABc_NURBSCurve>(root + direction * range.lower,
                                            root + direction * range.upper, &range);
  }
  const std::unique_ptr<KvGeCurve3d> curve = geCurveOf(*profile);
  if (!curve || curve->kind() != kNurbCurve3d) return nullptr;
  auto nurbs = std::make_unique<ABc_NURBSCurve>(static_cast<const KvGeNurbCurve3d&>(*curve));
  return nurbs->numControlPoints() > 0 ? std::move(nurbs) : nullptr;
}

bool rotSplSurMakeNurbs(const RotSplSurGeometry& geometry, KvGeNurbSurface& target) {
  if (!(geometry.axisDirection.length() > 0.0)) return false;
  const std::unique_ptr<ABc_NURBSCurve> profile = rotSplSurProfileNurbs(geometry);
  if (!profile) return false;
  double a = profile->startParam(), b = profile->endParam();
  if (clampRange(geometry.uRange, a, b)) {
    profile->reverse();
    profile->knots()->reparametrize(a, b);
  }
  double c = 0.0, d = kTwoPi;
  clampRange(geometry.vRange, c, d);
  const ABc_NURBSSurface surface =
      ABc_NURBSSurface::revolution(geometry.axisRoot, geometry.axisDirection, *profile, a, b, c, d);
  if (surface.numControlPointsU() == 0) return false;
  surface.getGeNurbSurface(target);
  return true;
}

std::unique_ptr<KvGeSurface> rotSplSurGeSurface(const RotSplSurGeometry& geometry) {
  if (!geometry.profile || !(geometry.axisDirection.length() > 0.0)) return nullptr;
  spl_sur_ExternalImpl adapter;
  adapter.set(const_cast<RotSplSurGeometry*>(&geometry), nullptr, false);
  if (!adapter.profileGeCurve()) return nullptr;
  return std::make_unique<KvGeExternalBoundedSurface>(static_cast<KvIGeExtSurface*>(&adapter),
                                                      int32_t(kExternalInterface), true);
}

}  // namespace ACIS
