// Making a layout current, and the database's layout operations around it, with real paper-space
// viewports: the header follows the layout, a new paper layout gets its paper and its overall
// viewport, and the layout manager's reactors hear of every step.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvAbstractViewPE.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbLayoutManager.h"
#include "KvDbLayoutSwitch.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbPlotSettingsValidator.h"
#include "KvDbViewport.h"
#include "KvDbViewportTable.h"
#include "KvGeExtents2d.h"

namespace kvdblayoutactivationtest {

namespace {

KvResult errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// Writes down every layout event as one line.
class RecordingReactor : public KvDbLayoutManagerReactor {
 public:
  void onLayoutCreated(const KvString& n, KvDbObjectId) override { add("created", n); }
  void onLayoutToBeErased(const KvString& n, KvDbObjectId) override { add("to be erased", n); }
  void onLayoutErased(const KvString& n, KvDbObjectId) override { add("erased", n); }
  void onLayoutEraseAborted(const KvString& n, KvDbObjectId) override { add("erase aborted", n); }
  void onLayoutToBeRenamed(const KvString& o, const KvString& n, KvDbObjectId) override {
    add("to be renamed", o + u">" + n);
  }
  void onLayoutRenamed(const KvString& o, const KvString& n, KvDbObjectId) override {
    add("renamed", o + u">" + n);
  }
  void onLayoutRenameAborted(const KvString& o, const KvString& n, KvDbObjectId) override {
    add("rename aborted", o + u">" + n);
  }
  void onLayoutActivated(const KvString& n, KvDbObjectId) override { add("activated", n); }
  void onLayoutToBeDuplicated(const KvString& n, KvDbObjectId) override {
    add("to be duplicated", n);
  }
  void onLayoutDuplicated(const KvString& n, KvDbObjectId, const KvString&, KvDbObjectId) override {
    add("duplicated", n);
  }
  void onLayoutDuplicateAborted(const KvString& n, KvDbObjectId) override {
    add("duplicate aborted", n);
  }
  void onLayoutToBeDeactivated(const KvString& n, KvDbObjectId) override {
    add("to be deactivated", n);
  }
  void add(const char* what, const KvString& name) {
    events.push_back(std::string(what) + " " + name.toAnsi());
    if (onEvent) onEvent();
  }
  std::vector<std::string> events;
  std::function<void()> onEvent;
};

class TileModeReactor : public KvDbDatabaseReactor {
 public:
  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    order.push_back("variable " + std::string(name.toAnsi()));
  }
  void willChangeTILEMODE(const KvDbDatabase*) override {
    ++willChange;
    order.push_back("TILEMODE");
  }
  std::vector<std::string> order;
  void changedTILEMODE(const KvDbDatabase*) override { ++changed; }
  int willChange = 0;
  int changed = 0;
};

class LayoutActivation : public KvDbLayoutEntitiesTest {
 protected:
  void SetUp() override {
    KvDbLayoutEntitiesTest::SetUp();
    if (HasFatalFailure()) return;
    manager = kvdbLayoutManagerOf(database.get());
    ASSERT_TRUE(manager);
    recorder = KvSmartPtr<RecordingReactor>(new KvRxObjectImpl<RecordingReactor>(), kvAdopt);
    manager->attachReactor(recorder.get());
  }
  void TearDown() override {
    if (manager) manager->detachReactor(recorder.get());
    manager = nullptr;
    KvDbLayoutEntitiesTest::TearDown();
  }
  std::vector<KvDbObjectId> viewportsOf(KvDbObjectId layoutId) {
    std::vector<KvDbObjectId> ids;
    const auto block = KvDbBlockTableRecord::query(
        openLayout(layoutId)->spaceBlockId().openOrThrow(KvDb::openForReading).get());
    for (auto it = block->newEntityIterator(); !it->done(); it->step())
      if (KvDbViewport::query(it->entity().get())) ids.push_back(it->objectId());
    return ids;
  }
  int32_t tabOrderOf(const KvChar* name) { return openLayout(layoutNamed(name))->fetchTabOrder(); }

