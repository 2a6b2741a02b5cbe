// The plot data protocol on viewports and on layouts: scales through the viewport's own codes,
// shade plots and the hidden-line bit, and what a copy between the two carries.
#include "KvDbAbstractPlotData.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbViewport.h"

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
};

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

}  // namespace

}  // namespace kvdbplotdatatest
