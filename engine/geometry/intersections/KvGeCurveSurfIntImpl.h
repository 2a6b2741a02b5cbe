#ifndef KV_GE_CURVE_SURF_INT_IMPL_H
#define KV_GE_CURVE_SURF_INT_IMPL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeIntStatus.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeGeometryIntersector;
class KvGeSurface;

// The intersection of a curve over its own interval with a surface over its envelope: isolated
// points and overlaps, each overlap with its image in the surface's parameter space. Giving it
// the input intersects nothing; the first result query runs the curve/surface intersector once,
// later queries read what it found, and new input drops it. The curve and surface are referred
// to and must outlive the use of the entity. Indices name the points first, then the overlaps.
// The entity owns the overlaps' uv curves until a caller takes one: that entry then holds null.
class KvGeCurveSurfIntImpl : public KvGeEntity3dImpl,
                             public KvGePooledObject<KvGeCurveSurfIntImpl> {
 public:
  using KvGePooledObject<KvGeCurveSurfIntImpl>::operator new;
  using KvGePooledObject<KvGeCurveSurfIntImpl>::operator delete;

  // A computed source's answer comes along: the value arrays shared, every uv curve it still
  // holds copied.
  KvGeCurveSurfIntImpl(const KvGeCurveSurfIntImpl& source);
  KvGeCurveSurfIntImpl(const KvGeCurve3d* curve, const KvGeSurface* surface,
                       const KvGeTolerance& tol);
  KvGeCurveSurfIntImpl& operator=(const KvGeCurveSurfIntImpl&) = delete;
  ~KvGeCurveSurfIntImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kCurveSurfaceInt || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCurveSurfaceInt; }
  KvGeEntity3dImpl* copy() const override { return new KvGeCurveSurfIntImpl(*this); }
  // Equal kinds, equal curves and equal surfaces (their own comparison with tol); the
  // tolerances are not compared.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;

  // Drops the answer of a computed entity (deleting every uv curve it still holds).
  void set(const KvGeCurve3d* curve, const KvGeSurface* surface, const KvGeTolerance& tol);
  const KvGeCurve3d* curve() const { return curve_; }
  const KvGeSurface* surface() const { return surface_; }
  const KvGeTolerance& tolerance() const { return tolerance_; }

  // The queries below compute first; while nothing is computed they answer kIntStatusNone.
  int32_t pointCount(KvGeIntStatus& status) const;
  int32_t overlapRangeCount(KvGeIntStatus& status) const;
  // The origin unless the status is kIntStatusOk.
  KvGePoint3d pointAt(int32_t index, KvGeIntStatus& status) const;
  void paramsAt(int32_t index, double& curveParam, KvGePoint2d& uv, KvGeIntStatus& status) const;
  void overlapRangeAt(int32_t index, KvGeParamInterval& range, KvGeIntStatus& status) const;
  // The caller owns the curve; the flag is not used.
  KvGeCurve2d* takeOverlapCurve2d(int32_t index, bool flag, KvGeIntStatus& status);

  bool isComputed() const { return computed_; }

 protected:
  // Runs the intersector once it holds the curve, the surface, the tolerance and the options:
  // the one step where the entity meets the intersection algorithm. True when it decided.
  virtual bool runIntersector(KvGeGeometryIntersector& intersector) const;

 private:
  void computeResults() const;
  void dropResults();
  // kIntStatusOk when index names a result of the wanted kind.
  KvGeIntStatus indexStatus(int32_t index, bool wantOverlap) const;

  const KvGeCurve3d* curve_ = nullptr;
  const KvGeSurface* surface_ = nullptr;
  KvGeTolerance tolerance_{1e-10, 1e-10};
  // The queries are const; the answer is filled on the first one that needs it.
  mutable bool computed_ = false;
  mutable KvArray<KvGePoint3d> points_;
  mutable KvArray<double> curveParams_;
  mutable KvArray<KvGePoint2d> surfaceParams_;
  mutable KvArray<KvGeParamInterval> overlapCurveInterval_;
  mutable std::vector<std::unique_ptr<KvGeCurve2d>> overlapCurve2d_;
};

#endif  // KV_GE_CURVE_SURF_INT_IMPL_H
