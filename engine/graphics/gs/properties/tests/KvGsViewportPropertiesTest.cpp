#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiContext.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiViewportTraits.h"
#include "KvGiViewportTraitsImpl.h"
#include "KvGiVisualStyle.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsProperties.h"
#include "KvGsRenderEnvironmentProperties.h"
#include "KvGsRenderSettingsProperties.h"
#include "KvGsTraitsClasses.h"
#include "KvGsViewRenderSettings.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvGsVisualStyleProperties.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgsviewportpropertiestest {
namespace {

// Distinct addresses that stand for object ids; compared, never followed.
KvGiObjectId idOf(int which) {
  static char slots[16];
  return reinterpret_cast<KvGiObjectId>(&slots[which]);
}

// What the recording sub-properties saw, in order.
std::vector<std::string>& eventLog() {
  static std::vector<std::string> log;
  return log;
}
int& constructions() {
  static int count = 0;
  return count;
}

// A viewport (or any) drawable whose traits pass is scripted by its fields.
class ScriptedDrawable : public KvGiDrawable {
 public:
  bool stored = false;
  KvGiObjectId id = nullptr;
  std::string name;
  double brightness = 50.0;
  KvGiObjectId background = nullptr;
  KvGiObjectId visualStyle = nullptr;
  KvGiObjectId renderEnvironment = nullptr;
  KvGiObjectId renderSettings = nullptr;
  int32_t shadowMapSize = 256;
  bool asksForVisualStyleTraits = false;
  mutable int traitsPasses = 0;
  int32_t kind = 0;

  bool isStored() const override { return stored; }
  DrawableType drawableKind() const override { return DrawableType(kind); }
  KvGiObjectId storedId() const override { return stored ? id : nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    ++traitsPasses;
    if (asksForVisualStyleTraits) (void)KvGiVisualStyleTraits::query(traits);
    const KvSmartPtr<KvGiViewportTraits> viewport = KvGiViewportTraits::query(traits);
    if (!viewport) return 0;
    viewport->setBrightness(brightness);
    viewport->setBackground(background);
    viewport->setVisualStyle(visualStyle);
    viewport->setRenderEnvironment(renderEnvironment);
    viewport->setRenderSettings(renderSettings);
    if (auto* impl = dynamic_cast<KvGiViewportTraitsImpl*>(viewport.get())) {
      KvGiShadowParameters shadow = kvgiViewportDefaultShadowParameters();
      shadow.shadowMapSize = shadowMapSize;
      impl->assignDefaultLightShadowParameters(shadow);
    }
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};
using Drawable = KvRxObjectImpl<ScriptedDrawable>;

KvSmartPtr<ScriptedDrawable> newDrawable(const std::string& name, KvGiObjectId id = nullptr) {
  KvSmartPtr<ScriptedDrawable> d = Drawable::createObject();
  d->name = name;
  d->id = id;
  d->stored = id != nullptr;
  return d;
}

// Opens what it was given by id and counts the opens.
class TableContext : public KvGiDummyContext<KvGiContext> {
 public:
  std::map<KvGiObjectId, KvSmartPtr<KvGiDrawable>> table;
  mutable int opens = 0;
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    ++opens;
    const auto it = table.find(id);
    return it == table.end() ? KvSmartPtr<KvGiDrawable>() : it->second;
  }
};

class SettingsView : public KvGsViewWrapperMinimalImpl, public KvGsViewRenderSettings {
 public:
  SettingsView() : KvGsViewWrapperMinimalImpl(nullptr) {}
  void assignVisualStyle(KvDbStub* id) override { visualStyle_ = id; }
  KvDbStub* visualStyle() const override { return visualStyle_; }
  void assignBackground(KvDbStub* id) override { background_ = id; }
  KvDbStub* background() const override { return background_; }
  void enableDefaultLighting(bool, int32_t) override {}
  bool isDefaultLightingOn() const override { return true; }
  int32_t defaultLightingType() const override { return 1; }
  bool viewExtents(KvGeExtents3d&) const override { return false; }

