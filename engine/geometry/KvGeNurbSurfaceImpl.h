#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeKnotSequence.h"
#include "KvGePoint3d.h"
#include "KvGeSurfaceImpl.h"

class KvGeNurbCurve3d;

// The data behind KvGeNurbSurface: a tensor-product spline. Control point (i, j), i along u and
// j along v, is controlPoints_[i * numV_ + j]; weights are empty (non-rational) or one per
// control point. An unset surface has empty knot sequences.
class KvGeNurbSurfaceImpl : public KvGeSurfaceImpl, public KvGePooledObject<KvGeNurbSurfaceImpl> {
 public:
  using KvGePooledObject<KvGeNurbSurfaceImpl>::operator new;
  using KvGePooledObject<KvGeNurbSurfaceImpl>::operator delete;

  KvGeNurbSurfaceImpl() = default;
  KvGeNurbSurfaceImpl(const KvGeNurbSurfaceImpl&) = default;
  KvGeNurbSurfaceImpl& operator=(const KvGeNurbSurfaceImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kNurbSurface || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kNurbSurface; }
  KvGeEntity3dImpl* copy() const override { return new KvGeNurbSurfaceImpl(*this); }
  // Degrees, counts, properties and weights exactly; knots and control points within
  // tol.equalPoint.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;

  // Validates the counts (knots = control points + degree + 1 in each direction, one weight per
  // point or none, non-decreasing knots) and stores the definition; eInvalidInput otherwise, the
  // surface unchanged.
  void set(int32_t degreeU, int32_t degreeV, int32_t propsU, int32_t propsV, int32_t numU,
           int32_t numV, const KvArray<KvGePoint3d>& points, const KvArray<double>& weights,
           const KvGeKnotSequence& knotsU, const KvGeKnotSequence& knotsV);
  bool isSet() const { return !knotsU_.isEmpty() && !knotsV_.isEmpty(); }

  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  // The point and its partial derivatives up to the order (the square layout of
  // KvGeSurfaceImpl::evaluate), the parameters clamped to the envelope; zero vectors while
  // unset. normal (may be null) receives unit(Su x Sv), negated when the normal is flipped.
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  // The generic search (a grid refined by Newton steps) within the envelope. KvError
  // eInvalidInput "Invalid nurbs surface" while unset.
  using KvGeSurfaceImpl::closestPointTo;
  using KvGeSurfaceImpl::paramOf;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override {
    return paramOf(owner, point, nullptr, tol);
  }
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeUvBox* box, const KvGeTolerance& tol) const override;

  // The curve of constant u (isU) or v: eInvalidInput "Invalid nurbs surface" when unset.
  void isoLine(bool isU, double value, KvGeNurbCurve3d& curve) const;

  int32_t degreeU_ = 0;
  int32_t degreeV_ = 0;
  int32_t propsU_ = 0;
  int32_t propsV_ = 0;
  int32_t numU_ = 0;
  int32_t numV_ = 0;
  KvArray<KvGePoint3d> controlPoints_;
  KvArray<double> weights_;
  KvGeKnotSequence knotsU_;
  KvGeKnotSequence knotsV_;
};
