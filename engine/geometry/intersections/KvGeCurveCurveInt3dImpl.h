#ifndef KV_GE_CURVE_CURVE_INT3D_IMPL_H
#define KV_GE_CURVE_CURVE_INT3D_IMPL_H

#include <cstdint>

#include "KvGeCurveCurveIntCache.h"
#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGePointOnCurve3d;

// The intersection of two 3D curves over a parameter range on each: isolated points and
// overlaps. Giving it the input intersects nothing; the first query that needs an answer runs
// the curve pair intersector once, later queries read what it found, and new input drops it.
// The curves are referred to and must outlive the use of the entity; a change of a curve is
// not noticed until the curve is given again with set. planeNormal is a reference vector that
// is stored, compared and returned but takes no part in the computation.
class KvGeCurveCurveInt3dImpl : public KvGeEntity3dImpl,
                                public KvGePooledObject<KvGeCurveCurveInt3dImpl> {
 public:
  using KvGePooledObject<KvGeCurveCurveInt3dImpl>::operator new;
  using KvGePooledObject<KvGeCurveCurveInt3dImpl>::operator delete;
  using Cache = KvGeCurveCurveIntCache<KvGeCurve3d, KvGePoint3d>;

  KvGeCurveCurveInt3dImpl(const KvGeCurveCurveInt3dImpl& source);
  KvGeCurveCurveInt3dImpl(const KvGeCurve3d* curve1, const KvGeCurve3d* curve2,
                          const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                          const KvGeVector3d& planeNormal, const KvGeTolerance& tol);
  // Each curve's own interval is its range.
  KvGeCurveCurveInt3dImpl(const KvGeCurve3d* curve1, const KvGeCurve3d* curve2,
                          const KvGeVector3d& planeNormal, const KvGeTolerance& tol);
  KvGeCurveCurveInt3dImpl& operator=(const KvGeCurveCurveInt3dImpl&) = delete;

  bool isOfKind(int32_t kind) const override {
    return kind == kCurveCurveInt3d || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCurveCurveInt3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeCurveCurveInt3dImpl(*this); }
  // Equal kinds, equal curves (their own comparison with tol), both ranges' bounds within 1e-10
  // whatever their flags, and planeNormal componentwise within tol.equalVector. The entities'
  // own tolerances are not compared.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;

  virtual const KvGeCurve3d* curve1() const { return cache_.curve1; }
  virtual const KvGeCurve3d* curve2() const { return cache_.curve2; }
  virtual void getRanges(KvGeParamInterval& range1, KvGeParamInterval& range2) const;
  virtual KvGeVector3d planeNormal() const { return planeNormal_; }
  virtual KvGeTolerance tolerance() const { return cache_.tolerance; }

  // The queries below compute first. A bad index (or nothing computed, as with a null curve)
  // answers the origin or leaves the outputs as they were.
  virtual int32_t pointCount() const;
  virtual KvGePoint3d pointAt(int32_t index) const;
  virtual void paramsAt(int32_t index, double& param1, double& param2) const;
  virtual void pointOnCurve1At(int32_t index, KvGePointOnCurve3d& point) const;
  virtual void pointOnCurve2At(int32_t index, KvGePointOnCurve3d& point) const;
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
  virtual void set(const KvGeCurve3d* curve1, const KvGeCurve3d* curve2,
                   const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                   const KvGeVector3d& planeNormal, const KvGeTolerance& tol);
  virtual void set(const KvGeCurve3d* curve1, const KvGeCurve3d* curve2,
                   const KvGeVector3d& planeNormal, const KvGeTolerance& tol);

  bool isComputed() const { return cache_.computed; }

 private:
  void computeResults() const;

  Cache cache_;
  KvGeVector3d planeNormal_;
};

#endif  // KV_GE_CURVE_CURVE_INT3D_IMPL_H
