#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KvGiClasses.h"
#include "KvGiVisualStyle.h"
#include "KvTestSupport.h"

namespace kvgivisualstyleviewstest {

// The least store a style needs: values typed by the property table, an operation each.
class TableStyle : public KvGiVisualStyle {
 public:
  TableStyle() {
    for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) values_[id] = zeroOf(id);
  }
  bool configureForType(int32_t type) override {
    kvgiConfigureVisualStyle(*this, type);
    type_ = type;
    return true;
  }
  int32_t styleType() const override { return type_; }
  bool assignProperty(uint32_t id, const KvGiVariantValue& value, int32_t operation) override {
    if (id >= kvgiVisualStylePropertyCount || value.typeOf() != kvgiVisualStylePropertyType(id))
      return false;
    values_[id] = value;
    operations_[id] = operation;
    return true;
  }
  bool property(uint32_t id, KvGiVariantValue& value, int32_t* operation) const override {
    if (id >= kvgiVisualStylePropertyCount) return false;
    value = values_[id];
    if (operation) *operation = operations_[id];
    return true;
  }
  bool assignPropertyOperation(uint32_t id, int32_t operation) override {
    if (id >= kvgiVisualStylePropertyCount) return false;
    operations_[id] = operation;
    return true;
  }
  int32_t propertyOperation(uint32_t id) const override {
    return id < kvgiVisualStylePropertyCount ? operations_[id] : -1;
  }

 private:
  static KvGiVariantValue zeroOf(uint32_t id) {
    switch (kvgiVisualStylePropertyType(id)) {
      case KvGiVariantValue::kBoolean: return KvGiVariantValue::ofBool(false);
      case KvGiVariantValue::kInteger: return KvGiVariantValue::ofInt(0);
      case KvGiVariantValue::kDouble: return KvGiVariantValue::ofDouble(0.0);
      case KvGiVariantValue::kColor: return KvGiVariantValue::ofColor(0);
      default: return KvGiVariantValue::ofString(KvString());
    }
  }
  int32_t type_ = 10;
  std::array<KvGiVariantValue, kvgiVisualStylePropertyCount> values_;
  std::array<int32_t, kvgiVisualStylePropertyCount> operations_{};
};

using Setter = std::function<void(KvGiVisualStyle&)>;
using Getter = std::function<KvGiVariantValue(const KvGiVisualStyle&)>;

KvGiVariantValue colour(KvCmEntityColor c) { return KvGiVariantValue::ofColor(c.color()); }

struct ViewCase {
  const char* name;
  uint32_t id;
  KvGiVariantValue value;
  Setter set;
  Getter get;
};

