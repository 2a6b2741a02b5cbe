#include "KvRxValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxPropertySystem.h"
#include "KvRxPropertySystemFixture.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvrxvaluetest {

namespace {

// A byte-copyable type of any size whose text is its first byte as a number.
class BytesType final : public KvRxValueType {
 public:
  BytesType(const KvChar* name, uint32_t size) : KvRxValueType(name, size) {}

 protected:
  KvString toStringBody(const void* datum, int32_t) const override {
    return KvString(std::u16string(1, char16_t(u'0' + *static_cast<const unsigned char*>(datum))));
  }
  bool isEqualBody(const void* a, const void* b) const override {
    return std::memcmp(a, b, size()) == 0;
  }
};

// A type whose datum is a KvString, copied through datum operations that count their calls.
class TextType final : public KvRxValueType, private KvRxDatumOps {
 public:
  explicit TextType(uint32_t size = sizeof(KvString)) : KvRxValueType(nullptr, size) {}
  mutable int constructed = 0, assigned = 0, destroyed = 0;
  int live() const { return constructed - destroyed; }

  const KvRxDatumOps* datumOps() const override { return this; }

 protected:
  KvString toStringBody(const void* datum, int32_t) const override {
    return *static_cast<const KvString*>(datum);
  }
  bool isEqualBody(const void* a, const void* b) const override {
    return *static_cast<const KvString*>(a) == *static_cast<const KvString*>(b);
  }

