// Closing the active paper-space viewport: its saved UCS becomes the drawing's, the overall
// viewport's in paper space and a floating viewport's in model space, and the layout's viewports
// that follow the UCS turn to its plan view.
#include <numbers>

#include "KvDbLayout.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbLayoutImpl.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"

namespace kvdbviewportucstest {

namespace {

const KvGePoint3d kOrigin(7, 8, 9);
const KvGeVector3d kXAxis(0, 1, 0);
const KvGeVector3d kYAxis(-1, 0, 0);
constexpr double kElevation = 2.5;

bool same(const KvGeVector3d& a, const KvGeVector3d& b) { return a.equalsComponentwise(b, 0.0); }

class ViewportUcs : public KvDbLayoutEntitiesTest {
 protected:
  void SetUp() override {
    KvDbLayoutEntitiesTest::SetUp();
    database->databaseImpl()->header_.vars.TILEMODE = false;
    overall = addViewport(false);
    following = addViewport(true);
    locked = addViewport(true);
    open(locked, KvDb::openForWriting)->enableLocked();
    still = addViewport(false);
  }
  // A viewport of the paper-space layout, closed so that the layout lists it, showing a view
  // that is no plan view.
  KvDbObjectId addViewport(bool follow) {
    KvDbViewportPtr viewport = KvDbViewport::createInstance();
    KvDbViewportImpl* impl = viewport->viewportImpl();
    impl->centerPoint = KvGePoint3d(5, 4, 0);
    impl->width = 10;
    impl->height = 8;
    impl->viewDirection = KvGeVector3d(1, 1, 1);
    impl->target = KvGePoint3d(1, 2, 3);
    impl->viewCenter = KvGePoint2d(4, 5);
    impl->twistAngle = 0.5;
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId id = owner->addEntity(viewport.get());
    viewport = nullptr;
    // Listing a new viewport gives it the UCS following of the active floating one.
    if (follow)
      open(id, KvDb::openForWriting)->enableUcsFollow();
    else
      open(id, KvDb::openForWriting)->disableUcsFollow();
    return id;
  }
  static KvDbViewportPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewport::cast(id.openOrThrow(mode).get());
  }
  KvDbObjectId paperLayout() {
    return KvDbBlockTableRecord::query(paperBlock().openOrThrow().get())->owningLayoutId();
  }
  void makeActive(KvDbObjectId id) {
    openLayout(paperLayout(), KvDb::openForWriting)->makeViewportActive(id);
  }
  static void giveUcs(KvDbObjectId id) {
    const KvDbViewportPtr viewport = open(id, KvDb::openForWriting);
    viewport->putUcs(kOrigin, kXAxis, kYAxis);
    viewport->viewportImpl()->elevation = kElevation;
  }
  static bool keepsItsView(KvDbObjectId id) {
    const KvDbViewportPtr v = open(id);
    return same(v->fetchViewDirection(), KvGeVector3d(1, 1, 1)) &&
           v->fetchViewTarget() == KvGePoint3d(1, 2, 3) &&
           v->fetchViewCenter() == KvGePoint2d(4, 5) && v->fetchTwistAngle() == 0.5;
  }
  bool modelUcsIsWorld() const {
    return database->fetchUCSORG() == KvGePoint3d() &&
           same(database->fetchUCSXDIR(), KvGeVector3d(1, 0, 0)) && database->fetchELEVATION() == 0;
  }
  bool paperUcsIsWorld() const {
    return database->fetchPUCSORG() == KvGePoint3d() &&
           same(database->fetchPUCSXDIR(), KvGeVector3d(1, 0, 0)) &&
           database->fetchPELEVATION() == 0;
  }

  KvDbObjectId overall, following, locked, still;
};

TEST_F(ViewportUcs, TheActiveFloatingViewportGivesModelSpaceItsUcs) {
  {
    const auto model =
        KvDbBlockTableRecord::query(modelBlock().openOrThrow(KvDb::openForWriting).get());
    model->addEntity(
        KvSmartPtr<BoxEntity>(
            new BoxEntity(KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 4, 0))), kvAdopt)
            .get());
  }
  makeActive(following);
  giveUcs(following);
  EXPECT_EQ(database->fetchUCSORG(), kOrigin);
  EXPECT_TRUE(database->fetchUCSXDIR().equalsComponentwiseByDefault(kXAxis));
  EXPECT_TRUE(database->fetchUCSYDIR().equalsComponentwiseByDefault(kYAxis));
  EXPECT_EQ(database->fetchELEVATION(), kElevation);
  EXPECT_TRUE(paperUcsIsWorld());

  // Unlocked followers, the active one included, show the plan view of the new UCS.
  const KvDbViewportPtr turned = open(following);
  EXPECT_EQ(turned->fetchViewTarget(), KvGePoint3d());
  EXPECT_TRUE(same(turned->fetchViewDirection(), kXAxis.cross(kYAxis)));
  EXPECT_NEAR(turned->fetchTwistAngle(), 1.5 * std::numbers::pi, 1e-12);
  // Then its view is fitted to the model: turned a quarter, the 10 x 4 box stands 10 high in
  // the 10 x 8 viewport, with the margin of 1.02.
  EXPECT_NEAR(turned->fetchViewHeight(), 10.2, 1e-9);
  EXPECT_NE(turned->fetchViewCenter(), KvGePoint2d());
  for (const KvDbObjectId id : {locked, still})
    EXPECT_TRUE(keepsItsView(id));
}

