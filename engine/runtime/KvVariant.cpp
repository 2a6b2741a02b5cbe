#include "KvVariant.h"

#include <cstring>
#include <new>

namespace {

class VoidFactory final : public KvVariant::TypeFactory {
 public:
  void construct(void*) const override {}
  void destroy(void*) const override {}
};

// Plain values: the storage is zeroed whole, whatever the width of the type.
template <class T>
class MemFactory final : public KvVariant::TypeFactory {
  static_assert(sizeof(T) <= KvVariant::kStorageSize);

 public:
  void construct(void* storage) const override { std::memset(storage, 0, KvVariant::kStorageSize); }
  void destroy(void*) const override {}
};

template <class T>
class ObjFactory final : public KvVariant::TypeFactory {
  static_assert(sizeof(T) <= KvVariant::kStorageSize && alignof(T) <= KvVariant::kStorageAlign);

 public:
  void construct(void* storage) const override { new (storage) T(); }
  void destroy(void* storage) const override { static_cast<T*>(storage)->~T(); }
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
