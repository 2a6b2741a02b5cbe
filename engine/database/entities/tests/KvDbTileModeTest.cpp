// TILEMODE switching between model space and the layout of the paper-space block in a whole new
// drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvTestSupport.h"

namespace kvdbtilemodetest {

namespace {

class TileModeReactor : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    events.push_back("will " + std::string(name.toAnsi()));
  }
  void willChangeTILEMODE(const KvDbDatabase*) override { events.push_back("will own"); }
  void variableChanged(const KvDbDatabase*, const KvString& name) override {
    events.push_back("changed " + std::string(name.toAnsi()));
  }
  void changedTILEMODE(const KvDbDatabase*) override { events.push_back("changed own"); }
  std::vector<std::string> events;
};

class TileMode : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
  }
  KvSmartPtr<KvDbLayout> paperLayout(KvDb::OpenMode mode = KvDb::openForReading) {
    const KvDbObjectId layoutId =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(
            database->paperSpaceBlockId().openOrThrow(KvDb::openForReading).get())
            ->owningLayoutId();
    return KvDbLayout::cast(layoutId.openOrThrow(mode).get());
  }
};

TEST_F(TileMode, SwitchingIsAnnouncedAroundTheChangeAndAnUnchangedValueDoesNothing) {
  ASSERT_TRUE(database->fetchTILEMODE());
  TileModeReactor reactor;
  database->addReactor(&reactor);
  database->assignTILEMODE(true);
  EXPECT_TRUE(reactor.events.empty());

  for (const bool value : {false, true}) {
    SCOPED_TRACE(value);
    reactor.events.clear();
    database->assignTILEMODE(value);
    EXPECT_EQ(database->fetchTILEMODE(), value);
    // The paper values the switch pushes may announce their own changes in between.
    std::vector<std::string> tileMode;
    for (const std::string& e : reactor.events)
      if (e.find("TILEMODE") != std::string::npos || e.find("own") != std::string::npos)
        tileMode.push_back(e);
    EXPECT_EQ(tileMode, (std::vector<std::string>{"will TILEMODE", "will own", "changed TILEMODE",
                                                  "changed own"}));
    EXPECT_EQ(reactor.events.front(), "will TILEMODE");
    EXPECT_EQ(reactor.events.back(), "changed own");
  }
  database->removeReactor(&reactor);
}

