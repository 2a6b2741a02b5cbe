// Layout helpers bound to a real drawing through the views set-up, against a device that makes
// recording models and views that keep what they are given: the model cache shared per device
// kind, lineweights applied at the update, MAXACTVP limiting the shown viewport views, the
// paper view and the overlay view, viewports erased and unerased, and the device state saved
// and loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvAbstractViewPE.h"
#include "KvAbstractViewPeForGsView.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDxfFileTestSupport.h"
#include "KvDbGsLinkReactor.h"
#include "KvDbGeoData.h"
#include "KvDbGeoDataDrawables.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutViews.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayoutViewsSetup.h"
#include "KvDbPolyline.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGiContext.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiContextualColors.h"
#include "KvGiPalettes.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsModule.h"
#include "KvGsNode.h"
#include "KvGsViewImpl.h"
#include "KvGsViewportDisplayLimits.h"
#include "KvGsViewVisibility.h"
#include "KvRxClass.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvGsFiler.h"
#include "KvGsLayoutHelper.h"
#include "KvGsLayoutHelperImpl.h"
#include "KvGsModelCache.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvgslayouthelpertest {

namespace {

// A model that writes down the notifications that reach it.
class RecordingModel : public KvGsModel {
 public:
  void bindOpenDrawableFn(OpenDrawableFn f) override { open = f; }
  void onAdded(KvGiDrawable*, KvDbStub* parent) override { note("added", parent); }
  void onModified(KvGiDrawable*, KvDbStub* parent) override { note("modified", parent); }
  void onErased(KvGiDrawable*, KvDbStub* parent) override { note("erased", parent); }
  void onUnerased(KvGiDrawable*, KvDbStub* parent) override { note("unerased", parent); }
  void invalidateHint(int32_t) override {}
  void assignRenderType(int32_t type) override { renderType_ = type; }
  int32_t renderType() const override { return renderType_; }
  void enableLightsInBlocks(bool on) override { lights = on; }
  bool lightsInBlocksEnabled() const override { return lights; }
  void note(const char* what, KvDbStub* parent) {
    calls.push_back(what);
    parents.push_back(KvDbObjectId(parent));
  }

  OpenDrawableFn open = nullptr;
  std::vector<std::string> calls;
  std::vector<KvDbObjectId> parents;
  int32_t renderType_ = 0;
  bool lights = false;
};

// A view that keeps the drawables it is given, in order.
class RecordingView : public KvGsViewWrapperMinimalImpl {
 public:
  // Shown at first, so that a helper hiding the border is seen to.
  RecordingView() : KvGsViewWrapperMinimalImpl(nullptr) { showBorder(true); }
  bool addDrawable(KvGiDrawable* drawable, KvGsModel* model) override {
    drawables.push_back({drawable, model});
    return true;
  }
  bool eraseDrawable(KvGiDrawable* drawable, KvGsModel*) override {
    for (auto it = drawables.begin(); it != drawables.end(); ++it)
      if (it->first == drawable) {
        drawables.erase(it);
        return true;
      }
    return false;
  }
  int32_t drawableCount() const override { return int32_t(drawables.size()); }
  bool holds(const KvGiDrawable* drawable) const {
    for (const auto& d : drawables)
      if (d.first == drawable) return true;
    return false;
  }

  std::vector<std::pair<KvGiDrawable*, KvGsModel*>> drawables;
};

// A device that makes recording models and views, counts its updates and invalidations (with
// the views it had at each update) and can store a state of its own (one marker byte), so the
// helper's section is followed by the device's.
class RecordingDevice : public KvGsDeviceWrapperMinimalImpl {
 public:
  RecordingDevice() : KvGsDeviceWrapperMinimalImpl(nullptr) {}
  KvSmartPtr<KvGsModel> makeModel() override {
    ++modelsMade;
    return KvSmartPtr<KvGsModel>(KvRxObjectImpl<RecordingModel>::createObject().get());
  }
  bool acceptsModel(const KvGsModel* model) const override {
    return dynamic_cast<const RecordingModel*>(model) != nullptr;
  }
  KvSmartPtr<KvGsView> makeView(const KvGsClientViewInfo* info) override {
    const KvSmartPtr<RecordingView> view(KvRxObjectImpl<RecordingView>::createObject());
    if (info) view->assignClientViewInfo(*info);
    view->assignUserContext(userContext());
    return KvSmartPtr<KvGsView>(view.get());
  }
  void update(KvGsDCRect*) override {
    ++updates;
    viewsAtUpdate.push_back(viewCount());
  }
  void invalidateAll() override { ++invalidations; }
  bool storeDeviceState(KvGsFiler* filer) const override {
    if (filer) filer->writeUInt8(0xD5);
    return stores;
  }
  bool restoreDeviceState(KvGsFiler* filer) override {
    const KvStreamBufPtr stream = filer ? filer->stream() : nullptr;
    if (!stream || stream->atEnd()) return false;
    const uint8_t marker = filer->readUInt8();
    restoredMarker = marker;
    return marker == 0xD5;
  }

  // What a store answers.
  bool stores = true;
  int modelsMade = 0;
  int updates = 0;
  std::vector<int32_t> viewsAtUpdate;
  int invalidations = 0;
  int restoredMarker = -1;
};

RecordingView* plain(KvGsView* view) { return dynamic_cast<RecordingView*>(view); }

// A device that writes down the operations that reach it and answers true where the helper's
// own neutral answer is false, so a forwarded call and its answer both show.
class ForwardProbeDevice : public RecordingDevice {
 public:
  KvSmartPtr<KvRxDictionary> deviceProperties() override {
    calls.push_back("deviceProperties");
    return RecordingDevice::deviceProperties();
  }
  void invalidateRect(const KvGsDCRect& r) override {
    calls.push_back("invalidateRect " + std::to_string(r.xMin) + " " + std::to_string(r.yMin) +
                    " " + std::to_string(r.xMax) + " " + std::to_string(r.yMax));
  }
  bool isValid() const override { return note("isValid"); }
  bool isUpToDate() const override { return note("isUpToDate"); }
  void refresh() override { calls.push_back("refresh"); }
  bool supportsPartialUpdate() const override { return note("supportsPartialUpdate"); }
  void assignLogicalPalette(const uint32_t*, int32_t count) override {
    calls.push_back("assignLogicalPalette " + std::to_string(count));
  }
  KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) override {
    calls.push_back("snapshotImage " + std::to_string(area.xMax));
    return {};
  }
  void regenerateAll() override { calls.push_back("regenerateAll"); }
  bool isModelCompatible(const KvGsModel*) const override { return note("isModelCompatible"); }

  bool note(const char* what) const {
    calls.push_back(what);
    return true;
  }
  mutable std::vector<std::string> calls;
};

// A vectorizing device that stores its graphics cache: its views, and the models they show with
// every node.
class CachingDevice : public KvGsBaseVectorizeDevice {
 public:
  bool supportsStateStorage() const override { return true; }
};

// The drawable ids of a model's nodes, list by list, each list from its first node.
std::vector<std::vector<KvDbStub*>> nodeIdsByList(const KvGsBaseModel& model) {
  std::vector<std::vector<KvDbStub*>> lists(5);
  for (int32_t list = 0; list < 5; ++list)
    for (KvGsNode* node = model.firstNode(list); node && lists[size_t(list)].size() < 100;
         node = node->next())
      lists[size_t(list)].push_back(node->drawableId());
  return lists;
}

class LayoutHelpers : public KvDbDxfFileTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KvDbDxfFileTest::SetUp());
    // The helpers' state is stored through the graphics-system module's filer.
    kvgsAcquireGsModule();
    database = emptyDatabase();
    database->createDefaultObjects(0);
    context = newContext(database.get());
  }
  void TearDown() override {
    helpers.clear();
    for (const auto& c : contexts) c->attachDatabase(nullptr, false);
    contexts.clear();
    context = nullptr;
    database = nullptr;
    kvgsReleaseGsModule();
    KvDbDxfFileTest::TearDown();
  }

  KvSmartPtr<KvGiContextForDbDatabase> newContext(KvDbDatabase* db) {
    KvSmartPtr<KvGiContextForDbDatabase> c(
        KvRxObjectImpl<KvGiContextForDbDatabase>::createObject());
    c->setGsModelEnabled(true);
    c->attachDatabase(db, false);
    contexts.push_back(c);
    return c;
  }
  KvSmartPtr<RecordingDevice> newDevice() {
    KvSmartPtr<RecordingDevice> d(KvRxObjectImpl<RecordingDevice>::createObject());
    d->resize(KvGsDCRect{0, 0, 1000, 800});
    return d;
  }

  KvDbObjectId paperLayout() const {
    return KvDbBlockTableRecord::query(database->paperSpaceBlockId().openOrThrow().get())
        ->owningLayoutId();
  }
  KvDbObjectId activeRecord() const {
    return KvDbViewportTable::query(database->viewportTableId().openOrThrow().get())
        ->activeViewportId();
  }
  // A paper viewport centred at (cx, cy) showing a field of the same size around the origin.
  KvDbObjectId addViewport(double cx, double cy, double w, double h, double viewHeight = 0) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->applyDatabaseDefaults(database.get());
    viewport->putCenterPoint(KvGePoint3d(cx, cy, 0));
    viewport->putWidth(w);
    viewport->putHeight(h);
    viewport->putViewCenter(KvGePoint2d(0, 0));
    viewport->putViewHeight(viewHeight > 0 ? viewHeight : h);
    const auto block = KvDbBlockTableRecord::query(
        database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    return block->addEntity(viewport.get());
  }
  // The sheet 10 x 8 at (5, 4): on the 1000 x 800 device one paper unit is 100 pixels.
  KvDbObjectId addOverallViewport() {
    const KvDbObjectId id = addViewport(5, 4, 10, 8);
    const KvDbViewportPtr overall = KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get());
    overall->putViewCenter(KvGePoint2d(5, 4));
    return id;
  }

  // The paper helper of the sheet with n viewports of 1 x 1 in a row, the paper view filling
  // the device. New layouts plot their viewports first, which brings an overlay view at the
  // first update; it is switched off here unless a test asks for it.
  KvSmartPtr<KvGsPaperLayoutHelper> paperHelper(RecordingDevice* device, int n,
                                                std::vector<KvDbObjectId>* made = nullptr) {
    implOf(paperLayout())->setFlag(KvDbPlotLayoutFlags::kViewportsPlottedFirst, false);
    const KvDbObjectId overall = addOverallViewport();
    for (int i = 0; i < n; ++i) {
      const KvDbObjectId id = addViewport(1 + 1.5 * i, 2, 1, 1);
      if (made) made->push_back(id);
    }
    const KvSmartPtr<KvGsPaperLayoutHelper> helper =
        kvdbSetupPaperLayoutViews(device, paperLayout(), context.get());
    EXPECT_EQ(KvDbLayout::cast(paperLayout().openOrThrow().get())->paperViewportId(), overall);
    if (helper && helper->paperView())
      helper->paperView()->assignScreenRect(KvGsDCRectDouble{0, 0, 1000, 800});
    helpers.push_back(KvSmartPtr<KvGsLayoutHelper>(helper.get()));
    return helper;
  }
  KvSmartPtr<KvGsModelLayoutHelper> modelHelper(RecordingDevice* device,
                                                KvGiContextForDbDatabase* c = nullptr) {
    const KvSmartPtr<KvGsModelLayoutHelper> helper =
        kvdbSetupModelLayoutViews(device, c ? c : context.get());
    helpers.push_back(KvSmartPtr<KvGsLayoutHelper>(helper.get()));
    return helper;
  }
  // A cache filer reading the stream, its ids resolved in the database (none for null).
  static KvSmartPtr<KvGsFiler> readerOf(KvStreamBuf* stream, KvDbDatabase* db) {
    KvSmartPtr<KvGsFiler> filer = kvgsCreateGsFilerForDevice(stream, false, db);
    EXPECT_TRUE(filer);
    return filer;
  }
  static KvDbLayoutImpl* implOf(KvDbObjectId layout) {
    return KvDbLayoutImpl::of(KvDbLayout::cast(layout.openOrThrow().get()).get());
  }
  static KvGsPaperLayoutHelperImpl* paperImpl(KvGsLayoutHelper* helper) {
    return dynamic_cast<KvGsPaperLayoutHelperImpl*>(helper);
  }
  static KvGsModelLayoutHelperImpl* modelImpl(KvGsLayoutHelper* helper) {
    return dynamic_cast<KvGsModelLayoutHelperImpl*>(helper);
  }
  static std::vector<bool> visibility(const KvGsDevice* helper) {
    std::vector<bool> shown;
    for (int32_t i = 0; i < helper->viewCount(); ++i)
      shown.push_back(helper->viewByIndex(i)->isViewVisible());
    return shown;
  }
  static KvDbObjectId shownBy(const KvGsView* view) {
    return KvDbObjectId(view->clientViewInfo().viewportObjectId);
  }

  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvGiContextForDbDatabase> context;
  std::vector<KvSmartPtr<KvGiContextForDbDatabase>> contexts;
  std::vector<KvSmartPtr<KvGsLayoutHelper>> helpers;
};

}  // namespace

TEST_F(LayoutHelpers, HelpersOfOneDeviceKindShareTheDatabasesModel) {
  const auto first = newDevice();
  const auto second = newDevice();
  auto a = modelHelper(first.get());
  const auto b = modelHelper(second.get());
  ASSERT_NE(a->layoutGsModel(), nullptr);
  EXPECT_EQ(a->layoutGsModel(), b->layoutGsModel());
  EXPECT_EQ(first->modelsMade + second->modelsMade, 1);
  KvGsLayoutHelperIntCache* cache = KvGsLayoutHelperIntCache::of(database.get());
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(cache->entries().size(), 1u);
  EXPECT_EQ(cache->entries()[0].useCount->load(), 2);

  // A plotting context is another key: its helper gets a model of its own.
  const auto plotting = newContext(database.get());
  plotting->setPlotGenerationMode(true);
  const auto third = newDevice();
  const auto c = modelHelper(third.get(), plotting.get());
  EXPECT_NE(c->layoutGsModel(), a->layoutGsModel());
  EXPECT_EQ(cache->entries().size(), 2u);

  // The database's changes reach the models under the owner's id.
  auto* shared = dynamic_cast<RecordingModel*>(a->layoutGsModel());
  ASSERT_NE(shared, nullptr);
  shared->calls.clear();
  shared->parents.clear();
  const KvDbObjectId added = addViewport(3, 3, 2, 2);
  bool reported = false;
  for (size_t i = 0; i < shared->calls.size(); ++i)
    if (shared->calls[i] == "added") {
      EXPECT_EQ(shared->parents[i], database->paperSpaceBlockId());
      reported = true;
    }
  EXPECT_TRUE(reported);
  const size_t before = shared->calls.size();
  added.openOrThrow(KvDb::openForWriting)->setErased(true);
  ASSERT_GT(shared->calls.size(), before);
  EXPECT_EQ(shared->calls.back(), "erased");

  // Releasing one user keeps the entry for the other.
  helpers.erase(helpers.begin());
  a = nullptr;
  ASSERT_EQ(KvGsLayoutHelperIntCache::of(database.get()), cache);
  ASSERT_EQ(cache->entries().size(), 2u);
  EXPECT_EQ(cache->entries()[0].useCount->load(), 1);
  EXPECT_EQ(cache->entries()[0].model.get(), b->layoutGsModel());
}

