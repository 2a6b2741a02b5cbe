#include "KvGeRevolvedSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeSpunSurfImpl.h"

namespace {

constexpr double kPi = std::numbers::pi;
// The interior fractions at which a profile on the axis is probed for the side it leaves to.
constexpr double kProbeFractions[5] = {0.11695934, 0.25549378, 0.44477389, 0.64840661,
                                       0.85759386};

double angleAbout(const KvGeVector3d& from, const KvGeVector3d& to, const KvGeVector3d& axis) {
  double a = std::atan2(from.cross(to).dotProduct(axis), from.dotProduct(to));
  if (a < 0.0) a += kvgeTwoPi;
  return a;
}

// The profile-frame point of a world point at distance c from the axis and height h along it.
// x scales R(v), whose radial part has the length of R - H A and whose axial part is H, so
// x = c / |R - H A| and z = h - H x; for a unit R across the axis that is (c, 0, h).
KvGePoint3d profileFramePoint(const KvGeVector3d& ref, const KvGeVector3d& axis, double c,
                              double h) {
  const double tilt = ref.dotProduct(axis);
  const double radial = (ref - axis * tilt).length();
  if (!(radial > 1e-12)) return KvGePoint3d(c, 0.0, h);  // R along the axis: no radial scale
  const double x = c / radial;
  return KvGePoint3d(x, 0.0, h - tilt * x);
}

KvGePoint2d clampToBox(KvGePoint2d uv, const KvGeParamInterval& u) {
  if (u.boundedAbove && uv.x >= u.upperBound) uv.x = u.upperBound;
  if (u.boundedBelow && uv.x <= u.lowerBound) uv.x = u.lowerBound;
  return uv;
}

}  // namespace

// --- kind tests -----------------------------------------------------------------------------

bool kvgeIsAnalyticCurveKind(int32_t kind) {
  return kind == kCircArc3d || kind == kEllipArc3d || kind == kLine3d || kind == kLineSeg3d ||
         kind == kRay3d;
}

bool kvgeIsAnalyticCurve(const KvGeCurve3d& curve) {
  return kvgeIsAnalyticCurveKind(curve.kind()) || curve.kind() == kPolyline3d;
}

bool kvgeHasExactParamOf(int32_t kind, const KvGeSurfaceImpl* surface) {
  if (kind == kEllipCone || kind == kEllipCylinder) return false;
  if (kind == KvGeRevolvedSurfaceImpl::kKind) {
    if (!surface) return false;
    const KvGeCurve3d* profile = static_cast<const KvGeRevolvedSurfaceImpl*>(surface)->profile();
    return profile && profile->kind() != kEllipArc3d && profile->kind() != kCompositeCrv3d;
  }
  return true;
}

bool kvgeIsAnalyticSurface(int32_t kind, const KvGeSurfaceImpl* surface) {
  switch (kind) {
    case kBoundedPlane:
    case kPlane:
    case kSphere:
    case kCylinder:
    case kTorus:
    case kCone:
    case kEllipCone:
    case kEllipCylinder:
      return true;
    case KvGeRevolvedSurfaceImpl::kKind: {
      if (!surface) return false;
      const KvGeCurve3d* profile = static_cast<const KvGeRevolvedSurfaceImpl*>(surface)->profile();
      return profile && kvgeIsAnalyticCurve(*profile);
    }
    default:
      return false;
  }
}

// --- revolved surface ------------------------------------------------------------------------

KvGeRevolvedSurfaceImpl::KvGeRevolvedSurfaceImpl(const KvGeRevolvedSurfaceImpl& other)
    : KvGeSurfaceImpl(other) {
  *this = other;
}

KvGeRevolvedSurfaceImpl& KvGeRevolvedSurfaceImpl::operator=(const KvGeRevolvedSurfaceImpl& other) {
  if (this == &other) return *this;
  KvGeSurfaceImpl::operator=(other);
  profile_ = other.profile_ ? other.profile_->copyCurve() : nullptr;
  base_ = other.base_;
  axis_ = other.axis_;
  ref_ = other.ref_;
  start_ = other.start_;
  end_ = other.end_;
  return *this;
}

KvGeRevolvedSurfaceImpl::~KvGeRevolvedSurfaceImpl() = default;

const KvGeCurve3d& KvGeRevolvedSurfaceImpl::profileCurve() const {
  if (!profile_) throw KvError(eNotInitializedYet);
  return *profile_;
}

void KvGeRevolvedSurfaceImpl::setProfile(const KvGeCurve3d& profile) {
  profile_ = profile.copyCurve();
}

KvGeRevolvedSurfaceImpl& KvGeRevolvedSurfaceImpl::set(const KvGeCurve3d& profile,
                                                      const KvGePoint3d& base,
                                                      const KvGeVector3d& axis,
                                                      const KvGeVector3d& ref) {
  if (isNormalFlipped()) flipNormal();
  setProfile(profile);
  base_ = base;
  axis_ = axis.unitCopy();
  ref_ = ref;
  return setAngles(0.0, kvgeTwoPi);
}

