#include "KvGePlane.h"

#include <cmath>
#include <memory>
#include <new>

#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeLinearPrimitives.h"
#include "KvGePlaneImpl.h"
#include "KvGeSurfSurfInt.h"

namespace {

// Storage of the kernel's constant planes. Raw bytes, so that the objects are destroyed once,
// by the public constant that holds them, and never go to a pool.
using StaticPlaneImpl = KvGeStaticImpl<KvGePlaneImpl>;
alignas(StaticPlaneImpl) unsigned char gWorldXYStorage[sizeof(StaticPlaneImpl)];
alignas(StaticPlaneImpl) unsigned char gWorldYZStorage[sizeof(StaticPlaneImpl)];
alignas(StaticPlaneImpl) unsigned char gWorldZXStorage[sizeof(StaticPlaneImpl)];

KvGePlaneImpl* makeStaticPlane(unsigned char* storage, const KvGeVector3d& uAxis,
                               const KvGeVector3d& vAxis) {
  KvGePlaneImpl built;
  built.set(KvGePoint3d::kOrigin, uAxis, vAxis);
  return new (storage) StaticPlaneImpl(built);
}

}  // namespace

KvGePlanarEntImpl& KvGePlanarEnt::planarImpl(const KvGeEntity3d& entity) {
  return *static_cast<KvGePlanarEntImpl*>(implOfFamily(entity, kPlanarEnt));
}

void KvGePlanarEnt::getOriginAndAxes(KvGePoint3d& origin, KvGeVector3d& uAxis,
                                     KvGeVector3d& vAxis) const {
  planarImpl(*this).getOriginAndAxes(origin, uAxis, vAxis);
}

KvGePoint3d KvGePlanarEnt::originPoint() const { return planarImpl(*this).originPoint(); }

KvGeVector3d KvGePlanarEnt::unitNormal() const { return planarImpl(*this).normal(); }

void KvGePlanarEnt::get(KvGePoint3d& uPoint, KvGePoint3d& origin, KvGePoint3d& vPoint) const {
  planarImpl(*this).get(uPoint, origin, vPoint);
}

void KvGePlanarEnt::getCoefficients(double& a, double& b, double& c, double& d) const {
  planarImpl(*this).getCoefficients(a, b, c, d);
}

void KvGePlanarEnt::getUnitAxes(KvGePoint3d& origin, KvGeVector3d& uAxis,
                                KvGeVector3d& vAxis) const {
  planarImpl(*this).getOriginAndUnitAxes(origin, uAxis, vAxis);
}

KvGePoint2d KvGePlanarEnt::paramOfPoint(const KvGePoint3d& point) const {
  return planarImpl(*this).paramOfPoint(point);
}

double KvGePlanarEnt::signedDistanceTo(const KvGePoint3d& point) const {
  return planarImpl(*this).signedDistanceTo(point);
}

bool KvGePlanarEnt::isParallelToPlanar(const KvGePlanarEnt& other, const KvGeTolerance& tol) const {
  return planarImpl(*this).isParallelTo(planarImpl(other), tol);
}

bool KvGePlanarEnt::isParallelToLinear(const KvGeLinearEnt3d& linear,
                                       const KvGeTolerance& tol) const {
  return planarImpl(*this).isParallelTo(implAs<KvGeLinearEnt3dImpl>(linear, kLinearEnt3d), tol);
}

bool KvGePlanarEnt::isPerpendicularToPlanar(const KvGePlanarEnt& other,
                                            const KvGeTolerance& tol) const {
  return planarImpl(*this).isPerpendicularTo(planarImpl(other), tol);
}

bool KvGePlanarEnt::isPerpendicularToLinear(const KvGeLinearEnt3d& linear,
                                            const KvGeTolerance& tol) const {
  return planarImpl(*this).isPerpendicularTo(implAs<KvGeLinearEnt3dImpl>(linear, kLinearEnt3d), tol);
}