TEST_F(LayoutHelpers, ModelHelperAppliesLineweightsWhenTheyChange) {
  const auto device = newDevice();
  const auto helper = modelHelper(device.get());
  ASSERT_EQ(helper->viewCount(), 1);
  RecordingView* view = plain(helper->viewByIndex(0));
  ASSERT_NE(view, nullptr);
  const uint8_t sentinel[1] = {99};
  const auto markView = [&] {
    view->assignLineweightToDcScale(7.0);
    view->assignLineweightPixels(1, sentinel);
  };
  const auto untouched = [&] {
    return view->lineweightToDcScale() == 7.0 && view->lineweightPixels().length() == 1;
  };

  // Off with the default scale is what the helper last applied: nothing changes.
  markView();
  helper->update(nullptr);
  EXPECT_TRUE(untouched());
  EXPECT_EQ(device->updates, 1);

  database->assignLWDISPLAY(true);
  helper->update(nullptr);
  KvArray<uint8_t> table;
  kvdbBuildLineweightPixelTable(table, 0.55);
  ASSERT_EQ(table.length(), 24);
  EXPECT_EQ(view->lineweightPixels(), table);
  EXPECT_TRUE(modelImpl(helper.get())->lastLineweightDisplay());

  // A change of the scale under the tolerance applies nothing; a real one does.
  markView();
  host.assignLWDISPSCALE(0.55 + 1e-12);
  helper->update(nullptr);
  EXPECT_TRUE(untouched());
  host.assignLWDISPSCALE(0.8);
  helper->update(nullptr);
  kvdbBuildLineweightPixelTable(table, 0.8);
  EXPECT_EQ(view->lineweightPixels(), table);
  // The scale applied is remembered: the next update with it applies nothing.
  EXPECT_DOUBLE_EQ(modelImpl(helper.get())->lastLineweightScale(), 0.8);
  markView();
  helper->update(nullptr);
  EXPECT_TRUE(untouched());

  // On to off: every view gets the scale 0.
  markView();
  database->assignLWDISPLAY(false);
  helper->update(nullptr);
  EXPECT_EQ(view->lineweightToDcScale(), 0.0);
  EXPECT_FALSE(modelImpl(helper.get())->lastLineweightDisplay());
  EXPECT_EQ(device->updates, 6);
}

// The model view shows model space without a border, with the lineweight widths of the display
// scale when lineweights are displayed.
TEST_F(LayoutHelpers, TheModelViewShowsModelSpaceBorderlessWithTheDisplayedLineweights) {
  host.assignLWDISPSCALE(0.8);
  for (const bool displayed : {true, false}) {
    SCOPED_TRACE(displayed);
    database->assignLWDISPLAY(displayed);
    const auto device = newDevice();
    const auto helper = modelHelper(device.get());
    ASSERT_EQ(helper->viewCount(), 1);
    RecordingView* view = plain(helper->viewByIndex(0));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isBorderShown());
    ASSERT_EQ(view->drawables.size(), 1u);
    const KvDbObjectPtr modelSpace = database->modelSpaceBlockId().openOrThrow();
    EXPECT_EQ(dynamic_cast<const KvDbObject*>(view->drawables[0].first), modelSpace.get());
    if (displayed) {
      KvArray<uint8_t> table;
      kvdbBuildLineweightPixelTable(table, 0.8);
      EXPECT_EQ(view->lineweightPixels(), table);
    } else {
      EXPECT_EQ(view->lineweightToDcScale(), 0.0);
    }
  }
}

TEST_F(LayoutHelpers, PlotGenerationNeverTouchesTheViewsLineweights) {
  context->setPlotGenerationMode(true);
  const auto device = newDevice();
  const auto helper = modelHelper(device.get());
  ASSERT_EQ(helper->viewCount(), 1);
  RecordingView* view = plain(helper->viewByIndex(0));
  ASSERT_NE(view, nullptr);
  database->assignLWDISPLAY(true);
  host.assignLWDISPSCALE(0.9);
  view->assignLineweightToDcScale(7.0);
  helper->update(nullptr);
  EXPECT_EQ(view->lineweightToDcScale(), 7.0);
  EXPECT_TRUE(view->lineweightPixels().isEmpty());
  EXPECT_FALSE(modelImpl(helper.get())->lastLineweightDisplay());
}

TEST_F(LayoutHelpers, MaxActiveViewportsLimitsTheShownViewportViews) {
  database->assignMAXACTVP(4);
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 6);
  ASSERT_EQ(helper->viewCount(), 7);
  helper->update(nullptr);
  // The paper view counts as one of the four.
  EXPECT_EQ(visibility(helper.get()),
            (std::vector<bool>{true, true, true, true, false, false, false}));

  // Raising the limit brings the rest back at the next update.
  database->assignMAXACTVP(64);
  EXPECT_EQ(paperImpl(helper.get())->lastMaxActvp(), 64);
  helper->update(nullptr);
  EXPECT_EQ(visibility(helper.get()), std::vector<bool>(7, true));
}

TEST_F(LayoutHelpers, DroppingAViewBeyondTheActiveLimitAsksForNoNewEvaluation) {
  database->assignMAXACTVP(3);
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 4);
  ASSERT_EQ(helper->viewCount(), 5);
  helper->update(nullptr);
  KvGsPaperLayoutHelperImpl* impl = paperImpl(helper.get());
  const auto& records = impl->viewRecords();
  ASSERT_EQ(records.size(), 5u);
  ASSERT_NE(records[4].state & KvGsViewportDisplayLimits::kBeyondLimit, 0u);
  ASSERT_EQ(records[1].state & KvGsViewportDisplayLimits::kBeyondLimit, 0u);
  const auto asked = [&] {
    return (impl->displayLimits().screenFlags & KvGsViewportDisplayLimits::kReevaluate) != 0 &&
           (impl->displayLimits().plotFlags & KvGsViewportDisplayLimits::kReevaluate) != 0;
  };
  const auto cleared = [&] {
    impl->displayLimits().screenFlags &= ~uint32_t(KvGsViewportDisplayLimits::kReevaluate);
    impl->displayLimits().plotFlags &= ~uint32_t(KvGsViewportDisplayLimits::kReevaluate);
  };
  // A view that was beyond the limit leaves without changing which views may be shown; any
  // other view's leaving does. Either way its record goes with it.
  cleared();
  ASSERT_TRUE(helper->dropViewAt(4));
  EXPECT_FALSE(asked());
  EXPECT_EQ(records.size(), 4u);
  ASSERT_TRUE(helper->dropViewAt(1));
  EXPECT_TRUE(asked());
  EXPECT_EQ(records.size(), 3u);
  // Every view dropped at once: no records, and a new evaluation.
  cleared();
  helper->dropAllViews();
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(asked());
  EXPECT_EQ(impl->internal().callback, nullptr);
}

TEST_F(LayoutHelpers, AViewTheHelperWasNotGivenHasNoRecordAndStopsThePlacement) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 1);
  ASSERT_EQ(helper->viewCount(), 2);
  // Appended to the wrapped device behind the helper's back.
  device->appendView(device->makeView(nullptr).get());
  EXPECT_EQ(errorRaisedBy([&] { helper->update(nullptr); }), eInvalidIndex);
  EXPECT_EQ(paperImpl(helper.get())->viewRecords().size(), 2u);
  device->dropViewAt(2);
}

TEST_F(LayoutHelpers, PaperViewAndViewportViewsArePlacedOnTheSheet) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 2);
  ASSERT_EQ(helper->viewCount(), 3);
  const KvSmartPtr<KvGsView> paper = helper->paperView();
  ASSERT_EQ(paper.get(), helper->viewByIndex(0));
  paper->assignLinetypeScaleMultiplier(3.0);
  helper->update(nullptr);
  EXPECT_EQ(paper->linetypeScaleMultiplier(), 1.0);
  EXPECT_EQ(paper->lineweightToDcScale(), 0.0);
  // Background mode 1 is flag 0x100 of the view.
  EXPECT_NE(paper->viewFlags() & 0x100u, 0u);

  // The second viewport covers 2..3 x 1.5..2.5 of the sheet: 100 pixels a unit.
  const KvGsDCRectDouble r = helper->viewByIndex(2)->getScreenRect();
  EXPECT_NEAR(r.xMin, 200, 1e-6);
  EXPECT_NEAR(r.xMax, 300, 1e-6);
  EXPECT_NEAR(r.yMin, 150, 1e-6);
  EXPECT_NEAR(r.yMax, 250, 1e-6);
  // With PSLTSCALE on a viewport 1 wide showing a field 1 wide keeps its linetypes.
  EXPECT_NEAR(helper->viewByIndex(1)->linetypeScaleMultiplier(), 1.0, 1e-9);

  // A point inside no viewport view activates the paper view; one inside a viewport its view.
  EXPECT_TRUE(helper->activateViewAtPoint(KvGePoint2d(900, 700)));
  EXPECT_EQ(helper->currentActiveView().get(), paper.get());
  EXPECT_TRUE(helper->activateViewAtPoint(KvGePoint2d(250, 200)));
  EXPECT_EQ(helper->currentActiveView().get(), helper->viewByIndex(2));
  // An id no view shows changes nothing.
  EXPECT_FALSE(helper->activateViewportById(database->modelSpaceBlockId()));
  EXPECT_EQ(helper->currentActiveView().get(), helper->viewByIndex(2));
}

TEST_F(LayoutHelpers, LinetypesFollowTheViewportScaleUnderPaperSpaceLinetypeScaling) {
  const auto device = newDevice();
  const KvDbObjectId overall = addOverallViewport();
  // 50 units of paper showing 500 of the model: linetypes ten times as long.
  addViewport(5, 4, 5, 4, 40);
  const auto helper = kvdbSetupPaperLayoutViews(device.get(), paperLayout(), context.get());
  helpers.push_back(KvSmartPtr<KvGsLayoutHelper>(helper.get()));
  ASSERT_EQ(helper->viewCount(), 2);
  ASSERT_EQ(shownBy(helper->paperView().get()), overall);
  helper->paperView()->assignScreenRect(KvGsDCRectDouble{0, 0, 1000, 800});
  helper->update(nullptr);
  EXPECT_NEAR(helper->viewByIndex(1)->linetypeScaleMultiplier(), 10.0, 1e-9);

  KvDbLayout::cast(paperLayout().openOrThrow(KvDb::openForWriting).get())->putPsltscale(false);
  helper->update(nullptr);
  EXPECT_EQ(helper->viewByIndex(1)->linetypeScaleMultiplier(), 1.0);
}

TEST_F(LayoutHelpers, ViewportsPlottedFirstBringTheOverlayViewAndTakeItAway) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 2);
  ASSERT_EQ(helper->viewCount(), 3);
  const KvDbObjectId overall = shownBy(helper->paperView().get());
  const auto boundView = [&] {
    const KvSmartPtr<KvDbObject> object = overall.openOrThrow();
    return KvDbAbstractViewportData::query(object.get())->fetchGsView(object.get());
  };
  helper->update(nullptr);
  EXPECT_EQ(helper->viewCount(), 3);
  EXPECT_EQ(paperImpl(helper.get())->overlayView(), nullptr);

  // The overlay takes the paper view's viewport number.
  KvGsClientViewInfo paperInfo = helper->paperView()->clientViewInfo();
  paperInfo.viewportId = 7;
  plain(helper->paperView().get())->assignClientViewInfo(paperInfo);
  implOf(paperLayout())->setFlag(KvDbPlotLayoutFlags::kViewportsPlottedFirst, true);
  helper->update(nullptr);
  ASSERT_EQ(helper->viewCount(), 4);
  KvGsView* overlay = paperImpl(helper.get())->overlayView();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->clientViewInfo().viewportId, 7);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(helper->viewByIndex(3), overlay);
  EXPECT_EQ(overlay->clientViewInfo().viewportFlags, 0xeu);
  EXPECT_EQ(shownBy(overlay), overall);
  EXPECT_EQ(boundView(), dynamic_cast<KvGsViewVisibility*>(overlay));
  // After the update the paper block is drawn by the paper view again.
  const KvSmartPtr<KvDbObject> paperBlock = database->paperSpaceBlockId().openOrThrow();
  EXPECT_TRUE(plain(helper->paperView().get())->holds(paperBlock.get()));
  EXPECT_EQ(plain(helper->paperView().get())->drawableCount(), 2);

  implOf(paperLayout())->setFlag(KvDbPlotLayoutFlags::kViewportsPlottedFirst, false);
  helper->update(nullptr);
  EXPECT_EQ(helper->viewCount(), 3);
  EXPECT_EQ(boundView(), dynamic_cast<KvGsViewVisibility*>(helper->paperView().get()));
}

TEST_F(LayoutHelpers, ErasingAViewportTakesItsViewOutAndUnerasingPutsItBack) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> viewports;
  const auto helper = paperHelper(device.get(), 3, &viewports);
  ASSERT_EQ(helper->viewCount(), 4);
  helper->update(nullptr);
  KvGsView* middle = helper->viewByIndex(2);
  ASSERT_EQ(shownBy(middle), viewports[1]);
  const KvSmartPtr<KvGsView> keep(middle);

  // The erase is recorded, so that undoing it brings the viewport back.
  database->startUndoStep();
  ASSERT_EQ(viewports[1].openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  ASSERT_EQ(helper->viewCount(), 3);
  for (int32_t i = 0; i < helper->viewCount(); ++i) EXPECT_NE(helper->viewByIndex(i), middle);
  helper->update(nullptr);

  database->undo();
  ASSERT_FALSE(viewports[1].objectErased());
  ASSERT_EQ(helper->viewCount(), 4);
  EXPECT_EQ(helper->viewByIndex(2), middle);
  const KvSmartPtr<KvDbObject> viewport = viewports[1].openOrThrow();
  EXPECT_EQ(KvDbAbstractViewportData::query(viewport.get())->fetchGsView(viewport.get()),
            dynamic_cast<KvGsViewVisibility*>(middle));
  helper->update(nullptr);
  EXPECT_TRUE(middle->isViewVisible());
}

