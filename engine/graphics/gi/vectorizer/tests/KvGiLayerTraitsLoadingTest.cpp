// How the vectorizer learns a layer's traits: the layer applies its traits, then draws itself
// into the layer record; a layer with settings per viewport answers false from its world drawing
// and sets them in its viewport drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvGiBaseVectorizer.h"
#include "KvGiContext.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiDummyViewport.h"
#include "KvGiLayerTraits.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgilayertraitsloadingtest {
namespace {

// A layer of colour 2 and lineweight 25; with overrides its viewport drawing sets colour 5,
// lineweight 50 and plot style (3, override) instead, and records what it was handed.
class OverridingLayer : public KvStaticRxObject<KvGiDrawable> {
 public:
  bool overrides = false;
  mutable int worldDraws = 0, viewportDraws = 0;
  mutable const KvGiViewport* seenViewport = nullptr;
  mutable bool worldTraitsWereTheVectorizers = false;
  const KvGiSubEntityTraits* vectorizerTraits = nullptr;
  int overridePlotStyle = 0;

  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return reinterpret_cast<KvGiObjectId>(uintptr_t(0x40)); }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits* t) const override {
    if (auto* layer = dynamic_cast<KvGiLayerTraits*>(t)) {
      layer->assignColor(KvCmEntityColor(0xC3000002));
      layer->assignLineWeight(25);
      layer->assignPlotStyle(0, nullptr);
    }
    return 0x100000;
  }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    ++worldDraws;
    worldTraitsWereTheVectorizers = &w->traits() == vectorizerTraits;
    return !overrides;
  }
  void onDrawViewport(KvGiViewportDraw* v) const override {
    ++viewportDraws;
    seenViewport = &v->viewportInfo();
    KvGiSubEntityTraits& t = v->traits();
    t.assignColorIndex(5);
    t.assignLineWeight(50);
    t.assignPlotStyle(3, reinterpret_cast<KvGiObjectId>(const_cast<int*>(&overridePlotStyle)));
  }
};

class LayerContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    ++opened;
    return id == layerId ? KvSmartPtr<KvGiDrawable>(&layer) : KvSmartPtr<KvGiDrawable>();
  }
  int32_t defaultLineWeight() const override { return 9; }
  KvGiObjectId layerId = reinterpret_cast<KvGiObjectId>(uintptr_t(0x40));
  mutable OverridingLayer layer;
  mutable int opened = 0;
};

class LayerLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(LayerLoadingTest, LayerDrawsItselfIntoTheLayerRecord) {
  struct Row {
    bool overrides;
    uint32_t colour;
    int32_t lineWeight;
    int32_t plotStyleType;
    int viewportDraws;
  };
  const Row rows[] = {
      {false, 0xC3000002, 25, 0, 0},
      {true, 0xC3000005, 50, 3, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.overrides);
    LayerContext context;
    context.layer.overrides = r.overrides;
    KvGiBaseVectorizer v;
    context.layer.vectorizerTraits = &v.traitsFace();
    v.bindContext(&context);
    v.beginDrawing();
    KvGiSubEntityTraits& t = v.traitsFace();
    t.assignLayer(context.layerId);
    t.assignColorIndex(256);  // by layer
    t.assignLineWeight(-1);   // by layer
    t.assignPlotStyle(0, nullptr);
    const KvGiSubEntityTraitsData& e = v.effectiveTraits();
    EXPECT_EQ(e.trueColor.color(), r.colour);
    EXPECT_EQ(e.lineWeight, r.lineWeight);
    EXPECT_EQ(e.plotStyleNameType, r.plotStyleType);
    EXPECT_EQ(v.currentLayerTraits().getColor().color(), r.colour);
    EXPECT_EQ(context.layer.worldDraws, 1);
    EXPECT_EQ(context.layer.viewportDraws, r.viewportDraws);
    EXPECT_FALSE(context.layer.worldTraitsWereTheVectorizers);
    if (r.overrides) EXPECT_EQ(context.layer.seenViewport, &kvgiSharedDummyViewport());
    // The layer's drawing changed nothing of the traits being set.
    EXPECT_EQ(v.traitsBeingSet().trueColor.indexValue(), 256);
    EXPECT_EQ(v.traitsBeingSet().lineWeight, -1);
    // A second load of the same layer comes from the cache, drawn once.
    v.loadLayerTraits(context.layerId);
    EXPECT_EQ(context.opened, 1);
    EXPECT_EQ(context.layer.worldDraws, 1);
    EXPECT_EQ(v.currentLayerTraits().getLineWeight(), r.lineWeight);
    v.endDrawing();
  }
}

}  // namespace
}  // namespace kvgilayertraitsloadingtest
