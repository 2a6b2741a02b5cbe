// An annotative hatch waits for the viewports in a display's world pass; each viewport draws
// the pattern of its own annotation scale, laid anew from that scale's pattern lines.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <numbers>
#include <vector>

#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbEntityExtensions.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntityImpl.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRecordingDraw.h"
#include "KvDbViewport.h"
#include "KvGeMatrix3d.h"
#include "KvGiViewportIdSource.h"

namespace kvdbhatchannotativedrawingtest {

namespace {

// A plan view of a drawing viewport, twisted by an angle.
class ViewOfViewport : public KvRecordingViewport, public KvGiViewportIdSource {
 public:
  explicit ViewOfViewport(KvDbObjectId viewport, double twist = 0.0)
      : KvRecordingViewport(100.0), id_(viewport), twist_(twist) {}
  KvGiObjectId viewportObjectId() const override { return id_.stub(); }
  KvGeMatrix3d modelToEyeTransform() const override {
    return KvGeMatrix3d::rotationMatrix(twist_, KvGeVector3d(0, 0, 1));
  }

 private:
  KvDbObjectId id_;
  double twist_;
};

class ViewportDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  explicit ViewportDraw(KvDbObjectId viewport, double twist = 0.0)
      : KvRecordingDrawOf(2), view_(viewport, twist) {}
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }

 private:
  mutable ViewOfViewport view_;
};

class HatchAnnotativeDrawing : public KvDbAnnotativeTextTest {
 protected:
  // A 10 x 10 square in model space hatched with one family of lines along x, 1 apart, of the
  // pattern type given, annotative at 1:1. Null (with the failure recorded) when the scale
  // cannot be attached.
  KvSmartPtr<KvDbHatch> addStripedSquare(int32_t patternType) {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    KvArray<KvGePoint2d> square;
    for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10),
                                 KvGePoint2d(0, 10)})
      square.pushBack(p);
    h->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, square, {});
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    impl->patternType_ = patternType;
    impl->patternLines_.clear();
    KvHatchPatternLine line;
    line.offset = KvGeVector2d(0.0, 1.0);
    impl->patternLines_.pushBack(line);
    KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(h.get());
    KvDbEntityImpl::of(h.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(h.get());
    const KvResult attached = extension->attachContext(h.get(), scale(u"1:1"));
    EXPECT_EQ(attached, eOk);
    return attached == eOk ? h : KvSmartPtr<KvDbHatch>();
  }
  // Every piece drawn runs at the angle given; a line has no sense, so its direction is taken
  // modulo a half turn. More than a handful of pieces are drawn.
  static void expectPiecesRunAt(const std::vector<KvRecordedPrimitive>& primitives,
                                double expected) {
    int32_t pieces = 0;
    for (const KvRecordedPrimitive& p : primitives) {
      if (p.kind != "polyline") continue;
      ++pieces;
      const double a = std::atan2(p.points[1].y - p.points[0].y, p.points[1].x - p.points[0].x);
      EXPECT_NEAR(std::remainder(a - expected, std::numbers::pi), 0.0, 1e-9);
    }
    EXPECT_GT(pieces, 5);
  }
  KvDbObjectId addViewport(const KvChar* scaleName) {
    const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
    const KvDbObjectId id =
        KvDbBlockTableRecord::query(
            database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(viewport.get());
    EXPECT_EQ(viewport->putAnnotationScale(scale(scaleName)), eOk);
    return id;
  }
};

// The y of every piece drawn, lowest first (the pieces come in the order of the family's sweep).
std::vector<double> heights(std::vector<KvRecordedPrimitive>& drawn) {
  std::vector<double> ys;
  for (const KvRecordedPrimitive& p : drawn)
    if (p.kind == "polyline") ys.push_back(p.points[0].y);
  std::sort(ys.begin(), ys.end());
  return ys;
}

}  // namespace