TEST_F(LayoutHelpers, ANewViewportGetsAViewWithoutChangingTheActiveView) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 1);
  ASSERT_EQ(helper->viewCount(), 2);
  helper->activateView(helper->paperView().get());
  const KvDbObjectId added = addViewport(8, 6, 1, 1);
  // The layout's viewport list changed: the helper follows it.
  ASSERT_EQ(helper->viewCount(), 3);
  EXPECT_EQ(shownBy(helper->viewByIndex(2)), added);
  EXPECT_EQ(helper->currentActiveView().get(), helper->paperView().get());
}

TEST_F(LayoutHelpers, OnlyANewViewportWithAFieldAndAPaperSizeGetsAView) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 1);
  ASSERT_EQ(helper->viewCount(), 2);
  const struct {
    const char* name;
    double width, height, viewHeight;
  } kFlat[] = {
      {"no paper width", 0, 1, 1},
      {"no paper height", 1, 0, 1},
      {"no view height", 1, 1, 1e-11},
  };
  for (const auto& c : kFlat) {
    SCOPED_TRACE(c.name);
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->applyDatabaseDefaults(database.get());
    viewport->putCenterPoint(KvGePoint3d(7, 7, 0));
    viewport->viewportImpl()->width = c.width;
    viewport->viewportImpl()->height = c.height;
    viewport->viewportImpl()->viewHeight = c.viewHeight;
    KvDbBlockTableRecord::query(
        database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(viewport.get());
    EXPECT_EQ(helper->viewCount(), 2);
  }
  // One with all three gets its view.
  addViewport(8, 6, 1, 1);
  EXPECT_EQ(helper->viewCount(), 3);
}

TEST_F(LayoutHelpers, ThePaperHelperPutsTheMarkerOnAnActiveViewportViewOnly) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 1);
  ASSERT_EQ(helper->viewCount(), 2);
  database->assignGEOMARKERVISIBILITY(1);
  const auto marked = [](KvGsView* view) {
    for (const auto& d : plain(view)->drawables)
      if (dynamic_cast<KvDbGeoDataMarker*>(d.first)) return true;
    return false;
  };
  helper->activateView(helper->viewByIndex(1));
  helper->update(nullptr);
  EXPECT_TRUE(marked(helper->viewByIndex(1)));
  // The sheet is no place for it: with the paper view active it goes.
  helper->activateView(helper->paperView().get());
  helper->update(nullptr);
  EXPECT_FALSE(marked(helper->viewByIndex(1)));
  EXPECT_FALSE(marked(helper->paperView().get()));
}

TEST_F(LayoutHelpers, AChangedViewportRecordReachesTheModelView) {
  const auto device = newDevice();
  const auto helper = modelHelper(device.get());
  ASSERT_EQ(helper->viewCount(), 1);
  ASSERT_EQ(shownBy(helper->viewByIndex(0)), activeRecord());
  {
    const auto record =
        KvDbViewportTableRecord::query(activeRecord().openOrThrow(KvDb::openForWriting).get());
    record->putCenterPoint(KvGePoint2d(0, 0));
    record->putTarget(KvGePoint3d(10, 20, 30));
  }
  const KvGePoint3d target = helper->viewByIndex(0)->cameraTarget();
  EXPECT_NEAR(target.x, 10, 1e-9);
  EXPECT_NEAR(target.y, 20, 1e-9);
  EXPECT_NEAR(target.z, 30, 1e-9);
}

TEST_F(LayoutHelpers, RenderModesOfChangedRecordsAndViewportsReachTheirViews) {
  kvdbAttachAbstractViewForGsView(true);
  struct Detach {
    ~Detach() { kvdbAttachAbstractViewForGsView(false); }
  } detach;
  const auto device = newDevice();
  const auto model = modelHelper(device.get());
  ASSERT_EQ(model->viewCount(), 1);
  const auto paperDevice = newDevice();
  std::vector<KvDbObjectId> made;
  const auto paper = paperHelper(paperDevice.get(), 1, &made);
  ASSERT_EQ(paper->viewCount(), 2);
  const struct {
    const char* name;
    KvGsView* view;
    KvDbObjectId object;
    int16_t mode;
  } cases[] = {
      {"active viewport record", model->viewByIndex(0), activeRecord(), 2},
      {"floating viewport", paper->viewByIndex(1), made[0], 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(shownBy(c.view), c.object);
    c.view->assignMode(6);
    {
      const KvSmartPtr<KvDbObject> object = c.object.openOrThrow(KvDb::openForWriting);
      KvAbstractViewPE::cast(object.get())->putRenderMode(object.get(), c.mode);
    }
    EXPECT_EQ(c.view->mode(), c.mode);
  }
}

TEST_F(LayoutHelpers, DeviceStateRoundTripsThroughAStream) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> viewports;
  const auto helper = paperHelper(device.get(), 2, &viewports);
  database->assignMAXACTVP(9);
  helper->activateViewportById(viewports[1]);
  ASSERT_TRUE(helper->canStoreDeviceState());
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  ASSERT_TRUE(helper->saveDeviceStateToStream(stream.get()));

  // A second helper of the same layout takes the state over, and so does its device.
  const auto otherDevice = newDevice();
  otherDevice->assignUserContext(context.get());
  const auto other = kvgsCreatePaperLayoutHelper(otherDevice.get(), paperLayout());
  for (int32_t i = 0; i < helper->viewCount(); ++i) other->appendView(helper->viewByIndex(i));
  stream->toStart();
  ASSERT_TRUE(other->loadDeviceStateFromStream(stream.get()));
  EXPECT_EQ(otherDevice->restoredMarker, 0xD5);
  EXPECT_EQ(other->currentActiveView().get(), other->viewByIndex(2));
  EXPECT_EQ(paperImpl(other.get())->lastMaxActvp(), 9);
  EXPECT_EQ(paperImpl(other.get())->paperViewIndex(), 0u);
  EXPECT_EQ(paperImpl(other.get())->lastMainViewportId(),
            paperImpl(helper.get())->lastMainViewportId());

  // A model helper's stream holds the lineweight state.
  const auto modelDevice = newDevice();
  const auto model = modelHelper(modelDevice.get());
  database->assignLWDISPLAY(true);
  host.assignLWDISPSCALE(0.7);
  model->update(nullptr);
  const KvSmartPtr<KvMemoryStream> modelStream = KvMemoryStream::createNew(256);
  ASSERT_TRUE(model->saveDeviceStateToStream(modelStream.get()));
  const auto secondDevice = newDevice();
  secondDevice->assignUserContext(context.get());
  const auto second = kvgsCreateModelLayoutHelper(secondDevice.get(), model->fetchLayoutId());
  modelStream->toStart();
  ASSERT_TRUE(second->loadDeviceStateFromStream(modelStream.get()));
  EXPECT_TRUE(modelImpl(second.get())->lastLineweightDisplay());
  EXPECT_DOUBLE_EQ(modelImpl(second.get())->lastLineweightScale(), 0.7);
  EXPECT_EQ(modelImpl(second.get())->viewportTableId(), database->viewportTableId());
}

TEST_F(LayoutHelpers, DeviceStateOfAnotherDrawingOrAnotherShapeIsNotTakenOver) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 2);
  database->assignMAXACTVP(9);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  ASSERT_TRUE(helper->saveDeviceStateToStream(stream.get()));

  // The same stream read by a helper of another drawing: loading refuses it, restoring reads
  // past the foreign values, leaves the helper's own as they were and keeps the device's part
  // (whose handles would name unrelated objects here) from the device.
  const KvSmartPtr<KvDbDatabase> otherDb = emptyDatabase();
  otherDb->createDefaultObjects(0);
  const auto otherContext = newContext(otherDb.get());
  const auto otherDevice = newDevice();
  otherDevice->assignUserContext(otherContext.get());
  const KvDbObjectId otherLayout =
      KvDbBlockTableRecord::query(otherDb->paperSpaceBlockId().openOrThrow().get())
          ->owningLayoutId();
  {
    const auto foreign = kvgsCreatePaperLayoutHelper(otherDevice.get(), otherLayout);
    stream->toStart();
    EXPECT_FALSE(foreign->loadDeviceStateFromStream(stream.get()));
    stream->toStart();
    EXPECT_FALSE(foreign->restoreDeviceState(readerOf(stream.get(), otherDb.get()).get()));
    EXPECT_EQ(foreign->fetchLayoutId(), otherLayout);
    EXPECT_EQ(paperImpl(foreign.get())->lastMaxActvp(), 0);
    EXPECT_EQ(otherDevice->restoredMarker, -1);
    // The drawing's own helper restores the same stream with the device's part.
    const auto ownDevice = newDevice();
    ownDevice->assignUserContext(context.get());
    const auto own = kvgsCreatePaperLayoutHelper(ownDevice.get(), paperLayout());
    stream->toStart();
    EXPECT_TRUE(own->restoreDeviceState(readerOf(stream.get(), database.get()).get()));
    EXPECT_EQ(ownDevice->restoredMarker, 0xD5);
    EXPECT_EQ(paperImpl(own.get())->lastMaxActvp(), 9);
  }

  // A stream cut inside the section, and one of a model helper read by a paper helper (its
  // section ends elsewhere), load nothing.
  const std::string bytes = bytesOf(*stream);
  for (size_t cut : {size_t(10), bytes.size() - 6}) {
    SCOPED_TRACE(cut);
    const KvSmartPtr<KvMemoryStream> cutStream = KvMemoryStream::createNew(256);
    cutStream->writeBytes(bytes.data(), uint32_t(cut));
    cutStream->toStart();
    EXPECT_FALSE(helper->loadDeviceStateFromStream(cutStream.get()));
  }
  const auto modelDevice = newDevice();
  const auto model = modelHelper(modelDevice.get());
  const KvSmartPtr<KvMemoryStream> modelStream = KvMemoryStream::createNew(256);
  ASSERT_TRUE(model->saveDeviceStateToStream(modelStream.get()));
  modelStream->toStart();
  EXPECT_FALSE(helper->loadDeviceStateFromStream(modelStream.get()));
  EXPECT_EQ(paperImpl(helper.get())->lastMaxActvp(), 9);
}

TEST_F(LayoutHelpers, AStreamWithoutTheHelpersSectionIsLeftToTheDevice) {
  database->assignMAXACTVP(9);
  // A cache file whose first section after the header is another one than the helper's.
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  {
    const KvSmartPtr<KvGsFiler> writer = kvgsCreateGsFilerForDevice(stream.get(), true,
                                                                     database.get());
    ASSERT_TRUE(writer);
    writer->setWriteSection(2, true);
    writer->beginWriteSection(2);
    writer->writeUInt32(0xD5D5D5D5);
    writer->endWriteSection(2);
  }
  const auto device = newDevice();
  device->assignUserContext(context.get());
  const auto helper = kvgsCreatePaperLayoutHelper(device.get(), paperLayout());
  // Loading asks for the helper's section first: there is none, and the device is not asked.
  stream->toStart();
  EXPECT_FALSE(helper->loadDeviceStateFromStream(stream.get()));
  EXPECT_EQ(device->restoredMarker, -1);
  // Restoring hands the stream to the device where the other section starts (its type, 2, is
  // the first byte the device reads); the helper takes nothing over.
  stream->toStart();
  EXPECT_FALSE(helper->restoreDeviceState(readerOf(stream.get(), database.get()).get()));
  EXPECT_EQ(device->restoredMarker, 2);
  EXPECT_EQ(paperImpl(helper.get())->lastMaxActvp(), 0);
}

TEST_F(LayoutHelpers, TheStateStreamIsACacheFileHoldingTheHelpersSection) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> viewports;
  const auto helper = paperHelper(device.get(), 2, &viewports);
  database->assignMAXACTVP(11);
  helper->activateViewportById(viewports[1]);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  ASSERT_TRUE(helper->saveDeviceStateToStream(stream.get()));
  const auto* impl = paperImpl(helper.get());

  // The bytes a reader of the format expects, spelled out from the helper's own values.
  std::string expected;
  const auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) expected.push_back(char(uint8_t(v >> (8 * i))));
  };
  const auto handle = [&](KvDbObjectId id) {
    const uint64_t h = id.handle().value();
    word(uint32_t(h));
    word(uint32_t(h >> 32));
  };
  word(0);
  word(12);
  expected += "VGSS";
  word(200);
  word(0xFFFFFFFF);
  const KvString guid = database->fetchFINGERPRINTGUID();
  std::string body;
  std::swap(body, expected);
  word(uint32_t(guid.length() * 2));
  for (int32_t i = 0; i < guid.length(); ++i) {
    expected.push_back(char(uint8_t(guid[i])));
    expected.push_back(char(uint8_t(uint16_t(guid[i]) >> 8)));
  }
  handle(helper->fetchLayoutId());
  word(impl->internal().activeViewIndex);
  expected.push_back(1);
  handle(impl->lastMainViewportId());
  word(uint32_t(impl->lastMaxActvp()));
  word(impl->paperViewIndex());
  std::string section;
  std::swap(section, expected);
  expected = body;
  word(1);
  word(uint32_t(section.size() + 4));
  expected += section;
  word(0xFFFFFFFF);
  expected.push_back(char(0xD5));
  EXPECT_GT(guid.length(), 0);
  EXPECT_EQ(impl->lastMaxActvp(), 11);
  EXPECT_EQ(bytesOf(*stream), expected);
}

