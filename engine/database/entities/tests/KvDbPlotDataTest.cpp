// The plot data protocol on viewports and on layouts: scales through the viewport's own codes,
// shade plots and the hidden-line bit, and what a copy between the two carries.
#include <functional>
#include <string>

#include "KvDbAbstractPlotData.h"
#include "KvDbAbstractPlotDataForDbViewport.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbPlotSettings.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbVisualStyle.h"
#include "KvError.h"
#include "KvGiVisualStyleImpl.h"
#include "KvTestSupport.h"

namespace kvdbplotdatatest {

namespace {

const KvDbAbstractPlotData* plotDataOf(const KvRxObject* object) {
  return dynamic_cast<const KvDbAbstractPlotData*>(
      object->extensionFor(KvDbAbstractPlotData::staticClass()));
}

class PlotData : public KvDbLayoutEntitiesTest {
 protected:
  static KvDbViewportPtr viewport(double height, double viewHeight) {
    const KvDbViewportPtr v = KvDbViewport::createInstance();
    v->putHeight(height);
    v->putViewHeight(viewHeight);
    return v;
  }
  // A viewport of the paper layout, behind the layout's first one so that it plots by its own
  // settings and keeps its paper shape.
  KvDbObjectId residentViewport(double width, double height) {
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    if (!firstOfLayout_) {
      const KvDbViewportPtr first = KvDbViewport::createInstance();
      first->viewportImpl()->width = 10;
      first->viewportImpl()->height = 10;
      owner->addEntity(first.get());
      firstOfLayout_ = true;
    }
    const KvDbViewportPtr v = KvDbViewport::createInstance();
    v->viewportImpl()->width = width;
    v->viewportImpl()->height = height;
    return owner->addEntity(v.get());
  }
  KvDbObjectId addModelBox(const KvGeExtents3d& box) {
    const auto owner =
        KvDbBlockTableRecord::query(modelBlock().openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(KvSmartPtr<BoxEntity>(new BoxEntity(box), kvAdopt).get());
  }
  KvDbObjectId visualStyle(const KvChar* name, int32_t type) {
    const auto dictionary = KvDbDictionary::cast(
        database->visualStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
    style->setType(type);
    return dictionary->store(KvString(name), style.get());
  }

 private:
  bool firstOfLayout_ = false;
};

TEST_F(PlotData, EachKindAnswersWithItsOwnImplementationOfNamedClasses) {
  const struct {
    KvRxClass* cls;
    const char* name;
    KvRxClass* parent;
  } classes[] = {
      {KvDbAbstractPlotData::staticClass(), "KvDbAbstractPlotData", KvRxObject::staticClass()},
      {KvDbAbstractPlotDataForDbPlotSettings::staticClass(),
       "KvDbAbstractPlotDataForDbPlotSettings", KvDbAbstractPlotData::staticClass()},
      {KvDbAbstractPlotDataForDbViewport::staticClass(), "KvDbAbstractPlotDataForDbViewport",
       KvDbAbstractPlotData::staticClass()},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.cls, nullptr);
    EXPECT_STREQ(c.cls->className().toAnsi(), c.name);
    EXPECT_EQ(c.cls->parentClass(), c.parent);
  }
  const KvDbViewportPtr v = viewport(1, 1);
  const KvRxObjectPtr settings = KvDbPlotSettings::createInstance();
  const KvDbObjectPtr layout = layoutNamed(u"Model").openOrThrow();
  const KvDbObjectPtr entity = addEntity(modelBlock()).openOrThrow();
  const struct {
    const char* name;
    const KvRxObject* object;
    KvRxClass* answer;
  } kinds[] = {
      {"viewport", v.get(), KvDbAbstractPlotDataForDbViewport::staticClass()},
      {"plot settings", settings.get(), KvDbAbstractPlotDataForDbPlotSettings::staticClass()},
      {"layout", layout.get(), KvDbAbstractPlotDataForDbPlotSettings::staticClass()},
      {"other entity", entity.get(), nullptr},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const KvDbAbstractPlotData* data = plotDataOf(k.object);
    if (!k.answer) {
      EXPECT_EQ(data, nullptr);
      continue;
    }
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->dynamicClass(), k.answer);
  }
  // The viewport's implementation refuses a layout.
  EXPECT_THROW(plotDataOf(v.get())->fetchUseStandardScale(layout.get()), KvError_NotThatKindOfClass);
}

TEST_F(PlotData, AViewportReportsItsScaleInThePlotSettingsNumbering) {
  const struct {
    double height, viewHeight;
    bool standard;
    int32_t type;
    double custom;
  } kCases[] = {
      {2, 200, true, 27, 0.01},
      {2, 300, false, 16, 1.0 / 150},
      {1, 1, true, 16, 1.0},
      {1, 0.5, true, 28, 2.0},
      {1, 48, true, 8, 1.0 / 48},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.viewHeight);
    const KvDbViewportPtr v = viewport(c.height, c.viewHeight);
    const KvDbAbstractPlotData* data = plotDataOf(v.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->fetchUseStandardScale(v.get()), c.standard);
    EXPECT_EQ(data->fetchStandardScaleType(v.get()), c.type);
    EXPECT_NEAR(data->fetchCustomScale(v.get()), c.custom, 1e-12);
    EXPECT_TRUE(data->fetchModelType(v.get()));
  }
}

// Setting a type sets the view height; factors two types share read back as the metric one.
TEST_F(PlotData, ATypeSetOnAViewportReadsBackByItsFactor) {
  const struct {
    int32_t type;
    double viewHeight;
    int32_t readBack;
  } kCases[] = {
      {12, 12, 12}, {13, 4, 18}, {11, 16, 22}, {34, 8, 20},
      {15, 1, 16},  {27, 100, 27}, {99, 1, 16}, {33, 0.001, 16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    const KvDbViewportPtr v = viewport(1, 7);
    const KvDbAbstractPlotData* data = plotDataOf(v.get());
    data->putStandardScaleType(v.get(), c.type);
    EXPECT_NEAR(v->fetchViewHeight(), c.viewHeight, 1e-12);
    EXPECT_EQ(data->fetchStandardScaleType(v.get()), c.readBack);
  }
}

// Every standard type but scaled-to-fit and 1000:1, by its factor (paper units per drawing
// unit); the types whose factor a metric type shares read back as that one.
TEST_F(PlotData, EveryStandardTypeGivesTheViewportItsFactor) {
  const struct {
    int32_t type;
    double factor;
    int32_t readBack;
  } kTypes[] = {
      {1, 1.0 / 1536, 1}, {2, 1.0 / 768, 2},  {3, 1.0 / 384, 3},   {4, 1.0 / 192, 4},
      {5, 1.0 / 128, 5},  {6, 1.0 / 96, 6},   {7, 1.0 / 64, 7},    {8, 1.0 / 48, 8},
      {9, 1.0 / 32, 9},   {10, 1.0 / 24, 10}, {11, 1.0 / 16, 22},  {12, 1.0 / 12, 12},
      {13, 1.0 / 4, 18},  {14, 1.0 / 2, 17},  {15, 1, 16},         {16, 1, 16},
      {17, 1.0 / 2, 17},  {18, 1.0 / 4, 18},  {19, 1.0 / 5, 19},   {20, 1.0 / 8, 20},
      {21, 1.0 / 10, 21}, {22, 1.0 / 16, 22}, {23, 1.0 / 20, 23},  {24, 1.0 / 30, 24},
      {25, 1.0 / 40, 25}, {26, 1.0 / 50, 26}, {27, 1.0 / 100, 27}, {28, 2, 28},
      {29, 4, 29},        {30, 8, 30},        {31, 10, 31},        {32, 100, 32},
      {34, 1.0 / 8, 20},
  };
  for (const auto& c : kTypes) {
    SCOPED_TRACE(c.type);
    const KvDbViewportPtr v = viewport(1, 7);
    const KvDbAbstractPlotData* data = plotDataOf(v.get());
    data->putStandardScaleType(v.get(), c.type);
    EXPECT_NEAR(v->fetchViewHeight(), 1 / c.factor, 1e-9);
    EXPECT_TRUE(data->fetchUseStandardScale(v.get()));
    EXPECT_EQ(data->fetchStandardScaleType(v.get()), c.readBack);
    EXPECT_NEAR(data->fetchCustomScale(v.get()), c.factor, 1e-12);
  }
}

TEST_F(PlotData, AHiddenShadePlotSetsTheViewportsHiddenLineBit) {
  const KvDbViewportPtr v = viewport(1, 1);
  const KvDbAbstractPlotData* data = plotDataOf(v.get());
  data->putShadePlot(v.get(), KvDbViewport::kHidden, KvDbObjectId());
  EXPECT_TRUE(data->fetchPlotHidden(v.get()));
  EXPECT_EQ(data->fetchShadePlotMode(v.get()), 2);
  data->putShadePlot(v.get(), 4, KvDbObjectId());
  EXPECT_FALSE(data->fetchPlotHidden(v.get()));
  // Without a layout the transparency switch reads false and cannot be set.
  data->putPlotTransparency(v.get(), true);
  EXPECT_FALSE(data->fetchPlotTransparency(v.get()));
  EXPECT_THROW(data->fetchCustomScale(database.get()), KvError);
}

TEST_F(PlotData, LayoutsReadTheirSettingsAndIgnoreScaleSetters) {
  const KvDbLayoutPtr paper = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  const KvDbLayoutPtr model = openLayout(layoutNamed(u"Model"), KvDb::openForWriting);
  const KvDbAbstractPlotData* data = plotDataOf(paper.get());
  ASSERT_NE(data, nullptr);
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(paper.get());
  p->shadePlotMode = KvDbPlotSettings::kHidden;
  p->setFlag(KvDbPlotLayoutFlags::kHiddenLinesRemoved, true);
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, false);
  p->customScaleNumerator = 1;
  p->customScaleDenominator = 4;
  EXPECT_EQ(data->fetchShadePlotMode(paper.get()), 1);
  EXPECT_TRUE(data->fetchPlotHidden(paper.get()));
  EXPECT_EQ(data->fetchCustomScale(paper.get()), 0.25);
  KvDbPlotSettingsImpl::of(model.get())->setFlag(KvDbPlotLayoutFlags::kHiddenLinesRemoved, true);
  EXPECT_FALSE(data->fetchPlotHidden(model.get()));
  EXPECT_TRUE(data->fetchModelType(model.get()));

  // A copy from a viewport with a custom scale leaves the layout's scale alone but carries the
  // style sheet setter's silence, the shade plot and the switches.
  const KvDbViewportPtr v = viewport(2, 300);
  v->putShadePlot(KvDbViewport::kWireframe, KvDbObjectId());
  data->putPlotDataFrom(paper.get(), v.get());
  EXPECT_EQ(p->customScaleDenominator, 4);
  EXPECT_EQ(p->shadePlotMode, KvDbPlotSettings::kWireframe);
  EXPECT_FALSE(p->hasFlag(KvDbPlotLayoutFlags::kHiddenLinesRemoved));
  EXPECT_THROW(data->putShadePlotMode(paper.get(), 4), KvError);

  data->putPlotTransparency(paper.get(), true);
  EXPECT_TRUE(data->fetchPlotTransparency(paper.get()));
  EXPECT_TRUE(paper->fetchPlotTransparency());
  data->putPlotTransparency(paper.get(), false);
  EXPECT_FALSE(paper->fetchPlotTransparency());

  // And from a layout that uses a standard scale into a viewport: the type.
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  p->standardScaleType = 21;
  const KvDbViewportPtr target = viewport(1, 1);
  plotDataOf(target.get())->putPlotDataFrom(target.get(), paper.get());
  EXPECT_NEAR(target->fetchViewHeight(), 10, 1e-12);
}

// The viewport's setters take no write-upgrade: a viewport open for read refuses each of them and
// keeps its values; a refused custom scale changes nothing either.
TEST_F(PlotData, ViewportSettersNeedTheViewportOpenForWrite) {
  const KvDbObjectId id = residentViewport(10, 10);
  {
    const KvDbObjectPtr writable = id.openOrThrow(KvDb::openForWriting);
    KvDbViewport::cast(writable.get())->putViewHeight(5.0);
  }
  using Put = std::function<void(const KvDbAbstractPlotData*, KvRxObject*)>;
  const struct {
    const char* name;
    Put put;
  } kSetters[] = {
      {"custom scale", [](auto d, auto o) { d->putCustomScale(o, 2.0); }},
      {"standard type", [](auto d, auto o) { d->putStandardScaleType(o, 17); }},
      {"style sheet", [](auto d, auto o) { d->putStyleSheetName(o, KvString(u"a.ctb")); }},
      {"shade plot", [](auto d, auto o) { d->putShadePlot(o, 2, KvDbObjectId()); }},
      {"shade plot mode", [](auto d, auto o) { d->putShadePlotMode(o, 2); }},
      {"plot hidden", [](auto d, auto o) { d->putPlotHidden(o, true); }},
  };
  for (const auto& setter : kSetters) {
    SCOPED_TRACE(setter.name);
    const KvDbObjectPtr object = id.openOrThrow();
    const KvDbAbstractPlotData* data = plotDataOf(object.get());
    try {
      setter.put(data, object.get());
      ADD_FAILURE() << "a viewport open for read took the change";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eNotOpenForWrite);
    }
    const KvDbViewportPtr v = KvDbViewport::cast(object.get());
    EXPECT_EQ(v->fetchViewHeight(), 5.0);
    EXPECT_EQ(v->fetchShadePlotMode(), 0);
    EXPECT_FALSE(v->fetchHiddenLinePlot());
    EXPECT_TRUE(v->fetchPlotStyleSheet().isEmpty());
  }
  const KvDbObjectPtr writable = id.openOrThrow(KvDb::openForWriting);
  for (const double scale : {1e-10, 0.0, -2.0}) {
    SCOPED_TRACE(scale);
    try {
      plotDataOf(writable.get())->putCustomScale(writable.get(), scale);
      ADD_FAILURE() << "no error";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eInvalidInput);
    }
    EXPECT_EQ(KvDbViewport::cast(writable.get())->fetchViewHeight(), 5.0);
  }
}

