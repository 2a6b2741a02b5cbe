// Drawing a visual style: the wrapper its attribute step hands to traits that draw with visual
// styles, the 2dWireframe rule of property 28, the silhouette colour, the graphics system's own
// stores, and the use test that decides whether a private style survives a save.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbViewport.h"
#include "KvDbVisualStyle.h"
#include "KvDbVisualStyleMorpher.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGiVisualStyleImpl.h"

namespace kvdbvisualstyledrawingtest {

namespace {

using Value = KvGiVariantValue;

constexpr uint32_t kCount = kvgiVisualStylePropertyCount;
constexpr uint32_t kDrawAs2dWireframe = 28;
constexpr uint32_t kSilhouetteColor = 20;
constexpr uint32_t kNoColor = 0xC8000000;

// Traits that draw with visual styles keep what they are handed, with a reference.
class RecordingStyleTraits : public KvGiVisualStyleTraits {
 public:
  void setVisualStyle(const KvGiVisualStyle& style) override {
    received.push_back(KvSmartPtr<const KvGiVisualStyle>(&style));
  }
  std::vector<KvSmartPtr<const KvGiVisualStyle>> received;
};

// Traits of a drawable that knows nothing of visual styles.
class PlainTraits : public KvGiDrawableTraits {};

// A value of the property's type that differs from what any preset gives it.
Value unusualValue(uint32_t id) {
  switch (kvgiVisualStylePropertyType(id)) {
    case Value::kBoolean:
      return Value::ofBool(id != kDrawAs2dWireframe);
    case Value::kInteger:
      return Value::ofInt(int32_t(300 + id));
    case Value::kDouble:
      return Value::ofDouble(id + 0.125);
    case Value::kColor:
      return Value::ofColor(0xC2000000u | (id << 8) | 7u);
    default:
      return Value::ofString(KvString(u"unusual.tif"));
  }
}

class VisualStyleDrawing : public KvDbLayoutEntitiesTest {
 protected:
  // A style in the drawing whose every property holds an unusual value with operation 40 + id,
  // except property 28, which holds drawAs2dWireframe.
  KvDbObjectId addUnusualStyle(bool drawAs2dWireframe) {
    const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
    style->setType(9);
    auto& store = const_cast<KvGiVisualStyleImpl&>(style->store());
    for (uint32_t id = 0; id < kCount; ++id)
      EXPECT_TRUE(store.assignProperty(id, unusualValue(id), int32_t(40 + id))) << id;
    EXPECT_TRUE(store.assignProperty(kDrawAs2dWireframe, Value::ofBool(drawAs2dWireframe), 41));
    return database->addObject(style.get());
  }
  static KvSmartPtr<KvDbVisualStyle> openStyle(KvDbObjectId id,
                                               KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbVisualStyle::cast(id.openOrThrow(mode).get());
  }
  // The style that traits drawing with the style receive.
  KvSmartPtr<const KvGiVisualStyle> drawnStyle(KvDbObjectId id) {
    const KvSmartPtr<RecordingStyleTraits> traits =
        KvRxObjectImpl<RecordingStyleTraits>::createObject();
    EXPECT_EQ(openStyle(id)->setAttributes(traits.get()), 0u);
    EXPECT_EQ(traits->received.size(), 1u);
    return traits->received.empty() ? nullptr : traits->received.front();
  }
};

TEST_F(VisualStyleDrawing, AttributeStepHandsTheWrapperOnlyToVisualStyleTraits) {
  const KvDbObjectId id = addUnusualStyle(false);
  const KvSmartPtr<RecordingStyleTraits> styleTraits =
      KvRxObjectImpl<RecordingStyleTraits>::createObject();
  const KvSmartPtr<PlainTraits> plain = KvRxObjectImpl<PlainTraits>::createObject();
  {
    const KvSmartPtr<KvDbVisualStyle> style = openStyle(id);
    // The drawable's own entry point runs the same step.
    EXPECT_EQ(style->applyTraits(styleTraits.get()), 0u);
    EXPECT_EQ(style->setAttributes(styleTraits.get()), 0u);
    EXPECT_EQ(style->setAttributes(plain.get()), 0u);
    EXPECT_EQ(style->setAttributes(nullptr), 0u);
  }
  ASSERT_EQ(styleTraits->received.size(), 2u);
  // One wrapper per style, made on the first drawing and kept.
  EXPECT_EQ(styleTraits->received[0].get(), styleTraits->received[1].get());
  EXPECT_NE(dynamic_cast<const KvDbVisualStyleMorpher*>(styleTraits->received[0].get()), nullptr);
  const KvGiVisualStyle& drawn = *styleTraits->received[0];
  for (uint32_t id2 : {0u, 6u, 13u, 27u, 40u, 54u}) {
    int32_t operation = -1;
    EXPECT_TRUE(drawn.fetchProperty(id2, &operation) == unusualValue(id2)) << id2;
    EXPECT_EQ(operation, int32_t(40 + id2)) << id2;
  }
  EXPECT_EQ(drawn.styleType(), 9);
}

TEST_F(VisualStyleDrawing, Property28DrawsWithThe2dWireframeConfiguration) {
  KvGiVisualStyleImpl wireframe;
  ASSERT_TRUE(wireframe.configureForType(4));
  const KvSmartPtr<const KvGiVisualStyle> drawn = drawnStyle(addUnusualStyle(true));
  ASSERT_TRUE(drawn);
  // Property 54 is a text no configuration sets, and 20 has its own rule.
  for (uint32_t id = 0; id < kCount; ++id) {
    if (id == 54 || id == kSilhouetteColor) continue;
    int32_t expectedOperation = -1;
    int32_t operation = -1;
    const Value expected = wireframe.fetchProperty(id, &expectedOperation);
    EXPECT_TRUE(drawn->fetchProperty(id, &operation) == expected) << id;
    EXPECT_EQ(operation, expectedOperation) << id;
  }
  EXPECT_EQ(drawn->styleType(), 4);
}

TEST_F(VisualStyleDrawing, ClearingProperty28DrawsTheStoredValuesAgain) {
  const KvDbObjectId id = addUnusualStyle(true);
  const KvSmartPtr<const KvGiVisualStyle> drawn = drawnStyle(id);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->fetchProperty(7).intValue(), 1);
  openStyle(id, KvDb::openForWriting)->setPropertyFlag(8, 0x2, true);
  {
    const KvSmartPtr<KvDbVisualStyle> style = openStyle(id, KvDb::openForWriting);
    auto& store = const_cast<KvGiVisualStyleImpl&>(style->store());
    ASSERT_TRUE(store.assignProperty(kDrawAs2dWireframe, Value::ofBool(false), 1));
  }
  ASSERT_EQ(drawnStyle(id).get(), drawn.get());
  EXPECT_EQ(drawn->fetchProperty(7).intValue(), unusualValue(7).intValue());
  EXPECT_EQ(uint32_t(drawn->fetchProperty(8).intValue()),
            uint32_t(unusualValue(8).intValue()) | 0x2);
}

TEST_F(VisualStyleDrawing, SilhouetteColourIsNoneAndKeepsTheCallersOperation) {
  for (const bool drawAs2dWireframe : {false, true}) {
    SCOPED_TRACE(drawAs2dWireframe);
    const KvDbObjectId id = addUnusualStyle(drawAs2dWireframe);
    const KvSmartPtr<const KvGiVisualStyle> drawn = drawnStyle(id);
    ASSERT_TRUE(drawn);
    int32_t operation = -7;
    Value value;
    ASSERT_TRUE(drawn->property(kSilhouetteColor, value, &operation));
    EXPECT_EQ(value.colorValue(), kNoColor);
    EXPECT_EQ(operation, -7);
    // The style itself keeps its colour.
    EXPECT_EQ(openStyle(id)->propertyValue(kSilhouetteColor).colorValue(),
              unusualValue(kSilhouetteColor).colorValue());
  }
}

TEST_F(VisualStyleDrawing, WrapperKeptBeyondTheStyleAnswersNothing) {
  KvSmartPtr<const KvGiVisualStyle> drawn;
  {
    const KvSmartPtr<KvDbVisualStyle> loose = KvDbVisualStyle::createInstance();
    const KvSmartPtr<RecordingStyleTraits> traits =
        KvRxObjectImpl<RecordingStyleTraits>::createObject();
    loose->setAttributes(traits.get());
    ASSERT_EQ(traits->received.size(), 1u);
    drawn = traits->received.front();
    EXPECT_TRUE(drawn->fetchProperty(0) == loose->propertyValue(0));
  }
  Value value = Value::ofInt(5);
  int32_t operation = 3;
  EXPECT_FALSE(drawn->property(0, value, &operation));
  EXPECT_EQ(value.intValue(), 5);
  EXPECT_EQ(operation, 3);
  EXPECT_FALSE(drawn->property(kSilhouetteColor, value, &operation));
  EXPECT_EQ(drawn->propertyOperation(0), -1);
}

// The graphics system's store and the drawing's store are configured by one preset table each
// through their own setters: every standard type must give the same values and operations.
TEST_F(VisualStyleDrawing, StandAloneStoresConfigureLikeDrawingStyles) {
  for (int32_t type = 0; type <= 31; ++type) {
    if (type == 10) continue;
    SCOPED_TRACE(type);
    KvGiVisualStyleImpl drawing;
    ASSERT_TRUE(drawing.configureForType(type));
    const KvSmartPtr<KvGiVisualStyleDataContainer> standAlone =
        KvGiVisualStyleDataContainer::createObject();
    ASSERT_TRUE(standAlone->configureForType(type));
    EXPECT_EQ(standAlone->styleType(), type);
    for (uint32_t id = 0; id < kCount; ++id) {
      if (id == 54) continue;
      int32_t a = -1;
      int32_t b = -1;
      EXPECT_TRUE(standAlone->fetchProperty(id, &a) == drawing.fetchProperty(id, &b)) << id;
      EXPECT_EQ(a, b) << id;
    }
  }
}

TEST_F(VisualStyleDrawing, StandAloneStoreRefusesWhatTheDrawingStoreRefuses) {
  const KvSmartPtr<KvGiVisualStyleDataContainer> store =
      KvGiVisualStyleDataContainer::createObject();
  for (uint32_t id = 0; id < kCount; ++id)
    EXPECT_EQ(store->fetchProperty(id).typeOf(), kvgiVisualStylePropertyType(id)) << id;
  EXPECT_FALSE(store->assignProperty(4, Value::ofInt(1), 3));
  EXPECT_FALSE(store->assignProperty(kCount, Value::ofInt(1), 3));
  EXPECT_FALSE(store->assignPropertyOperation(kCount, 3));
  EXPECT_EQ(store->propertyOperation(kCount), -1);
  EXPECT_EQ(store->fetchProperty(kCount).typeOf(), Value::kUndefined);
  EXPECT_TRUE(store->assignProperty(4, Value::ofDouble(0.25), 3));
  int32_t operation = 0;
  EXPECT_EQ(store->fetchProperty(4, &operation).doubleValue(), 0.25);
  EXPECT_EQ(operation, 3);
}

// --- use test -----------------------------------------------------------------------------------

class VisualStyleUse : public VisualStyleDrawing {
 protected:
  KvDbObjectId addPaperViewport() {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(viewport.get());
  }
  bool inUse(KvDbObjectId style) { return kvdbIsVisualStyleInUse(database.get(), style); }
};

TEST_F(VisualStyleUse, LayoutViewportsAndShadePlotsUseStyles) {
  const KvDbObjectId byViewport = addUnusualStyle(false);
  const KvDbObjectId byShadePlot = addUnusualStyle(false);
  const KvDbObjectId unused = addUnusualStyle(false);
  addPaperViewport();
  const KvDbObjectId viewport = addPaperViewport();
  EXPECT_FALSE(inUse(byViewport));
  EXPECT_FALSE(inUse(byShadePlot));

  KvDbViewport::cast(viewport.openOrThrow(KvDb::openForWriting).get())
      ->putVisualStyleId(byViewport);
  const KvDbObjectId layoutId = layoutNamed(u"Layout1");
  ASSERT_EQ(openLayout(layoutId)->spaceBlockId(), paperBlock());
  ASSERT_EQ(openLayout(layoutId, KvDb::openForWriting)
                ->putShadePlot(KvDbPlotSettings::kVisualStyle, byShadePlot),
            eOk);

  EXPECT_TRUE(inUse(byViewport));
  EXPECT_TRUE(inUse(byShadePlot));
  EXPECT_FALSE(inUse(unused));
  // Erased viewports no longer count.
  ASSERT_EQ(viewport.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_FALSE(inUse(byViewport));
}

TEST_F(VisualStyleUse, UseTestNeverCreatesTheLayoutDictionary) {
  const KvDbObjectId style = addUnusualStyle(false);
  const auto named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  const KvDbObjectId layouts = named->removeKey(KvString(u"ACAD_LAYOUT"));
  ASSERT_FALSE(layouts.isNull());
  ASSERT_EQ(layouts.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_FALSE(inUse(style));
  EXPECT_FALSE(named->hasKey(KvString(u"ACAD_LAYOUT")));
}

}  // namespace

}  // namespace kvdbvisualstyledrawingtest