TEST_F(LayoutHelpers, TheStateHoldsTheDevicesViewsAndModelsAndRestoresThemIntoAFreshDevice) {
  const KvDbObjectId modelLayout =
      KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow().get())
          ->owningLayoutId();
  // The helpers hold no model of their own, so the device's cache holds only the test's.
  const auto ownContext = newContext(database.get());
  ownContext->setGsModelEnabled(false);
  const auto cachingDevice = [&] {
    const KvSmartPtr<CachingDevice> d(KvRxObjectImpl<CachingDevice>::createObject());
    d->assignUserContext(ownContext.get());
    d->resize(KvGsDCRect{0, 600, 800, 0});
    return d;
  };
  const auto helperOver = [&](CachingDevice* d) {
    const KvSmartPtr<KvGsModelLayoutHelper> h = kvgsCreateModelLayoutHelper(d, modelLayout);
    // The view shows the active viewport record, as the model helper's views do.
    KvGsClientViewInfo info;
    info.viewportObjectId = activeRecord().stub();
    h->appendView(d->makeView(&info).get());
    return h;
  };
  const auto viewOf = [](KvGsDevice* d) { return dynamic_cast<KvGsViewImpl*>(d->viewByIndex(0)); };

  // The source: one view showing the model space through a model with a container, two
  // entities and a layer, each naming an object of the drawing.
  const auto source = cachingDevice();
  const auto helper = helperOver(source.get());
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const struct {
    int32_t kind;
    KvDbObjectId id;
  } nodes[] = {
      {KvGsBaseModel::kContainerNode, database->modelSpaceBlockId()},
      {KvGsBaseModel::kEntityNode, database->paperSpaceBlockId()},
      {KvGsBaseModel::kEntityNode, database->viewportTableId()},
      {KvGsBaseModel::kLayerNode, database->layerTableId()},
  };
  KvGsNode* container = nullptr;
  for (const auto& n : nodes) {
    const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(n.kind, nullptr, false);
    node->assignFlags(KvGsNode::kHoldsId);
    node->assignDrawableId(n.id.stub());
    model->addNode(node);
    if (!container) container = node.get();
  }
  const KvSmartPtr<KvDbObject> space = database->modelSpaceBlockId().openOrThrow();
  KvGsViewImpl* shown = viewOf(source.get());
  ASSERT_TRUE(shown);
  shown->addDrawable(space.get(), model.get());
  shown->roots().back().rootNode = container;
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  ASSERT_TRUE(helper->saveDeviceStateToStream(stream.get()));
  const std::string saved = bytesOf(*stream);

  // Loaded from the stream and restored through a filer: either way the fresh device's view
  // shows a model of its own with the same nodes, rooted at its container, and its helper's
  // state saves to the same bytes.
  for (const bool load : {true, false}) {
    SCOPED_TRACE(load ? "loaded from the stream" : "restored through a filer");
    const auto target = cachingDevice();
    const auto restoredHelper = helperOver(target.get());
    stream->toStart();
    if (load)
      ASSERT_TRUE(restoredHelper->loadDeviceStateFromStream(stream.get()));
    else
      ASSERT_TRUE(
          restoredHelper->restoreDeviceState(readerOf(stream.get(), database.get()).get()));
    KvGsViewImpl* view = viewOf(target.get());
    ASSERT_TRUE(view);
    ASSERT_EQ(view->roots().size(), 1u);
    const auto* restored = dynamic_cast<const KvGsBaseModel*>(view->roots()[0].model.get());
    ASSERT_TRUE(restored);
    EXPECT_NE(restored, model.get());
    EXPECT_EQ(nodeIdsByList(*restored), nodeIdsByList(*model));
    ASSERT_TRUE(view->roots()[0].rootNode);
    EXPECT_EQ(view->roots()[0].rootNode->baseModel(), restored);
    EXPECT_EQ(view->roots()[0].rootNode->drawableId(), database->modelSpaceBlockId().stub());
    const KvSmartPtr<KvMemoryStream> again = KvMemoryStream::createNew(256);
    ASSERT_TRUE(restoredHelper->saveDeviceStateToStream(again.get()));
    EXPECT_EQ(bytesOf(*again), saved);
  }
}

TEST_F(LayoutHelpers, StoringLoadingAndRestoringAnswerWhatTheDeviceAnswersForItsOwnPart) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 1);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  ASSERT_TRUE(helper->saveDeviceStateToStream(stream.get()));
  const std::string bytes = bytesOf(*stream);
  ASSERT_EQ(uint8_t(bytes.back()), 0xD5);
  // A device that cannot store its part makes the whole store answer false.
  device->stores = false;
  EXPECT_FALSE(helper->saveDeviceStateToStream(KvMemoryStream::createNew(256).get()));
  // Whether a state can be stored is the device's answer to a store without a filer.
  EXPECT_FALSE(helper->canStoreDeviceState());
  EXPECT_FALSE(helper->storeDeviceState(nullptr));
  device->stores = true;
  const struct {
    const char* name;
    std::string bytes;
    bool restored;
  } cases[] = {
      {"whole stream", bytes, true},
      {"device part damaged", bytes.substr(0, bytes.size() - 1) + std::string(1, '\0'), false},
      {"device part missing", bytes.substr(0, bytes.size() - 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = [&] {
      const KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(256);
      in->writeBytes(c.bytes.data(), uint32_t(c.bytes.size()));
      in->toStart();
      return in;
    };
    EXPECT_EQ(helper->loadDeviceStateFromStream(read().get()), c.restored);
    EXPECT_EQ(helper->restoreDeviceState(readerOf(read().get(), database.get()).get()), c.restored);
  }
}

TEST_F(LayoutHelpers, ThePaletteAndBackgroundFollowTheLayoutsSpace) {
  const KvDbObjectId model =
      KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow().get())
          ->owningLayoutId();
  const uint32_t* light = kvgiPaletteForBackground(0xFFFFFF);
  const uint32_t* dark = kvgiPaletteForBackground(0x000000);
  const uint32_t* plot = kvgiPlotPalette();
  // The palettes must differ past entry 0 (which becomes the background) for the choice to show;
  // the plot palette differs from the light one at entry 0 only.
  ASSERT_FALSE(std::equal(light + 1, light + 256, dark + 1));
  ASSERT_FALSE(std::equal(dark + 1, dark + 256, plot + 1));
  constexpr uint32_t kGrey = 173 | (174 << 8) | (173 << 16);
  const struct {
    const char* what;
    KvDbObjectId layout;
    bool tileMode;
    bool plotting;
    uint32_t colour;
    uint32_t background, deviceBackground;
    const uint32_t* palette;
  } cases[] = {
      {"paper ignores a colour without its top byte", paperLayout(), true, false, 0x00102030,
       0xFFFFFF, kGrey, light},
      {"model takes a colour with its top byte", model, true, false, 0x01102030, 0x102030,
       0x102030, dark},
      {"model without a colour is black", model, true, false, 0, 0, 0, dark},
      {"a light colour on model", model, true, false, 0x01F0F0F0, 0xF0F0F0, 0xF0F0F0, light},
      {"no layout with TILEMODE off is paper", KvDbObjectId(), false, false, 0, 0xFFFFFF, kGrey,
       light},
      {"plotting on a light background", paperLayout(), true, true, 0, 0xFFFFFF, kGrey, plot},
      {"plotting on a dark background", model, true, true, 0, 0, 0, dark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignTILEMODE(c.tileMode);
    context->setPlotGenerationMode(c.plotting);
    const auto device = KvGsDeviceWrapperMinimalImpl::createNew();
    kvdbSetupLayoutPalette(device.get(), context.get(), c.layout, c.colour);
    EXPECT_EQ(context->backgroundColour(), c.background);
    EXPECT_EQ(device->backgroundColor(), c.deviceBackground);
    int32_t count = 0;
    const uint32_t* given = device->currentPalette(count);
    ASSERT_EQ(count, 256);
    EXPECT_EQ(given[0], c.background);
    EXPECT_TRUE(std::equal(given + 1, given + 256, c.palette + 1));
  }
}

TEST_F(LayoutHelpers, AHelperOutlivesItsDatabase) {
  const auto device = newDevice();
  KvSmartPtr<KvGsPaperLayoutHelper> helper = paperHelper(device.get(), 2);
  helpers.clear();
  ASSERT_EQ(helper->viewCount(), 3);
  ASSERT_NE(helper->layoutGsModel(), nullptr);
  const KvSmartPtr<KvMemoryStream> saved = KvMemoryStream::createNew(256);
  ASSERT_TRUE(helper->saveDeviceStateToStream(saved.get()));
  // The drawing goes first: the helper lets go of its device, layout and model at once.
  context->attachDatabase(nullptr, false);
  database = nullptr;
  EXPECT_EQ(helper->layoutGsModel(), nullptr);
  EXPECT_TRUE(helper->fetchLayoutId().isNull());
  EXPECT_EQ(helper->viewCount(), 0);
  EXPECT_FALSE(helper->currentActiveView());
  // What is asked of it afterwards finds nothing to act on, and its end touches no drawing.
  helper->update(nullptr);
  helper->invalidateAll();
  EXPECT_FALSE(helper->saveDeviceStateToStream(KvMemoryStream::createNew(64).get()));
  saved->toStart();
  EXPECT_FALSE(helper->loadDeviceStateFromStream(saved.get()));
  saved->toStart();
  EXPECT_FALSE(helper->restoreDeviceState(readerOf(saved.get(), nullptr).get()));
  helper = nullptr;
}

TEST_F(LayoutHelpers, TheActiveIndexOutlivesTheViewItNamed) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 3);
  ASSERT_EQ(helper->viewCount(), 4);
  // A view of no device is refused and changes nothing.
  helper->activateView(helper->viewByIndex(1));
  EXPECT_EQ(errorRaisedBy([&] { helper->activateView(helper->makeView(nullptr).get()); }),
            eInvalidInput);
  EXPECT_EQ(helper->currentActiveView().get(), helper->viewByIndex(1));
  // Dropping the active view puts the next one under the index.
  const KvSmartPtr<KvGsView> next(helper->viewByIndex(2));
  ASSERT_TRUE(helper->dropView(helper->viewByIndex(1)));
  EXPECT_EQ(helper->currentActiveView().get(), next.get());
  // Dropping the last one, active, leaves the index past the end: no active view.
  helper->activateView(helper->viewByIndex(2));
  ASSERT_TRUE(helper->dropViewAt(2));
  EXPECT_FALSE(helper->currentActiveView());
}

TEST_F(LayoutHelpers, AnOverlayForUpdatesOnlyComesAndGoesWithEachUpdate) {
  context->setOptionFlags(KvGiContextForDbDatabase::kPaperOverlayDuringUpdate, true);
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 2);
  implOf(paperLayout())->setFlag(KvDbPlotLayoutFlags::kViewportsPlottedFirst, true);
  ASSERT_EQ(helper->viewCount(), 3);
  const KvDbObjectId overall = shownBy(helper->paperView().get());
  for (int i = 0; i < 2; ++i) {
    helper->update(nullptr);
    EXPECT_EQ(device->viewsAtUpdate.back(), 4);
    EXPECT_EQ(helper->viewCount(), 3);
    const KvSmartPtr<KvDbObject> object = overall.openOrThrow();
    EXPECT_EQ(KvDbAbstractViewportData::query(object.get())->fetchGsView(object.get()),
              dynamic_cast<KvGsViewVisibility*>(helper->paperView().get()));
  }
}

TEST_F(LayoutHelpers, AViewportIsClippedByItsClipEntityUnlessThatLiesOnAFrozenLayer) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> viewports;
  const auto helper = paperHelper(device.get(), 1, &viewports);
  ASSERT_EQ(helper->viewCount(), 2);
  // A diamond about the sheet's point (5, 4) on a layer of its own.
  KvDbObjectId layer;
  {
    const KvSmartPtr<KvDbLayerTableRecord> record = KvDbLayerTableRecord::createInstance();
    record->putName(KvString(u"Clips"));
    layer = KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
  }
  KvDbObjectId clip;
  {
    const KvSmartPtr<KvDbPolyline> diamond = KvDbPolyline::createInstance();
    const KvGePoint2d corners[4] = {{5, 3}, {6, 4}, {5, 5}, {4, 4}};
    for (uint32_t i = 0; i < 4; ++i) diamond->insertVertex(i, corners[i]);
    diamond->putClosed(true);
    clip = KvDbBlockTableRecord::query(
               database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
               ->addEntity(diamond.get());
    ASSERT_EQ(diamond->putLayerId(layer), eOk);
  }
  KvDbViewport::cast(viewports[0].openOrThrow(KvDb::openForWriting).get())->putClipEntityId(clip);
  helper->update(nullptr);
  KvGsView* view = helper->viewByIndex(1);
  KvArray<int32_t> counts;
  KvArray<KvGsDCPointDouble> points;
  view->getClipRegion(counts, points);
  ASSERT_EQ(counts.length(), 1);
  ASSERT_GE(points.length(), 4);
  // One device pixel is a hundredth of a sheet unit.
  const KvGsDCPointDouble expected[4] = {{500, 300}, {600, 400}, {500, 500}, {400, 400}};
  for (const KvGsDCPointDouble& corner : expected) {
    bool found = false;
    for (const KvGsDCPointDouble& p : points)
      found = found || (std::fabs(p.x - corner.x) < 1e-6 && std::fabs(p.y - corner.y) < 1e-6);
    EXPECT_TRUE(found) << corner.x << ", " << corner.y;
  }
  // Clipped by the diamond: a point of the viewport's frame outside it is not in the view.
  EXPECT_TRUE(view->containsPoint(KvGsDCPoint{500, 400}));
  EXPECT_FALSE(view->containsPoint(KvGsDCPoint{420, 320}));

  // The clip entity's layer frozen: the viewport keeps its rectangle, so a fresh view of it has
  // no clip region.
  KvDbLayerTableRecord::cast(layer.openOrThrow(KvDb::openForWriting).get())->putFrozen(true);
  const auto otherDevice = newDevice();
  const auto other = kvdbSetupPaperLayoutViews(otherDevice.get(), paperLayout(), context.get());
  helpers.push_back(KvSmartPtr<KvGsLayoutHelper>(other.get()));
  other->paperView()->assignScreenRect(KvGsDCRectDouble{0, 0, 1000, 800});
  other->update(nullptr);
  ASSERT_EQ(other->viewCount(), 2);
  other->viewByIndex(1)->getClipRegion(counts, points);
  EXPECT_TRUE(counts.isEmpty());

  // The clip entity's layer thawed, but the viewport's own layer frozen in the overall
  // viewport: again the rectangle alone.
  KvDbLayerTableRecord::cast(layer.openOrThrow(KvDb::openForWriting).get())->putFrozen(false);
  KvDbObjectId own;
  {
    const KvSmartPtr<KvDbLayerTableRecord> record = KvDbLayerTableRecord::createInstance();
    record->putName(KvString(u"Frames"));
    own = KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
              ->addRecord(record.get());
  }
  ASSERT_EQ(KvDbViewport::cast(viewports[0].openOrThrow(KvDb::openForWriting).get())
                ->putLayerId(own),
            eOk);
  KvArray<KvDbObjectId> frozen;
  frozen.pushBack(own);
  KvDbViewport::cast(KvDbLayout::cast(paperLayout().openOrThrow().get())
                         ->paperViewportId()
                         .openOrThrow(KvDb::openForWriting)
                         .get())
      ->addFrozenLayers(frozen);
  const auto thirdDevice = newDevice();
  const auto third = kvdbSetupPaperLayoutViews(thirdDevice.get(), paperLayout(), context.get());
  helpers.push_back(KvSmartPtr<KvGsLayoutHelper>(third.get()));
  third->paperView()->assignScreenRect(KvGsDCRectDouble{0, 0, 1000, 800});
  third->update(nullptr);
  ASSERT_EQ(third->viewCount(), 2);
  EXPECT_EQ(paperImpl(third.get())->viewRecords()[1].contourCount, 0);
  third->viewByIndex(1)->getClipRegion(counts, points);
  EXPECT_TRUE(counts.isEmpty());
}

