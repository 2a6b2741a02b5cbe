#include "KvVariant.h"

#include <cstring>
#include <new>

namespace {

class VoidFactory final : public KvVariant::TypeFactory {
 public:
  void constructIn(void*) const override {}
  void destroyIn(void*) const override {}
};

// Plain values: the storage is zeroed whole, whatever the width of the type.
template <class T>
class MemFactory final : public KvVariant::TypeFactory {
  static_assert(sizeof(T) <= KvVariant::kStorageSize);

 public:
  void constructIn(void* storage) const override {
    std::memset(storage, 0, KvVariant::kStorageSize);
  }
  void destroyIn(void*) const override {}
};

template <class T>
class ObjFactory final : public KvVariant::TypeFactory {
  static_assert(sizeof(T) <= KvVariant::kStorageSize && alignof(T) <= KvVariant::kStorageAlign);

 public:
  void constructIn(void* storage) const override { new (storage) T(); }
  void destroyIn(void* storage) const override { static_cast<T*>(storage)->~T(); }
};

const VoidFactory gVoid;
const ObjFactory<KvString> gString;
const MemFactory<bool> gBool;
const MemFactory<int8_t> gInt8;
const MemFactory<int16_t> gInt16;
const MemFactory<int32_t> gInt32;
const MemFactory<int64_t> gInt64;
const MemFactory<double> gDouble;
const ObjFactory<KvAnsiString> gAnsiString;
const ObjFactory<KvRxObjectPtr> gObject;
const ObjFactory<KvArray<KvString>> gStringArray;
const ObjFactory<KvArray<bool>> gBoolArray;
const ObjFactory<KvArray<int8_t>> gInt8Array;
const ObjFactory<KvArray<int16_t>> gInt16Array;
const ObjFactory<KvArray<int32_t>> gInt32Array;
const ObjFactory<KvArray<int64_t>> gInt64Array;
const ObjFactory<KvArray<double>> gDoubleArray;
const ObjFactory<KvArray<KvAnsiString>> gAnsiStringArray;
const ObjFactory<KvArray<KvRxObjectPtr>> gObjectArray;

// Indexed by base code 0 to 9.
const KvVariant::TypeFactory* const kValues[] = {
    &gVoid, &gString, &gBool, &gInt8, &gInt16, &gInt32, &gInt64, &gDouble, &gAnsiString, &gObject};
const KvVariant::TypeFactory* const kArrays[] = {
    nullptr,      &gStringArray, &gBoolArray,   &gInt8Array,       &gInt16Array,
    &gInt32Array, &gInt64Array,  &gDoubleArray, &gAnsiStringArray, &gObjectArray};

}  // namespace

const KvVariant::TypeFactory* KvVariant::factoryForType(uint32_t type) {
  if (type > (kArray | kByRef | kRxObjectPtr)) return nullptr;
  const uint32_t base = type & 0x3F;
  if (base > kRxObjectPtr) return nullptr;
  if (type == kVoid) return &gVoid;
  if (base == kVoid) return nullptr;  // 0x40, 0x80 and 0xC0 alone name no type
  // A pointer, to a value or to an array, is a plain 8-byte value.
  if (type & kByRef) return &gInt64;
  return (type & kArray) ? kArrays[base] : kValues[base];
}

KvVariant::~KvVariant() {
  // Not through the virtual operation: a derived variant has already ended its own values.
  if (const TypeFactory* f = factoryForType(typeCode_)) f->destroyIn(storage_);
  typeCode_ = kVoid;
}

void KvVariant::changeType(uint32_t newType, uint32_t& typeCode, void* storage) {
  const TypeFactory* from = factoryForType(typeCode);
  const TypeFactory* to = factoryForType(newType);
  if (from != to) {
    if (from) from->destroyIn(storage);
    if (to) to->constructIn(storage);
  }
  typeCode = newType;
}

void KvVariant::requireType(uint32_t type) const {
  if (typeCode_ != type) throw KvError_InvalidVariantType();
}

namespace {
// The plain integer getters also read every narrower integer code down to the boolean; the
// zeroing of the whole storage on a type change makes those read back zero-extended.
bool readsAsInteger(uint32_t held, uint32_t getter) {
  return held >= KvVariant::kBool && held <= getter;
}
}  // namespace

#define KV_VARIANT_FORMS(Name, name, T, Code)                       \
  void KvVariant::assign##Name##Reference(T* value) {               \
    setType(Code | kByRef);                                         \
    as<T*>() = value;                                               \
  }                                                                 \
  T*& KvVariant::name##Reference() {                                \
    requireType(Code | kByRef);                                     \
    return as<T*>();                                                \
  }                                                                 \
  void KvVariant::assign##Name##Array(const KvArray<T>& value) {    \
    setType(Code | kArray);                                         \
    as<KvArray<T>>() = value;                                       \
  }                                                                 \
  KvArray<T>& KvVariant::name##Array() {                            \
    requireType(Code | kArray);                                     \
    return as<KvArray<T>>();                                        \
  }                                                                 \
  const KvArray<T>& KvVariant::name##Array() const {                \
    requireType(Code | kArray);                                     \
    return as<KvArray<T>>();                                        \
  }                                                                 \
  void KvVariant::assign##Name##ArrayReference(KvArray<T>* value) { \
    setType(Code | kArray | kByRef);                                \
    as<KvArray<T>*>() = value;                                      \
  }                                                                 \
  KvArray<T>*& KvVariant::name##ArrayReference() {                  \
    requireType(Code | kArray | kByRef);                            \
    return as<KvArray<T>*>();                                       \
  }

