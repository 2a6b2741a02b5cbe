#include "KvGeOffsetSurface.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeCircArc3d.h"
#include "KvGeConeImpl.h"
#include "KvGeCylinderImpl.h"
#include "KvGeEllipConeImpl.h"
#include "KvGeEllipCylinderImpl.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeOffsetSurfaceImpl.h"
#include "KvGePlaneImpl.h"
#include "KvGeSphereImpl.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeTorusImpl.h"

namespace {

// The highest derivative order the closed form gives.
constexpr int32_t kMaxOrder = 3;
// Entries of a square derivative matrix one order above the highest.
constexpr int32_t kSide = kMaxOrder + 2;


}  // namespace

KvGeOffsetSurfaceImpl::KvGeOffsetSurfaceImpl(const KvGeSurface* base, double distance, bool copy) {
  set(base, distance, copy);
}

KvGeOffsetSurfaceImpl::KvGeOffsetSurfaceImpl(const KvGeOffsetSurfaceImpl& other)
    : KvGeSurfaceImpl(other), distance_(other.distance_) {
  if (other.base_ && other.ownsBase_)
    setBase(kvgeCopySurface(*other.base_), true);
  else
    setBase(other.base_, false);
}

KvGeOffsetSurfaceImpl::~KvGeOffsetSurfaceImpl() { setBase(nullptr, false); }

void KvGeOffsetSurfaceImpl::setBase(KvGeSurface* base, bool owns) {
  if (ownsBase_ && base_ && base_ != base) delete base_;
  base_ = base;
  ownsBase_ = owns;
}

KvGeOffsetSurfaceImpl& KvGeOffsetSurfaceImpl::set(const KvGeSurface* base, double distance,
                                                  bool copy) {
  if (isNormalFlipped()) flipNormal();
  if (copy && base) {
    setBase(kvgeCopySurface(*base), true);
  } else if (base != base_) {
    // A shared base may be changed in place by setEnvelope and transformBy, as the caller asked.
    setBase(const_cast<KvGeSurface*>(base), false);
  }
  distance_ = distance;
  return *this;
}

const KvGeSurface& KvGeOffsetSurfaceImpl::base() const {
  if (!base_) throw KvError(eNullObjectPointer);
  return *base_;
}

const KvGeSurfaceImpl& KvGeOffsetSurfaceImpl::baseImpl() const {
  return kvgeSurfaceImplOf(base());
}

bool KvGeOffsetSurfaceImpl::getSurface(KvGeSurface*& surface) const {
  surface = base_ ? kvgeCopySurface(*base_) : nullptr;
  return surface != nullptr;
}

double KvGeOffsetSurfaceImpl::outwardSign() const {
  const KvGeSurfaceImpl& b = baseImpl();
  bool outer = true;
  switch (b.kind()) {
    case kSphere:
      outer = static_cast<const KvGeSphereImpl&>(b).hasOuterNormal();
      break;
    case kTorus:
      outer = static_cast<const KvGeTorusImpl&>(b).hasOuterNormal();
      break;
    case kCone:
      outer = static_cast<const KvGeConeImpl&>(b).hasOuterNormal();
      break;
    case kCylinder:
      outer = static_cast<const KvGeCylinderImpl&>(b).hasOuterNormal();
      break;
    case kEllipCone:
      outer = static_cast<const KvGeEllipConeImpl&>(b).hasOuterNormal();
      break;
    case kEllipCylinder:
      outer = static_cast<const KvGeEllipCylinderImpl&>(b).hasOuterNormal();
      break;
    default:
      break;
  }
  return outer ? 1.0 : -1.0;
}

bool KvGeOffsetSurfaceImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                      const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& o = static_cast<const KvGeOffsetSurfaceImpl&>(other);
  // An offset surface without a base equals nothing: there is no surface to compare.
  if (!base_ || !o.base_) return false;
  return base_->isEqualTo(*o.base_) && kvgeEqualWithinTol(distance_, o.distance_, tol.equalPoint);
}

KvGeEntity3dImpl& KvGeOffsetSurfaceImpl::transformBy(const KvGeMatrix3d& m) {
  const KvGeSurface& b = base();
  if ((m.isUniformOrthogonal() && !m.isPerspective()) || b.isOfKind(kPlanarEnt)) {
    base_->transformBy(m);
    distance_ *= m.largestAxisScale();
  }
  return *this;
}

KvGePoint2d KvGeOffsetSurfaceImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                           const KvGeTolerance& tol) const {
  const KvGeSurface& b = base();
  return b.parameterOf(b.closestPointTo(point, tol), tol);
}

void KvGeOffsetSurfaceImpl::getEnvelope(KvGeParamInterval& uRange,
                                        KvGeParamInterval& vRange) const {
  const KvGeSurface& b = base();
  b.getEnvelope(uRange, vRange);
  if (b.kind() != kTorus) return;
  const auto& torus = static_cast<const KvGeTorusImpl&>(baseImpl());
  const double tube = std::fabs(torus.minorRadius()) + outwardSign() * distance_;
  const KvGeParamInterval valid =
      kvgeTorusTubeRange(torus.majorRadius(), tube, kvgeDefaultTolerance.equalVector);
  KvGeParamInterval cut;
  if (uRange.overlapWith(valid, cut)) {
    uRange.lowerBound = cut.lowerBound;
    uRange.upperBound = cut.upperBound;
  }
}

bool KvGeOffsetSurfaceImpl::isClosedInU(const KvGeTolerance& tol) const {
  const KvGeSurface& b = base();
  if (!b.isClosedInU(tol)) return false;
  if (b.kind() != kTorus) return true;
  const auto& torus = static_cast<const KvGeTorusImpl&>(baseImpl());
  const KvGeParamInterval valid =
      kvgeTorusTubeRange(torus.majorRadius(), std::fabs(torus.minorRadius()) + outwardSign() * distance_,
                         kvgeDefaultTolerance.equalVector);
  if (!valid.isBounded()) return true;
  return kvgeIsFullTurn(valid.lowerBound, valid.upperBound, tol);
}

bool KvGeOffsetSurfaceImpl::isClosedInV(const KvGeTolerance& tol) const {
  return base().isClosedInV(tol);
}

void KvGeOffsetSurfaceImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                                     KvGeVector3d* normal) const {
  if (!matrix) return;
  const int32_t width = std::max(order, 0) + 1;
  for (int32_t i = 0; i < width; ++i)
    for (int32_t j = 0; i + j < width; ++j) matrix[i * width + j] = KvGeVector3d();
  if (order > kMaxOrder) kvgeRaiseNotImplemented(u"KvGeOffsetSurfaceImpl::evaluate", kind());
  const int32_t n = std::clamp(order, 0, kMaxOrder);
  // The base one order higher: entry (i, j) at i * (n + 2) + j.
  const int32_t bw = n + 2;
  KvGeVector3d s[kSide * kSide];
  KvGeVector3d baseNormal;
  baseImpl().evaluate(uv, n + 1, s, &baseNormal);
  if (normal) *normal = isNormalFlipped() ? -baseNormal : baseNormal;
  const auto S = [&](int32_t i, int32_t j) -> const KvGeVector3d& { return s[i * bw + j]; };
  // N = Su x Sv and its derivatives, by the product rule.
  KvGeVector3d nd[kSide * kSide];
  const auto N = [&](int32_t i, int32_t j) -> KvGeVector3d& { return nd[i * kSide + j]; };
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; i + j <= n; ++j) {
      KvGeVector3d sum;
      for (int32_t a = 0; a <= i; ++a)
        for (int32_t b = 0; b <= j; ++b)
          sum += S(a + 1, b).cross(S(i - a, j - b + 1)) * (kvgeBinomial(i, a) * kvgeBinomial(j, b));
      N(i, j) = sum;
    }
  const KvGeVector3d& n0 = N(0, 0);
  const double l = std::fabs(n0.dotProduct(baseNormal));
  if (l < 1e-12) {
    // A singular point of the base (a pole, an apex): only the point is defined.
    matrix[0] = s[0] + baseNormal * distance_;
    return;
  }
  KvGe::ErrorCondition status = KvGe::kOk;
  const double sign = n0.sameDirectionWithin(baseNormal, kvgeDefaultTolerance, status) ? 1.0 : -1.0;
  // q = N.N, r = 1 / q and w = sqrt(r) = 1 / |N| with their derivatives, each from the Leibniz
  // rule solved for its highest term, lower orders first.
  double q[kSide * kSide] = {}, r[kSide * kSide] = {}, w[kSide * kSide] = {};
  const auto at = [](int32_t i, int32_t j) { return i * kSide + j; };
  for (int32_t total = 0; total <= n; ++total)
    for (int32_t i = 0; i <= total; ++i) {
      const int32_t j = total - i;
      double sum = 0.0;
      for (int32_t a = 0; a <= i; ++a)
        for (int32_t b = 0; b <= j; ++b)
          sum += N(a, b).dotProduct(N(i - a, j - b)) * kvgeBinomial(i, a) * kvgeBinomial(j, b);
      q[at(i, j)] = sum;
    }
  r[0] = 1.0 / q[0];
  w[0] = std::sqrt(r[0]);
  for (int32_t total = 1; total <= n; ++total)
    for (int32_t i = 0; i <= total; ++i) {
      const int32_t j = total - i;
      double rs = 0.0, ws = 0.0;
      for (int32_t a = 0; a <= i; ++a)
        for (int32_t b = 0; b <= j; ++b) {
          const double c = kvgeBinomial(i, a) * kvgeBinomial(j, b);
          if (a != i || b != j) rs += c * r[at(a, b)] * q[at(i - a, j - b)];
          if ((a != i || b != j) && (a != 0 || b != 0)) ws += c * w[at(a, b)] * w[at(i - a, j - b)];
        }
      r[at(i, j)] = -rs * r[0];
      w[at(i, j)] = (r[at(i, j)] - ws) / (2.0 * w[0]);
    }
  const double k = sign * distance_;
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; i + j <= n; ++j) {
      KvGeVector3d sum;
      for (int32_t a = 0; a <= i; ++a)
        for (int32_t b = 0; b <= j; ++b)
          sum += N(a, b) * (kvgeBinomial(i, a) * kvgeBinomial(j, b) * w[at(i - a, j - b)]);
      matrix[i * width + j] = S(i, j) + sum * k;
    }
}