// Map imagery that is always there to draw.
class MapExtension : public KvDbGeoDataChunksPE {
 public:
  void drawChunks(KvGiViewportDraw*) override {}
  void drawProvidersString(KvGiViewportDraw*) override {}
  bool isActive() override { return true; }
};

TEST_F(LayoutHelpers, MapDrawablesFollowTheViewsAndLeaveADroppedViewAtOnce) {
  {
    const auto space = database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting);
    space->ensureExtensionDictionary();
    const auto dictionary = KvDbDictionary::cast(
        space->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    dictionary->store(KvString(kvdbGeoDataKey), KvDbGeoData::createInstance().get());
  }
  database->assignGEOMARKERVISIBILITY(0);
  KvStaticRxObject<MapExtension> extension;
  KvDbGeoData::staticClass()->addExtension(KvDbGeoDataChunksPE::staticClass(), &extension);
  struct Unregister {
    ~Unregister() {
      KvDbGeoData::staticClass()->removeExtension(KvDbGeoDataChunksPE::staticClass());
    }
  } unregister;

  const auto device = newDevice();
  const auto helper = modelHelper(device.get());
  ASSERT_EQ(helper->viewCount(), 1);
  const KvGsClientViewInfo info = helper->viewByIndex(0)->clientViewInfo();
  KvSmartPtr<KvGsView> second = helper->makeView(&info);
  helper->appendView(second.get());
  // The map imagery and its providers' text: which imagery drawable depends on the render mode.
  const auto mapOf = [&](KvGsView* view) {
    std::vector<std::string> kinds;
    for (const auto& d : plain(view)->drawables) {
      if (dynamic_cast<KvDbGeoDataProvidersString*>(d.first)) kinds.push_back("providers");
      if (dynamic_cast<KvDbGeoDataChunks*>(d.first))
        kinds.push_back(d.second == helper->layoutGsModel() ? "shaded chunks" : "2d chunks");
    }
    std::sort(kinds.begin(), kinds.end());
    return kinds;
  };
  const int modelsBefore = device->modelsMade;
  helper->update(nullptr);
  const std::vector<std::string> flat{"2d chunks", "providers"};
  EXPECT_EQ(mapOf(helper->viewByIndex(0)), flat);
  EXPECT_EQ(mapOf(second.get()), flat);
  // The providers' text and the flat imagery each have a model of their own, made through the
  // helper once: render type 2 for the text, -3 for the imagery.
  EXPECT_EQ(device->modelsMade, modelsBefore + 2);
  for (const auto& d : plain(second.get())->drawables) {
    const auto* model = dynamic_cast<RecordingModel*>(d.second);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->renderType(),
              dynamic_cast<KvDbGeoDataProvidersString*>(d.first) ? 2 : -3);
  }

  // A shaded view swaps its imagery drawable and keeps one providers' text.
  second->assignMode(3);
  helper->update(nullptr);
  EXPECT_EQ(mapOf(second.get()), (std::vector<std::string>{"providers", "shaded chunks"}));
  EXPECT_EQ(mapOf(helper->viewByIndex(0)), flat);
  EXPECT_EQ(device->modelsMade, modelsBefore + 2);

  // The marker goes on the active view while GEOMARKERVISIBILITY is on, with the helper's
  // model, and follows the active view.
  // The models the marker is drawn with on a view, one per marker drawable.
  const auto markerOn = [&](KvGsView* view) {
    std::vector<KvGsModel*> models;
    for (const auto& d : plain(view)->drawables)
      if (dynamic_cast<KvDbGeoDataMarker*>(d.first)) models.push_back(d.second);
    return models;
  };
  const std::vector<KvGsModel*> withModel{helper->layoutGsModel()};
  database->assignGEOMARKERVISIBILITY(1);
  helper->activateView(second.get());
  helper->update(nullptr);
  EXPECT_EQ(markerOn(second.get()), withModel);
  EXPECT_TRUE(markerOn(helper->viewByIndex(0)).empty());
  helper->activateView(helper->viewByIndex(0));
  helper->update(nullptr);
  EXPECT_TRUE(markerOn(second.get()).empty());
  EXPECT_EQ(markerOn(helper->viewByIndex(0)), withModel);
  database->assignGEOMARKERVISIBILITY(0);
  helper->update(nullptr);
  EXPECT_TRUE(markerOn(helper->viewByIndex(0)).empty());

  // Dropped, the view loses the map at once and is never touched again, even when it is gone.
  ASSERT_TRUE(helper->dropView(second.get()));
  EXPECT_TRUE(mapOf(second.get()).empty());
  second = nullptr;
  helper->update(nullptr);
  EXPECT_EQ(mapOf(helper->viewByIndex(0)), flat);

  // Without the imagery the map leaves every view.
  KvDbGeoData::staticClass()->removeExtension(KvDbGeoDataChunksPE::staticClass());
  helper->update(nullptr);
  EXPECT_TRUE(mapOf(helper->viewByIndex(0)).empty());
  KvDbGeoData::staticClass()->addExtension(KvDbGeoDataChunksPE::staticClass(), &extension);

  // The marker goes on the active view while GEOMARKERVISIBILITY is on.
  database->assignGEOMARKERVISIBILITY(1);
  helper->update(nullptr);
  bool marked = false;
  for (const auto& d : plain(helper->viewByIndex(0))->drawables)
    marked = marked || dynamic_cast<KvDbGeoDataMarker*>(d.first) != nullptr;
  EXPECT_TRUE(marked);
}

TEST_F(LayoutHelpers, AHelperGoingAwayTakesTheMapOnlyOffTheViewsItsDeviceStillHolds) {
  {
    const auto space = database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting);
    space->ensureExtensionDictionary();
    KvDbDictionary::cast(space->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(kvdbGeoDataKey), KvDbGeoData::createInstance().get());
  }
  database->assignGEOMARKERVISIBILITY(0);
  KvStaticRxObject<MapExtension> extension;
  KvDbGeoData::staticClass()->addExtension(KvDbGeoDataChunksPE::staticClass(), &extension);
  struct Unregister {
    ~Unregister() {
      KvDbGeoData::staticClass()->removeExtension(KvDbGeoDataChunksPE::staticClass());
    }
  } unregister;
  // Without change tracking no link reactor keeps the views either.
  context->setOptionFlags(KvGiContextForDbDatabase::kChangeTrackingDisabled, true);

  const auto device = newDevice();
  KvSmartPtr<KvGsModelLayoutHelper> helper = modelHelper(device.get());
  helpers.clear();
  ASSERT_EQ(helper->viewCount(), 1);
  const KvGsClientViewInfo info = helper->viewByIndex(0)->clientViewInfo();
  KvSmartPtr<KvGsView> second = helper->makeView(&info);
  helper->appendView(second.get());
  helper->update(nullptr);
  const KvSmartPtr<KvGsView> first(helper->viewByIndex(0));
  const auto mapped = [](KvGsView* view) {
    int n = 0;
    for (const auto& d : plain(view)->drawables)
      if (dynamic_cast<KvDbGeoDataChunks*>(d.first) ||
          dynamic_cast<KvDbGeoDataProvidersString*>(d.first))
        ++n;
    return n;
  };
  ASSERT_EQ(mapped(first.get()), 2);
  ASSERT_EQ(mapped(second.get()), 2);
  // The second view leaves the device behind the helper's back and is gone.
  ASSERT_TRUE(device->dropView(second.get()));
  second = nullptr;
  helper = nullptr;
  EXPECT_EQ(mapped(first.get()), 0);
}

TEST_F(LayoutHelpers, AChangedViewportReachesItsViewAndASwitchedOffOneIsHidden) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> viewports;
  const auto helper = paperHelper(device.get(), 2, &viewports);
  ASSERT_EQ(helper->viewCount(), 3);
  helper->update(nullptr);
  KvGsView* view = helper->viewByIndex(2);
  ASSERT_EQ(shownBy(view), viewports[1]);
  EXPECT_NEAR(view->viewFieldHeight(), 1, 1e-9);
  {
    const KvDbViewportPtr viewport =
        KvDbViewport::cast(viewports[1].openOrThrow(KvDb::openForWriting).get());
    viewport->putViewHeight(4);
    viewport->putCenterPoint(KvGePoint3d(8, 6, 0));
  }
  EXPECT_NEAR(view->viewFieldHeight(), 4, 1e-9);
  helper->update(nullptr);
  const KvGsDCRectDouble r = view->getScreenRect();
  EXPECT_NEAR((r.xMin + r.xMax) / 2, 800, 1e-6);
  EXPECT_NEAR((r.yMin + r.yMax) / 2, 600, 1e-6);
  ASSERT_TRUE(view->isViewVisible());

  KvDbViewport::cast(viewports[1].openOrThrow(KvDb::openForWriting).get())->setOff();
  helper->update(nullptr);
  EXPECT_FALSE(view->isViewVisible());
  EXPECT_TRUE(helper->viewByIndex(1)->isViewVisible());
  KvDbViewport::cast(viewports[1].openOrThrow(KvDb::openForWriting).get())->setOn();
  helper->update(nullptr);
  EXPECT_TRUE(view->isViewVisible());
}

TEST_F(LayoutHelpers, LineweightScaleFollowsTheViewTheUnitsAndThePlotScale) {
  const KvDbObjectId model =
      KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow().get())
          ->owningLayoutId();
  // A field 100 x 50 on 1000 x 500 pixels: 10 pixels a unit across and up.
  const auto view = KvGsViewWrapperMinimalImpl::createNew();
  view->assignScreenRect(KvGsDCRectDouble{0, 0, 1000, 500});
  const struct {
    const char* what;
    bool rotated;
    int16_t measurement;
    bool layout;
    bool standard;
    double standardScale, numerator, denominator;
    int16_t paperUnits;
    bool plotting, plotted, scaled;
    double expected;
  } cases[] = {
      // Without a layout: a hundredth of the larger scale, per inch in imperial drawings.
      {"metric", false, 1, false, true, 1, 1, 1, 1, false, false, false, 0.1},
      {"imperial", false, 0, false, true, 1, 1, 1, 1, false, false, false, 0.1 / 25.4},
      // Turned a quarter, the off-diagonal entries count (the larger as signed: 10 over -10).
      {"turned", true, 1, false, true, 1, 1, 1, 1, false, false, false, 0.1},
      // With a layout: one plotted unit up the view.
      {"1:1 in millimetres", false, 1, true, true, 1, 1, 1, 1, false, true, false, 0.1},
      {"1:2 custom", false, 1, true, false, 1, 1, 2, 1, false, true, false, 0.2},
      {"a zero scale counts as 1", false, 1, true, false, 1, 0, 2, 1, false, true, false, 0.1},
      {"a negative scale counts as its size", false, 1, true, false, 1, -1, 2, 1, false, true,
       false, 0.2},
      {"inch paper", false, 1, true, true, 1, 1, 1, 0, false, true, false, 0.1 / 25.4},
      {"turned, across the view", true, 1, true, false, 1, 1, 2, 1, false, true, false, 0.2},
      {"plotting without lineweights", false, 1, true, true, 1, 1, 1, 1, true, false, false, 0},
      {"plotting, lineweights unscaled", false, 1, true, false, 1, 1, 2, 1, true, true, false,
       0.2},
      {"plotting, lineweights scaled", false, 1, true, false, 1, 1, 2, 1, true, true, true,
       0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view->placeCamera(KvGePoint3d(0, 0, 1), KvGePoint3d(0, 0, 0),
                      c.rotated ? KvGeVector3d::kXAxis : KvGeVector3d::kYAxis, 100, 50, 0);
    database->assignMEASUREMENT(c.measurement);
    KvDbLayoutImpl* settings = implOf(model);
    settings->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, c.standard);
    settings->standardScale = c.standardScale;
    settings->customScaleNumerator = c.numerator;
    settings->customScaleDenominator = c.denominator;
    settings->paperUnits = c.paperUnits;
    settings->setFlag(KvDbPlotLayoutFlags::kLineweightsPlotted, c.plotted);
    settings->setFlag(KvDbPlotLayoutFlags::kLineweightsScaled, c.scaled);
    const KvSmartPtr<KvDbObject> layout = model.openOrThrow();
    EXPECT_NEAR(kvgsLineweightToDeviceScale(view.get(), database.get(),
                                            c.layout ? layout.get() : nullptr, c.plotting),
                c.expected, 1e-12);
  }
}

TEST_F(LayoutHelpers, TheModelHelperActivatesOnlyAViewThatHoldsThePoint) {
  const auto device = newDevice();
  const auto helper = modelHelper(device.get());
  ASSERT_EQ(helper->viewCount(), 1);
  KvGsView* view = helper->viewByIndex(0);
  view->assignScreenRect(KvGsDCRectDouble{0, 0, 500, 800});
  const KvGsClientViewInfo info = view->clientViewInfo();
  const KvSmartPtr<KvGsView> right = helper->makeView(&info);
  helper->appendView(right.get());
  right->assignScreenRect(KvGsDCRectDouble{500, 0, 1000, 800});
  EXPECT_TRUE(helper->activateViewAtPoint(KvGePoint2d(700, 100)));
  EXPECT_EQ(helper->currentActiveView().get(), right.get());
  EXPECT_TRUE(helper->activateViewAtPoint(KvGePoint2d(100, 100)));
  EXPECT_EQ(helper->currentActiveView().get(), view);
  // A hidden view is passed over; outside every view there is no fallback.
  right->hideView();
  EXPECT_TRUE(helper->activateViewAtPoint(KvGePoint2d(500, 100)));
  EXPECT_EQ(helper->currentActiveView().get(), view);
  EXPECT_FALSE(helper->activateViewAtPoint(KvGePoint2d(2000, 100)));
  EXPECT_EQ(helper->currentActiveView().get(), view);
  // A change of something other than the viewport table leaves the active view.
  helper->activateView(right.get());
  addViewport(3, 3, 1, 1);
  EXPECT_EQ(helper->currentActiveView().get(), right.get());
  helper->dropView(right.get());
}

