#include "KvGsBackgroundProperties.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeVector3d.h"
#include "KvGiBackgroundTraitsImpl.h"
#include "KvGiContext.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRenderTraits.h"
#include "KvGiSkyParameters.h"
#include "KvGiToneOperatorParameters.h"
#include "KvGiVariantValue.h"
#include "KvGiVisualStyle.h"
#include "KvGsBackground.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsTraitsClasses.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgsbackgroundpropertiestest {
namespace {

KvGiObjectId slotId(int which) {
  static char slots[16];
  return reinterpret_cast<KvGiObjectId>(&slots[which]);
}

std::vector<std::string>& drawLog() {
  static std::vector<std::string> log;
  return log;
}

// A background drawable of any kind; a solid one gives its colour, an image-based lighting its
// display flag and secondary background.
class ScriptedBackground : public KvGiDrawable {
 public:
  int32_t kind = 5;
  KvGiObjectId id = nullptr;
  uint32_t rgb = 0x102030;
  bool displayImage = false;
  KvGiObjectId secondary = nullptr;
  KvGiSkyParameters sky;
  KvString imageName;
  double imageXScale = 0.0;
  bool imageTiling = false;
  uint32_t groundFar = 0;
  double iblRotation = 0.0;
  KvString iblImageName;
  mutable int traitsPasses = 0;