  KvDbLayoutManagerPtr manager;
  KvSmartPtr<RecordingReactor> recorder;
};

// A new paper layout made current gets one viewport on layer "0", the default paper of the
// drawing's measurement and limits to match; the viewport is 5.8 % larger than the sheet.
TEST_F(LayoutActivation, ANewPaperLayoutGetsItsPaperAndItsOverallViewport) {
  const struct {
    const char* name;
    int16_t measurement;
    const KvChar* media;
    int16_t units;
    double left, bottom, right, top;
    KvGePoint2d limMin, limMax;
    double width, height;
    KvGePoint3d centre;
  } kCases[] = {
      {"metric", 1, u"ISO_A4_(210.00_x_297.00_MM)", 1, 7.5, 20, 7.5, 20, KvGePoint2d(-20, -7.5),
       KvGePoint2d(277, 202.5), 314.226, 222.18, KvGePoint3d(128.5, 97.5, 0)},
      {"imperial", 0, u"Letter_(8.50_x_11.00_Inches)", 0, 6.35, 6.35, 6.35001, 6.35001,
       KvGePoint2d(-0.25, -0.25), KvGePoint2d(10.75, 8.25), 11.638, 8.993,
       KvGePoint3d(5.25, 4, 0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    database->assignMEASUREMENT(c.measurement);
    const KvString name = KvString(c.name, kvCodePageUtf8);
    const KvDbObjectId layoutId = database->addLayout(name);
    ASSERT_FALSE(layoutId.isNull());
    ASSERT_TRUE(viewportsOf(layoutId).empty());
    database->activateLayout(layoutId);
    EXPECT_EQ(database->currentSpaceLayoutId(), layoutId);
    EXPECT_FALSE(database->fetchTILEMODE());
    EXPECT_EQ(database->activeLayoutName(true), name);

    const KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(openLayout(layoutId).get());
    EXPECT_EQ(p->mediaName, KvString(c.media));
    EXPECT_EQ(p->plotRotation, 1);
    EXPECT_EQ(p->plotType, KvDbPlotSettings::kLayout);
    EXPECT_EQ(p->deviceName, KvString(kvdbNoneDeviceName));
    EXPECT_EQ(p->paperUnits, c.units);
    EXPECT_EQ(p->leftMargin, c.left);
    EXPECT_EQ(p->bottomMargin, c.bottom);
    EXPECT_EQ(p->rightMargin, c.right);
    EXPECT_EQ(p->topMargin, c.top);
    EXPECT_EQ(database->fetchPLIMMIN(), c.limMin);
    EXPECT_EQ(database->fetchPLIMMAX(), c.limMax);
    // The updater keeps the current paper layout's limits with the header's.
    EXPECT_EQ(implOf(layoutId)->limMin, c.limMin);

    const std::vector<KvDbObjectId> viewports = viewportsOf(layoutId);
    ASSERT_EQ(viewports.size(), 1u);
    const KvDbViewportPtr viewport =
        KvDbViewport::cast(viewports[0].openOrThrow(KvDb::openForReading).get());
    EXPECT_NEAR(viewport->fetchWidth(), c.width, 1e-9);
    EXPECT_NEAR(viewport->fetchHeight(), c.height, 1e-9);
    EXPECT_NEAR(viewport->fetchViewHeight(), c.height, 1e-9);
    EXPECT_EQ(viewport->fetchCenterPoint(), c.centre);
    EXPECT_EQ(viewport->fetchViewCenter(), KvGePoint2d(c.centre.x, c.centre.y));
    EXPECT_EQ(viewport->fetchLayerName(), KvString(u"0"));
    EXPECT_EQ(openLayout(layoutId)->paperViewportId(), viewports[0]);
  }
}

// A layout that has a viewport but no paper yet takes the default paper, a quarter turn round;
// the header's paper limits become the corners of the sheet as it is drawn, the plot origin
// moving it along the turned axes: x by the origin's y, y by its x.
TEST_F(LayoutActivation, DefaultPaperLimitsAreTheCornersOfTheTurnedSheet) {
  database->assignMEASUREMENT(1);
  const KvDbObjectId layoutId = database->addLayout(KvString(u"Sheet"));
  database->activateLayout(layoutId);
  database->assignTILEMODE(true);
  {
    const KvDbLayoutPtr layout = openLayout(layoutId, KvDb::openForWriting);
    KvDbLayoutImpl* impl = layout->layoutImpl();
    impl->paperWidth = impl->paperHeight = 0;
    impl->plotOrigin = KvGePoint2d(5, 3);
  }
  database->activateLayout(layoutId);
  // A4 turned: 297 wide and 210 high, the top margin (20) on the left and the left one (7.5) at
  // the bottom, shifted by the origin's y (3) along x and its x (5) along y.
  EXPECT_EQ(database->fetchPLIMMIN(), KvGePoint2d(-20 - 3, -7.5 - 5));
  EXPECT_EQ(database->fetchPLIMMAX(), KvGePoint2d(-23 + 297, -12.5 + 210));
  KvGeExtents2d drawn;
  KvDbLayout::paperCorners(openLayout(layoutId).get(), drawn);
  EXPECT_EQ(drawn.minPoint, database->fetchPLIMMIN());
  EXPECT_EQ(drawn.maxPoint, database->fetchPLIMMAX());
  EXPECT_EQ(viewportsOf(layoutId).size(), 1u);
}

// A paper layout made current hands the header its linetype scaling, limits checking,
// insertion base and extents; the model layout made current without a "*Active" viewport table
// record gets one.
TEST_F(LayoutActivation, ActivationHandsTheHeaderTheLayoutsValues) {
  const KvDbObjectId layoutId = database->addLayout(KvString(u"Sheet"));
  {
    const KvDbLayoutPtr layout = openLayout(layoutId, KvDb::openForWriting);
    KvDbLayoutImpl* impl = layout->layoutImpl();
    impl->layoutControlFlags = 0x2;  // no linetype scaling, limits checking
    impl->insertionBase = KvGePoint3d(1, 2, 3);
    impl->extMin = KvGePoint3d(-4, -5, 0);
    impl->extMax = KvGePoint3d(40, 50, 0);
  }
  database->assignPSLTSCALE(true);
  database->assignPLIMCHECK(false);
  database->activateLayout(layoutId);
  EXPECT_FALSE(database->fetchPSLTSCALE());
  EXPECT_TRUE(database->fetchPLIMCHECK());
  EXPECT_EQ(database->fetchPINSBASE(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(database->fetchPEXTMIN(), KvGePoint3d(-4, -5, 0));
  EXPECT_EQ(database->fetchPEXTMAX(), KvGePoint3d(40, 50, 0));

  const auto activeRecord = [&] {
    return KvDbViewportTable::query(database->viewportTableId().openOrThrow().get())
        ->activeViewportId();
  };
  const KvDbObjectId active = activeRecord();
  ASSERT_FALSE(active.isNull());
  active.openOrThrow(KvDb::openForWriting)->setErased(true);
  ASSERT_TRUE(activeRecord().isNull());
  database->activateLayout(layoutNamed(u"Model"));
  const KvDbObjectId made = activeRecord();
  EXPECT_FALSE(made.isNull());
  EXPECT_NE(made, active);
}

TEST_F(LayoutActivation, ALayoutWithPaperKeepsItAndGivesItsOwnLimits) {
  const KvDbObjectId layoutId = database->addLayout(KvString(u"Sheet"));
  {
    const KvDbLayoutPtr layout = openLayout(layoutId, KvDb::openForWriting);
    KvDbLayoutImpl* impl = layout->layoutImpl();
    impl->paperWidth = 420;
    impl->paperHeight = 297;
    impl->mediaName = KvString(u"ISO_A3_(420.00_x_297.00_MM)");
    impl->limMin = KvGePoint2d(1, 2);
    impl->limMax = KvGePoint2d(400, 280);
  }
  database->activateLayout(layoutId);
  const std::vector<KvDbObjectId> viewports = viewportsOf(layoutId);
  ASSERT_EQ(viewports.size(), 1u);
  database->assignTILEMODE(true);
  database->activateLayout(layoutId);
  EXPECT_EQ(viewportsOf(layoutId), viewports);
  EXPECT_EQ(implOf(layoutId)->mediaName, KvString(u"ISO_A3_(420.00_x_297.00_MM)"));
  EXPECT_EQ(database->fetchPLIMMIN(), KvGePoint2d(1, 2));
  EXPECT_EQ(database->fetchPLIMMAX(), KvGePoint2d(400, 280));
}

// The will-change notifications of TILEMODE go out at once, the changed ones when the layout
// that became current is next closed, and only once.
TEST_F(LayoutActivation, TileModeChangedIsSentOnceWhenTheNewLayoutCloses) {
  const KvSmartPtr<TileModeReactor> reactor(new KvRxObjectImpl<TileModeReactor>(), kvAdopt);
  database->addReactor(reactor.get());
  const KvDbObjectId layoutId = layoutNamed(u"Layout1");
  {
    const KvDbLayoutPtr held = openLayout(layoutId);
    database->activateLayout(layoutId);
    EXPECT_EQ(reactor->willChange, 1);
    EXPECT_EQ(reactor->changed, 0);
  }
  EXPECT_EQ(reactor->changed, 1);
  openLayout(layoutId);
  EXPECT_EQ(reactor->changed, 1);
  EXPECT_FALSE(database->fetchTILEMODE());
  database->removeReactor(reactor.get());
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"to be deactivated Model", "activated Layout1"}));
}

// From model space, a sheet whose block is not the active paper-space block takes that block's
// place; a sheet already on it only turns TILEMODE off. Setting TILEMODE to what it is does
// nothing.
TEST_F(LayoutActivation, ASheetTakesTheActivePaperBlockOnlyWhenItIsNotOnItAlready) {
  ASSERT_TRUE(database->fetchTILEMODE());
  const KvSmartPtr<TileModeReactor> reactor(new KvRxObjectImpl<TileModeReactor>(), kvAdopt);
  database->addReactor(reactor.get());
  recorder->events.clear();
  database->assignTILEMODE(true);
  EXPECT_TRUE(reactor->order.empty());
  EXPECT_TRUE(recorder->events.empty());
  const KvDbObjectId firstBlock = database->paperSpaceBlockId();
  const KvDbObjectId second = layoutNamed(u"Layout2");
  const KvDbObjectId secondBlock = openLayout(second)->spaceBlockId();
  ASSERT_NE(secondBlock, firstBlock);
  database->activateLayout(second);
  EXPECT_FALSE(database->fetchTILEMODE());
  EXPECT_EQ(database->paperSpaceBlockId(), secondBlock);
  EXPECT_EQ(database->currentSpaceLayoutId(), second);
  const auto nameOf = [](KvDbObjectId block) {
    return std::string(KvDbBlockTableRecord::query(block.openOrThrow().get())->fetchName().toAnsi());
  };
  EXPECT_EQ(nameOf(secondBlock), "*Paper_Space");
  EXPECT_NE(nameOf(firstBlock), "*Paper_Space");
  // TILEMODE is announced first, as a header variable and then by its own notification; the
  // paper variables of the activated sheet follow.
  ASSERT_GE(reactor->order.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(reactor->order.begin(), reactor->order.begin() + 2),
            (std::vector<std::string>{"variable TILEMODE", "TILEMODE"}));
  database->assignTILEMODE(true);
  database->activateLayout(second);
  EXPECT_EQ(database->paperSpaceBlockId(), secondBlock);
  EXPECT_FALSE(database->fetchTILEMODE());
  database->removeReactor(reactor.get());
}

// A paper layout that gives up the active paper-space block to another keeps the PSLTSCALE that
// was in force while it was current; the layout that takes the block is left alone.
TEST_F(LayoutActivation, APaperLayoutLeftForAnotherKeepsThePsltscaleInForce) {
  database->activateLayout(layoutNamed(u"Layout1"));
  ASSERT_FALSE(database->fetchTILEMODE());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const KvDbObjectId left = database->currentSpaceLayoutId();
    const KvDbObjectId next = layoutNamed(left == layoutNamed(u"Layout1") ? u"Layout2" : u"Layout1");
    // Straight into the header, so that no updater has told the layout yet.
    const bool inForce = !openLayout(left)->fetchPsltscale();
    database->databaseImpl()->header_.vars.PSLTSCALE = inForce;
    database->activateLayout(next);
    ASSERT_EQ(database->currentSpaceLayoutId(), next);
    EXPECT_EQ(openLayout(left)->fetchPsltscale(), inForce);
  }
}

TEST_F(LayoutActivation, ActivatingTheCurrentLayoutOrAnUnknownNameChangesNothing) {
  database->activateLayoutByName(KvString(u"layout1"));
  ASSERT_EQ(database->currentSpaceLayoutId(), layoutNamed(u"Layout1"));
  recorder->events.clear();
  database->activateLayout(layoutNamed(u"Layout1"));
  EXPECT_EQ(errorOf([&] { database->activateLayoutByName(KvString(u"nope")); }), eSetFailed);
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_EQ(database->currentSpaceLayoutId(), layoutNamed(u"Layout1"));
  EXPECT_EQ(database->activeLayoutName(false), KvString(u"Layout1"));
  database->assignTILEMODE(true);
  EXPECT_EQ(database->activeLayoutName(true), KvString(u"Model"));
  EXPECT_EQ(database->activeLayoutName(false), KvString(u"Layout1"));
  EXPECT_EQ(database->currentSpaceBlockId(), database->modelSpaceBlockId());
}

TEST_F(LayoutActivation, ErasingRefusesModelAndTheLastPaperLayoutAndClosesUpTabOrders) {
  EXPECT_EQ(errorOf([&] { database->eraseLayout(KvString(u"Model")); }), eDelIsModelSpace);
  EXPECT_EQ(errorOf([&] { database->eraseLayout(KvString(u"nothing")); }), eInvalidKey);
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"to be erased Model", "erase aborted Model"}));
  recorder->events.clear();

  // The current paper layout goes: the last other paper layout in dictionary order follows it.
  database->activateLayout(layoutNamed(u"Layout1"));
  const KvDbObjectId third = database->addLayout(KvString(u"Third"));
  ASSERT_EQ(tabOrderOf(u"Third"), 3);
  recorder->events.clear();
  database->eraseLayout(KvString(u"Layout1"));
  EXPECT_TRUE(layoutNamed(u"Layout1").isNull());
  EXPECT_EQ(database->currentSpaceLayoutId(), third);
  EXPECT_FALSE(database->fetchTILEMODE());
  EXPECT_EQ(tabOrderOf(u"Layout2"), 1);
  EXPECT_EQ(tabOrderOf(u"Third"), 2);
  EXPECT_EQ(recorder->events.front(), "to be erased Layout1");
  EXPECT_EQ(recorder->events.back(), "erased Layout1");
  EXPECT_NE(std::find(recorder->events.begin(), recorder->events.end(), "activated Third"),
            recorder->events.end());

  // With model space current the next paper layout only takes the paper-space block.
  database->assignTILEMODE(true);
  database->eraseLayout(KvString(u"Third"));
  EXPECT_TRUE(database->fetchTILEMODE());
  EXPECT_EQ(database->layoutOfBlock(database->paperSpaceBlockId()), layoutNamed(u"Layout2"));
  recorder->events.clear();
  EXPECT_EQ(errorOf([&] { database->eraseLayout(KvString(u"Layout2")); }), eDelLastLayout);
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"to be erased Layout2", "erase aborted Layout2"}));
  EXPECT_EQ(database->layoutCount(), 2);
}

