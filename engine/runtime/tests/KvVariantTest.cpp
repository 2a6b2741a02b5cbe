#include "KvVariant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "KvAnsiString.h"
#include "KvArray.h"
#include "KvRxObject.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvvarianttest {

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
    KvVariant::factoryForType(code)->constructIn(s.bytes);
    for (unsigned char b : s.bytes)
      ASSERT_EQ(b, 0);
    s.bytes[3] = 0x5A;
    KvVariant::factoryForType(code)->destroyIn(s.bytes);
    EXPECT_EQ(s.bytes[3], 0x5A) << "nothing to end in a plain value";
  }
  Storage s;
  std::memset(s.bytes, 0xAB, sizeof s.bytes);
  KvVariant::factoryForType(KvVariant::kVoid)->constructIn(s.bytes);
  EXPECT_EQ(s.bytes[0], 0xAB) << "no value: the storage is left alone";
}

// Object values start empty and give back what they hold when they end; the sanitizer's leak
// check sees strings and array buffers that are not freed.
TEST(KvVariant, ObjectFactoriesMakeEmptyValuesAndReleaseThem) {
  KvSmartPtr<KvRxObject> object = KvRxObjectImpl<KvRxObject>::createObject();
  Storage s;

  Factory f = KvVariant::factoryForType(KvVariant::kString);
  f->constructIn(s.bytes);
  auto* str = reinterpret_cast<KvString*>(s.bytes);
  EXPECT_TRUE(str->isEmpty());
  *str = KvString(u"a string long enough to need a buffer of its own");
  f->destroyIn(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kAnsiString);
  f->constructIn(s.bytes);
  auto* ansi = reinterpret_cast<KvAnsiString*>(s.bytes);
  EXPECT_EQ(ansi->length(), 0);
  *ansi = KvAnsiString("narrow text");
  f->destroyIn(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kRxObjectPtr);
  f->constructIn(s.bytes);
  auto* ptr = reinterpret_cast<KvRxObjectPtr*>(s.bytes);
  EXPECT_TRUE(ptr->isNull());
  *ptr = object.get();
  EXPECT_EQ(object->referenceCount(), 2);
  f->destroyIn(s.bytes);
  EXPECT_EQ(object->referenceCount(), 1);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kRxObjectPtr);
  f->constructIn(s.bytes);
  auto* objects = reinterpret_cast<KvArray<KvRxObjectPtr>*>(s.bytes);
  EXPECT_TRUE(objects->isEmpty());
  objects->pushBack(object);
  objects->pushBack(object);
  EXPECT_EQ(object->referenceCount(), 3);
  f->destroyIn(s.bytes);
  EXPECT_EQ(object->referenceCount(), 1);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kString);
  f->constructIn(s.bytes);
  auto* strings = reinterpret_cast<KvArray<KvString>*>(s.bytes);
  EXPECT_TRUE(strings->isEmpty());
  strings->pushBack(KvString(u"first element of the array of strings"));
  f->destroyIn(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kAnsiString);
  f->constructIn(s.bytes);
  reinterpret_cast<KvArray<KvAnsiString>*>(s.bytes)->pushBack(KvAnsiString("narrow element"));
  f->destroyIn(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kDouble);
  f->constructIn(s.bytes);
  auto* doubles = reinterpret_cast<KvArray<double>*>(s.bytes);
  EXPECT_TRUE(doubles->isEmpty());
  doubles->resize(100, 2.5);
  f->destroyIn(s.bytes);

  f = KvVariant::factoryForType(KvVariant::kArray | KvVariant::kInt8);
  f->constructIn(s.bytes);
  reinterpret_cast<KvArray<int8_t>*>(s.bytes)->resize(9, int8_t(-3));
  f->destroyIn(s.bytes);
}

// --- reading and writing values ----------------------------------------------------------------

// Which plain getters answer for a held code; the integer getters also read narrower integers.
enum Getter {
  kGetBool,
  kGetInt8,
  kGetInt16,
  kGetInt32,
  kGetInt64,
  kGetDouble,
  kGetString,
  kGetAnsi,
  kGetObject,
  kGetterCount
};

