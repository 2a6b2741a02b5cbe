#include "KvGiVariantValue.h"

#include <gtest/gtest.h>

#include <functional>

#include "KvResult.h"
#include "KvTestSupport.h"

namespace kvgivariantvaluetest {

namespace {

using Value = KvGiVariantValue;

TEST(KvGiVariantValue, GettersRefuseAValueOfAnotherType) {
  const Value values[] = {Value(),
                          Value::ofBool(true),
                          Value::ofInt(7),
                          Value::ofDouble(2.5),
                          Value::ofColor(0xC2010203),
                          Value::ofString(KvString(u"a"))};
  const std::function<void(const Value&)> getters[] = {
      [](const Value& v) { v.boolValue(); },   [](const Value& v) { v.intValue(); },
      [](const Value& v) { v.doubleValue(); }, [](const Value& v) { v.colorValue(); },
      [](const Value& v) { v.stringValue(); }, [](const Value& v) { v.elementName(0); },
  };
  // getters[g] reads type g + 1.
  for (const Value& v : values) {
    for (size_t g = 0; g < std::size(getters); ++g) {
      const bool ownType = int32_t(v.typeOf()) == int32_t(g + 1);
      EXPECT_EQ(errorRaisedBy([&] { getters[g](v); }), ownType ? eOk : eInvalidResBuf)
          << v.typeOf() << " " << g;
    }
  }
}

TEST(KvGiVariantValue, TableKeepsNamedElementsInTheirFirstOrder) {
  Value table = Value::ofInt(4);
  EXPECT_EQ(table.elementCount(), 0u);
  table.setElement(KvString(u"scale"), Value::ofDouble(1.5));
  table.setElement(KvString(u"name"), Value::ofString(KvString(u"brick")));
  Value inner;
  inner.setElement(KvString(u"on"), Value::ofBool(true));
  table.setElement(KvString(u"inner"), inner);
  table.setElement(KvString(u"scale"), Value::ofDouble(3.0));
  table.setElement(KvString(u"Scale"), Value::ofInt(2));

  EXPECT_EQ(table.typeOf(), Value::kTable);
  EXPECT_EQ(errorRaisedBy([&] { table.intValue(); }), eInvalidResBuf);
  ASSERT_EQ(table.elementCount(), 4u);
  EXPECT_EQ(table.elementName(0), KvString(u"scale"));
  EXPECT_EQ(table.elementValue(0).doubleValue(), 3.0);
  EXPECT_EQ(table.elementValue(1).stringValue(), KvString(u"brick"));
  EXPECT_TRUE(table.elementValue(2) == inner);
  EXPECT_EQ(table.elementName(3), KvString(u"Scale"));
  EXPECT_EQ(errorRaisedBy([&] { table.elementValue(4); }), eInvalidIndex);

  Value other = table;
  EXPECT_TRUE(other == table);
  other.setElement(KvString(u"inner"), Value::ofBool(false));
  EXPECT_FALSE(other == table);
  other.assignInt(1);
  EXPECT_EQ(other.elementCount(), 0u);
}

// Values are filled afresh far more often than they are reused; a reused one must still keep
// nothing of what it held, whatever it held.
TEST(KvGiVariantValue, AnAssignmentKeepsNothingOfTheValueBefore) {
  Value table;
  table.setElement(KvString(u"a"), Value::ofInt(1));
  table.setElement(KvString(u"b"), Value::ofString(KvString(u"text")));
  const Value before[] = {Value(),       Value::ofBool(true),       Value::ofInt(9),
                          Value::ofDouble(1.5), Value::ofColor(0xC2010203),
                          Value::ofString(KvString(u"old")), table};
  Value emptyTable;
  emptyTable.assignTable();
  const struct {
    std::function<void(Value&)> assign;
    Value expected;
  } assignments[] = {
      {[](Value& v) { v.assignBool(false); }, Value::ofBool(false)},
      {[](Value& v) { v.assignInt(3); }, Value::ofInt(3)},
      {[](Value& v) { v.assignDouble(0.25); }, Value::ofDouble(0.25)},
      {[](Value& v) { v.assignColor(0xC3000007); }, Value::ofColor(0xC3000007)},
      {[](Value& v) { v.assignString(KvString(u"new")); }, Value::ofString(KvString(u"new"))},
      {[](Value& v) { v.assignTable(); }, emptyTable},
  };
  for (const Value& start : before) {
    for (size_t k = 0; k < std::size(assignments); ++k) {
      Value v = start;
      assignments[k].assign(v);
      EXPECT_TRUE(v == assignments[k].expected) << start.typeOf() << " " << k;
      EXPECT_EQ(v.elementCount(), 0u) << start.typeOf() << " " << k;
      // Made a table again, it holds only what it is given from now on.
      v.setElement(KvString(u"c"), Value::ofBool(true));
      EXPECT_EQ(v.elementCount(), 1u) << start.typeOf() << " " << k;
    }
  }
}

}  // namespace

}  // namespace kvgivariantvaluetest
