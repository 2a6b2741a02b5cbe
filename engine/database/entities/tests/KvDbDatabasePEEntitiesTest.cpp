// What format-neutral code reaches through the database's protocol extension that the entities
// module provides: binding a device to a layout (model space gets a model helper with a view of
// the active viewport record, a paper layout a paper helper whose paper view shows the layout's
// overall viewport) and evaluating the drawing's fields.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfFileTestSupport.h"
#include "KvDbField.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLine.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"
#include "KvGeExtents2d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvGsLayoutHelper.h"
#include "KvTestSupport.h"
#include "KvValueImpl.h"

namespace kvdbdatabasepeentitiestest {

namespace {

// Answers every field it is asked for with the text "42".
class FixedEvaluator : public KvFdFieldEvaluator {
 public:
  KvResult prepareField(KvDbField*) override { return eOk; }
  KvResult compileField(KvDbField*, KvDbDatabase*, KvFdFieldResult* result) override {
    result->setEvaluationStatus(2, 0, KvString());
    return eOk;
  }
  KvResult evaluateField(KvDbField*, int32_t, KvDbDatabase*, KvFdFieldResult* result) override {
    ++evaluations;
    KvValue v;
    v.impl()->dataType = KvValue::dtString;
    v.impl()->flags = KvValue::kNewValue;
    v.impl()->assignString(KvString(u"42"));
    v.impl()->valueString = KvString(u"42");
    result->setFieldValue(&v);
    result->setEvaluationStatus(2, 0, KvString());
    return eOk;
  }
  KvResult formatFieldValue(KvDbField*, KvString& text) override {
    text = KvString(u"42");
    return eOk;
  }
  int evaluations = 0;
};

class FixedLoader : public KvFdFieldEvaluatorLoader {
 public:
  KvFdFieldEvaluator* getEvaluator(const KvString& id) override {
    return id == KvString(u"Fixed") ? &evaluator : nullptr;
  }
  KvFdFieldEvaluator* findEvaluator(KvDbField*, KvString&) override { return nullptr; }
  KvStaticRxObject<FixedEvaluator> evaluator;
};

// The runtime with the objects and entities modules, and a new drawing with its drawing context.
class LayoutViewsSetup : public KvDbDxfFileTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KvDbDxfFileTest::SetUp());
    database = emptyDatabase();
    database->createDefaultObjects(0);
    extension = KvDbBaseDatabasePE::cast(database.get());
    context = KvRxObjectImpl<KvGiContextForDbDatabase>::createObject();
    context->attachDatabase(database.get(), false);
  }
  void TearDown() override {
    if (context) context->attachDatabase(nullptr, false);
    context = nullptr;
    extension = nullptr;
    database = nullptr;
    KvDbDxfFileTest::TearDown();
  }

  KvDbObjectId layoutOf(KvDbObjectId block) const {
    return KvDbBlockTableRecord::query(block.openOrThrow().get())->owningLayoutId();
  }
  KvDbObjectId activeRecord() const {
    return KvDbViewportTable::query(database->viewportTableId().openOrThrow().get())
        ->activeViewportId();
  }
  static KvDbObjectId shownBy(const KvGsView* view) {
    return KvDbObjectId(view->clientViewInfo().viewportObjectId);
  }
  // The helper is a model helper whose one view shows the active viewport record.
  void expectModelHelper(const KvSmartPtr<KvGsDevice>& helper, KvGsDevice* device) const {
    ASSERT_NE(KvGsModelLayoutHelper::cast(helper.get()).get(), nullptr);
    EXPECT_EQ(KvGsLayoutHelper::cast(helper.get())->wrappedDevice().get(), device);
    ASSERT_EQ(helper->viewCount(), 1);
    EXPECT_EQ(shownBy(helper->viewByIndex(0)), activeRecord());
    EXPECT_EQ(device->userContext(), context.get());
  }
  // The helper is a paper helper of the layout whose paper view shows its overall viewport.
  void expectPaperHelper(const KvSmartPtr<KvGsDevice>& helper, KvDbObjectId layoutId) const {
    const auto paper = KvGsPaperLayoutHelper::cast(helper.get());
    ASSERT_NE(paper.get(), nullptr);
    EXPECT_EQ(paper->fetchLayoutId(), layoutId);
    const KvDbObjectId overall =
        KvDbLayout::cast(layoutId.openOrThrow().get())->paperViewportId();
    ASSERT_FALSE(overall.isNull());
    ASSERT_NE(paper->paperView().get(), nullptr);
    EXPECT_EQ(shownBy(paper->paperView().get()), overall);
  }

  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbBaseDatabasePE> extension;
  KvSmartPtr<KvGiContextForDbDatabase> context;
};

}  // namespace

