// A viewport's shade plot handed to a graphics-system view that draws for a plot: which render
// mode, visual style and plot styles the view receives, and the plot transparency switch under
// the host's override. The view is a recording fake of the receiver. Visual styles of another
// drawing are carried over by name.
#include <optional>
#include <string>

#include "KvAbstractViewPE.h"
#include "KvAbstractViewPeForGsView.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbLayout.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbVisualStyle.h"
#include "KvGiContext.h"
#include "KvGsViewPlotShading.h"
#include "KvGsViewRenderSettings.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvTestSupport.h"

namespace kvdbshadeplottoviewtest {

namespace {

class PlottingContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  bool isPlotOutput() const override { return plotting; }
  bool plotting = true;
};

// Records what it is given; offers its own plot wireframe and hidden-line styles only when told.
class RecordingPlotView : public KvGsViewWrapperMinimalImpl,
                          public KvGsViewRenderSettings,
                          public KvGsViewPlotShading {
 public:
  RecordingPlotView() : KvGsViewWrapperMinimalImpl(nullptr) {}
  void assignVisualStyle(KvDbStub* id) override { visualStyle_ = id; }
  KvDbStub* visualStyle() const override { return visualStyle_; }
  void assignBackground(KvDbStub* id) override { background_ = id; }
  KvDbStub* background() const override { return background_; }
  void enableDefaultLighting(bool, int32_t) override {}
  bool isDefaultLightingOn() const override { return true; }
  int32_t defaultLightingType() const override { return 1; }
  bool viewExtents(KvGeExtents3d&) const override { return false; }

  void setPlotTransparency(bool on) override { transparency = on; }
  bool supportsPlotWireframe() const override { return offersWireframe; }
  void setPlotWireframe(bool on) override { plotWireframe = on; }
  bool supportsPlotHidden() const override { return offersHidden; }
  void setPlotHidden(bool on) override { plotHidden = on; }

  bool offersWireframe = false;
  bool offersHidden = false;
  std::optional<bool> transparency;
  std::optional<bool> plotWireframe;
  std::optional<bool> plotHidden;

 private:
  KvDbStub* visualStyle_ = nullptr;
  KvDbStub* background_ = nullptr;
};

// A view that plots but has no plot styles of its own.
class PlainPlotView : public KvGsViewWrapperMinimalImpl {
 public:
  PlainPlotView() : KvGsViewWrapperMinimalImpl(nullptr) {}
};

constexpr int32_t kStartMode = 3;

class KvDbShadePlotToViewTest : public KvDbLayoutEntitiesTest {
 protected:
  void SetUp() override {
    KvDbLayoutEntitiesTest::SetUp();
    kvdbAttachAbstractViewForGsView(true);
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    // The layout's first viewport plots through the layout; the second by its own settings.
    for (int i = 0; i < 2; ++i) {
      const KvDbViewportPtr viewport = KvDbViewport::createInstance();
      viewport->viewportImpl()->width = 10;
      viewport->viewportImpl()->height = 10;
      viewport->viewportImpl()->renderMode = 6;
      (i == 0 ? first : floating) = owner->addEntity(viewport.get());
    }
    for (const KvChar* name : {u"Wireframe", u"Hidden", u"Gouraud"})
      styleNamed(name);
    view = KvRxObjectImpl<RecordingPlotView>::createObject();
    view->assignUserContext(&context);
    view->assignMode(kStartMode);
  }
  void TearDown() override {
    view = nullptr;
    kvdbAttachAbstractViewForGsView(false);
    KvDbLayoutEntitiesTest::TearDown();
  }
  // The entry of the visual style dictionary, made with the type when it is missing.
  KvDbObjectId styleNamed(const KvChar* name, int32_t type = 0) {
    const auto dictionary = KvDbDictionary::cast(
        database->visualStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    if (const KvDbObjectId id = dictionary->idFor(KvString(name)); !id.isNull()) return id;
    const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
    style->setType(type);
    return dictionary->store(KvString(name), style.get());
  }
  // Sets the floating viewport's shade plot and applies it to the view.
  bool applyFloating(int32_t mode, KvDbObjectId id, bool hidden) {
    {
      const KvDbViewportPtr vp =
          KvDbViewport::cast(floating.openOrThrow(KvDb::openForWriting).get());
      vp->putShadePlot(int16_t(mode), id);
      if (hidden) vp->enableHiddenLinePlot();
    }
    const KvDbObjectPtr vp = floating.openOrThrow();
    return KvDbAbstractViewportData::cast(vp.get())->applyShadePlotToView(view.get(), vp.get());
  }
  void setLayoutTransparency(bool on) {
    const KvDbObjectId layoutId = KvDbViewport::cast(floating.openOrThrow().get())->layoutId();
    KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForWriting).get())->putPlotTransparency(on);
  }

