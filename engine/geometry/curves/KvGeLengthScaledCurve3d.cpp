#include "KvGeLengthScaledCurve3d.h"

#include "KvError.h"
#include "KvGeCurveWrappersImpl.h"

namespace {

// The wrapper classes share the plain curve kind, so their class is checked by type.
const KvGeLengthScaledCurve3dImpl& scaledImpl(KvGeEntity3dImpl* impl) {
  auto* scaled = dynamic_cast<KvGeLengthScaledCurve3dImpl*>(impl);
  if (!scaled) throw KvError(eNotThatKindOfClass);
  return *scaled;
}

}  // namespace

KvGeLengthScaledCurve3d::KvGeLengthScaledCurve3d(const KvGeCurve3d& curve, double scale)
    : KvGeCurve3d(new KvGeLengthScaledCurve3dImpl(curve, scale)) {}

KvGeLengthScaledCurve3d::KvGeLengthScaledCurve3d(const KvGeLengthScaledCurve3d& other)
    : KvGeCurve3d(new KvGeLengthScaledCurve3dImpl(scaledImpl(implOf(other)))) {}

KvGeLengthScaledCurve3d& KvGeLengthScaledCurve3d::operator=(const KvGeLengthScaledCurve3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

const KvGeEntity3d& KvGeLengthScaledCurve3d::wrappedCurve() const {
  return scaledImpl(impl()).wrappedCurve();
}

double KvGeLengthScaledCurve3d::lengthScale() const { return scaledImpl(impl()).value(); }