KvGeRevolvedSurfaceImpl& KvGeRevolvedSurfaceImpl::setAngles(double a, double b) {
  start_ = std::min(a, b);
  end_ = std::max(a, b);
  return *this;
}

void KvGeRevolvedSurfaceImpl::getEnvelope(KvGeParamInterval& uRange,
                                          KvGeParamInterval& vRange) const {
  profileCurve().getInterval(uRange);
  vRange.set(start_, end_);
}

bool KvGeRevolvedSurfaceImpl::setEnvelope(const KvGeParamInterval& uRange,
                                          const KvGeParamInterval& vRange) {
  if (profile_) profile_->setInterval(uRange);
  setAngles(vRange.lowerBound, vRange.upperBound);
  return true;
}

bool KvGeRevolvedSurfaceImpl::isClosedInU(const KvGeTolerance& tol) const {
  return profileCurve().isClosed(tol);
}

bool KvGeRevolvedSurfaceImpl::isClosedInV(const KvGeTolerance& tol) const {
  return end_ - start_ >= kvgeTwoPi - tol.equalVector;
}

void KvGeRevolvedSurfaceImpl::profileDerivatives(double u, int32_t order, KvGeVector3d* c) const {
  kvgeCurveDerivatives(profileCurve(), u, order, c);
}

double KvGeRevolvedSurfaceImpl::radialSignNear(
    double u, const std::function<double(double)>& radial) const {
  const double here = radial(u);
  if (std::fabs(here) > 1e-6) return here < 0.0 ? -1.0 : 1.0;
  KvGeParamInterval interval;
  profileCurve().getInterval(interval);
  if (!interval.isBounded()) return 0.0;
  const double middle = 0.5 * (interval.lowerBound + interval.upperBound);
  const double step = u > middle ? -(u - interval.lowerBound) : interval.upperBound - u;
  for (const double f : kProbeFractions) {
    const double x = radial(u + step * f);
    if (std::fabs(x) > 1e-6) return x < 0.0 ? -1.0 : 1.0;
  }
  return 0.0;
}

void KvGeRevolvedSurfaceImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                                       KvGeVector3d* normal) const {
  if (!m) return;
  const int32_t width = std::max(order, 0) + 1;
  for (int32_t i = 0; i < width; ++i)
    for (int32_t j = 0; i + j < width; ++j) m[i * width + j] = KvGeVector3d();
  if (!kvgeCheckSurfaceParams(uv)) return;
  const int32_t n = std::max(order, 0);
  const int32_t profileOrder = (normal && n == 0) ? 1 : n;
  // On the stack to the third order, on the heap above.
  KvGeVector3d small[4];
  std::vector<KvGeVector3d> large(profileOrder > 3 ? size_t(profileOrder) + 1 : 0);
  KvGeVector3d* c = profileOrder > 3 ? large.data() : small;
  profileDerivatives(uv.x, profileOrder, c);
  const double sv = std::sin(uv.y), cv = std::cos(uv.y);
  const double cycle[4] = {sv, cv, -sv, -cv};
  const double h = ref_.dotProduct(axis_);
  const KvGeVector3d rp = ref_ - axis_ * h;
  const KvGeVector3d q = axis_.cross(rp);
  for (int32_t j = 0; j <= n; ++j) {
    const KvGeVector3d turn = rp * cycle[(j + 1) & 3] + q * cycle[j & 3];
    for (int32_t i = 0; i + j <= n; ++i) {
      KvGeVector3d value = turn * c[i].x;
      if (j == 0) value += axis_ * (c[i].x * h + c[i].z);
      m[i * width + j] = value;
    }
  }
  m[0] += base_.asVector();
  if (!normal) return;
  const KvGeVector3d radial = rp * cv + q * sv;
  KvGeVector3d nrm;
  if (n > 0 && !m[1].isNotLongerThan(kvgeDefaultTolerance.equalVector)) {
    nrm = m[width].cross(m[1]);
  } else {
    // On the axis the parallel shrinks to a point: its tangent comes from the side of the axis
    // the profile leaves to.
    const KvGeVector3d su = (radial + axis_ * h) * c[1].x + axis_ * c[1].z;
    KvGeVector3d tangent = axis_.cross(radial);
    const double side = radialSignNear(uv.x, [&](double t) { return profileCurve().evalPoint(t).x; });
    if (side < 0.0) tangent = -tangent;
    nrm = su.cross(tangent);
  }
  KvGe::ErrorCondition status = KvGe::kOk;
  nrm.normalizeChecked(KvGeTolerance{1e-10, 1e-10}, status);
  *normal = isLeftHanded() ? -nrm : nrm;
}