#define KV_VARIANT_PLAIN(Name, name, T, Code) \
  void KvVariant::assign##Name(T value) {     \
    setType(Code);                            \
    as<T>() = value;                          \
  }                                           \
  KV_VARIANT_FORMS(Name, name, T, Code)

#define KV_VARIANT_INTEGER(Name, name, T, Code)                               \
  KV_VARIANT_PLAIN(Name, name, T, Code)                                       \
  T KvVariant::name##Value() const {                                          \
    if (!readsAsInteger(typeCode_, Code)) throw KvError_InvalidVariantType(); \
    return as<T>();                                                           \
  }

#define KV_VARIANT_OBJECT(Name, name, T, Code)   \
  void KvVariant::assign##Name(const T& value) { \
    setType(Code);                               \
    as<T>() = value;                             \
  }                                              \
  const T& KvVariant::name##Value() const {      \
    requireType(Code);                           \
    return as<T>();                              \
  }                                              \
  T& KvVariant::name##Value() {                  \
    requireType(Code);                           \
    return as<T>();                              \
  }                                              \
  KV_VARIANT_FORMS(Name, name, T, Code)

KV_VARIANT_PLAIN(Bool, bool, bool, kBool)
bool KvVariant::boolValue() const {
  requireType(kBool);
  return as<bool>();
}
KV_VARIANT_PLAIN(Double, double, double, kDouble)
double KvVariant::doubleValue() const {
  requireType(kDouble);
  return as<double>();
}
KV_VARIANT_INTEGER(Int8, int8, int8_t, kInt8)
KV_VARIANT_INTEGER(Int16, int16, int16_t, kInt16)
KV_VARIANT_INTEGER(Int32, int32, int32_t, kInt32)
KV_VARIANT_INTEGER(Int64, int64, int64_t, kInt64)
KV_VARIANT_OBJECT(String, string, KvString, kString)
KV_VARIANT_OBJECT(AnsiString, ansiString, KvAnsiString, kAnsiString)
KV_VARIANT_OBJECT(Object, object, KvRxObjectPtr, kRxObjectPtr)

#undef KV_VARIANT_OBJECT
#undef KV_VARIANT_INTEGER
#undef KV_VARIANT_PLAIN
#undef KV_VARIANT_FORMS

void KvVariant::assignFrom(const KvVariant& o) {
  if (&o == this) return;
  const uint32_t code = o.typeCode_;
  if (code == kVoid) {
    setType(kVoid);
    return;
  }
  const uint32_t base = code & 0x3F;
  if (base < kString || base > kRxObjectPtr || factoryForType(code) == nullptr)
    throw KvError_InvalidVariantType();
  // Every pointer form is one pointer wide whatever it points to.
  if (code & kByRef) {
    void* p = o.as<void*>();
    setType(code);
    as<void*>() = p;
    return;
  }
  const KvVariant& other = o;
  if (code & kArray) {
    switch (base) {
      case kString:
        assignStringArray(other.stringArray());
        return;
      case kBool:
        assignBoolArray(other.boolArray());
        return;
      case kInt8:
        assignInt8Array(other.int8Array());
        return;
      case kInt16:
        assignInt16Array(other.int16Array());
        return;
      case kInt32:
        assignInt32Array(other.int32Array());
        return;
      case kInt64:
        assignInt64Array(other.int64Array());
        return;
      case kDouble:
        assignDoubleArray(other.doubleArray());
        return;
      case kAnsiString:
        assignAnsiStringArray(other.ansiStringArray());
        return;
      default:
        assignObjectArray(other.objectArray());
        return;
    }
  }
  switch (base) {
    case kString:
      assignString(KvString(other.stringValue()));
      return;
    case kBool:
      assignBool(other.boolValue());
      return;
    case kInt8:
      assignInt8(other.int8Value());
      return;
    case kInt16:
      assignInt16(other.int16Value());
      return;
    case kInt32:
      assignInt32(other.int32Value());
      return;
    case kInt64:
      assignInt64(other.int64Value());
      return;
    case kDouble:
      assignDouble(other.doubleValue());
      return;
    case kAnsiString:
      assignAnsiString(KvAnsiString(other.ansiStringValue()));
      return;
    default:
      assignObject(KvRxObjectPtr(other.objectValue()));
      return;
  }
}