KvGeExtents3d KvGeOffsetSurfaceImpl::calcExtents(const KvGeUvBox& box,
                                                 const KvGeMatrix3d* matrix) const {
  KvGeExtents3d extents;
  base().calcExtents(extents, box, matrix);
  const double d = std::fabs(distance_);
  extents.minPoint = extents.minPoint - KvGeVector3d(d, d, d);
  extents.maxPoint = extents.maxPoint + KvGeVector3d(d, d, d);
  return extents;
}

bool KvGeOffsetSurfaceImpl::setEnvelope(const KvGeParamInterval& uRange,
                                        const KvGeParamInterval& vRange) {
  base();
  return base_->setEnvelope(uRange, vRange);
}

KvGeCurve3d* KvGeOffsetSurfaceImpl::makeIsoCurve(bool isU, double value,
                                                 const KvGeParamInterval& range) const {
  const KvGeSurfaceImpl& b = baseImpl();
  const double shift = outwardSign() * distance_;
  switch (b.kind()) {
    case kSphere: {
      const auto& sphere = static_cast<const KvGeSphereImpl&>(b);
      return kvgeMakeSphereIsoArc(sphere, isU, value, range, sphere.radius() + shift);
    }
    case kTorus: {
      const auto& torus = static_cast<const KvGeTorusImpl&>(b);
      return kvgeMakeTorusIsoArc(torus, isU, value, range, std::fabs(torus.minorRadius()) + shift);
    }
    case kCone: {
      const auto& cone = static_cast<const KvGeConeImpl&>(b);
      double c = 0.0, s = 0.0;
      cone.getSignedHalfAngle(c, s);
      const double tau = c > 0.0 ? 1.0 : -1.0;
      const double radius = cone.baseRadius() + std::fabs(c) * shift;
      const KvGePoint3d centre = cone.baseCenter() - cone.axisOfSymmetry() * (shift * s * tau);
      return cone.makeIsoCurveAt(*this, isU, value, range, centre, radius);
    }
    case kEllipCone:
      if (!isU) {
        return range.isBounded() ? kvgeIsoLineBounded(*this, false, value, range)
                                 : kvgeIsoLineUnbounded(*this, false, value);
      }
      break;
    case kCylinder: {
      const auto& cylinder = static_cast<const KvGeCylinderImpl&>(b);
      return cylinder.makeIsoCurveAt(*this, isU, value, range, cylinder.radius() + shift);
    }
    case kEllipCylinder: {
      // The offset of an ellipse is no ellipse: only the straight lines, and the sections of a
      // circular one, are exact with grown radii; other sections take the generic curve.
      const auto& cylinder = static_cast<const KvGeEllipCylinderImpl&>(b);
      if (!isU || kvgeEqualWithinTol(cylinder.majorRadius(), cylinder.minorRadius(), 1e-12))
        return cylinder.makeIsoCurveAt(*this, isU, value, range, cylinder.majorRadius() + shift,
                                       cylinder.minorRadius() + shift);
      break;
    }
    case kPlane:
    case kBoundedPlane:
      return KvGePlanarEntImpl::makeIsoCurveAt(*this, isU, value, range);
    default:
      break;
  }
  if (!range.isBounded()) return nullptr;
  // The iso-line in parameter space on an offset surface of its own (a copy of the base).
  auto segment = std::make_unique<KvGeLineSeg2d>(
      isU ? KvGePoint2d(value, 0.0) : KvGePoint2d(0.0, value),
      isU ? KvGePoint2d(value, 1.0) : KvGePoint2d(1.0, value));
  segment->setInterval(range);
  auto surface = std::make_unique<KvGeOffsetSurface>(&base(), distance_, true);
  auto* curve = new KvGeSurfaceCurve2dTo3d(segment.get(), surface.get(),
                                           KvGeSurfaceCurve2dTo3d::kAdoptCurve |
                                               KvGeSurfaceCurve2dTo3d::kAdoptSurface);
  segment.release();
  surface.release();
  return curve;
}