KvGePoint2d KvGeRevolvedSurfaceImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                             const KvGeUvBox* box,
                                             const KvGeTolerance& tol) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint2d(0.0, 0.0);
  const KvGeCurve3d& profile = profileCurve();
  const KvGeVector3d d = point - base_;
  const double h = d.dotProduct(axis_);
  const KvGeVector3d w = d - axis_ * h;
  const double c = w.length();
  KvGePoint2d uv(0.0, c < 1e-10 ? 0.0 : angleAbout(ref_, w, axis_));
  const auto profileParam = [&](double x) {
    const KvGePoint3d local = profileFramePoint(ref_, axis_, x, h);
    return box ? profile.paramOf(local, box->u, tol) : profile.parameterOf(local, tol);
  };
  uv.x = profileParam(c);
  if (c > tol.equalPoint) {
    const KvGePoint2d other(profileParam(-c), uv.y + kPi);
    // A profile whose carrier reaches across the axis (the circle of a half circle turned about
    // its chord) holds the point on both sides, one of them outside the profile's interval, and
    // rounding alone would pick between them: the side inside the interval is the surface's own.
    KvGeParamInterval uBounds, vBounds;
    if (box)
      uBounds = box->u;
    else
      getEnvelope(uBounds, vBounds);
    const double here = evalPoint(uv).distanceTo(point);
    const double there = evalPoint(other).distanceTo(point);
    const bool hereInside = uBounds.contains(uv.x), thereInside = uBounds.contains(other.x);
    bool takeOther = there < here;
    if (hereInside && !thereInside) takeOther = there < here - tol.equalPoint;
    if (thereInside && !hereInside) takeOther = there <= here + tol.equalPoint;
    if (takeOther) uv = other;
  }
  const double lower = box ? box->v.lowerBound : start_;
  const double upper = box ? box->v.upperBound : end_;
  uv.y = std::clamp(kvgeShiftIntoPeriod(lower, upper, uv.y, kvgeTwoPi), std::min(lower, upper),
                    std::max(lower, upper));
  return box ? clampToBox(uv, box->u) : uv;
}

KvGePoint3d KvGeRevolvedSurfaceImpl::closestPointTo(const KvGeSurface& owner,
                                                    const KvGePoint3d& point, KvGePoint2d* uv,
                                                    const KvGeUvBox* box,
                                                    const KvGeTolerance& tol) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint3d();
  const KvGeCurve3d& profile = profileCurve();
  KvGeUvBox range;
  if (box) {
    range = *box;
  } else {
    range.v.tolerance = 1e-12;
    owner.getEnvelope(range.u, range.v);
  }
  const KvGeVector3d d = point - base_;
  const double h = d.dotProduct(axis_);
  const KvGeVector3d w = d - axis_ * h;
  const double c = w.length();
  double v = c < tol.equalPoint ? 0.0 : angleAbout(ref_, w, axis_);
  const auto footParam = [&](double x) { return meridianFootParam(x, h, range.u, tol); };
  KvGePoint2d found;
  if (range.v.contains(v)) {
    found = KvGePoint2d(footParam(c), v);
    const double opposite = kvgeShiftIntoPeriod(range.v.lowerBound, range.v.upperBound, v + kPi,
                                                kvgeTwoPi);
    const KvGePoint2d other(footParam(-c), opposite);
    if (evalPoint(other).distanceTo(point) < evalPoint(found).distanceTo(point) &&
        kvgeUvBoxContains(range, other))
      found = other;
  } else {
    // The nearest point of the meridian at theta is that of the point's projection into the
    // meridian's plane, whose distance from the axis is c cos (theta - v).
    const auto at = [&](double theta) {
      return KvGePoint2d(footParam(c * std::cos(theta - v)), theta);
    };
    const KvGePoint2d low = at(range.v.lowerBound), high = at(range.v.upperBound);
    found = evalPoint(high).distanceTo(point) <= evalPoint(low).distanceTo(point) ? high : low;
  }
  if (uv) *uv = found;
  return evalPoint(found);
}