TEST_F(LayoutHelpers, TheOverallViewportReachesThePaperViewAsAPlanWireframe) {
  const struct {
    const char* name;
    bool overall;
  } cases[] = {{"overall viewport", true}, {"floating viewport", false}};
  const KvGeVector3d tilted(1, 1, 1);
  // Graphics-system views answer the view protocol once the root services are loaded.
  kvdbAttachAbstractViewForGsView(true);
  struct Detach {
    ~Detach() { kvdbAttachAbstractViewForGsView(false); }
  } detach;
  const auto device = newDevice();
  std::vector<KvDbObjectId> made;
  const auto helper = paperHelper(device.get(), 1, &made);
  ASSERT_EQ(helper->viewCount(), 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGsView* view = c.overall ? helper->paperView().get() : helper->viewByIndex(1);
    const KvDbObjectId id = shownBy(view);
    ASSERT_EQ(id, c.overall ? KvDbLayout::cast(paperLayout().openOrThrow().get())->paperViewportId()
                            : made[0]);
    {
      const KvDbViewportPtr viewport =
          KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get());
      viewport->putViewDirection(tilted);
      viewport->putRenderMode(3);
    }
    view->assignMode(5);
    const KvSmartPtr<KvDbObject> object = id.openOrThrow();
    helper->refreshViewFromViewport(view, object.get());
    const KvGeVector3d shown = view->cameraPosition() - view->cameraTarget();
    const KvGeVector3d expected = c.overall ? KvGeVector3d::kZAxis : tilted;
    EXPECT_NEAR(shown.cross(expected).length() / shown.length(), 0.0, 1e-9);
    EXPECT_GT(shown.dotProduct(expected), 0.0);
    // The floating viewport's own render mode reaches its view.
    EXPECT_EQ(view->mode(), c.overall ? 0 : 3);
    EXPECT_FALSE(view->isPerspectiveView());
    // The viewport keeps its own view.
    const KvDbViewportPtr viewport = KvDbViewport::cast(object.get());
    EXPECT_EQ(viewport->fetchRenderMode(), 3);
    EXPECT_NEAR(viewport->fetchViewDirection().cross(tilted).length(), 0.0, 1e-9);
  }
}

TEST_F(LayoutHelpers, HelpersAnswerAsTheirOwnInterfaceTheLayoutHelperAndTheDevice) {
  // The classes as registered: name and parent.
  const struct {
    KvRxClass* cls;
    const char16_t* name;
    KvRxClass* parent;
  } classes[] = {
      {KvGsLayoutHelper::staticClass(), u"KvGsLayoutHelper", KvGsDevice::staticClass()},
      {KvGsPaperLayoutHelper::staticClass(), u"KvGsPaperLayoutHelper",
       KvGsLayoutHelper::staticClass()},
      {KvGsModelLayoutHelper::staticClass(), u"KvGsModelLayoutHelper",
       KvGsLayoutHelper::staticClass()},
  };
  for (const auto& c : classes) {
    ASSERT_NE(c.cls, nullptr);
    SCOPED_TRACE(c.cls->className().length());
    EXPECT_EQ(c.cls->className(), KvString(c.name));
    EXPECT_EQ(c.cls->parentClass(), c.parent);
  }
  const auto paperDevice = newDevice();
  const auto modelDevice = newDevice();
  const KvSmartPtr<KvGsLayoutHelper> paper(paperHelper(paperDevice.get(), 1).get());
  const KvSmartPtr<KvGsLayoutHelper> model(modelHelper(modelDevice.get()).get());
  const struct {
    const char* name;
    KvGsLayoutHelper* helper;
    KvRxClass* asked;
    bool answers;
  } cases[] = {
      {"paper as its interface", paper.get(), KvGsPaperLayoutHelper::staticClass(), true},
      {"paper as a layout helper", paper.get(), KvGsLayoutHelper::staticClass(), true},
      {"paper as a device", paper.get(), KvGsDevice::staticClass(), true},
      {"paper as the model kind", paper.get(), KvGsModelLayoutHelper::staticClass(), false},
      {"model as its interface", model.get(), KvGsModelLayoutHelper::staticClass(), true},
      {"model as a layout helper", model.get(), KvGsLayoutHelper::staticClass(), true},
      {"model as a device", model.get(), KvGsDevice::staticClass(), true},
      {"model as the paper kind", model.get(), KvGsPaperLayoutHelper::staticClass(), false},
      {"no class", model.get(), nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvRxObjectPtr answer(c.helper->extensionFor(c.asked), kvAdopt);
    EXPECT_EQ(answer.get(), c.answers ? static_cast<KvRxObject*>(c.helper) : nullptr);
  }
  EXPECT_EQ(paper->dynamicClass(), KvGsPaperLayoutHelper::staticClass());
  EXPECT_EQ(model->dynamicClass(), KvGsModelLayoutHelper::staticClass());
}

TEST_F(LayoutHelpers, AHelperAnswersTheExtensionsOfItsOwnClassThenOfTheLayoutHelperClass) {
  const auto paperDevice = newDevice();
  const auto modelDevice = newDevice();
  const KvSmartPtr<KvGsLayoutHelper> paper(paperHelper(paperDevice.get(), 1).get());
  const KvSmartPtr<KvGsLayoutHelper> model(modelHelper(modelDevice.get()).get());
  KvRxClass* asked = KvAbstractViewPE::staticClass();
  KvStaticRxObject<KvGiDummyContext<KvGiContext>> ownExtension, sharedExtension;
  KvGsPaperLayoutHelper::staticClass()->addExtension(asked, &ownExtension);
  KvGsLayoutHelper::staticClass()->addExtension(asked, &sharedExtension);
  struct Remove {
    KvRxClass* asked;
    ~Remove() {
      KvGsPaperLayoutHelper::staticClass()->removeExtension(asked);
      KvGsLayoutHelper::staticClass()->removeExtension(asked);
    }
  } remove{asked};
  const KvRxObjectPtr paperAnswer(paper->extensionFor(asked), kvAdopt);
  const KvRxObjectPtr modelAnswer(model->extensionFor(asked), kvAdopt);
  EXPECT_EQ(paperAnswer.get(), static_cast<KvRxObject*>(&ownExtension));
  EXPECT_EQ(modelAnswer.get(), static_cast<KvRxObject*>(&sharedExtension));
}

TEST_F(LayoutHelpers, AHelperNeedsADeviceWhoseContextIsADatabasesContext) {
  KvStaticRxObject<KvGiDummyContext<KvGiContext>> other;
  const struct {
    const char* name;
    KvGiContext* context;
    KvResult code;
  } cases[] = {
      {"context of another class", &other, eNotThatKindOfClass},
      {"no context", nullptr, eNullPtr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto device = newDevice();
    device->assignUserContext(c.context);
    EXPECT_EQ(errorRaisedBy([&] { kvgsCreateModelLayoutHelper(device.get(), paperLayout()); }),
              c.code);
    EXPECT_EQ(errorRaisedBy([&] { kvgsCreatePaperLayoutHelper(device.get(), paperLayout()); }),
              c.code);
  }
}

TEST_F(LayoutHelpers, TheWrappedDeviceIsTheOneTheHelperWasMadeOver) {
  const auto device = newDevice();
  device->assignUserContext(context.get());
  const KvDbObjectId layout = database->modelSpaceBlockId();
  const auto helper = kvgsCreateModelLayoutHelper(device.get(), layout);
  EXPECT_EQ(helper->wrappedDevice().get(), device.get());
  EXPECT_EQ(helper->fetchLayoutId(), layout);
  // Forwarded operations reach that device; the resize in doubles goes through the helper's
  // own resize.
  helper->resize(KvGsDCRect{0, 0, 320, 200});
  EXPECT_EQ(device->deviceRect(), (KvGsDCRect{0, 0, 320, 200}));
  helper->resizeDouble(KvGsDCRectDouble{0, 0, 640, 400});
  EXPECT_EQ(device->deviceRect(), (KvGsDCRect{0, 0, 640, 400}));
  EXPECT_EQ(helper->sizeDouble().xMax, 640.0);
  helper->assignBackgroundColor(0x00123456u);
  EXPECT_EQ(device->backgroundColor(), 0x00123456u);
  const int before = device->invalidations;
  helper->invalidateAll();
  EXPECT_EQ(device->invalidations, before + 1);
}

TEST_F(LayoutHelpers, EveryOtherDeviceOperationReachesTheWrappedDeviceWithItsAnswer) {
  const KvSmartPtr<ForwardProbeDevice> device(KvRxObjectImpl<ForwardProbeDevice>::createObject());
  device->assignUserContext(context.get());
  for (const bool paper : {false, true}) {
    SCOPED_TRACE(paper ? "paper helper" : "model helper");
    const KvSmartPtr<KvGsLayoutHelper> helper =
        paper ? KvSmartPtr<KvGsLayoutHelper>(
                    kvgsCreatePaperLayoutHelper(device.get(), paperLayout()).get())
              : KvSmartPtr<KvGsLayoutHelper>(
                    kvgsCreateModelLayoutHelper(device.get(), paperLayout()).get());
    const uint32_t colours[3] = {1, 2, 3};
    const struct {
      const char* call;
      std::function<bool()> ask;
    } cases[] = {
        {"deviceProperties", [&] { return helper->deviceProperties(), true; }},
        {"invalidateRect 1 2 30 40", [&] { return helper->invalidateRect({1, 2, 30, 40}), true; }},
        {"isValid", [&] { return helper->isValid(); }},
        {"isUpToDate", [&] { return helper->isUpToDate(); }},
        {"refresh", [&] { return helper->refresh(), true; }},
        {"supportsPartialUpdate", [&] { return helper->supportsPartialUpdate(); }},
        {"assignLogicalPalette 3", [&] { return helper->assignLogicalPalette(colours, 3), true; }},
        {"snapshotImage 77", [&] { return helper->snapshotImage({0, 0, 77, 9}), true; }},
        {"regenerateAll", [&] { return helper->regenerateAll(), true; }},
        {"isModelCompatible", [&] { return helper->isModelCompatible(helper->layoutGsModel()); }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.call);
      device->calls.clear();
      EXPECT_TRUE(c.ask());
      ASSERT_FALSE(device->calls.empty());
      EXPECT_EQ(device->calls.front(), c.call);
    }
    // The device's context, palette and views are the helper's.
    EXPECT_EQ(helper->userContext(), static_cast<KvGiContext*>(context.get()));
    helper->assignPalette(colours, 3);
    int32_t count = 0;
    int32_t deviceCount = 0;
    EXPECT_EQ(helper->currentPalette(count), device->currentPalette(deviceCount));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(deviceCount, 3);
    EXPECT_TRUE(plain(helper->makeView(nullptr).get()));
    EXPECT_TRUE(helper->acceptsModel(helper->layoutGsModel()));
  }
}

TEST_F(LayoutHelpers, TheModelsOpenFunctionGivesObjectsThatAreNotErased) {
  const auto device = newDevice();
  const auto helper = modelHelper(device.get());
  auto* model = dynamic_cast<RecordingModel*>(helper->layoutGsModel());
  ASSERT_TRUE(model);
  ASSERT_TRUE(model->open);
  const KvDbObjectId viewport = addViewport(3, 3, 1, 1);
  const KvSmartPtr<KvGiDrawable> live = model->open(viewport.stub());
  EXPECT_EQ(live.get(), static_cast<KvGiDrawable*>(viewport.openOrThrow().get()));
  // Under undo the erased object stays, open for those who ask for erased objects.
  database->startUndoStep();
  viewport.openOrThrow(KvDb::openForWriting)->setErased(true);
  ASSERT_TRUE(viewport.open(KvDb::openForReading, true));
  EXPECT_FALSE(model->open(viewport.stub()));
  EXPECT_FALSE(model->open(nullptr));
}

TEST_F(LayoutHelpers, RelinkingBindsEachViewportObjectToItsViewAgain) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> made;
  const auto helper = paperHelper(device.get(), 2, &made);
  ASSERT_EQ(helper->viewCount(), 3);
  const auto boundView = [](KvDbObjectId id) {
    const KvSmartPtr<KvDbObject> object = id.openOrThrow();
    return static_cast<const void*>(
        KvDbAbstractViewportData::query(object.get())->fetchGsView(object.get()));
  };
  for (int32_t i = 0; i < helper->viewCount(); ++i) {
    const KvSmartPtr<KvDbObject> object = shownBy(helper->viewByIndex(i)).openOrThrow();
    KvDbAbstractViewportData::query(object.get())->putGsView(object.get(), nullptr);
  }
  ASSERT_EQ(boundView(made[0]), nullptr);
  helper->relinkViewportsToViews();
  for (int32_t i = 0; i < helper->viewCount(); ++i) {
    SCOPED_TRACE(i);
    KvGsView* view = helper->viewByIndex(i);
    EXPECT_EQ(boundView(shownBy(view)),
              static_cast<const void*>(dynamic_cast<KvGsViewVisibility*>(view)));
  }
}

TEST_F(LayoutHelpers, RelinkingPassesOverAViewOfNoObjectAndRefusesAnObjectThatIsNoViewport) {
  // Without change tracking no link reactor needs the views' objects as they are added.
  const auto own = newContext(database.get());
  own->setOptionFlags(KvGiContextForDbDatabase::kChangeTrackingDisabled, true);
  const auto device = newDevice();
  const auto helper = modelHelper(device.get(), own.get());
  ASSERT_EQ(helper->viewCount(), 1);
  const KvDbObjectId record = shownBy(helper->viewByIndex(0));
  const auto boundView = [&] {
    const KvSmartPtr<KvDbObject> object = record.openOrThrow();
    return static_cast<const void*>(
        KvDbAbstractViewportData::query(object.get())->fetchGsView(object.get()));
  };
  // A view whose viewport was erased for good.
  const KvDbObjectId gone = addViewport(3, 3, 1, 1);
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  KvGsClientViewInfo info;
  info.viewportObjectId = gone.stub();
  helper->appendView(helper->makeView(&info).get());
  {
    const KvSmartPtr<KvDbObject> object = record.openOrThrow();
    KvDbAbstractViewportData::query(object.get())->putGsView(object.get(), nullptr);
  }
  helper->relinkViewportsToViews();
  EXPECT_EQ(boundView(),
            static_cast<const void*>(dynamic_cast<KvGsViewVisibility*>(helper->viewByIndex(0))));
  // A view that names an object without the viewport protocol.
  info.viewportObjectId = database->layerTableId().stub();
  helper->appendView(helper->makeView(&info).get());
  EXPECT_EQ(errorRaisedBy([&] { helper->relinkViewportsToViews(); }), eNotThatKindOfClass);
}

TEST_F(LayoutHelpers, WithChangeTrackingOffAChangedRecordDoesNotReachTheModelView) {
  const struct {
    const char* name;
    bool trackingOff;
  } cases[] = {{"tracking on", false}, {"tracking off", true}};
  double z = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto own = newContext(database.get());
    own->setOptionFlags(KvGiContextForDbDatabase::kChangeTrackingDisabled, c.trackingOff);
    const auto device = newDevice();
    const auto helper = modelHelper(device.get(), own.get());
    ASSERT_EQ(helper->viewCount(), 1);
    EXPECT_EQ(modelImpl(helper.get())->linkReactors().isEmpty(), c.trackingOff);
    EXPECT_EQ(modelImpl(helper.get())->internal().callback == nullptr, c.trackingOff);
    const double before = helper->viewByIndex(0)->cameraTarget().z;
    z += 5;
    {
      const auto record =
          KvDbViewportTableRecord::query(activeRecord().openOrThrow(KvDb::openForWriting).get());
      record->putTarget(KvGePoint3d(1, 2, z));
    }
    EXPECT_NEAR(helper->viewByIndex(0)->cameraTarget().z, c.trackingOff ? before : z, 1e-9);
  }
}

