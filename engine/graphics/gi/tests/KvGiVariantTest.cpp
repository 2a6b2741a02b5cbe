#include "KvGiVariant.h"

#include <gtest/gtest.h>

#include <functional>

#include "KvError.h"
#include "KvGiHatchPattern.h"
#include "KvGiVariantValue.h"
#include "KvResult.h"

namespace kvgivarianttest {

int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return 0;
}

TEST(KvGiVariantTest, GettersOfAnotherTypeRaiseInvalidResBuf) {
  KvSmartPtr<KvGiVariant> v = KvGiVariant::createInstance();
  EXPECT_EQ(v->type(), KvGiVariant::kUndefined);
  EXPECT_EQ(codeOf([&] { v->intValue(); }), eInvalidResBuf);
  v->assignDouble(2.5);
  EXPECT_EQ(v->doubleValue(), 2.5);
  EXPECT_EQ(codeOf([&] { v->boolValue(); }), eInvalidResBuf);
  EXPECT_EQ(codeOf([&] { v->tableSize(); }), eInvalidResBuf);
  EXPECT_EQ(v->doubleValue(), 2.5) << "unchanged by the refused reads";
}

TEST(KvGiVariantTest, TableKeepsFirstOrderAndOneElementPerName) {
  KvStaticRxObject<KvGiVariant> t;
  t.assignTableValue(u"b", *KvGiVariant::createFromInt(1));
  t.assignTableValue(u"a", *KvGiVariant::createFromInt(2));
  t.assignTableValue(u"b", *KvGiVariant::createFromInt(3));
  t.assignTableValue(u"B", *KvGiVariant::createFromInt(4));
  ASSERT_EQ(t.tableSize(), 3);
  KvString name;
  EXPECT_EQ(t.tableElementAt(0, name)->intValue(), 3);
  EXPECT_EQ(name, KvString(u"b"));
  EXPECT_EQ(t.tableElementAt(1, name)->intValue(), 2);
  EXPECT_EQ(name, KvString(u"a"));
  name = u"kept";
  EXPECT_EQ(t.tableElementAt(3, name), nullptr);
  EXPECT_EQ(name, KvString(u"kept"));
  EXPECT_EQ(t.tableValue(u"missing"), nullptr);
}

TEST(KvGiVariantTest, CopiesAreDeepAndEqualityIsByValue) {
  KvStaticRxObject<KvGiVariant> t;
  t.assignTableValue(u"x", *KvGiVariant::createFromDouble(1.0));
  t.assignTableValue(u"c", *KvGiVariant::createFromColor(KvCmEntityColor(0xC3000005)));
  KvSmartPtr<KvGiVariant> copy = KvGiVariant::createCopy(t);
  EXPECT_TRUE(copy->isEqual(t));
  copy->tableValue(u"x")->assignDouble(2.0);
  copy->tableValue(u"c")->colorValue() = KvCmEntityColor(0xC3000001);
  EXPECT_EQ(t.tableValue(u"x")->doubleValue(), 1.0);
  EXPECT_EQ(t.tableValue(u"c")->colorValue(), KvCmEntityColor(0xC3000005));
  EXPECT_FALSE(copy->isEqual(t));
  // The same names and values in another order are equal; another size is not.
  KvStaticRxObject<KvGiVariant> u;
  u.assignTableValue(u"c", *KvGiVariant::createFromColor(KvCmEntityColor(0xC3000005)));
  u.assignTableValue(u"x", *KvGiVariant::createFromDouble(1.0));
  EXPECT_TRUE(u.isEqual(t));
  EXPECT_TRUE(t.isEqual(t));
  u.assignTableValue(u"y", *KvGiVariant::createFromBool(true));
  EXPECT_FALSE(u.isEqual(t));
  // Exact comparison of doubles.
  EXPECT_FALSE(KvGiVariant::createFromDouble(0.1 + 0.2)->isEqual(*KvGiVariant::createFromDouble(0.3)));
}