TEST_F(LayoutViewsSetup, EachLayoutGetsTheHelperOfItsSpace) {
  const KvDbObjectId modelLayout = layoutOf(database->modelSpaceBlockId());
  const KvDbObjectId paperLayout = layoutOf(database->paperSpaceBlockId());
  ASSERT_NE(modelLayout, paperLayout);
  {
    const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
    expectModelHelper(extension->setupLayoutViews(modelLayout, device.get(), context.get()),
                      device.get());
  }
  {
    const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
    expectPaperHelper(extension->setupLayoutViews(paperLayout, device.get(), context.get()),
                      paperLayout);
  }
}

TEST_F(LayoutViewsSetup, TheActiveLayoutFollowsTileMode) {
  {
    const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
    expectModelHelper(extension->setupActiveLayoutViews(device.get(), context.get()),
                      device.get());
  }
  database->assignTILEMODE(false);
  const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
  expectPaperHelper(extension->setupActiveLayoutViews(device.get(), context.get()),
                    layoutOf(database->paperSpaceBlockId()));
}

TEST_F(LayoutViewsSetup, AContextOverNoDrawingIsRefused) {
  const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
  const KvDbObjectId modelLayout = layoutOf(database->modelSpaceBlockId());
  const KvSmartPtr<KvGiContextForDbDatabase> detached =
      KvRxObjectImpl<KvGiContextForDbDatabase>::createObject();
  const struct {
    const char* name;
    KvGiContext* context;
    KvResult expected;
  } cases[] = {
      {"no context", nullptr, eNotThatKindOfClass},
      {"a context without a drawing", detached.get(), eNoDatabase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorRaisedBy([&] {
                extension->setupLayoutViews(modelLayout, device.get(), c.context);
              }),
              c.expected);
    EXPECT_EQ(errorRaisedBy([&] { extension->setupActiveLayoutViews(device.get(), c.context); }),
              c.expected);
  }
}

// Every "*Active" record of the viewport table (the name compared without regard to case)
// shows model space in a view of its own; a plot takes only the first, over the whole device.
TEST_F(LayoutViewsSetup, ModelSpaceGetsAViewPerActiveRecordAndAPlotOnlyTheFirst) {
  {
    const KvDbSymbolTablePtr viewports =
        KvDbSymbolTable::cast(database->viewportTableId().openOrThrow(KvDb::openForWriting).get());
    for (const KvChar* name : {u"*ACTIVE", u"Named"}) {
      const KvSmartPtr<KvDbViewportTableRecord> extra = KvDbViewportTableRecord::createInstance();
      extra->putName(KvString(name));
      viewports->addRecord(extra.get());
    }
  }
  const KvDbObjectId modelLayout = layoutOf(database->modelSpaceBlockId());
  const struct {
    bool plot;
    int32_t views;
  } cases[] = {{false, 2}, {true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plot ? "plot" : "screen");
    context->setPlotGenerationMode(c.plot);
    const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
    const KvSmartPtr<KvGsDevice> helper =
        extension->setupLayoutViews(modelLayout, device.get(), context.get());
    ASSERT_EQ(helper->viewCount(), c.views);
    EXPECT_EQ(shownBy(helper->viewByIndex(0)), activeRecord());
    if (c.plot) {
      KvGePoint2d lowerLeft, upperRight;
      helper->viewByIndex(0)->getViewportCorners(lowerLeft, upperRight);
      EXPECT_EQ(lowerLeft, KvGePoint2d(0, 0));
      EXPECT_EQ(upperRight, KvGePoint2d(1, 1));
    }
  }
  context->setPlotGenerationMode(false);
}

