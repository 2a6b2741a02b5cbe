#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSolid.h"
#include "KvGiContextForDbDatabase.h"
#include "KvRxObject.h"

namespace kvdbentitydrawingtest {

namespace {

constexpr double kPi = std::numbers::pi;

class EntityDrawing : public KvDbEntitiesTest {
 protected:
  // A point at (1, 2, 0) in model space, open for read.
  KvSmartPtr<KvDbPoint> point(const char16_t* layer = u"0") {
    KvDbObjectId id;
    {
      auto p = KvDbPoint::createInstance();
      p->putPosition(KvGePoint3d(1, 2, 0));
      id = add(p.get());
    }
    auto w = KvDbPoint::cast(id.openOrThrow(KvDb::openForWriting).get());
    EXPECT_EQ(w->setLayerByName(KvString(layer)), eOk);
    w = nullptr;
    return KvDbPoint::cast(id.openOrThrow().get());
  }
  void setPointStyle(int16_t mode, double size) {
    database->assignPDMODE(mode);
    database->assignPDSIZE(size);
  }
  static double length(const KvRecordedPrimitive& p) {
    return p.points.front().distanceTo(p.points.back());
  }
};

TEST_F(EntityDrawing, CurvesDrawTheirPrimitive) {
  auto line = KvDbLine::createInstance();
  line->putStartPoint(KvGePoint3d(0, 0, 0));
  line->putEndPoint(KvGePoint3d(3, 4, 0));
  line->putNormal(KvGeVector3d(0, 0, -1));
  KvRecordingWorldDraw draw(KvDbPoint::kStandardDisplay);
  EXPECT_TRUE(line->drawWorld(&draw));
  auto circle = KvDbCircle::createInstance();
  circle->putCenter(KvGePoint3d(1, 1, 1));
  circle->putRadius(2);
  EXPECT_TRUE(circle->drawWorld(&draw));
  auto arc = KvDbArc::createInstance();
  arc->putRadius(2);
  arc->putStartAngle(1.5 * kPi);
  arc->putEndAngle(0.5 * kPi);
  EXPECT_TRUE(arc->drawWorld(&draw));
  const auto& p = draw.primitives();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].kind, "polyline");
  EXPECT_EQ(p[0].points.back(), KvGePoint3d(3, 4, 0));
  EXPECT_TRUE(p[0].normal.equalsComponentwiseByDefault(KvGeVector3d(0, 0, -1)));
  EXPECT_EQ(p[1].kind, "circle");
  EXPECT_EQ(p[1].radius, 2.0);
  EXPECT_EQ(p[2].kind, "arc");
  EXPECT_NEAR(p[2].sweep, kPi, 1e-12);
  EXPECT_TRUE(p[2].points[1].isEqualTo(KvGePoint3d(0, -2, 0)));
}

TEST_F(EntityDrawing, PointDisplayModeChoosesDotNothingOrSymbol) {
  const struct {
    int16_t mode;
    int32_t kind;
    bool complete;
    size_t primitives;
  } kCases[] = {
      {0, KvDbPoint::kStandardDisplay, true, 1},
      {0, KvDbPoint::kProxyGraphics, true, 1},
      {0, KvDbPoint::kExtents, true, 1},
      {1, KvDbPoint::kStandardDisplay, true, 0},
      {1, KvDbPoint::kExtents, true, 1},
      {3, KvDbPoint::kStandardDisplay, false, 0},
      {3, 5, true, 0},
  };
  const auto p = point();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.mode) + " kind " + std::to_string(c.kind));
    setPointStyle(c.mode, 0);
    KvRecordingWorldDraw draw(c.kind);
    EXPECT_EQ(p->drawWorld(&draw), c.complete);
    ASSERT_EQ(draw.primitives().size(), c.primitives);
    if (c.primitives) {
      EXPECT_EQ(draw.primitives()[0].points[0], KvGePoint3d(1, 2, 0));
    }
    EXPECT_EQ(draw.recordedTraits().lineWeight, 0);
  }
}