double KvGeRevolvedSurfaceImpl::meridianFootParam(double radial, double height,
                                                  const KvGeParamInterval& uRange,
                                                  const KvGeTolerance& tol) const {
  const KvGeCurve3d& profile = profileCurve();
  const double tilt = ref_.dotProduct(axis_);
  const double scale = (ref_ - axis_ * tilt).length();
  double param = 0.0;
  (void)profile.closestPointTo(profileFramePoint(ref_, axis_, radial, height), param, &uRange,
                               tol);
  // In the meridian's plane a profile point (x, z) lies at (scale x, tilt x + z): the profile
  // frame is the world's only for a unit R across the axis.
  if (std::fabs(scale - 1.0) <= 1e-12 && std::fabs(tilt) <= 1e-12) return param;
  if (!(scale > 1e-12)) return param;
  const auto gap = [&](double u) {
    KvGeVector3d c[3];
    profileDerivatives(u, 2, c);
    const double m[2] = {scale * c[0].x - radial, tilt * c[0].x + c[0].z - height};
    const double d1[2] = {scale * c[1].x, tilt * c[1].x + c[1].z};
    const double d2[2] = {scale * c[2].x, tilt * c[2].x + c[2].z};
    struct Gap {
      double squared, slope, curvature;
    };
    return Gap{m[0] * m[0] + m[1] * m[1], m[0] * d1[0] + m[1] * d1[1],
               d1[0] * d1[0] + d1[1] * d1[1] + m[0] * d2[0] + m[1] * d2[1]};
  };
  const auto clamp = [&](double u) {
    if (uRange.boundedBelow) u = std::max(u, uRange.lowerBound);
    if (uRange.boundedAbove) u = std::min(u, uRange.upperBound);
    return u;
  };
  // Newton on the squared world distance polishes a foot; a bounded count of steps, each kept
  // when it brings the point nearer or flattens the slope without moving the point farther than
  // rounding: near the foot the distance itself no longer tells the steps apart.
  const auto polish = [&](double u) {
    for (int32_t step = 0; step < 32; ++step) {
      const auto g = gap(u);
      if (!(g.curvature > 0.0) || !std::isfinite(g.slope) || g.slope == 0.0) break;
      const double next = clamp(u - g.slope / g.curvature);
      if (next == u) break;
      const auto n = gap(next);
      const bool nearer = n.squared < g.squared;
      const bool flatter = std::fabs(n.slope) < std::fabs(g.slope) &&
                           n.squared <= g.squared * (1.0 + 1e-12) + 1e-300;
      if (!nearer && !flatter) break;
      u = next;
    }
    return u;
  };
  std::vector<double> starts{param};
  const int32_t kind = profile.kind();
  if (kind == kLine3d || kind == kRay3d || kind == kLineSeg3d || kind == kNurbCurve3d) {
    // Straight and NURBS profiles stay of their kind and keep their parameters under the skew:
    // the meridian as a curve of the world gets the curve's own global search.
    KvGeMatrix3d skew;
    skew.makeFromOriginAndAxes(KvGePoint3d(), KvGeVector3d(scale, 0.0, tilt),
                               KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
    std::unique_ptr<KvGeCurve3d> meridian = profile.copyCurve();
    meridian->transformBy(skew);
    double along = 0.0;
    KvGePoint3d foot =
        meridian->closestPointTo(KvGePoint3d(radial, 0.0, height), along, &uRange, tol);
    foot.applyMatrix(skew.inverted());
    double onProfile = 0.0;
    (void)profile.closestPointTo(foot, onProfile, &uRange, tol);
    starts.push_back(onProfile);
  } else if (uRange.isBounded() && uRange.upperBound > uRange.lowerBound) {
    // Arcs and the other smooth kinds turn into conics or their like, with few feet: every local
    // minimum of a dense row of samples starts a polish, so the nearest foot's basin is among
    // them.
    constexpr int32_t kSamples = 64;
    double squared[kSamples + 1];
    const double width = uRange.upperBound - uRange.lowerBound;
    for (int32_t k = 0; k <= kSamples; ++k)
      squared[k] = gap(uRange.lowerBound + width * k / kSamples).squared;
    for (int32_t k = 0; k <= kSamples; ++k)
      if ((k == 0 || squared[k] <= squared[k - 1]) &&
          (k == kSamples || squared[k] <= squared[k + 1]))
        starts.push_back(uRange.lowerBound + width * k / kSamples);
  }
  double bestSquared = 1e300;
  for (const double start : starts) {
    const double u = polish(clamp(start));
    const double squared = gap(u).squared;
    if (squared < bestSquared) {
      bestSquared = squared;
      param = u;
    }
  }
  return param;
}

KvGeExtents3d KvGeRevolvedSurfaceImpl::calcExtents(const KvGeUvBox& box,
                                                   const KvGeMatrix3d* matrix) const {
  const KvGeExtents3d local = profileCurve().calcExtents(&box.u);
  KvGeExtents3d extents;
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  const KvGeVector3d q = axis_.cross(ref_);
  double angles[8];
  const int32_t count = kvgeArcExtremeAngles(q.cross(axis_), q, box.v.lowerBound,
                                             box.v.upperBound, angles, 8,
                                             matrix ? &inverse : nullptr);
  for (int32_t i = 0; i < count; ++i) {
    const KvGeVector3d turned = KvGeVector3d(ref_).turnBy(angles[i], axis_);
    for (const double x : {local.minPoint.x, local.maxPoint.x})
      for (const double z : {local.minPoint.z, local.maxPoint.z}) {
        KvGePoint3d p = base_ + turned * x + axis_ * z;
        if (matrix) p.applyMatrix(inverse);
        extents.include(p);
      }
  }
  return extents;
}

bool KvGeRevolvedSurfaceImpl::project(const KvGeSurface& owner, const KvGePoint3d& point,
                                      KvGePoint3d& result, const KvGeTolerance& tol) const {
  KvGePoint2d uv;
  result = closestPointTo(owner, point, &uv, nullptr, tol);
  return true;
}

KvGeCurve3d* KvGeRevolvedSurfaceImpl::makeIsoCurve(bool isU, double value,
                                                   const KvGeParamInterval& range) const {
  const KvGeCurve3d& profile = profileCurve();
  const KvGeVector3d qHat = axis_.cross(ref_).unitCopy();
  const KvGeVector3d rHat = qHat.cross(axis_);
  if (isU) {
    const KvGePoint3d local = profile.evalPoint(value);
    const KvGeVector3d v = axis_ * local.z + ref_ * local.x;
    return new KvGeCircArc3d(base_ + axis_ * v.dotProduct(axis_), axis_, rHat, v.dotProduct(rHat),
                             range.lowerBound, range.upperBound);
  }
  std::unique_ptr<KvGeCurve3d> curve;
  if (profile.kind() == kLine3d || profile.kind() == kRay3d) {
    const auto& line = static_cast<const KvGeLinearEnt3d&>(profile);
    const KvGePoint3d origin = line.originPoint();
    const KvGeVector3d direction = line.unitDirection();
    if (range.isBounded()) {
      auto segment = std::make_unique<KvGeLineSeg3d>(origin, direction);
      segment->setInterval(range);
      curve = std::move(segment);
    } else if (range.boundedBelow || range.boundedAbove) {
      const double bound = range.boundedBelow ? range.lowerBound : range.upperBound;
      curve = std::make_unique<KvGeRay3d>(origin + direction * bound,
                                          range.boundedBelow ? direction : -direction);
    } else {
      curve = std::make_unique<KvGeLine3d>(origin, direction);
    }
  } else {
    curve = profile.copyCurve();
    curve->setInterval(range);
  }
  KvGeMatrix3d frame;
  frame.makeFromOriginAndAxes(base_, rHat, qHat, axis_);
  curve->transformBy(KvGeMatrix3d::rotationMatrix(value, axis_, base_) * frame);
  return curve.release();
}

bool KvGeRevolvedSurfaceImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                        const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& o = static_cast<const KvGeRevolvedSurfaceImpl&>(other);
  if (!profile_ || !o.profile_) return !profile_ && !o.profile_;
  if (!profile_->isEqualTo(*o.profile_, tol)) return false;
  KvGeParamInterval u1, v1, u2, v2;
  getEnvelope(u1, v1);
  o.getEnvelope(u2, v2);
  const double t = tol.equalPoint;
  return base_.isEqualTo(o.base_, tol) && axis_.equalsComponentwise(o.axis_, tol.equalVector) &&
         ref_.equalsComponentwise(o.ref_, tol.equalVector) &&
         kvgeEqualWithinTol(u1.lowerBound, u2.lowerBound, t) &&
         kvgeEqualWithinTol(u1.upperBound, u2.upperBound, t) &&
         kvgeEqualWithinTol(v1.lowerBound, v2.lowerBound, t) &&
         kvgeEqualWithinTol(v1.upperBound, v2.upperBound, t);
}

