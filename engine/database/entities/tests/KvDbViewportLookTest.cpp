#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbVisualStyle.h"
#include "KvDbXrecord.h"
#include "KvGiToneOperatorParameters.h"
#include "KvRxDictionary.h"
#include "KvRxRuntime.h"
#include "KvToneRecordingViewportTraits.h"

namespace kvdbviewportlooktest {

namespace {

using Text = KvToneRecordingViewportTraits;
using Photographic = KvStaticRxObject<KvGiPhotographicExposureParameters>;
using Plain = KvGiToneOperatorParametersStatic;

class KvDbViewportLookTest : public KvDbLayoutEntitiesTest {
 protected:
  KvDbObjectId addViewport() {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->viewportImpl()->width = 4;
    viewport->viewportImpl()->height = 3;
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(viewport.get());
  }
  static KvDbViewportPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewport::cast(id.openOrThrow(mode).get());
  }
  // A new xrecord stored under the key of the named objects dictionary.
  KvDbObjectId storeRoot(const KvChar* key) {
    const auto root = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    return root->store(KvString(key), KvDbXrecord::createInstance().get());
  }
  KvDbObjectId addObject() { return database->addObject(KvDbXrecord::createInstance().get()); }
};

TEST_F(KvDbViewportLookTest, ToneParametersAreKeptWithTheViewport) {
  const KvDbObjectId id = addViewport();
  Plain fetched;
  fetched.setOption2(true);
  open(id)->fetchToneOperatorParameters(fetched);
  EXPECT_TRUE(fetched == Plain());

  Photographic put;
  put.setOption3(true);
  ASSERT_TRUE(put.setBrightness(10.0));
  ASSERT_TRUE(put.setTemperature(19000.0));
  open(id, KvDb::openForWriting)->putToneOperatorParameters(put);
  Photographic back;
  open(id)->fetchToneOperatorParameters(back);
  EXPECT_TRUE(back == put);
  EXPECT_NEAR(back.exposure(), kvgiBrightnessToExposure(10.0), 0.0);
}

TEST_F(KvDbViewportLookTest, TraitsGoOutInTheirOrder) {
  const KvDbObjectId id = addViewport();
  const KvDbObjectId style = addObject();
  const KvDbObjectId background = addObject();
  const KvDbObjectId environment = storeRoot(u"ACAD_RENDER_ENVIRONMENT");
  const KvDbObjectId rapid = storeRoot(u"ACAD_RENDER_ACTIVE_RAPIDRT_SETTINGS");
  const KvDbObjectId mentalRay = storeRoot(u"ACAD_RENDER_ACTIVE_SETTINGS");
  KvCmColor ambient;
  ambient.assignRgb(9, 8, 7);
  Photographic tone;
  ASSERT_TRUE(tone.setLevel2(3.0));
  KvDbObjectId sun;
  {
    const KvDbViewportPtr vp = open(id, KvDb::openForWriting);
    vp->putVisualStyleId(style);
    vp->putBackgroundId(background);
    sun = vp->putSun(KvDbXrecord::createInstance().get());
    vp->putDefaultLightingOn(true);
    vp->putDefaultLightingType(0);
    vp->putAmbientLightColor(ambient);
    vp->putBrightness(0.125);
    vp->putContrast(0.5);
    vp->putToneOperatorParameters(tone);
  }
  const std::vector<std::string> look = {"visualStyle " + Text::idText(style),
                                         "sun " + Text::idText(sun),
                                         "background " + Text::idText(background),
                                         "lightingOn",
                                         "lightingType 0",
                                         "ambient " + std::to_string(ambient.entityColor().color()),
                                         "brightness " + std::to_string(0.125),
                                         "contrast " + std::to_string(0.5),
                                         "environment " + Text::idText(environment)};
  auto expected = [&](KvDbObjectId settings) {
    std::vector<std::string> calls = look;
    calls.push_back("settings " + Text::idText(settings));
    calls.push_back("tone photographic");
    return calls;
  };
  {
    Text traits;
    EXPECT_EQ(open(id)->applyTraits(&traits), 0x1u);  // an entity
    EXPECT_EQ(traits.calls, expected(rapid));
    EXPECT_TRUE(traits.tone == tone);
  }

  // A shade-plot object renders the view only when it is render settings; a visual style is
  // not, and the drawing's settings stay in use.
  const KvDbObjectId ownSettings = addObject();
  open(id, KvDb::openForWriting)->putShadePlot(KvDbViewport::kRendered, ownSettings);
  {
    Text traits;
    open(id)->applyTraits(&traits);
    EXPECT_EQ(traits.calls, expected(rapid));
  }
  KvRxDictionaryPtr classes = kvrxClassDictionary();
  classes->store(KvString(u"AcDbRenderSettings"), KvDbXrecord::staticClass());
  {
    Text traits;
    open(id)->applyTraits(&traits);
    EXPECT_EQ(traits.calls, expected(ownSettings));
  }
  classes->removeByKey(KvString(u"AcDbRenderSettings"));

  // Without RapidRT settings that load, the mental-ray ones.
  open(id, KvDb::openForWriting)->putShadePlot(KvDbViewport::kRendered, KvDbObjectId());
  rapid.openOrThrow(KvDb::openForWriting)->setErased(true);
  {
    Text traits;
    open(id)->applyTraits(&traits);
    EXPECT_EQ(traits.calls, expected(mentalRay));
  }
}

TEST_F(KvDbViewportLookTest, ABareViewportSendsItsValuesAndTheDefaultTone) {
  const KvDbObjectId id = addViewport();
  open(id, KvDb::openForWriting)->putDefaultLightingOn(false);
  Text traits;
  EXPECT_EQ(open(id)->applyTraits(&traits), 0x1u);  // an entity
  const KvDbViewportPtr vp = open(id);
  // A new viewport may take the drawing's default visual style when it is first closed.
  std::vector<std::string> expected;
  if (!vp->fetchVisualStyleId().isNull())
    expected.push_back("visualStyle " + Text::idText(vp->fetchVisualStyleId()));
  expected.push_back("lightingOff");
  expected.push_back("ambient " +
                     std::to_string(vp->fetchAmbientLightColor().entityColor().color()));
  expected.push_back("brightness " + std::to_string(vp->fetchBrightness()));
  expected.push_back("contrast " + std::to_string(vp->fetchContrast()));
  expected.push_back("tone");
  EXPECT_EQ(traits.calls, expected);
  EXPECT_TRUE(traits.tone == Plain());
}

}  // namespace

}  // namespace kvdbviewportlooktest