TEST_F(EntityDrawing, PointSymbolsTakeTheirSizeFromPdsize) {
  const auto p = point();
  {
    setPointStyle(66, 2);  // square and plus
    KvRecordingViewportDraw draw(KvDbPoint::kStandardDisplay);
    p->drawViewport(&draw);
    const auto& prims = draw.primitives();
    ASSERT_EQ(prims.size(), 3u);
    ASSERT_EQ(prims[0].points.size(), 5u);
    EXPECT_TRUE(prims[0].points[0].isEqualTo(KvGePoint3d(0, 1, 0)));
    EXPECT_TRUE(prims[0].points[2].isEqualTo(KvGePoint3d(2, 3, 0)));
    EXPECT_NEAR(length(prims[1]), 4.0, 1e-12);  // arms of 2 either side
    EXPECT_NEAR(length(prims[2]), 4.0, 1e-12);
    EXPECT_TRUE(draw.recordedTraits().lineTypeSet);
  }
  {
    setPointStyle(35, 2);  // circle and cross, as proxy graphics
    KvRecordingWorldDraw draw(KvDbPoint::kProxyGraphics);
    EXPECT_TRUE(p->drawWorld(&draw));
    const auto& prims = draw.primitives();
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_EQ(prims[0].kind, "circle");
    EXPECT_NEAR(prims[0].radius, 1.0, 1e-12);
    EXPECT_TRUE(prims[0].points[0].isEqualTo(KvGePoint3d(1, 2, 0)));
    EXPECT_NEAR(length(prims[1]), 4.0, 1e-12);  // k = s sqrt(2) / 2 each way
  }
  {
    setPointStyle(4, 3);  // the tick turns with the point's X axis
    auto w = KvDbPoint::cast(p->id().openOrThrow(KvDb::openForWriting).get());
    w->putXAxisAngle(kPi / 2);
    w = nullptr;
    KvRecordingWorldDraw draw(KvDbPoint::kProxyGraphics);
    p->drawWorld(&draw);
    ASSERT_EQ(draw.primitives().size(), 1u);
    EXPECT_TRUE(draw.primitives()[0].points[1].isEqualTo(KvGePoint3d(2.5, 2, 0)));
  }
}

// Drawn in another drawing's view (an external reference's point in its host), the symbol is
// the one that drawing's PDMODE and PDSIZE ask for.
TEST_F(EntityDrawing, PointSymbolsFollowTheDrawingTheyAreShownIn) {
  const auto p = point();
  setPointStyle(3, 1);  // here: a cross of size 1
  const KvSmartPtr<KvDbDatabase> host = newDatabase();
  host->assignPDMODE(2);  // there: a plus of size 2
  host->assignPDSIZE(2);
  KvStaticRxObject<KvGiContextForDbDatabase> context;
  context.attachDatabase(host.get(), false);
  KvRecordingViewportDraw draw(KvDbPoint::kStandardDisplay);
  draw.context = &context;
  p->drawViewport(&draw);
  const auto& prims = draw.primitives();
  ASSERT_EQ(prims.size(), 2u);
  EXPECT_TRUE(prims[0].points[0].isEqualTo(KvGePoint3d(-1, 2, 0)));
  EXPECT_TRUE(prims[0].points[1].isEqualTo(KvGePoint3d(3, 2, 0)));
}

// A size of 0 or below is a percentage of the viewport's height (0 meaning 5 %), measured
// while the traits carry draw flag 2, which they no longer do afterwards.
TEST_F(EntityDrawing, RelativePointSizesFollowTheViewportHeight) {
  const struct {
    double pdsize;
    double viewHeight;
    double symbolSize;
  } kCases[] = {
      {0.0, 100.0, 2.5},                                           // 5 % of 100, halved
      {1e-11, 100.0, 2.5},                                         // within 1e-10 of 0
      {-10.0, 100.0, 5.0}, {-10.0, 40.0, 2.0}, {3.0, 100.0, 3.0},  // absolute
  };
  const auto p = point();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.pdsize) + " in " + std::to_string(c.viewHeight));
    setPointStyle(35, c.pdsize);  // circle and cross
    KvRecordingViewportDraw draw(KvDbPoint::kStandardDisplay, c.viewHeight);
    p->drawViewport(&draw);
    const auto& prims = draw.primitives();
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_EQ(prims[0].kind, "circle");
    EXPECT_NEAR(prims[0].radius, c.symbolSize / 2, 1e-12);
    EXPECT_NEAR(length(prims[1]), 2 * c.symbolSize, 1e-12);
    EXPECT_EQ(draw.recordedTraits().drawFlags, 0u);
    EXPECT_EQ(draw.recordedTraits().drawFlagsSeen, c.pdsize > 1e-10 ? 0u : 2u);
  }
}

TEST_F(EntityDrawing, PointOnDefpointsIsADot) {
  KvDbTestDrawing::addRecord(database.get(), drawing->layerTable, u"Defpoints");
  const auto p = point(u"Defpoints");
  setPointStyle(3, 1);
  KvRecordingWorldDraw draw(KvDbPoint::kStandardDisplay);
  EXPECT_TRUE(p->drawWorld(&draw));
  ASSERT_EQ(draw.primitives().size(), 1u);
  EXPECT_EQ(length(draw.primitives()[0]), 0.0);
}

TEST_F(EntityDrawing, PointOnDefpointsCarriesLayerZeroInItsTraits) {
  const KvDbObjectId defpoints =
      KvDbTestDrawing::addRecord(database.get(), drawing->layerTable, u"Defpoints");
  const KvDbObjectId walls = KvDbTestDrawing::addRecord(database.get(), drawing->layerTable, u"W");
  const struct {
    const char16_t* layer;
    KvDbObjectId expected;
  } kCases[] = {{u"Defpoints", drawing->layer0}, {u"W", walls}, {u"0", drawing->layer0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::u16string(c.layer).size());
    const auto p = point(c.layer);
    KvRecordingWorldDraw draw(KvDbPoint::kStandardDisplay);
    p->applyTraits(&draw.traits());
    EXPECT_EQ(draw.recordedTraits().layer, c.expected.stub());
  }
  EXPECT_NE(defpoints, drawing->layer0);
}

