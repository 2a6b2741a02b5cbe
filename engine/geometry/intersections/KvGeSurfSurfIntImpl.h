#ifndef KV_GE_SURF_SURF_INT_IMPL_H
#define KV_GE_SURF_SURF_INT_IMPL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeIntStatus.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

// The intersection of two surfaces over their envelopes: isolated points and intersection
// curves, each curve with its image in the parameter space of both surfaces. Giving it the
// input intersects nothing; the first result query runs the surfaces intersector once, later
// queries read what it found, and new input drops it. The surfaces are referred to and must
// outlive the use of the entity. The entity owns the curves it found until a caller takes one:
// that entry then holds null, and asking for it again answers kIntStatusNone.
class KvGeSurfSurfIntImpl : public KvGeEntity3dImpl, public KvGePooledObject<KvGeSurfSurfIntImpl> {
 public:
  using KvGePooledObject<KvGeSurfSurfIntImpl>::operator new;
  using KvGePooledObject<KvGeSurfSurfIntImpl>::operator delete;

  // A computed source's answer comes along: the point arrays shared, every curve it still
  // holds copied.
  KvGeSurfSurfIntImpl(const KvGeSurfSurfIntImpl& source);
  KvGeSurfSurfIntImpl(const KvGeSurface* surface1, const KvGeSurface* surface2,
                      const KvGeTolerance& tol);
  KvGeSurfSurfIntImpl& operator=(const KvGeSurfSurfIntImpl&) = delete;
  ~KvGeSurfSurfIntImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kSurfaceSurfaceInt || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSurfaceSurfaceInt; }
  KvGeEntity3dImpl* copy() const override { return new KvGeSurfSurfIntImpl(*this); }
  // Equal kinds and equal surfaces (their own comparison with tol); tolerances are not compared.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;

  virtual const KvGeSurface* surface1() const { return surface1_; }
  virtual const KvGeSurface* surface2() const { return surface2_; }
  virtual KvGeTolerance tolerance() const { return tolerance_; }
  // The queries below compute first; while nothing is computed they answer kIntStatusNone.
  virtual int32_t resultCount(KvGeIntStatus& status) const;
  virtual int32_t pointCount(KvGeIntStatus& status) const;
  // The caller owns the curve; the flag is not used.
  virtual KvGeCurve3d* takeIntCurve3d(int32_t index, bool flag, KvGeIntStatus& status);
  virtual KvGeCurve2d* takeIntCurve2d(int32_t index, bool flag, bool onSurface1,
                                      KvGeIntStatus& status);
  // The origin unless the status is kIntStatusOk.
  virtual KvGePoint3d pointAt(int32_t index, KvGeIntStatus& status) const;
  virtual void pointParamsAt(int32_t index, KvGePoint2d& uv1, KvGePoint2d& uv2,
                             KvGeIntStatus& status) const;
  // Not supported: reports eNotImplementedYet naming itself and gives false.
  virtual bool getIntConfigs(int32_t index, int32_t& config1, int32_t& config2) const;
  virtual int32_t curveCount(KvGeIntStatus& status) const;
  // 0 for a point, 1 for a curve.
  virtual int32_t dimensionAt(int32_t index, KvGeIntStatus& status) const;
  // Not supported: reports eNotImplementedYet naming itself and gives 0.
  virtual int32_t getType(int32_t index) const;
  virtual bool haveOverlap(KvGeIntStatus& status) const;
  // Drops the answer of a computed entity (deleting every curve it still holds).
  virtual void set(const KvGeSurface* surface1, const KvGeSurface* surface2,
                   const KvGeTolerance& tol);

  bool isComputed() const { return computed_; }
  // The curve held at a curve index, without handing it over; null when taken or not a curve.
  const KvGeCurve3d* intCurve3dAt(int32_t index) const;

 private:
  void computeResults() const;
  void dropResults();
  // kIntStatusOk when index names a result of the wanted dimension.
  KvGeIntStatus indexStatus(int32_t index, bool wantCurve) const;

  const KvGeSurface* surface1_ = nullptr;
  const KvGeSurface* surface2_ = nullptr;
  KvGeTolerance tolerance_{1e-10, 1e-10};
  // The queries are const; the answer is filled on the first one that needs it.
  mutable bool computed_ = false;
  mutable std::vector<std::unique_ptr<KvGeCurve3d>> intCurve3d_;
  mutable std::vector<std::unique_ptr<KvGeCurve2d>> intCurve2d1_;
  mutable std::vector<std::unique_ptr<KvGeCurve2d>> intCurve2d2_;
  mutable KvArray<KvGePoint3d> points_;
  mutable KvArray<KvGePoint2d> surface1Params_;
  mutable KvArray<KvGePoint2d> surface2Params_;
  mutable bool haveOverlap_ = false;
};

#endif  // KV_GE_SURF_SURF_INT_IMPL_H
