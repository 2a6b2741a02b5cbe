#include "KvDbProxyTypeMemo.h"

#include "KvDbProxyData.h"

KvDbProxyData* KvDbProxyTypeMemo::proxyDataOf(const KvDbObject* object) {
  const KvDbObjectImpl* impl = object ? object->impl() : nullptr;
  if (!impl) return nullptr;
  // A type met for the first time is searched once here; after that only proxies are.
  KvDbProxyData* data = nullptr;
  bool searched = false;
  const bool proxy = proxyTypes_.get(&typeid(*impl), [&] {
    searched = true;
    data = kvdbProxyDataOf(object);
    return data != nullptr;
  });
  if (searched) return data;
  return proxy ? kvdbProxyDataOf(object) : nullptr;
}