TEST_F(PlotData, ScaledToFitFramesTheModelInTheViewportsShape) {
  // A model 20 wide and 10 high seen through a square viewport: the fitted field, 1.02 times the
  // model, is widened to the square, so the view height is the fitted width.
  addModelBox(KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(20, 10, 0)));
  const KvDbObjectId id = residentViewport(10, 10);
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
  plotDataOf(object.get())->putStandardScaleType(object.get(), 0);
  const KvDbViewportPtr v = KvDbViewport::cast(object.get());
  EXPECT_NEAR(v->fetchViewHeight(), 20 * 1.02, 1e-9);
  const KvGePoint3d seen = KvDbAbstractViewportData::cast(object.get())->fetchViewTarget(object.get());
  EXPECT_NEAR(seen.x, 10, 1e-9);
  EXPECT_NEAR(seen.y, 5, 1e-9);
}

TEST_F(PlotData, ACopyBetweenViewportsCarriesTheScaleAndTheSwitches) {
  const struct {
    double sourceViewHeight;
    double expectedViewHeight;  // for a target of paper height 4
  } kCases[] = {
      {300, 600},  // custom 1/150
      {200, 400},  // standard 1:100
      {1, 2},      // standard 2:1
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sourceViewHeight);
    const KvDbViewportPtr source = viewport(2, c.sourceViewHeight);
    source->putShadePlot(KvDbViewport::kHidden, KvDbObjectId());
    source->putPlotStyleSheet(KvString(u"mono.ctb"));
    const KvDbViewportPtr target = viewport(4, 1);
    plotDataOf(target.get())->putPlotDataFrom(target.get(), source.get());
    EXPECT_NEAR(target->fetchViewHeight(), c.expectedViewHeight, 1e-9);
    EXPECT_EQ(target->fetchShadePlotMode(), KvDbViewport::kHidden);
    EXPECT_TRUE(target->fetchHiddenLinePlot());
    EXPECT_EQ(target->fetchPlotStyleSheet(), KvString(u"mono.ctb"));
  }
  // A source without the protocol.
  const KvDbViewportPtr target = viewport(1, 1);
  EXPECT_THROW(plotDataOf(target.get())->putPlotDataFrom(target.get(), database.get()), KvError);
}