  DrawableType drawableKind() const override { return DrawableType(kind); }
  bool isStored() const override { return id != nullptr; }
  KvGiObjectId storedId() const override { return id; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    ++traitsPasses;
    if (const auto solid = KvGiSolidBackgroundTraits::query(traits)) {
      solid->setColorSolid(KvCmEntityColor(0xC2000000u | rgb));
    }
    if (const auto ibl = KvGiIBLBackgroundTraits::query(traits)) {
      ibl->setDisplayImage(displayImage);
      ibl->setSecondaryBackground(secondary);
      ibl->setRotation(iblRotation);
      ibl->setIBLImageName(iblImageName);
    }
    if (const auto image = KvGiImageBackgroundTraits::query(traits)) {
      image->setImageFilename(imageName);
      image->setXScale(imageXScale);
      image->setUseTiling(imageTiling);
    }
    if (const auto ground = KvGiGroundPlaneBackgroundTraits::query(traits)) {
      ground->setColorGroundPlaneFar(KvCmEntityColor(0xC2000000u | groundFar));
    }
    if (const auto skyTraits = KvGiSkyBackgroundTraits::query(traits)) {
      skyTraits->setSkyParameters(sky);
    }
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

KvSmartPtr<ScriptedBackground> newBackground(int32_t kind, KvGiObjectId id) {
  KvSmartPtr<ScriptedBackground> b = KvRxObjectImpl<ScriptedBackground>::createObject();
  b->kind = kind;
  b->id = id;
  return b;
}

// Logs the colour of the record it is asked to draw.
const KvGiDrawable*& lastDrawnDrawable() {
  static const KvGiDrawable* drawn = nullptr;
  return drawn;
}

class RecordingSolid : public KvGsSolidBackgroundImpl {
 public:
  void draw(KvGsBaseVectorizer*, const KvGiDrawable* drawable, const KvGsBackgroundRecord* record,
            KvGsPropertiesDirectRenderOutput*) override {
    lastDrawnDrawable() = drawable;
    const auto* solid = record ? std::get_if<KvGiSolidBackgroundTraitsData>(record) : nullptr;
    drawLog().push_back(solid ? "solid " + std::to_string(solid->color.color() & 0xFFFFFFu)
                              : "solid ?");
  }
  static KvRxObjectPtr construct() { return KvRxObjectImpl<RecordingSolid>::createObject(); }
};

class TableContext : public KvGiDummyContext<KvGiContext> {
 public:
  std::map<KvGiObjectId, KvSmartPtr<KvGiDrawable>> table;
  bool flatWireframe = false;
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    const auto it = table.find(id);
    return it == table.end() ? KvSmartPtr<KvGiDrawable>() : it->second;
  }
  bool flatWireframeOutput() const override { return flatWireframe; }
};

class OptionsView : public KvGsViewWrapperMinimalImpl, public KvGsViewBackgroundOptions {
 public:
  OptionsView() : KvGsViewWrapperMinimalImpl(nullptr) {}
  bool hiddenLine = false;
  bool wireframe = false;
  // Negative: the view has no visual style.
  int32_t displaySettings = -1;
  int32_t faceColorMode = 1;
  int32_t edgeModel = 2;
  bool hiddenLineOption() const override { return hiddenLine; }
  bool wireframeOption() const override { return wireframe; }
  bool viewportVisualStyle(KvGiVisualStyle& style) const override {
    if (displaySettings < 0) return false;
    style.assignProperty(25, KvGiVariantValue::ofInt(displaySettings), 0);
    style.assignProperty(2, KvGiVariantValue::ofInt(faceColorMode), 0);
    style.assignProperty(7, KvGiVariantValue::ofInt(edgeModel), 0);
    return true;
  }
};

class ViewVectorizer : public KvGsBaseVectorizer {
 public:
  const KvGsView* view = nullptr;
  const KvGsView* gsView() const override { return view; }
};

class BackgroundPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgsRegisterTraitsClasses();
    KvGsProperties::registerClass();
    KvGsBackgroundProperties::registerClass();
    KvGsBackground::registerClass();
    KvGsSolidBackgroundImpl::registerClass();
    KvGsGradientBackgroundImpl::registerClass();
    KvGsImageBackgroundImpl::registerClass();
    KvGsGroundPlaneBackgroundImpl::registerClass();
    KvGsSkyBackgroundImpl::registerClass();
    KvGsIBLBackgroundImpl::registerClass();
    KvGsSolidBackgroundImpl::staticClass()->assignConstructor(&RecordingSolid::construct);
    drawLog().clear();
    context_ = KvRxObjectImpl<TableContext>::createObject();
    view_ = KvRxObjectImpl<OptionsView>::createObject();
    view_->assignUserContext(context_.get());
    vectorizer_.view = view_.get();
    properties_ = KvGsBackgroundProperties::cast(
        kvrxCreateInstanceByName(KvString(u"KvGsBackgroundProperties")).get());
    ASSERT_TRUE(properties_);
  }
  void TearDown() override {
    properties_.release();
    KvGsIBLBackgroundImpl::unregisterClass();
    KvGsSkyBackgroundImpl::unregisterClass();
    KvGsGroundPlaneBackgroundImpl::unregisterClass();
    KvGsImageBackgroundImpl::unregisterClass();
    KvGsGradientBackgroundImpl::unregisterClass();
    KvGsSolidBackgroundImpl::unregisterClass();
    KvGsBackground::unregisterClass();
    KvGsBackgroundProperties::unregisterClass();
    KvGsProperties::unregisterClass();
    kvgsUnregisterTraitsClasses();
  }
  KvSmartPtr<ScriptedBackground> stored(int32_t kind, int slot) {
    KvSmartPtr<ScriptedBackground> b = newBackground(kind, slotId(slot));
    context_->table[slotId(slot)] = b;
    return b;
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<TableContext> context_;
  KvSmartPtr<OptionsView> view_;
  ViewVectorizer vectorizer_;
  KvSmartPtr<KvGsBackgroundProperties> properties_;
};

TEST_F(BackgroundPropertiesTest, EachBackgroundKindGetsItsImplementationAndOthersAreRefused) {
  const struct {
    int32_t kind;
    int32_t implementation;  // -1: refused with eInvalidInput
  } cases[] = {{5, 0}, {6, 1}, {7, 2}, {8, 3}, {11, 4}, {12, 5}, {9, -1}, {10, -1}, {0, -1}};
  for (const auto& c : cases) {
    properties_ = KvGsBackgroundProperties::cast(
        kvrxCreateInstanceByName(KvString(u"KvGsBackgroundProperties")).get());
    const auto drawable = stored(c.kind, 1);
    if (c.implementation < 0) {
      try {
        properties_->update(drawable.get(), view_.get(), 0x02);
        ADD_FAILURE() << "kind " << c.kind << " taken";
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eInvalidInput) << c.kind;
      }
      EXPECT_EQ(properties_->cachedRecord(), nullptr);
      EXPECT_FALSE(properties_->background());
      continue;
    }
    properties_->update(drawable.get(), view_.get(), 0x02);
    ASSERT_TRUE(properties_->background()) << c.kind;
    EXPECT_EQ(properties_->background()->backgroundKind(), c.implementation);
    ASSERT_NE(properties_->cachedRecord(), nullptr);
    EXPECT_EQ(int32_t(properties_->cachedRecord()->index()), c.implementation);
    EXPECT_EQ(kvgsCreateBackground(c.implementation)->backgroundKind(), c.implementation);
  }
  EXPECT_FALSE(kvgsCreateBackground(6));
  EXPECT_FALSE(kvgsCreateBackground(-1));
}