TEST_F(HatchAnnotativeDrawing, EachViewportDrawsThePatternOfItsScale) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  KvArray<KvGePoint2d> square;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0.5), KvGePoint2d(10, 0.5), KvGePoint2d(10, 10.5),
                               KvGePoint2d(0, 10.5)})
    square.pushBack(p);
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, square, {});
  KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
  impl->patternLines_.clear();
  KvHatchPatternLine line;
  line.offset = KvGeVector2d(0.0, 1.0);
  impl->patternLines_.pushBack(line);
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(h.get());
  KvDbEntityImpl::of(h.get())->createContextDataManager();
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(h.get());
  ASSERT_EQ(extension->attachContext(h.get(), scale(u"1:1")), eOk);
  ASSERT_EQ(extension->attachContext(h.get(), scale(u"1:2")), eOk);
  const KvDbObjectId id = h->id();
  h->downgradeToRead();

  // A display's world pass leaves the hatch to the viewports.
  KvRecordingWorldDraw world(0);
  EXPECT_FALSE(h->drawWorldThroughDrawable(&world));
  EXPECT_TRUE(world.primitives().empty());

  const struct {
    const KvChar* scaleName;
    std::vector<double> ys;
  } cases[] = {
      {u"1:1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      // At half the scale the pattern is twice as coarse in the model.
      {u"1:2", {2, 4, 6, 8, 10}},
  };
  for (const auto& c : cases) {
    const KvDbObjectId viewport = addViewport(c.scaleName);
    const KvSmartPtr<KvDbHatch> drawn = KvDbHatch::cast(id.openOrThrow().get());
    ViewportDraw draw(viewport);
    drawn->drawViewport(&draw);
    std::vector<double> got = heights(draw.primitives());
    ASSERT_EQ(got.size(), c.ys.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ys[i], 1e-9);
  }
}

// A viewport whose scale the hatch is not shown at draws nothing and asks nothing of the
// drawing: not even the clip-box test runs; at a scale it is shown at the test runs first.
TEST_F(HatchAnnotativeDrawing, AViewportThatDoesNotShowTheHatchRunsNoClipTest) {
  const KvSmartPtr<KvDbHatch> h = addStripedSquare(KvDbHatch::kUserPattern);
  ASSERT_TRUE(h);
  const KvDbObjectId id = h->id();
  h->downgradeToRead();
  database->assignANNOALLVISIBLE(false);
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    const KvDbObjectId viewport = addViewport(shown ? u"1:1" : u"1:4");
    const KvSmartPtr<KvDbHatch> drawn = KvDbHatch::cast(id.openOrThrow().get());
    ViewportDraw draw(viewport);
    draw.recordedTraits().assignDrawFlags(0x20000);
    drawn->drawViewport(&draw);
    EXPECT_EQ((draw.recordedTraits().drawFlagsSeen & 0x40000) != 0, shown);
    EXPECT_EQ(draw.primitives().empty(), !shown);
  }
}

// In a paper-space viewport a predefined pattern keeps its direction on the paper: the lines
// are laid turned back by the viewport's twist. In model space, or for a user pattern, they are
// not turned.
TEST_F(HatchAnnotativeDrawing, PaperSpaceViewportsKeepThePatternDirectionOnThePaper) {
  const struct {
    bool paper;
    int32_t type;
    double twist;
    double expected;  // the direction of the pieces
  } cases[] = {
      {true, KvDbHatch::kPreDefined, 0.5, -0.5},
      {true, KvDbHatch::kPreDefined, 0.0, 0.0},
      {false, KvDbHatch::kPreDefined, 0.5, 0.0},
      {true, KvDbHatch::kUserPattern, 0.5, 0.0},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbHatch> h = addStripedSquare(c.type);
    if (!h) return;
    const KvDbObjectId id = h->id();
    h->downgradeToRead();
    const KvDbObjectId viewport = addViewport(u"1:1");
    database->assignTILEMODE(!c.paper);
    const KvSmartPtr<KvDbHatch> drawn = KvDbHatch::cast(id.openOrThrow().get());
    ViewportDraw draw(viewport, c.twist);
    drawn->drawViewport(&draw);
    expectPiecesRunAt(draw.primitives(), c.expected);
    database->assignTILEMODE(true);
  }
}