// Outside the plain screen display (a plot, the extents, proxy graphics) a point on
// "Defpoints" goes back to its own layer after the traits moved it to "0".
TEST_F(EntityDrawing, PointOnDefpointsKeepsItsOwnLayerOutsideTheScreenDisplay) {
  const KvDbObjectId defpoints =
      KvDbTestDrawing::addRecord(database.get(), drawing->layerTable, u"Defpoints");
  const KvDbObjectId walls = KvDbTestDrawing::addRecord(database.get(), drawing->layerTable, u"W");
  const struct {
    const char* name;
    const char16_t* layer;
    int32_t kind;
    bool plot;
    int16_t pdmode;
    KvDbObjectId expected;
  } kCases[] = {
      {"screen display", u"Defpoints", KvDbPoint::kStandardDisplay, false, 0, drawing->layer0},
      {"screen display, symbol", u"Defpoints", KvDbPoint::kStandardDisplay, false, 3,
       drawing->layer0},
      {"plot", u"Defpoints", KvDbPoint::kStandardDisplay, true, 0, defpoints},
      {"extents", u"Defpoints", KvDbPoint::kExtents, false, 0, defpoints},
      {"proxy graphics", u"Defpoints", KvDbPoint::kProxyGraphics, false, 3, defpoints},
      {"plot of another layer", u"W", KvDbPoint::kStandardDisplay, true, 0, walls},
      {"extents of another layer", u"W", KvDbPoint::kExtents, false, 3, walls},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    setPointStyle(c.pdmode, 1);
    const auto p = point(c.layer);
    KvStaticRxObject<KvGiContextForDbDatabase> context;
    context.attachDatabase(database.get(), false);
    context.setPlotGenerationMode(c.plot);
    KvRecordingWorldDraw draw(c.kind);
    draw.context = &context;
    p->applyTraits(&draw.traits());
    EXPECT_TRUE(p->drawWorld(&draw));
    EXPECT_EQ(draw.recordedTraits().layer, c.expected.stub());
  }
}

TEST_F(EntityDrawing, SolidOutlineRunsOneTwoFourThree) {
  using Corners = std::vector<KvGePoint3d>;
  const struct {
    const char* name;
    Corners corners;
    double thickness;
    Corners vertices;
    std::vector<int32_t> faces;
  } kCases[] = {
      {"square",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
       0,
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
       {4, 0, 1, 2, 3}},
      {"crossed",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
       0,
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.5, 0}},
       {3, 0, 1, 4, 3, 4, 2, 3}},
      {"triangle",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
       0,
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
       {3, 1, 0, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = KvDbSolid::createInstance();
    for (int i = 0; i < 4; ++i)
      s->putPointAt(i, c.corners[size_t(i)]);
    s->putThickness(c.thickness);
    KvRecordingWorldDraw world(KvDbPoint::kStandardDisplay);
    EXPECT_FALSE(s->drawWorld(&world));
    KvRecordingViewportDraw draw(KvDbPoint::kStandardDisplay);
    s->drawViewport(&draw);
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& shell = draw.primitives()[0];
    ASSERT_EQ(shell.points.size(), c.vertices.size());
    for (size_t i = 0; i < c.vertices.size(); ++i)
      EXPECT_TRUE(shell.points[i].isEqualTo(c.vertices[i])) << i;
    EXPECT_EQ(shell.faces, c.faces);
  }
  // With a thickness: eight vertices, the top above the bottom, six faces.
  auto s = KvDbSolid::createInstance();
  const Corners square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (int i = 0; i < 4; ++i)
    s->putPointAt(i, square[size_t(i)]);
  s->putThickness(2);
  // Seen across its normal: unfilled, the whole shell alone.
  KvRecordingViewportDraw draw(KvDbPoint::kStandardDisplay);
  draw.setViewDirection(KvGeVector3d(0, 1, 0));
  s->drawViewport(&draw);
  ASSERT_EQ(draw.primitives().size(), 1u);
  EXPECT_EQ(draw.primitives()[0].points.size(), 8u);
  EXPECT_TRUE(draw.primitives()[0].points[6].isEqualTo(KvGePoint3d(1, 1, 2)));
  EXPECT_EQ(draw.primitives()[0].faces.size(), 30u);
  KvRecordingWorldDraw extents(KvDbPoint::kExtents);
  EXPECT_TRUE(s->drawWorld(&extents));
  ASSERT_EQ(extents.primitives().size(), 1u);
  EXPECT_EQ(extents.primitives()[0].points[1], KvGePoint3d(1, 1, 2));
}

}  // namespace

}  // namespace kvdbentitydrawingtest