TEST_F(BackgroundPropertiesTest, NoBackgroundUnderWireframeHiddenLineOrAStyleThatHidesIt) {
  const auto solid = stored(5, 1);
  solid->rgb = 0x0000FF;
  properties_->update(solid.get(), view_.get(), 0x02);
  const struct {
    bool hiddenLine;
    bool wireframe;
    int32_t displaySettings;
    uint32_t flags;
    bool draws;
  } cases[] = {
      {false, false, -1, 0x02, true},   {true, false, -1, 0x02, false},
      {false, true, -1, 0x02, false},   {false, false, 0x1, 0x02, true},
      {false, false, 0x4, 0x02, false}, {false, false, -1, 0x1D, false},
  };
  for (const auto& c : cases) {
    view_->hiddenLine = c.hiddenLine;
    view_->wireframe = c.wireframe;
    view_->displaySettings = c.displaySettings;
    drawLog().clear();
    properties_->display(&vectorizer_, nullptr, c.flags);
    const std::vector<std::string> expected =
        c.draws ? std::vector<std::string>{"solid 255"} : std::vector<std::string>{};
    EXPECT_EQ(drawLog(), expected) << c.hiddenLine << c.wireframe << c.displaySettings;
  }
}

TEST_F(BackgroundPropertiesTest, AnUnchangedBackgroundIsBuiltOnceAndAChangedOneAgain) {
  const auto solid = stored(5, 1);
  properties_->update(solid.get(), view_.get(), 0x02);
  const KvGsBackground* first = properties_->background().get();
  properties_->update(solid.get(), view_.get(), 0x02);
  EXPECT_EQ(properties_->background().get(), first);
  // Without the bit nothing is looked at, even a changed colour.
  solid->rgb = 0x00FF00;
  const int passes = solid->traitsPasses;
  properties_->update(solid.get(), view_.get(), 0x1D);
  EXPECT_EQ(solid->traitsPasses, passes);
  properties_->update(solid.get(), view_.get(), 0x02);
  EXPECT_NE(properties_->background().get(), first);
  EXPECT_EQ(std::get<KvGiSolidBackgroundTraitsData>(*properties_->cachedRecord()).color.color() &
                0xFFFFFFu,
            0x00FF00u);
  // A gradient in its place rebuilds with its own implementation.
  const auto gradient = stored(6, 2);
  properties_->update(gradient.get(), view_.get(), 0x02);
  EXPECT_EQ(properties_->background()->backgroundKind(), 1);
}

TEST_F(BackgroundPropertiesTest, ABackgroundThatCanNoLongerBeOpenedCountsAsChanged) {
  const auto solid = stored(5, 1);
  properties_->update(solid.get(), view_.get(), 0x02);
  context_->table.clear();
  EXPECT_TRUE(properties_->isBackgroundChanged());
  drawLog().clear();
  properties_->display(&vectorizer_, nullptr, 0x02);
  EXPECT_TRUE(drawLog().empty());
}

TEST_F(BackgroundPropertiesTest, AnImageBasedLightingShowsItsSecondaryBackgroundUnlessItsImage) {
  const auto solid = stored(5, 1);
  solid->rgb = 0x000077;
  const auto otherIbl = stored(12, 3);
  const struct {
    bool displayImage;
    int secondarySlot;  // 0: none
    bool keepsSecondary;
    std::vector<std::string> drawn;
  } cases[] = {
      {false, 1, true, {"solid 119"}}, {true, 1, true, {}},   {false, 3, false, {}},
      {false, 0, false, {}},           {false, 9, false, {}},  // opens nothing
  };
  for (const auto& c : cases) {
    properties_ = KvGsBackgroundProperties::cast(
        kvrxCreateInstanceByName(KvString(u"KvGsBackgroundProperties")).get());
    const auto ibl = stored(12, 2);
    ibl->displayImage = c.displayImage;
    ibl->secondary = c.secondarySlot ? slotId(c.secondarySlot) : nullptr;
    properties_->update(ibl.get(), view_.get(), 0x02);
    EXPECT_EQ(bool(properties_->secondaryProperties()), c.keepsSecondary) << c.secondarySlot;
    EXPECT_EQ(properties_->background()->nestedBackground(),
              static_cast<KvGsNestedBackground*>(properties_.get()));
    drawLog().clear();
    properties_->display(&vectorizer_, nullptr, 0x02);
    EXPECT_EQ(drawLog(), c.drawn) << c.displayImage << c.secondarySlot;
  }
  // A change of the secondary background counts as a change of the lighting.
  const auto ibl = stored(12, 2);
  ibl->secondary = slotId(1);
  properties_->update(ibl.get(), view_.get(), 0x02);
  EXPECT_FALSE(properties_->isBackgroundChanged());
  solid->rgb = 0x000078;
  EXPECT_TRUE(properties_->isBackgroundChanged());
}