// A hatch turned in the model turns its pattern with it in a paper-space viewport too: the
// turn the viewport adds is measured from the pattern's own direction, which the transform
// carries along.
TEST_F(HatchAnnotativeDrawing, TurnedHatchesKeepTheirPatternTurnOnThePaper) {
  const double turn = 0.5;
  const struct {
    double twist;
    double expected;  // the direction of the pieces
  } cases[] = {
      {0.0, turn},
      {0.5, turn - 0.5},
      {-0.25, turn + 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.twist);
    const KvSmartPtr<KvDbHatch> h = addStripedSquare(KvDbHatch::kPreDefined);
    if (!h) return;
    ASSERT_EQ(h->transformByMatrix(KvGeMatrix3d::rotationMatrix(turn, KvGeVector3d(0, 0, 1),
                                                                KvGePoint3d(5, 5, 0))),
              eOk);
    const KvDbObjectId id = h->id();
    h->downgradeToRead();
    const KvDbObjectId viewport = addViewport(u"1:1");
    database->assignTILEMODE(false);
    const KvSmartPtr<KvDbHatch> drawn = KvDbHatch::cast(id.openOrThrow().get());
    ViewportDraw draw(viewport, c.twist);
    drawn->drawViewport(&draw);
    expectPiecesRunAt(draw.primitives(), c.expected);
    database->assignTILEMODE(true);
  }
}

// After a drawing is read the hatch shows the pattern of the current annotation scale when it
// is annotative, or when it has no representation of that scale (then the default one's); a
// representation without pattern lines leaves the hatch's own.
TEST_F(HatchAnnotativeDrawing, AfterLoadingTheHatchTakesTheCurrentScalesPattern) {
  const struct {
    const char* name;
    bool annotative;
    const KvChar* current;
    bool emptyHalfScale;
    double spacing;  // of the hatch's own pattern line afterwards
  } cases[] = {
      {"annotative at 1:2", true, u"1:2", false, 2.0},
      {"annotative at 1:1", true, u"1:1", false, 1.0},
      {"not annotative, with a representation of 1:2", false, u"1:2", false, 7.0},
      {"not annotative, no representation of 1:4", false, u"1:4", false, 1.0},
      {"annotative at 1:2 without its lines", true, u"1:2", true, 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    KvArray<KvGePoint2d> square;
    for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10),
                                 KvGePoint2d(0, 10)})
      square.pushBack(p);
    h->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, square, {});
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    impl->patternLines_.clear();
    KvHatchPatternLine line;
    line.offset = KvGeVector2d(0.0, 1.0);
    impl->patternLines_.pushBack(line);
    KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(h.get());
    KvDbEntityImpl::of(h.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(h.get());
    ASSERT_EQ(extension->attachContext(h.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(extension->attachContext(h.get(), scale(u"1:2")), eOk);
    if (c.annotative) {
      const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(h.get());
      ASSERT_TRUE(annotative);
      ASSERT_EQ(annotative->setAnnotative(h.get(), true), eOk);
    }
    if (c.emptyHalfScale) {
      // The stored copy, which the read takes the representation from.
      KvDbContextDataSubManager* scales =
          impl->contextDataManager()->subManager(KvString(u"ACDB_ANNOTATIONSCALES"));
      ASSERT_TRUE(scales);
      bool cleared = false;
      for (KvDbContextDataEntry& e : scales->entries()) {
        if (!e.data || !e.data->matchesContext(scale(u"1:2"))) continue;
        ASSERT_FALSE(e.dataId.isNull());
        KvDbHatchScaleContextData::cast(e.dataId.openOrThrow(KvDb::openForWriting).get())
            ->hatchDataImpl()
            ->patternLines.clear();
        cleared = true;
      }
      ASSERT_TRUE(cleared);
    }
    // What the file gave the hatch itself.
    impl->patternLines_.clear();
    line.offset = KvGeVector2d(0.0, 7.0);
    impl->patternLines_.pushBack(line);
    impl->evaluationCache_.cacheValid = true;
    database->assignCANNOSCALE(scale(c.current));
    impl->upgradeAfterLoad(h.get(), 0, KvDb::kDwgAC1032);
    ASSERT_EQ(h->numPatternDefinitions(), 1);
    EXPECT_NEAR(h->patternDefinitionAt(0).offset.length(), c.spacing, 1e-12);
    // What was evaluated for other lines is no longer the hatch's.
    if (c.spacing != 7.0) EXPECT_FALSE(impl->evaluationCache_.cacheValid);
  }
  database->assignCANNOSCALE(scale(u"1:1"));
}

}  // namespace kvdbhatchannotativedrawingtest