 private:
  KvDbStub* visualStyle_ = nullptr;
  KvDbStub* background_ = nullptr;
};

// Sub-properties that log what reaches them under a tag of their kind.
template <class Base>
class RecordingProperties : public Base {
 public:
  static const char* tag;
  RecordingProperties() { ++constructions(); }
  uint32_t propertyKind() const override { return kind; }
  void update(KvGiDrawable* drawable, KvGsView*, uint32_t flags) override {
    const auto* scripted = dynamic_cast<const ScriptedDrawable*>(drawable);
    eventLog().push_back(std::string("update ") + tag + " " + (scripted ? scripted->name : "?") +
                         " " + std::to_string(flags));
    this->setDrawable(drawable, nullptr);
  }
  void display(KvGsBaseVectorizer*, KvGsPropertiesDirectRenderOutput*, uint32_t) override {
    eventLog().push_back(std::string("display ") + tag);
  }
  static uint32_t kind;
  static KvRxObjectPtr construct() { return KvRxObjectImpl<RecordingProperties>::createObject(); }
};
template <>
const char* RecordingProperties<KvGsBackgroundProperties>::tag = "background";
template <>
const char* RecordingProperties<KvGsVisualStyleProperties>::tag = "style";
template <>
const char* RecordingProperties<KvGsRenderEnvironmentProperties>::tag = "environment";
template <>
const char* RecordingProperties<KvGsRenderSettingsProperties>::tag = "settings";
template <>
uint32_t RecordingProperties<KvGsBackgroundProperties>::kind = 0x02;
template <>
uint32_t RecordingProperties<KvGsVisualStyleProperties>::kind = 0x04;
template <>
uint32_t RecordingProperties<KvGsRenderEnvironmentProperties>::kind = 0x08;
template <>
uint32_t RecordingProperties<KvGsRenderSettingsProperties>::kind = 0x10;

class ViewportPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgsRegisterTraitsClasses();
    KvGsProperties::registerClass();
    KvGsBackgroundProperties::registerClass();
    KvGsVisualStyleProperties::registerClass();
    KvGsRenderEnvironmentProperties::registerClass();
    KvGsRenderSettingsProperties::registerClass();
    KvGsViewportProperties::registerClass();
    install<KvGsBackgroundProperties>();
    install<KvGsVisualStyleProperties>();
    install<KvGsRenderEnvironmentProperties>();
    install<KvGsRenderSettingsProperties>();
    eventLog().clear();
    constructions() = 0;
    context_ = KvRxObjectImpl<TableContext>::createObject();
    view_ = KvRxObjectImpl<SettingsView>::createObject();
    view_->assignUserContext(context_.get());
    properties_ = KvGsViewportProperties::cast(
        kvrxCreateInstanceByName(KvString(u"KvGsViewportProperties")).get());
    ASSERT_TRUE(properties_);
  }
  void TearDown() override {
    properties_.release();
    KvGsViewportProperties::unregisterClass();
    KvGsRenderSettingsProperties::unregisterClass();
    KvGsRenderEnvironmentProperties::unregisterClass();
    KvGsVisualStyleProperties::unregisterClass();
    KvGsBackgroundProperties::unregisterClass();
    KvGsProperties::unregisterClass();
    kvgsUnregisterTraitsClasses();
  }
  template <class Base>
  static void install() {
    Base::staticClass()->assignConstructor(&RecordingProperties<Base>::construct);
  }
  // A stored sub-drawable the context opens.
  KvSmartPtr<ScriptedDrawable> storedInContext(const std::string& name, int slot) {
    KvSmartPtr<ScriptedDrawable> d = newDrawable(name, idOf(slot));
    context_->table[idOf(slot)] = d;
    return d;
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<TableContext> context_;
  KvSmartPtr<SettingsView> view_;
  KvSmartPtr<KvGsViewportProperties> properties_;
};

TEST_F(ViewportPropertiesTest, WithoutTheViewportBitAnUpdateChangesNothing) {
  const auto viewport = newDrawable("viewport");
  viewport->background = idOf(1);
  storedInContext("solid", 1);
  properties_->update(viewport.get(), view_.get(), 0x1E);
  EXPECT_EQ(properties_->cachedTraits(), nullptr);
  EXPECT_FALSE(properties_->hasDrawable());
  EXPECT_EQ(viewport->traitsPasses, 0);
  EXPECT_FALSE(properties_->backgroundProperties());
  EXPECT_TRUE(eventLog().empty());
  EXPECT_EQ(context_->opens, 0);
}