TEST_F(BackgroundPropertiesTest, AFlatWireframeOutputHidesTheBackgroundOfAFlatEdgeOnlyStyle) {
  const auto solid = stored(5, 1);
  solid->rgb = 0x0000FF;
  properties_->update(solid.get(), view_.get(), 0x02);
  const struct {
    bool flatOutput;
    int32_t displaySettings;  // negative: no visual style
    int32_t faceColorMode;
    int32_t edgeModel;
    bool draws;
  } cases[] = {
      {true, 0x1, 0, 1, false}, {true, 0x1, 0, 2, true}, {true, 0x1, 1, 1, true},
      {false, 0x1, 0, 1, true}, {true, -1, 0, 1, true},  {true, 0x3, 0, 1, false},
  };
  for (const auto& c : cases) {
    context_->flatWireframe = c.flatOutput;
    view_->displaySettings = c.displaySettings;
    view_->faceColorMode = c.faceColorMode;
    view_->edgeModel = c.edgeModel;
    drawLog().clear();
    properties_->display(&vectorizer_, nullptr, 0x02);
    EXPECT_EQ(drawLog().size(), c.draws ? 1u : 0u)
        << c.flatOutput << " " << c.displaySettings << " " << c.faceColorMode << " "
        << c.edgeModel;
  }
}

TEST_F(BackgroundPropertiesTest, SkyParametersChangeOnlyBeyondATenthOfANano) {
  const struct {
    const char* what;
    void (*edit)(KvGiSkyParameters&);
    bool changed;
  } cases[] = {
      {"intensity + 1e-11", [](KvGiSkyParameters& p) { p.intensityFactor += 1e-11; }, false},
      {"intensity + 1e-9", [](KvGiSkyParameters& p) { p.intensityFactor += 1e-9; }, true},
      {"haze - 5e-11", [](KvGiSkyParameters& p) { p.haze -= 5e-11; }, false},
      {"visibility + 1e-3", [](KvGiSkyParameters& p) { p.visibilityDistance += 1e-3; }, true},
      {"sun x + 1e-11", [](KvGiSkyParameters& p) { p.sunDirection.x += 1e-11; }, false},
      {"sun z + 1e-9", [](KvGiSkyParameters& p) { p.sunDirection.z += 1e-9; }, true},
      {"ground colour", [](KvGiSkyParameters& p) { p.groundColor = KvCmEntityColor(0xC2010101u); },
       true},
      {"disk samples", [](KvGiSkyParameters& p) { p.solarDiskSamples += 1; }, true},
      {"illumination", [](KvGiSkyParameters& p) { p.illumination = !p.illumination; }, true},
  };
  for (const auto& c : cases) {
    properties_ = KvGsBackgroundProperties::createInstance();
    const auto sky = stored(11, 4);
    sky->sky.haze = 0.25;
    sky->sky.sunDirection = KvGeVector3d(0.3, 0.4, -0.5);
    properties_->update(sky.get(), view_.get(), 0x02);
    ASSERT_FALSE(properties_->isBackgroundChanged()) << c.what;
    c.edit(sky->sky);
    EXPECT_EQ(properties_->isBackgroundChanged(), c.changed) << c.what;
  }
}

