#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvGeEntity3d.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGePointOnSurface;
class KvGeSurfaceImpl;

// Base of the public surfaces. Every method forwards to the implementation (KvGeSurfaceImpl),
// passing this object first where the operation wants its owner; a query the surface's class
// does not answer reports eNotImplementedYet. parameterOf, closestPointTo and
// closestPointOnSurface record themselves for replay when the recorder asks for it.
class KvGeSurface : public KvGeEntity3d {
 public:
  KvGePoint2d paramOf(const KvGePoint3d& point, const KvGePoint2d& uvHint,
                      const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  KvGePoint2d parameterOf(const KvGePoint3d& point,
                          const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  using KvGeEntity3d::isOn;
  bool isOn(const KvGePoint3d& point, KvGePoint2d& uv,
            const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // hint and uv may each be null; without a hint but with uv the search starts at (0, 0).
  KvGePoint3d closestPointWithHint(const KvGePoint3d& point, const KvGePoint2d* hint,
                                   KvGePoint2d* uv,
                                   const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // result is attached to this surface and receives the closest point's parameters.
  void closestPointOnSurface(const KvGePoint3d& point, KvGePointOnSurface& result,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double distanceToPoint(const KvGePoint3d& point,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  bool isNormalFlipped() const;
  KvGeSurface& flipNormal();

  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const;
  void getEnvelope(KvGeUvBox& box) const;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange);
  bool isClosedInU(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isClosedInV(const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  KvGePoint3d evalPoint(const KvGePoint2d& uv) const;
  // derivatives ordered d/du, d/dv; d2/du2, d2/dudv, d2/dv2; ... ; normal the unit normal.
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d& normal) const;
  KvGePoint3d& evalPointDerivs(KvGePoint3d& result, const KvGePoint2d& uv, int32_t order,
                               KvArray<KvGeVector3d>& derivatives) const;

  KvGeExtents3d& calcExtents(KvGeExtents3d& box, const KvGeUvBox& uvBox, bool exact) const;
  bool project(const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // New curves owned by the caller (null when the surface cannot build one).
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const;
  // The iso curve over the whole envelope range of the other parameter.
  KvGeCurve3d* isoCurveOverEnvelope(bool isU, double value) const;

  // True when du x dv points against the surface normal.
  bool hasReversedParamOrientation() const;

 protected:
  using KvGeEntity3d::KvGeEntity3d;
  KvGeSurfaceImpl& surfaceImpl() const { return surfaceImplOf(*this); }
  static KvGeSurfaceImpl& surfaceImplOf(const KvGeEntity3d& entity);
};

// The point's projection onto the surface with the default tolerance; the origin when it has
// none.
KvGePoint3d kvgeProjectPoint(const KvGeSurface& surface, const KvGePoint3d& point);