 private:
  void construct(void* d, const void* s) const override {
    ++constructed;
    new (d) KvString(*static_cast<const KvString*>(s));
  }
  void assign(void* d, const void* s) const override {
    ++assigned;
    *static_cast<KvString*>(d) = *static_cast<const KvString*>(s);
  }
  void destroy(void* d) const override {
    ++destroyed;
    static_cast<KvString*>(d)->~KvString();
  }
};

bool datumIsInline(const KvRxValue& v) {
  const auto* begin = reinterpret_cast<const unsigned char*>(&v);
  const auto* d = static_cast<const unsigned char*>(v.datum());
  return d >= begin && d < begin + sizeof v;
}

KvRxValue bytesValue(const KvRxValueType& type, unsigned char fill) {
  unsigned char datum[128];
  std::memset(datum, fill, sizeof datum);
  return KvRxValue(&type, datum);
}

bool datumFilledWith(const KvRxValue& v, unsigned char fill) {
  const auto* d = static_cast<const unsigned char*>(v.datum());
  for (uint32_t i = 0; i < v.type()->size(); ++i)
    if (d[i] != fill) return false;
  return true;
}

class KvRxValueTest : public KvRxPropertySystemFixture {
 protected:
};

TEST_F(KvRxValueTest, DefaultValueIsVoidEmptyAndEqualToEveryVoidValue) {
  KvRxValue v;
  EXPECT_EQ(v.type(), kvrxVoidValueType());
  EXPECT_EQ(v.type()->size(), 0u);
  EXPECT_EQ(v.type()->className(), KvString(u"void"));
  EXPECT_TRUE(v.toString().isEmpty());
  EXPECT_TRUE(v.isEqualTo(KvRxValue()));
  EXPECT_TRUE(v.isEqualTo(kvrxEmptyValue()));
  EXPECT_EQ(&kvrxEmptyValue(), &kvrxEmptyValue());
  EXPECT_EQ(kvrxVoidValueType()->referenceCount(), 1) << "value types are not counted";
}

TEST_F(KvRxValueTest, ValueTypeIsAClassDerivedFromTheValueTypeClass) {
  BytesType t(nullptr, 4);
  EXPECT_EQ(t.parentClass(), KvRxValueType::staticClass());
  EXPECT_TRUE(t.derivesFrom(KvRxClass::staticClass()));
  EXPECT_EQ(t.dynamicClass(), KvRxValueType::staticClass());
  uint16_t maintenance = 1;
  EXPECT_EQ(t.classVersion(&maintenance), 32766) << "never a version of a file format";
  EXPECT_EQ(maintenance, 0);
}

// Value types are made on whatever thread first asks for one (the void type on a first default
// value), each under a lock of its own kind or none: types made and dropped on two threads at
// once must not share any unguarded state of the class they derive from.
TEST_F(KvRxValueTest, ValueTypesMadeAndDroppedOnTwoThreadsAtOnceAllDeriveFromTheValueTypeClass) {
  const KvRxClass* valueTypeClass = KvRxValueType::staticClass();
  ASSERT_NE(valueTypeClass, nullptr);
  constexpr int kTypesPerThread = 400;
  std::atomic<int> ready{0};
  std::atomic<int> wrongParents{0};
  auto work = [&] {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    std::vector<BytesType*> made;
    for (int i = 0; i < kTypesPerThread; ++i) {
      made.push_back(new BytesType(nullptr, 1));
      if (!made.back()->derivesFrom(valueTypeClass) || made.back()->parentClass() != valueTypeClass)
        wrongParents.fetch_add(1);
    }
    for (BytesType* t : made)
      delete t;
  };
  std::thread first(work), second(work);
  first.join();
  second.join();
  EXPECT_EQ(wrongParents.load(), 0);
  BytesType after(nullptr, 1);
  EXPECT_TRUE(after.derivesFrom(valueTypeClass));
  EXPECT_TRUE(valueTypeClass->derivesFrom(KvRxClass::staticClass()));
}

TEST_F(KvRxValueTest, DatumOfUpTo24BytesStaysInlineLargerGoesToTheHeap) {
  const struct {
    uint32_t size;
    bool inlineDatum;
  } cases[] = {{1, true}, {8, true}, {24, true}, {25, false}, {200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    BytesType t(nullptr, c.size);
    std::string datum(c.size, '\0');
    for (uint32_t i = 0; i < c.size; ++i)
      datum[i] = char(i * 7 + 1);
    KvRxValue v(&t, datum.data());
    EXPECT_EQ(datumIsInline(v), c.inlineDatum);
    EXPECT_EQ(std::memcmp(v.datum(), datum.data(), c.size), 0);
    KvRxValue copy(v);
    EXPECT_EQ(datumIsInline(copy), c.inlineDatum);
    EXPECT_NE(copy.datum(), v.datum());
    EXPECT_TRUE(copy.isEqualTo(v));
  }
}

TEST_F(KvRxValueTest, AssigningTheSameHeapTypeKeepsTheDestinationBlock) {
  BytesType big(nullptr, 40);
  KvRxValue a = bytesValue(big, 1);
  const KvRxValue b = bytesValue(big, 2);
  const void* block = a.datum();
  a = b;
  EXPECT_EQ(a.datum(), block);
  EXPECT_TRUE(datumFilledWith(a, 2));
  {
    // Through an alias, as self-assignment happens in real code.
    const auto& self = a;
    a = self;
  }
  EXPECT_TRUE(datumFilledWith(a, 2));
}

// The sanitizer's leak check sees a heap block that is not freed on the way.
TEST_F(KvRxValueTest, AssignmentAcrossTypesMovesBetweenInlineAndHeap) {
  BytesType small(nullptr, 24), big(nullptr, 25), bigger(nullptr, 90);
  KvRxValue v = bytesValue(big, 3);
  ASSERT_FALSE(datumIsInline(v));
  v = bytesValue(small, 4);  // frees the block
  EXPECT_EQ(v.type(), &small);
  EXPECT_TRUE(datumIsInline(v));
  EXPECT_TRUE(datumFilledWith(v, 4));
  v = bytesValue(bigger, 5);
  EXPECT_FALSE(datumIsInline(v));
  EXPECT_TRUE(datumFilledWith(v, 5));
  v = bytesValue(big, 6);  // heap to heap: the block is resized
  EXPECT_EQ(v.type(), &big);
  EXPECT_TRUE(datumFilledWith(v, 6));
  v = KvRxValue();
  EXPECT_TRUE(v.isEqualTo(kvrxEmptyValue()));
}

TEST_F(KvRxValueTest, ValuesOfDifferentTypesAreNeverEqual) {
  BytesType a(nullptr, 8), b(nullptr, 8);
  const KvRxValue zeroA = bytesValue(a, 0), zeroB = bytesValue(b, 0);
  EXPECT_FALSE(zeroA.isEqualTo(zeroB));
  EXPECT_FALSE(zeroA.isEqualTo(KvRxValue()));
  EXPECT_TRUE(zeroA.isEqualTo(bytesValue(a, 0)));
  EXPECT_FALSE(zeroA.isEqualTo(bytesValue(a, 1)));
  EXPECT_EQ(bytesValue(a, 7).toString(), KvString(u"7"));
}

TEST_F(KvRxValueTest, DatumOperationsCopyAssignAndEndNonPlainDatums) {
  for (uint32_t size : {uint32_t(sizeof(KvString)), 32u}) {
    SCOPED_TRACE(size);
    TextType t(size);
    KvString text(u"text shared by every copy of the value");
    {
      KvRxValue a(&t, &text);
      KvRxValue b(a);
      EXPECT_EQ(t.constructed, 2);
      EXPECT_EQ(text.referenceCount(), 3);
      EXPECT_EQ(b.toString(), text);
      KvString other(u"another text");
      b = KvRxValue(&t, &other);
      EXPECT_EQ(t.assigned, 1) << "same type: assigned in place";
      EXPECT_EQ(b.toString(), other);
      b = KvRxValue();  // ends the text
      EXPECT_EQ(text.referenceCount(), 2);
      b = a;
      EXPECT_EQ(text.referenceCount(), 3);
    }
    EXPECT_EQ(t.live(), 0);
    EXPECT_EQ(text.referenceCount(), 1);
  }
}

TEST_F(KvRxValueTest, BoxedValueHoldsACopyAndComparesByValue) {
  BytesType t(nullptr, 30);
  const KvRxValue v = bytesValue(t, 9);
  KvSmartPtr<KvRxBoxedValue> boxed = KvRxBoxedValue::createFrom(v);
  ASSERT_TRUE(boxed);
  EXPECT_EQ(boxed->referenceCount(), 1);
  EXPECT_EQ(boxed->dynamicClass(), KvRxBoxedValue::staticClass());
  EXPECT_TRUE(boxed->value().isEqualTo(v));
  EXPECT_NE(boxed->value().datum(), v.datum());

  KvRxObjectPtr twin = boxed->duplicate();
  ASSERT_TRUE(twin);
  EXPECT_NE(twin.get(), boxed.get());
  EXPECT_TRUE(twin->isEqualTo(boxed.get()));

  KvSmartPtr<KvRxObject> plain = KvRxObjectImpl<KvRxObject>::createObject();
  boxed->assignFrom(plain.get());
  boxed->assignFrom(nullptr);
  EXPECT_TRUE(boxed->value().isEqualTo(v)) << "only boxed values are assigned";
  EXPECT_FALSE(boxed->isEqualTo(plain.get()));
  EXPECT_FALSE(boxed->isEqualTo(nullptr));

  KvSmartPtr<KvRxBoxedValue> other = KvRxBoxedValue::createFrom(bytesValue(t, 1));
  EXPECT_FALSE(boxed->isEqualTo(other.get()));
  boxed->assignFrom(other.get());
  EXPECT_TRUE(boxed->isEqualTo(other.get()));
  EXPECT_TRUE(datumFilledWith(boxed->value(), 1));
}

TEST_F(KvRxValueTest, NewInstanceOfAValueTypeIsABoxedDefaultValue) {
  KvRxObjectPtr made = kvrxVoidValueType()->newInstance();
  KvSmartPtr<KvRxBoxedValue> boxed = KvRxBoxedValue::query(made.get());
  ASSERT_TRUE(boxed);
  EXPECT_EQ(made->referenceCount(), 2);
  EXPECT_EQ(boxed->value().type(), kvrxVoidValueType());
}

TEST(KvRxValueBoxing, FailsWhileTheBoxedValueClassIsNotRegistered) {
  ASSERT_EQ(KvRxBoxedValue::staticClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvRxBoxedValue::createFrom(KvRxValue()); }), eNotThatKindOfClass);
}

