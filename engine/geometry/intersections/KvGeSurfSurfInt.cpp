#include "KvGeSurfSurfInt.h"

#include "KvGeCurve3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeSurfSurfIntImpl.h"
#include "KvGeSurface.h"

bool KvGeSurfSurfIntImpl::compute(std::vector<Result>&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfSurfIntImpl::compute", kind());
  return false;
}

bool KvGeSurfSurfIntImpl::ensureComputed() const {
  if (!computed_) {
    std::vector<Result> results;
    if (compute(results)) {
      results_ = std::move(results);
      computed_ = true;
    }
  }
  return computed_;
}

int32_t KvGeSurfSurfIntImpl::numResults(int32_t& status) const {
  if (!ensureComputed()) {
    status = KvGeSurfSurfInt::kNotComputed;
    return 0;
  }
  status = KvGeSurfSurfInt::kOk;
  return static_cast<int32_t>(results_.size());
}

const KvGeSurfSurfIntImpl::Result* KvGeSurfSurfIntImpl::resultAt(int32_t index,
                                                                 int32_t& status) const {
  if (!ensureComputed()) {
    status = KvGeSurfSurfInt::kNotComputed;
    return nullptr;
  }
  if (index < 0 || static_cast<size_t>(index) >= results_.size()) {
    status = KvGeSurfSurfInt::kIndexOutOfRange;
    return nullptr;
  }
  status = KvGeSurfSurfInt::kOk;
  return &results_[static_cast<size_t>(index)];
}

KvGeSurfSurfInt::KvGeSurfSurfInt(const KvGeSurface& surface1, const KvGeSurface& surface2,
                                 const KvGeTolerance& tol)
    : KvGeEntity3d(new KvGeSurfSurfIntImpl(&surface1, &surface2, tol)) {}

KvGeSurfSurfInt::KvGeSurfSurfInt(const KvGeSurfSurfInt& other)
    : KvGeEntity3d(
          new KvGeSurfSurfIntImpl(implAs<KvGeSurfSurfIntImpl>(other, kSurfaceSurfaceInt))) {}

KvGeSurfSurfInt& KvGeSurfSurfInt::operator=(const KvGeSurfSurfInt& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

int32_t KvGeSurfSurfInt::numResults(int32_t& status) const {
  return implAs<KvGeSurfSurfIntImpl>(*this, kSurfaceSurfaceInt).numResults(status);
}

int32_t KvGeSurfSurfInt::resultType(int32_t index, int32_t& status) const {
  const auto* result =
      implAs<KvGeSurfSurfIntImpl>(*this, kSurfaceSurfaceInt).resultAt(index, status);
  return result ? result->type : kIsolatedPoint;
}

KvGeCurve3d* KvGeSurfSurfInt::intersectCurve(int32_t index, int32_t& status) const {
  const auto* result =
      implAs<KvGeSurfSurfIntImpl>(*this, kSurfaceSurfaceInt).resultAt(index, status);
  if (!result || result->type != kIntersectionCurve || !result->curve) return nullptr;
  return result->curve->copyCurve().release();
}