TEST_F(BackgroundPropertiesTest, ADrawableThatTurnsIntoAnotherKindHasChanged) {
  const struct {
    int32_t laterKind;
    int32_t implementation;  // -1: refused, nothing cached
  } cases[] = {{5, 0}, {6, 1}, {12, 5}, {9, -1}, {3, -1}};
  for (const auto& c : cases) {
    properties_ = KvGsBackgroundProperties::createInstance();
    const auto drawable = stored(5, 1);
    properties_->update(drawable.get(), view_.get(), 0x02);
    drawable->kind = c.laterKind;
    EXPECT_EQ(properties_->isBackgroundChanged(), c.laterKind != 5) << c.laterKind;
    if (c.implementation < 0) {
      try {
        properties_->update(drawable.get(), view_.get(), 0x02);
        ADD_FAILURE() << "kind " << c.laterKind << " taken";
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eInvalidInput) << c.laterKind;
      }
      EXPECT_EQ(properties_->cachedRecord(), nullptr) << c.laterKind;
      EXPECT_FALSE(properties_->background()) << c.laterKind;
      drawLog().clear();
      properties_->display(&vectorizer_, nullptr, 0x02);
      EXPECT_TRUE(drawLog().empty()) << c.laterKind;
      continue;
    }
    properties_->update(drawable.get(), view_.get(), 0x02);
    ASSERT_TRUE(properties_->background()) << c.laterKind;
    EXPECT_EQ(properties_->background()->backgroundKind(), c.implementation);
  }
}

TEST_F(BackgroundPropertiesTest, ImageGroundPlaneAndLightingRecordsChangeByTheirOwnFields) {
  const struct {
    const char* what;
    int32_t kind;
    void (*edit)(ScriptedBackground&);
    bool changed;
  } cases[] = {
      {"image name", 7, [](ScriptedBackground& b) { b.imageName = KvString(u"Sky.png"); }, true},
      {"image scale + 1e-11", 7, [](ScriptedBackground& b) { b.imageXScale += 1e-11; }, false},
      {"image scale + 1e-9", 7, [](ScriptedBackground& b) { b.imageXScale += 1e-9; }, true},
      {"image tiling", 7, [](ScriptedBackground& b) { b.imageTiling = true; }, true},
      {"far ground colour", 8, [](ScriptedBackground& b) { b.groundFar = 0x010000; }, true},
      {"lighting rotation + 1e-11", 12, [](ScriptedBackground& b) { b.iblRotation += 1e-11; },
       false},
      {"lighting rotation + 1e-9", 12, [](ScriptedBackground& b) { b.iblRotation += 1e-9; }, true},
      {"lighting image", 12, [](ScriptedBackground& b) { b.iblImageName = KvString(u"b.hdr"); },
       true},
      {"lighting display flag", 12, [](ScriptedBackground& b) { b.displayImage = true; }, true},
  };
  for (const auto& c : cases) {
    properties_ = KvGsBackgroundProperties::createInstance();
    const auto drawable = stored(c.kind, 5);
    drawable->imageName = KvString(u"sky.png");
    drawable->imageXScale = 2.0;
    drawable->groundFar = 0x102030;
    drawable->iblRotation = 30.0;
    drawable->iblImageName = KvString(u"a.hdr");
    properties_->update(drawable.get(), view_.get(), 0x02);
    ASSERT_FALSE(properties_->isBackgroundChanged()) << c.what;
    c.edit(*drawable);
    EXPECT_EQ(properties_->isBackgroundChanged(), c.changed) << c.what;
  }
}

TEST_F(BackgroundPropertiesTest, ABackgroundPropertiesObjectIsOfKindTwoAndItsOwnSubProperties) {
  EXPECT_EQ(properties_->propertyKind(), 0x02u);
  EXPECT_EQ(properties_->subProperties(0x02).get(), properties_.get());
  for (const uint32_t other : {0x01u, 0x03u, 0x04u, 0x08u, 0x10u})
    EXPECT_FALSE(properties_->subProperties(other)) << other;
}

TEST_F(BackgroundPropertiesTest, ANullBackgroundLeavesThePropertiesEmpty) {
  properties_->update(nullptr, view_.get(), 0x02);
  EXPECT_FALSE(properties_->hasDrawable());
  EXPECT_EQ(properties_->cachedRecord(), nullptr);
  EXPECT_FALSE(properties_->background());
  drawLog().clear();
  properties_->display(&vectorizer_, nullptr, 0x02);
  EXPECT_TRUE(drawLog().empty());

  // A drawable refused for its kind stays the underlying drawable, with nothing cached.
  const auto notABackground = stored(9, 1);
  EXPECT_THROW(properties_->update(notABackground.get(), view_.get(), 0x02), KvError);
  EXPECT_TRUE(properties_->hasDrawable());
  EXPECT_EQ(properties_->persistentId(), slotId(1));
  EXPECT_EQ(properties_->cachedRecord(), nullptr);
}

