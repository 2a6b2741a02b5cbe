// Closing the VPORT table and its records: the active viewport's saved UCS becomes the drawing's
// current UCS, and viewports that follow the UCS turn to its plan view.
#include <gtest/gtest.h>

#include <numbers>
#include <utility>

#include "KvDbAbstractViewTableRecordImpl.h"
#include "KvDbPlanView.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableDrawing.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbViewportTableRecordImpl.h"

namespace kvdbviewporttableclosetest {

namespace {

using VportPtr = KvSmartPtr<KvDbViewportTableRecord>;

const KvGePoint3d kOrigin(1, 2, 3);
const KvGeVector3d kXAxis(0, 1, 0);
const KvGeVector3d kYAxis(-1, 0, 0);
constexpr double kElevation = 4.5;

bool same(const KvGeVector3d& a, const KvGeVector3d& b) { return a.equalsComponentwise(b, 0.0); }

struct DrawingUcs {
  KvGePoint3d origin;
  KvGeVector3d xAxis, yAxis;
  double elevation;
  int16_t orthoView;
};

class ViewportClose : public KvDbViewportTableDrawing {
 protected:
  // A record added and closed while TILEMODE is off, so that adding it changes nothing.
  KvDbObjectId add(const KvString& name, bool follow = false) {
    const bool tileMode = setTileMode(false);
    VportPtr r = KvDbViewportTableRecord::createInstance();
    r->putName(name);
    r->putUcsFollow(follow);
    // A view that is not the plan view of any UCS used here.
    r->putViewDirection(KvGeVector3d(1, 1, 1));
    r->putTarget(KvGePoint3d(7, 8, 9));
    r->putCenterPoint(KvGePoint2d(5, 6));
    r->putViewTwist(0.25);
    const KvDbObjectId id = openTable(KvDb::openForWriting)->addRecord(r.get());
    r = nullptr;
    setTileMode(tileMode);
    return id;
  }
  static VportPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewportTableRecord::query(id.openOrThrow(mode).get());
  }
  // Stores the value without the layout switch; returns the value before.
  bool setTileMode(bool on) {
    return std::exchange(database->databaseImpl()->header_.vars.TILEMODE, on);
  }
  static void giveUcs(KvDbObjectId id) {
    VportPtr r = open(id, KvDb::openForWriting);
    r->putUcs(kOrigin, kXAxis, kYAxis);
    r->putElevation(kElevation);
  }
  DrawingUcs drawingUcs() const {
    return {database->fetchUCSORG(), database->fetchUCSXDIR(), database->fetchUCSYDIR(),
            database->fetchELEVATION(), database->fetchUCSORTHOVIEW()};
  }
  bool drawingIsWorld() const {
    const DrawingUcs u = drawingUcs();
    return u.origin == KvGePoint3d() && same(u.xAxis, KvGeVector3d(1, 0, 0)) &&
           same(u.yAxis, KvGeVector3d(0, 1, 0)) && u.elevation == 0.0;
  }
  bool drawingHasTheUcs() const {
    const DrawingUcs u = drawingUcs();
    return u.origin == kOrigin && u.xAxis.equalsComponentwiseByDefault(kXAxis) &&
           u.yAxis.equalsComponentwiseByDefault(kYAxis) && u.elevation == kElevation;
  }
  // Whether the record still shows the view that add gave it.
  static bool keepsItsView(KvDbObjectId id) {
    const VportPtr r = open(id);
    return same(r->fetchViewDirection(), KvGeVector3d(1, 1, 1)) &&
           r->fetchTarget() == KvGePoint3d(7, 8, 9) && r->fetchCenterPoint() == KvGePoint2d(5, 6) &&
           r->fetchViewTwist() == 0.25;
  }
};

TEST_F(ViewportClose, ClosingTheChangedActiveViewportGivesTheDrawingItsUcs) {
  const KvDbObjectId active = add(KvString(u"*Active"));
  ASSERT_TRUE(drawingIsWorld());
  giveUcs(active);
  EXPECT_TRUE(drawingHasTheUcs());
  EXPECT_EQ(database->fetchUCSNAME(), KvDbObjectId());
  EXPECT_EQ(database->fetchUCSORTHOVIEW(), 0);
}

TEST_F(ViewportClose, NothingReachesTheDrawingOutsideTheActiveViewportOfModelSpace) {
  const struct {
    const char* what;
    bool tileMode;
    bool loading;
    bool ucsSaved;
    bool secondRecord;
  } kCases[] = {
      {"TILEMODE off", false, false, true, false},
      {"loading a file", true, true, true, false},
      {"no UCS saved with the viewport", true, false, false, false},
      {"a later *Active record", true, false, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const KvDbObjectId first = add(KvString(u"*Active"));
    const KvDbObjectId changed = c.secondRecord ? add(KvString(u"*ACTIVE")) : first;
    if (!c.ucsSaved) {
      setTileMode(false);
      open(changed, KvDb::openForWriting)->putUcsSavedWithViewport(false);
    }
    setTileMode(c.tileMode);
    database->databaseImpl()->isLoadingFlag_ = c.loading;
    giveUcs(changed);
    database->databaseImpl()->isLoadingFlag_ = false;
    EXPECT_TRUE(drawingIsWorld());
  }
}

TEST_F(ViewportClose, UndoingAChangeOfTheActiveViewportLeavesTheDrawingUcsAlone) {
  const KvDbObjectId active = add(KvString(u"*Active"));
  // The drawing's UCS differs from the record's before the step, so that the record's close
  // during the undo would show.
  database->assignUCS(kOrigin, kXAxis, kYAxis, KvDbObjectId(), 0);
  database->assignELEVATION(kElevation);
  setTileMode(false);
  database->startUndoStep();
  open(active, KvDb::openForWriting)
      ->putUcs(KvGePoint3d(9, 9, 9), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  setTileMode(true);
  ASSERT_TRUE(drawingHasTheUcs());

  database->undo();
  KvGePoint3d origin;
  KvGeVector3d x, y;
  open(active)->fetchUcs(origin, x, y);
  EXPECT_EQ(origin, KvGePoint3d());
  EXPECT_TRUE(drawingHasTheUcs());
}

TEST_F(ViewportClose, ViewportsThatFollowTheUcsTurnToItsPlanView) {
  const KvDbObjectId active = add(KvString(u"*Active"), true);
  const KvDbObjectId tile = add(KvString(u"*Active"), true);
  const KvDbObjectId still = add(KvString(u"*Active"), false);
  const KvDbObjectId named = add(KvString(u"Saved"), true);
  giveUcs(active);
  ASSERT_TRUE(drawingHasTheUcs());
  const KvGeVector3d normal = kXAxis.cross(kYAxis);
  for (const KvDbObjectId id : {active, tile, named}) {
    const VportPtr r = open(id);
    EXPECT_EQ(r->fetchTarget(), KvGePoint3d());
    EXPECT_EQ(r->fetchCenterPoint(), KvGePoint2d());
    EXPECT_TRUE(same(r->fetchViewDirection(), normal));
    // The UCS x axis is the world's y axis: the view turns a quarter clockwise to show it across.
    EXPECT_NEAR(r->fetchViewTwist(), 1.5 * std::numbers::pi, 1e-12);
  }
  EXPECT_TRUE(keepsItsView(still));
}

TEST_F(ViewportClose, AnUnchangedDrawingUcsLeavesTheViewsAlone) {
  const KvDbObjectId active = add(KvString(u"*Active"), true);
  database->assignUCS(kOrigin, kXAxis, kYAxis, KvDbObjectId(), 0);
  giveUcs(active);
  EXPECT_TRUE(keepsItsView(active));
}

TEST_F(ViewportClose, TheOrthographicTypeReachesTheDrawingWhileItsBaseIsTheDrawingsBase) {
  const KvDbObjectId active = add(KvString(u"*Active"));
  open(active, KvDb::openForWriting)->putOrthographicUcs(3);
  EXPECT_EQ(database->fetchUCSORTHOVIEW(), 3);
  EXPECT_TRUE(database->fetchUCSYDIR().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));

  const KvSmartPtr<KvDbUCSTableRecord> base = KvDbUCSTableRecord::createInstance();
  const KvDbObjectId baseId = database->addObject(base.get());
  {
    const VportPtr r = open(active, KvDb::openForWriting);
    r->putOrthographicUcs(5);
    KvDbViewportTableRecordImpl::of(r.get())->ucsBaseId = baseId;
  }
  EXPECT_EQ(database->fetchUCSORTHOVIEW(), 0);
  EXPECT_TRUE(database->fetchUCSXDIR().equalsComponentwiseByDefault(KvGeVector3d(0, -1, 0)));
}

TEST_F(ViewportClose, ClosingTheChangedTableGivesTheDrawingTheActiveViewportsUcs) {
  const struct {
    const char* what;
    bool tileMode;
    bool loading;
    bool applied;
  } kCases[] = {
      {"model space", true, false, true},
      {"TILEMODE off", false, false, false},
      {"loading a file", true, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    add(KvString(u"*Active"));
    const KvDbObjectId later = add(KvString(u"*Active"), true);
    setTileMode(false);
    giveUcs(later);
    setTileMode(c.tileMode);
    database->databaseImpl()->isLoadingFlag_ = c.loading;
    openTable(KvDb::openForWriting)->makeActiveViewport(later);
    database->databaseImpl()->isLoadingFlag_ = false;
    EXPECT_EQ(drawingHasTheUcs(), c.applied);
    EXPECT_EQ(drawingIsWorld(), !c.applied);
    EXPECT_EQ(keepsItsView(later), !c.applied);
  }
}

TEST_F(ViewportClose, ANewRecordTakesTheWireframeStyleWhenTheDrawingHasIt) {
  const KvDbObjectId first = add(KvString(u"*Active"));
  EXPECT_TRUE(open(first)->fetchVisualStyleId().isNull());

  const KvDbObjectId styles = database->visualStyleDictionaryId(true);
  const KvDbObjectId wireframe = storeNew(styles, KvString(u"2dWireframe"));
  const KvDbObjectId second = add(KvString(u"Saved"));
  EXPECT_EQ(open(second)->fetchVisualStyleId(), wireframe);
  // A record that is no longer new keeps what it has.
  open(first, KvDb::openForWriting)->putViewHeight(3);
  EXPECT_TRUE(open(first)->fetchVisualStyleId().isNull());
}

TEST(PlanView, TheTwistTurnsTheUcsXAxisAcrossTheScreen) {
  const struct {
    KvGeVector3d xAxis, normal;
    double twist;
  } kCases[] = {
      {{1, 0, 0}, {0, 0, 1}, 0.0},
      {{0, 1, 0}, {0, 0, 1}, 1.5 * std::numbers::pi},
      {{0, -1, 0}, {0, 0, 1}, 0.5 * std::numbers::pi},
      {{-1, 0, 0}, {0, 0, 1}, std::numbers::pi},
      // Looking at the front: the arbitrary axis gives the world x axis across the screen.
      {{1, 0, 0}, {0, -1, 0}, 0.0},
      {{0, 0, 1}, {0, -1, 0}, 1.5 * std::numbers::pi},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.twist);
    EXPECT_NEAR(kvdbPlanViewTwist(c.xAxis, c.normal), c.twist, 1e-12);
  }
}

}  // namespace

}  // namespace kvdbviewporttableclosetest