KvGeEntity3dImpl& KvGeRevolvedSurfaceImpl::transformBy(const KvGeMatrix3d& m) {
  if (!m.isUniformOrthogonal() || m.isPerspective()) return *this;
  base_.applyMatrix(m);
  axis_.applyMatrix(m);
  axis_.makeUnit();
  ref_.applyMatrix(m);
  ref_.makeUnit();
  const double s = m.largestAxisScale();
  KvGeMatrix3d profileMatrix;
  bool changed = false;
  if (std::fabs(s - 1.0) > 1e-10) {
    profileMatrix = KvGeMatrix3d::uniformScaleMatrix(s);
    changed = true;
  }
  if (m.determinant3x3() < 0.0) {
    KvGeMatrix3d mirrorZ;
    mirrorZ.entry[2][2] = -1.0;
    profileMatrix = profileMatrix * mirrorZ;
    axis_ = -axis_;
    flipNormal();
    changed = true;
  }
  if (changed && profile_) profile_->transformBy(profileMatrix);
  return *this;
}

KvGeEntity3dImpl& KvGeRevolvedSurfaceImpl::moveBy(const KvGeVector3d& v) {
  return transformBy(KvGeMatrix3d::translationMatrix(v));
}

// --- spun surface --------------------------------------------------------------------------

KvGeSpunSurfImpl& KvGeSpunSurfImpl::set(const KvGeCurve3d& profile, const KvGePoint3d& base,
                                        const KvGeVector3d& axis) {
  if (isNormalFlipped()) flipNormal();
  setProfile(profile);
  base_ = base;
  axis_ = axis.unitCopy();
  ref_ = KvGeVector3d();
  setAngles(0.0, kvgeTwoPi);
  KvGeParamInterval interval;
  profile_->getInterval(interval);
  if (!interval.isBounded()) return *this;  // no samples to derive a radial direction from
  KvArray<KvGePoint3d> samples;
  profile_->getSamplePoints(interval.lowerBound, interval.upperBound, 0.0, samples);
  const double t = kvgeDefaultTolerance.equalVector;
  for (const KvGePoint3d& s : samples) {
    KvGeVector3d w = (s - base_) - axis_ * (s - base_).dotProduct(axis_);
    if (w.isNotLongerThan(t)) continue;  // on the axis
    w = w * (1.0 / w.length());
    if (ref_.isNotLongerThan(t)) {
      ref_ = w;
    } else if (!w.equalsComponentwise(ref_, t)) {
      const double inf = std::numeric_limits<double>::infinity();
      ref_ = KvGeVector3d(-inf, -inf, -inf);
      break;
    }
  }
  return *this;
}

bool KvGeSpunSurfImpl::hasValidRef() const { return std::isfinite(ref_.x); }

void KvGeSpunSurfImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                                KvGeVector3d* normal) const {
  if (!m) return;
  const int32_t width = std::max(order, 0) + 1;
  for (int32_t i = 0; i < width; ++i)
    for (int32_t j = 0; i + j < width; ++j) m[i * width + j] = KvGeVector3d();
  if (!kvgeCheckSurfaceParams(uv)) return;
  const int32_t n = std::max(order, 0);
  const int32_t profileOrder = (normal && n == 0) ? 1 : n;
  // On the stack to the third order, on the heap above.
  const size_t count = size_t(profileOrder) + 1;
  KvGeVector3d smallProfile[4], smallRadial[4];
  double smallAlong[4];
  std::vector<KvGeVector3d> largeProfile(count > 4 ? count : 0), largeRadial(count > 4 ? count : 0);
  std::vector<double> largeAlong(count > 4 ? count : 0);
  KvGeVector3d* c = count > 4 ? largeProfile.data() : smallProfile;
  KvGeVector3d* radial = count > 4 ? largeRadial.data() : smallRadial;
  double* along = count > 4 ? largeAlong.data() : smallAlong;
  profileDerivatives(uv.x, profileOrder, c);
  const KvGeVector3d basePerp = base_.asVector() - axis_ * base_.asVector().dotProduct(axis_);
  const double sv = std::sin(uv.y), cv = std::cos(uv.y);
  const double cycle[4] = {sv, cv, -sv, -cv};
  for (int32_t i = 0; i <= profileOrder; ++i) {
    along[i] = c[i].dotProduct(axis_);
    radial[i] = c[i] - axis_ * along[i] - (i == 0 ? basePerp : KvGeVector3d());
  }
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; i + j <= n; ++j) {
      KvGeVector3d value = radial[i] * cycle[(j + 1) & 3] + axis_.cross(radial[i]) * cycle[j & 3];
      if (j == 0) value += axis_ * along[i];
      m[i * width + j] = value;
    }
  m[0] += basePerp;
  if (!normal) return;
  KvGeVector3d nrm;
  if (n > 0 && !m[1].isNotLongerThan(kvgeDefaultTolerance.equalVector)) {
    nrm = m[width].cross(m[1]);
  } else {
    const KvGeVector3d su =
        radial[1] * cv + axis_.cross(radial[1]) * sv + axis_ * along[1];
    const auto tangentAt = [&](const KvGeVector3d& w) { return axis_.cross(w) * cv - w * sv; };
    KvGeVector3d tangent = tangentAt(radial[0]);
    if (tangent.isNotLongerThan(1e-6)) {
      KvGeParamInterval interval;
      profileCurve().getInterval(interval);
      if (interval.isBounded()) {
        const double middle = 0.5 * (interval.lowerBound + interval.upperBound);
        const double step = uv.x > middle ? -(uv.x - interval.lowerBound) : interval.upperBound - uv.x;
        for (const double f : kProbeFractions) {
          const KvGeVector3d p = profileCurve().evalPoint(uv.x + step * f).asVector();
          const KvGeVector3d w = p - axis_ * p.dotProduct(axis_) - basePerp;
          tangent = tangentAt(w);
          if (!tangent.isNotLongerThan(1e-6)) break;
        }
      }
    }
    nrm = su.cross(tangent);
  }
  KvGe::ErrorCondition status = KvGe::kOk;
  nrm.normalizeChecked(KvGeTolerance{1e-10, 1e-10}, status);
  *normal = isLeftHanded() ? -nrm : nrm;
}

KvGePoint2d KvGeSpunSurfImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                      const KvGeUvBox* box, const KvGeTolerance& tol) const {
  if (!box) return paramOf(owner, point, tol);
  return KvGeSurfaceImpl::paramOf(owner, point, box, tol);
}

KvGePoint2d KvGeSpunSurfImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                      const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint2d(0.0, 0.0);
  if (!hasValidRef()) return paramOfAcrossTheAxis(point);
  const KvGeCurve3d& profile = profileCurve();
  const KvGeVector3d d = point - base_;
  const KvGeVector3d w = d - axis_ * d.dotProduct(axis_);
  const double v = w.isNotLongerThan(kvgeDefaultTolerance.equalVector) || ref_.isNotLongerThan(1e-10)
                       ? 0.0
                       : angleAbout(ref_, w, axis_);
  KvGePoint3d turned = point;
  turned.rotateAbout(-v, axis_, base_);
  const double u = profile.parameterOf(turned);
  return KvGePoint2d(u, kvgeShiftIntoPeriod(start_, end_, v, kvgeTwoPi));
}