bool KvGeOffsetSurfaceImpl::isPlane() const {
  kvgeRaiseNotImplemented(u"KvGeOffsetSurfaceImpl::isPlane", kind());
  return false;
}
bool KvGeOffsetSurfaceImpl::isBoundedPlane() const {
  kvgeRaiseNotImplemented(u"KvGeOffsetSurfaceImpl::isBoundedPlane", kind());
  return false;
}
bool KvGeOffsetSurfaceImpl::isSphere() const {
  kvgeRaiseNotImplemented(u"KvGeOffsetSurfaceImpl::isSphere", kind());
  return false;
}
bool KvGeOffsetSurfaceImpl::isCylinder() const {
  kvgeRaiseNotImplemented(u"KvGeOffsetSurfaceImpl::isCylinder", kind());
  return false;
}
bool KvGeOffsetSurfaceImpl::isCone() const {
  kvgeRaiseNotImplemented(u"KvGeOffsetSurfaceImpl::isCone", kind());
  return false;
}
bool KvGeOffsetSurfaceImpl::isEllipCylinder() const {
  kvgeRaiseNotImplemented(u"KvGeOffsetSurfaceImpl::isEllipCylinder", kind());
  return false;
}
bool KvGeOffsetSurfaceImpl::isEllipCone() const {
  kvgeRaiseNotImplemented(u"KvGeOffsetSurfaceImpl::isEllipCone", kind());
  return false;
}
bool KvGeOffsetSurfaceImpl::isTorus() const {
  kvgeRaiseNotImplemented(u"KvGeOffsetSurfaceImpl::isTorus", kind());
  return false;
}

// --- public offset surface ------------------------------------------------------------------

KvGeOffsetSurface::KvGeOffsetSurface() : KvGeSurface(new KvGeOffsetSurfaceImpl) {}
KvGeOffsetSurface::KvGeOffsetSurface(const KvGeSurface* base, double distance, bool makeCopy)
    : KvGeSurface(new KvGeOffsetSurfaceImpl(base, distance, makeCopy)) {}
KvGeOffsetSurface::KvGeOffsetSurface(const KvGeOffsetSurface& other)
    : KvGeSurface(new KvGeOffsetSurfaceImpl(other.offset())) {}
KvGeOffsetSurface& KvGeOffsetSurface::operator=(const KvGeOffsetSurface& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}
KvGeOffsetSurfaceImpl& KvGeOffsetSurface::offset() const {
  return implAs<KvGeOffsetSurfaceImpl>(*this, kOffsetSurface);
}
bool KvGeOffsetSurface::getSurface(KvGeSurface*& surface) const {
  return offset().getSurface(surface);
}
const KvGeSurface* KvGeOffsetSurface::getConstSurface() const { return offset().getConstSurface(); }
double KvGeOffsetSurface::offsetDist() const { return offset().offsetDist(); }
KvGeOffsetSurface& KvGeOffsetSurface::set(const KvGeSurface* base, double distance,
                                          bool makeCopy) {
  offset().set(base, distance, makeCopy);
  return *this;
}
