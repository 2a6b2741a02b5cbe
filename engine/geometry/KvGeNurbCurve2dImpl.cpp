#include "KvGeNurbCurve2dImpl.h"

#include <vector>

bool KvGeNurbCurve2dImpl::isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const {
  return other.kind() == kind() &&
         core.isEqualTo(static_cast<const KvGeNurbCurve2dImpl&>(other).core, tol);
}

void KvGeNurbCurve2dImpl::evaluate(double param, int32_t count, KvGeVector2d* results) const {
  std::vector<KvGeVector3d> values(size_t(count) + 1);
  core.evaluate(param, count, values.data());
  for (int32_t i = 0; i <= count; ++i)
    results[i] = KvGeVector2d(values[size_t(i)].x, values[size_t(i)].y);
}
