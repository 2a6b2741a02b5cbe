// An associative hatch follows its boundary objects: their curves become loop edges in the
// hatch plane, a changed object has its loop made again when the hatch closes, and a loop that
// loses what it cannot do without ends the associativity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "KvDbArc.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbText.h"
#include "KvDbViewport.h"
#include "KvFallbackMeasurerScope.h"
#include "KvNoFontFilesScope.h"
#include "KvDbPolyline.h"

namespace kvdbhatchassociativitytest {

namespace {

constexpr double kPi = std::numbers::pi;
using HatchAssociativity = KvDbEntitiesTest;

KvSmartPtr<KvDbLine> line(double x0, double y0, double x1, double y1) {
  const KvSmartPtr<KvDbLine> l = KvDbLine::createInstance();
  l->putStartPoint(KvGePoint3d(x0, y0, 0));
  l->putEndPoint(KvGePoint3d(x1, y1, 0));
  return l;
}

KvSmartPtr<KvDbArc> arc(const KvGeVector3d& normal) {
  const KvSmartPtr<KvDbArc> a = KvDbArc::createInstance();
  a->putNormal(normal);
  a->putCenter(KvGePoint3d(1, 2, 0));
  a->putRadius(3.0);
  a->putStartAngle(0.25);
  a->putEndAngle(2.0);
  return a;
}

// Every case: the edges run from the entity's start to its end, and each sample of an edge lies
// at the entity's distance from its centre (0 for lines, where the distance is not checked).
TEST_F(HatchAssociativity, EntitiesGiveTheirCurvesAsEdgesInThePlane) {
  const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
  ellipse->putEllipse(KvGePoint3d(5, 5, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(4, 0, 0), 0.5,
                      0.5, 2.5);
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putCenter(KvGePoint3d(-2, 1, 0));
  circle->putRadius(1.5);
  const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
  polyline->insertVertex(0, KvGePoint2d(0, 0), 1.0);  // a half circle to (4, 0)
  polyline->insertVertex(1, KvGePoint2d(4, 0), 0.0);
  polyline->insertVertex(2, KvGePoint2d(4, -3), -1.0);  // the other way round to (0, -3)
  polyline->insertVertex(3, KvGePoint2d(0, -3), 0.0);
  polyline->putClosed(true);
  const struct {
    const char* what;
    KvSmartPtr<KvDbCurve> curve;
    size_t edges;
  } cases[] = {
      {"line", line(0, 0, 3, 4), 1},
      {"arc", arc(KvGeVector3d(0, 0, 1)), 1},
      {"arc seen from behind", arc(KvGeVector3d(0, 0, -1)), 1},
      {"ellipse", ellipse, 1},
      {"circle", circle, 1},
      {"polyline", polyline, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<KvDbHatchEdge> edges =
        kvdbHatchEdgesFromEntity(c.curve.get(), KvGeVector3d(0, 0, 1), 0.0);
    ASSERT_EQ(edges.size(), c.edges);
    KvGePoint3d start, end;
    ASSERT_EQ(c.curve->pointOfStart(start), eOk);
    ASSERT_EQ(c.curve->pointOfEnd(end), eOk);
    const auto first = kvdbHatchEdgeEnds(edges.front());
    const auto last = kvdbHatchEdgeEnds(edges.back());
    EXPECT_NEAR(first.first.x, start.x, 1e-9);
    EXPECT_NEAR(first.first.y, start.y, 1e-9);
    EXPECT_NEAR(last.second.x, end.x, 1e-9);
    EXPECT_NEAR(last.second.y, end.y, 1e-9);
    // Consecutive edges meet.
    for (size_t i = 0; i + 1 < edges.size(); ++i)
      EXPECT_LT(kvdbHatchEdgeEnds(edges[i]).second.distanceTo(kvdbHatchEdgeEnds(edges[i + 1]).first), 1e-9);
    // Samples of arcs lie on the entity: the middle of each sample span is a point of it.
    for (const KvDbHatchEdge& e : edges) {
      if (e.kind == KvDbHatchEdge::kLine) continue;
      for (const KvGePoint2d& p : kvdbHatchEdgePoints(e, 0.0)) {
        double param = 0.0;
        ASSERT_EQ(c.curve->paramFromPoint(KvGePoint3d(p.x, p.y, 0.0), param), eOk);
        KvGePoint3d on;
        ASSERT_EQ(c.curve->pointFromParam(param, on), eOk);
        EXPECT_LT(on.distanceTo(KvGePoint3d(p.x, p.y, 0.0)), 1e-6);
      }
    }
  }
  // A viewport by its rectangle.
  const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
  viewport->putCenterPoint(KvGePoint3d(5, 4, 0));
  viewport->putWidth(6.0);
  viewport->putHeight(2.0);
  const std::vector<KvDbHatchEdge> frame =
      kvdbHatchEdgesFromEntity(viewport.get(), KvGeVector3d(0, 0, 1), 0.0);
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_EQ(frame[0].start, KvGePoint2d(2, 3));
  EXPECT_EQ(frame[1].start, KvGePoint2d(8, 3));
  EXPECT_EQ(frame[2].start, KvGePoint2d(8, 5));
  EXPECT_EQ(frame[3].end, KvGePoint2d(2, 3));
  // A polyline without vertices is degenerate.
  EXPECT_THROW(kvdbHatchEdgesFromEntity(KvDbPolyline::createInstance().get(), KvGeVector3d(0, 0, 1), 0.0),
               KvError);
  // In a raised plane the edges are the same: only the plane's own coordinates count.
  const std::vector<KvDbHatchEdge> raised =
      kvdbHatchEdgesFromEntity(line(1, 2, 3, 4).get(), KvGeVector3d(0, 0, 1), 7.0);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_NEAR(raised[0].start.x, 1.0, 1e-12);
  EXPECT_NEAR(raised[0].end.y, 4.0, 1e-12);
}

// Texts bound a hatch by their boxes, widened by a third (text) or a quarter (multiline text)
// of their height on every side.
TEST_F(HatchAssociativity, TextsGiveTheirWidenedBoxes) {
  const KvNoFontFilesScope fonts;
  const KvFallbackMeasurerScope measurer;
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  text->putTextString(KvString(u"ABC"));
  text->putPosition(KvGePoint3d(10, 20, 0));
  text->putHeight(3.0);
  add(text.get());
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putContents(KvString(u"Hatch"));
  mtext->putLocation(KvGePoint3d(-5, 4, 0));
  mtext->putTextHeight(2.0);
  add(mtext.get());
  const struct {
    const char* what;
    KvDbEntity* entity;
    double margin;
  } cases[] = {{"text", text.get(), 1.0}, {"multiline text", mtext.get(), 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<KvGePoint3d> box;
    if (c.entity == text.get()) text->fetchBoundingPoints(box);
    else mtext->fetchBoxCorners(box);
    ASSERT_EQ(box.length(), 4);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const KvGePoint3d& p : box) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    ASSERT_GT(x1 - x0, 0.0);
    const std::vector<KvDbHatchEdge> edges =
        kvdbHatchEdgesFromEntity(c.entity, KvGeVector3d(0, 0, 1), 0.0);
    ASSERT_EQ(edges.size(), 4u);
    double ex0 = 1e300, ey0 = 1e300, ex1 = -1e300, ey1 = -1e300;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(edges[i].kind, KvDbHatchEdge::kLine);
      EXPECT_LT(edges[i].end.distanceTo(edges[(i + 1) % 4].start), 1e-12);
      ex0 = std::min(ex0, edges[i].start.x);
      ey0 = std::min(ey0, edges[i].start.y);
      ex1 = std::max(ex1, edges[i].start.x);
      ey1 = std::max(ey1, edges[i].start.y);
    }
    EXPECT_NEAR(ex0, x0 - c.margin, 1e-9);
    EXPECT_NEAR(ey0, y0 - c.margin, 1e-9);
    EXPECT_NEAR(ex1, x1 + c.margin, 1e-9);
    EXPECT_NEAR(ey1, y1 + c.margin, 1e-9);
  }
}

// A dimension bounds a hatch by its texts alone: of a block holding a line and a text, only
// the text's box becomes edges.
TEST_F(HatchAssociativity, ADimensionGivesOnlyItsTextBoxes) {
  const KvNoFontFilesScope fonts;
  const KvFallbackMeasurerScope measurer;
  // The block table, for the dimension's block.
  database->databaseImpl()->header_.ids.blockTable =
      database->addObject(KvDbBlockTable::createInstance().get());
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"*D"));
  KvDbBlockTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
      ->addRecord(block.get());
  block->addEntity(line(0, 0, 10, 0).get());
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putContents(KvString(u"10"));
  mtext->putLocation(KvGePoint3d(5, 1, 0));
  mtext->putTextHeight(2.0);
  block->addEntity(mtext.get());
  KvArray<KvGePoint3d> box;
  mtext->fetchBoxCorners(box);
  ASSERT_EQ(box.length(), 4);
  const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
  add(d.get());
  d->putDimBlockId(block->id(), true);
  const std::vector<KvDbHatchEdge> edges = kvdbHatchEdgesFromEntity(d.get(), KvGeVector3d(0, 0, 1), 0.0);
  ASSERT_EQ(edges.size(), 4u);
  double top = -1e300, bottom = 1e300;
  for (const KvDbHatchEdge& e : edges) {
    top = std::max(top, e.start.y);
    bottom = std::min(bottom, e.start.y);
  }
  double boxTop = -1e300, boxBottom = 1e300;
  for (const KvGePoint3d& p : box) {
    boxTop = std::max(boxTop, p.y);
    boxBottom = std::min(boxBottom, p.y);
  }
  EXPECT_NEAR(top, boxTop + 0.5, 1e-9);
  EXPECT_NEAR(bottom, boxBottom - 0.5, 1e-9);
}

class HatchFollowsBoundary : public KvDbEntitiesTest {
 protected:
  KvDbObjectId addLine(double x0, double y0, double x1, double y1) { return add(line(x0, y0, x1, y1).get()); }