TEST_F(ViewportPropertiesTest, TheViewportBitAloneCachesTheTraitsAndMakesNoSubProperties) {
  const auto viewport = newDrawable("viewport");
  viewport->brightness = 61.5;
  viewport->background = idOf(1);
  viewport->visualStyle = idOf(2);
  storedInContext("solid", 1);
  storedInContext("style", 2);
  properties_->update(viewport.get(), view_.get(), 0x01);
  ASSERT_NE(properties_->cachedTraits(), nullptr);
  EXPECT_EQ(properties_->cachedTraits()->brightness, 61.5);
  EXPECT_EQ(properties_->cachedTraits()->backgroundId, idOf(1));
  EXPECT_EQ(properties_->cachedTraits()->visualStyleId, idOf(2));
  EXPECT_TRUE(properties_->hasDrawable());
  EXPECT_FALSE(properties_->backgroundProperties());
  EXPECT_FALSE(properties_->visualStyleProperties());
  EXPECT_EQ(constructions(), 0);
  EXPECT_EQ(context_->opens, 0);
}

TEST_F(ViewportPropertiesTest, EachBitUpdatesItsOwnSubPropertiesInTheirOrder) {
  const auto viewport = newDrawable("viewport");
  viewport->background = idOf(1);
  viewport->visualStyle = idOf(2);
  viewport->renderEnvironment = idOf(3);
  viewport->renderSettings = idOf(4);
  storedInContext("solid", 1);
  storedInContext("realistic", 2);
  storedInContext("fog", 3);
  storedInContext("preset", 4);
  struct Case {
    uint32_t flags;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0x1F,
       {"update background solid 31", "update style realistic 31", "update environment fog 31",
        "update settings preset 31"}},
      {0x05, {"update style realistic 5"}},
      {0x19, {"update environment fog 25", "update settings preset 25"}},
  };
  for (const Case& c : cases) {
    eventLog().clear();
    properties_->update(viewport.get(), view_.get(), c.flags);
    EXPECT_EQ(eventLog(), c.expected) << std::hex << c.flags;
  }
  EXPECT_EQ(properties_->subProperties(0x02).get(), properties_->backgroundProperties().get());
  EXPECT_EQ(properties_->subProperties(0x10).get(), properties_->renderSettingsProperties().get());
  EXPECT_EQ(properties_->subProperties(0x01).get(), properties_.get());
  EXPECT_FALSE(properties_->subProperties(0x03));
  EXPECT_FALSE(properties_->subProperties(0x20));
}

TEST_F(ViewportPropertiesTest, TheBackgroundFallsBackOnTheViewsAndIsDroppedWithout) {
  storedInContext("own", 1);
  storedInContext("views", 2);
  struct Case {
    KvGiObjectId viewportBackground;
    KvGiObjectId viewBackground;
    const char* expectedUpdate;  // null: the background properties are released
  };
  const Case cases[] = {
      {idOf(1), idOf(2), "update background own 3"},
      {nullptr, idOf(2), "update background views 3"},
      {nullptr, nullptr, nullptr},
      {idOf(5), nullptr, nullptr},  // an id that opens nothing
  };
  for (const Case& c : cases) {
    // A fresh viewport each time: its traits are read anew.
    const auto viewport = newDrawable("viewport");
    viewport->background = c.viewportBackground;
    view_->assignBackground(c.viewBackground);
    // First give a background, so that dropping it is seen.
    const auto seed = newDrawable("seed");
    seed->background = idOf(1);
    properties_->update(seed.get(), view_.get(), 0x03);
    ASSERT_TRUE(properties_->backgroundProperties());
    eventLog().clear();
    properties_->update(viewport.get(), view_.get(), 0x03);
    if (c.expectedUpdate) {
      EXPECT_EQ(eventLog(), std::vector<std::string>{c.expectedUpdate});
      EXPECT_TRUE(properties_->backgroundProperties());
    } else {
      EXPECT_TRUE(eventLog().empty());
      EXPECT_FALSE(properties_->backgroundProperties());
    }
  }
}

TEST_F(ViewportPropertiesTest, ShadowSettingsKeepTheCacheAndBrightnessResetsIt) {
  const auto viewport = newDrawable("viewport", idOf(7));
  context_->table[idOf(7)] = viewport;
  viewport->background = idOf(1);
  storedInContext("solid", 1);
  properties_->update(viewport.get(), view_.get(), 0x03);
  ASSERT_EQ(constructions(), 1);
  const KvGsBackgroundProperties* first = properties_->backgroundProperties().get();

  viewport->shadowMapSize = 1024;
  properties_->update(viewport.get(), view_.get(), 0x03);
  EXPECT_EQ(constructions(), 1);
  EXPECT_EQ(properties_->backgroundProperties().get(), first);
  EXPECT_EQ(properties_->cachedTraits()->defaultLightShadowParameters.shadowMapSize, 256);

  viewport->brightness = 50.1;
  properties_->update(viewport.get(), view_.get(), 0x03);
  EXPECT_EQ(constructions(), 2);
  EXPECT_EQ(properties_->cachedTraits()->brightness, 50.1);
  EXPECT_EQ(properties_->cachedTraits()->defaultLightShadowParameters.shadowMapSize, 1024);
}

