// The visual-style, render-environment and render-settings properties: each acts on its own
// kind bit only, builds its cache from one traits pass of its drawable and rebuilds it only when
// another drawable comes or a fresh pass differs. A rebuild shows as a second traits pass in the
// same update (the change test makes the first).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvGiMaterialTexture.h"
#include "KvGiRenderTraits.h"
#include "KvGiVariantValue.h"
#include "KvGiVisualStyle.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsPropertiesTestSupport.h"
#include "KvString.h"

namespace kvgsrenderpropertiestest {
namespace {

using kvgs_properties_test::PropertiesFixture;
using kvgs_properties_test::ScriptedDrawable;

// A style of the standard type with its display settings (property 25) set.
KvSmartPtr<KvGiVisualStyle> styleOf(int32_t type, int32_t displaySettings) {
  KvSmartPtr<KvGiVisualStyleDataContainer> style = KvGiVisualStyleDataContainer::createObject();
  style->configureForType(type);
  style->assignProperty(25, KvGiVariantValue::ofInt(displaySettings), 0);
  return KvSmartPtr<KvGiVisualStyle>(style.get());
}

// The drawable hands over whatever style it holds at the time of the pass.
void handsOver(ScriptedDrawable& d, const KvSmartPtr<KvGiVisualStyle>* held) {
  d.script = [held](KvGiDrawableTraits* traits) {
    if (!*held) return;
    if (const auto vs = KvGiVisualStyleTraits::query(traits)) vs->setVisualStyle(**held);
  };
}

struct Environment {
  bool fog = false;
  bool fogBackground = false;
  uint32_t fogColor = 0xC2808080u;
  double nearDistance = 0.0, farDistance = 100.0, nearPercent = 0.0, farPercent = 100.0;
  std::u16string mapFile;  // empty: no environment map
};

void tells(ScriptedDrawable& d, const Environment* env) {
  d.script = [env](KvGiDrawableTraits* traits) {
    const auto t = KvGiRenderEnvironmentTraits::query(traits);
    if (!t) return;
    t->setFogEnabled(env->fog);
    t->setFogBackgroundEnabled(env->fogBackground);
    t->setFogColor(KvCmEntityColor(env->fogColor));
    t->setNearDistance(env->nearDistance);
    t->setFarDistance(env->farDistance);
    t->setFogDensityNear(env->nearPercent);
    t->setFogDensityFar(env->farPercent);
    if (env->mapFile.empty()) {
      t->setEnvironmentMap(nullptr);
    } else {
      KvSmartPtr<KvGiImageFileTexture> map = KvGiImageFileTexture::createInstance();
      map->setSourceFileName(KvString(env->mapFile.c_str()));
      t->setEnvironmentMap(map.get());
    }
  };
}

struct Settings {
  bool rapid = false;  // which family the drawable asks for
  int32_t samplingMin = -1;
  std::u16string miFile;
  int32_t renderLevel = 1;
  double unitScale = 1.0;
  bool diagnostic = false;
};

void configures(ScriptedDrawable& d, const Settings* s) {
  d.script = [s](KvGiDrawableTraits* traits) {
    KvSmartPtr<KvGiRenderSettingsTraits> shared;
    if (s->rapid) {
      const auto rapid = KvGiRapidRTRenderSettingsTraits::query(traits);
      if (!rapid) return;
      rapid->setRenderLevel(s->renderLevel);
      shared = KvSmartPtr<KvGiRenderSettingsTraits>(rapid.get());
    } else {
      const auto ray = KvGiMentalRayRenderSettingsTraits::query(traits);
      if (!ray) return;
      ray->setSampling(s->samplingMin, 0);
      ray->setExportMIFileName(KvString(s->miFile.c_str()));
      shared = KvSmartPtr<KvGiRenderSettingsTraits>(ray.get());
    }
    shared->setModelScaleFactor(s->unitScale);
    shared->setDiagnosticBackgroundEnabled(s->diagnostic);
  };
}

class RenderPropertiesTest : public PropertiesFixture {
 protected:
  // The passes one more update of the drawable makes: 1 when the cache stays, 2 when rebuilt.
  static int passesOfUpdate(KvGsProperties& properties, ScriptedDrawable& drawable, KvGsView* view,
                            uint32_t flags) {
    const int before = drawable.passes;
    properties.update(&drawable, view, flags);
    return drawable.passes - before;
  }
};

TEST_F(RenderPropertiesTest, EachKindActsOnlyOnItsOwnBit) {
  struct Case {
    const char16_t* className;
    uint32_t bit;
  };
  const Case cases[] = {{u"KvGsVisualStyleProperties", 0x04},
                        {u"KvGsRenderEnvironmentProperties", 0x08},
                        {u"KvGsRenderSettingsProperties", 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.className).toAnsi());
    const KvSmartPtr<KvGsProperties> properties = made<KvGsProperties>(c.className);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->referenceCount(), 1);
    EXPECT_EQ(properties->propertyKind(), c.bit);
    const KvSmartPtr<ScriptedDrawable> drawable = stored(1);
    for (const uint32_t flags : {0x01u, 0x02u, 0x1Fu & ~c.bit}) {
      properties->update(drawable.get(), view_.get(), flags);
      EXPECT_EQ(drawable->passes, 0) << std::hex << flags;
      EXPECT_FALSE(properties->hasDrawable());
    }
    properties->update(drawable.get(), view_.get(), c.bit);
    EXPECT_EQ(drawable->passes, 1);
    EXPECT_TRUE(properties->hasDrawable());
    EXPECT_EQ(properties->persistentId(), drawable->id);
    EXPECT_EQ(properties->subProperties(c.bit).get(), properties.get());
    for (const uint32_t other : {0x01u, 0x02u, 0x04u, 0x08u, 0x10u}) {
      if (other != c.bit) EXPECT_FALSE(properties->subProperties(other)) << other;
    }
  }
}