  // An associative hatch over the square of four lines (external loop) and, when asked, a
  // second loop of three lines (a triangle inside it, not external).
  KvDbObjectId hatchOver(const std::vector<KvDbObjectId>& outer,
                         const std::vector<KvDbObjectId>& inner) {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    h->putAssociative(true);
    for (const auto* ids : {&outer, &inner}) {
      if (ids->empty()) continue;
      std::vector<KvDbHatchEdge> edges;
      KvArray<KvDbObjectId> sources;
      for (const KvDbObjectId& id : *ids) {
        const KvSmartPtr<KvDbEntity> e = KvDbEntity::cast(id.openOrThrow().get());
        const std::vector<KvDbHatchEdge> more = kvdbHatchEdgesFromEntity(e.get(), KvGeVector3d(0, 0, 1), 0.0);
        edges.insert(edges.end(), more.begin(), more.end());
        sources.pushBack(id);
      }
      h->appendEdgeLoop(ids == &outer ? KvDbHatchLoop::kExternal : 0, edges, sources);
    }
    return add(h.get());
  }

  std::vector<KvDbObjectId> square() {
    return {addLine(0, 0, 10, 0), addLine(10, 0, 10, 10), addLine(10, 10, 0, 10),
            addLine(0, 10, 0, 0)};
  }
  std::vector<KvDbObjectId> triangle() {
    return {addLine(2, 2, 5, 2), addLine(5, 2, 2, 5), addLine(2, 5, 2, 2)};
  }

