#ifndef KV_GE_CURVE_CURVE_INT2D_IMPL_H
#define KV_GE_CURVE_CURVE_INT2D_IMPL_H

#include <cstdint>

#include "KvGeCurveCurveIntCache.h"
#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

class KvGeCurve2d;
class KvGePointOnCurve2d;

// The intersection of two 2D curves over a parameter range on each: isolated points and
// overlaps; the twin of KvGeCurveCurveInt3dImpl without the plane normal. Giving it the input
// intersects nothing; the first query that needs an answer runs the 2D curve pair intersector
// once, later queries read what it found, and new input drops it. The curves are referred to
// and must outlive the use of the entity; a change of a curve is not noticed until the curve
// is given again with set.
class KvGeCurveCurveInt2dImpl : public KvGeEntity2dImpl,
                                public KvGePooledObject<KvGeCurveCurveInt2dImpl> {
 public:
  using KvGePooledObject<KvGeCurveCurveInt2dImpl>::operator new;
  using KvGePooledObject<KvGeCurveCurveInt2dImpl>::operator delete;
  using Cache = KvGeCurveCurveIntCache<KvGeCurve2d, KvGePoint2d>;

  KvGeCurveCurveInt2dImpl(const KvGeCurveCurveInt2dImpl& source);
  KvGeCurveCurveInt2dImpl(const KvGeCurve2d* curve1, const KvGeCurve2d* curve2,
                          const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                          const KvGeTolerance& tol);
  // Each curve's own interval is its range.
  KvGeCurveCurveInt2dImpl(const KvGeCurve2d* curve1, const KvGeCurve2d* curve2,
                          const KvGeTolerance& tol);
  KvGeCurveCurveInt2dImpl& operator=(const KvGeCurveCurveInt2dImpl&) = delete;

  bool isOfKind(int32_t kind) const override {
    return kind == kCurveCurveInt2d || KvGeEntity2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCurveCurveInt2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeCurveCurveInt2dImpl(*this); }
  // Equal kinds, equal curves (their own comparison with tol) and both ranges' bounds within
  // 1e-10 whatever their flags. The entities' own tolerances are not compared.
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;

  virtual const KvGeCurve2d* curve1() const { return cache_.curve1; }
  virtual const KvGeCurve2d* curve2() const { return cache_.curve2; }
  virtual void getRanges(KvGeParamInterval& range1, KvGeParamInterval& range2) const;
  virtual KvGeTolerance tolerance() const { return cache_.tolerance; }

  // The queries below compute first. A bad index (or nothing computed, as with a null curve)
  // answers the origin or leaves the outputs as they were.
  virtual int32_t pointCount() const;
  virtual KvGePoint2d pointAt(int32_t index) const;
  virtual void paramsAt(int32_t index, double& param1, double& param2) const;
  virtual void pointOnCurve1At(int32_t index, KvGePointOnCurve2d& point) const;
  virtual void pointOnCurve2At(int32_t index, KvGePointOnCurve2d& point) const;
  // Not supported: each reports eNotImplementedYet naming itself and gives false.
  virtual bool getIntConfigs(int32_t index, int32_t& config1wrt2, int32_t& config2wrt1) const;
  virtual bool isTangential(int32_t index) const;
  virtual bool isTransversal(int32_t index) const;
  // The equal-point value of the tolerance, for every index; computes nothing.
  virtual double pointTolerance(int32_t index) const;
  virtual int32_t overlapRangeCount() const;
  virtual bool overlapDirection(int32_t index) const;
  virtual void overlapRangesAt(int32_t index, KvGeParamInterval& range1,
                               KvGeParamInterval& range2) const;
  // Exchanges the curves and ranges and, when computed, the parameters of every point and the
  // overlap arrays; the points themselves stay.
  virtual void swapCurves() { cache_.swapCurves(); }
  // Only a computed entity sorts; the overlaps keep their order.
  virtual void sortPointsByParam1() { cache_.sortPointsByParam(true); }
  virtual void sortPointsByParam2() { cache_.sortPointsByParam(false); }
  virtual void set(const KvGeCurve2d* curve1, const KvGeCurve2d* curve2,
                   const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                   const KvGeTolerance& tol);
  virtual void set(const KvGeCurve2d* curve1, const KvGeCurve2d* curve2, const KvGeTolerance& tol);

  bool isComputed() const { return cache_.computed; }

 private:
  void computeResults() const;

  Cache cache_;
};

#endif  // KV_GE_CURVE_CURVE_INT2D_IMPL_H
