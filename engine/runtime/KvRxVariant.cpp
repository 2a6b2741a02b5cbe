#include "KvRxVariant.h"

#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvRxVariant, KvRxObject, nullptr)

namespace {

template <class Assign>
KvSmartPtr<KvRxVariant> boxed(Assign assign) {
  KvSmartPtr<KvRxVariant> box = KvRxObjectImpl<KvRxVariant>::createObject();
  assign(*box);
  return box;
}

}  // namespace

KvSmartPtr<KvRxVariant> KvRxVariant::createObject(const KvVariant& value) {
  return KvRxObjectImpl<KvRxVariant>::createObject(value);
}

KvSmartPtr<KvRxVariant> KvRxVariant::createBool(bool value) {
  return boxed([value](KvVariant& v) { v.assignBool(value); });
}

KvSmartPtr<KvRxVariant> KvRxVariant::createInt8(int8_t value) {
  return boxed([value](KvVariant& v) { v.assignInt8(value); });
}

KvSmartPtr<KvRxVariant> KvRxVariant::createInt16(int16_t value) {
  return boxed([value](KvVariant& v) { v.assignInt16(value); });
}

KvSmartPtr<KvRxVariant> KvRxVariant::createInt32(int32_t value) {
  return boxed([value](KvVariant& v) { v.assignInt32(value); });
}

KvSmartPtr<KvRxVariant> KvRxVariant::createInt64(int64_t value) {
  return boxed([value](KvVariant& v) { v.assignInt64(value); });
}

KvSmartPtr<KvRxVariant> KvRxVariant::createDouble(double value) {
  return boxed([value](KvVariant& v) { v.assignDouble(value); });
}

const KvVariant& KvRxVariant::unbox(const KvRxObject* value) {
  // Found through the C++ type rather than the class dictionary: a box works before its class
  // is registered, and its class only names it in the error.
  const auto* box = dynamic_cast<const KvRxVariant*>(value);
  if (!box) kvrxThrowNotThatKindOfClass(value ? value->dynamicClass() : nullptr, staticClass());
  return *box;
}

KvRxObjectPtr KvRxVariant::duplicate() const { return createObject(*this); }