// A sheet without its own viewport gets one sized for the drawing's measurement before its views
// are made.
TEST_F(LayoutViewsSetup, ASheetWithoutItsOwnViewportGetsOneOfTheDrawingsPaperSize) {
  const struct {
    int16_t measurement;
    double width, height;
  } cases[] = {{0, 8.4, 6.4}, {1, 205.6, 156.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measurement);
    database->assignMEASUREMENT(c.measurement);
    const KvDbObjectId sheet = database->addLayout(KvString(u"Sheet"));
    ASSERT_TRUE(KvDbLayout::cast(sheet.openOrThrow().get())->paperViewportId().isNull());
    const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
    expectPaperHelper(extension->setupLayoutViews(sheet, device.get(), context.get()), sheet);
    const KvSmartPtr<KvDbViewport> overall = KvDbViewport::cast(
        KvDbLayout::cast(sheet.openOrThrow().get())->paperViewportId().openOrThrow().get());
    EXPECT_DOUBLE_EQ(overall->fetchWidth(), c.width);
    EXPECT_DOUBLE_EQ(overall->fetchHeight(), c.height);
    EXPECT_DOUBLE_EQ(overall->fetchViewHeight(), c.height);
    database->eraseLayout(KvString(u"Sheet"));
  }
}

// While the drawing is being undone, a sheet without its own viewport is left without one.
TEST_F(LayoutViewsSetup, ASheetGetsNoViewportWhileTheDrawingIsBeingUndone) {
  const KvDbObjectId sheet = database->addLayout(KvString(u"Sheet"));
  ASSERT_TRUE(KvDbLayout::cast(sheet.openOrThrow().get())->paperViewportId().isNull());
  const int32_t entitiesBefore = [&] {
    int32_t n = 0;
    const auto block = KvDbBlockTableRecord::query(
        KvDbLayout::cast(sheet.openOrThrow().get())->spaceBlockId().openOrThrow().get());
    for (auto it = block->newEntityIterator(); !it->done(); it->step()) ++n;
    return n;
  }();
  database->databaseImpl()->setBeingUndone(true);
  const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
  try {
    extension->setupLayoutViews(sheet, device.get(), context.get());
  } catch (const KvError&) {
    // Without an overall viewport there is nothing to make the paper view from.
  }
  database->databaseImpl()->setBeingUndone(false);
  const KvDbLayoutPtr layout = KvDbLayout::cast(sheet.openOrThrow().get());
  EXPECT_TRUE(layout->paperViewportId().isNull());
  int32_t entities = 0;
  const auto block = KvDbBlockTableRecord::query(layout->spaceBlockId().openOrThrow().get());
  for (auto it = block->newEntityIterator(); !it->done(); it->step()) ++entities;
  EXPECT_EQ(entities, entitiesBefore);
}

// Every viewport of a sheet with a size gets a view after the paper view; one switched off gets a
// hidden view, one without a width, a height or a view height none at all.
TEST_F(LayoutViewsSetup, SwitchedOffViewportsGetHiddenViewsAndSizelessOnesNone) {
  const KvDbObjectId sheet = layoutOf(database->paperSpaceBlockId());
  const struct {
    const char* what;
    double width, height, viewHeight;
    bool on;
    bool viewed, visible;
  } cases[] = {
      {"shown", 4, 3, 3, true, true, true},
      {"switched off", 4, 3, 3, false, true, false},
      {"no width", 1e-11, 3, 3, true, false, false},
      {"no height", 4, 1e-11, 3, true, false, false},
      {"no view height", 4, 3, 1e-11, true, false, false},
  };
  std::vector<KvDbObjectId> ids;
  {
    const auto block = KvDbBlockTableRecord::query(
        database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    for (const auto& c : cases) {
      const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
      viewport->putWidth(c.width);
      viewport->putHeight(c.height);
      viewport->putViewHeight(c.viewHeight);
      ids.push_back(block->addEntity(viewport.get()));
      if (c.on)
        viewport->setOn();
      else
        viewport->setOff();
    }
  }
  const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
  const KvSmartPtr<KvGsDevice> helper =
      extension->setupLayoutViews(sheet, device.get(), context.get());
  expectPaperHelper(helper, sheet);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const KvGsView* found = nullptr;
    for (int32_t v = 0; v < helper->viewCount(); ++v)
      if (shownBy(helper->viewByIndex(v)) == ids[i]) found = helper->viewByIndex(v);
    EXPECT_EQ(found != nullptr, cases[i].viewed);
    if (found) EXPECT_EQ(found->isViewVisible(), cases[i].visible);
  }
}