TEST_F(PlotData, AViewportPlotsAsWireframeByItsShadePlotObjectOrItsRenderMode) {
  const KvDbObjectId flat = visualStyle(u"PlotFlat", 0);
  const KvDbObjectId wire2d = visualStyle(u"Plot2dWire", 4);
  const KvDbObjectId wire3d = visualStyle(u"Plot3dWire", 5);
  const KvDbObjectId hidden = visualStyle(u"PlotHiddenStyle", 6);
  const struct {
    const char* name;
    KvDbObjectId style;
    uint8_t renderMode;
    bool wireframe;
  } kCases[] = {
      {"no object, 2D optimised", KvDbObjectId(), 0, true},
      {"no object, wireframe", KvDbObjectId(), 1, true},
      {"no object, hidden line", KvDbObjectId(), 2, false},
      {"no object, Gouraud", KvDbObjectId(), 4, false},
      {"2D wireframe style", wire2d, 4, true},
      {"3D wireframe style", wire3d, 4, true},
      {"flat style", flat, 0, false},
      {"hidden style", hidden, 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbViewportPtr v = viewport(1, 1);
    v->putRenderMode(c.renderMode);
    v->putShadePlot(4, c.style);
    const KvDbAbstractPlotData* data = plotDataOf(v.get());
    EXPECT_EQ(data->fetchPlotWireframe(v.get()), c.wireframe);
    EXPECT_EQ(data->fetchPlotShaded(v.get()), !c.wireframe);
  }
}

TEST_F(PlotData, AStyleOfInvisibleFacesAndIsolinesPlotsAsWireframeAndANonStyleIsRefused) {
  const auto styled = [&](const KvChar* name, int32_t lighting, int32_t edges) {
    const KvDbObjectId id = visualStyle(name, 0);
    const KvSmartPtr<KvDbVisualStyle> style =
        KvDbVisualStyle::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvGiFaceStyleImpl face = style->faceStyle();
    face.putLightingModel(lighting);
    style->setFaceStyle(face);
    KvGiEdgeStyleImpl edge = style->edgeStyle();
    edge.putEdgeModel(edges);
    style->setEdgeStyle(edge);
    return id;
  };
  const struct {
    const char* name;
    KvDbObjectId style;
    bool wireframe;
  } kCases[] = {
      {"invisible faces, isolines", styled(u"PlotIsolines", 0, 1), true},
      {"invisible faces, no edges", styled(u"PlotNothing", 0, 0), false},
      {"lit faces, isolines", styled(u"PlotLitIsolines", 1, 1), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbViewportPtr v = viewport(1, 1);
    v->putRenderMode(4);
    v->putShadePlot(4, c.style);
    EXPECT_EQ(plotDataOf(v.get())->fetchPlotWireframe(v.get()), c.wireframe);
  }
  // A shade-plot object that is no visual style, as only a damaged file names one.
  const KvDbViewportPtr v = viewport(1, 1);
  v->putShadePlot(4, database->layerTableId());
  EXPECT_EQ(errorRaisedBy([&] { plotDataOf(v.get())->fetchPlotWireframe(v.get()); }),
            eNotThatKindOfClass);
}

TEST_F(PlotData, AViewportOfNoLayoutPlotsNoTransparencyAndTakesNone) {
  const KvDbViewportPtr loose = viewport(1, 1);
  const KvDbAbstractPlotData* data = plotDataOf(loose.get());
  EXPECT_EQ(errorRaisedBy([&] { data->putPlotTransparency(loose.get(), true); }), eOk);
  EXPECT_FALSE(data->fetchPlotTransparency(loose.get()));
}

TEST_F(PlotData, AResidentViewportPlotsTransparencyByItsLayout) {
  const KvDbObjectId id = residentViewport(10, 10);
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
  const KvDbAbstractPlotData* data = plotDataOf(object.get());
  const KvDbObjectId layoutId = KvDbViewport::cast(object.get())->layoutId();
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    data->putPlotTransparency(object.get(), on);
    EXPECT_EQ(data->fetchPlotTransparency(object.get()), on);
    EXPECT_EQ(openLayout(layoutId)->fetchPlotTransparency(), on);
  }
}

}  // namespace

}  // namespace kvdbplotdatatest