TEST_F(ViewportUcs, TheActiveOverallViewportGivesPaperSpaceAndItsLayoutItsUcs) {
  makeActive(overall);
  giveUcs(overall);
  EXPECT_EQ(database->fetchPUCSORG(), kOrigin);
  EXPECT_TRUE(database->fetchPUCSXDIR().equalsComponentwiseByDefault(kXAxis));
  EXPECT_EQ(database->fetchPELEVATION(), kElevation);
  EXPECT_TRUE(modelUcsIsWorld());
  const KvDbLayoutImpl* layout = implOf(paperLayout());
  EXPECT_EQ(layout->ucsOrigin, kOrigin);
  EXPECT_TRUE(layout->ucsXAxis.equalsComponentwiseByDefault(kXAxis));
  EXPECT_EQ(layout->elevation, kElevation);
  // The overall viewport shows the sheet: it ends as an untwisted plan view, where it looks
  // being kept.
  const KvDbViewportPtr sheet = open(overall);
  EXPECT_TRUE(same(sheet->fetchViewDirection(), KvGeVector3d::kZAxis));
  EXPECT_EQ(sheet->fetchTwistAngle(), 0.0);
  EXPECT_EQ(sheet->fetchViewTarget(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(sheet->fetchViewCenter(), KvGePoint2d(4, 5));
}

TEST_F(ViewportUcs, OnlyAChangedActiveViewportOfTheCurrentPaperSpaceReachesTheDrawing) {
  const struct {
    const char* what;
    bool tileMode;
    bool loading;
    bool saved;
    bool active;
  } kCases[] = {
      {"model space current", true, false, true, true},
      {"loading a file", false, true, true, true},
      {"no UCS saved with the viewport", false, false, false, true},
      {"not the active viewport", false, false, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    makeActive(c.active ? following : locked);
    if (!c.saved) open(following, KvDb::openForWriting)->putUcsSavedWithViewport(false);
    database->databaseImpl()->header_.vars.TILEMODE = c.tileMode;
    database->databaseImpl()->isLoadingFlag_ = c.loading;
    giveUcs(following);
    database->databaseImpl()->isLoadingFlag_ = false;
    EXPECT_TRUE(modelUcsIsWorld());
    EXPECT_TRUE(keepsItsView(following));
  }
}

TEST_F(ViewportUcs, AListedViewportRegisteredAgainKeepsItsOwnUcsFollowing) {
  // The overall viewport leads the activation order, so the walk for a UCS to follow starts at
  // the second entry: the viewport itself, which answers for itself.
  for (const KvDbObjectId id : {following, still, overall})
    makeActive(id);
  {
    const KvDbLayoutImpl* impl = implOf(paperLayout());
    ASSERT_EQ(impl->activationOrder.length(), 4);
    ASSERT_EQ(impl->activationOrder[0], impl->viewportIds[0]);
    ASSERT_EQ(impl->activationOrder[1], still);
    ASSERT_EQ(impl->activationOrder[2], following);
  }
  ASSERT_FALSE(open(still)->fetchUcsFollow());
  {
    const KvDbViewportPtr viewport = open(still, KvDb::openForWriting);
    KvDbLayout::registerViewport(viewport.get());
  }
  EXPECT_FALSE(open(still)->fetchUcsFollow());
}

TEST_F(ViewportUcs, ANewViewportJoinsBothListsAndFollowsTheUcsAsTheActiveFloatingOneDoes) {
  for (const auto& [active, follows] : {std::pair{following, true}, std::pair{still, false}}) {
    SCOPED_TRACE(follows);
    makeActive(active);
    // The overall viewport in front does not count: the walk begins behind it.
    makeActive(overall);
    KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->viewportImpl()->putStatus(KvDbViewport::kUcsFollow, false);
    const KvDbObjectId added =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(viewport.get());
    viewport = nullptr;
    EXPECT_EQ(open(added)->fetchUcsFollow(), follows);
    const KvDbLayoutImpl* impl = implOf(paperLayout());
    ASSERT_FALSE(impl->viewportIds.isEmpty());
    EXPECT_EQ(impl->viewportIds[impl->viewportIds.length() - 1], added);
    EXPECT_EQ(impl->activationOrder.length(), impl->viewportIds.length());
    EXPECT_EQ(impl->activationOrder[0], overall);
  }
}

}  // namespace

}  // namespace kvdbviewportucstest