  PlottingContext context;
  KvSmartPtr<RecordingPlotView> view;
  KvDbObjectId first;
  KvDbObjectId floating;
};

}  // namespace

TEST_F(KvDbShadePlotToViewTest, EachShadePlotModeGivesTheViewItsRenderModeAndVisualStyle) {
  const KvDbObjectId flatEdges = styleNamed(u"PlotFlatEdges", 1);
  const struct Case {
    int32_t mode;
    bool hidden, offersWireframe, offersHidden;
    bool applied;
    int32_t renderMode;
    const KvChar* style;  // null: the view keeps the style it had
    bool plotWireframe, plotHidden;
  } cases[] = {
      // As displayed: the view keeps its own settings.
      {0, false, false, false, false, kStartMode, nullptr, false, false},
      {1, false, false, false, true, 1, u"Wireframe", false, false},
      // A view with its own plot wireframe keeps its render mode.
      {1, false, true, false, true, kStartMode, u"Wireframe", true, false},
      {2, false, false, false, true, 2, u"Hidden", false, false},
      {2, false, false, true, true, kStartMode, u"Hidden", false, true},
      // The plot style of one kind is no use for the other.
      {2, false, true, false, true, 2, u"Hidden", false, false},
      {3, false, false, false, true, 4, u"Gouraud", false, false},
      {5, false, false, false, true, 4, u"Gouraud", false, false},
      // The hidden-line plot switch wins over the mode.
      {0, true, false, false, true, 2, u"Hidden", false, false},
      {3, true, false, false, true, 2, u"Hidden", false, false},
      // Beyond the known modes: applied, nothing set.
      {7, false, false, false, true, kStartMode, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.hidden ? " hidden" : "") +
                 (c.offersWireframe ? " own wireframe" : "") +
                 (c.offersHidden ? " own hidden" : ""));
    view->assignMode(kStartMode);
    view->assignVisualStyle(flatEdges.stub());
    view->offersWireframe = c.offersWireframe;
    view->offersHidden = c.offersHidden;
    view->plotWireframe.reset();
    view->plotHidden.reset();
    EXPECT_EQ(applyFloating(c.mode, KvDbObjectId(), c.hidden), c.applied);
    EXPECT_EQ(view->mode(), c.renderMode);
    EXPECT_EQ(view->visualStyle(), c.style ? styleNamed(c.style).stub() : flatEdges.stub());
    EXPECT_EQ(view->plotWireframe.value_or(false), c.plotWireframe);
    EXPECT_EQ(view->plotHidden.value_or(false), c.plotHidden);
  }
}

