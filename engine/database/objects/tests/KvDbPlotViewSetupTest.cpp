#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "KvAbstractViewPE.h"
#include "KvDbAbstractViewportDataForTabRec.h"
#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbPlotViewSetup.h"
#include "KvDbSheetViewport.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGsLayoutHelper.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvTestSupport.h"

namespace kvdbplotviewsetuptest {

namespace {

constexpr uint32_t kDpi = 254;  // 10 pixels per millimetre

class PlotViewSetup : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    // The views made here show no viewport object, so nothing tracks them.
    context->setOptionFlags(KvGiContextForDbDatabase::kChangeTrackingDisabled, true);
    context->attachDatabase(database.get(), false);
    device->assignUserContext(context.get());
    helper = kvgsCreateModelLayoutHelper(device.get(), layoutNamed(u"Model"));
    view = helper->makeView(nullptr);
    helper->appendView(view.get());
    helper->activateView(view.get());
    // An A4 sheet in millimetres, plotted as a layout at 1:1.
    KvDbLayoutImpl* s = settings();
    s->paperWidth = 210;
    s->paperHeight = 297;
    s->paperUnits = 1;
    s->plotType = 5;
    s->standardScale = 1;
    s->leftMargin = s->bottomMargin = s->rightMargin = s->topMargin = 0;
    s->plotOrigin = KvGePoint2d(0, 0);
    s->paperImageOrigin = KvGePoint2d(0, 0);
  }
  void TearDown() override {
    view = nullptr;
    helper = nullptr;
    device = nullptr;
    context->attachDatabase(nullptr, false);
    KvDbLayoutTest::TearDown();
  }
  // Model space is the current space of a new drawing.
  KvDbLayoutImpl* settings() { return implOf(layoutNamed(u"Model")); }
  void useCustomScale(double numerator, double denominator) {
    settings()->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, false);
    settings()->customScaleNumerator = numerator;
    settings()->customScaleDenominator = denominator;
  }
  void useWindow(double xa, double ya, double xb, double yb) {
    settings()->plotType = 4;
    settings()->plotWindowMin = KvGePoint2d(xa, ya);
    settings()->plotWindowMax = KvGePoint2d(xb, yb);
  }
  KvGsDCRect setup(uint32_t flags = 0) {
    KvGsDCRect paper{-1, -1, -1, -1};
    kvdbSetupPlotView(paper, helper.get(), database.get(), flags, kDpi);
    return paper;
  }
  KvDbObjectId activeRecord() {
    return KvDbViewportTable::query(database->viewportTableId().openOrThrow().get())
        ->activeViewportId();
  }
  void addBox(const KvGePoint3d& low, const KvGePoint3d& high) {
    const auto block =
        KvDbBlockTableRecord::query(modelBlock().openOrThrow(KvDb::openForWriting).get());
    block->addEntity(KvSmartPtr<BoxEntity>(new BoxEntity(KvGeExtents3d(low, high)), kvAdopt).get());
  }

  KvSmartPtr<KvGiContextForDbDatabase> context{
      KvRxObjectImpl<KvGiContextForDbDatabase>::createObject()};
  KvSmartPtr<KvGsDeviceWrapperMinimalImpl> device = KvGsDeviceWrapperMinimalImpl::createNew();
  KvSmartPtr<KvGsModelLayoutHelper> helper;
  KvSmartPtr<KvGsView> view;
};

TEST_F(PlotViewSetup, LayoutPlotsFillTheSheetInEveryRotation) {
  struct Case {
    int16_t rotation;
    double left, bottom, right, top;  // margins in millimetres
    KvGsDCRect paper, device;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, {0, 0, 2100, 2970}, {0, 0, 2100, 2970}},
      {1, 0, 0, 0, 0, {0, 0, 2970, 2100}, {0, 0, 2970, 2100}},
      // Turned by half a turn the device rectangle runs the other way.
      {2, 0, 0, 0, 0, {0, 0, 2100, 2970}, {2100, 2970, 0, 0}},
      {3, 0, 0, 0, 0, {0, 0, 2970, 2100}, {2970, 2100, 0, 0}},
      {4, 0, 0, 0, 0, {0, 0, 2100, 2970}, {0, 0, 0, 0}},
      {0, 5, 10, 3, 7, {50, 100, 2070, 2900}, {50, 100, 2070, 2900}},
      // A quarter turn moves each margin to the next side.
      {1, 5, 10, 3, 7, {70, 50, 2870, 2070}, {70, 50, 2870, 2070}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " margin " << c.left);
    KvDbLayoutImpl* s = settings();
    s->plotRotation = c.rotation;
    s->leftMargin = c.left;
    s->bottomMargin = c.bottom;
    s->rightMargin = c.right;
    s->topMargin = c.top;
    EXPECT_EQ(setup(), c.paper);
    EXPECT_EQ(helper->deviceRect(), c.device);
  }
}