// Erasing a sheet switches to another only when it held the active paper-space block; with model
// space current the replacement only takes that block, and the model layout is announced.
TEST_F(LayoutActivation, ErasingASheetReplacesItOnlyWhereItHeldThePaperSpace) {
  const struct {
    const char* what;
    bool tileMode;
    const KvChar* current;  // paper layout made current first; null for model space
    const KvChar* erased;
    const KvChar* activePaperAfter;
    const KvChar* currentAfter;
    std::vector<std::string> activations;
  } cases[] = {
      {"another sheet while a sheet is current", false, u"Layout1", u"Layout2", u"Layout1",
       u"Layout1", {}},
      {"a sheet of no active block from model space", true, u"Layout1", u"Layout2", u"Layout1",
       u"Model", {}},
      {"the active sheet from model space", true, u"Layout1", u"Layout1", u"Third", u"Model",
       {"activated Model"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->activateLayout(layoutNamed(c.current));
    const KvDbObjectId third = database->addLayout(KvString(u"Third"));
    database->assignTILEMODE(c.tileMode);
    recorder->events.clear();
    database->eraseLayout(KvString(c.erased));
    EXPECT_EQ(database->fetchTILEMODE(), c.tileMode);
    EXPECT_EQ(database->layoutOfBlock(database->paperSpaceBlockId()),
              layoutNamed(c.activePaperAfter));
    EXPECT_EQ(database->currentSpaceLayoutId(), layoutNamed(c.currentAfter));
    std::vector<std::string> activations;
    for (const std::string& event : recorder->events)
      if (event.rfind("activated ", 0) == 0) activations.push_back(event);
    EXPECT_EQ(activations, c.activations);
    EXPECT_EQ(recorder->events.back(), "erased " + std::string(KvString(c.erased).toAnsi()));
    // The layouts behind the erased one close up.
    EXPECT_EQ(tabOrderOf(u"Third"), 2);
    // Back to the drawing's own three layouts for the next case.
    database->assignTILEMODE(true);
    const KvDbObjectId sheet = database->addLayout(KvString(c.erased));
    database->eraseLayout(KvString(u"Third"));
    EXPECT_FALSE(sheet.isNull());
    EXPECT_TRUE(third.objectErased());
  }
}

// A layout added to a metric drawing measures its paper in millimetres, one added to an imperial
// drawing in inches.
TEST_F(LayoutActivation, AnAddedLayoutMeasuresItsPaperInTheDrawingsUnits) {
  const struct {
    int16_t measurement;
    int16_t units;
  } cases[] = {{1, KvDbPlotSettings::kMillimeters}, {0, KvDbPlotSettings::kInches}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measurement);
    database->assignMEASUREMENT(c.measurement);
    const KvDbObjectId added = database->addLayout(KvString(u"Sheet"));
    EXPECT_EQ(openLayout(added)->fetchPaperUnits(), c.units);
    database->eraseLayout(KvString(u"Sheet"));
  }
}

TEST_F(LayoutActivation, RenamingAbortsWithTheLayoutsOwnErrors) {
  const struct {
    const KvChar* from;
    const KvChar* to;
    KvResult result;
  } kCases[] = {
      {u"Model", u"Sheet", eRenameIsModelSpace},
      {u"Layout1", u"Bad<Name", eRenameInvalidLayoutName},
      {u"Layout1", u"layout2", eRenameLayoutAlreadyExists},
      {u"nothing", u"Sheet", eNullObjectId},
      {u"Layout1", u"Plan", eOk},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(KvString(c.from).toAnsi()) + ">" + KvString(c.to).toAnsi());
    recorder->events.clear();
    EXPECT_EQ(errorOf([&] { database->changeLayoutName(KvString(c.from), KvString(c.to)); }),
              c.result);
    const std::string pair = std::string(KvString(c.from).toAnsi()) + ">" + KvString(c.to).toAnsi();
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"to be renamed " + pair,
                                        std::string(c.result == eOk ? "renamed " : "rename aborted ") + pair}));
  }
  EXPECT_FALSE(layoutNamed(u"Plan").isNull());
  EXPECT_FALSE(layoutNamed(u"Model").isNull());
}