KvGePoint2d KvGeSpunSurfImpl::paramOfAcrossTheAxis(const KvGePoint3d& point) const {
  // The profile crosses the axis: the point's parameters are those of a crossing of the profile
  // with the plane through the point across the axis, turned onto the point.
  const KvGeCurve3d& profile = profileCurve();
  KvGeParamInterval interval;
  profile.getInterval(interval);
  KvGePoint2d uv(0.0, 0.0);
  if (!interval.isBounded()) return uv;
  KvArray<KvGePoint3d> samples;
  profile.getSamplePoints(interval.lowerBound, interval.upperBound, 0.0, samples);
  const double height = (point - base_).dotProduct(axis_);
  KvArray<KvGePoint3d> crossings;
  double length = 0.0;
  for (int32_t i = 0; i + 1 < samples.length(); ++i) {
    const KvGePoint3d& a = samples[i];
    const KvGePoint3d& b = samples[i + 1];
    length += a.distanceTo(b);
    const double ha = (a - base_).dotProduct(axis_) - height;
    const double hb = (b - base_).dotProduct(axis_) - height;
    if ((ha <= 0.0 && hb >= 0.0) || (ha >= 0.0 && hb <= 0.0)) {
      if (ha == hb) {
        if (std::fabs(ha) <= kvgeDefaultTolerance.equalPoint) crossings.append(a);
      } else {
        crossings.append(a + (b - a) * (ha / (ha - hb)));
      }
    }
  }
  const KvGeTolerance match{0.01 * length, 0.01 * length};
  const KvGePoint3d foot = base_ + axis_ * height;
  for (const KvGePoint3d& x : crossings) {
    const KvGeVector3d from = x - foot, to = point - foot;
    uv.y = from.isNotLongerThan(1e-300) || to.isNotLongerThan(1e-300) ? 0.0
                                                                        : angleAbout(from, to, axis_);
    KvGePoint3d turned = point;
    turned.rotateAbout(-uv.y, axis_, base_);
    if (turned.isEqualTo(x, match)) {
      uv.x = profile.parameterOf(turned, match);
      break;
    }
  }
  return uv;
}

KvGePoint3d KvGeSpunSurfImpl::closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                             KvGePoint2d* uv, const KvGeUvBox* box,
                                             const KvGeTolerance& tol) const {
  KvGePoint2d found(0.0, 0.0);
  const KvGePoint3d result = kvgeSurfaceDefaultClosestPoint(owner, point, found, box, tol);
  if (uv) *uv = found;
  return result;
}

KvGeExtents3d KvGeSpunSurfImpl::calcExtents(const KvGeUvBox& box,
                                            const KvGeMatrix3d* matrix) const {
  const KvGeExtents3d local = profileCurve().calcExtents(&box.u, matrix);
  KvGeExtents3d extents;
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  for (int32_t corner = 0; corner < 8; ++corner) {
    KvGePoint3d p((corner & 1) ? local.maxPoint.x : local.minPoint.x,
                  (corner & 2) ? local.maxPoint.y : local.minPoint.y,
                  (corner & 4) ? local.maxPoint.z : local.minPoint.z);
    if (matrix) p.applyMatrix(*matrix);
    const KvGeVector3d d = p - base_;
    KvGeVector3d w = axis_.cross(d);
    if (w.length() <= 1e-10) {
      if (matrix) p.applyMatrix(inverse);
      extents.include(p);
      continue;
    }
    w = w * (1.0 / w.length());
    const KvGeVector3d x = w.cross(axis_).unitCopy();
    const KvGePoint3d foot = base_ + axis_ * d.dotProduct(axis_);
    const KvGeVector3d r = p - foot;
    double angles[8];
    const int32_t count = kvgeArcExtremeAngles(x, w, box.v.lowerBound, box.v.upperBound, angles, 8,
                                               matrix ? &inverse : nullptr);
    for (int32_t i = 0; i < count; ++i) {
      KvGePoint3d q = foot + r * std::cos(angles[i]) + axis_.cross(r) * std::sin(angles[i]);
      if (matrix) q.applyMatrix(inverse);
      extents.include(q);
    }
  }
  return extents;
}

bool KvGeSpunSurfImpl::project(const KvGeSurface&, const KvGePoint3d&, KvGePoint3d&,
                               const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeSpunSurfImpl::project", kind());
  return false;
}

KvGeCurve3d* KvGeSpunSurfImpl::makeIsoCurve(bool isU, double value,
                                            const KvGeParamInterval& range) const {
  const KvGeCurve3d& profile = profileCurve();
  if (isU) {
    const KvGePoint3d p = profile.evalPoint(value);
    const KvGePoint3d foot = base_ + axis_ * (p - base_).dotProduct(axis_);
    KvGeVector3d r = p - foot;
    const double rho = r.length();
    if (rho > 1e-300) r = r * (1.0 / rho);
    else r = axis_.anyPerpendicular();
    return new KvGeCircArc3d(foot, axis_, r, rho, range.lowerBound, range.upperBound);
  }
  std::unique_ptr<KvGeCurve3d> curve = profile.copyCurve();
  curve->rotateAbout(value, axis_, base_);
  curve->setInterval(range);
  return curve.release();
}