TEST_F(PlotViewSetup, LayoutPlotLooksAtTheSheetCentreAtItsScale) {
  struct Case {
    const char* name;
    bool standard;
    double factor, numerator, denominator;
    int16_t units;
    double width, height;  // the camera's field
  };
  const Case cases[] = {
      {"1:1", true, 1, 1, 1, 1, 210, 297},
      {"standard 2:1", true, 2, 1, 1, 1, 105, 148.5},
      {"custom 1:2", false, 1, 1, 2, 1, 420, 594},
      {"custom 0:1 counts as 1:1", false, 1, 0, 1, 1, 210, 297},
      // A denominator of 0 would make the scale infinite or undefined.
      {"custom 1:0 counts as 1:1", false, 1, 1, 0, 1, 210, 297},
      {"inches", true, 1, 1, 1, 0, 210 / 25.4, 297 / 25.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbLayoutImpl* s = settings();
    s->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, c.standard);
    s->standardScale = c.factor;
    s->customScaleNumerator = c.numerator;
    s->customScaleDenominator = c.denominator;
    s->paperUnits = c.units;
    EXPECT_EQ(setup(), (KvGsDCRect{0, 0, 2100, 2970}));
    EXPECT_EQ(helper->deviceRect(), (KvGsDCRect{0, 0, 2100, 2970}));
    EXPECT_DOUBLE_EQ(view->viewFieldWidth(), c.width);
    EXPECT_DOUBLE_EQ(view->viewFieldHeight(), c.height);
    const KvGePoint3d target = view->cameraTarget();
    EXPECT_DOUBLE_EQ(target.x, c.width / 2);
    EXPECT_DOUBLE_EQ(target.y, c.height / 2);
    EXPECT_EQ(target.z, 0.0);
    EXPECT_EQ(view->cameraPosition(), target + KvGeVector3d(0, 0, 1));
  }
}

