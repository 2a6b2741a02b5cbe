#include "KvDbProxyTypeMemo.h"

#include "KvDbProxyData.h"

KvDbProxyData* KvDbProxyTypeMemo::proxyDataOf(const KvDbObject* object) {
  const KvDbObjectImpl* impl = object ? object->impl() : nullptr;
  if (!impl) return nullptr;
  const std::type_info* type = &typeid(*impl);
  for (size_t i = 0; i < count_; ++i)
    if (types_[i].type == type) return types_[i].proxy ? kvdbProxyDataOf(object) : nullptr;
  KvDbProxyData* data = kvdbProxyDataOf(object);
  if (count_ < kTypes) types_[count_++] = {type, data != nullptr};
  return data;
}
