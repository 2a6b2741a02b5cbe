#include "KvVariant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "KvAnsiString.h"
#include "KvArray.h"
#include "KvRxObject.h"
#include "KvString.h"

namespace {

using Factory = const KvVariant::TypeFactory*;

struct alignas(KvVariant::kStorageAlign) Storage {
  unsigned char bytes[KvVariant::kStorageSize];
};

TEST(KvVariant, FactoryOfEveryTypeCode) {
  Factory plain64 = KvVariant::factoryForType(KvVariant::kInt64);
  ASSERT_NE(plain64, nullptr);
  std::set<Factory> distinct;
  for (uint32_t code = 0; code < 0x200; ++code) {
    SCOPED_TRACE(code);
    const Factory f = KvVariant::factoryForType(code);
    const uint32_t base = code & 0x3F;
    const bool known = base >= 1 && base <= 9;
    if (code == 0) {
      EXPECT_NE(f, nullptr);
      distinct.insert(f);
    } else if (code >= 0x100 || !known) {
      EXPECT_EQ(f, nullptr);
    } else if (code & KvVariant::kByRef) {
      EXPECT_EQ(f, plain64) << "pointers to values and to arrays are plain 8-byte values";
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(distinct.insert(f).second) << "each value and array type has its own factory";
    }
  }
  EXPECT_EQ(distinct.size(), 19u);
  EXPECT_EQ(KvVariant::factoryForType(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(KvVariant::factoryForType(0x100 | KvVariant::kInt32), nullptr);
}

TEST(KvVariant, PlainFactoriesZeroTheWholeStorage) {
  for (uint32_t code : {2u, 3u, 4u, 5u, 6u, 7u, 65u, 73u, 193u, 201u}) {
    SCOPED_TRACE(code);
    Storage s;
    std::memset(s.bytes, 0xAB, sizeof s.bytes);
    KvVariant::factoryForType(code)->construct(s.bytes);
    for (unsigned char b : s.bytes)
      ASSERT_EQ(b, 0);
    s.bytes[3] = 0x5A;
    KvVariant::factoryForType(code)->destroy(s.bytes);
    EXPECT_EQ(s.bytes[3], 0x5A) << "nothing to end in a plain value";
  }
  Storage s;
  std::memset(s.bytes, 0xAB, sizeof s.bytes);
  KvVariant::factoryForType(KvVariant::kVoid)->construct(s.bytes);
  EXPECT_EQ(s.bytes[0], 0xAB) << "no value: the storage is left alone";
}

// Object values start empty and give back what they hold when they end; the sanitizer's leak
// check sees strings and array buffers that are not freed.
TEST(KvVariant, ObjectFactoriesMakeEmptyValuesAndReleaseThem) {
  KvSmartPtr<KvRxObject> object = KvRxObjectImpl<KvRxObject>::createObject();
  Storage s;

  Factory f = KvVariant::factoryForType(KvVariant::kString);
  f->construct(s.bytes);
  auto* str = reinterpret_cast<KvString*>(s.bytes);
  EXPECT_TRUE(str->isEmpty());
  *str = KvString(u"a string long enough to need a buffer of its own");
  f->destroy(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kAnsiString);
  f->construct(s.bytes);
  auto* ansi = reinterpret_cast<KvAnsiString*>(s.bytes);
  EXPECT_EQ(ansi->length(), 0);
  *ansi = KvAnsiString("narrow text");
  f->destroy(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kRxObjectPtr);
  f->construct(s.bytes);
  auto* ptr = reinterpret_cast<KvRxObjectPtr*>(s.bytes);
  EXPECT_TRUE(ptr->isNull());
  *ptr = object.get();
  EXPECT_EQ(object->referenceCount(), 2);
  f->destroy(s.bytes);
  EXPECT_EQ(object->referenceCount(), 1);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kRxObjectPtr);
  f->construct(s.bytes);
  auto* objects = reinterpret_cast<KvArray<KvRxObjectPtr>*>(s.bytes);
  EXPECT_TRUE(objects->isEmpty());
  objects->pushBack(object);
  objects->pushBack(object);
  EXPECT_EQ(object->referenceCount(), 3);
  f->destroy(s.bytes);
  EXPECT_EQ(object->referenceCount(), 1);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kString);
  f->construct(s.bytes);
  auto* strings = reinterpret_cast<KvArray<KvString>*>(s.bytes);
  EXPECT_TRUE(strings->isEmpty());
  strings->pushBack(KvString(u"first element of the array of strings"));
  f->destroy(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kAnsiString);
  f->construct(s.bytes);
  reinterpret_cast<KvArray<KvAnsiString>*>(s.bytes)->pushBack(KvAnsiString("narrow element"));
  f->destroy(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kDouble);
  f->construct(s.bytes);
  auto* doubles = reinterpret_cast<KvArray<double>*>(s.bytes);
  EXPECT_TRUE(doubles->isEmpty());
  doubles->resize(100, 2.5);
  f->destroy(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kInt8);
  f->construct(s.bytes);
  reinterpret_cast<KvArray<int8_t>*>(s.bytes)->resize(9, int8_t(-3));
  f->destroy(s.bytes);
}

}  // namespace
