// A graphics-system view with the real properties: the view's update mirrors its viewport
// drawable (or, without one, what the view itself names) and the vectorizer's display applies
// the visual style before the background, so the style's settings decide whether the background
// shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvGiVariantValue.h"
#include "KvGiViewportTraits.h"
#include "KvGiVisualStyle.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsPropertiesTestSupport.h"
#include "KvGsViewRenderSettings.h"

namespace kvgsviewwithpropertiestest {
namespace {

using kvgs_properties_test::CountingGsView;
using kvgs_properties_test::PropertiesFixture;
using kvgs_properties_test::ScriptedDrawable;

std::vector<std::string>& drawn() {
  static std::vector<std::string> log;
  return log;
}

class LoggingSolid : public KvGsSolidBackgroundImpl {
 public:
  void draw(KvGsBaseVectorizer*, const KvGiDrawable*, const KvGsBackgroundRecord* record,
            KvGsPropertiesDirectRenderOutput*) override {
    const auto* solid = record ? std::get_if<KvGiSolidBackgroundTraitsData>(record) : nullptr;
    drawn().push_back(solid ? "solid " + std::to_string(solid->color.color() & 0xFFFFFFu) : "?");
  }
  static KvRxObjectPtr construct() { return KvRxObjectImpl<LoggingSolid>::createObject(); }
};

// A view that names a background of its own, as a view without a viewport drawable does.
class NamingView : public CountingGsView, public KvGsViewRenderSettings {
 public:
  KvDbStub* namedBackground = nullptr;
  void assignVisualStyle(KvDbStub*) override {}
  KvDbStub* visualStyle() const override { return nullptr; }
  void assignBackground(KvDbStub* id) override { namedBackground = id; }
  KvDbStub* background() const override { return namedBackground; }
  void enableDefaultLighting(bool, int32_t) override {}
  bool isDefaultLightingOn() const override { return true; }
  int32_t defaultLightingType() const override { return 1; }
  bool viewExtents(KvGeExtents3d&) const override { return false; }
};

constexpr int kViewportSlot = 1, kSolidSlot = 2, kStyleSlot = 3;

class ViewWithPropertiesTest : public PropertiesFixture {
 protected:
  void SetUp() override {
    PropertiesFixture::SetUp();
    KvGsSolidBackgroundImpl::staticClass()->assignConstructor(&LoggingSolid::construct);
    drawn().clear();
    solid_ = stored(kSolidSlot);
    solid_->kind = 5;
    solid_->script = [](KvGiDrawableTraits* traits) {
      if (const auto s = KvGiSolidBackgroundTraits::query(traits))
        s->setColorSolid(KvCmEntityColor(0xC2000000u | 0x405060u));
    };
    style_ = stored(kStyleSlot);
    // The style lives as long as its drawable, as a drawable's own style does.
    handedStyle_ = KvGiVisualStyleDataContainer::createObject();
    handedStyle_->configureForType(4);
    style_->script = [this](KvGiDrawableTraits* traits) {
      handedStyle_->assignProperty(25, KvGiVariantValue::ofInt(styleSettings_), 0);
      if (const auto vs = KvGiVisualStyleTraits::query(traits)) vs->setVisualStyle(*handedStyle_);
    };
    viewport_ = stored(kViewportSlot);
    viewport_->script = [](KvGiDrawableTraits* traits) {
      if (const auto vp = KvGiViewportTraits::query(traits)) {
        vp->setBackground(kvgs_properties_test::idSlot(kSolidSlot));
        vp->setVisualStyle(kvgs_properties_test::idSlot(kStyleSlot));
      }
    };
    showViewport(view_.get(), viewport_->id);
  }
  static void showViewport(KvGsView* view, KvGiObjectId id) {
    KvGsClientViewInfo info = view->clientViewInfo();
    info.viewportObjectId = id;
    view->assignClientViewInfo(info);
  }
  static KvGsViewportProperties* propertiesOf(const KvGsViewImpl& view) {
    return dynamic_cast<KvGsViewportProperties*>(view.viewportProperties());
  }