TEST_F(BackgroundPropertiesTest, ASecondaryBackgroundIsOpenedThroughTheOpenFunctionWhenOneIsSet) {
  const auto inTable = stored(5, 1);
  inTable->rgb = 0x000011;
  // Not in the context's table: only the open function reaches it.
  const auto elsewhere = newBackground(5, slotId(1));
  elsewhere->rgb = 0x000022;
  int opened = 0;
  properties_->assignOpenFunction([&](KvGiObjectId id) -> KvSmartPtr<KvGiDrawable> {
    ++opened;
    return id == slotId(1) ? KvSmartPtr<KvGiDrawable>(elsewhere.get()) : context_->openDrawable(id);
  });
  const auto ibl = stored(12, 2);
  ibl->secondary = slotId(1);
  properties_->update(ibl.get(), view_.get(), 0x02);
  EXPECT_GE(opened, 1);
  ASSERT_TRUE(properties_->secondaryProperties());
  drawLog().clear();
  properties_->display(&vectorizer_, nullptr, 0x02);
  EXPECT_EQ(drawLog(), std::vector<std::string>{"solid 34"});
}

TEST_F(BackgroundPropertiesTest, PropertiesAndBackgroundsAnswerExtensionsUpTheirClassFamily) {
  KvStaticRxObject<KvGiSolidBackgroundTraitsImpl> extension;
  const KvRxClass* wanted = KvGiSolidBackgroundTraits::staticClass();
  const KvSmartPtr<KvGsBackground> gradient = kvgsCreateBackground(1);
  ASSERT_TRUE(gradient);
  const KvRxObject* const objects[] = {properties_.get(), gradient.get()};
  for (const KvRxObject* object : objects) {
    const KvRxObjectPtr self(object->extensionFor(object->dynamicClass()), kvAdopt);
    EXPECT_EQ(self.get(), object);
    const KvRxObjectPtr asParent(object->extensionFor(object->dynamicClass()->parentClass()),
                                 kvAdopt);
    EXPECT_EQ(asParent.get(), object);
    EXPECT_FALSE(KvRxObjectPtr(object->extensionFor(wanted), kvAdopt));
  }
  // An extension registered on a class of the family answers for its members.
  KvGsProperties::staticClass()->addExtension(wanted, &extension);
  KvGsBackground::staticClass()->addExtension(wanted, &extension);
  for (const KvRxObject* object : objects) {
    const KvRxObjectPtr answer(object->extensionFor(wanted), kvAdopt);
    EXPECT_EQ(answer.get(), static_cast<KvRxObject*>(&extension));
  }
  KvGsBackground::staticClass()->removeExtension(wanted);
  KvGsProperties::staticClass()->removeExtension(wanted);
}

// Records each nested draw with the arguments it was given.
class RecordingNested : public KvGsNestedBackground {
 public:
  int32_t drawNested(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
                     const KvGsBackgroundRecord* record,
                     KvGsPropertiesDirectRenderOutput* output) override {
    calls.push_back({vectorizer, drawable, record, output});
    return 7;
  }
  struct Call {
    KvGsBaseVectorizer* vectorizer;
    const KvGiDrawable* drawable;
    const KvGsBackgroundRecord* record;
    KvGsPropertiesDirectRenderOutput* output;
  };
  std::vector<Call> calls;
};

class NoOutput : public KvGsPropertiesDirectRenderOutput {
 public:
  uint32_t supportedOutputs() const override { return 0; }
};

TEST_F(BackgroundPropertiesTest, OnlyTheImageBasedLightingKeepsANestedBackground) {
  RecordingNested nested;
  for (int32_t index = 0; index < 6; ++index) {
    const KvSmartPtr<KvGsBackground> background = kvgsCreateBackground(index);
    ASSERT_TRUE(background) << index;
    EXPECT_EQ(background->nestedBackground(), nullptr) << index;
    background->setNestedBackground(&nested);
    EXPECT_EQ(background->nestedBackground(), index == 5 ? &nested : nullptr) << index;
  }
}