TEST_F(LayoutHelpers, TheModelUpdateSetsLightsInBlocksAndTheViewsContextualColours) {
  context->setOptionFlags(KvGiContextForDbDatabase::kContextualColours, true);
  const auto device = newDevice();
  const auto helper = modelHelper(device.get());
  ASSERT_EQ(helper->viewCount(), 1);
  auto* model = dynamic_cast<RecordingModel*>(helper->layoutGsModel());
  ASSERT_NE(model, nullptr);
  auto* colours = dynamic_cast<KvGiContextualColorsImpl*>(
      helper->viewByIndex(0)->clientViewInfo().contextualColors);
  ASSERT_NE(colours, nullptr);
  colours->setContext(0);
  const struct {
    int16_t lightsInBlocks;
    bool enabled;
  } cases[] = {{1, true}, {0, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lightsInBlocks);
    database->assignLIGHTSINBLOCKS(c.lightsInBlocks);
    helper->update(nullptr);
    EXPECT_EQ(model->lights, c.enabled);
  }
  // A model-space view in wireframe has the 2D wireframe colour context.
  EXPECT_EQ(colours->context(), 2);
}

TEST_F(LayoutHelpers, LineweightsScaledByThePlotAreAppliedAtEveryUpdate) {
  context->setOptionFlags(KvGiContextForDbDatabase::kLineweightsScaledByPlot, true);
  const auto device = newDevice();
  const auto helper = modelHelper(device.get());
  ASSERT_EQ(helper->viewCount(), 1);
  RecordingView* view = plain(helper->viewByIndex(0));
  ASSERT_NE(view, nullptr);
  database->assignLWDISPLAY(true);
  host.assignLWDISPSCALE(0.5);
  // A field 100 x 50 on 1000 x 500 pixels.
  view->assignScreenRect(KvGsDCRectDouble{0, 0, 1000, 500});
  view->placeCamera(KvGePoint3d(0, 0, 1), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 100, 50, 0);
  const KvSmartPtr<KvDbObject> layout = helper->fetchLayoutId().openOrThrow();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    view->assignLineweightToDcScale(7.0);
    helper->update(nullptr);
    const double expected = kvgsLineweightToDeviceScale(view, database.get(), layout.get(), false);
    ASSERT_GT(expected, 0.0);
    EXPECT_NEAR(view->lineweightToDcScale(), expected * 0.5, 1e-12);
  }
}

TEST_F(LayoutHelpers, TheModelHelperFollowsTheActiveRecordOfTheViewportTable) {
  // A second "*Active" record gives the model helper a second view.
  KvDbObjectId second;
  {
    const auto record = KvDbViewportTableRecord::createInstance();
    record->putName(KvString(u"*Active"));
    second = KvDbViewportTable::query(database->viewportTableId().openOrThrow(KvDb::openForWriting)
                                          .get())
                 ->addRecord(record.get());
  }
  const KvDbObjectId first = activeRecord();
  ASSERT_NE(first, second);
  const struct {
    const char* name;
    bool trackingOff;
  } cases[] = {{"tracking on", false}, {"tracking off", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const auto table =
          KvDbViewportTable::query(database->viewportTableId().openOrThrow(KvDb::openForWriting)
                                       .get());
      table->makeActiveViewport(first);
    }
    const auto own = newContext(database.get());
    own->setOptionFlags(KvGiContextForDbDatabase::kChangeTrackingDisabled, c.trackingOff);
    const auto device = newDevice();
    const auto helper = modelHelper(device.get(), own.get());
    ASSERT_EQ(helper->viewCount(), 2);
    ASSERT_TRUE(helper->activateViewportById(first));
    // Another object's change leaves the active view.
    {
      const auto record =
          KvDbViewportTableRecord::query(second.openOrThrow(KvDb::openForWriting).get());
      record->putTarget(KvGePoint3d(1, 2, 3));
    }
    EXPECT_EQ(shownBy(helper->currentActiveView().get()), first);
    {
      const auto table =
          KvDbViewportTable::query(database->viewportTableId().openOrThrow(KvDb::openForWriting)
                                       .get());
      table->makeActiveViewport(second);
    }
    ASSERT_EQ(activeRecord(), second);
    EXPECT_EQ(shownBy(helper->currentActiveView().get()), c.trackingOff ? first : second);
  }
}

TEST_F(LayoutHelpers, AModelUpdateOverAContextOfAnotherClassPlacesTheMarkerAndStops) {
  const auto device = newDevice();
  const auto helper = modelHelper(device.get());
  ASSERT_EQ(helper->viewCount(), 1);
  database->assignGEOMARKERVISIBILITY(1);
  KvStaticRxObject<KvGiDummyContext<KvGiContext>> other;
  device->assignUserContext(&other);
  const int updates = device->updates;
  EXPECT_EQ(errorRaisedBy([&] { helper->update(nullptr); }), eNotThatKindOfClass);
  device->assignUserContext(context.get());
  // The geographic steps come before the context is needed; the device is not updated.
  bool marked = false;
  for (const auto& d : plain(helper->viewByIndex(0))->drawables)
    marked = marked || dynamic_cast<KvDbGeoDataMarker*>(d.first) != nullptr;
  EXPECT_TRUE(marked);
  EXPECT_EQ(device->updates, updates);
}

TEST_F(LayoutHelpers, TheModelHelpersViewOperationsKeepALinkReactorPerView) {
  const struct {
    const char* name;
    bool trackingOff;
  } cases[] = {{"tracking on", false}, {"tracking off", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto own = newContext(database.get());
    own->setOptionFlags(KvGiContextForDbDatabase::kChangeTrackingDisabled, c.trackingOff);
    const auto device = newDevice();
    const auto helper = modelHelper(device.get(), own.get());
    KvGsModelLayoutHelperImpl* impl = modelImpl(helper.get());
    ASSERT_EQ(helper->viewCount(), 1);
    const auto reactors = [&] { return impl->linkReactors().length(); };
    const auto expected = [&](int32_t n) { return c.trackingOff ? 0 : n; };
    KvGsClientViewInfo info;
    info.viewportObjectId = activeRecord().stub();
    const KvSmartPtr<KvGsView> appended = helper->makeView(&info);
    const KvSmartPtr<KvGsView> inserted = helper->makeView(&info);
    helper->appendView(appended.get());
    EXPECT_EQ(reactors(), expected(2));
    helper->insertViewAt(0, inserted.get());
    EXPECT_EQ(reactors(), expected(3));
    ASSERT_EQ(helper->viewCount(), 3);
    EXPECT_TRUE(helper->dropView(appended.get()));
    EXPECT_EQ(reactors(), expected(2));
    EXPECT_TRUE(helper->dropViewAt(0));
    EXPECT_EQ(reactors(), expected(1));
    EXPECT_EQ(helper->viewCount(), 1);
    helper->dropAllViews();
    EXPECT_EQ(reactors(), 0);
    EXPECT_EQ(helper->viewCount(), 0);
    EXPECT_EQ(impl->internal().callback, nullptr);
  }
}

TEST_F(LayoutHelpers, PaperViewAndViewportRefreshRefuseAViewOfNoDevice) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> made;
  const auto helper = paperHelper(device.get(), 1, &made);
  ASSERT_EQ(helper->viewCount(), 2);
  const KvSmartPtr<KvGsView> stray = helper->makeView(nullptr);
  const KvSmartPtr<KvDbObject> viewport = made[0].openOrThrow();
  EXPECT_EQ(errorRaisedBy([&] { helper->assignPaperView(stray.get()); }), eInvalidInput);
  EXPECT_EQ(helper->paperView().get(), helper->viewByIndex(0));
  EXPECT_EQ(errorRaisedBy([&] { helper->refreshViewFromViewport(stray.get(), viewport.get()); }),
            eInvalidInput);
  // A view of the device becomes the paper view.
  helper->assignPaperView(helper->viewByIndex(1));
  EXPECT_EQ(helper->paperView().get(), helper->viewByIndex(1));
}

TEST_F(LayoutHelpers, ViewsAddedAfterTheFirstEvaluationHavePriority) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 1);
  KvGsPaperLayoutHelperImpl* impl = paperImpl(helper.get());
  ASSERT_EQ(impl->viewRecords().size(), 2u);
  constexpr uint32_t kPriority = KvGsViewportDisplayLimits::kPriority;
  // Before the first evaluation the views are the layout's own.
  EXPECT_EQ(impl->viewRecords()[1].state & kPriority, 0u);
  helper->update(nullptr);
  const KvDbObjectId appended = addViewport(8, 6, 1, 1);
  ASSERT_EQ(helper->viewCount(), 3);
  ASSERT_EQ(impl->viewRecords().size(), 3u);
  EXPECT_EQ(shownBy(helper->viewByIndex(2)), appended);
  EXPECT_NE(impl->viewRecords()[2].state & kPriority, 0u);
  // A view of the same viewport (a helper links every view to the object it shows).
  KvGsClientViewInfo info;
  info.viewportObjectId = appended.stub();
  const KvSmartPtr<KvGsView> inserted = helper->makeView(&info);
  helper->insertViewAt(1, inserted.get());
  ASSERT_EQ(impl->viewRecords().size(), 4u);
  EXPECT_NE(impl->viewRecords()[1].state & kPriority, 0u);
  EXPECT_EQ(impl->viewRecords()[2].state & kPriority, 0u);
  // Dropping a view takes its record with it.
  EXPECT_TRUE(helper->dropViewAt(1));
  ASSERT_EQ(impl->viewRecords().size(), 3u);
  EXPECT_EQ(impl->viewRecords()[1].state & kPriority, 0u);
  EXPECT_NE(impl->viewRecords()[2].state & kPriority, 0u);
}

TEST_F(LayoutHelpers, ViewStatesForUndoKeepTheShownBitOfTheCurrentState) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 2);
  helper->update(nullptr);
  KvGsPaperLayoutHelperImpl* impl = paperImpl(helper.get());
  ASSERT_EQ(impl->viewRecords().size(), 3u);
  KvArray<int32_t> states;
  states.pushBack(99);
  impl->saveViewStates(states);
  ASSERT_EQ(states.length(), 3);
  for (int32_t i = 0; i < states.length(); ++i)
    EXPECT_EQ(uint32_t(states[i]), impl->viewRecords()[size_t(i)].state) << i;
  constexpr uint32_t kShown = KvGsViewportDisplayLimits::kShown;
  const uint32_t shownNow = impl->viewRecords()[1].state & kShown;
  // Stored words other than the shown bit come back; the shown bit stays as it is; a word past
  // the records is ignored.
  KvArray<int32_t> stored;
  stored.pushBack(int32_t(0x1 | 0x8 | (kShown & ~shownNow)));
  stored.pushBack(int32_t(0x4 | kShown));
  stored.pushBack(0);
  stored.pushBack(0x2);
  const uint32_t shown2 = impl->viewRecords()[2].state & kShown;
  const uint32_t shown0 = impl->viewRecords()[0].state & kShown;
  impl->restoreViewStates(stored);
  EXPECT_EQ(impl->viewRecords()[0].state, 0x1u | 0x8u | shown0);
  EXPECT_EQ(impl->viewRecords()[1].state, 0x4u | shownNow);
  EXPECT_EQ(impl->viewRecords()[2].state, shown2);
}

TEST_F(LayoutHelpers, AResizePlacesTheViewportViewsFromTheirRecordsAgain) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 2);
  ASSERT_EQ(helper->viewCount(), 3);
  helper->update(nullptr);
  const KvGsDCRectDouble placed = helper->viewByIndex(2)->getScreenRect();
  const KvGsDCRectDouble sheet = helper->paperView()->getScreenRect();
  helper->viewByIndex(2)->assignScreenRect(KvGsDCRectDouble{1, 2, 3, 4});
  helper->resize(KvGsDCRect{0, 0, 1000, 800});
  EXPECT_EQ(helper->viewByIndex(2)->getScreenRect(), placed);
  EXPECT_EQ(helper->paperView()->getScreenRect(), sheet);
  EXPECT_EQ(device->deviceRect(), (KvGsDCRect{0, 0, 1000, 800}));
}

TEST_F(LayoutHelpers, AnUpdateOfThePaperViewAloneSetsItsLooksAndPlacesNothing) {
  const auto device = newDevice();
  const auto helper = paperHelper(device.get(), 1);
  ASSERT_EQ(helper->viewCount(), 2);
  ASSERT_TRUE(helper->dropViewAt(1));
  ASSERT_EQ(helper->viewCount(), 1);
  implOf(paperLayout())->setFlag(KvDbPlotLayoutFlags::kViewportsPlottedFirst, true);
  const KvSmartPtr<KvGsView> paper = helper->paperView();
  paper->assignLinetypeScaleMultiplier(3.0);
  paper->assignLineweightToDcScale(5.0);
  helper->update(nullptr);
  EXPECT_EQ(paper->linetypeScaleMultiplier(), 1.0);
  EXPECT_EQ(paper->lineweightToDcScale(), 0.0);
  EXPECT_NE(paper->viewFlags() & 0x100u, 0u);
  // No overlay: the sheet alone does not plot viewports first.
  EXPECT_EQ(helper->viewCount(), 1);
  EXPECT_EQ(paperImpl(helper.get())->overlayView(), nullptr);
  EXPECT_EQ(device->updates, 1);
}