TEST_F(RenderPropertiesTest, TheVisualStyleIsACopyThatOutlivesTheDrawablesOwn) {
  const auto properties = made<KvGsVisualStyleProperties>(u"KvGsVisualStyleProperties");
  const KvSmartPtr<ScriptedDrawable> drawable = stored(2);
  KvSmartPtr<KvGiVisualStyle> own = styleOf(5, 0x3);
  const KvGiVisualStyle* ownAddress = own.get();
  handsOver(*drawable, &own);
  properties->update(drawable.get(), view_.get(), 0x04);
  ASSERT_TRUE(properties->hasCache());
  ASSERT_NE(properties->visualStyle(), nullptr);
  EXPECT_NE(properties->visualStyle(), ownAddress);
  // The drawable's style goes; the cached one is still whole.
  own.release();
  const KvSmartPtr<KvGiVisualStyle> expected = styleOf(5, 0x3);
  EXPECT_TRUE(properties->visualStyle()->isEqual(*expected));

  // Display hands it to the vectorizer's view, which takes a copy of its own.
  KvGsBaseVectorizer vectorizer;
  vectorizer.attachView(view_.get());
  properties->display(&vectorizer, nullptr, 0x03);
  EXPECT_EQ(view_->invalidations, 0);
  properties->display(&vectorizer, nullptr, 0x04);
  EXPECT_EQ(view_->invalidations, 1);
  const KvSmartPtr<KvGiVisualStyleDataContainer> seen =
      KvGiVisualStyleDataContainer::createObject();
  ASSERT_TRUE(view_->viewportVisualStyle(*seen));
  EXPECT_TRUE(seen->isEqual(*expected));
}

TEST_F(RenderPropertiesTest, AVisualStyleChangesWhenItIsNoLongerEqual) {
  const auto properties = made<KvGsVisualStyleProperties>(u"KvGsVisualStyleProperties");
  const KvSmartPtr<ScriptedDrawable> drawable = stored(3);
  KvSmartPtr<KvGiVisualStyle> held;
  handsOver(*drawable, &held);
  properties->update(drawable.get(), view_.get(), 0x04);
  ASSERT_TRUE(properties->hasCache());
  EXPECT_EQ(properties->visualStyle(), nullptr);
  struct Step {
    int32_t type;  // negative: the drawable hands over no style
    int32_t displaySettings;
    int expectedPasses;
  };
  const Step steps[] = {
      {-1, 0, 1},  // still none
      {4, 1, 2},   // a style where there was none
      {4, 1, 1},   // an equal style in another object
      {4, 0, 2},   // one property differs
      {7, 0, 2},   // another type
      {-1, 0, 2},  // none where there was one
  };
  for (const Step& s : steps) {
    held = s.type < 0 ? KvSmartPtr<KvGiVisualStyle>() : styleOf(s.type, s.displaySettings);
    EXPECT_EQ(passesOfUpdate(*properties, *drawable, view_.get(), 0x04), s.expectedPasses)
        << s.type << " " << s.displaySettings;
    if (held) {
      ASSERT_NE(properties->visualStyle(), nullptr);
      EXPECT_TRUE(properties->visualStyle()->isEqual(*held));
    } else {
      EXPECT_EQ(properties->visualStyle(), nullptr);
    }
  }
}