bool KvGePlanarEnt::isCoplanarTo(const KvGePlanarEnt& other, const KvGeTolerance& tol) const {
  return planarImpl(*this).isCoplanarTo(planarImpl(other), tol);
}

bool KvGePlanarEnt::isOnPlane(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  return planarImpl(*this).isOnPlane(point, tol);
}

bool KvGePlanarEnt::isOnBounded(const KvGePoint3d& point, const KvGeTolerance& tol,
                                bool skipDistance) const {
  return planarImpl(*this).isOnBounded(point, tol, skipDistance);
}

bool KvGePlanarEnt::intersectWithLinear(const KvGeLinearEnt3d& linear, KvGePoint3d& point,
                                        const KvGeTolerance& tol) const {
  const KvGePlanarEntImpl& planar = planarImpl(*this);
  const KvGeLinearEnt3dImpl& line = implAs<KvGeLinearEnt3dImpl>(linear, kLinearEnt3d);
  // The carrier line through the line's origin along its unit direction; a line lying in the
  // plane has no single point, and a meeting point beyond the finite numbers is none.
  bool inPlane = false;
  KvGePoint3d hit;
  if (!kvgeIntersectLinePlane(planar.originPoint(), planar.normal(), line.originPoint(),
                              line.unitDirection(), tol, inPlane, hit) ||
      inPlane)
    return false;
  // A segment or ray must reach the point within its own interval.
  if (linear.kind() != kLine3d && !linear.isOn(linear.parameterOf(hit), tol)) return false;
  if (!planar.isOnBounded(hit, tol, true)) return false;
  point = hit;
  return true;
}

KvGePoint3d KvGePlanarEnt::closestPointToLinear(const KvGeLinearEnt3d& linear,
                                                KvGePoint3d& pointOnLinear,
                                                const KvGeTolerance& tol) const {
  KvGePoint3d hit;
  if (intersectWithLinear(linear, hit, tol)) {
    pointOnLinear = hit;
    return hit;
  }
  KvGeParamInterval interval;
  linear.getInterval(interval);
  const KvGePoint3d upper = linear.evalPoint(interval.upperBound);
  const KvGePoint3d lower = linear.evalPoint(interval.lowerBound);
  const KvGePlanarEntImpl& mine = planarImpl(*this);
  const double a = std::fabs(mine.signedDistanceTo(upper));
  const double b = std::fabs(mine.signedDistanceTo(lower));
  pointOnLinear = a > b ? lower : upper;
  KvGePoint3d projected;
  project(pointOnLinear, projected);
  return projected;
}

KvGePoint3d KvGePlanarEnt::closestPointTo(const KvGePlanarEnt& other, KvGePoint3d& pointOnOther,
                                          const KvGeTolerance& tol) const {
  return planarImpl(*this).closestPointTo(planarImpl(other), pointOnOther, tol);
}

bool KvGePlanarEnt::intersectWithPlanar(const KvGePlanarEnt& other, KvGeLine3d& line,
                                        const KvGeTolerance& tol) const {
  const KvGeSurfSurfInt intersection(*this, other, tol);
  int32_t status = KvGeSurfSurfInt::kOk;
  if (intersection.numResults(status) < 1 || status != KvGeSurfSurfInt::kOk) return false;
  if (intersection.resultType(0, status) != KvGeSurfSurfInt::kIntersectionCurve) return false;
  const std::unique_ptr<KvGeCurve3d> curve(intersection.intersectCurve(0, status));
  if (!curve || !curve->isOfKind(kLinearEnt3d)) return false;
  // The result is a plain curve holding a linear implementation, not a linear entity object:
  // read the carrier line from the implementation.
  const KvGeLinearEnt3dImpl& linear = implAs<KvGeLinearEnt3dImpl>(*curve, kLinearEnt3d);
  implAs<KvGeLinearEnt3dImpl>(line, kLinearEnt3d).set(linear.originPoint(), linear.unitDirection());
  return true;
}

