#include "KvGeSurface.h"

#include <memory>

#include "KvGeCurve3d.h"
#include "KvGePointOnSurface.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurfaceImpl.h"

KvGeSurfaceImpl& KvGeSurface::surfaceImplOf(const KvGeEntity3d& entity) {
  return *static_cast<KvGeSurfaceImpl*>(implOfFamily(entity, kSurface));
}

KvGeSurface* kvgeWrapSurfaceImpl(KvGeSurfaceImpl* impl) {
  if (!impl) return nullptr;
  return new KvGeSurface(impl);
}

KvGeSurface* kvgeCopySurface(const KvGeSurface& surface) {
  std::unique_ptr<KvGeSurfaceImpl> copied(
      static_cast<KvGeSurfaceImpl*>(kvgeSurfaceImplOf(surface).copy()));
  KvGeSurface* result = kvgeWrapSurfaceImpl(copied.get());
  copied.release();
  return result;
}

KvGePoint2d KvGeSurface::paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  return surfaceImpl().paramOf(*this, point, tol);
}

KvGePoint2d KvGeSurface::paramOf(const KvGePoint3d& point, const KvGeUvBox& box,
                                 const KvGeTolerance& tol) const {
  return surfaceImpl().paramOf(*this, point, &box, tol);
}

KvGePoint2d KvGeSurface::parameterOf(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayProjectPoint> scope("ProjectPoint", nullptr, [&] {
    return KvGeReplayProjectPoint::createForSurface(*this, point, tol.equalPoint);
  });
  const KvGePoint2d uv = surfaceImpl().paramOf(*this, point, tol);
  if (KvGeReplayProjectPoint* op = scope.op()) op->recordParameter(uv, 2, true);
  scope.end();
  return uv;
}

bool KvGeSurface::isOn(const KvGePoint3d& point, KvGePoint2d& uv, const KvGeTolerance& tol) const {
  return surfaceImpl().isOn(*this, point, &uv, tol);
}

bool KvGeSurface::isParamInEnvelope(const KvGePoint2d& uv, const KvGeTolerance& tol) const {
  return surfaceImpl().isParamInEnvelope(uv, tol);
}

KvGePoint3d KvGeSurface::closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createSurfacePoint(*this, point, false, tol);
  });
  const KvGePoint3d result = surfaceImpl().closestPointTo(*this, point, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setPointOnThis(result);
  scope.end();
  return result;
}

KvGePoint3d KvGeSurface::closestPointTo(const KvGePoint3d& point, KvGePoint2d* uv,
                                        const KvGeUvBox* box, const KvGeTolerance& tol) const {
  return surfaceImpl().closestPointTo(*this, point, uv, box, tol);
}

KvGePoint3d KvGeSurface::closestPointWithHint(const KvGePoint3d& point, const KvGePoint2d* hint,
                                              KvGePoint2d* uv, const KvGeTolerance& tol) const {
  KvGePoint3d result(0.0, 0.0, 0.0);
  if (!hint && !uv) {
    result = surfaceImpl().closestPointTo(*this, point, tol);
    return result;
  }
  KvGePoint2d found(0.0, 0.0);
  result = surfaceImpl().closestPointWithHint(*this, point, hint ? *hint : KvGePoint2d(0.0, 0.0),
                                              found, tol);
  if (uv) *uv = found;
  return result;
}

void KvGeSurface::getClosestPointTo(const KvGePoint3d& point, KvGePointOnSurface& result,
                                    const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createSurfacePoint(*this, point, true, tol);
  });
  result.setSurface(this);
  surfaceImpl().getClosestPointTo(*this, point, result, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setSurfaceParam(result.parameter());
  scope.end();
}

double KvGeSurface::distanceTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  return surfaceImpl().distanceTo(*this, point, tol);
}

bool KvGeSurface::isNormalFlipped() const { return surfaceImpl().isNormalFlipped(); }

KvGeSurface& KvGeSurface::flipNormal() {
  surfaceImpl().flipNormal();
  return *this;
}

void KvGeSurface::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  surfaceImpl().getEnvelope(uRange, vRange);
}

void KvGeSurface::getEnvelope(KvGeUvBox& box) const { surfaceImpl().getEnvelope(box.u, box.v); }

bool KvGeSurface::setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) {
  return surfaceImpl().setEnvelope(uRange, vRange);
}

bool KvGeSurface::isClosedInU(const KvGeTolerance& tol) const {
  return surfaceImpl().isClosedInU(tol);
}

bool KvGeSurface::isClosedInV(const KvGeTolerance& tol) const {
  return surfaceImpl().isClosedInV(tol);
}

KvGePoint3d KvGeSurface::evalPoint(const KvGePoint2d& uv) const {
  return surfaceImpl().evalPoint(uv);
}

KvGePoint3d KvGeSurface::evalPoint(const KvGePoint2d& uv, int32_t order,
                                   KvArray<KvGeVector3d>& derivatives, KvGeVector3d& normal) const {
  return surfaceImpl().evalPoint(uv, order, derivatives, &normal);
}

KvGePoint3d& KvGeSurface::evalPointDerivs(KvGePoint3d& result, const KvGePoint2d& uv, int32_t order,
                                          KvArray<KvGeVector3d>& derivatives) const {
  result = surfaceImpl().evalPoint(uv, order, derivatives, nullptr);
  return result;
}

KvGeExtents3d& KvGeSurface::calcExtents(KvGeExtents3d& box, const KvGeUvBox& uvBox,
                                        const KvGeMatrix3d* matrix) const {
  box = surfaceImpl().calcExtents(uvBox, matrix);
  return box;
}

bool KvGeSurface::project(const KvGePoint3d& point, KvGePoint3d& result,
                          const KvGeTolerance& tol) const {
  return surfaceImpl().project(*this, point, result, tol);
}

KvGeCurve3d* KvGeSurface::makeIsoCurve(bool isU, double value,
                                       const KvGeParamInterval& range) const {
  return surfaceImpl().makeIsoCurve(isU, value, range);
}

bool KvGeSurface::getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>* vParams,
                                          KvArray<KvGePoint3d>* uPoints,
                                          KvArray<KvGePoint3d>* vPoints,
                                          const KvGeTolerance& tol) const {
  return surfaceImpl().getDegenerateBoundaries(uParams, vParams, uPoints, vPoints, tol);
}

KvGeCurve3d* KvGeSurface::isoCurveOverEnvelope(bool isU, double value) const {
  KvGeParamInterval uRange;
  KvGeParamInterval vRange;
  uRange.tolerance = 1e-12;
  vRange.tolerance = 1e-12;
  surfaceImpl().getEnvelope(uRange, vRange);
  // Constant u runs along v, and the reverse.
  return surfaceImpl().makeIsoCurve(isU, value, isU ? vRange : uRange);
}

bool KvGeSurface::isLeftHanded() const { return surfaceImpl().isLeftHanded(); }

KvGePoint3d kvgeProjectPoint(const KvGeSurface& surface, const KvGePoint3d& point) {
  KvGePoint3d result(0.0, 0.0, 0.0);
  surface.project(point, result, kvgeDefaultTolerance);
  return result;
}
