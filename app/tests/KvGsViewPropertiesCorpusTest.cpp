// Real drawings through the graphics system's views: with the graphics-system module loaded, a
// view for each viewport of every layout of the development corpus mirrors its viewport record;
// the background, visual style, render environment and render settings it names resolve to their
// properties whenever the drawing holds them, nothing raises, and a display hands the view the
// viewport's visual style.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsModule.h"
#include "KvGsProperties.h"
#include "KvGsRenderEnvironmentProperties.h"
#include "KvGsRenderSettingsProperties.h"
#include "KvGsViewImpl.h"
#include "KvGsVisualStyleProperties.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvgsviewpropertiescorpustest {
namespace {

struct Tally {
  size_t viewports = 0, backgrounds = 0, styles = 0, environments = 0, settings = 0;
};

// The id names something the drawing holds.
bool opens(KvGiContext& context, KvGiObjectId id) { return id && context.openDrawable(id); }

void checkViewport(KvDbDatabase* drawing, KvDbObjectId id, Tally& tally) {
  const KvSmartPtr<KvGiContextForDbDatabase> context =
      KvRxObjectImpl<KvGiContextForDbDatabase>::createObject();
  context->attachDatabase(drawing, false);
  const KvSmartPtr<KvGsViewImpl> view = KvGsViewImpl::createNew();
  view->assignUserContext(context.get());
  KvGsClientViewInfo info = view->clientViewInfo();
  info.viewportObjectId = id.stub();
  view->assignClientViewInfo(info);

  ASSERT_NO_THROW(view->update());
  const auto* properties = dynamic_cast<KvGsViewportProperties*>(view->viewportProperties());
  ASSERT_NE(properties, nullptr);
  ASSERT_NE(properties->cachedTraits(), nullptr);
  const KvGiViewportTraitsData& traits = *properties->cachedTraits();
  // The traits name what a paper-space viewport holds.
  if (const auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(id.open().get())) {
    EXPECT_EQ(traits.backgroundId, viewport->fetchBackgroundId().stub());
    EXPECT_EQ(traits.visualStyleId, viewport->fetchVisualStyleId().stub());
  }
  ++tally.viewports;

  const bool background = opens(*context, traits.backgroundId);
  EXPECT_EQ(bool(properties->backgroundProperties()), background);
  if (background) {
    ++tally.backgrounds;
    EXPECT_NE(properties->backgroundProperties()->cachedRecord(), nullptr);
  }
  const bool style = opens(*context, traits.visualStyleId);
  EXPECT_EQ(bool(properties->visualStyleProperties()), style);
  if (style) {
    ++tally.styles;
    EXPECT_TRUE(properties->visualStyleProperties()->hasCache());
  }
  const bool environment = opens(*context, traits.renderEnvironmentId);
  EXPECT_EQ(bool(properties->renderEnvironmentProperties()), environment);
  if (environment) {
    ++tally.environments;
    EXPECT_NE(properties->renderEnvironmentProperties()->cachedRecord(), nullptr);
  }
  const bool settings = opens(*context, traits.renderSettingsId);
  EXPECT_EQ(bool(properties->renderSettingsProperties()), settings);
  if (settings) {
    ++tally.settings;
    EXPECT_NE(properties->renderSettingsProperties()->cachedRecord(), nullptr);
  }

  // A second update keeps what the first built.
  const KvGsVisualStyleProperties* styleBefore = properties->visualStyleProperties().get();
  ASSERT_NO_THROW(view->update());
  EXPECT_EQ(properties->visualStyleProperties().get(), styleBefore);

  KvGsBaseVectorizer vectorizer;
  vectorizer.attachView(view.get());
  ASSERT_NO_THROW(vectorizer.displayViewportProperties(nullptr, 0x1F));
  const KvSmartPtr<KvGiVisualStyleDataContainer> adopted =
      KvGiVisualStyleDataContainer::createObject();
  const KvGiVisualStyle* cached =
      style ? properties->visualStyleProperties()->visualStyle() : nullptr;
  EXPECT_EQ(view->viewportVisualStyle(*adopted), cached != nullptr);
  if (cached) EXPECT_TRUE(adopted->isEqual(*cached));
}

TEST(GsViewPropertiesCorpus, EveryViewportOfEveryLayoutResolvesItsPropertiesThroughAView) {
  KvqServices engine;
  engine.initializeKit();
  kvgsAcquireGsModule();
  Tally tally;
  size_t drawings = 0;
  const bool corpus = forEachReadableCorpusDrawing(engine, [&](const std::string& path,
                                                               KvDbDatabase* drawing) {
    SCOPED_TRACE(path);
    ++drawings;
    for (const KvDbObjectId& id : layoutViewportIds(drawing))
      checkViewport(drawing, id, tally);
  });
  kvgsReleaseGsModule();
  if (!corpus) GTEST_SKIP() << "no development corpus";
  std::cout << "[ corpus   ] " << drawings << " drawings, " << tally.viewports
            << " viewports: " << tally.backgrounds << " backgrounds, " << tally.styles
            << " visual styles, " << tally.environments << " render environments, "
            << tally.settings << " render settings resolved" << std::endl;
}

}  // namespace
}  // namespace kvgsviewpropertiescorpustest
