// A viewport follows its clip entity: a changed clip entity gives the viewport its extents as
// frame while the model stays where it was on the sheet, at the same scale.
#include <optional>

#include "KvAbstractViewPE.h"
#include "KvDbConversionScope.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbObjectImpl.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"

namespace kvdbviewportclipentitytest {

namespace {

// A clip boundary whose box the test moves.
class MovableBox : public KvDbTestEntity {
 public:
  KvResult geometricExtents(KvGeExtents3d& extents) const override {
    requireOpenForRead();
    extents = box;
    return eOk;
  }
  void moveTo(const KvGeExtents3d& to) {
    requireOpenForWrite();
    box = to;
  }
  KvGeExtents3d box;
};

KvGeExtents3d boxOf(double x0, double y0, double x1, double y1) {
  return KvGeExtents3d(KvGePoint3d(x0, y0, 0), KvGePoint3d(x1, y1, 0));
}

// The 4 x 2 frame around (5, 4) showing one model unit per two sheet units.
const KvGeExtents3d kStartBox = boxOf(3, 3, 7, 5);

class ViewportClipEntity : public KvDbLayoutEntitiesTest {
 protected:
  void SetUp() override {
    KvDbLayoutEntitiesTest::SetUp();
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    KvSmartPtr<MovableBox> box(new MovableBox(), kvAdopt);
    box->box = kStartBox;
    clip = owner->addEntity(box.get());
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    KvDbViewportImpl* impl = viewport->viewportImpl();
    impl->centerPoint = KvGePoint3d(5, 4, 0);
    impl->width = 4;
    impl->height = 2;
    impl->viewHeight = 1;
    impl->target = KvGePoint3d(10, 20, 0);
    impl->viewCenter = KvGePoint2d(0.5, 0.25);
    viewportId = owner->addEntity(viewport.get());
    open(KvDb::openForWriting)->putClipEntityId(clip);
  }
  KvDbViewportPtr open(KvDb::OpenMode mode = KvDb::openForReading) const {
    return KvDbViewport::cast(viewportId.openOrThrow(mode).get());
  }
  void moveClip(const KvGeExtents3d& to) const {
    KvSmartPtr<MovableBox>::queryFrom(clip.openOrThrow(KvDb::openForWriting).get())->moveTo(to);
  }
  // The model point seen at a sheet point, read through the view protocol.
  KvGePoint3d modelPointAt(double x, double y) const {
    const KvDbViewportPtr viewport = open();
    const KvAbstractViewPEPtr pe = KvAbstractViewPE::cast(viewport.get());
    const KvGeVector3d up = pe->fetchViewUpVector(viewport.get());
    const KvGeVector3d right = up.cross(pe->fetchViewDirection(viewport.get())).unitCopy();
    const double scale = pe->fetchFieldHeight(viewport.get()) / viewport->fetchHeight();
    const KvGePoint3d c = viewport->fetchCenterPoint();
    return pe->fetchViewTarget(viewport.get()) + right * ((x - c.x) * scale) +
           up * ((y - c.y) * scale);
  }
  struct Frame {
    KvGePoint3d center;
    double width, height, viewHeight;
    KvGePoint3d target;
  };
  Frame frame() const {
    const KvDbViewportPtr v = open();
    return {v->fetchCenterPoint(), v->fetchWidth(), v->fetchHeight(), v->fetchViewHeight(),
            v->fetchViewTarget()};
  }
  static void expectSame(const Frame& a, const Frame& b) {
    EXPECT_EQ(a.center, b.center);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.viewHeight, b.viewHeight);
    EXPECT_EQ(a.target, b.target);
  }

  KvDbObjectId clip, viewportId;
};

TEST_F(ViewportClipEntity, GrowingClipDoublesTheViewAndKeepsTheModelOnTheSheet) {
  const double sheet[][2] = {{5, 4}, {3, 3}, {7, 5}, {6.5, 3.25}};
  std::vector<KvGePoint3d> before;
  for (const auto& p : sheet) before.push_back(modelPointAt(p[0], p[1]));

  moveClip(boxOf(3, 2, 11, 6));
  const Frame after = frame();
  EXPECT_EQ(after.center, KvGePoint3d(7, 4, 0));
  EXPECT_DOUBLE_EQ(after.width, 8);
  EXPECT_DOUBLE_EQ(after.height, 4);
  EXPECT_DOUBLE_EQ(after.viewHeight, 2);
  EXPECT_FALSE(open()->fetchPerspective());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(modelPointAt(sheet[i][0], sheet[i][1]).isEqualTo(before[i]));
  }
}

