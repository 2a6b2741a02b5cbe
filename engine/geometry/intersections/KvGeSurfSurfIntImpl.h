#ifndef KV_GE_SURF_SURF_INT_IMPL_H
#define KV_GE_SURF_SURF_INT_IMPL_H

#include <memory>
#include <vector>

#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGePoint3d.h"

class KvGeCurve3d;
class KvGeSurface;

// The intersection of two surfaces. The computation belongs to the intersection classes and is
// not implemented yet: it reports eNotImplementedYet, and when the error handler returns every
// query reports "not computed".
class KvGeSurfSurfIntImpl : public KvGeEntity3dImpl, public KvGePooledObject<KvGeSurfSurfIntImpl> {
 public:
  using KvGePooledObject<KvGeSurfSurfIntImpl>::operator new;
  using KvGePooledObject<KvGeSurfSurfIntImpl>::operator delete;

  struct Result {
    int32_t type = 0;
    // Results never change once computed, so copies share them.
    std::shared_ptr<const KvGeCurve3d> curve;
    KvGePoint3d point;
  };

  KvGeSurfSurfIntImpl(const KvGeSurface* surface1, const KvGeSurface* surface2,
                      const KvGeTolerance& tol)
      : surface1_(surface1), surface2_(surface2), tol_(tol) {}
  KvGeSurfSurfIntImpl(const KvGeSurfSurfIntImpl&) = default;
  KvGeSurfSurfIntImpl& operator=(const KvGeSurfSurfIntImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kSurfaceSurfaceInt || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSurfaceSurfaceInt; }
  KvGeEntity3dImpl* copy() const override { return new KvGeSurfSurfIntImpl(*this); }

  // Null with the status set when the index has no result.
  const Result* resultAt(int32_t index, int32_t& status) const;
  int32_t numResults(int32_t& status) const;

 protected:
  const KvGeSurface* surface1() const { return surface1_; }
  const KvGeSurface* surface2() const { return surface2_; }
  // The intersection classes fill the results here.
  virtual bool compute(std::vector<Result>& results) const;

 private:
  bool ensureComputed() const;

  const KvGeSurface* surface1_;
  const KvGeSurface* surface2_;
  KvGeTolerance tol_;
  mutable bool computed_ = false;
  mutable std::vector<Result> results_;
};

#endif  // KV_GE_SURF_SURF_INT_IMPL_H