// Undo and redo of an activation switch back and forth, and each time the reactors hear which
// layout is current again, after it became so.
TEST_F(LayoutActivation, UndoAndRedoOfAnActivationAnnounceTheLayoutCurrentAgain) {
  const KvDbObjectId model = layoutNamed(u"Model");
  const KvDbObjectId paper = layoutNamed(u"Layout2");
  ASSERT_TRUE(database->fetchTILEMODE());
  database->startUndoStep();
  database->activateLayout(paper);
  ASSERT_EQ(database->currentSpaceLayoutId(), paper);
  const struct {
    const char* step;
    std::function<void()> run;
    KvDbObjectId current;
    const char* announced;
  } steps[] = {
      {"undo", [&] { database->undo(); }, model, "activated Model"},
      {"redo", [&] { database->redo(); }, paper, "activated Layout2"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    recorder->events.clear();
    s.run();
    EXPECT_EQ(database->currentSpaceLayoutId(), s.current);
    std::vector<std::string> activations;
    for (const std::string& event : recorder->events)
      if (event.rfind("activated ", 0) == 0) activations.push_back(event);
    EXPECT_EQ(activations, (std::vector<std::string>{s.announced}));
  }
}

// A reactor that detaches itself during a broadcast is called once; the ones after it still are.
TEST_F(LayoutActivation, AReactorDetachingItselfMidBroadcastIsCalledOnce) {
  const KvSmartPtr<RecordingReactor> leaving(new KvRxObjectImpl<RecordingReactor>(), kvAdopt);
  const KvSmartPtr<RecordingReactor> after(new KvRxObjectImpl<RecordingReactor>(), kvAdopt);
  manager->detachReactor(recorder.get());
  manager->attachReactor(leaving.get());
  manager->attachReactor(after.get());
  leaving->onEvent = [&] { manager->detachReactor(leaving.get()); };
  database->addLayout(KvString(u"Sheet"));
  database->changeLayoutName(KvString(u"Sheet"), KvString(u"Plan"));
  EXPECT_EQ(leaving->events, (std::vector<std::string>{"created Sheet"}));
  EXPECT_EQ(after->events, (std::vector<std::string>{"created Sheet", "to be renamed Sheet>Plan",
                                                     "renamed Sheet>Plan"}));
  manager->detachReactor(after.get());
}

TEST_F(LayoutActivation, DuplicatingCopiesTheLayoutWithItsBlock) {
  const KvDbObjectId source = layoutNamed(u"Layout1");
  EXPECT_TRUE(manager->duplicateLayout(database.get(), KvDbObjectId(), KvString(u"X"), 0).isNull());
  EXPECT_TRUE(recorder->events.empty());
  const KvDbObjectId copy = manager->duplicateLayout(database.get(), source, KvString(u"Copy"), 7);
  ASSERT_FALSE(copy.isNull());
  EXPECT_EQ(layoutNamed(u"Copy"), copy);
  const KvDbLayoutPtr layout = openLayout(copy);
  EXPECT_EQ(layout->fetchTabOrder(), 7);
  EXPECT_NE(layout->spaceBlockId(), openLayout(source)->spaceBlockId());
  EXPECT_EQ(database->layoutOfBlock(layout->spaceBlockId()), copy);
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"to be duplicated Layout1", "duplicated Layout1"}));
}