TEST_F(PlotViewSetup, WindowPlotsAreClippedCentredOrFitted) {
  struct Case {
    const char* name;
    uint32_t layoutFlags;
    int16_t scaleType;
    double ya, yb;
    KvGsDCRect paper, device;
  };
  using namespace KvDbPlotLayoutFlags;
  const Case cases[] = {
      {"1:1", 0, 16, 0, 50, {0, 0, 1000, 500}, {0, 0, 1000, 500}},
      {"centred", kCenteredOnPaper, 16, 0, 50, {550, 1235, 1550, 1735}, {550, 1235, 1550, 1735}},
      // Scale 2.1, so the window's width fills the sheet's.
      {"fitted", kStandardScaleUsed, 0, 0, 50, {0, 0, 2100, 1050}, {0, 0, 2100, 1050}},
      // A view without height cannot be fitted: scale 0.
      {"fitted without height", kStandardScaleUsed, 0, 50, 50, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbLayoutImpl* s = settings();
    s->layoutFlags = uint16_t(c.layoutFlags);
    s->standardScaleType = c.scaleType;
    s->customScaleNumerator = s->customScaleDenominator = 1;
    useWindow(0, c.ya, 100, c.yb);
    EXPECT_EQ(setup(), c.paper);
    EXPECT_EQ(helper->deviceRect(), c.device);
  }
  // The window is in the view's coordinates about the target: here the world's.
  EXPECT_EQ(view->cameraTarget(), KvGePoint3d(50, 50, 0));
  EXPECT_DOUBLE_EQ(view->viewFieldWidth(), 100);
  EXPECT_DOUBLE_EQ(view->viewFieldHeight(), 0);
  KvGePoint2d low, high;
  view->getViewportCorners(low, high);
  EXPECT_EQ(low, KvGePoint2d(0, 0));
  EXPECT_EQ(high, KvGePoint2d(1, 1));
}

TEST_F(PlotViewSetup, ExtentsAndNamedViewsPlaceTheCamera) {
  addBox(KvGePoint3d(10, 20, 0), KvGePoint3d(110, 70, 0));
  useCustomScale(1, 1);
  settings()->plotType = 1;
  setup();
  EXPECT_EQ(view->cameraTarget(), KvGePoint3d(60, 45, 0));
  EXPECT_DOUBLE_EQ(view->viewFieldWidth(), 100);
  EXPECT_DOUBLE_EQ(view->viewFieldHeight(), 50);
  EXPECT_EQ(helper->deviceRect(), (KvGsDCRect{0, 0, 1000, 500}));

  const KvSmartPtr<KvDbViewTableRecord> named = KvDbViewTableRecord::createInstance();
  named->putName(KvString(u"North"));
  named->putCenterPoint(KvGePoint2d(20, 30));
  named->putViewHeight(40);
  named->putViewWidth(60);
  settings()->plotViewId =
      KvDbSymbolTable::cast(database->viewTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(named.get());
  settings()->plotType = 3;
  setup();
  EXPECT_EQ(view->cameraTarget(), KvGePoint3d(20, 30, 0));
  EXPECT_DOUBLE_EQ(view->viewFieldWidth(), 60);
  EXPECT_DOUBLE_EQ(view->viewFieldHeight(), 40);
  EXPECT_EQ(helper->deviceRect(), (KvGsDCRect{0, 0, 600, 400}));
}

TEST_F(PlotViewSetup, ZoomAddsAMarginThatTheCallerGetsBack) {
  addBox(KvGePoint3d(10, 20, 0), KvGePoint3d(110, 70, 0));
  using namespace KvDbPlotViewFlags;
  struct Case {
    const char* name;
    uint32_t flags;
    double fieldBefore;
    double factor;
  };
  const Case cases[] = {
      {"plain", 0, 100, 1.02},
      // 100.5 / 100 is above the limit.
      {"from a field of 100", kMarginFromViewSize, 100, 1.001},
      {"from a field of 10000", kMarginFromViewSize, 10000, 10000.5 / 10000},
      {"from no field", kMarginFromViewSize, 0, 1.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->placeCamera(KvGePoint3d(0, 0, 1), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0),
                      c.fieldBefore, c.fieldBefore / 2, 0);
    view->assignViewportCorners(KvGePoint2d(0.5, 0.5), KvGePoint2d(1, 1));
    KvGeExtents3d box;
    kvdbZoomToExtentsForOutput({0, 0, 800, 600}, helper.get(), database.get(), box, c.flags);
    EXPECT_EQ(helper->deviceRect(), (KvGsDCRect{0, 0, 800, 600}));
    EXPECT_DOUBLE_EQ(box.maxPoint.x - box.minPoint.x, 100 * c.factor);
    EXPECT_DOUBLE_EQ(box.maxPoint.y - box.minPoint.y, 50 * c.factor);
    EXPECT_DOUBLE_EQ(view->viewFieldWidth(), 100 * c.factor);
    EXPECT_DOUBLE_EQ(view->viewFieldHeight(), 50 * c.factor);
    const KvGePoint3d target = view->cameraTarget();
    EXPECT_NEAR(target.x, 60, 1e-9);
    EXPECT_NEAR(target.y, 45, 1e-9);
    KvGePoint2d low, high;
    view->getViewportCorners(low, high);
    EXPECT_EQ(low, KvGePoint2d(0, 0));
  }

  // Given extents stand as they are, with no margin.
  const KvGeExtents3d given(KvGePoint3d(-10, -5, 0), KvGePoint3d(10, 5, 0));
  KvGeExtents3d box = given;
  kvdbZoomToExtentsForOutput({0, 0, 80, 60}, helper.get(), database.get(), box, kKeepExtents);
  EXPECT_TRUE(box.isEqualTo(given, KvGeTolerance{0, 0}));
  EXPECT_DOUBLE_EQ(view->viewFieldWidth(), 20);
  EXPECT_DOUBLE_EQ(view->viewFieldHeight(), 10);
}

TEST_F(PlotViewSetup, TheOverallViewportsViewIsFoundByItsClientInformation) {
  const KvDbObjectId active = activeRecord();
  ASSERT_FALSE(active.isNull());
  EXPECT_EQ(kvdbOverallViewportIdOfCurrentLayout(database.get(), true), active);
  EXPECT_EQ(kvdbOpenOverallViewport(true, database.get())->id(), active);
  EXPECT_EQ(kvdbFindViewOfOverallViewport(helper.get(), database.get()), nullptr);
  KvGsClientViewInfo info;
  info.viewportObjectId = active.stub();
  const KvSmartPtr<KvGsView> second = helper->makeView(&info);
  helper->appendView(second.get());
  EXPECT_EQ(kvdbFindViewOfOverallViewport(helper.get(), database.get()), second.get());
  // Model space has no paper viewport.
  EXPECT_TRUE(kvdbOverallViewportIdOfCurrentLayout(database.get(), false).isNull());
  EXPECT_EQ(kvdbOpenOverallViewport(false, database.get()).get(), nullptr);
}

TEST_F(PlotViewSetup, TheDatabaseExtensionSetsUpAndZoomsTheHelper) {
  const auto pe = KvDbBaseDatabasePE::cast(database.get());
  ASSERT_NE(pe.get(), nullptr);
  for (const int16_t rotation : {0, 1}) {
    settings()->plotRotation = rotation;
    KvGsDCRect paper{-1, -1, -1, -1};
    pe->setupPlotView(paper, helper.get(), database.get(), 0, kDpi);
    const KvGsDCRect expected =
        rotation == 0 ? KvGsDCRect{0, 0, 2100, 2970} : KvGsDCRect{0, 0, 2970, 2100};
    EXPECT_EQ(paper, expected);
    EXPECT_EQ(helper->deviceRect(), expected);
  }
  KvGeExtents3d box(KvGePoint3d(-10, -5, 0), KvGePoint3d(10, 5, 0));
  pe->zoomToExtentsForOutput({0, 0, 80, 60}, helper.get(), database.get(), box,
                             KvDbPlotViewFlags::kKeepExtents);
  EXPECT_EQ(helper->deviceRect(), (KvGsDCRect{0, 0, 80, 60}));
  EXPECT_DOUBLE_EQ(view->viewFieldWidth(), 20);
  EXPECT_DOUBLE_EQ(view->viewFieldHeight(), 10);
  KvGsDCRect paper;
  EXPECT_EQ(errorRaisedBy([&] { pe->setupPlotView(paper, nullptr, database.get(), 0, kDpi); }),
            eNullObjectId);
}

TEST_F(PlotViewSetup, MissingPartsAndWrongDevicesAreRefused) {
  const auto plainDevice = KvGsDeviceWrapperMinimalImpl::createNew();
  const auto paperDevice = KvGsDeviceWrapperMinimalImpl::createNew();
  paperDevice->assignUserContext(context.get());
  const auto paperHelper = kvgsCreatePaperLayoutHelper(paperDevice.get(), layoutNamed(u"Model"));
  const auto bareDevice = KvGsDeviceWrapperMinimalImpl::createNew();
  bareDevice->assignUserContext(context.get());
  const auto bareModel = kvgsCreateModelLayoutHelper(bareDevice.get(), layoutNamed(u"Model"));
  KvGsDCRect paper;
  KvGeExtents3d box;
  KvDbDatabase* db = database.get();
  using namespace KvDbPlotViewFlags;
  struct Case {
    const char* name;
    std::function<void()> call;
    KvResult code;
  };
  const Case cases[] = {
      {"setup without database", [&] { kvdbSetupPlotView(paper, helper.get(), nullptr, 0, kDpi); },
       eNullObjectId},
      {"setup without device", [&] { kvdbSetupPlotView(paper, nullptr, db, 0, kDpi); },
       eNullObjectId},
      {"setup on a plain device", [&] { kvdbSetupPlotView(paper, plainDevice.get(), db, 0, kDpi); },
       eNotThatKindOfClass},
      {"setup without active view", [&] { kvdbSetupPlotView(paper, bareModel.get(), db, 0, kDpi); },
       eNullObjectId},
      {"setup at 0 dpi", [&] { kvdbSetupPlotView(paper, helper.get(), db, 0, 0); },
       eInvalidInput},
      {"setup with a database of another class",
       [&] { kvdbSetupPlotView(paper, helper.get(), plainDevice.get(), 0, kDpi); }, eNotThatKindOfClass},
      {"zoom without database",
       [&] { kvdbZoomToExtentsForOutput({}, helper.get(), nullptr, box, 0); }, eNullObjectId},
      {"zoom without device", [&] { kvdbZoomToExtentsForOutput({}, nullptr, db, box, 0); },
       eNullObjectId},
      {"zoom on a plain device", [&] { kvdbZoomToExtentsForOutput({}, plainDevice.get(), db, box, 0); },
       eNotThatKindOfClass},
      {"zoom without active view",
       [&] { kvdbZoomToExtentsForOutput({}, bareModel.get(), db, box, 0); }, eNullObjectId},
      {"zoom without overall viewport",
       [&] { kvdbZoomToExtentsForOutput({}, paperHelper.get(), db, box, 0); }, eNullObjectId},
      {"zoom to the extents of a graphics view of no graphics system",
       [&] { kvdbZoomToExtentsForOutput({}, helper.get(), db, box, kExtentsFromGsView); },
       eNotInitializedYet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorRaisedBy(c.call), c.code);
  }
  settings()->plotType = 1;
  EXPECT_EQ(errorRaisedBy([&] { kvdbSetupPlotView(paper, helper.get(), db, kExtentsFromGsView, kDpi); }),
            eNotInitializedYet);
}

// The graphics view's extents come from a view of the graphics system's own class; the view is
// the helper's only one, else the one that shows the overall viewport.
TEST_F(PlotViewSetup, ExtentsFromTheGraphicsViewNeedItsViewClass) {
  using namespace KvDbPlotViewFlags;
  KvDbDatabase* db = database.get();
  KvGeExtents3d box(KvGePoint3d(-10, -5, 0), KvGePoint3d(10, 5, 0));
  // Kept extents ask nothing of the view: the view is zoomed to them as given.
  kvdbZoomToExtentsForOutput({0, 0, 80, 60}, helper.get(), db, box,
                             kExtentsFromGsView | kKeepExtents);
  EXPECT_DOUBLE_EQ(view->viewFieldWidth(), 20);
  EXPECT_DOUBLE_EQ(view->viewFieldHeight(), 10);
  EXPECT_FALSE(kvdbExtentsFromGsView(helper.get(), db, kKeepExtents, box));

  KvRxClassDescription description;
  description.name = KvString(u"KvGsViewImpl");
  description.parent = KvGsView::staticClass();
  KvRxClass* viewClass = kvrxRegisterClass(description);
  EXPECT_EQ(errorRaisedBy([&] { kvdbExtentsFromGsView(helper.get(), db, 0, box); }),
            eNotThatKindOfClass);
  kvrxUnregisterClass(viewClass);

  // With a second view, neither showing the overall viewport, there is no view to ask.
  helper->appendView(helper->makeView(nullptr).get());
  EXPECT_FALSE(kvdbExtentsFromGsView(helper.get(), db, 0, box));
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbZoomToExtentsForOutput({}, helper.get(), db, box, kExtentsFromGsView);
            }),
            eNullObjectId);
}

