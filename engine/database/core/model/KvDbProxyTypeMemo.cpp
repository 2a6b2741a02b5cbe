#include "KvDbProxyTypeMemo.h"

#include <cstdint>

#include "KvDbProxyData.h"

KvDbProxyData* KvDbProxyTypeMemo::proxyDataOf(const KvDbObject* object) {
  const KvDbObjectImpl* impl = object ? object->impl() : nullptr;
  if (!impl) return nullptr;
  const std::type_info* type = &typeid(*impl);
  size_t slot = (reinterpret_cast<uintptr_t>(type) >> 4) % kSlots;
  // At most half the slots are taken: the probe ends at the type or at a free slot.
  while (types_[slot].type && types_[slot].type != type)
    slot = (slot + 1) % kSlots;
  if (types_[slot].type) return types_[slot].proxy ? kvdbProxyDataOf(object) : nullptr;
  KvDbProxyData* data = kvdbProxyDataOf(object);
  if (count_ < kMaxTypes) {
    types_[slot] = {type, data != nullptr};
    ++count_;
  }
  return data;
}
