#include "KvGeCachingCurve3d.h"

#include "KvError.h"
#include "KvGeCurveWrappersImpl.h"

namespace {

// The wrapper classes share the plain curve kind, so their class is checked by type.
const KvGeCachingCurve3dImpl& cachingImpl(KvGeEntity3dImpl* impl) {
  auto* caching = dynamic_cast<KvGeCachingCurve3dImpl*>(impl);
  if (!caching) throw KvError(eNotThatKindOfClass);
  return *caching;
}

}  // namespace

KvGeCachingCurve3d::KvGeCachingCurve3d(const KvGeCurve3d& curve, double approxTolerance)
    : KvGeCurve3d(new KvGeCachingCurve3dImpl(curve, approxTolerance)) {}

KvGeCachingCurve3d::KvGeCachingCurve3d(const KvGeCachingCurve3d& other)
    : KvGeCurve3d(new KvGeCachingCurve3dImpl(cachingImpl(implOf(other)))) {}

KvGeCachingCurve3d& KvGeCachingCurve3d::operator=(const KvGeCachingCurve3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

const KvGeEntity3d& KvGeCachingCurve3d::wrappedCurve() const {
  return cachingImpl(impl()).wrappedCurve();
}

double KvGeCachingCurve3d::approxTolerance() const { return cachingImpl(impl()).value(); }