// A plan view over a fixed target that shows fixed extents (in its eye coordinates) and counts
// how often it is asked for them. Only what the plot set-up reads of a view is answered here;
// the rest is a viewport record's, which these tests never reach.
class FixedViewPE : public KvDbAbstractViewportDataForDbVpTabRec {
 public:
  FixedViewPE(const KvGePoint3d& target, double width, double height, const KvGeExtents3d& shown)
      : target_(target), width_(width), height_(height), shown_(shown) {}
  KvGePoint3d fetchViewTarget(const KvRxObject*) const override { return target_; }
  KvGeVector3d fetchViewDirection(const KvRxObject*) const override { return KvGeVector3d::kZAxis; }
  KvGeVector3d fetchViewUpVector(const KvRxObject*) const override { return KvGeVector3d::kYAxis; }
  double fetchFieldWidth(const KvRxObject*) const override { return width_; }
  double fetchFieldHeight(const KvRxObject*) const override { return height_; }
  bool fetchPerspective(const KvRxObject*) const override { return false; }
  KvGeVector2d fetchViewOffset(const KvRxObject*) const override { return KvGeVector2d(0, 0); }
  double fetchLensLength(const KvRxObject*) const override { return 50; }
  bool fetchViewExtents(const KvRxObject*, KvGeExtents3d& extents) const override {
    ++asked;
    extents = shown_;
    return true;
  }
  bool extendViewExtents(const KvRxObject* view, KvGeExtents3d& extents, bool, bool,
                         const KvGeMatrix3d*) const override {
    return fetchViewExtents(view, extents);
  }
  mutable int asked = 0;