bool tryGet(const KvVariant& v, Getter g, int64_t& out) {
  try {
    switch (g) {
      case kGetBool:
        out = v.boolValue();
        break;
      case kGetInt8:
        out = v.int8Value();
        break;
      case kGetInt16:
        out = v.int16Value();
        break;
      case kGetInt32:
        out = v.int32Value();
        break;
      case kGetInt64:
        out = v.int64Value();
        break;
      case kGetDouble:
        out = int64_t(v.doubleValue());
        break;
      case kGetString:
        out = v.stringValue().length();
        break;
      case kGetAnsi:
        out = v.ansiStringValue().length();
        break;
      default:
        out = v.objectValue().isNull() ? 0 : 1;
        break;
    }
    return true;
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidResBuf);
    EXPECT_EQ(int(e.resultCode()), 68);
    return false;
  }
}

TEST(KvVariant, GettersAcceptTheirOwnCodeAndIntegersAlsoNarrowerOnes) {
  struct Case {
    const char* what;
    void (*set)(KvVariant&);
    // The value each getter reads, or -999 when it must raise.
    int64_t expected[kGetterCount];
  };
  constexpr int64_t R = -999;
  const Case cases[] = {
      {"empty", [](KvVariant&) {}, {R, R, R, R, R, R, R, R, R}},
      {"bool", [](KvVariant& v) { v.assignBool(true); }, {1, 1, 1, 1, 1, R, R, R, R}},
      {"int8 -1", [](KvVariant& v) { v.assignInt8(-1); }, {R, -1, 255, 255, 255, R, R, R, R}},
      {"int16 -1", [](KvVariant& v) { v.assignInt16(-1); }, {R, R, -1, 65535, 65535, R, R, R, R}},
      {"int32 -1",
       [](KvVariant& v) { v.assignInt32(-1); },
       {R, R, R, -1, 4294967295LL, R, R, R, R}},
      {"int64 -1", [](KvVariant& v) { v.assignInt64(-1); }, {R, R, R, R, -1, R, R, R, R}},
      {"double", [](KvVariant& v) { v.assignDouble(2.5); }, {R, R, R, R, R, 2, R, R, R}},
      {"string",
       [](KvVariant& v) { v.assignString(KvString(u"abc")); },
       {R, R, R, R, R, R, 3, R, R}},
      {"narrow",
       [](KvVariant& v) { v.assignAnsiString(KvAnsiString("abcd")); },
       {R, R, R, R, R, R, R, 4, R}},
      {"null object",
       [](KvVariant& v) { v.assignObject(KvRxObjectPtr()); },
       {R, R, R, R, R, R, R, R, 0}},
      {"int32 array",
       [](KvVariant& v) {
         v.assignInt32Array(KvArray<int32_t>{1, 2});
       },
       {R, R, R, R, R, R, R, R, R}},
      {"int32 by reference",
       [](KvVariant& v) { v.assignInt32Reference(nullptr); },
       {R, R, R, R, R, R, R, R, R}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvVariant v;
    c.set(v);
    for (int g = 0; g < kGetterCount; ++g) {
      SCOPED_TRACE(g);
      int64_t got = 0;
      const bool answered = tryGet(v, Getter(g), got);
      EXPECT_EQ(answered, c.expected[g] != R);
      if (answered) {
        EXPECT_EQ(got, c.expected[g]);
      }
    }
  }
}

TEST(KvVariant, NewVariantIsEmptyAndRaisesInvalidResBuf) {
  KvVariant v;
  EXPECT_EQ(v.type(), KvVariant::kVoid);
  EXPECT_TRUE(v.isEmpty());
  try {
    v.int32Value();
    FAIL() << "an empty variant has no integer";
  } catch (const KvError_InvalidVariantType& e) {
    EXPECT_EQ(e.resultCode(), eInvalidResBuf);
    EXPECT_EQ(std::string(e.description().toAnsi()), "Invalid ResBuf");
  }
}

TEST(KvVariant, ChangingTypeEndsTheOldValueAndZeroesTheStorage) {
  KvString text(u"a text that lives in a buffer of its own");
  KvVariant v;
  v.assignString(text);
  EXPECT_EQ(text.referenceCount(), 2) << "the variant shares the text's buffer";
  v.assignInt32(5);
  EXPECT_EQ(text.referenceCount(), 1) << "the variant released the text";
  EXPECT_EQ(v.int64Value(), 5) << "the upper bytes were zeroed, not left from the string";
  v.assignInt64(-1);
  v.assignInt8(7);
  EXPECT_EQ(v.int32Value(), 7) << "a new plain type zeroes all eight bytes";
  // Same factory for both codes: storage untouched, only the code changes.
  int32_t x = 0;
  double d = 0;
  v.assignInt32Reference(&x);
  v.assignDoubleReference(&d);
  EXPECT_EQ(v.doubleReference(), &d);
  EXPECT_EQ(errorRaisedBy([&] { v.int32Reference(); }), eInvalidResBuf);
}

TEST(KvVariant, ReferencesPointAtValuesHeldElsewhere) {
  int16_t held = 3;
  KvArray<KvString> names{KvString(u"a"), KvString(u"b")};
  KvVariant v;
  v.assignInt16Reference(&held);
  EXPECT_EQ(v.type(), KvVariant::kInt16 | KvVariant::kByRef);
  *v.int16Reference() = 9;
  EXPECT_EQ(held, 9);
  EXPECT_EQ(errorRaisedBy([&] { v.int16Value(); }), eInvalidResBuf);
  v.assignStringArrayReference(&names);
  EXPECT_EQ(v.type(), 0xC1u);
  EXPECT_EQ(v.stringArrayReference(), &names);
  EXPECT_EQ(names.bufferReferenceCount(), 1) << "a reference does not share the array";
  KvVariant copy;
  copy.assignFrom(v);
  EXPECT_EQ(copy.stringArrayReference(), &names);
}

TEST(KvVariant, ArrayAssignmentSharesTheBufferAndCopiesOnWrite) {
  KvArray<double> values{1.0, 2.0, 3.0};
  KvVariant a;
  a.assignDoubleArray(values);
  EXPECT_TRUE(a.doubleArray().sharesBufferWith(values));
  EXPECT_EQ(values.bufferReferenceCount(), 2);

  KvVariant b;
  b.assignFrom(a);
  EXPECT_EQ(b.type(), KvVariant::kArray | KvVariant::kDouble);
  EXPECT_TRUE(b.doubleArray().sharesBufferWith(values));
  EXPECT_EQ(values.bufferReferenceCount(), 3);

  b.doubleArray().writableAt(0) = 10.0;
  EXPECT_FALSE(b.doubleArray().sharesBufferWith(values)) << "a writer makes its copy first";
  EXPECT_EQ(values[0], 1.0);
  EXPECT_EQ(a.doubleArray()[0], 1.0);
  EXPECT_EQ(b.doubleArray()[0], 10.0);

  a.assignInt8(1);
  b.assignBool(false);
  EXPECT_EQ(values.bufferReferenceCount(), 1) << "replaced arrays drop their buffers";
}

TEST(KvVariant, AssignFromCopiesEveryKindOfValue) {
  KvSmartPtr<KvRxObject> object = KvRxObjectImpl<KvRxObject>::createObject();
  struct Case {
    const char* what;
    std::function<void(KvVariant&)> set;
    std::function<bool(const KvVariant&, const KvVariant&)> same;
  };
  const Case cases[] = {
      {"bool", [](KvVariant& v) { v.assignBool(true); },
       [](const KvVariant& a, const KvVariant& b) { return a.boolValue() == b.boolValue(); }},
      {"int64", [](KvVariant& v) { v.assignInt64(INT64_MIN); },
       [](const KvVariant& a, const KvVariant& b) { return a.int64Value() == b.int64Value(); }},
      {"double", [](KvVariant& v) { v.assignDouble(-0.125); },
       [](const KvVariant& a, const KvVariant& b) { return a.doubleValue() == b.doubleValue(); }},
      {"string", [](KvVariant& v) { v.assignString(KvString(u"wide")); },
       [](const KvVariant& a, const KvVariant& b) { return a.stringValue() == b.stringValue(); }},
      {"narrow", [](KvVariant& v) { v.assignAnsiString(KvAnsiString("narrow")); },
       [](const KvVariant& a, const KvVariant& b) {
         return a.ansiStringValue().sharesBufferWith(b.ansiStringValue());
       }},
      {"object", [&](KvVariant& v) { v.assignObject(object); },
       [](const KvVariant& a, const KvVariant& b) { return a.objectValue() == b.objectValue(); }},
      {"objects", [&](KvVariant& v) { v.assignObjectArray(KvArray<KvRxObjectPtr>{object}); },
       [](const KvVariant& a, const KvVariant& b) {
         return a.objectArray().sharesBufferWith(b.objectArray());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvVariant source;
    c.set(source);
    KvVariant copy;
    copy.assignInt32(1);
    copy.assignFrom(source);
    EXPECT_EQ(copy.type(), source.type());
    EXPECT_TRUE(c.same(copy, source));
    KvVariant constructed(source);
    EXPECT_TRUE(c.same(constructed, source));
    KvVariant empty;
    copy.assignFrom(empty);
    EXPECT_TRUE(copy.isEmpty());
  }
  EXPECT_EQ(object->referenceCount(), 1) << "every copy released the object";
}

TEST(KvVariant, AssigningTheHeldObjectKeepsItsCount) {
  KvSmartPtr<KvRxObject> object = KvRxObjectImpl<KvRxObject>::createObject();
  KvSmartPtr<KvRxObject> other = KvRxObjectImpl<KvRxObject>::createObject();
  {
    KvVariant v;
    v.assignObject(object);
    EXPECT_EQ(object->referenceCount(), 2);
    v.assignObject(object);
    EXPECT_EQ(object->referenceCount(), 2);
    v.assignObject(other);
    EXPECT_EQ(object->referenceCount(), 1);
    EXPECT_EQ(other->referenceCount(), 2);
  }
  EXPECT_EQ(other->referenceCount(), 1) << "the variant's end releases what it holds";
}

// A variant with one type of its own, as the table cell and field values have.
class ExtendedVariant : public KvVariant {
 public:
  static constexpr uint32_t kPoint = 10;
  struct PointFactory final : TypeFactory {
    mutable int made = 0, ended = 0;
    void constructIn(void* s) const override {
      ++made;
      std::memset(s, 0x11, kStorageSize);
    }
    void destroyIn(void*) const override { ++ended; }
  };
  static const PointFactory& points() {
    static PointFactory f;
    return f;
  }
  ~ExtendedVariant() override {
    if (type() == kPoint) setType(kVoid);
  }
  void assignPoint() { setType(kPoint); }

 protected:
  void changeType(uint32_t newType, uint32_t& typeCode, void* storage) override {
    const TypeFactory* from = typeCode == kPoint ? &points() : factoryForType(typeCode);
    const TypeFactory* to = newType == kPoint ? &points() : factoryForType(newType);
    if (from != to) {
      if (from) from->destroyIn(storage);
      if (to) to->constructIn(storage);
    }
    typeCode = newType;
  }
};

TEST(KvVariant, DerivedVariantsAddTypesThroughChangeType) {
  const int made = ExtendedVariant::points().made;
  const int ended = ExtendedVariant::points().ended;
  KvString text(u"text held before the derived type");
  ExtendedVariant v;
  v.assignString(text);
  v.assignPoint();
  EXPECT_EQ(text.referenceCount(), 1);
  EXPECT_EQ(ExtendedVariant::points().made, made + 1);
  EXPECT_EQ(errorRaisedBy([&] { v.int64Value(); }), eInvalidResBuf);

  KvVariant base;
  base.assignInt32(4);
  EXPECT_EQ(errorRaisedBy([&] { base.assignFrom(v); }), eInvalidResBuf)
      << "the base variant does not know code 10";
  EXPECT_EQ(base.int32Value(), 4) << "and keeps its value";

  v.assignInt16(-2);  // leaves the derived type through its own factory
  EXPECT_EQ(ExtendedVariant::points().ended, ended + 1);
  EXPECT_EQ(v.int16Value(), -2);
}

}  // namespace

}  // namespace kvvarianttest
