#include <gtest/gtest.h>

#include <cstdint>

#include "KvError.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvResult.h"
#include "KvRxObject.h"
#include "KvTestSupport.h"

namespace kvgivisualstyletest {

KvSmartPtr<KvGiVisualStyleDataContainer> styleOfType(int32_t type) {
  KvSmartPtr<KvGiVisualStyleDataContainer> style = KvGiVisualStyleDataContainer::createObject();
  EXPECT_TRUE(style->configureForType(type));
  return style;
}

TEST(KvGiVisualStyleTest, PropertyTypesFollowTheTable) {
  const struct {
    uint32_t id;
    int32_t type;
  } cases[] = {{0, 2}, {4, 3}, {6, 4}, {24, 1}, {28, 1}, {51, 4}, {53, 2}, {54, 5}, {57, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(KvGiVisualStyle::propertyType(c.id), c.type) << c.id;
  EXPECT_EQ(errorRaisedBy([] { KvGiVisualStyle::propertyType(58); }), eInvalidInput);
}

TEST(KvGiVisualStyleTest, RgbComponentsAreClampedAndRoundedHalfAway) {
  const struct {
    double r, g, b;
    uint32_t packed;
  } cases[] = {
      {1.2, 0.5, -1.0, 0xC2FF8000},  // 127.5 rounds up
      {0.0, 0.0, 0.0, 0xC2000000},
      {0.002, 1.0, 0.998, 0xC201FFFE},  // 0.51 -> 1, 254.49 -> 254
      {-0.5, 2.0, 1.0 / 255.0, 0xC200FF01},
  };
  for (const auto& c : cases) {
    auto style = styleOfType(15);
    ASSERT_TRUE(style->assignRgbProperty(6, c.r, c.g, c.b, 1));
    int32_t operation = -1;
    const KvGiVariantValue value = style->fetchProperty(6, &operation);
    EXPECT_EQ(value.colorValue(), c.packed) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(operation, 1);
  }
}

TEST(KvGiVisualStyleTest, TypedSettersOfAnotherTypeAreRefusedWithoutChange) {
  auto style = styleOfType(15);
  // Property 0 is an integer, 24 a boolean, 13 a double, 54 a string, 15 a colour.
  EXPECT_FALSE(style->assignBoolProperty(0, true, 2));
  EXPECT_FALSE(style->assignDoubleProperty(24, 1.0, 2));
  EXPECT_FALSE(style->assignStringProperty(13, KvString(u"x"), 2));
  EXPECT_FALSE(style->assignIntProperty(15, 3, 2));
  EXPECT_EQ(style->fetchProperty(0).intValue(), 2);
  EXPECT_EQ(style->propertyOperation(0), 1);
  EXPECT_FALSE(style->fetchProperty(24).boolValue());
  EXPECT_DOUBLE_EQ(style->fetchProperty(13).doubleValue(), 1.0);

  EXPECT_TRUE(style->assignIntProperty(0, 3, 2));
  EXPECT_TRUE(style->assignBoolProperty(24, true, 2));
  EXPECT_TRUE(style->assignDoubleProperty(13, 45.0, 2));
  EXPECT_TRUE(style->assignStringProperty(54, KvString(u"pattern"), 2));
  EXPECT_TRUE(style->assignColorProperty(15, KvCmEntityColor(0xC3000005), 2));
  EXPECT_EQ(style->fetchProperty(0).intValue(), 3);
  EXPECT_TRUE(style->fetchProperty(24).boolValue());
  EXPECT_DOUBLE_EQ(style->fetchProperty(13).doubleValue(), 45.0);
  EXPECT_EQ(style->fetchProperty(54).stringValue(), KvString(u"pattern"));
  EXPECT_EQ(style->fetchProperty(15).colorValue(), 0xC3000005u);
  for (uint32_t id : {0u, 13u, 15u, 24u, 54u})
    EXPECT_EQ(style->propertyOperation(id), 2) << id;
}

TEST(KvGiVisualStyleTest, FlagOperationsTouchOnlyFlagPropertiesAndKeepTheOperation) {
  auto style = styleOfType(15);  // property 14 holds 8
  ASSERT_TRUE(style->assignPropertyOperation(14, 2));
  EXPECT_TRUE(style->assignPropertyFlag(14, 0x2, true));
  EXPECT_EQ(style->fetchProperty(14).intValue(), 0xA);
  EXPECT_EQ(style->propertyOperation(14), 2);
  EXPECT_TRUE(style->propertyFlag(14, 0x2));
  EXPECT_TRUE(style->propertyFlag(14, 0x3));
  EXPECT_FALSE(style->propertyFlag(14, 0x1));
  EXPECT_TRUE(style->assignPropertyFlag(14, 0x8, false));
  EXPECT_EQ(style->fetchProperty(14).intValue(), 0x2);

  // Property 4 is a double, not a flag property: nothing changes.
  EXPECT_FALSE(style->assignPropertyFlag(4, 0x1, true));
  EXPECT_FALSE(style->propertyFlag(4, 0x1));
  EXPECT_DOUBLE_EQ(style->fetchProperty(4).doubleValue(), 0.6);

  EXPECT_EQ(errorRaisedBy([&] { style->assignPropertyFlag(58, 1, true); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { style->propertyFlag(58, 1); }), eInvalidInput);
}

TEST(KvGiVisualStyleTest, CopiedStylesCompareEqualUntilOneValueOrOperationDiffers) {
  for (int32_t type : {0, 4, 8, 10, 18, 22, 27, 31, 40}) {
    auto source = styleOfType(type);
    ASSERT_TRUE(source->assignStringProperty(54, KvString(u"kept"), 1));
    auto copy = styleOfType(2);
    copy->copyFrom(*source);
    EXPECT_EQ(copy->styleType(), type);
    EXPECT_TRUE(copy->isEqual(*source)) << type;
    EXPECT_TRUE(source->isEqual(*copy)) << type;

    auto other = styleOfType(2);
    other->copyFrom(*source);
    ASSERT_TRUE(other->assignPropertyOperation(57, other->propertyOperation(57) + 1));
    EXPECT_FALSE(other->isEqual(*source)) << type;
  }
  // Doubles compare exactly.
  auto a = styleOfType(15);
  auto b = styleOfType(15);
  ASSERT_TRUE(a->assignDoubleProperty(26, 0.1 + 0.2, 1));
  ASSERT_TRUE(b->assignDoubleProperty(26, 0.3, 1));
  EXPECT_FALSE(a->isEqual(*b));
  // Equal values under different types are different styles.
  EXPECT_FALSE(styleOfType(15)->isEqual(*styleOfType(10)));
}

TEST(KvGiVisualStyleTest, GroupTypesDefineOnlyTheirGroup) {
  auto empty = styleOfType(31);
  auto edges = styleOfType(18);
  for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
    EXPECT_EQ(empty->propertyOperation(id), 0) << id;
    const bool edge = (id >= 7 && id <= 24) || id == 53;
    EXPECT_EQ(edges->propertyOperation(id), edge ? 1 : 0) << id;
  }
  // The empty style keeps the standard values.
  EXPECT_EQ(empty->fetchProperty(21).intValue(), 5);
  EXPECT_EQ(empty->fetchProperty(14).intValue(), 8);
}

// Every configured type clears the edge group's apply setting; type 10 and the types outside 0
// to 31 leave it, though each is recorded.
TEST(KvGiVisualStyleTest, ConfiguredTypesClearTheEdgeApplySetting) {
  struct Case {
    int32_t type;
    int32_t apply;
  } const cases[] = {{0, 0}, {4, 0}, {9, 0}, {15, 0}, {17, 0}, {22, 0}, {27, 0},
                     {31, 0}, {10, 9}, {32, 9}, {-1, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    KvSmartPtr<KvGiVisualStyleDataContainer> style = KvGiVisualStyleDataContainer::createObject();
    style->edgeStyle().setEdgeStyleApply(9);
    EXPECT_TRUE(style->configureForType(c.type));
    EXPECT_EQ(style->edgeStyle().edgeStyleApply(), c.apply);
    EXPECT_EQ(style->styleType(), c.type);
  }
}

// A store that refuses with an error from its nth write on.
class VisualstyleFailingStore : public KvGiVisualStyleDataContainer {
 public:
  bool assignProperty(uint32_t id, const KvGiVariantValue& value, int32_t operation) override {
    if (++writes >= failAt) throw KvError(eInvalidInput);
    return KvGiVisualStyleDataContainer::assignProperty(id, value, operation);
  }
  int writes = 0;
  int failAt = 1 << 30;
};

TEST(KvGiVisualStyleTest, AConfigurationThatRaisesAnswersFalseAndKeepsTheType) {
  KvStaticRxObject<VisualstyleFailingStore> style;
  ASSERT_TRUE(style.configureForType(7));
  ASSERT_EQ(style.fetchProperty(0).intValue(), 1);
  // The standard configuration writes property 0 first and property 2 third.
  style.writes = 0;
  style.failAt = 4;
  EXPECT_FALSE(style.configureForType(4));
  EXPECT_EQ(style.styleType(), 7) << "the type of the failed configuration is not recorded";
  EXPECT_EQ(style.fetchProperty(0).intValue(), 2) << "what was set before the error stays";
  EXPECT_EQ(style.fetchProperty(2).intValue(), 0);
  EXPECT_EQ(style.fetchProperty(7).intValue(), 0) << "type 7's edge mode: not reached";
}

}  // namespace kvgivisualstyletest
