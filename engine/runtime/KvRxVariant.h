#ifndef KV_RX_VARIANT_H
#define KV_RX_VARIANT_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvVariant.h"

// A variant boxed as a runtime object, so that it travels where objects do (a dictionary's
// values, a device's properties). Counted through KvRxObjectImpl.
class KvRxVariant : public KvRxObject, public KvVariant {
  KV_RX_DECLARE_MEMBERS(KvRxVariant)
 public:
  KvRxVariant() = default;
  explicit KvRxVariant(const KvVariant& value) : KvVariant(value) {}

  static KvSmartPtr<KvRxVariant> createObject(const KvVariant& value);
  static KvSmartPtr<KvRxVariant> createBool(bool value);
  static KvSmartPtr<KvRxVariant> createInt8(int8_t value);
  static KvSmartPtr<KvRxVariant> createInt16(int16_t value);
  static KvSmartPtr<KvRxVariant> createInt32(int32_t value);
  static KvSmartPtr<KvRxVariant> createInt64(int64_t value);
  static KvSmartPtr<KvRxVariant> createDouble(double value);

  // The variant an object carries; NotThatKindOfClass for null and for an object that is no
  // boxed variant. The variant lives as long as the object.
  static const KvVariant& unbox(const KvRxObject* value);

  KvRxObjectPtr duplicate() const override;
};

#endif  // KV_RX_VARIANT_H