// A sheet copied into another drawing arrives as a paper layout of its own with a new block that
// holds copies of the sheet's entities; the other drawing's layouts and blocks stay as they were.
TEST_F(LayoutActivation, DuplicatingIntoAnotherDrawingAddsTheSheetBesideItsOwnLayouts) {
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  other->databaseImpl()->hostServices_ = &host;
  other->createDefaultObjects(0);
  const auto blockOf = [](KvDbObjectId layout) {
    return openLayout(layout)->spaceBlockId();
  };
  const auto blocksIn = [](KvDbDatabase* drawing) {
    int32_t n = 0;
    const auto table = KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
    for (auto it = table->newIterator(); !it->done(); it->step())
      ++n;
    return n;
  };
  const auto entitiesIn = [](KvDbObjectId block) {
    int32_t n = 0;
    const auto record = KvDbBlockTableRecord::query(block.openOrThrow().get());
    for (auto it = record->newEntityIterator(); !it->done(); it->step())
      ++n;
    return n;
  };
  const auto addViewportTo = [](KvDbObjectId block, double width) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putWidth(width);
    viewport->putHeight(width / 2);
    KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(viewport.get());
  };
  const KvDbObjectId otherLayout1 = other->layoutIdByName(KvString(u"Layout1"));
  const KvDbObjectId otherSheet = blockOf(otherLayout1);
  addViewportTo(otherSheet, 3);
  for (const KvChar* name : {u"Layout1", u"Layout2"}) {
    addViewportTo(blockOf(layoutNamed(name)), 20);
    addViewportTo(blockOf(layoutNamed(name)), 4);
  }
  const struct {
    const KvChar* source;
    const KvChar* newName;
    int32_t tabOrder;
    bool copied;
    int32_t expectedTab;
  } cases[] = {
      {u"Layout1", u"Copied", 0, true, 1},
      {u"Layout2", u"Second", 6, true, 6},
      {u"Layout1", u"layout2", 0, false, 0},
      {u"Layout1", u"Bad<Name", 0, false, 0},
  };
  for (const auto& c : cases) {
    const std::string source = KvString(c.source).toAnsi();
    SCOPED_TRACE(source + " as " + KvString(c.newName).toAnsi());
    recorder->events.clear();
    const int32_t layoutsBefore = other->layoutCount();
    const int32_t blocksBefore = blocksIn(other.get());
    const KvDbObjectId copy =
        manager->duplicateLayout(other.get(), layoutNamed(c.source), KvString(c.newName),
                                 c.tabOrder);
    EXPECT_EQ(entitiesIn(otherSheet), 1);
    EXPECT_EQ(other->layoutOfBlock(otherSheet), otherLayout1);
    if (!c.copied) {
      EXPECT_TRUE(copy.isNull());
      EXPECT_EQ(other->layoutCount(), layoutsBefore);
      EXPECT_EQ(blocksIn(other.get()), blocksBefore);
      EXPECT_EQ(recorder->events, (std::vector<std::string>{"to be duplicated " + source,
                                                            "duplicate aborted " + source}));
      continue;
    }
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(copy.database(), other.get());
    EXPECT_EQ(other->layoutIdByName(KvString(c.newName)), copy);
    EXPECT_EQ(other->layoutCount(), layoutsBefore + 1);
    EXPECT_EQ(blocksIn(other.get()), blocksBefore + 1);
    const KvDbLayoutPtr layout = openLayout(copy);
    EXPECT_EQ(layout->nameText(), KvString(c.newName));
    EXPECT_EQ(layout->fetchTabOrder(), c.expectedTab);
    const KvDbObjectId block = layout->spaceBlockId();
    EXPECT_EQ(block.database(), other.get());
    EXPECT_NE(block, other->modelSpaceBlockId());
    EXPECT_NE(block, otherSheet);
    EXPECT_EQ(other->layoutOfBlock(block), copy);
    EXPECT_EQ(entitiesIn(block), entitiesIn(blockOf(layoutNamed(c.source))));
    // The copied layout lists the copied viewports, the sheet's own first.
    const KvArray<KvDbObjectId> viewports = layout->viewportIdArray();
    ASSERT_EQ(viewports.length(), 2);
    for (int32_t i = 0; i < 2; ++i) {
      const KvDbViewportPtr viewport = KvDbViewport::cast(viewports[i].openOrThrow().get());
      EXPECT_EQ(viewport->ownerObjectId(), block);
      EXPECT_EQ(viewport->fetchWidth(), i == 0 ? 20.0 : 4.0);
    }
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"to be duplicated " + source,
                                                          "duplicated " + source}));
  }
  // The source drawing is untouched.
  EXPECT_EQ(database->layoutCount(), 3);
}

