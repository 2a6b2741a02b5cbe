// What a layer's flags do to the geometry on it (off, frozen, not plottable when plotting), how
// by-layer values resolve against a layer and against the default layer record, how drawables
// on layer 0 take the layer of their reference, and what a nested drawing sets back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiClipBoundary.h"
#include "KvGiContext.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiLayerTraits.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiCommonDraw.h"

namespace kvgilayerstatetest {
namespace {

KvGiObjectId idOf(uintptr_t n) { return reinterpret_cast<KvGiObjectId>(n); }

// A layer that reports the flags and the lineweight it is made with.
class FlagLayer : public KvStaticRxObject<KvGiDrawable> {
 public:
  FlagLayer(uintptr_t id, uint32_t flags, int32_t lineWeight, uint32_t colour)
      : id_(id), flags_(flags), lineWeight_(lineWeight), colour_(colour) {}
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return idOf(id_); }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits* t) const override {
    if (auto* layer = dynamic_cast<KvGiLayerTraits*>(t)) {
      layer->assignColor(KvCmEntityColor(colour_));
      layer->assignLineWeight(lineWeight_);
    }
    return flags_;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  uintptr_t id_;
  uint32_t flags_;
  int32_t lineWeight_;
  uint32_t colour_;
};

class LayerContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    auto it = layers.find(id);
    return it == layers.end() ? KvSmartPtr<KvGiDrawable>() : KvSmartPtr<KvGiDrawable>(it->second);
  }
  int32_t defaultLineWeight() const override { return 9; }
  bool isPlotOutput() const override { return plot; }
  std::map<KvGiObjectId, KvGiDrawable*> layers;
  bool plot = false;
};

class AsOffVectorizer : public KvGiBaseVectorizer {
 public:
  bool nonPlottableAsOff() const override { return asOff; }
  bool asOff = false;
};