TEST_F(ViewportPropertiesTest, AViewportThatCanNoLongerBeOpenedCountsAsChanged) {
  const auto viewport = newDrawable("viewport", idOf(7));
  context_->table[idOf(7)] = viewport;
  viewport->background = idOf(1);
  storedInContext("solid", 1);
  properties_->update(viewport.get(), view_.get(), 0x03);
  ASSERT_EQ(constructions(), 1);
  context_->table.erase(idOf(7));
  viewport->brightness = 70.0;
  properties_->update(viewport.get(), view_.get(), 0x03);
  EXPECT_EQ(constructions(), 2);
  EXPECT_EQ(properties_->cachedTraits()->brightness, 70.0);
  EXPECT_TRUE(properties_->backgroundProperties());
}

TEST_F(ViewportPropertiesTest, AnotherDrawableResetsTheCache) {
  const auto a = newDrawable("a");
  a->background = idOf(1);
  a->brightness = 10.0;
  const auto b = newDrawable("b");
  b->background = idOf(1);
  b->brightness = 20.0;
  storedInContext("solid", 1);
  properties_->update(a.get(), view_.get(), 0x03);
  properties_->update(a.get(), view_.get(), 0x03);
  EXPECT_EQ(constructions(), 1);
  properties_->update(b.get(), view_.get(), 0x03);
  EXPECT_EQ(constructions(), 2);
  EXPECT_EQ(properties_->cachedTraits()->brightness, 20.0);
}

TEST_F(ViewportPropertiesTest, AViewportThatSetsItsOwnStyleStandsForIt) {
  struct Case {
    bool stored;
    bool asks;
    bool expectStyle;
  };
  const Case cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    properties_ = KvGsViewportProperties::cast(
        kvrxCreateInstanceByName(KvString(u"KvGsViewportProperties")).get());
    eventLog().clear();
    const auto viewport = newDrawable("viewport", c.stored ? idOf(7) : nullptr);
    if (c.stored) context_->table[idOf(7)] = viewport;
    viewport->asksForVisualStyleTraits = c.asks;
    // The view names a style that opens nothing.
    view_->assignVisualStyle(idOf(9));
    properties_->update(viewport.get(), view_.get(), 0x05);
    EXPECT_EQ(bool(properties_->visualStyleProperties()), c.expectStyle) << c.stored << c.asks;
    if (c.expectStyle) {
      EXPECT_EQ(eventLog(), std::vector<std::string>{"update style viewport 5"});
      EXPECT_EQ(properties_->visualStyleProperties()->persistentId(), nullptr);
    } else {
      EXPECT_TRUE(eventLog().empty());
    }
  }
}

TEST_F(ViewportPropertiesTest, DisplayPassesOnInItsOrderOnlyWhatItsFlagsName) {
  const auto viewport = newDrawable("viewport");
  viewport->background = idOf(1);
  viewport->visualStyle = idOf(2);
  viewport->renderEnvironment = idOf(3);
  viewport->renderSettings = idOf(4);
  storedInContext("solid", 1);
  storedInContext("realistic", 2);
  storedInContext("fog", 3);
  storedInContext("preset", 4);
  properties_->update(viewport.get(), view_.get(), 0x1F);
  struct Case {
    uint32_t flags;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0x06, {"display style", "display background"}},
      {0x02, {"display background"}},
      {0x1F, {"display style", "display background", "display environment", "display settings"}},
      {0x01, {}},
  };
  for (const Case& c : cases) {
    eventLog().clear();
    properties_->display(nullptr, nullptr, c.flags);
    EXPECT_EQ(eventLog(), c.expected) << std::hex << c.flags;
  }
}

TEST_F(ViewportPropertiesTest, WithoutAViewOrOpenerOnlyTheTraitsAreCached) {
  const auto viewport = newDrawable("viewport");
  viewport->background = idOf(1);
  storedInContext("solid", 1);
  properties_->update(viewport.get(), nullptr, 0x03);
  ASSERT_NE(properties_->cachedTraits(), nullptr);
  EXPECT_FALSE(properties_->backgroundProperties());
  // An opener stands in for the view's context.
  properties_->assignOpenFunction([this](KvGiObjectId id) { return context_->openDrawable(id); });
  properties_->update(viewport.get(), nullptr, 0x03);
  EXPECT_EQ(eventLog(), std::vector<std::string>{"update background solid 3"});
}