TEST_F(ViewportClipEntity, PerspectiveViewportTakesOnlyTheNewFrame) {
  open(KvDb::openForWriting)->viewportImpl()->putStatus(KvDbViewport::kPerspectiveView, true);
  const Frame start = frame();
  moveClip(boxOf(3, 2, 11, 6));
  const Frame after = frame();
  EXPECT_EQ(after.center, KvGePoint3d(7, 4, 0));
  EXPECT_DOUBLE_EQ(after.width, 8);
  EXPECT_DOUBLE_EQ(after.height, 4);
  EXPECT_EQ(after.viewHeight, start.viewHeight);
  EXPECT_EQ(after.target, start.target);
}

TEST_F(ViewportClipEntity, FrameWithBothSidesZeroTakesTheClipsSizeFirst) {
  {
    const KvDbViewportPtr viewport = open(KvDb::openForWriting);
    viewport->viewportImpl()->width = 0;
    viewport->viewportImpl()->height = 0;
  }
  moveClip(boxOf(3, 2, 11, 6));
  const Frame after = frame();
  EXPECT_DOUBLE_EQ(after.width, 8);
  EXPECT_DOUBLE_EQ(after.height, 4);
  EXPECT_DOUBLE_EQ(after.viewHeight, 1);
}

TEST_F(ViewportClipEntity, FramesThatCannotBeFollowedLeaveTheViewportAsItIs) {
  enum class State { kPlain, kLoading, kConverting, kClipUndone };
  const struct {
    const char* what;
    KvGeExtents3d box;
    double startWidth;
    State state;
  } kCases[] = {
      {"clip without width", boxOf(3, 2, 3, 6), 4, State::kPlain},
      {"clip without height", boxOf(3, 2, 11, 2), 4, State::kPlain},
      {"viewport with one zero side", boxOf(3, 2, 11, 6), 0, State::kPlain},
      {"loading", boxOf(3, 2, 11, 6), 4, State::kLoading},
      {"version conversion", boxOf(3, 2, 11, 6), 4, State::kConverting},
      {"clip restored by undo", boxOf(3, 2, 11, 6), 4, State::kClipUndone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    open(KvDb::openForWriting)->viewportImpl()->width = c.startWidth;
    const Frame start = frame();
    KvDbDatabaseImpl* db = database->databaseImpl();
    db->isLoadingFlag_ = c.state == State::kLoading;
    {
      std::optional<KvDbConversionScope> converting;
      if (c.state == State::kConverting) converting.emplace(database.get());
      const KvSmartPtr<MovableBox> box =
          KvSmartPtr<MovableBox>::queryFrom(clip.openOrThrow(KvDb::openForWriting).get());
      box->moveTo(c.box);
      if (c.state == State::kClipUndone) KvDbObjectImpl::of(box.get())->setBeingUndone(true);
      // The notification comes as the smart pointer lets the clip go: it must not raise.
    }
    db->isLoadingFlag_ = false;
    expectSame(frame(), start);
  }
}

}  // namespace

// The viewport and its clip entity share their erased state both ways: erasing or restoring the
// clip entity does the same to the viewport, and a viewport erased or restored passes it to the
// clip entity when it is closed.
TEST_F(ViewportClipEntity, TheViewportAndItsClipEntityAreErasedAndRestoredTogether) {
  database->startUndoStep();  // keeps erased objects restorable
  const struct {
    const char* what;
    bool viaClip;
    bool erase;
  } steps[] = {
      {"clip erased", true, true},
      {"clip restored", true, false},
      {"viewport erased", false, true},
      {"viewport restored", false, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const KvDbObjectId changed = s.viaClip ? clip : viewportId;
    const KvDbObjectId other = s.viaClip ? viewportId : clip;
    changed.openOrThrow(KvDb::openForWriting, true)->setErased(s.erase);
    EXPECT_EQ(changed.objectErased(), s.erase);
    EXPECT_EQ(other.objectErased(), s.erase);
  }
}

}  // namespace kvdbviewportclipentitytest