TEST_F(KvDbShadePlotToViewTest, VisualStyleModePlotsWithTheStylesOwnRenderMode) {
  // Flat 3, FlatWithEdges 5, Gouraud 4, 2dWireframe 0, Wireframe 1, Hidden 2, the rest 6.
  const struct {
    int32_t type, renderMode;
  } cases[] = {
      {0, 3}, {1, 5}, {2, 4}, {4, 0}, {5, 1}, {6, 2}, {3, 6}, {7, 6}, {8, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    const std::u16string name = u"PlotStyle" + std::u16string(1, char16_t(u'A' + c.type));
    const KvDbObjectId style = styleNamed(name.c_str(), c.type);
    EXPECT_EQ(kvdbRenderModeOfVisualStyle(style), c.renderMode);
    view->assignMode(kStartMode);
    EXPECT_TRUE(applyFloating(4, style, false));
    EXPECT_EQ(view->mode(), c.renderMode);
    EXPECT_EQ(view->visualStyle(), style.stub());
  }
  // No style, or an object that is none, plots as 2D wireframe.
  EXPECT_EQ(kvdbRenderModeOfVisualStyle(KvDbObjectId()), 0);
  EXPECT_EQ(kvdbRenderModeOfVisualStyle(floating), 0);
}

TEST_F(KvDbShadePlotToViewTest, PlotTransparencyFollowsTheHostOverrideAndTheLayout) {
  const struct {
    int16_t override;
    bool layout, expected;
  } cases[] = {
      {0, false, false}, {0, true, false}, {1, false, false},
      {1, true, true},   {2, false, true}, {2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("override " + std::to_string(c.override) + (c.layout ? " layout on" : ""));
    host.assignPLOTTRANSPARENCYOVERRIDE(c.override);
    setLayoutTransparency(c.layout);
    view->transparency.reset();
    // Set even when the shade plot then leaves the view as displayed.
    EXPECT_FALSE(applyFloating(0, KvDbObjectId(), false));
    ASSERT_TRUE(view->transparency.has_value());
    EXPECT_EQ(*view->transparency, c.expected);
  }
}

TEST_F(KvDbShadePlotToViewTest, NothingIsAppliedUnlessAViewDrawsForAPlotOfAGoverningObject) {
  const KvDbObjectPtr vp = floating.openOrThrow();
  const KvDbAbstractViewportDataPtr data = KvDbAbstractViewportData::cast(vp.get());
  {
    const KvDbViewportPtr writable =
        KvDbViewport::cast(floating.openOrThrow(KvDb::openForWriting).get());
    writable->putShadePlot(1, KvDbObjectId());
  }
  // A database object is no graphics-system view.
  EXPECT_FALSE(data->applyShadePlotToView(first.openOrThrow().get(), vp.get()));
  // A view that does not draw for a plot.
  context.plotting = false;
  EXPECT_FALSE(data->applyShadePlotToView(view.get(), vp.get()));
  EXPECT_FALSE(view->transparency.has_value());
  EXPECT_EQ(view->mode(), kStartMode);
  context.plotting = true;
  // A viewport in no block has no object that governs its plotting.
  const KvDbViewportPtr loose = KvDbViewport::createInstance();
  EXPECT_FALSE(data->applyShadePlotToView(view.get(), loose.get()));
  EXPECT_EQ(view->mode(), kStartMode);
  // A plain plotting view takes the render mode instead of plot styles, and no transparency.
  const KvSmartPtr<PlainPlotView> plain = KvRxObjectImpl<PlainPlotView>::createObject();
  plain->assignUserContext(&context);
  plain->assignMode(kStartMode);
  EXPECT_TRUE(data->applyShadePlotToView(plain.get(), vp.get()));
  EXPECT_EQ(plain->mode(), 1);
}

TEST_F(KvDbShadePlotToViewTest, FirstViewportPlotsByItsLayoutsShadePlot) {
  // A paper layout's shade plot reads as wireframe whatever it stores, so the view takes the
  // wireframe rather than the viewport's own hidden-line setting.
  {
    const KvDbViewportPtr vp = KvDbViewport::cast(first.openOrThrow(KvDb::openForWriting).get());
    vp->putShadePlot(2, KvDbObjectId());
  }
  const KvDbObjectPtr vp = first.openOrThrow();
  EXPECT_TRUE(KvDbAbstractViewportData::cast(vp.get())->applyShadePlotToView(view.get(), vp.get()));
  EXPECT_EQ(view->mode(), 1);
  EXPECT_EQ(view->visualStyle(), styleNamed(u"Wireframe").stub());
}

TEST_F(KvDbShadePlotToViewTest, ViewCopyLeavesTheRenderModeToAnAppliedShadePlot) {
  // Copying the viewport's view into a plotting view: the shade plot decides the render mode,
  // so the viewport's own render mode 6 does not reach the view.
  const struct { int32_t shadePlot, expectedMode; } cases[] = {{1, 1}, {3, 4}, {0, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE("shade plot " + std::to_string(c.shadePlot));
    {
      const KvDbViewportPtr vp =
          KvDbViewport::cast(floating.openOrThrow(KvDb::openForWriting).get());
      vp->putShadePlot(int16_t(c.shadePlot), KvDbObjectId());
    }
    view->assignMode(kStartMode);
    const KvDbObjectPtr vp = floating.openOrThrow();
    KvAbstractViewPE::cast(view.get())->putViewFrom(view.get(), vp.get());
    EXPECT_EQ(view->mode(), c.expectedMode);
  }
}

TEST_F(KvDbShadePlotToViewTest, VisualStylesOfAnotherDrawingAreFoundByTheirName) {
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  other->databaseImpl()->hostServices_ = &host;
  other->createDefaultObjects(0);
  const auto storeIn = [](KvDbDatabase* db, const KvChar* name, KvDbObject* object) {
    const auto dictionary = KvDbDictionary::cast(
        db->visualStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    return dictionary->store(KvString(name), object);
  };
  const KvDbObjectId ownShared = styleNamed(u"SharedLook", 2);
  const KvDbObjectId otherShared =
      storeIn(other.get(), u"SharedLook", KvDbVisualStyle::createInstance().get());
  const KvDbObjectId otherOnly =
      storeIn(other.get(), u"OnlyThere", KvDbVisualStyle::createInstance().get());
  // Something under a style's name that is no visual style.
  const KvDbObjectId otherNoStyle =
      storeIn(other.get(), u"NoStyle", KvDbDictionary::createInstance().get());
  styleNamed(u"NoStyle", 0);
  const struct {
    const char* name;
    KvDbObjectId given, expected;
  } cases[] = {
      {"own drawing's style", ownShared, ownShared},
      {"same name here", otherShared, ownShared},
      {"no such name here", otherOnly, KvDbObjectId()},
      {"no visual style", otherNoStyle, KvDbObjectId()},
      {"null", KvDbObjectId(), KvDbObjectId()},
  };
  const KvDbObjectPtr vp = floating.openOrThrow();
  const KvDbAbstractViewportDataPtr data = KvDbAbstractViewportData::cast(vp.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(data->translateVisualStyleId(vp.get(), c.given), c.expected);
  }
}

}  // namespace kvdbshadeplottoviewtest