// A drawable that runs what the test gives it.
class Drawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::function<uint32_t(KvGiSubEntityTraits&)> traits = [](KvGiSubEntityTraits&) { return 0u; };
  std::function<void(KvGiWorldDraw&)> draw = [](KvGiWorldDraw&) {};
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits* t) const override {
    auto* s = dynamic_cast<KvGiSubEntityTraits*>(t);
    return s ? traits(*s) : 0u;
  }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    draw(*w);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class LayerStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(LayerStateTest, LayerFlagsGiveTheLayerStateAndDecideWhatIsDrawn) {
  struct Row {
    const char* name;
    uint32_t layerFlags;
    bool plot, asOff;
    uint32_t vectorizerFlags;
    uint16_t state;
    bool draws;
  };
  const uint32_t kPlottable = 0x100000;
  const uint32_t V = KvGiBaseVectorizer::kSkipViewportDraw;
  const Row rows[] = {
      {"plain", kPlottable, false, false, V, 0x0, true},
      {"frozen", kPlottable | 0x40000, false, false, V, 0x2, false},
      {"frozen drawn by request", kPlottable | 0x40000, false, false,
       V | KvGiBaseVectorizer::kDrawLayerFrozen, 0x2, true},
      {"off", kPlottable | 0x80000, false, false, V, 0x1, false},
      {"off drawn by request", kPlottable | 0x80000, false, false,
       V | KvGiBaseVectorizer::kDrawLayerOff, 0x1, true},
      {"off and frozen", kPlottable | 0xC0000, false, false, V | KvGiBaseVectorizer::kDrawLayerOff,
       0x3, false},
      {"not plottable on screen", 0x0, false, false, V, 0x0, true},
      {"not plottable when plotting", 0x0, true, false, V, 0x2, false},
      {"not plottable when plotting drawn by request", 0x0, true, false,
       V | KvGiBaseVectorizer::kDrawLayerFrozen, 0x2, true},
      {"not plottable when plotting as off", 0x0, true, true, V, 0x1, false},
      {"plottable when plotting", kPlottable, true, true, V, 0x0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FlagLayer layer(0x40, r.layerFlags, 25, 0xC3000002);
    LayerContext context;
    context.layers[idOf(0x40)] = &layer;
    context.plot = r.plot;
    AsOffVectorizer v;
    v.asOff = r.asOff;
    v.bindContext(&context);
    v.setVectorizerFlags(r.vectorizerFlags);
    v.beginDrawing();
    v.traitsFace().assignLayer(idOf(0x40));
    EXPECT_EQ(v.effectiveTraits().layerStateFlags, r.state);
    EXPECT_EQ(v.shouldDraw(), r.draws);
    v.endDrawing();
  }
}

// By-layer lineweight -1 read from the layer becomes -3 and so the context's default; a layer
// that does not open gives the default record: foreground, the default lineweight, drawn.
TEST_F(LayerStateTest, ByLayerValuesResolveAgainstTheLayerOrTheDefaultRecord) {
  struct Row {
    const char* name;
    uintptr_t layer;
    int32_t layerLineWeight;
    uint32_t colour;
    int32_t lineWeight;
  };
  const Row rows[] = {
      {"layer of its own lineweight", 0x40, 35, 0xC3000002, 35},
      {"layer of lineweight by layer", 0x40, -1, 0xC3000002, 9},
      {"layer of the default lineweight", 0x40, -3, 0xC3000002, 9},
      {"layer that does not open", 0x99, 35, 0xC3000007, 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FlagLayer layer(0x40, 0x100000, r.layerLineWeight, 0xC3000002);
    LayerContext context;
    context.layers[idOf(0x40)] = &layer;
    KvGiBaseVectorizer v;
    v.bindContext(&context);
    v.beginDrawing();
    v.traitsFace().assignLayer(idOf(r.layer));
    v.traitsFace().assignColorIndex(256);
    v.traitsFace().assignLineWeight(-1);
    const KvGiSubEntityTraitsData& e = v.effectiveTraits();
    EXPECT_EQ(e.trueColor.color(), r.colour);
    EXPECT_EQ(e.lineWeight, r.lineWeight);
    EXPECT_EQ(e.layerStateFlags, 0);
    v.endDrawing();
  }
}

// A drawable on layer 0 inside a reference that hands its traits on takes the reference's
// layer; on another layer it keeps its own.
TEST_F(LayerStateTest, DrawablesOnLayerZeroTakeTheLayerOfTheirReference) {
  FlagLayer zero(0x10, 0x100000 | 0x20000, 0, 0xC3000001);
  FlagLayer outer(0x20, 0x100000, 0, 0xC3000003);
  FlagLayer own(0x30, 0x100000, 0, 0xC3000004);
  LayerContext context;
  context.layers[idOf(0x10)] = &zero;
  context.layers[idOf(0x20)] = &outer;
  context.layers[idOf(0x30)] = &own;
  for (const uintptr_t innerLayer : {uintptr_t(0x10), uintptr_t(0x30)}) {
    SCOPED_TRACE(innerLayer);
    KvGiBaseVectorizer v;
    v.bindContext(&context);
    KvGiObjectId seenLayer = nullptr;
    uint32_t seenColour = 0;
    Drawable inner;
    inner.traits = [innerLayer](KvGiSubEntityTraits& t) {
      t.assignLayer(idOf(innerLayer));
      t.assignColorIndex(256);
      return 0u;
    };
    inner.draw = [&](KvGiWorldDraw&) {
      seenLayer = v.effectiveTraits().layer;
      seenColour = v.effectiveTraits().trueColor.color();
    };
    Drawable reference;
    reference.traits = [](KvGiSubEntityTraits& t) {
      t.assignLayer(idOf(0x20));
      return 0x4u;
    };
    reference.draw = [&inner](KvGiWorldDraw& w) { w.worldGeometry().drawNested(&inner); };
    v.beginDrawing();
    v.drawNested(&reference);
    v.endDrawing();
    if (innerLayer == 0x10) {
      EXPECT_EQ(seenLayer, idOf(0x20));
      EXPECT_EQ(seenColour, 0xC3000003u);
    } else {
      EXPECT_EQ(seenLayer, idOf(0x30));
      EXPECT_EQ(seenColour, 0xC3000004u);
    }
  }
}

// Whatever a nested drawable does to them, the marker, the draw flags, the lock flags and the
// sectionable bit are what they were once it returns.
TEST_F(LayerStateTest, ANestedDrawingSetsBackMarkerDrawLockAndSectionable) {
  KvGiBaseVectorizer v;
  v.beginDrawing();
  KvGiSubEntityTraits& t = v.traitsFace();
  t.assignSelectionMarker(5);
  t.assignDrawFlags(0x4);
  t.assignLockFlags(0x2);
  t.assignSectionable(true);
  Drawable inner;
  inner.traits = [](KvGiSubEntityTraits& s) {
    s.assignSelectionMarker(77);
    s.assignDrawFlags(0x1);
    s.assignLockFlags(0x1);
    s.assignSectionable(false);
    return 0u;
  };
  v.drawNested(&inner);
  EXPECT_EQ(v.selectionMarker(), 5);
  EXPECT_EQ(v.traitsBeingSet().drawFlags & 0xA5u, 0x4u & 0xA5u);
  EXPECT_EQ(v.traitsBeingSet().drawFlags & 0x1u, 0u);
  EXPECT_EQ(v.traitsBeingSet().lockFlags & 0x5Fu, 0x2u);
  EXPECT_TRUE(t.getSectionable());
  v.endDrawing();
}

// Between drawables the traits being set lose what belongs to one drawable only: selection bits
// but the sectionable one, the draw flags outside 0x302f00a5 (once one of 0xcfd0ff5a is set,
// 0x100000 among them),
// the lock flags outside 0x5f, a fill type other than 2, the line style modifiers and the plot
// style id; each change raises its bit.
TEST_F(LayerStateTest, PreparingTheNextDrawableClearsWhatBelongedToTheLast) {
  class Pending : public KvGiBaseVectorizer {
   public:
    uint32_t pending() const { return changed_; }
    void settle() { changed_ = 0; }
  } v;
  v.beginDrawing();
  KvGiSubEntityTraits& t = v.traitsFace();
  KvGiDgLinetypeModifiers modifiers;
  modifiers.flags = 0x1;
  t.assignSelectionGeom(true);
  t.assignSelectionFlags(5);
  t.assignSectionable(true);
  t.assignDrawFlags(0x1 | 0x2 | 0x100000);
  t.assignLockFlags(0x80 | 0x3);
  t.assignFillType(1);
  t.assignLineStyleModifiers(&modifiers);
  t.assignPlotStyle(1, idOf(0x77));
  v.settle();
  EXPECT_EQ(v.prepareDrawableTraits(nullptr), 0u);
  const KvGiSubEntityTraitsData& d = v.traitsBeingSet();
  EXPECT_EQ(d.selectionWord, 0x200);
  EXPECT_EQ(d.drawFlags, 0x1u);
  EXPECT_EQ(d.lockFlags, 0x3u);
  EXPECT_EQ(d.fillType, 2);
  EXPECT_EQ(d.lineStyleModifiers, nullptr);
  EXPECT_EQ(d.plotStyleId, nullptr);
  EXPECT_EQ(d.plotStyleNameType, 1);
  EXPECT_EQ(v.pending() & (0x2000u | 0x10000u | 0x1000u | 0x200000u | 0x8u | 0x40000u | 0x80u),
            0x2000u | 0x10000u | 0x1000u | 0x200000u | 0x8u | 0x40000u | 0x80u);
  // With nothing to clear, nothing is raised.
  v.settle();
  v.prepareDrawableTraits(nullptr);
  EXPECT_EQ(v.pending() & 0x7FFFFFu, 0u);
  v.endDrawing();
}

// A boundary that clips everything makes what follows vanish until its pop, a second one inside
// it changes nothing; with clip-state draw flag 0x40000 the push adds 0x80000, and with 0x20000
// the pop that shows geometry again takes both away.
TEST_F(LayerStateTest, ClipBoundariesThatClipEverythingAndTheClipStateFlags) {
  KvGiBaseVectorizer v;
  kvgi_pipeline_test::Sink sink;
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  KvGiWorldGeometry& g = v.worldGeometry();
  v.traitsFace().assignDrawFlags(0x40000 | 0x20000);
  KvGiClipBoundary nothing;
  nothing.points.pushBack(KvGePoint2d(0, 0));
  nothing.points.pushBack(KvGePoint2d(0, 0));
  const KvGePoint3d line[2] = {{0, 0, 0}, {1, 1, 0}};
  g.pushClipRegion(&nothing);
  EXPECT_EQ(v.traitsBeingSet().drawFlags & 0xC0000u, 0xC0000u);
  g.emitPolyline(2, line, nullptr, -1);
  g.pushClipRegion(&nothing);
  g.emitPolyline(2, line, nullptr, -1);
  g.popClipRegion();
  g.emitPolyline(2, line, nullptr, -1);
  EXPECT_TRUE(sink.out.empty());
  EXPECT_EQ(v.traitsBeingSet().drawFlags & 0xC0000u, 0xC0000u);
  g.popClipRegion();
  EXPECT_EQ(v.traitsBeingSet().drawFlags & 0xC0000u, 0u);
  g.emitPolyline(2, line, nullptr, -1);
  EXPECT_EQ(sink.out.size(), 1u);
  v.endDrawing();
}

// Which drawables are drawn, by their attribute flags, the vectorizer flags and the layer state.
TEST_F(LayerStateTest, DrawableVisibilityTable) {
  class StateVectorizer : public KvGiBaseVectorizer {
   public:
    void resolveTraits(const KvGiSubEntityTraitsData* b, KvGiSubEntityTraitsData& r) override {
      KvGiBaseVectorizer::resolveTraits(b, r);
      r.layerStateFlags = state;
    }
    uint16_t state = 0;
  };
  struct Row {
    uint32_t attributes, vectorizerFlags;
    uint16_t state;
    bool visible;
  };
  const Row rows[] = {
      {0x10, 0x0, 0x0, false}, {0x10, 0x2, 0x0, true},  {0x0, 0x0, 0x2, false},
      {0x0, 0x8, 0x2, true},   {0x0, 0x4, 0x1, true},   {0x0, 0x0, 0x1, false},
      {0x2, 0x0, 0x1, true},   {0x4, 0x0, 0x1, true},   {0x85, 0x0, 0x1, true},
      {0x85, 0x20, 0x1, false}, {0x87, 0x20, 0x1, true}, {0x4, 0x20, 0x1, true},
      {0x0, 0x0, 0x0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.attributes << " " << r.vectorizerFlags
                                    << " " << r.state);
    StateVectorizer v;
    v.state = r.state;
    v.beginDrawing();
    v.setVectorizerFlags(r.vectorizerFlags);
    EXPECT_EQ(v.isDrawableVisible(r.attributes), r.visible);
    v.endDrawing();
  }
}

// A reference of attribute flag 0x2000 takes every by-layer trait from the layer while the
// context overrides references (flag 0x80), for its own drawing and what it nests; the flag is
// clear again once the outermost such reference is done.
TEST_F(LayerStateTest, ReferencesFollowTheXrefOverrideWhileTheyAreDrawn) {
  struct Overriding : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    bool xrefOverride() const override { return on; }
    bool on = true;
  } context;
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    context.on = on;
    KvGiBaseVectorizer v;
    v.bindContext(&context);
    std::vector<bool> seen;
    Drawable inner;
    inner.draw = [&](KvGiWorldDraw&) {
      seen.push_back((v.vectorizerFlags() & KvGiBaseVectorizer::kLayerTraitsOverride) != 0);
    };
    Drawable reference;
    reference.traits = [](KvGiSubEntityTraits&) { return 0x2000u; };
    reference.draw = [&](KvGiWorldDraw& w) {
      seen.push_back((v.vectorizerFlags() & KvGiBaseVectorizer::kLayerTraitsOverride) != 0);
      w.worldGeometry().drawNested(&inner);
    };
    v.beginDrawing();
    v.drawNested(&reference);
    EXPECT_EQ(seen, (std::vector<bool>{on, on}));
    EXPECT_EQ(v.vectorizerFlags() & KvGiBaseVectorizer::kLayerTraitsOverride, 0u);
    v.endDrawing();
  }
}

}  // namespace
}  // namespace kvgilayerstatetest