bool KvGeSpunSurfImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& o = static_cast<const KvGeSpunSurfImpl&>(other);
  if (!profile_ || !o.profile_) return !profile_ && !o.profile_;
  if (!profile_->isEqualTo(*o.profile_, tol)) return false;
  if (hasValidRef() ? !ref_.equalsComponentwise(o.ref_, tol.equalVector) : o.hasValidRef())
    return false;
  KvGeParamInterval u1, v1, u2, v2;
  getEnvelope(u1, v1);
  o.getEnvelope(u2, v2);
  const double t = tol.equalPoint;
  return base_.isEqualTo(o.base_, tol) && axis_.equalsComponentwise(o.axis_, tol.equalVector) &&
         kvgeEqualWithinTol(u1.lowerBound, u2.lowerBound, t) &&
         kvgeEqualWithinTol(u1.upperBound, u2.upperBound, t) &&
         kvgeEqualWithinTol(v1.lowerBound, v2.lowerBound, t) &&
         kvgeEqualWithinTol(v1.upperBound, v2.upperBound, t);
}

KvGeEntity3dImpl& KvGeSpunSurfImpl::transformBy(const KvGeMatrix3d& m) {
  if (!m.isUniformOrthogonal() || m.isPerspective()) return *this;
  base_.applyMatrix(m);
  axis_.applyMatrix(m);
  axis_.makeUnit();
  if (hasValidRef() && !ref_.isNotLongerThan(1e-10)) {
    ref_.applyMatrix(m);
    ref_.makeUnit();
  }
  if (m.determinant3x3() < 0.0) {
    axis_ = -axis_;
    flipNormal();
  }
  if (profile_) profile_->transformBy(m);
  return *this;
}

KvGeEntity3dImpl& KvGeSpunSurfImpl::moveBy(const KvGeVector3d& v) {
  base_ += v;
  if (profile_) profile_->moveBy(v);
  return *this;
}

// --- public classes -------------------------------------------------------------------------

KvGeRevolvedSurface::KvGeRevolvedSurface() : KvGeSurface(new KvGeRevolvedSurfaceImpl) {}
KvGeRevolvedSurface::KvGeRevolvedSurface(const KvGeCurve3d& profile, const KvGePoint3d& base,
                                         const KvGeVector3d& axis, const KvGeVector3d& ref)
    : KvGeSurface(new KvGeRevolvedSurfaceImpl) {
  revolved().set(profile, base, axis, ref);
}
KvGeRevolvedSurface::KvGeRevolvedSurface(const KvGeRevolvedSurface& other)
    : KvGeSurface(new KvGeRevolvedSurfaceImpl(other.revolved())) {}
KvGeRevolvedSurface& KvGeRevolvedSurface::operator=(const KvGeRevolvedSurface& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}
KvGeRevolvedSurfaceImpl& KvGeRevolvedSurface::revolved() const {
  return implAs<KvGeRevolvedSurfaceImpl>(*this, KvGeRevolvedSurfaceImpl::kKind);
}
KvGeRevolvedSurface& KvGeRevolvedSurface::set(const KvGeCurve3d& profile, const KvGePoint3d& base,
                                              const KvGeVector3d& axis, const KvGeVector3d& ref) {
  revolved().set(profile, base, axis, ref);
  return *this;
}
KvGeRevolvedSurface& KvGeRevolvedSurface::setAngles(double start, double end) {
  revolved().setAngles(start, end);
  return *this;
}
void KvGeRevolvedSurface::getAngles(double& start, double& end) const {
  revolved().getAngles(start, end);
}
const KvGeCurve3d* KvGeRevolvedSurface::profile() const { return revolved().profile(); }
KvGePoint3d KvGeRevolvedSurface::base() const { return revolved().base(); }
KvGeVector3d KvGeRevolvedSurface::axis() const { return revolved().axis(); }
KvGeVector3d KvGeRevolvedSurface::ref() const { return revolved().ref(); }

KvGeSpunSurf::KvGeSpunSurf() : KvGeSurface(new KvGeSpunSurfImpl) {}
KvGeSpunSurf::KvGeSpunSurf(const KvGeCurve3d& profile, const KvGePoint3d& base,
                           const KvGeVector3d& axis)
    : KvGeSurface(new KvGeSpunSurfImpl) {
  spun().set(profile, base, axis);
}
KvGeSpunSurf::KvGeSpunSurf(const KvGeSpunSurf& other)
    : KvGeSurface(new KvGeSpunSurfImpl(other.spun())) {}
KvGeSpunSurf& KvGeSpunSurf::operator=(const KvGeSpunSurf& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}
KvGeSpunSurfImpl& KvGeSpunSurf::spun() const {
  return implAs<KvGeSpunSurfImpl>(*this, kSpunSurface);
}
KvGeSpunSurf& KvGeSpunSurf::set(const KvGeCurve3d& profile, const KvGePoint3d& base,
                                const KvGeVector3d& axis) {
  spun().set(profile, base, axis);
  return *this;
}
KvGeSpunSurf& KvGeSpunSurf::setAngles(double start, double end) {
  spun().setAngles(start, end);
  return *this;
}
const KvGeCurve3d* KvGeSpunSurf::profile() const { return spun().profile(); }
KvGePoint3d KvGeSpunSurf::base() const { return spun().base(); }
KvGeVector3d KvGeSpunSurf::axis() const { return spun().axis(); }
KvGeVector3d KvGeSpunSurf::ref() const { return spun().ref(); }