 private:
  KvGePoint3d target_;
  double width_, height_;
  KvGeExtents3d shown_;
};

// A view of the class the graphics system registers as "KvGsViewImpl"; this program has no
// graphics system, so the test registers the class. The view protocol comes from that class.
class GraphicsSystemView : public KvGsViewWrapperMinimalImpl {
 public:
  explicit GraphicsSystemView(KvRxClass* c) : KvGsViewWrapperMinimalImpl(nullptr), class_(c) {}
  KvRxClass* dynamicClass() const override { return class_; }
  KvRxObject* extensionFor(const KvRxClass* requested) const override {
    if (KvRxObject* own = kvrxOwnExtension(this, requested, class_)) return own;
    return KvGsViewWrapperMinimalImpl::extensionFor(requested);
  }

 private:
  KvRxClass* class_;
};

// A paper-space viewport with a frame, whose own class carries its view protocol.
class FramedViewport : public KvTestViewport, public KvDbSheetViewport {
 public:
  FramedViewport(KvRxClass* c, const KvGePoint3d& centre, double width, double height)
      : KvTestViewport(1, 1), centre_(centre), width_(width), height_(height) {
    ownClass = c;
  }
  KvRxObject* extensionFor(const KvRxClass* requested) const override {
    if (KvRxObject* own = kvrxOwnExtension(this, requested, ownClass)) return own;
    return KvTestViewport::extensionFor(requested);
  }
  KvDbObjectId fetchVXRecordId() const override { return KvDbObjectId(); }
  void putVXRecordId(KvDbObjectId) override {}
  void setOn() override {}
  void setOff() override {}
  bool isDisplayed() const override { return true; }
  KvDbObjectId fetchVisualStyleId() const override { return KvDbObjectId(); }
  KvGePoint3d fetchCenterPoint() const override { return centre_; }
  double fetchWidth() const override { return width_; }
  double fetchHeight() const override { return height_; }

 private:
  KvGePoint3d centre_;
  double width_, height_;
};

// What the graphics views show, in their eye coordinates: 80 x 40 about (10, 10).
constexpr KvGeExtents3d kShown(KvGePoint3d(-30, -10, 0), KvGePoint3d(50, 30, 0));

// How each space's overall viewport looks: the world point at its view centre (the origin of its
// eye coordinates), the target it stores, and its field.
struct SpaceView {
  KvGePoint3d centre, target;
  double width, height;
};
// Model space: the "*Active" record looks at (0, 0, 0) with its centre 5 to the right and 5
// down.
const SpaceView kModelView{KvGePoint3d(5, -5, 0), KvGePoint3d(0, 0, 0), 60, 30};
// The paper layout's overall viewport: a frame 40 x 100 about (100, 60), seen from above its
// centre, so that it spans (-20, -50) to (20, 50) in eye coordinates.
const SpaceView kSheetView{KvGePoint3d(100, 60, 0), KvGePoint3d(100, 60, 0), 40, 100};