TEST_F(TileMode, ThePaperLayoutGivesItsValuesToTheHeader) {
  {
    const KvSmartPtr<KvDbLayout> layout = paperLayout(KvDb::openForWriting);
    KvDbLayoutImpl* impl = layout->layoutImpl();
    impl->insertionBase = KvGePoint3d(1, 2, 3);
    impl->extMin = KvGePoint3d(-4, -5, 0);
    impl->extMax = KvGePoint3d(40, 50, 0);
    impl->limMin = KvGePoint2d(-1, -1);
    impl->limMax = KvGePoint2d(300, 200);
    impl->paperWidth = 297;
    impl->paperHeight = 210;
    impl->layoutControlFlags = KvDbLayoutControlFlags::kLimCheck;
  }
  database->assignTILEMODE(false);
  EXPECT_EQ(database->fetchPINSBASE(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(database->fetchPEXTMIN(), KvGePoint3d(-4, -5, 0));
  EXPECT_EQ(database->fetchPEXTMAX(), KvGePoint3d(40, 50, 0));
  EXPECT_EQ(database->fetchPLIMMIN(), KvGePoint2d(-1, -1));
  EXPECT_EQ(database->fetchPLIMMAX(), KvGePoint2d(300, 200));
  EXPECT_FALSE(database->fetchPSLTSCALE());
  EXPECT_TRUE(database->fetchPLIMCHECK());
}

// A layout without a paper size takes the default paper of the drawing's measurement (Letter
// here), whose limits replace the layout's own.
TEST_F(TileMode, ALayoutWithoutPaperSizeTakesTheDefaultPaper) {
  database->assignMEASUREMENT(0);
  {
    const KvSmartPtr<KvDbLayout> layout = paperLayout(KvDb::openForWriting);
    layout->layoutImpl()->paperWidth = 0;
    layout->layoutImpl()->limMin = KvGePoint2d(-9, -9);
  }
  database->assignTILEMODE(false);
  EXPECT_EQ(database->fetchPLIMMIN(), KvGePoint2d(-0.25, -0.25));
  EXPECT_EQ(database->fetchPLIMMAX(), KvGePoint2d(10.75, 8.25));
  EXPECT_EQ(paperLayout(KvDb::openForReading)->layoutImpl()->mediaName,
            KvString(u"Letter_(8.50_x_11.00_Inches)"));
}

TEST_F(TileMode, HeaderValuesSetInPaperSpaceComeBackAfterModelSpace) {
  database->assignTILEMODE(false);
  database->assignPINSBASE(KvGePoint3d(5, 6, 0));
  database->assignPSLTSCALE(false);
  database->assignPLIMMAX(KvGePoint2d(17, 11));
  database->assignTILEMODE(true);
  // Model space leaves the paper values alone.
  EXPECT_EQ(database->fetchPINSBASE(), KvGePoint3d(5, 6, 0));
  database->assignTILEMODE(false);
  EXPECT_EQ(database->fetchPINSBASE(), KvGePoint3d(5, 6, 0));
  EXPECT_FALSE(database->fetchPSLTSCALE());
  EXPECT_FALSE(paperLayout()->fetchPsltscale());
  // A paper value set while model space is current belongs to the paper layout at once.
  database->assignTILEMODE(true);
  database->assignPINSBASE(KvGePoint3d(1, 2, 0));
  database->assignTILEMODE(false);
  EXPECT_EQ(database->fetchPINSBASE(), KvGePoint3d(1, 2, 0));
}

TEST_F(TileMode, ModelSpaceGetsBackItsActiveViewport) {
  database->assignTILEMODE(false);
  KvDbObjectId active;
  {
    const KvDbSymbolTablePtr table =
        KvDbSymbolTable::cast(database->viewportTableId().openOrThrow(KvDb::openForReading).get());
    active = table->fetchRecordId(KvString(u"*Active"));
  }
  ASSERT_FALSE(active.isNull());
  ASSERT_EQ(active.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  database->assignTILEMODE(true);
  const KvDbSymbolTablePtr after =
      KvDbSymbolTable::cast(database->viewportTableId().openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId made = after->fetchRecordId(KvString(u"*Active"));
  EXPECT_FALSE(made.isNull());
  EXPECT_NE(made, active);
}

TEST_F(TileMode, ModelSpaceTakesTheUcsOfItsActiveViewportAndLeavesTheViewsAlone) {
  database->assignTILEMODE(false);
  const KvDbObjectId active =
      KvSmartPtr<KvDbViewportTable>::fromObject(database->viewportTableId().openOrThrow().get())
          ->activeViewportId();
  const KvGeVector3d direction(1, 1, 1);
  {
    const auto record = KvSmartPtr<KvDbViewportTableRecord>::fromObject(
        active.openOrThrow(KvDb::openForWriting).get());
    record->putUcs(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0));
    record->putElevation(4.5);
    record->putUcsFollow(true);
    record->putViewDirection(direction);
  }
  // Out of model space the record keeps its UCS to itself.
  ASSERT_EQ(database->fetchUCSORG(), KvGePoint3d());

  database->assignTILEMODE(true);
  EXPECT_EQ(database->fetchUCSORG(), KvGePoint3d(1, 2, 3));
  EXPECT_TRUE(database->fetchUCSXDIR().equalsComponentwiseByDefault(KvGeVector3d(0, 1, 0)));
  EXPECT_TRUE(database->fetchUCSYDIR().equalsComponentwiseByDefault(KvGeVector3d(-1, 0, 0)));
  EXPECT_EQ(database->fetchELEVATION(), 4.5);
  EXPECT_TRUE(KvSmartPtr<KvDbViewportTableRecord>::fromObject(active.openOrThrow().get())
                  ->fetchViewDirection()
                  .equalsComponentwise(direction, 0.0));
}

}  // namespace

}  // namespace kvdbtilemodetest
