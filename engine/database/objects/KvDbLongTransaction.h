// The state of one in-place edit of a block or reference (DXF "LONG_TRANSACTION", built-in DWG
// class 76). Only its class and common object fields exist so far, so that drawings and undo
// records that hold one read and write; the work set and check-out state are not kept.
#pragma once

#include <cstdint>

#include "KvDbObject.h"

class KvDbLongTransaction : public KvDbObject {
 public:
  static constexpr uint16_t kBuiltinNumber = 76;

  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbLongTransaction> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbLongTransaction>::fromObject(object);
  }
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLongTransaction> createInstance();

  KvDbLongTransaction();
  ~KvDbLongTransaction() override;
};