KvGePlane::KvGePlane() : KvGePlanarEnt(new KvGePlaneImpl) {}

KvGePlane::KvGePlane(const KvGePlane& other)
    : KvGePlanarEnt(new KvGePlaneImpl(planarImpl(other))) {}

KvGePlane::KvGePlane(const KvGePoint3d& origin, const KvGeVector3d& normal)
    : KvGePlanarEnt(new KvGePlaneImpl) {
  static_cast<KvGePlaneImpl*>(impl())->set(origin, normal);
}

KvGePlane::KvGePlane(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3)
    : KvGePlanarEnt(new KvGePlaneImpl) {
  static_cast<KvGePlaneImpl*>(impl())->set(p1, p2, p3);
}

KvGePlane::KvGePlane(const KvGePoint3d& origin, const KvGeVector3d& uAxis,
                     const KvGeVector3d& vAxis)
    : KvGePlanarEnt(new KvGePlaneImpl) {
  static_cast<KvGePlaneImpl*>(impl())->set(origin, uAxis.unitCopy(), vAxis.unitCopy());
}

KvGePlane::KvGePlane(double a, double b, double c, double d) : KvGePlanarEnt(new KvGePlaneImpl) {
  static_cast<KvGePlaneImpl*>(impl())->set(a, b, c, d);
}

KvGePlane::KvGePlane(KvGePlaneImpl* adopted) : KvGePlanarEnt(adopted) {}

KvGePlane& KvGePlane::set(const KvGePoint3d& origin, const KvGeVector3d& uAxis,
                          const KvGeVector3d& vAxis) {
  planarImpl(*this).set(origin, uAxis, vAxis);
  return *this;
}

KvGePlane& KvGePlane::set(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3) {
  implAs<KvGePlaneImpl>(*this, kPlane).set(p1, p2, p3);
  return *this;
}

KvGePlane& KvGePlane::set(const KvGePoint3d& origin, const KvGeVector3d& normal) {
  implAs<KvGePlaneImpl>(*this, kPlane).set(origin, normal);
  return *this;
}

KvGePlane& KvGePlane::set(double a, double b, double c, double d) {
  implAs<KvGePlaneImpl>(*this, kPlane).set(a, b, c, d);
  return *this;
}

KvGePlane& KvGePlane::operator=(const KvGePlane& other) {
  assignSameKind<KvGePlaneImpl>(other, kPlane);
  return *this;
}

const KvGePlane KvGePlane::worldXYPlane(makeStaticPlane(gWorldXYStorage, KvGeVector3d::kXAxis,
                                                        KvGeVector3d::kYAxis));
const KvGePlane KvGePlane::worldYZPlane(makeStaticPlane(gWorldYZStorage, KvGeVector3d::kYAxis,
                                                        KvGeVector3d::kZAxis));
const KvGePlane KvGePlane::worldZXPlane(makeStaticPlane(gWorldZXStorage, KvGeVector3d::kZAxis,
                                                        KvGeVector3d::kXAxis));

KvGeBoundedPlane::KvGeBoundedPlane() : KvGePlanarEnt(new KvGeBoundedPlaneImpl) {}

KvGeBoundedPlane::KvGeBoundedPlane(const KvGeBoundedPlane& other)
    : KvGePlanarEnt(new KvGeBoundedPlaneImpl(implAs<KvGeBoundedPlaneImpl>(other, kBoundedPlane))) {}

KvGeBoundedPlane& KvGeBoundedPlane::set(const KvGePoint3d& origin, const KvGeVector3d& uAxis,
                                        const KvGeVector3d& vAxis) {
  planarImpl(*this).set(origin, uAxis, vAxis);
  return *this;
}

KvGeBoundedPlane& KvGeBoundedPlane::operator=(const KvGeBoundedPlane& other) {
  assignSameKind<KvGeBoundedPlaneImpl>(other, kBoundedPlane);
  return *this;
}
