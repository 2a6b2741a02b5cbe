#include "KvRxPropDesc.h"

#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvRxPropDesc, KvRxObject, nullptr)

void kvrxStorePropDesc(KvRxDictionary* map, const KvRxPropDescPtr& descriptor) {
  map->store(descriptor->propertyName(), descriptor.get());
}

KvRxDictionary* KvRxPropDescMapHolder::map() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!map_) {
    // Filled before it is published: a fill that fails leaves no half-made map behind.
    KvRxDictionaryPtr made = KvRxDictionary::createInstance();
    fill_(made.get());
    map_ = std::move(made);
  }
  return map_.get();
}
