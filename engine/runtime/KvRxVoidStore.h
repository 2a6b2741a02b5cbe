// A counted runtime object that carries one raw pointer across an interface that returns
// runtime objects. It never deletes what it carries: whoever unpacks it owns the pointee.
#ifndef KV_RX_VOID_STORE_H
#define KV_RX_VOID_STORE_H

#include "KvRxObject.h"

class KvRxVoidStore : public KvRxObject {
 public:
  void* data() const { return data_; }
  void setData(void* data) { data_ = data; }

 private:
  void* data_ = nullptr;
};

using KvRxVoidStorePtr = KvSmartPtr<KvRxVoidStore>;

inline KvRxVoidStorePtr kvrxCreateVoidStore(void* data) {
  KvRxVoidStorePtr store = KvRxObjectImpl<KvRxVoidStore>::createObject();
  store->setData(data);
  return store;
}

#endif  // KV_RX_VOID_STORE_H