TEST_F(RenderPropertiesTest, ADrawableThatCanNoLongerBeOpenedCountsAsChanged) {
  KvSmartPtr<KvGiVisualStyle> style = styleOf(3, 1);
  const Environment environment;
  const Settings settings;
  struct Case {
    const char16_t* className;
    uint32_t bit;
    std::function<void(ScriptedDrawable&)> script;
  };
  const Case cases[] = {
      {u"KvGsVisualStyleProperties", 0x04, [&](ScriptedDrawable& d) { handsOver(d, &style); }},
      {u"KvGsRenderEnvironmentProperties", 0x08,
       [&](ScriptedDrawable& d) { tells(d, &environment); }},
      {u"KvGsRenderSettingsProperties", 0x10,
       [&](ScriptedDrawable& d) { configures(d, &settings); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.className).toAnsi());
    const KvSmartPtr<KvGsProperties> properties = made<KvGsProperties>(c.className);
    const KvSmartPtr<ScriptedDrawable> drawable = stored(4);
    c.script(*drawable);
    properties->update(drawable.get(), view_.get(), c.bit);
    EXPECT_EQ(passesOfUpdate(*properties, *drawable, view_.get(), c.bit), 1);
    // Gone from the drawing: the change test opens nothing, so the cache is built anew from the
    // drawable handed over.
    context_->table.erase(drawable->id);
    EXPECT_EQ(passesOfUpdate(*properties, *drawable, view_.get(), c.bit), 1);
    EXPECT_TRUE(properties->hasDrawable());
  }
}

TEST_F(RenderPropertiesTest, ARenderEnvironmentChangesBeyondItsTolerances) {
  struct Case {
    const char* what;
    std::function<void(Environment&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [](Environment&) {}, false},
      {"fog", [](Environment& e) { e.fog = true; }, true},
      {"fog background", [](Environment& e) { e.fogBackground = true; }, true},
      {"fog colour", [](Environment& e) { e.fogColor = 0xC2808081u; }, true},
      {"near by 1e-11", [](Environment& e) { e.nearDistance += 1e-11; }, false},
      {"near by 1e-9", [](Environment& e) { e.nearDistance += 1e-9; }, true},
      {"far", [](Environment& e) { e.farDistance = 250.0; }, true},
      {"near percentage", [](Environment& e) { e.nearPercent = 10.0; }, true},
      {"far percentage by 1e-11", [](Environment& e) { e.farPercent -= 1e-11; }, false},
      {"far percentage", [](Environment& e) { e.farPercent = 90.0; }, true},
      {"a map", [](Environment& e) { e.mapFile = u"sky.hdr"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto properties =
        made<KvGsRenderEnvironmentProperties>(u"KvGsRenderEnvironmentProperties");
    const KvSmartPtr<ScriptedDrawable> drawable = stored(5);
    Environment env;
    tells(*drawable, &env);
    properties->update(drawable.get(), view_.get(), 0x08);
    ASSERT_NE(properties->cachedRecord(), nullptr);
    c.change(env);
    EXPECT_EQ(passesOfUpdate(*properties, *drawable, view_.get(), 0x08), c.changed ? 2 : 1);
    const KvGiRenderEnvironmentTraitsData& kept = *properties->cachedRecord();
    if (c.changed) {
      EXPECT_EQ(kept.fogEnabled, env.fog);
      EXPECT_EQ(kept.fogBackgroundEnabled, env.fogBackground);
      EXPECT_EQ(kept.fogColor.color(), env.fogColor);
      EXPECT_EQ(kept.nearDistance, env.nearDistance);
      EXPECT_EQ(kept.farPercentage, env.farPercent);
      EXPECT_EQ(kept.environmentMap != nullptr, !env.mapFile.empty());
    }
  }
}

TEST_F(RenderPropertiesTest, EnvironmentMapsCompareByTheirOwnEquality) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    bool changed;
  };
  const Case cases[] = {{u"", u"", false},
                        {u"", u"a.hdr", true},
                        {u"a.hdr", u"", true},
                        {u"a.hdr", u"a.hdr", false},
                        {u"a.hdr", u"b.hdr", true}};
  for (const Case& c : cases) {
    const auto properties =
        made<KvGsRenderEnvironmentProperties>(u"KvGsRenderEnvironmentProperties");
    const KvSmartPtr<ScriptedDrawable> drawable = stored(6);
    Environment env;
    env.mapFile = c.first;
    tells(*drawable, &env);
    properties->update(drawable.get(), view_.get(), 0x08);
    const KvGiMaterialTexture* firstMap = properties->cachedRecord()->environmentMap.get();
    env.mapFile = c.second;
    // A fresh map object each pass: equal files are equal maps.
    EXPECT_EQ(passesOfUpdate(*properties, *drawable, view_.get(), 0x08), c.changed ? 2 : 1)
        << KvString(c.first).toAnsi() << " -> " << KvString(c.second).toAnsi();
    if (!c.changed) EXPECT_EQ(properties->cachedRecord()->environmentMap.get(), firstMap);
  }
}