class PlotViewFromGsView : public PlotViewSetup {
 protected:
  void SetUp() override {
    PlotViewSetup::SetUp();
    KvRxClassDescription d;
    d.name = KvString(u"KvGsViewImpl");
    d.parent = KvGsView::staticClass();
    kvrxRegisterClassInto(viewClass, d);
    viewClass->addExtension(KvAbstractViewPE::staticClass(), &shownPE);
    d.name = KvString(u"FramedViewport");
    d.parent = KvDbEntity::staticClass();
    kvrxRegisterClassInto(viewportClass, d);
    viewportClass->addExtension(KvAbstractViewPE::staticClass(), &sheetPE);

    const auto active = KvSmartPtr<KvDbViewportTableRecord>::fromObject(
        activeRecord().openOrThrow(KvDb::openForWriting).get());
    active->putTarget(kModelView.target);
    active->putCenterPoint(KvGePoint2d(kModelView.centre.x, kModelView.centre.y));
    active->putViewHeight(kModelView.height);
    active->putViewWidth(kModelView.width);
    active->downgradeToRead();

    // The model helper's only view is one of the graphics system.
    helper->dropAllViews();
    view = KvRxObjectImpl<GraphicsSystemView>::createObject(viewClass);
    helper->appendView(view.get());
    helper->activateView(view.get());

    // The paper layout, with its overall viewport, gets a paper helper of the same kind; it
    // takes its default paper when it first becomes current, so it is set up after that.
    const KvSmartPtr<FramedViewport> frame(
        new FramedViewport(viewportClass, kSheetView.centre, kSheetView.width, kSheetView.height),
        kvAdopt);
    KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        paperBlock().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(frame.get());
    // The viewport entity itself, which would enter its layout's lists, lives above this library.
    const KvDbLayoutPtr sheet = openLayout(database->layoutOfBlock(paperBlock()));
    KvDbLayoutImpl::of(sheet.get())->resetViewportLists();
    sheet->rebuildViewportListsFromBlock();
    database->assignTILEMODE(false);
    paperLayout = database->currentSpaceLayoutId();
    ASSERT_EQ(kvdbOverallViewportIdOfCurrentLayout(database.get(), false), frame->id());
    database->assignTILEMODE(true);
    for (KvDbLayoutImpl* s : {settings(), implOf(paperLayout)}) {
      s->paperWidth = 210;
      s->paperHeight = 297;
      s->paperUnits = 1;
      s->plotRotation = 0;
      s->leftMargin = s->bottomMargin = s->rightMargin = s->topMargin = 0;
      s->plotOrigin = s->paperImageOrigin = KvGePoint2d(0, 0);
      s->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, false);
      s->setFlag(KvDbPlotLayoutFlags::kCenteredOnPaper, false);
      s->customScaleNumerator = s->customScaleDenominator = 1;
    }
    paperDevice->assignUserContext(context.get());
    paperHelper = kvgsCreatePaperLayoutHelper(paperDevice.get(), paperLayout);
    paperView = KvRxObjectImpl<GraphicsSystemView>::createObject(viewClass);
    paperHelper->appendView(paperView.get());
  }
  void TearDown() override {
    // No view or viewport of the test's classes may outlive them.
    if (paperHelper) paperHelper->dropAllViews();
    if (helper) helper->dropAllViews();
    paperView = nullptr;
    paperHelper = nullptr;
    paperDevice = nullptr;
    view = nullptr;
    helper = nullptr;
    device = nullptr;
    context->attachDatabase(nullptr, false);
    database = nullptr;
    for (KvRxClass** c : {&viewClass, &viewportClass}) {
      if (*c) (*c)->removeExtension(KvAbstractViewPE::staticClass());
      kvrxUnregisterClassFrom(*c);
    }
    PlotViewSetup::TearDown();
  }

  // The space made current, with its helper, whose view looks where the space's overall
  // viewport looks.
  KvGsDevice* useSpace(bool paper, int16_t plotType) {
    database->assignTILEMODE(!paper);
    implOf(database->currentSpaceLayoutId())->plotType = plotType;
    const SpaceView& look = paper ? kSheetView : kModelView;
    KvGsView* shown = paper ? paperView.get() : view.get();
    shown->placeCamera(look.centre + KvGeVector3d(0, 0, 1), look.centre, KvGeVector3d::kYAxis,
                       look.width, look.height, 0);
    return paper ? static_cast<KvGsDevice*>(paperHelper.get()) : helper.get();
  }

  KvRxClass* viewClass = nullptr;
  KvRxClass* viewportClass = nullptr;
  KvStaticRxObject<FixedViewPE> shownPE{KvGePoint3d(0, 0, 0), 0.0, 0.0, kShown};
  // The overall viewport would show a box of its own, were it asked.
  KvStaticRxObject<FixedViewPE> sheetPE{
      kSheetView.centre, kSheetView.width, kSheetView.height,
      KvGeExtents3d(KvGePoint3d(-1, -1, 0), KvGePoint3d(1, 1, 0))};
  KvDbObjectId paperLayout;
  KvSmartPtr<KvGsDeviceWrapperMinimalImpl> paperDevice = KvGsDeviceWrapperMinimalImpl::createNew();
  KvSmartPtr<KvGsPaperLayoutHelper> paperHelper;
  KvSmartPtr<KvGsView> paperView;
};

