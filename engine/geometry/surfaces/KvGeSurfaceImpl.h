#ifndef KV_GE_SURFACE_IMPL_H
#define KV_GE_SURFACE_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeEntityImpl.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeMatrix3d;
class KvGePointOnSurface;
class KvGeSurface;

// The implementation base of every surface. owner is the public surface that holds the object.
// The generic answers rest on four operations a concrete surface supplies: evaluate,
// getEnvelope, isClosedInU and isClosedInV; every other default calls them through the virtual
// interface, so an override of one takes part in all of them. An operation marked "not
// implemented" reports eNotImplementedYet naming this class and the surface's own kind.
class KvGeSurfaceImpl : public KvGeEntity3dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kSurface || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSurface; }
  // Not implemented.
  KvGeEntity3dImpl* copy() const override;
  // The entity form: the surface-level isOn.
  bool isOn(const KvGeEntity3d& owner, const KvGePoint3d& point,
            const KvGeTolerance& tol) const override;

  // True when Su x Sv points against the surface's normal (judged at fixed interior samples).
  virtual bool isLeftHanded() const;
  // The parameters of the point of the surface nearest to point, searched within box (the
  // whole surface when box is null).
  virtual KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                              const KvGeUvBox* box, const KvGeTolerance& tol) const;
  virtual KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                              const KvGeTolerance& tol) const;
  // Whether (u, v) lies in the envelope, or outside it at a point the clamped parameters also
  // reach (a seam or a collapsed edge).
  virtual bool isParamInEnvelope(const KvGePoint2d& uv, const KvGeTolerance& tol) const;
  // The point lies within tol.equalPoint of the surface at parameters inside the envelope; uv
  // (may be null) receives the parameters found.
  virtual bool isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                    const KvGeTolerance& tol) const;
  virtual KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                     const KvGeTolerance& tol) const;
  // uv (may be null) receives the parameters; box (may be null) limits the search.
  virtual KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                     KvGePoint2d* uv, const KvGeUvBox* box,
                                     const KvGeTolerance& tol) const;
  // The nearest point a local search from hint leads to, its parameters into uv: where several
  // points are equally near (the axis of a cylinder, the centre of a sphere) or a surface has
  // several local minima, the one by the hint. A search that stops without settling falls back
  // to the whole-surface search.
  virtual KvGePoint3d closestPointWithHint(const KvGeSurface& owner, const KvGePoint3d& point,
                                           const KvGePoint2d& hint, KvGePoint2d& uv,
                                           const KvGeTolerance& tol) const;
  // The closest point's parameters into result (already attached to the owner).
  virtual void getClosestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                 KvGePointOnSurface& result, const KvGeTolerance& tol) const;
  virtual double distanceTo(const KvGeSurface& owner, const KvGePoint3d& point,
                            const KvGeTolerance& tol) const;

  virtual bool isNormalFlipped() const { return normalFlipped_; }
  virtual KvGeSurfaceImpl& flipNormal() {
    normalFlipped_ = !normalFlipped_;
    return *this;
  }

  // Not implemented.
  virtual void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const;
  virtual bool isClosedInU(const KvGeTolerance& tol) const;
  virtual bool isClosedInV(const KvGeTolerance& tol) const;

  // The point; derivatives receives [Su, Sv] for order 1 and [Su, Suu, Sv, Svv, Suv] for
  // order 2, nothing for order 0; normal (may be null) the surface's normal. Orders above 2 are
  // not implemented (reported as "KvGeSurfaceImpl::evalPoint").
  virtual KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order,
                                KvArray<KvGeVector3d>& derivatives, KvGeVector3d* normal) const;
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const;
  // The point with Su and Sv, as evalPoint gives them at order 1, with no array to fill: the
  // engine's hot loops ask it of every sample. A class that answers evalPoint itself fills an
  // array still: room, when given, is one the caller keeps from one call to the next.
  KvGePoint3d evalFirstOrder(const KvGePoint2d& uv, KvGeVector3d& su, KvGeVector3d& sv,
                             KvArray<KvGeVector3d>* room = nullptr) const;
  // Not implemented. matrix is a square array of (order + 1)^2 vectors: the derivative of order
  // i in u and j in v at index i * (order + 1) + j, only i + j <= order written, (0, 0) the
  // point. normal (may be null) receives the unit normal, honouring the reversed-normal flag.
  virtual void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                        KvGeVector3d* normal) const;

  // The box of an 11 x 11 grid of the surface's points over box clipped to the envelope; with a
  // matrix, the box in the coordinate system the matrix describes. KvError eInvalidInput when
  // box cannot be clipped to the envelope.
  virtual KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const;
  // Whether evalPoint reads its answer out of evaluate, as this class's does; false for a class
  // that answers evalPoint itself, which evalFirstOrder then asks.
  virtual bool evaluatesThroughMatrix() const { return true; }
  // The point at paramOf of the point; always true.
  virtual bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
                       const KvGeTolerance& tol) const;
  // Not implemented; false when the surface refuses the ranges.
  virtual bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange);
  // A new curve owned by the caller: the curve of constant u (isU) or v over the range of the
  // other parameter; null when the range is not bounded on both sides.
  virtual KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const;
  // The parameter lines that collapse to a point (poles), appended to the arrays given (each may
  // be null): u parameters with their points, v parameters with theirs; false when there are
  // none. By default the boundary lines through the corners (lower u, lower v) and (upper u,
  // upper v) of the envelope are probed for collapse within tol.equalPoint (a corner on an
  // unbounded side has no such line); the analytic surfaces name their own poles.
  virtual bool getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>* vParams,
                                       KvArray<KvGePoint3d>* uPoints,
                                       KvArray<KvGePoint3d>* vPoints,
                                       const KvGeTolerance& tol) const;

 protected:
  KvGeSurfaceImpl() = default;
  KvGeSurfaceImpl(const KvGeSurfaceImpl&) = default;
  KvGeSurfaceImpl& operator=(const KvGeSurfaceImpl&) = default;

 private:
  bool normalFlipped_ = false;
};

// The default closest point of the surface classes: the best-first search over box within the
// envelope (the envelope when null), its parameters into uv. A point that is not finite goes to
// the error handler and gives the origin at (0, 0).
KvGePoint3d kvgeSurfaceDefaultClosestPoint(const KvGeSurface& owner, const KvGePoint3d& point,
                                           KvGePoint2d& uv, const KvGeUvBox* box,
                                           const KvGeTolerance& tol);

// The implementation behind a public surface, for the engine's own algorithms: they evaluate it
// directly, without the public wrappers' checks and allocation.
const KvGeSurfaceImpl& kvgeSurfaceImplOf(const KvGeSurface& surface);

#endif  // KV_GE_SURFACE_IMPL_H
