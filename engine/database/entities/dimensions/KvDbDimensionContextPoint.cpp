#include "KvDbDimensionContextPoint.h"

#include "KvDbDimension.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityImpl.h"
#include "KvError.h"

namespace {

KvDbDimensionObjectContextDataImpl* kindContext(const KvDbDimension& dimension,
                                                const KvRxClass* kindClass, int32_t index,
                                                KvDbObjectContextDataPtr& keep) {
  keep = KvDbEntityImpl::of(&dimension)->currentContextData();
  if (!keep) return nullptr;
  if (!kindClass || !keep->isKindOf(kindClass))
    throw KvError_NotThatKindOfClass(keep->dynamicClass(), kindClass);
  const auto* data = static_cast<const KvDbDimensionObjectContextData*>(keep.get());
  if (index < 0 || index >= data->pointCount()) throw KvError(eInvalidIndex);
  return data->dimensionDataImpl();
}

}  // namespace

KvGePoint3d kvdbDimensionContextPoint(const KvDbDimension& dimension, const KvRxClass* kindClass,
                                      int32_t index, KvDbContextPointRule rule,
                                      const KvGePoint3d& own) {
  KvDbObjectContextDataPtr keep;
  if (const KvDbDimensionObjectContextDataImpl* data =
          kindContext(dimension, kindClass, index, keep))
    if (rule == KvDbContextPointRule::kAny || !data->isDefault) return data->points[index];
  return own;
}

void kvdbPutDimensionContextPoint(KvDbDimension& dimension, const KvRxClass* kindClass,
                                  int32_t index, KvGePoint3d& own, const KvGePoint3d& point) {
  KvDbObjectContextDataPtr keep;
  KvDbDimensionObjectContextDataImpl* data = kindContext(dimension, kindClass, index, keep);
  if (!data || data->isDefault) own = point;
  if (data) data->points[index] = point;
}