// Plot type 5 (layout) on a paper layout: recompute leaves every value as it was.
TEST_F(LayoutActivation, RecomputeOfAPaperLayoutPlottingItselfChangesNothing) {
  database->activateLayout(layoutNamed(u"Layout1"));
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->plotType = KvDbPlotSettings::kLayout;
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  p->standardScaleType = 0;
  p->customScaleDenominator = 7;
  p->paperImageOrigin = KvGePoint2d(3, 4);
  const KvDbPlotSettingsValidatorPtr validator =
      KvDbPlotSettingsValidator::cast(KvDbPlotSettingsValidator::pseudoConstructor().get());
  EXPECT_EQ(validator->recompute(layout.get()), eOk);
  EXPECT_EQ(p->customScaleDenominator, 7);
  EXPECT_EQ(p->paperImageOrigin, KvGePoint2d(3, 4));
}

// The manager hands every layout operation on to the drawing it is given.
TEST_F(LayoutActivation, TheManagerForwardsEachOperationToTheDrawing) {
  EXPECT_EQ(KvDbLayoutManager::staticClass()->className(), KvString(u"KvDbLayoutManager"));
  EXPECT_EQ(KvDbLayoutManagerReactor::staticClass()->className(),
            KvString(u"KvDbLayoutManagerReactor"));
  {
    const KvRxObjectPtr own(manager->extensionFor(KvDbLayoutManager::staticClass()), kvAdopt);
    EXPECT_EQ(own.get(), manager.get());
  }
  KvDbObjectId block;
  const KvDbObjectId sheet = manager->addLayout(database.get(), KvString(u"Sheet"), &block);
  ASSERT_FALSE(sheet.isNull());
  EXPECT_EQ(block, openLayout(sheet)->spaceBlockId());
  EXPECT_NE(block, database->paperSpaceBlockId());
  EXPECT_EQ(manager->layoutCount(database.get()), 4);
  EXPECT_EQ(manager->layoutIdByName(database.get(), KvString(u"SHEET")), sheet);
  manager->changeLayoutName(database.get(), KvString(u"Sheet"), KvString(u"Plan"));
  EXPECT_EQ(layoutNamed(u"Plan"), sheet);
  manager->activateLayout(database.get(), sheet);
  EXPECT_EQ(database->currentSpaceLayoutId(), sheet);
  EXPECT_EQ(manager->activeLayoutName(database.get(), true), KvString(u"Plan"));
  EXPECT_EQ(manager->currentSpaceBlockId(database.get()), database->currentSpaceBlockId());
  manager->eraseLayout(database.get(), KvString(u"Plan"));
  EXPECT_TRUE(layoutNamed(u"Plan").isNull());
  EXPECT_EQ(manager->layoutCount(database.get()), 3);
  EXPECT_EQ(recorder->events.front(), "created Sheet");
  EXPECT_EQ(recorder->events.back(), "erased Plan");
  // Detaching what is not attached changes nothing.
  const KvSmartPtr<RecordingReactor> stranger(new KvRxObjectImpl<RecordingReactor>(), kvAdopt);
  manager->detachReactor(stranger.get());
  database->addLayout(KvString(u"Again"));
  EXPECT_EQ(recorder->events.back(), "created Again");
}