TEST(KvGiVariantTest, AssignFromChecksTheSource) {
  KvSmartPtr<KvGiVariant> v = KvGiVariant::createFromInt(5);
  EXPECT_EQ(codeOf([&] { v->assignFrom(nullptr); }), eNullObjectPointer);
  KvSmartPtr<KvGiVariant> w = KvGiVariant::createFromString(u"text");
  v->assignFrom(w.get());
  EXPECT_EQ(v->stringValue(), KvString(u"text"));
}

// Variants travel to the filers as plain values and come back: every kind, an undefined and
// an empty table among a table's elements, the order of the elements kept, and a plain value
// assigned over a variant replaces what it held.
TEST(KvGiVariantTest, PlainValuesCarryEveryKindBothWays) {
  KvGiVariantValue inner;
  inner.setElement(KvString(u"undefined"), KvGiVariantValue());
  KvGiVariantValue empty;
  empty.assignTable();
  inner.setElement(KvString(u"empty"), empty);
  const KvGiVariantValue kCases[] = {
      KvGiVariantValue(),
      KvGiVariantValue::ofBool(true),
      KvGiVariantValue::ofInt(-7),
      KvGiVariantValue::ofDouble(0.1 + 0.2),
      KvGiVariantValue::ofColor(0xC3000005),
      KvGiVariantValue::ofString(KvString(u"brick")),
      empty,
      inner,
  };
  KvGiVariantValue outer;
  outer.setElement(KvString(u"z"), KvGiVariantValue::ofInt(1));
  outer.setElement(KvString(u"a"), inner);
  for (const KvGiVariantValue& value : kCases) {
    SCOPED_TRACE(int(value.typeOf()));
    KvStaticRxObject<KvGiVariant> variant;
    variant.assignPlainValue(outer);
    variant.assignPlainValue(value);
    EXPECT_EQ(int(variant.type()), int(value.typeOf()));
    EXPECT_TRUE(variant.plainValue() == value);
  }
  KvStaticRxObject<KvGiVariant> variant;
  variant.assignPlainValue(outer);
  ASSERT_EQ(variant.tableSize(), 2);
  KvString name;
  EXPECT_EQ(variant.tableElementAt(0, name)->intValue(), 1);
  EXPECT_EQ(name, KvString(u"z"));
  const KvGiVariant* nested = variant.tableValue(KvString(u"a"));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->tableValue(KvString(u"empty"))->tableSize(), 0);
  EXPECT_EQ(nested->tableValue(KvString(u"undefined"))->type(), KvGiVariant::kUndefined);
  EXPECT_EQ(KvGiVariant::createFromColor(KvCmEntityColor(0xC2102030))->plainValue().colorValue(),
            0xC2102030u);
}

TEST(KvGiVariantTest, AnEmptyTableCopiesAsAnEmptyTableAndOtherClassesAreRefused) {
  // An empty table arrives as a plain value from a filer.
  KvGiVariantValue emptyTable;
  emptyTable.assignTable();
  KvStaticRxObject<KvGiVariant> source;
  source.assignPlainValue(emptyTable);
  ASSERT_EQ(source.type(), KvGiVariant::kTable);
  KvSmartPtr<KvGiVariant> copy = KvGiVariant::createFromInt(7);
  copy->copyFrom(source);
  EXPECT_EQ(copy->type(), KvGiVariant::kTable);
  EXPECT_EQ(copy->tableSize(), 0);
  EXPECT_TRUE(copy->isEqual(source));
  // A runtime object of another class is no variant to copy.
  copy->assignInt(7);
  EXPECT_EQ(codeOf([&] { copy->assignFrom(KvRxObjectImpl<KvGiFill>::createObject().get()); }),
            eWrongObjectType);
  EXPECT_EQ(copy->intValue(), 7) << "nothing changed";
}

}  // namespace kvgivarianttest