TEST_F(ViewportPropertiesTest, MissingClassesRaiseAtTheUpdateThatNeedsThem) {
  const auto viewport = newDrawable("viewport");
  viewport->background = idOf(1);
  storedInContext("solid", 1);
  KvGsBackgroundProperties::staticClass()->assignConstructor(nullptr);
  KvGsBackgroundProperties::unregisterClass();
  try {
    properties_->update(viewport.get(), view_.get(), 0x03);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  KvGsBackgroundProperties::registerClass();
  install<KvGsBackgroundProperties>();
  kvgsUnregisterTraitsClasses();
  const auto other = newDrawable("other");
  try {
    properties_->update(other.get(), view_.get(), 0x01);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  kvgsRegisterTraitsClasses();
}

TEST(KvGsPropertiesDrawableTest, RemembersStoredDrawablesByIdAndOthersByThemselves) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const auto context = KvRxObjectImpl<TableContext>::createObject();
  KvRxObjectImpl<KvGsViewportProperties> props;
  const auto loose = newDrawable("loose");
  loose->id = idOf(3);  // not stored: the id must not be used
  loose->kind = 3;
  EXPECT_EQ(props.drawableKind(), -1);  // no drawable given yet
  props.setDrawable(loose.get(), context.get());
  EXPECT_EQ(props.drawableKind(), 3);
  EXPECT_FALSE(props.isPersistent());
  EXPECT_EQ(props.persistentId(), nullptr);
  EXPECT_EQ(props.openDrawable().get(), loose.get());
  EXPECT_EQ(context->opens, 0);
  EXPECT_FALSE(props.isOtherDrawable(loose.get()));

  const auto stored = newDrawable("stored", idOf(4));
  const auto replacement = newDrawable("replacement", idOf(4));
  stored->kind = 5;
  context->table[idOf(4)] = stored;
  props.setDrawable(stored.get(), context.get());
  EXPECT_EQ(props.drawableKind(), 5);
  EXPECT_TRUE(props.isOtherDrawable(loose.get()));
  EXPECT_EQ(props.persistentId(), idOf(4));
  EXPECT_EQ(props.openDrawable().get(), stored.get());
  EXPECT_EQ(context->opens, 1);
  // An opener is preferred to the context.
  props.assignOpenFunction([&](KvGiObjectId) { return KvSmartPtr<KvGiDrawable>(replacement); });
  EXPECT_EQ(props.openDrawable().get(), replacement.get());
  EXPECT_EQ(context->opens, 1);

  props.setDrawable(nullptr, context.get());
  EXPECT_FALSE(props.hasDrawable());
  EXPECT_FALSE(props.openFunction());
  EXPECT_EQ(props.context(), nullptr);
  EXPECT_EQ(props.openDrawable().get(), nullptr);
  EXPECT_EQ(props.drawableKind(), 5);  // kept from the last drawable

  // Without context or opener nothing opens, even a drawable held by itself.
  props.setDrawable(loose.get(), nullptr);
  EXPECT_EQ(props.openDrawable().get(), nullptr);
}

TEST(KvGsPropertiesDrawableTest, CheckTraitsTellWhichWatchedInterfacesWereAsked) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  KvGsCheckDrawableTraits check;
  ASSERT_TRUE(check.watch(KvGiViewportTraits::staticClass()));
  ASSERT_TRUE(check.watch(KvGiVisualStyleTraits::staticClass()));
  ASSERT_TRUE(check.watch(KvGiSubEntityTraits::staticClass()));
  EXPECT_FALSE(KvGiVisualStyleTraits::query(&check));
  EXPECT_EQ(check.result(), 0x2u);
  EXPECT_FALSE(KvGiSubEntityTraits::query(&check));
  EXPECT_EQ(check.result(), 0x6u);
  // As plain drawable traits it still answers for its own kind.
  EXPECT_TRUE(KvGiDrawableTraits::query(&check));
  for (int i = 3; i < KvGsCheckDrawableTraits::kMaxWatched; ++i) {
    EXPECT_TRUE(check.watch(KvGiViewportTraits::staticClass()));
  }
  EXPECT_FALSE(check.watch(KvGiViewportTraits::staticClass()));
  EXPECT_FALSE(KvGiViewportTraits::query(&check));
  EXPECT_EQ(check.result(), 0xFFFFFFF9u | 0x6u);
}

}  // namespace
}  // namespace kvgsviewportpropertiestest
