#pragma once

#include <cstddef>
#include <cstdint>

#include "KvAnsiString.h"
#include "KvArray.h"
#include "KvError.h"
#include "KvRxObject.h"
#include "KvString.h"

// A typed value. So far only the part that prepares and ends the storage of each type of value:
// the type codes and one factory per code.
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

  // Makes an empty value of one type in raw storage and ends it again. construct expects storage
  // that holds no value; destroy leaves storage that holds none.
  class TypeFactory {
   public:
    virtual void construct(void* storage) const = 0;
    virtual void destroy(void* storage) const = 0;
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