  KvSmartPtr<KvDbHatch> hatch(KvDbObjectId id) { return KvDbHatch::cast(id.openOrThrow().get()); }
};

TEST_F(HatchFollowsBoundary, AMovedBoundaryLineRebuildsItsLoopOnly) {
  const std::vector<KvDbObjectId> outer = square(), inner = triangle();
  const KvDbObjectId id = hatchOver(outer, inner);
  const std::vector<KvDbHatchEdge> innerBefore = hatch(id)->loopAt(1).edges;
  // The hatch is among the reactors of every source.
  for (const KvDbObjectId& source : outer)
    EXPECT_TRUE(source.openOrThrow()->hasPersistentReactor(id));
  {
    const KvSmartPtr<KvDbLine> top = KvDbLine::cast(outer[2].openOrThrow(KvDb::openForWriting).get());
    top->putStartPoint(KvGePoint3d(10, 12, 0));
    top->putEndPoint(KvGePoint3d(0, 12, 0));
  }
  const KvSmartPtr<KvDbHatch> h = hatch(id);
  ASSERT_TRUE(h->isAssociative());
  ASSERT_EQ(h->numLoops(), 2);
  const KvDbHatchLoop& rebuilt = h->loopAt(0);
  ASSERT_EQ(rebuilt.edges.size(), 4u);
  EXPECT_NEAR(rebuilt.edges[2].start.y, 12.0, 1e-12);
  EXPECT_NEAR(rebuilt.edges[2].end.y, 12.0, 1e-12);
  EXPECT_EQ(rebuilt.sourceIds.length(), 4);
  EXPECT_EQ(rebuilt.typeFlags & KvDbHatchLoop::kExternal, KvDbHatchLoop::kExternal);
  // The other loop is as it was.
  ASSERT_EQ(h->loopAt(1).edges.size(), innerBefore.size());
  for (size_t i = 0; i < innerBefore.size(); ++i) {
    EXPECT_EQ(h->loopAt(1).edges[i].start, innerBefore[i].start);
    EXPECT_EQ(h->loopAt(1).edges[i].end, innerBefore[i].end);
  }
}

TEST_F(HatchFollowsBoundary, ErasedSourcesShrinkALoopOrEndTheAssociativity) {
  {
    const std::vector<KvDbObjectId> outer = square(), inner = triangle();
    const KvDbObjectId id = hatchOver(outer, inner);
    // One of three sources of the inner loop goes: the loop is made of the two left, with a
    // null id where the erased one stood.
    inner[1].openOrThrow(KvDb::openForWriting)->setErased(true);
    const KvSmartPtr<KvDbHatch> h = hatch(id);
    ASSERT_TRUE(h->isAssociative());
    const KvDbHatchLoop& loop = h->loopAt(1);
    EXPECT_EQ(loop.edges.size(), 2u);
    ASSERT_EQ(loop.sourceIds.length(), 3);
    EXPECT_TRUE(loop.sourceIds[1].isNull());
    EXPECT_EQ(loop.sourceIds[0], inner[0]);
  }
  {
    const std::vector<KvDbObjectId> outer = square();
    const KvDbObjectId id = hatchOver(outer, {});
    // A source of the external loop goes: the hatch keeps its loop and stops following.
    outer[0].openOrThrow(KvDb::openForWriting)->setErased(true);
    const KvSmartPtr<KvDbHatch> h = hatch(id);
    EXPECT_FALSE(h->isAssociative());
    EXPECT_EQ(h->loopAt(0).edges.size(), 4u);
    EXPECT_TRUE(h->loopAt(0).sourceIds.isEmpty());
  }
}

}  // namespace
}  // namespace kvdbhatchassociativitytest