// A name that fails the layout-name check makes no layout.
TEST_F(LayoutActivation, ANewLayoutWithAForbiddenNameIsRefused) {
  const int32_t before = database->layoutCount();
  recorder->events.clear();
  EXPECT_EQ(errorOf([&] { database->addLayout(KvString(u"Bad|Name")); }),
            eRenameInvalidLayoutName);
  EXPECT_EQ(database->layoutCount(), before);
  EXPECT_TRUE(recorder->events.empty());
}

// A sheet's window is centred on its overall viewport's view target; limits are no area of a
// sheet, so a fit over them is 1:1.
TEST_F(LayoutActivation, RecomputeOfASheetTakesTheWindowFromTheViewTargetAndNoLimits) {
  database->activateLayout(layoutNamed(u"Layout1"));
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  const KvDbObjectId overall = layout->paperViewportId();
  ASSERT_FALSE(overall.isNull());
  const KvDbObjectPtr viewport = overall.openOrThrow();
  const KvSmartPtr<KvAbstractViewPE> view = KvAbstractViewPE::cast(viewport.get());
  const KvGePoint3d centre =
      view->fetchWorldToEye(viewport.get()) * view->fetchViewTarget(viewport.get());
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->paperUnits = 1;
  p->paperWidth = 200;
  p->paperHeight = 100;
  p->leftMargin = p->rightMargin = p->topMargin = p->bottomMargin = 0;
  p->plotRotation = 0;
  p->setFlag(KvDbPlotLayoutFlags::kCenteredOnPaper, false);
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  p->standardScaleType = 0;
  p->plotWindowMin = KvGePoint2d(410, 120);
  p->plotWindowMax = KvGePoint2d(10, 20);
  p->plotType = KvDbPlotSettings::kWindow;
  const KvDbPlotSettingsValidatorPtr validator =
      KvDbPlotSettingsValidator::cast(KvDbPlotSettingsValidator::pseudoConstructor().get());
  ASSERT_EQ(validator->recompute(layout.get()), eOk);
  EXPECT_DOUBLE_EQ(p->customScaleDenominator, 2.0);
  EXPECT_NEAR(p->paperImageOrigin.x, centre.x - 10, 1e-9);
  EXPECT_NEAR(p->paperImageOrigin.y, centre.y - 20, 1e-9);
  p->plotType = KvDbPlotSettings::kLimits;
  p->customScaleDenominator = 7;
  ASSERT_EQ(validator->recompute(layout.get()), eOk);
  EXPECT_EQ(p->customScaleDenominator, 1.0);
  EXPECT_EQ(p->standardScale, 1.0);
  // The centre stays the origin before it is taken into eye coordinates.
  const KvGePoint3d origin = view->fetchWorldToEye(viewport.get()) * KvGePoint3d(0, 0, 0);
  EXPECT_NEAR(p->paperImageOrigin.x, origin.x, 1e-9);
  EXPECT_NEAR(p->paperImageOrigin.y, origin.y, 1e-9);
}

}  // namespace

}  // namespace kvdblayoutactivationtest
