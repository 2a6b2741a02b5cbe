#ifndef KV_GE_CURVE_SURF_INT_IMPL_H
#define KV_GE_CURVE_SURF_INT_IMPL_H

#include <vector>

#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGeCurve3d;
class KvGeSurface;

// The intersection of a curve with a surface. The computation belongs to the intersection
// classes and is not implemented yet: it reports eNotImplementedYet, and when the error handler
// returns every query reports "not computed".
class KvGeCurveSurfIntImpl : public KvGeEntity3dImpl,
                             public KvGePooledObject<KvGeCurveSurfIntImpl> {
 public:
  using KvGePooledObject<KvGeCurveSurfIntImpl>::operator new;
  using KvGePooledObject<KvGeCurveSurfIntImpl>::operator delete;

  struct Entry {
    bool overlap = false;
    KvGePoint3d point;
    double curveParam = 0.0;
    KvGePoint2d surfaceParams;
    KvGeParamInterval range;
  };

  KvGeCurveSurfIntImpl(const KvGeCurve3d* curve, const KvGeSurface* surface,
                       const KvGeTolerance& tol)
      : curve_(curve), surface_(surface), tol_(tol) {}
  KvGeCurveSurfIntImpl(const KvGeCurveSurfIntImpl&) = default;
  KvGeCurveSurfIntImpl& operator=(const KvGeCurveSurfIntImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kCurveSurfaceInt || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCurveSurfaceInt; }
  KvGeEntity3dImpl* copy() const override { return new KvGeCurveSurfIntImpl(*this); }

  int32_t pointCount(int32_t& status) const;
  KvGePoint3d pointAt(int32_t index, int32_t& status) const;
  void paramsAt(int32_t index, double& curveParam, KvGePoint2d& surfaceParams,
                int32_t& status) const;
  int32_t overlapCount(int32_t& status) const;
  KvGeParamInterval overlapRangeAt(int32_t index, int32_t& status) const;
  KvGeCurve3d* overlapCurveAt(int32_t index, int32_t& status) const;

  const KvGeCurve3d* curve() const { return curve_; }
  const KvGeSurface* surface() const { return surface_; }
  const KvGeTolerance& tolerance() const { return tol_; }

 protected:
  // The intersection classes fill the entries here.
  virtual bool compute(std::vector<Entry>& entries) const;

 private:
  // The entry of the index and type, or null with the status set.
  const Entry* entryAt(int32_t index, bool overlap, int32_t& status) const;
  bool ensureComputed() const;

  const KvGeCurve3d* curve_;
  const KvGeSurface* surface_;
  KvGeTolerance tol_;
  mutable bool computed_ = false;
  mutable std::vector<Entry> entries_;
};

#endif  // KV_GE_CURVE_SURF_INT_IMPL_H
