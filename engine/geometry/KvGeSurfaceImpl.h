#pragma once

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
class KvGePointOnSurface;
class KvGeSurface;

// The implementation base of every surface. owner is the public surface that holds the object.
// An operation marked "not implemented" reports eNotImplementedYet naming this class; a concrete
// surface overrides what it can answer. The reversed-normal flag lives here because every
// surface has one and the normal output of the point evaluation honours it.
class KvGeSurfaceImpl : public KvGeEntity3dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kSurface || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSurface; }
  // The surface form without (u, v) output.
  bool isOn(const KvGeEntity3d& owner, const KvGePoint3d& point,
            const KvGeTolerance& tol) const override;

  // Not implemented. hint may be null.
  virtual KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                              const KvGePoint2d* hint, const KvGeTolerance& tol) const;
  // Not implemented. uv (may be null) receives the point's parameters.
  virtual bool isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                    const KvGeTolerance& tol) const;
  // Not implemented. hint and uv may be null.
  virtual KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                     const KvGePoint2d* hint, KvGePoint2d* uv,
                                     const KvGeTolerance& tol) const;
  // The closest point's parameters into result (already attached to the owner).
  virtual void closestPointOnSurface(const KvGeSurface& owner, const KvGePoint3d& point,
                                     KvGePointOnSurface& result, const KvGeTolerance& tol) const;
  // The distance to the closest point.
  virtual double distanceTo(const KvGeSurface& owner, const KvGePoint3d& point,
                            const KvGeTolerance& tol) const;

  bool isNormalReversed() const { return normalReversed_; }
  virtual void reverseNormal() { normalReversed_ = !normalReversed_; }

  // Not implemented.
  virtual void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const;
  // Not implemented; false when the surface refuses the ranges.
  virtual bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange);
  // Not implemented.
  virtual bool isClosedInU(const KvGeTolerance& tol) const;
  virtual bool isClosedInV(const KvGeTolerance& tol) const;

  // Not implemented. results[0] receives the point (as a vector from the origin), then the
  // partial derivatives by increasing order: d/du, d/dv; d2/du2, d2/dudv, d2/dv2; ...
  // results holds (order + 1)(order + 2) / 2 entries.
  virtual void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* results) const;
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const;
  // The point; derivatives cleared and filled as evaluate orders them; normal (may be null) the
  // unit du x dv, reversed with the normal flag.
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d* normal) const;

  // Not implemented.
  virtual void calcExtents(KvGeExtents3d& box, const KvGeUvBox& uvBox, bool exact) const;
  // Not implemented; false when the point has no projection.
  virtual bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
                       const KvGeTolerance& tol) const;
  // Not implemented. A new curve owned by the caller: the curve of constant u (isU) or v over
  // the range of the other parameter.
  virtual KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const;

  // Whether du x dv points against the surface normal, judged at the best-conditioned of a
  // fixed set of sample parameters within the envelope.
  virtual bool hasReversedParamOrientation() const;

 protected:
  KvGeSurfaceImpl() = default;
  KvGeSurfaceImpl(const KvGeSurfaceImpl&) = default;
  KvGeSurfaceImpl& operator=(const KvGeSurfaceImpl&) = default;

 private:
  bool normalReversed_ = false;
};