TEST_F(RenderPropertiesTest, RenderSettingsChangeByPartAndByRendererFamily) {
  struct Case {
    const char* what;
    bool startRapid;
    std::function<void(Settings&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"nothing", false, [](Settings&) {}, false},
      {"mental-ray sampling", false, [](Settings& s) { s.samplingMin = -2; }, true},
      {"mental-ray file name", false, [](Settings& s) { s.miFile = u"out.mi"; }, true},
      {"RapidRT level", true, [](Settings& s) { s.renderLevel = 5; }, true},
      {"unit scale by 1e-11", false, [](Settings& s) { s.unitScale += 1e-11; }, false},
      {"unit scale by 1e-9", true, [](Settings& s) { s.unitScale += 1e-9; }, true},
      {"diagnostic background", true, [](Settings& s) { s.diagnostic = true; }, true},
      // Equal shared values, but the other renderer's interface was asked for.
      {"mental ray to RapidRT", false, [](Settings& s) { s.rapid = true; }, true},
      {"RapidRT to mental ray", true, [](Settings& s) { s.rapid = false; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto properties = made<KvGsRenderSettingsProperties>(u"KvGsRenderSettingsProperties");
    const KvSmartPtr<ScriptedDrawable> drawable = stored(7);
    Settings s;
    s.rapid = c.startRapid;
    configures(*drawable, &s);
    properties->update(drawable.get(), view_.get(), 0x10);
    ASSERT_NE(properties->cachedRecord(), nullptr);
    EXPECT_EQ(properties->cachedRecord()->rendererMask,
              c.startRapid ? kKvGiRapidRTRenderer : kKvGiMentalRayRenderer);
    c.change(s);
    EXPECT_EQ(passesOfUpdate(*properties, *drawable, view_.get(), 0x10), c.changed ? 2 : 1);
    const KvGiCombinedRenderSettingsTraitsData& kept = *properties->cachedRecord();
    if (c.changed) {
      EXPECT_EQ(kept.rendererMask, s.rapid ? kKvGiRapidRTRenderer : kKvGiMentalRayRenderer);
      EXPECT_EQ(kept.unitScale, s.unitScale);
      EXPECT_EQ(kept.diagnosticBackgroundEnabled, s.diagnostic);
      if (s.rapid) {
        EXPECT_EQ(kept.renderLevel, s.renderLevel);
      } else {
        EXPECT_EQ(kept.samplingMin, s.samplingMin);
        EXPECT_EQ(kept.miFileName, KvString(s.miFile.c_str()));
      }
    }
  }
}

TEST_F(RenderPropertiesTest, AnotherDrawableRebuildsAndANullOneEmpties) {
  const auto properties = made<KvGsRenderSettingsProperties>(u"KvGsRenderSettingsProperties");
  const KvSmartPtr<ScriptedDrawable> first = stored(8);
  const KvSmartPtr<ScriptedDrawable> second = stored(9);
  Settings a, b;
  b.samplingMin = 3;
  configures(*first, &a);
  configures(*second, &b);
  properties->update(first.get(), view_.get(), 0x10);
  EXPECT_EQ(properties->cachedRecord()->samplingMin, -1);
  properties->update(second.get(), view_.get(), 0x10);
  ASSERT_NE(properties->cachedRecord(), nullptr);
  EXPECT_EQ(properties->cachedRecord()->samplingMin, 3);
  EXPECT_EQ(properties->persistentId(), second->id);
  properties->update(nullptr, view_.get(), 0x10);
  EXPECT_EQ(properties->cachedRecord(), nullptr);
  EXPECT_FALSE(properties->hasDrawable());
}

}  // namespace
}  // namespace kvgsrenderpropertiestest