TEST_F(BackgroundPropertiesTest, AnImageBasedLightingDrawsItsNestedBackgroundOnlyWhenAllIsThere) {
  const auto drawable = newBackground(12, slotId(2));
  NoOutput output;
  const struct {
    const char* what;
    bool withRecord;
    bool displayImage;
    bool secondarySet;
    bool nestedSet;
    bool draws;
  } cases[] = {
      {"everything there", true, false, true, true, true},
      {"no record", false, false, true, true, false},
      {"the image displayed", true, true, true, true, false},
      {"no secondary background", true, false, false, true, false},
      {"no nested background", true, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingNested nested;
    const KvSmartPtr<KvGsBackground> ibl = kvgsCreateBackground(5);
    if (c.nestedSet) ibl->setNestedBackground(&nested);
    KvGiIBLBackgroundTraitsData data;
    data.displayImage = c.displayImage;
    data.secondaryBackground = c.secondarySet ? slotId(1) : nullptr;
    const KvGsBackgroundRecord record(data);
    const KvGsBackgroundRecord* given = c.withRecord ? &record : nullptr;
    // Drawing nested is drawing, for the lighting as for every implementation.
    auto* asNested = dynamic_cast<KvGsNestedBackground*>(ibl.get());
    ASSERT_NE(asNested, nullptr);
    asNested->drawNested(&vectorizer_, drawable.get(), given, &output);
    ASSERT_EQ(nested.calls.size(), c.draws ? 1u : 0u);
    if (!c.draws) continue;
    EXPECT_EQ(nested.calls[0].vectorizer, &vectorizer_);
    EXPECT_EQ(nested.calls[0].drawable, drawable.get());
    EXPECT_EQ(nested.calls[0].record, given);
    EXPECT_EQ(nested.calls[0].output, &output);
  }
}

TEST_F(BackgroundPropertiesTest, ABackgroundIsDrawnWithTheDrawableOpenedAfreshAndItsCachedRecord) {
  const auto solid = stored(5, 1);
  solid->rgb = 0x000033;
  properties_->update(solid.get(), view_.get(), 0x02);
  // The id now opens another object of another colour: the drawing gets that object, but the
  // record the cache holds.
  const auto reopened = newBackground(5, slotId(1));
  reopened->rgb = 0x000044;
  context_->table[slotId(1)] = reopened;
  lastDrawnDrawable() = nullptr;
  drawLog().clear();
  properties_->display(&vectorizer_, nullptr, 0x02);
  EXPECT_EQ(lastDrawnDrawable(), reopened.get());
  EXPECT_EQ(drawLog(), std::vector<std::string>{"solid 51"});
}

TEST(BackgroundRecordComparison, SolidAndGradientRecordsCompareByKindColoursAndTolerance) {
  const KvGiSolidBackgroundTraitsData solid;
  const struct {
    const char* what;
    void (*edit)(KvGiSolidBackgroundTraitsData&);
    bool differs;
  } solids[] = {
      {"same", [](KvGiSolidBackgroundTraitsData&) {}, false},
      {"colour", [](KvGiSolidBackgroundTraitsData& d) { d.color = KvCmEntityColor(0xC2000001u); },
       true},
      {"method byte",
       [](KvGiSolidBackgroundTraitsData& d) { d.color = KvCmEntityColor(0xC3000000u); }, true},
      {"kind", [](KvGiSolidBackgroundTraitsData& d) { d.kind = 6; }, true},
  };
  for (const auto& c : solids) {
    KvGiSolidBackgroundTraitsData other = solid;
    c.edit(other);
    EXPECT_EQ(kvgsSolidBackgroundDataDiffers(solid, other), c.differs) << c.what;
    EXPECT_EQ(kvgsSolidBackgroundDataDiffers(other, solid), c.differs) << c.what;
  }
  KvGiGradientBackgroundTraitsData gradient;
  gradient.horizon = 0.4;
  gradient.height = 0.3;
  gradient.rotation = 15.0;
  const struct {
    const char* what;
    void (*edit)(KvGiGradientBackgroundTraitsData&);
    bool equal;
  } gradients[] = {
      {"same", [](KvGiGradientBackgroundTraitsData&) {}, true},
      {"horizon + 1e-11", [](KvGiGradientBackgroundTraitsData& d) { d.horizon += 1e-11; }, true},
      {"horizon + 1e-9", [](KvGiGradientBackgroundTraitsData& d) { d.horizon += 1e-9; }, false},
      {"height - 1e-11", [](KvGiGradientBackgroundTraitsData& d) { d.height -= 1e-11; }, true},
      {"rotation + 1e-6", [](KvGiGradientBackgroundTraitsData& d) { d.rotation += 1e-6; }, false},
      {"top",
       [](KvGiGradientBackgroundTraitsData& d) { d.colorTop = KvCmEntityColor(0xC2FF0000u); },
       false},
      {"middle",
       [](KvGiGradientBackgroundTraitsData& d) { d.colorMiddle = KvCmEntityColor(0xC200FF00u); },
       false},
      {"bottom",
       [](KvGiGradientBackgroundTraitsData& d) { d.colorBottom = KvCmEntityColor(0xC20000FFu); },
       false},
      {"kind", [](KvGiGradientBackgroundTraitsData& d) { d.kind = 5; }, false},
  };
  for (const auto& c : gradients) {
    KvGiGradientBackgroundTraitsData other = gradient;
    c.edit(other);
    EXPECT_EQ(kvgsGradientBackgroundDataEqual(gradient, other), c.equal) << c.what;
    EXPECT_EQ(kvgsGradientBackgroundDataEqual(other, gradient), c.equal) << c.what;
  }
}

KvRxObjectPtr makeAToneOperator() { return KvGiToneOperatorParameters::createInstance(); }

template <class T>
void expectMadeThroughItsClass(const char* name) {
  SCOPED_TRACE(name);
  const KvSmartPtr<T> made = T::createInstance();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->dynamicClass(), T::staticClass());
  T::staticClass()->assignConstructor(&makeAToneOperator);
  try {
    (void)T::createInstance();
    ADD_FAILURE() << "another kind of object taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
  T::unregisterClass();
  try {
    (void)T::createInstance();
    ADD_FAILURE() << "made while unregistered";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  // Registered afresh, the class has its own constructor again.
  T::registerClass();
  EXPECT_TRUE(T::createInstance());
}

TEST_F(BackgroundPropertiesTest, EveryBackgroundAndTraitsClassIsMadeThroughItsRegisteredClass) {
  properties_.release();
  expectMadeThroughItsClass<KvGsSolidBackgroundImpl>("KvGsSolidBackgroundImpl");
  expectMadeThroughItsClass<KvGsBackgroundProperties>("KvGsBackgroundProperties");
  expectMadeThroughItsClass<KvGsGradientBackgroundImpl>("KvGsGradientBackgroundImpl");
  expectMadeThroughItsClass<KvGsImageBackgroundImpl>("KvGsImageBackgroundImpl");
  expectMadeThroughItsClass<KvGsGroundPlaneBackgroundImpl>("KvGsGroundPlaneBackgroundImpl");
  expectMadeThroughItsClass<KvGsSkyBackgroundImpl>("KvGsSkyBackgroundImpl");
  expectMadeThroughItsClass<KvGsIBLBackgroundImpl>("KvGsIBLBackgroundImpl");
  expectMadeThroughItsClass<KvGiSolidBackgroundTraitsImpl>("KvGiSolidBackgroundTraitsImpl");
  expectMadeThroughItsClass<KvGiGradientBackgroundTraitsImpl>("KvGiGradientBackgroundTraitsImpl");
  expectMadeThroughItsClass<KvGiImageBackgroundTraitsImpl>("KvGiImageBackgroundTraitsImpl");
  expectMadeThroughItsClass<KvGiGroundPlaneBackgroundTraitsImpl>(
      "KvGiGroundPlaneBackgroundTraitsImpl");
  expectMadeThroughItsClass<KvGiSkyBackgroundTraitsImpl>("KvGiSkyBackgroundTraitsImpl");
  expectMadeThroughItsClass<KvGiIBLBackgroundTraitsImpl>("KvGiIBLBackgroundTraitsImpl");
  // Each index of the factory goes through the creation operation of its class.
  KvGsGradientBackgroundImpl::staticClass()->assignConstructor(&makeAToneOperator);
  EXPECT_THROW((void)kvgsCreateBackground(1), KvError);
  KvGsGradientBackgroundImpl::staticClass()->assignConstructor(
      &kvrxConstructPlain<KvGsGradientBackgroundImpl>);
  EXPECT_EQ(kvgsCreateBackground(1)->backgroundKind(), 1);
}

}  // namespace
}  // namespace kvgsbackgroundpropertiestest
