// Real background objects drawn by the graphics system: every background of the development
// drawings, and a gradient and a solid added to one of them, goes through the background properties
// into a recording output and through a vectorizer, with nothing raised; solid and gradient
// backgrounds draw their quadrilaterals in their colours made true colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "KvDbBackground.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvError.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsModule.h"
#include "KvGsPropertiesDirectRenderOutput.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvgsbackgroundcorpustest {
namespace {

class CountingOutput : public KvGsPropertiesDirectRenderOutput {
 public:
  uint32_t supportedOutputs() const override { return 0xFF; }
  void outputPolygon(uint32_t, const KvGePoint3d*, KvCmEntityColor color) override {
    kinds.push_back("polygon");
    colors.push_back(color.color());
  }
  void outputShadedPolygon(uint32_t count, const KvGePoint3d*,
                           const KvCmEntityColor* vertexColors) override {
    kinds.push_back("shaded");
    for (uint32_t i = 0; i < count; ++i)
      colors.push_back(vertexColors[i].color());
  }
  void outputImage(const KvGePoint3d*, const KvGiRasterImage*, const KvGePoint2d*) override {
    kinds.push_back("image");
  }
  std::vector<std::string> kinds;
  std::vector<uint32_t> colors;
};

class ViewedVectorizer : public KvGsBaseVectorizer {
 public:
  const KvGsView* view = nullptr;
  const KvGsView* gsView() const override { return view; }
};

// 0x00BBGGRR, entry i = i for the first 256 indices: index i resolves to red i, green and blue 0.
std::vector<uint32_t> rampPalette() {
  std::vector<uint32_t> ramp(256);
  for (uint32_t i = 0; i < 256; ++i)
    ramp[i] = i;
  return ramp;
}

// Draws the background through its properties, once into the output and once through the
// vectorizer; the output's record is what it received.
CountingOutput drawBackground(KvDbDatabase* drawing, KvDbObjectId id) {
  const KvSmartPtr<KvGiContextForDbDatabase> context =
      KvRxObjectImpl<KvGiContextForDbDatabase>::createObject();
  context->attachDatabase(drawing, false);
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
  view->assignUserContext(context.get());
  view->placeCamera(KvGePoint3d(0, 0, 1), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 0);
  view->assignScreenRect(KvGsDCRectDouble{0, 200, 400, 0});
  static const std::vector<uint32_t> palette = rampPalette();
  ViewedVectorizer vectorizer;
  vectorizer.view = view.get();
  vectorizer.assignPaletteOverride(palette.data(), int32_t(palette.size()));

  const KvSmartPtr<KvGsBackgroundProperties> properties = KvGsBackgroundProperties::cast(
      kvrxCreateInstanceByName(KvString(u"KvGsBackgroundProperties")).get());
  CountingOutput output;
  if (!properties) {
    ADD_FAILURE() << "no background properties class";
    return output;
  }
  const KvDbObjectPtr object = id.open();
  EXPECT_TRUE(object);
  if (!object) return output;
  EXPECT_NO_THROW(properties->update(object.get(), view.get(), 0x02));
  EXPECT_NO_THROW(properties->display(&vectorizer, &output, 0x02));
  EXPECT_NO_THROW(properties->display(&vectorizer, nullptr, 0x02));
  return output;
}

uint32_t redOf(int16_t index) { return 0xC2000000u | uint32_t(index) << 16; }

TEST(GsBackgroundCorpus, EveryBackgroundOfTheDevelopmentDrawingsDraws) {
  KvqServices engine;
  engine.initializeKit();
  kvgsAcquireGsModule();
  size_t drawings = 0, backgrounds = 0, drawn = 0;
  bool added = false;
  const bool corpus = forEachReadableCorpusDrawing(engine, [&](const std::string& path,
                                                               KvDbDatabase* drawing) {
    SCOPED_TRACE(path);
    ++drawings;
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        drawing->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    if (!named->hasKey(KvString(u"ACAD_BACKGROUND"))) {
      if (added) return;
      named->store(KvString(u"ACAD_BACKGROUND"), KvDbDictionary::createInstance().get());
    }
    const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(
        named->openFor(KvString(u"ACAD_BACKGROUND"), KvDb::openForWriting).get());
    ASSERT_TRUE(dictionary);
    if (!added) {
      // One gradient of known colours, added where the drawing keeps its backgrounds.
      const KvSmartPtr<KvDbGradientBackground> gradient = KvDbGradientBackground::createInstance();
      dictionary->store(KvString(u"KV_TEST_GRADIENT"), gradient.get());
      KvDbGradientBackgroundValues values;
      values.topColor.assignColorIndex(10);
      values.middleColor.assignColorIndex(20);
      values.bottomColor.assignColorIndex(30);
      values.horizon = 0.5;
      values.height = 0.25;
      gradient->setValues(values);
      const CountingOutput output = drawBackground(drawing, gradient->id());
      EXPECT_EQ(output.kinds, (std::vector<std::string>{"shaded", "shaded", "polygon", "polygon"}));
      const std::vector<uint32_t> colors = {redOf(30), redOf(30), redOf(20), redOf(20), redOf(20),
                                            redOf(20), redOf(10), redOf(10), redOf(10), redOf(30)};
      EXPECT_EQ(output.colors, colors);
      // And a solid of a colour index, which the walk below checks like the drawing's own.
      const KvSmartPtr<KvDbSolidBackground> solid = KvDbSolidBackground::createInstance();
      dictionary->store(KvString(u"KV_TEST_SOLID"), solid.get());
      KvDbSolidBackgroundValues solidValues;
      solidValues.color.assignColorIndex(7);
      solid->setValues(solidValues);
      added = true;
    }
    for (const auto it = dictionary->createIterator(); !it->atEnd(); it->advance()) {
      const KvDbObjectPtr object = it->object();
      const auto* background = dynamic_cast<const KvDbBackground*>(object.get());
      if (!background) continue;
      ++backgrounds;
      const CountingOutput output = drawBackground(drawing, it->id());
      if (!output.kinds.empty()) ++drawn;
      if (const auto* solid = dynamic_cast<const KvDbSolidBackground*>(background)) {
        // One polygon in its colour, an index made the palette's colour.
        EXPECT_EQ(output.kinds, std::vector<std::string>{"polygon"});
        KvCmEntityColor expected = solid->values().color;
        if (expected.isByACI()) expected = KvCmEntityColor(redOf(expected.indexValue()));
        EXPECT_EQ(output.colors, std::vector<uint32_t>{expected.color()});
      } else if (dynamic_cast<const KvDbGradientBackground*>(background)) {
        EXPECT_GE(output.kinds.size(), 1u);
        EXPECT_LE(output.kinds.size(), 4u);
      } else if (dynamic_cast<const KvDbImageBackground*>(background)) {
        EXPECT_LE(output.kinds.size(), 1u);
      } else if (dynamic_cast<const KvDbGroundPlaneBackground*>(background) ||
                 dynamic_cast<const KvDbSkyBackground*>(background)) {
        EXPECT_TRUE(output.kinds.empty());
      }
    }
  });
  kvgsReleaseGsModule();
  if (!corpus) GTEST_SKIP() << "no development corpus";
  std::cout << "[ corpus   ] " << drawings << " drawings: " << backgrounds
            << " backgrounds (two added), " << drawn << " drawn" << std::endl;
}

}  // namespace
}  // namespace kvgsbackgroundcorpustest
