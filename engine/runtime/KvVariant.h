#ifndef KV_VARIANT_H
#define KV_VARIANT_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "KvAnsiString.h"
#include "KvArray.h"
#include "KvError.h"
#include "KvRxObject.h"
#include "KvString.h"

// One value of a small set of types that knows which one it holds: a string (wide or narrow), a
// boolean, an integer of 8 to 64 bits, a double, a runtime object, a pointer to such a value held
// elsewhere, an array of any of them, or a pointer to such an array. Reading it as another type
// raises KvError_InvalidVariantType. The variant does not own what a reference code points to.
class KvVariant {
 public:
  // Bits 0 to 5 of a type code select the base type; bit 0x40 marks a pointer to a value held
  // elsewhere, bit 0x80 an array of the base type, both a pointer to such an array. Codes 10 to
  // 63 are left to derived variants, which answer their own codes and ask factoryForType for
  // the rest.
  enum Type : uint32_t {
    kVoid = 0,
    kString = 1,
    kBool = 2,
    kInt8 = 3,
    kInt16 = 4,
    kInt32 = 5,
    kInt64 = 6,
    kDouble = 7,
    kAnsiString = 8,
    kRxObjectPtr = 9,
    kByRef = 0x40,
    kArray = 0x80,
  };

  // Every stored value is one of these, or a plain value of at most 8 bytes.
  static constexpr size_t kStorageSize = 8;
  static constexpr size_t kStorageAlign = 8;

  KvVariant() = default;
  KvVariant(const KvVariant& other) : KvVariant() { assignFrom(other); }
  KvVariant& operator=(const KvVariant& other) {
    if (this != &other) assignFrom(other);
    return *this;
  }
  // Ends a value of the base codes; a derived variant ends values of its own codes in its own
  // destructor.
  virtual ~KvVariant();

  uint32_t type() const { return typeCode_; }
  bool isEmpty() const { return typeCode_ == kVoid; }

  // Copies the other variant's value under the same code; code 0 empties this variant. Raises
  // KvError_InvalidVariantType for a code the base variant does not know; this one is then kept.
  void assignFrom(const KvVariant& other);

#define KV_VARIANT_ACCESSORS(Name, name, T, Getter)     \
  void assign##Name(Getter value);                      \
  Getter name##Value() const;                           \
  void assign##Name##Reference(T* value);               \
  T*& name##Reference();                                \
  void assign##Name##Array(const KvArray<T>& value);    \
  KvArray<T>& name##Array();                            \
  const KvArray<T>& name##Array() const;                \
  void assign##Name##ArrayReference(KvArray<T>* value); \
  KvArray<T>*& name##ArrayReference();
  KV_VARIANT_ACCESSORS(Bool, bool, bool, bool)
  KV_VARIANT_ACCESSORS(Int8, int8, int8_t, int8_t)
  KV_VARIANT_ACCESSORS(Int16, int16, int16_t, int16_t)
  KV_VARIANT_ACCESSORS(Int32, int32, int32_t, int32_t)
  KV_VARIANT_ACCESSORS(Int64, int64, int64_t, int64_t)
  KV_VARIANT_ACCESSORS(Double, double, double, double)
  KV_VARIANT_ACCESSORS(String, string, KvString, const KvString&)
  KV_VARIANT_ACCESSORS(AnsiString, ansiString, KvAnsiString, const KvAnsiString&)
  KV_VARIANT_ACCESSORS(Object, object, KvRxObjectPtr, const KvRxObjectPtr&)
#undef KV_VARIANT_ACCESSORS
  // The held texts and object, for writing.
  KvString& stringValue();
  KvAnsiString& ansiStringValue();
  KvRxObjectPtr& objectValue();

 protected:
  // Ends the held value through the factory of its code and makes an empty value of the new code,
  // unless both codes share one factory, which leaves the storage as it is. A derived variant
  // answers its own codes here and passes the rest on.
  virtual void changeType(uint32_t newType, uint32_t& typeCode, void* storage);

  void* storage() { return storage_; }
  const void* storage() const { return storage_; }
  template <class T>
  T& as() {
    return *std::launder(reinterpret_cast<T*>(storage_));
  }
  template <class T>
  const T& as() const {
    return *std::launder(reinterpret_cast<const T*>(storage_));
  }
  // Raises KvError_InvalidVariantType unless the held code is type.
  void requireType(uint32_t type) const;
  void setType(uint32_t type) { changeType(type, typeCode_, storage_); }

 private:
  uint32_t typeCode_ = kVoid;
  alignas(8) unsigned char storage_[8] = {};

 public:
  // Makes an empty value of one type in raw storage and ends it again. construct expects storage
  // that holds no value; destroy leaves storage that holds none.
  class TypeFactory {
   public:
    virtual void constructIn(void* storage) const = 0;
    virtual void destroyIn(void* storage) const = 0;
    virtual ~TypeFactory() = default;
  };

  // The factory of a type code; null for a code that the base variant does not know. One static
  // factory serves each code, so two codes share storage handling exactly when their factories
  // are the same object (every pointer code shares the 64-bit integer's).
  static const TypeFactory* factoryForType(uint32_t type);
};

static_assert(sizeof(KvString) <= KvVariant::kStorageSize);
static_assert(sizeof(KvAnsiString) <= KvVariant::kStorageSize);
static_assert(sizeof(KvRxObjectPtr) <= KvVariant::kStorageSize);
static_assert(sizeof(KvArray<KvString>) <= KvVariant::kStorageSize);

// Raised when a variant is read as a type that it does not hold ("Invalid ResBuf").
class KvError_InvalidVariantType : public KvError {
 public:
  KvError_InvalidVariantType() : KvError(eInvalidResBuf) {}
};

#endif  // KV_VARIANT_H