// Every view setter against the numbered property it stands for, with a value no
// configuration gives, so a setter aimed at the wrong property cannot pass.
std::vector<ViewCase> viewCases() {
  const KvCmEntityColor c1(0xC2123456u), c2(0xC3000021u);
  using V = KvGiVariantValue;
  return {
      {"lighting model", 0, V::ofInt(77),
       [](KvGiVisualStyle& s) { s.faceStyle().setLightingModel(77); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.faceStyle().lightingModel()); }},
      {"lighting quality", 1, V::ofInt(78),
       [](KvGiVisualStyle& s) { s.faceStyle().setLightingQuality(78); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.faceStyle().lightingQuality()); }},
      {"face colour mode", 2, V::ofInt(79),
       [](KvGiVisualStyle& s) { s.faceStyle().setFaceColorMode(79); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.faceStyle().faceColorMode()); }},
      {"face modifiers", 3, V::ofInt(0x70),
       [](KvGiVisualStyle& s) { s.faceStyle().setFaceModifiers(0x70); },
       [](const KvGiVisualStyle& s) { return V::ofInt(int32_t(s.faceStyle().faceModifiers())); }},
      {"opacity", 4, V::ofDouble(0.125),
       [](KvGiVisualStyle& s) { s.faceStyle().setOpacityLevel(0.125, false); },
       [](const KvGiVisualStyle& s) { return V::ofDouble(s.faceStyle().opacityLevel()); }},
      {"specular", 5, V::ofDouble(12.5),
       [](KvGiVisualStyle& s) { s.faceStyle().setSpecularAmount(12.5, false); },
       [](const KvGiVisualStyle& s) { return V::ofDouble(s.faceStyle().specularAmount()); }},
      {"mono colour", 6, colour(c1),
       [c1](KvGiVisualStyle& s) { s.faceStyle().setMonoColor(c1, false); },
       [](const KvGiVisualStyle& s) { return colour(s.faceStyle().monoColor()); }},
      {"edge model", 7, V::ofInt(81),
       [](KvGiVisualStyle& s) { s.edgeStyle().setEdgeModel(81); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().edgeModel()); }},
      {"edge styles", 8, V::ofInt(0x60),
       [](KvGiVisualStyle& s) { s.edgeStyle().setEdgeStyles(0x60); },
       [](const KvGiVisualStyle& s) { return V::ofInt(int32_t(s.edgeStyle().edgeStyles())); }},
      {"intersection colour", 9, colour(c2),
       [c2](KvGiVisualStyle& s) { s.edgeStyle().setIntersectionColor(c2); },
       [](const KvGiVisualStyle& s) { return colour(s.edgeStyle().intersectionColor()); }},
      {"obscured colour", 10, colour(c1),
       [c1](KvGiVisualStyle& s) { s.edgeStyle().setObscuredColor(c1); },
       [](const KvGiVisualStyle& s) { return colour(s.edgeStyle().obscuredColor()); }},
      {"obscured linetype", 11, V::ofInt(82),
       [](KvGiVisualStyle& s) { s.edgeStyle().setObscuredLinetype(82); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().obscuredLinetype()); }},
      {"intersection linetype", 12, V::ofInt(83),
       [](KvGiVisualStyle& s) { s.edgeStyle().setIntersectionLinetype(83); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().intersectionLinetype()); }},
      {"crease angle", 13, V::ofDouble(33.25),
       [](KvGiVisualStyle& s) { s.edgeStyle().setCreaseAngle(33.25); },
       [](const KvGiVisualStyle& s) { return V::ofDouble(s.edgeStyle().creaseAngle()); }},
      {"edge modifiers", 14, V::ofInt(0x220),
       [](KvGiVisualStyle& s) { s.edgeStyle().setEdgeModifiers(0x220); },
       [](const KvGiVisualStyle& s) {
         return V::ofInt(int32_t(s.edgeStyle().edgeModifiers()));
       }},
      {"edge colour", 15, colour(c2),
       [c2](KvGiVisualStyle& s) { s.edgeStyle().setEdgeColor(c2); },
       [](const KvGiVisualStyle& s) { return colour(s.edgeStyle().edgeColor()); }},
      {"edge opacity", 16, V::ofDouble(0.75),
       [](KvGiVisualStyle& s) { s.edgeStyle().setEdgeOpacity(0.75, false); },
       [](const KvGiVisualStyle& s) { return V::ofDouble(s.edgeStyle().edgeOpacity()); }},
      {"edge width", 17, V::ofInt(84),
       [](KvGiVisualStyle& s) { s.edgeStyle().setEdgeWidth(84, false); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().edgeWidth()); }},
      {"overhang", 18, V::ofInt(85),
       [](KvGiVisualStyle& s) { s.edgeStyle().setOverhangAmount(85, false); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().overhangAmount()); }},
      {"jitter", 19, V::ofInt(86),
       [](KvGiVisualStyle& s) { s.edgeStyle().setJitterAmount(86, false); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().jitterAmount()); }},
      {"silhouette colour", 20, colour(c1),
       [c1](KvGiVisualStyle& s) { s.edgeStyle().setSilhouetteColor(c1); },
       [](const KvGiVisualStyle& s) { return colour(s.edgeStyle().silhouetteColor()); }},
      {"silhouette width", 21, V::ofInt(87),
       [](KvGiVisualStyle& s) { s.edgeStyle().setSilhouetteWidth(87); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().silhouetteWidth()); }},
      {"halo gap", 22, V::ofInt(88),
       [](KvGiVisualStyle& s) { s.edgeStyle().setHaloGap(88, false); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().haloGap()); }},
      {"isolines", 23, V::ofInt(89),
       [](KvGiVisualStyle& s) { s.edgeStyle().setIsolines(89); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().isolines()); }},
      {"hide precision", 24, V::ofBool(true),
       [](KvGiVisualStyle& s) { s.edgeStyle().setHidePrecision(true); },
       [](const KvGiVisualStyle& s) { return V::ofBool(s.edgeStyle().hidePrecision()); }},
      {"wiggle", 53, V::ofInt(90),
       [](KvGiVisualStyle& s) { s.edgeStyle().setWiggleAmount(90, false); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.edgeStyle().wiggleAmount()); }},
      {"display settings", 25, V::ofInt(0x30),
       [](KvGiVisualStyle& s) { s.displayStyle().setDisplaySettings(0x30); },
       [](const KvGiVisualStyle& s) {
         return V::ofInt(int32_t(s.displayStyle().displaySettings()));
       }},
      {"brightness", 26, V::ofDouble(-12.5),
       [](KvGiVisualStyle& s) { s.displayStyle().setBrightness(-12.5); },
       [](const KvGiVisualStyle& s) { return V::ofDouble(s.displayStyle().brightness()); }},
      {"shadow type", 27, V::ofInt(91),
       [](KvGiVisualStyle& s) { s.displayStyle().setShadowType(91); },
       [](const KvGiVisualStyle& s) { return V::ofInt(s.displayStyle().shadowType()); }},
  };
}