// The shutdown takes the value types out of the class dictionary, "void" even when it was never
// made, and a restart works again.
TEST(KvRxValueTypes, EnterTheClassDictionaryAndLeaveItAtShutdown) {
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  // A void type made before the runtime started stays out of the dictionary; a restart of the
  // property system drops it.
  kvrxUninitPropertySystem();
  kvrxInitPropertySystem();
  KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvString voidName(u"void");
  EXPECT_FALSE(classes->lookup(voidName));
  KvRxValueType* voidType = kvrxVoidValueType();
  EXPECT_EQ(classes->lookup(voidName).get(), voidType);

  int stringSlot = -1;
  for (int i = 0; i < kvrxBuiltInValueTypeCount; ++i)
    if (KvString(kvrxBuiltInValueTypeName(i)) == KvString(u"KvString")) stringSlot = i;
  ASSERT_EQ(stringSlot, 36);
  EXPECT_EQ(KvString(kvrxBuiltInValueTypeName(0)), voidName);
  EXPECT_EQ(errorRaisedBy([] { kvrxBuiltInValueTypeName(kvrxBuiltInValueTypeCount); }),
            eInvalidIndex);
  auto* named = new BytesType(u"KvString", 8);
  kvrxBuiltInValueTypeSlot(stringSlot) = named;
  EXPECT_EQ(classes->lookup(KvString(u"KvString")).get(), named);
  {
    // Values end before the shutdown deletes their types.
    KvRxValue value = bytesValue(*named, 2);
    EXPECT_EQ(value.toString(), KvString(u"2"));
  }

  kvrxUninitPropertySystem();
  EXPECT_FALSE(classes->lookup(voidName));
  EXPECT_FALSE(classes->lookup(KvString(u"KvString")));
  EXPECT_EQ(kvrxBuiltInValueTypeSlot(0), nullptr);
  EXPECT_EQ(kvrxBuiltInValueTypeSlot(stringSlot), nullptr);
  kvrxInitPropertySystem();
  EXPECT_TRUE(KvRxValue().toString().isEmpty()) << "the void type is made again on request";
  kvrxStopRuntime();
}

}  // namespace

}  // namespace kvrxvaluetest