struct GsViewCase {
  const char* name;
  bool paper;
  uint32_t flags;
  int asked;  // of the graphics view; the viewport is never asked
  // What the set-up and the zoom fit, in the eye coordinates of the space's overall viewport,
  // whose origin is the world point the viewport looks at.
  KvGeExtents3d fitted;
};

using namespace KvDbPlotViewFlags;
// Only a paper layout's frame is added, and only without kPlainExtents; kKeepExtents asks the
// view nothing (the zoom then keeps the box it is given, here 20 x 10 about the origin).
const GsViewCase kGsViewCases[] = {
    {"model space", false, kExtentsFromGsView, 1, kShown},
    {"model space, plain extents", false, kExtentsFromGsView | kPlainExtents, 1, kShown},
    {"paper layout", true, kExtentsFromGsView, 1,
     KvGeExtents3d(KvGePoint3d(-30, -50, 0), KvGePoint3d(50, 50, 0))},
    {"paper layout, plain extents", true, kExtentsFromGsView | kPlainExtents, 1, kShown},
    {"model space, kept extents", false, kExtentsFromGsView | kKeepExtents, 0,
     KvGeExtents3d(KvGePoint3d(-10, -5, 0), KvGePoint3d(10, 5, 0))},
    {"paper layout, kept extents", true, kExtentsFromGsView | kKeepExtents, 0,
     KvGeExtents3d(KvGePoint3d(-10, -5, 0), KvGePoint3d(10, 5, 0))},
};

KvGePoint3d centreOf(const KvGeExtents3d& box) {
  return KvGePoint3d((box.minPoint.x + box.maxPoint.x) / 2, (box.minPoint.y + box.maxPoint.y) / 2,
                     (box.minPoint.z + box.maxPoint.z) / 2);
}

void expectCamera(const KvGsView* v, const KvGePoint3d& target, double width, double height) {
  EXPECT_NEAR(v->cameraTarget().x, target.x, 1e-9);
  EXPECT_NEAR(v->cameraTarget().y, target.y, 1e-9);
  EXPECT_NEAR(v->cameraTarget().z, target.z, 1e-9);
  EXPECT_NEAR(v->viewFieldWidth(), width, 1e-9);
  EXPECT_NEAR(v->viewFieldHeight(), height, 1e-9);
}

TEST_F(PlotViewFromGsView, ExtentsPlotsTakeWhatTheGraphicsViewShows) {
  for (const GsViewCase& c : kGsViewCases) {
    SCOPED_TRACE(c.name);
    const SpaceView& look = c.paper ? kSheetView : kModelView;
    const KvGsView* shown = c.paper ? paperView.get() : view.get();
    shownPE.asked = sheetPE.asked = 0;
    KvGsDevice* out = useSpace(c.paper, 1);
    KvGsDCRect paper;
    kvdbSetupPlotView(paper, out, database.get(), c.flags, kDpi);
    EXPECT_EQ(shownPE.asked, c.asked);
    EXPECT_EQ(sheetPE.asked, 0);
    // Without extents the plot looks at the stored target with the viewport's field.
    const double w = c.asked ? c.fitted.maxPoint.x - c.fitted.minPoint.x : look.width;
    const double h = c.asked ? c.fitted.maxPoint.y - c.fitted.minPoint.y : look.height;
    expectCamera(shown, c.asked ? look.centre + centreOf(c.fitted).asVector() : look.target, w, h);
    // 1:1 in millimetres at ten pixels each.
    EXPECT_EQ(out->deviceRect(), (KvGsDCRect{0, 0, int32_t(w * 10), int32_t(h * 10)}));
  }
}