// Each setter writes its own property with operation 1 and nothing else; its getter reads it.
TEST(KvGiVisualStyleViewsTest, EachViewSetterWritesItsPropertyAloneWithOperationOne) {
  for (const ViewCase& c : viewCases()) {
    SCOPED_TRACE(c.name);
    KvStaticRxObject<TableStyle> style;
    style.configureForType(31);  // standard values, every operation 0
    KvStaticRxObject<TableStyle> before;
    before.configureForType(31);
    c.set(style);
    EXPECT_TRUE(style.fetchProperty(c.id) == c.value);
    EXPECT_EQ(style.propertyOperation(c.id), 1);
    EXPECT_TRUE(c.get(style) == c.value);
    for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
      if (id == c.id) continue;
      EXPECT_TRUE(style.fetchProperty(id) == before.fetchProperty(id)) << "property " << id;
      EXPECT_EQ(style.propertyOperation(id), 0) << "property " << id;
    }
  }
}

// A setter asked to enable its value sets exactly its bit of the group's modifier property.
TEST(KvGiVisualStyleViewsTest, EnablingSettersSetTheirModifierBitOnly) {
  const struct {
    const char* name;
    Setter set;
    uint32_t modifierId;
    uint32_t bit;
  } cases[] = {
      {"opacity", [](KvGiVisualStyle& s) { s.faceStyle().setOpacityLevel(0.5, true); }, 3, 0x1},
      {"specular", [](KvGiVisualStyle& s) { s.faceStyle().setSpecularAmount(5, true); }, 3, 0x2},
      {"edge opacity", [](KvGiVisualStyle& s) { s.edgeStyle().setEdgeOpacity(0.5, true); }, 14,
       0x80},
      {"edge width", [](KvGiVisualStyle& s) { s.edgeStyle().setEdgeWidth(3, true); }, 14, 0x4},
      {"overhang", [](KvGiVisualStyle& s) { s.edgeStyle().setOverhangAmount(3, true); }, 14,
       0x1},
      {"jitter", [](KvGiVisualStyle& s) { s.edgeStyle().setJitterAmount(3, true); }, 14, 0x2},
      {"wiggle", [](KvGiVisualStyle& s) { s.edgeStyle().setWiggleAmount(3, true); }, 14, 0x100},
      {"halo gap", [](KvGiVisualStyle& s) { s.edgeStyle().setHaloGap(3, true); }, 14, 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvStaticRxObject<TableStyle> style;
    style.configureForType(15);
    style.assignIntProperty(c.modifierId, 0x40000, 2);
    c.set(style);
    EXPECT_EQ(style.fetchProperty(c.modifierId).intValue(), int32_t(0x40000 | c.bit));
    EXPECT_EQ(style.propertyOperation(c.modifierId), 2) << "the flag keeps the operation";
  }
  KvStaticRxObject<TableStyle> style;
  style.configureForType(15);
  style.faceStyle().setOpacityLevel(0.5, false);
  style.edgeStyle().setHaloGap(4, false);
  EXPECT_EQ(style.faceStyle().faceModifiers(), 0u);
  EXPECT_EQ(style.edgeStyle().edgeModifiers(), 8u);

  style.faceStyle().setMonoColor(KvCmEntityColor(0xC2010101u), false);
  EXPECT_EQ(style.faceStyle().faceColorMode(), 0);
  style.faceStyle().setMonoColor(KvCmEntityColor(0xC2010101u), true);
  EXPECT_EQ(style.faceStyle().faceColorMode(), 3);
}

TEST(KvGiVisualStyleViewsTest, FlagOperationsOfTheViewsWorkOnTheirFlagProperty) {
  KvStaticRxObject<TableStyle> style;
  style.configureForType(15);
  style.faceStyle().setFaceModifierFlag(0x2, true);
  EXPECT_TRUE(style.faceStyle().isFaceModifierFlagSet(0x2));
  EXPECT_FALSE(style.faceStyle().isFaceModifierFlagSet(0x1));
  style.edgeStyle().setEdgeStyleFlag(0x2, true);
  style.edgeStyle().setEdgeStyleFlag(0x4, false);
  EXPECT_EQ(style.edgeStyle().edgeStyles(), 0x2u);
  style.edgeStyle().setEdgeModifierFlag(0x40, true);
  EXPECT_TRUE(style.edgeStyle().isEdgeModifierFlagSet(0x40 | 0x1));
  EXPECT_EQ(style.edgeStyle().edgeModifiers(), 0x48u);
  style.displayStyle().setDisplaySettingsFlag(0x1, false);
  style.displayStyle().setDisplaySettingsFlag(0x8, true);
  EXPECT_EQ(style.displayStyle().displaySettings(), 0x8u);
  EXPECT_FALSE(style.displayStyle().isDisplaySettingsFlagSet(0x1));
}

// Copying a group takes every property of that group, modifiers included, whatever the
// enabling setters did on the way, and leaves every other property alone.
TEST(KvGiVisualStyleViewsTest, CopyingAGroupTakesThatGroupOnly) {
  std::vector<uint32_t> edgeIds;
  for (uint32_t id = 7; id <= 24; ++id) edgeIds.push_back(id);
  edgeIds.push_back(53);
  const struct {
    const char* name;
    std::function<void(KvGiVisualStyle&, const KvGiVisualStyle&)> copy;
    std::vector<uint32_t> ids;
  } groups[] = {
      {"face",
       [](KvGiVisualStyle& t, const KvGiVisualStyle& s) { t.assignFaceStyle(s.faceStyle()); },
       {0, 1, 2, 3, 4, 5, 6}},
      {"edge",
       [](KvGiVisualStyle& t, const KvGiVisualStyle& s) { t.assignEdgeStyle(s.edgeStyle()); },
       edgeIds},
      {"display",
       [](KvGiVisualStyle& t, const KvGiVisualStyle& s) {
         t.assignDisplayStyle(s.displayStyle());
       },
       {25, 26, 27}},
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.name);
    KvStaticRxObject<TableStyle> source;
    source.configureForType(24);
    for (const ViewCase& c : viewCases()) c.set(source);
    // Modifiers with none of the enabling bits, so the enabling setters cannot leave them.
    source.faceStyle().setFaceModifiers(0);
    source.edgeStyle().setEdgeModifiers(0x40);
    source.edgeStyle().setEdgeStyleApply(-3);
    KvStaticRxObject<TableStyle> target;
    target.configureForType(5);
    KvStaticRxObject<TableStyle> before;
    before.configureForType(5);
    g.copy(target, source);
    for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
      const bool inGroup = std::find(g.ids.begin(), g.ids.end(), id) != g.ids.end();
      const KvGiVisualStyle& expected = inGroup ? static_cast<const KvGiVisualStyle&>(source)
                                                : static_cast<const KvGiVisualStyle&>(before);
      EXPECT_TRUE(target.fetchProperty(id) == expected.fetchProperty(id)) << "property " << id;
    }
    EXPECT_EQ(target.edgeStyle().edgeStyleApply(), std::string(g.name) == "edge" ? -3 : 0);
  }
}