  KvSmartPtr<ScriptedDrawable> solid_, style_, viewport_;
  KvSmartPtr<KvGiVisualStyleDataContainer> handedStyle_;
  int32_t styleSettings_ = 0x1;
};

TEST_F(ViewWithPropertiesTest, OnlyTheViewportBitMirrorsTheViewportAndAloneMakesNoSubProperties) {
  struct Case {
    uint32_t mask;
    bool cachesTraits;
    bool background, style;
  };
  const Case cases[] = {
      {0x1E, false, false, false},
      {0x01, true, false, false},
      {0x03, true, true, false},
      {0x07, true, true, true},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<CountingGsView> view = KvRxObjectImpl<CountingGsView>::createObject();
    view->assignUserContext(context_.get());
    showViewport(view.get(), viewport_->id);
    view->refreshProperties(c.mask);
    const KvGsViewportProperties* properties = propertiesOf(*view);
    ASSERT_NE(properties, nullptr) << std::hex << c.mask;
    EXPECT_EQ(properties->cachedTraits() != nullptr, c.cachesTraits) << std::hex << c.mask;
    EXPECT_EQ(bool(properties->backgroundProperties()), c.background) << std::hex << c.mask;
    EXPECT_EQ(bool(properties->visualStyleProperties()), c.style) << std::hex << c.mask;
  }
}

TEST_F(ViewWithPropertiesTest, TheStyleDisplaysBeforeTheBackgroundSoItsSettingsDecide) {
  KvGsBaseVectorizer vectorizer;
  vectorizer.attachView(view_.get());
  struct Step {
    int32_t styleSettings;  // property 25: bit 0x1 shows backgrounds
    uint32_t displayFlags;
    size_t backgroundsDrawn;
    int invalidations;
  };
  const Step steps[] = {
      {0x0, 0x02, 1, 0},  // the view has no style yet: the background shows
      {0x0, 0x06, 0, 1},  // the style, applied first, hides it
      {0x0, 0x02, 0, 1},  // and the view keeps that style
      {0x1, 0x06, 1, 2},  // a style that shows backgrounds, applied first, lets it show
      {0x1, 0x04, 0, 2},  // no background asked for
  };
  for (const Step& s : steps) {
    styleSettings_ = s.styleSettings;
    view_->update();
    drawn().clear();
    EXPECT_TRUE(vectorizer.displayViewportProperties(nullptr, s.displayFlags));
    EXPECT_EQ(drawn().size(), s.backgroundsDrawn)
        << s.styleSettings << " " << std::hex << s.displayFlags;
    if (s.backgroundsDrawn) EXPECT_EQ(drawn()[0], "solid " + std::to_string(0x405060));
    EXPECT_EQ(view_->invalidations, s.invalidations)
        << s.styleSettings << " " << std::hex << s.displayFlags;
  }
}

TEST_F(ViewWithPropertiesTest, WireframeAndHiddenLineViewsShowNoBackground) {
  struct Case {
    int32_t mode;
    bool wireframe, hiddenLine;
    size_t expected;
  };
  const Case cases[] = {
      {0, false, false, 1}, {1, true, false, 0}, {2, false, true, 0}, {1, false, false, 1}};
  KvGsBaseVectorizer vectorizer;
  vectorizer.attachView(view_.get());
  view_->update();
  for (const Case& c : cases) {
    view_->assignMode(c.mode);
    view_->assignWireframeOption(c.wireframe);
    view_->assignHiddenLineOption(c.hiddenLine);
    drawn().clear();
    vectorizer.displayViewportProperties(nullptr, 0x02);
    EXPECT_EQ(drawn().size(), c.expected) << c.mode;
  }
}

TEST_F(ViewWithPropertiesTest, AViewWithoutAViewportDrawableMirrorsWhatItNamesItself) {
  const KvSmartPtr<NamingView> view = KvRxObjectImpl<NamingView>::createObject();
  view->assignUserContext(context_.get());
  view->assignBackground(kvgs_properties_test::idSlot(kSolidSlot));
  view->update();
  const KvGsViewportProperties* properties = propertiesOf(*view);
  ASSERT_NE(properties, nullptr);
  const KvGsBackgroundProperties* background = properties->backgroundProperties().get();
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->persistentId(), solid_->id);
  EXPECT_EQ(solid_->passes, 1);
  // The same stand-in next time: the caches stay, the background is only checked.
  view->update();
  EXPECT_EQ(properties->backgroundProperties().get(), background);
  EXPECT_EQ(solid_->passes, 2);

  KvGsBaseVectorizer vectorizer;
  vectorizer.attachView(view.get());
  EXPECT_TRUE(vectorizer.displayViewportProperties(nullptr, 0x02));
  EXPECT_EQ(drawn(), std::vector<std::string>{"solid " + std::to_string(0x405060)});

  // Naming none drops the background.
  view->assignBackground(nullptr);
  view->update();
  EXPECT_FALSE(properties->backgroundProperties());
}

}  // namespace
}  // namespace kvgsviewwithpropertiestest