TEST_F(LayoutHelpers, RefreshingAViewFromItsViewportRecordsWhetherItIsDisplayed) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> made;
  const auto helper = paperHelper(device.get(), 1, &made);
  ASSERT_EQ(helper->viewCount(), 2);
  KvGsPaperLayoutHelperImpl* impl = paperImpl(helper.get());
  KvGsView* view = helper->viewByIndex(1);
  using Limits = KvGsViewportDisplayLimits;
  const struct {
    const char* name;
    bool on;
    bool visible;
    uint32_t preset;    // of the bits 0x20 and 0x40 before the refresh
    uint32_t expected;  // of the bits 0x1, 0x40, 0x80 after it
  } cases[] = {
      {"off, view visible", false, true, Limits::kShown,
       Limits::kNotDisplayed | Limits::kCompareVisibility},
      {"off, view hidden", false, false, Limits::kShown, Limits::kNotDisplayed},
      {"on, view hidden", true, false, 0, Limits::kShown | Limits::kCompareVisibility},
      {"on, view visible", true, true, 0, Limits::kShown},
      // Once eligible, the shown bit is the display limits' to set: it stays as it was.
      {"off once eligible", false, false, Limits::kOnceEligible | Limits::kShown,
       Limits::kNotDisplayed | Limits::kShown},
      {"on once eligible", true, true, Limits::kOnceEligible, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const KvDbViewportPtr viewport =
          KvDbViewport::cast(made[0].openOrThrow(KvDb::openForWriting).get());
      if (c.on)
        viewport->setOn();
      else
        viewport->setOff();
    }
    if (c.visible)
      view->showView();
    else
      view->hideView();
    auto& state = const_cast<uint32_t&>(impl->viewRecords()[1].state);
    state = (state & ~(Limits::kOnceEligible | Limits::kShown)) | c.preset;
    const KvSmartPtr<KvDbObject> viewport = made[0].openOrThrow();
    helper->refreshViewFromViewport(view, viewport.get());
    const uint32_t bits = Limits::kNotDisplayed | Limits::kShown | Limits::kCompareVisibility;
    EXPECT_EQ(impl->viewRecords()[1].state & bits, c.expected);
  }
}

TEST_F(LayoutHelpers, ANewMainViewportOfTheLayoutMakesItsViewActive) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> made;
  const auto helper = paperHelper(device.get(), 2, &made);
  ASSERT_EQ(helper->viewCount(), 3);
  const auto viewOf = [&](KvDbObjectId id) -> KvGsView* {
    for (int32_t i = 0; i < helper->viewCount(); ++i)
      if (shownBy(helper->viewByIndex(i)) == id) return helper->viewByIndex(i);
    return nullptr;
  };
  for (const KvDbObjectId& main : {made[1], made[0]}) {
    helper->activateView(helper->paperView().get());
    KvDbLayout::cast(paperLayout().openOrThrow(KvDb::openForWriting).get())
        ->makeViewportActive(main);
    ASSERT_EQ(KvDbLayout::cast(paperLayout().openOrThrow().get())->mainViewportId(), main);
    ASSERT_NE(viewOf(main), nullptr);
    EXPECT_EQ(helper->currentActiveView().get(), viewOf(main));
  }
  // A change of the layout that keeps its main viewport leaves the active view.
  helper->activateView(helper->paperView().get());
  KvDbLayout::cast(paperLayout().openOrThrow(KvDb::openForWriting).get())->putPsltscale(false);
  EXPECT_EQ(helper->currentActiveView().get(), helper->paperView().get());
}

TEST_F(LayoutHelpers, AKeptOverlayStaysLastAndLetsGoOfTheSheetWhenTheHelperGoes) {
  context->setOptionFlags(KvGiContextForDbDatabase::kPaperOverlayViewKept, true);
  const auto device = newDevice();
  KvSmartPtr<KvGsPaperLayoutHelper> helper = paperHelper(device.get(), 1);
  ASSERT_EQ(helper->viewCount(), 2);
  helper->update(nullptr);
  ASSERT_EQ(helper->viewCount(), 3);
  KvGsView* overlay = paperImpl(helper.get())->overlayView();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(helper->viewByIndex(2), overlay);
  // Kept, the overlay draws the paper block after the update.
  const KvSmartPtr<KvDbObject> paperBlock = database->paperSpaceBlockId().openOrThrow();
  EXPECT_TRUE(plain(overlay)->holds(paperBlock.get()));
  // New viewports' views go before the overlay.
  const KvDbObjectId added = addViewport(8, 6, 1, 1);
  ASSERT_EQ(helper->viewCount(), 4);
  EXPECT_EQ(shownBy(helper->viewByIndex(2)), added);
  EXPECT_EQ(helper->viewByIndex(3), overlay);
  // The overall viewport is bound to the overlay; the helper's end unbinds it.
  const KvDbObjectId overall = shownBy(helper->paperView().get());
  const auto boundView = [&] {
    const KvSmartPtr<KvDbObject> object = overall.openOrThrow();
    return KvDbAbstractViewportData::query(object.get())->fetchGsView(object.get());
  };
  EXPECT_EQ(boundView(), dynamic_cast<KvGsViewVisibility*>(overlay));
  helpers.clear();
  helper = nullptr;
  EXPECT_EQ(boundView(), nullptr);

  // Without change tracking no link reactor lets go of the sheet: the helper's end does.
  const auto untracked = newContext(database.get());
  untracked->setOptionFlags(KvGiContextForDbDatabase::kPaperOverlayViewKept |
                                KvGiContextForDbDatabase::kChangeTrackingDisabled,
                            true);
  const auto otherDevice = newDevice();
  KvSmartPtr<KvGsPaperLayoutHelper> other =
      kvdbSetupPaperLayoutViews(otherDevice.get(), paperLayout(), untracked.get());
  other->paperView()->assignScreenRect(KvGsDCRectDouble{0, 0, 1000, 800});
  other->update(nullptr);
  ASSERT_NE(paperImpl(other.get())->overlayView(), nullptr);
  EXPECT_EQ(boundView(), dynamic_cast<KvGsViewVisibility*>(paperImpl(other.get())->overlayView()));
  other = nullptr;
  EXPECT_EQ(boundView(), nullptr);
}

TEST_F(LayoutHelpers, AViewportViewShowsModelSpaceThroughItsViewportAndBecomesActive) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> made;
  const auto helper = paperHelper(device.get(), 1, &made);
  ASSERT_EQ(helper->viewCount(), 2);
  helper->activateView(helper->paperView().get());
  const KvSmartPtr<KvDbObject> viewport = made[0].openOrThrow();
  const struct {
    const char* name;
    int32_t index;
    int32_t expectedAt;
  } cases[] = {{"appended", -1, 2}, {"inserted", 1, 1}};
  const KvSmartPtr<KvDbObject> modelSpace = database->modelSpaceBlockId().openOrThrow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvGsView> view = c.index < 0
                                          ? helper->appendViewport(viewport.get())
                                          : helper->insertViewportView(viewport.get(), c.index);
    ASSERT_TRUE(view);
    EXPECT_EQ(helper->viewByIndex(c.expectedAt), view.get());
    EXPECT_EQ(helper->currentActiveView().get(), view.get());
    EXPECT_EQ(shownBy(view.get()), made[0]);
    EXPECT_NE(view->clientViewInfo().viewportFlags & 0x1u, 0u);
    // Background mode 0 is flag 0x80 of the view.
    EXPECT_NE(view->viewFlags() & 0x80u, 0u);
    EXPECT_TRUE(plain(view.get())->holds(modelSpace.get()));
    EXPECT_EQ(plain(view.get())->drawables.back().second, helper->layoutGsModel());
    // The record holds the viewport's place on the sheet: centre (1, 2), 1 x 1.
    const auto& record = paperImpl(helper.get())->viewRecords()[size_t(c.expectedAt)];
    EXPECT_NEAR(record.lowerLeft.x, 0.5, 1e-12);
    EXPECT_NEAR(record.upperRight.y, 2.5, 1e-12);
  }
}

TEST_F(LayoutHelpers, ALinkReactorForgetsAnObjectThatLeavesMemory) {
  KvSmartPtr<KvDbDatabase> other = emptyDatabase();
  other->createDefaultObjects(0);
  const auto otherContext = newContext(other.get());
  const auto device = newDevice();
  device->assignUserContext(otherContext.get());
  const KvSmartPtr<KvGsView> view = device->makeView(nullptr);
  KvSmartPtr<KvDbGsLinkReactorMS> reactor;
  {
    const KvDbObjectId record =
        KvDbViewportTable::query(other->viewportTableId().openOrThrow().get())->activeViewportId();
    const KvSmartPtr<KvDbObject> object = record.openOrThrow();
    reactor = kvgsAttachLinkReactor(view.get(), object.get(), nullptr);
  }
  ASSERT_FALSE(reactor->linkedObjectId().isNull());
  otherContext->attachDatabase(nullptr, false);
  other = nullptr;
  EXPECT_TRUE(reactor->linkedObjectId().isNull());
  // Nothing is left to leave.
  reactor->detach();
}

TEST_F(LayoutHelpers, DetachingOneOfTwoLinkReactorsLeavesTheObjectBoundToTheOther) {
  const KvDbObjectId id = addViewport(2, 2, 1, 1);
  const auto device = newDevice();
  device->assignUserContext(context.get());
  const KvSmartPtr<KvGsView> first = device->makeView(nullptr);
  const KvSmartPtr<KvGsView> second = device->makeView(nullptr);
  const auto boundView = [&] {
    const KvSmartPtr<KvDbObject> object = id.openOrThrow();
    return KvDbAbstractViewportData::query(object.get())->fetchGsView(object.get());
  };
  const auto visibility = [](const KvSmartPtr<KvGsView>& v) {
    return dynamic_cast<KvGsViewVisibility*>(v.get());
  };
  KvSmartPtr<KvDbGsLinkReactorMS> a, b;
  {
    const KvSmartPtr<KvDbObject> object = id.openOrThrow();
    EXPECT_EQ(errorRaisedBy([&] { kvgsAttachLinkReactor(nullptr, object.get(), nullptr); }),
              eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { kvgsAttachLinkReactor(first.get(), nullptr, nullptr); }),
              eInvalidInput);
    a = kvgsAttachLinkReactor(first.get(), object.get(), nullptr);
    EXPECT_EQ(boundView(), visibility(first));
    b = kvgsAttachLinkReactor(second.get(), object.get(), nullptr);
  }
  EXPECT_EQ(boundView(), visibility(second));
  EXPECT_EQ(a->linkedObjectId(), id);
  EXPECT_EQ(b->linkedView(), second.get());
  b->detach();
  EXPECT_EQ(boundView(), visibility(first));
  a->detach();
  EXPECT_EQ(boundView(), nullptr);
}

TEST_F(LayoutHelpers, WithAModelTheDatabasesChangesReachItUnderTheOwnersId) {
  const auto device = newDevice();
  std::vector<KvDbObjectId> made;
  const auto helper = paperHelper(device.get(), 1, &made);
  auto* model = dynamic_cast<RecordingModel*>(helper->layoutGsModel());
  ASSERT_TRUE(model);
  KvDbObjectId later;
  const struct {
    const char* name;
    std::function<void()> change;
    const char* reported;
  } cases[] = {
      {"appended", [&] { later = addViewport(7, 7, 1, 1); }, "added"},
      {"modified",
       [&] {
         KvDbViewport::cast(made[0].openOrThrow(KvDb::openForWriting).get())
             ->putCenterPoint(KvGePoint3d(1, 3, 0));
       },
       "modified"},
      {"erased",
       [&] {
         database->startUndoStep();
         later.openOrThrow(KvDb::openForWriting)->setErased(true);
       },
       "erased"},
      {"unerased", [&] { database->undo(); }, "unerased"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model->calls.clear();
    model->parents.clear();
    c.change();
    bool reported = false;
    for (size_t i = 0; i < model->calls.size(); ++i)
      if (model->calls[i] == c.reported) {
        EXPECT_EQ(model->parents[i], database->paperSpaceBlockId());
        reported = true;
      }
    EXPECT_TRUE(reported);
  }
  // A change of MAXACTVP redraws the device even with a model.
  const int before = device->invalidations;
  database->assignMAXACTVP(database->fetchMAXACTVP() == 4 ? 5 : 4);
  EXPECT_GT(device->invalidations, before);
}

TEST_F(LayoutHelpers, AViewWhoseObjectDoesNotOpenGetsNoLinkReactor) {
  const auto device = newDevice();
  device->assignUserContext(context.get());
  const KvSmartPtr<KvGsView> view = device->makeView(nullptr);
  KvDbGsLinkReactorArray reactors;
  EXPECT_EQ(errorRaisedBy([&] { kvgsEnsureLinkReactor(reactors, view.get(), nullptr); }),
            eNullObjectId);
  EXPECT_TRUE(reactors.isEmpty());
}

TEST_F(LayoutHelpers, WithoutAModelTheDatabasesChangesRedrawTheWholeDevice) {
  const auto own = newContext(database.get());
  own->setGsModelEnabled(false);
  const auto device = newDevice();
  // The sheet and a viewport, through a helper of the shared context; this one has no model.
  std::vector<KvDbObjectId> made;
  paperHelper(device.get(), 1, &made);
  const auto bare = newDevice();
  const auto modelless = kvdbSetupPaperLayoutViews(bare.get(), paperLayout(), own.get());
  helpers.push_back(KvSmartPtr<KvGsLayoutHelper>(modelless.get()));
  ASSERT_EQ(modelless->layoutGsModel(), nullptr);
  KvDbObjectId later;
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"appended", [&] { addViewport(7, 7, 1, 1); }},
      {"modified",
       [&] {
         KvDbViewport::cast(made[0].openOrThrow(KvDb::openForWriting).get())
             ->putCenterPoint(KvGePoint3d(1, 3, 0));
       }},
      {"erased",
       [&] {
         later = addViewport(8, 6, 1, 1);
         database->startUndoStep();
         later.openOrThrow(KvDb::openForWriting)->setErased(true);
       }},
      // Undoing the erase unerases the viewport.
      {"unerased",
       [&] {
         database->undo();
         EXPECT_FALSE(later.objectErased());
       }},
      {"MAXACTVP changed",
       [&] { database->assignMAXACTVP(database->fetchMAXACTVP() == 4 ? 5 : 4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = bare->invalidations;
    try {
      c.change();
    } catch (const KvError& e) {
      ADD_FAILURE() << "raised " << int(e.resultCode());
    }
    EXPECT_GT(bare->invalidations, before);
  }
}

}  // namespace kvgslayouthelpertest