// A sheet whose paper is still unset gets the default paper when its views are made: it plots
// its limits at a fitted scale, and the paper-space limits become the corners of its paper.
TEST_F(LayoutViewsSetup, ASheetWithoutPaperGetsTheDefaultOneAndItsLimits) {
  database->assignMEASUREMENT(1);
  const KvDbObjectId sheet = database->addLayout(KvString(u"Sheet"));
  {
    const KvDbLayoutPtr layout = KvDbLayout::cast(sheet.openOrThrow(KvDb::openForWriting).get());
    KvDbLayoutImpl* impl = layout->layoutImpl();
    impl->paperWidth = impl->paperHeight = 0;
    impl->plotType = 3;
    impl->standardScaleType = 16;
  }
  const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
  expectPaperHelper(extension->setupLayoutViews(sheet, device.get(), context.get()), sheet);
  const KvDbLayoutPtr layout = KvDbLayout::cast(sheet.openOrThrow().get());
  double width = 0, height = 0;
  layout->fetchPaperSize(width, height);
  EXPECT_GT(width, 0.0);
  EXPECT_EQ(layout->fetchPlotType(), 1);
  EXPECT_EQ(layout->fetchStandardScaleType(), 0);
  KvGeExtents2d corners;
  KvDbLayout::paperCorners(layout.get(), corners);
  EXPECT_EQ(database->fetchPLIMMIN(), corners.minPoint);
  EXPECT_EQ(database->fetchPLIMMAX(), corners.maxPoint);
}

using DatabaseFields = LayoutViewsSetup;

TEST_F(DatabaseFields, EveryListedFieldIsEvaluated) {
  const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine();
  ASSERT_TRUE(engine);
  KvStaticRxObject<FixedLoader> loader;
  engine->registerEvaluatorLoader(&loader);
  KvDbObjectId lineId;
  KvDbObjectId fieldId;
  {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    lineId = KvDbBlockTableRecord::query(
                 database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                 ->addEntity(line.get());
    const KvSmartPtr<KvDbField> field = KvDbField::createInstance();
    field->putEvaluatorId(KvString(u"Fixed"));
    field->putFieldCode(KvString(u"%<\\Fixed Value>%"));
    fieldId = line->putField(KvString(u"NAME"), field.get());
  }
  ASSERT_FALSE(fieldId.isNull());
  const auto shown = [&] {
    return KvDbField::cast(fieldId.openOrThrow().get())->fetchValueText();
  };

  EXPECT_EQ(extension->evaluateFields(database.get(), 0), eOk);
  EXPECT_EQ(loader.evaluator.evaluations, 1);
  EXPECT_EQ(shown(), KvString(u"42"));
  // A field taken out of the list is no longer the drawing's to evaluate.
  lineId.openOrThrow(KvDb::openForWriting)->removeField(fieldId);
  EXPECT_EQ(extension->evaluateFields(database.get(), 0), eOk);
  EXPECT_EQ(loader.evaluator.evaluations, 1);
  {
    const KvDbObjectPtr line = lineId.openOrThrow();
    EXPECT_EQ(errorRaisedBy([&] { extension->evaluateFields(line.get(), 0); }),
              eNotThatKindOfClass);
  }
  engine->unregisterEvaluatorLoader(&loader);
}

}  // namespace kvdbdatabasepeentitiestest
