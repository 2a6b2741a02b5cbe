#include "KvGeSurfaceImpl.h"

#include <cmath>
#include <vector>

#include "KvGeBorrowedOwner.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnSurface.h"
#include "KvGeSurface.h"

namespace {

// Where a side of a range is unbounded the samples stay within this distance of the other
// side (or of zero).
constexpr double kUnboundedSpan = 1.0;

double sampleIn(const KvGeParamInterval& range, double fraction) {
  if (range.boundedBelow && range.boundedAbove)
    return range.lowerBound + (range.upperBound - range.lowerBound) * fraction;
  if (range.boundedBelow) return range.lowerBound + kUnboundedSpan * fraction;
  if (range.boundedAbove) return range.upperBound - kUnboundedSpan * fraction;
  return (fraction - 0.5) * 2.0 * kUnboundedSpan;
}

}  // namespace

bool KvGeSurfaceImpl::isOn(const KvGeEntity3d&, const KvGePoint3d& point,
                           const KvGeTolerance& tol) const {
  // owner may be a plain KvGeEntity3d, so the surface queries get a real surface over this
  // object.
  const KvGeBorrowedOwner<KvGeSurface, KvGeSurfaceImpl> surface(*this);
  return isOn(surface, point, nullptr, tol);
}

KvGePoint2d KvGeSurfaceImpl::paramOf(const KvGeSurface&, const KvGePoint3d&, const KvGePoint2d*,
                                     const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::paramOf", kind());
  return KvGePoint2d();
}

bool KvGeSurfaceImpl::isOn(const KvGeSurface&, const KvGePoint3d&, KvGePoint2d*,
                           const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::isOn", kind());
  return false;
}

KvGePoint3d KvGeSurfaceImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d&,
                                            const KvGePoint2d*, KvGePoint2d*,
                                            const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::closestPointTo", kind());
  return KvGePoint3d();
}

void KvGeSurfaceImpl::closestPointOnSurface(const KvGeSurface& owner, const KvGePoint3d& point,
                                            KvGePointOnSurface& result,
                                            const KvGeTolerance& tol) const {
  KvGePoint2d uv;
  closestPointTo(owner, point, nullptr, &uv, tol);
  result.setUvParameter(uv);
}

double KvGeSurfaceImpl::distanceTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                   const KvGeTolerance& tol) const {
  return closestPointTo(owner, point, nullptr, nullptr, tol).distanceTo(point);
}

void KvGeSurfaceImpl::getEnvelope(KvGeParamInterval&, KvGeParamInterval&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::getEnvelope", kind());
}

bool KvGeSurfaceImpl::setEnvelope(const KvGeParamInterval&, const KvGeParamInterval&) {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::setEnvelope", kind());
  return false;
}

bool KvGeSurfaceImpl::isClosedInU(const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::isClosedInU", kind());
  return false;
}

bool KvGeSurfaceImpl::isClosedInV(const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::isClosedInV", kind());
  return false;
}

void KvGeSurfaceImpl::evaluate(const KvGePoint2d&, int32_t order, KvGeVector3d* results) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::evaluate", kind());
  // The neutral answer: zeros, so that no caller reads stale data.
  for (int32_t i = 0; i < (order + 1) * (order + 2) / 2; ++i)
    results[i] = KvGeVector3d();
}

KvGePoint3d KvGeSurfaceImpl::evalPoint(const KvGePoint2d& uv) const {
  KvGeVector3d point;
  evaluate(uv, 0, &point);
  return KvGePoint3d(point.x, point.y, point.z);
}

KvGePoint3d KvGeSurfaceImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                       KvArray<KvGeVector3d>& derivatives,
                                       KvGeVector3d* normal) const {
  if (order < 0) order = 0;
  // The normal needs the first derivatives whatever the order asked.
  const int32_t evalOrder = normal && order < 1 ? 1 : order;
  const int32_t count = (evalOrder + 1) * (evalOrder + 2) / 2;
  std::vector<KvGeVector3d> results(static_cast<size_t>(count));
  evaluate(uv, evalOrder, results.data());
  derivatives.clear();
  for (int32_t i = 1; i < (order + 1) * (order + 2) / 2; ++i)
    derivatives.append(results[i]);
  if (normal) {
    KvGeVector3d n = results[1].cross(results[2]);
    const double length = n.length();
    if (length > 0.0) n = n * (1.0 / length);
    *normal = isNormalReversed() ? -n : n;
  }
  return KvGePoint3d(results[0].x, results[0].y, results[0].z);
}

void KvGeSurfaceImpl::calcExtents(KvGeExtents3d&, const KvGeUvBox&, bool) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::calcExtents", kind());
}

bool KvGeSurfaceImpl::project(const KvGeSurface&, const KvGePoint3d&, KvGePoint3d&,
                              const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::project", kind());
  return false;
}

KvGeCurve3d* KvGeSurfaceImpl::makeIsoCurve(bool, double, const KvGeParamInterval&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::makeIsoCurve", kind());
  return nullptr;
}

bool KvGeSurfaceImpl::hasReversedParamOrientation() const {
  KvGeParamInterval uRange;
  KvGeParamInterval vRange;
  getEnvelope(uRange, vRange);
  // Interior samples first: the edges of a sphere or cone are where du x dv degenerates.
  static constexpr double kFractions[] = {0.5, 0.25, 0.75, 0.1, 0.9};
  double bestCondition = -1.0;
  bool reversed = false;
  for (double fu : kFractions) {
    for (double fv : kFractions) {
      const KvGePoint2d uv(sampleIn(uRange, fu), sampleIn(vRange, fv));
      KvGeVector3d results[3];
      evaluate(uv, 1, results);
      const KvGeVector3d cross = results[1].cross(results[2]);
      const double scale = results[1].length() * results[2].length();
      if (scale <= 0.0) continue;
      const double condition = cross.length() / scale;
      if (condition <= bestCondition) continue;
      bestCondition = condition;
      KvArray<KvGeVector3d> unused;
      KvGeVector3d normal;
      evalPoint(uv, 1, unused, &normal);
      reversed = cross.dotProduct(normal) < 0.0;
    }
  }
  return reversed;
}