TEST_F(PlotViewFromGsView, ZoomsFitWhatTheGraphicsViewShowsWithTheirMargin) {
  for (const GsViewCase& c : kGsViewCases) {
    SCOPED_TRACE(c.name);
    const KvGePoint3d origin = (c.paper ? kSheetView : kModelView).centre;
    const KvGsView* shown = c.paper ? paperView.get() : view.get();
    KvGsDevice* out = useSpace(c.paper, 1);
    shownPE.asked = sheetPE.asked = 0;
    const KvGeExtents3d given(KvGePoint3d(-10, -5, 0), KvGePoint3d(10, 5, 0));
    KvGeExtents3d box = given;
    kvdbZoomToExtentsForOutput({0, 0, 800, 600}, out, database.get(), box, c.flags);
    EXPECT_EQ(shownPE.asked, c.asked);
    EXPECT_EQ(sheetPE.asked, 0);
    EXPECT_EQ(out->deviceRect(), (KvGsDCRect{0, 0, 800, 600}));
    const double g = c.asked ? 1.02 : 1.0;
    const KvGePoint3d centre = centreOf(c.fitted);
    const KvGeVector3d half = (c.fitted.maxPoint - c.fitted.minPoint).times(g / 2);
    const KvGeExtents3d expected(centre - half, centre + half);
    EXPECT_TRUE(box.isEqualTo(expected, KvGeTolerance{1e-9, 1e-9}))
        << box.minPoint.x << ", " << box.minPoint.y << " to " << box.maxPoint.x << ", "
        << box.maxPoint.y;
    expectCamera(shown, origin + centre.asVector(), 2 * half.x, 2 * half.y);
  }
}

// A view record's extents come from a view of the graphics system's class when one is
// registered: the view takes the record's view and is asked what it shows of model space.
// Without the class the record's entities are measured as their boxes.
class ExtentsThroughGsView : public PlotViewSetup {
 protected:
  // The graphics view's protocol: what it is given and asked, and a fixed answer.
  class ShowingPE : public FixedViewPE {
   public:
    ShowingPE() : FixedViewPE(KvGePoint3d(0, 0, 0), 0.0, 0.0, kShown) {}
    void putViewFrom(KvRxObject* view, const KvRxObject* source) const override {
      sources.push_back(source);
      shownObjects.push_back(
          KvDbObjectId(KvGsView::cast(view)->clientViewInfo().viewportObjectId));
    }
    mutable std::vector<const KvRxObject*> sources;
    mutable std::vector<KvDbObjectId> shownObjects;
  };

  void SetUp() override {
    PlotViewSetup::SetUp();
    sViewClass = &viewClass;
  }
  void TearDown() override {
    unregisterViewClass();
    sViewClass = nullptr;
    PlotViewSetup::TearDown();
  }
  void registerViewClass(bool ofViewKind) {
    KvRxClassDescription d;
    d.name = KvString(u"KvGsViewImpl");
    d.parent = ofViewKind ? KvGsView::staticClass() : KvRxObject::staticClass();
    d.constructor = ofViewKind ? &makeView : &makeOther;
    kvrxRegisterClassInto(viewClass, d);
    viewClass->addExtension(KvAbstractViewPE::staticClass(), &pe);
  }
  void unregisterViewClass() {
    if (!viewClass) return;
    viewClass->removeExtension(KvAbstractViewPE::staticClass());
    kvrxUnregisterClassFrom(viewClass);
  }
  static KvRxObjectPtr makeView() {
    return KvRxObjectPtr(KvRxObjectImpl<GraphicsSystemView>::createObject(*sViewClass).get());
  }
  static KvRxObjectPtr makeOther() {
    return KvRxObjectPtr(KvRxObjectImpl<KvGsViewWrapperMinimalImpl>::createObject(nullptr).get());
  }
  bool recordExtents(KvGeExtents3d& box) {
    const KvSmartPtr<KvDbObject> record = activeRecord().openOrThrow();
    return KvAbstractViewPE::cast(record.get())->fetchViewExtents(record.get(), box);
  }

  static inline KvRxClass** sViewClass = nullptr;
  KvRxClass* viewClass = nullptr;
  KvStaticRxObject<ShowingPE> pe;
};

TEST_F(ExtentsThroughGsView, TheGraphicsViewTakesTheRecordsViewAndAnswers) {
  addBox(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 2, 0));
  // No graphics system: the box itself, seen from above.
  KvGeExtents3d measured;
  ASSERT_TRUE(recordExtents(measured));
  EXPECT_NEAR(measured.maxPoint.x - measured.minPoint.x, 4, 1e-9);
  EXPECT_NEAR(measured.maxPoint.y - measured.minPoint.y, 2, 1e-9);
  EXPECT_TRUE(pe.sources.empty());

  registerViewClass(true);
  KvGeExtents3d shown;
  ASSERT_TRUE(recordExtents(shown));
  EXPECT_EQ(shown.minPoint, kShown.minPoint);
  EXPECT_EQ(shown.maxPoint, kShown.maxPoint);
  const KvSmartPtr<KvDbObject> record = activeRecord().openOrThrow();
  ASSERT_EQ(pe.sources.size(), 1u);
  EXPECT_EQ(pe.sources[0], record.get());
  // The view was told which object it shows before it took the view.
  EXPECT_EQ(pe.shownObjects[0], activeRecord());
  EXPECT_EQ(pe.asked, 1);
}

TEST_F(ExtentsThroughGsView, AViewClassOfAnotherKindIsRefused) {
  registerViewClass(false);
  KvGeExtents3d box;
  EXPECT_EQ(errorRaisedBy([&] { recordExtents(box); }), eNotThatKindOfClass);
}

}  // namespace

}  // namespace kvdbplotviewsetuptest