// The colour objects read their property where it is stored and change it keeping its
// operation; a refused colour changes nothing.
TEST(KvGiVisualStyleViewsTest, ColourObjectsChangeTheirPropertyInPlaceKeepingItsOperation) {
  const struct {
    const char* name;
    uint32_t id;
    std::function<KvGiVisualStyleColor(KvGiVisualStyle&)> object;
  } cases[] = {
      {"mono", 6, [](KvGiVisualStyle& s) { return s.faceStyle().monoColorObject(); }},
      {"intersection", 9,
       [](KvGiVisualStyle& s) { return s.edgeStyle().intersectionColorObject(); }},
      {"obscured", 10, [](KvGiVisualStyle& s) { return s.edgeStyle().obscuredColorObject(); }},
      {"edge", 15, [](KvGiVisualStyle& s) { return s.edgeStyle().edgeColorObject(); }},
      {"silhouette", 20,
       [](KvGiVisualStyle& s) { return s.edgeStyle().silhouetteColorObject(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvStaticRxObject<TableStyle> style;
    style.configureForType(15);
    ASSERT_TRUE(style.assignColorProperty(c.id, KvCmEntityColor(0xC2102030u), 2));
    KvStaticRxObject<TableStyle> before;
    before.configureForType(15);
    before.assignColorProperty(c.id, KvCmEntityColor(0xC2102030u), 2);
    KvGiVisualStyleColor colour = c.object(style);
    EXPECT_EQ(colour.color().color(), 0xC2102030u);
    colour.assignColorIndex(3);
    EXPECT_EQ(style.fetchProperty(c.id).colorValue(), 0xC3000003u);
    EXPECT_EQ(style.propertyOperation(c.id), 2) << "the operation stays";
    colour.assignRgb(1, 2, 3);
    EXPECT_EQ(colour.color().color(), 0xC2010203u);
    EXPECT_EQ(errorRaisedBy([&] { colour.assignColorIndex(300); }), eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { colour.assignColor(KvCmEntityColor(0xC6000000u)); }),
              eInvalidInput);
    EXPECT_EQ(style.fetchProperty(c.id).colorValue(), 0xC2010203u) << "refused: unchanged";
    colour.assignColor(KvCmEntityColor(0xC0000000u));
    EXPECT_EQ(style.fetchProperty(c.id).colorValue(), 0xC0000000u);
    for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
      if (id == c.id) continue;
      EXPECT_TRUE(style.fetchProperty(id) == before.fetchProperty(id)) << "property " << id;
      EXPECT_EQ(style.propertyOperation(id), before.propertyOperation(id)) << "property " << id;
    }
  }
}

// A copied style gets views of its own, bound to the copy.
TEST(KvGiVisualStyleViewsTest, CopiesOfAStyleHaveTheirOwnViews) {
  KvStaticRxObject<TableStyle> a;
  a.configureForType(15);
  a.edgeStyle().setEdgeStyleApply(7);
  KvStaticRxObject<TableStyle> b(a);
  EXPECT_EQ(b.edgeStyle().edgeStyleApply(), 7);
  b.faceStyle().setLightingModel(9);
  b.edgeStyle().setEdgeStyleApply(8);
  EXPECT_EQ(a.faceStyle().lightingModel(), 2);
  EXPECT_EQ(a.edgeStyle().edgeStyleApply(), 7);
  EXPECT_EQ(b.faceStyle().lightingModel(), 9);
  a = b;
  EXPECT_EQ(a.edgeStyle().edgeStyleApply(), 8);
  EXPECT_EQ(a.faceStyle().lightingModel(), 9);
  a.faceStyle().setLightingModel(1);
  EXPECT_EQ(b.faceStyle().lightingModel(), 9);
}

TEST(KvGiVisualStyleViewsTest, ViewsAnswerForTheirRegisteredClasses) {
  KvRxModule::registerClass();
  KvRxOverrule::registerClass();
  kvgiRegisterClasses();
  KvStaticRxObject<TableStyle> style;
  EXPECT_EQ(style.faceStyle().dynamicClass(), KvGiFaceStyle::staticClass());
  EXPECT_EQ(style.edgeStyle().dynamicClass(), KvGiEdgeStyle::staticClass());
  EXPECT_EQ(style.displayStyle().dynamicClass(), KvGiDisplayStyle::staticClass());
  EXPECT_TRUE(KvGiEdgeStyle::query(&style.edgeStyle()));
  EXPECT_FALSE(KvGiFaceStyle::query(&style.edgeStyle()));
  EXPECT_EQ(errorRaisedBy([] { KvGiFaceStyle::staticClass()->newInstance(); }), eNotApplicable);
  kvgiUnregisterClasses();
  KvRxOverrule::unregisterClass();
  KvRxModule::unregisterClass();
}

TEST(KvGiVisualStyleViewsTest, EachTypeConfiguresItsOwnValuesOverTheStandardOnes) {
  using V = KvGiVariantValue;
  const V none = V::ofColor(0xC8000000u), index7 = V::ofColor(0xC3000007u);
  const V grey128 = V::ofColor(0xC2808080u), grey120 = V::ofColor(0xC2787878u);
  struct Expect {
    uint32_t id;
    V value;
  };
  struct Case {
    int32_t type;
    std::vector<Expect> values;
  };
  const Case cases[] = {
      {0, {{1, V::ofInt(1)}, {2, V::ofInt(1)}, {3, V::ofInt(2)}, {7, V::ofInt(0)}, {8, V::ofInt(0)},
           {25, V::ofInt(13)}, {14, V::ofInt(8)}, {28, V::ofBool(false)}, {30, V::ofBool(true)}}},
      {1, {{8, V::ofInt(0)}, {14, V::ofInt(0)}, {15, none}, {7, V::ofInt(1)}}},
      {2, {{1, V::ofInt(2)}, {2, V::ofInt(1)}, {7, V::ofInt(0)}, {14, V::ofInt(0)}}},
      {3, {{15, none}, {7, V::ofInt(1)}, {25, V::ofInt(13)}}},
      {4, {{0, V::ofInt(0)}, {14, V::ofInt(0)}, {15, none}, {28, V::ofBool(true)},
           {30, V::ofBool(false)}}},
      {5, {{21, V::ofInt(3)}, {28, V::ofBool(false)}}},
      {6, {{0, V::ofInt(1)}, {2, V::ofInt(2)}, {7, V::ofInt(2)}, {8, V::ofInt(2)}, {11, V::ofInt(2)},
           {13, V::ofDouble(40.0)}, {21, V::ofInt(3)}}},
      {7, {{0, V::ofInt(1)}, {1, V::ofInt(0)}, {2, V::ofInt(1)}, {7, V::ofInt(0)}, {15, index7}}},
      {8, {{1, V::ofInt(3)}, {3, V::ofInt(2)}, {15, none}, {25, V::ofInt(13)}}},
      {9, {{0, V::ofInt(3)}, {7, V::ofInt(2)}, {8, V::ofInt(2)}, {13, V::ofDouble(179.0)},
           {21, V::ofInt(3)}}},
      {11, {{26, V::ofDouble(-50.0)}}},
      {12, {{26, V::ofDouble(50.0)}}},
      {13, {{14, V::ofInt(12)}}},
      {14, {{11, V::ofInt(7)}, {12, V::ofInt(7)}}},
      {15, {{21, V::ofInt(5)}, {4, V::ofDouble(0.6)}, {6, V::ofColor(0xC2FFFFFFu)}}},
      {16, {{2, V::ofInt(3)}, {6, grey128}, {15, grey128}}},
      {20, {{14, V::ofInt(10)}}},
      {21, {{14, V::ofInt(9)}}},
      {22, {{14, V::ofInt(8)}}},
      {23, {{7, V::ofInt(2)}, {8, V::ofInt(2)}, {10, index7}, {13, V::ofDouble(40.0)},
            {21, V::ofInt(3)}, {2, V::ofInt(3)}}},
      {24, {{14, V::ofInt(11)}, {21, V::ofInt(6)}, {0, V::ofInt(1)}, {2, V::ofInt(2)}}},
      {25, {{25, V::ofInt(13)}, {8, V::ofInt(0)}, {21, V::ofInt(3)}, {2, V::ofInt(1)},
            {3, V::ofInt(1)}, {4, V::ofDouble(0.5)}}},
      {26, {{25, V::ofInt(5)}, {8, V::ofInt(10)}, {11, V::ofInt(2)}, {15, none},
            {21, V::ofInt(3)}, {2, V::ofInt(1)}, {3, V::ofInt(2)}}},
      {27, {{25, V::ofInt(5)}, {7, V::ofInt(0)}, {15, none}, {20, grey120}, {21, V::ofInt(3)}}},
      {28, {{1, V::ofInt(3)}, {3, V::ofInt(2)}, {7, V::ofInt(0)}, {8, V::ofInt(0)}, {15, none},
            {21, V::ofInt(3)}, {25, V::ofInt(13)}}},
      {30, {{1, V::ofInt(3)}, {25, V::ofInt(13)}}},
      {31, {{21, V::ofInt(5)}, {37, V::ofInt(50)}, {44, V::ofColor(0xC20000FFu)}}},
  };
  for (const Case& c : cases) {
    KvStaticRxObject<TableStyle> style;
    ASSERT_TRUE(style.configureForType(c.type));
    for (const Expect& e : c.values)
      EXPECT_TRUE(style.fetchProperty(e.id) == e.value) << "type " << c.type << " property " << e.id;
    // The operations: 1 where defined, 0 for 51 and 52; 2 on property 14 for the modifier-off
    // styles; all 0 for the empty style.
    const bool modifierOff = c.type >= 20 && c.type <= 22;
    for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
      int32_t want = (id == 51 || id == 52 || id == 54) ? 0 : 1;
      if (modifierOff) want = id == 14 ? 2 : 0;
      if (c.type == 31) want = 0;
      EXPECT_EQ(style.propertyOperation(id), want) << "type " << c.type << " property " << id;
    }
  }
  // Type 10 and types above 31 change nothing.
  for (const int32_t type : {10, 32}) {
    KvStaticRxObject<TableStyle> style;
    style.configureForType(7);
    KvStaticRxObject<TableStyle> before;
    before.configureForType(7);
    style.configureForType(type);
    for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id)
      EXPECT_TRUE(style.fetchProperty(id) == before.fetchProperty(id)) << type << " " << id;
  }
}

}  // namespace kvgivisualstyleviewstest
