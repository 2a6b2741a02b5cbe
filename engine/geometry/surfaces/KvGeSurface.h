#ifndef KV_GE_SURFACE_H
#define KV_GE_SURFACE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeEntity3d.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeMatrix3d;
class KvGePointOnSurface;
class KvGeSurfaceImpl;

// Base of the public surfaces. Every method forwards to the implementation (KvGeSurfaceImpl),
// passing this object first where the operation wants its owner; a query the surface's class
// does not answer reports eNotImplementedYet. parameterOf, closestPointTo and
// getClosestPointTo record themselves for replay when the recorder asks for it.
class KvGeSurface : public KvGeEntity3d {
 public:
  // The parameters of the point of the surface nearest to point (within box when one is given).
  KvGePoint2d paramOf(const KvGePoint3d& point,
                      const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  KvGePoint2d paramOf(const KvGePoint3d& point, const KvGeUvBox& box,
                      const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // paramOf, recorded for replay.
  KvGePoint2d parameterOf(const KvGePoint3d& point,
                          const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  using KvGeEntity3d::isOn;
  bool isOn(const KvGePoint3d& point, KvGePoint2d& uv,
            const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isParamInEnvelope(const KvGePoint2d& uv,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // uv (may be null) receives the parameters; box (may be null) limits the search, and a
  // bounded surface keeps the answer within its own bounds.
  KvGePoint3d closestPointTo(const KvGePoint3d& point, KvGePoint2d* uv, const KvGeUvBox* box,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The closest point found from hint (see KvGeSurfaceImpl::closestPointWithHint); without a
  // hint but with uv the search starts at (0, 0), with neither it is the plain closestPointTo.
  // uv (may be null) receives the parameters.
  KvGePoint3d closestPointWithHint(const KvGePoint3d& point, const KvGePoint2d* hint,
                                   KvGePoint2d* uv,
                                   const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // result is attached to this surface and receives the closest point's parameters.
  void getClosestPointTo(const KvGePoint3d& point, KvGePointOnSurface& result,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  void closestPointOnSurface(const KvGePoint3d& point, KvGePointOnSurface& result,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const {
    getClosestPointTo(point, result, tol);
  }
  double distanceTo(const KvGePoint3d& point,
                    const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double distanceToPoint(const KvGePoint3d& point,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const {
    return distanceTo(point, tol);
  }

  bool isNormalFlipped() const;
  KvGeSurface& flipNormal();
  // True when Su x Sv points against the surface normal.
  bool isLeftHanded() const;

  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const;
  void getEnvelope(KvGeUvBox& box) const;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange);
  bool isClosedInU(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isClosedInV(const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  KvGePoint3d evalPoint(const KvGePoint2d& uv) const;
  // derivatives [Su, Sv] for order 1, [Su, Suu, Sv, Svv, Suv] for order 2; normal the unit
  // normal. Orders above 2 are not implemented.
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d& normal) const;
  KvGePoint3d& evalPointDerivs(KvGePoint3d& result, const KvGePoint2d& uv, int32_t order,
                               KvArray<KvGeVector3d>& derivatives) const;

  // The extents over the parameter box; with a matrix, in the coordinate system it describes.
  KvGeExtents3d& calcExtents(KvGeExtents3d& box, const KvGeUvBox& uvBox,
                             const KvGeMatrix3d* matrix = nullptr) const;
  bool project(const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // New curves owned by the caller (null when the surface cannot build one).
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const;
  // The iso curve over the whole envelope range of the other parameter.
  KvGeCurve3d* isoCurveOverEnvelope(bool isU, double value) const;
  // The poles the surface knows of its own kind (see KvGeSurfaceImpl); false when none.
  bool getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>* vParams,
                               KvArray<KvGePoint3d>* uPoints, KvArray<KvGePoint3d>* vPoints,
                               const KvGeTolerance& tol) const;

 protected:
  using KvGeEntity3d::KvGeEntity3d;
  KvGeSurfaceImpl& surfaceImpl() const { return surfaceImplOf(*this); }
  static KvGeSurfaceImpl& surfaceImplOf(const KvGeEntity3d& entity);

 private:
  friend KvGeSurface* kvgeWrapSurfaceImpl(KvGeSurfaceImpl* impl);
  // The Newton problem evaluates the implementation directly, without allocating.
  friend class KvGeSurfacePointProblem;
};

// A new public surface holding the implementation, owned by the caller; null for null. The
// implementation belongs to the result (to the caller again when the allocation throws).
KvGeSurface* kvgeWrapSurfaceImpl(KvGeSurfaceImpl* impl);
// A new public surface over a copy of the surface's implementation, owned by the caller: a
// surface of any class copied through the base. Null when the implementation cannot copy itself
// and the error handler returned.
KvGeSurface* kvgeCopySurface(const KvGeSurface& surface);

// The point's projection onto the surface with the default tolerance; the origin when it has
// none.
KvGePoint3d kvgeProjectPoint(const KvGeSurface& surface, const KvGePoint3d& point);

#endif  // KV_GE_SURFACE_H
