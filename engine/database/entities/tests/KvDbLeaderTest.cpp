#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvAuditInfo.h"
#include "KvDbAnnotationScale.h"
#include "KvDbAnnotationTestSupport.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDimOverrides.h"
#include "KvDbFcf.h"
#include "KvGiContextForDbDatabase.h"
#include "KvDbLeader.h"
#include "KvDbLeaderImpl.h"
#include "KvDbLeaderObjectContextData.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRecordingDraw.h"
#include "KvDbScaleList.h"
#include "KvDbSolid.h"
#include "KvDbSpline.h"
#include "KvDbViewport.h"
#include "KvGeMatrix3d.h"
#include "KvGiViewportIdSource.h"
#include "KvResBuf.h"

namespace kvdbleadertest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

class LeaderTest : public KvDbAnnotationTest {
 protected:
  KvDbObjectId addLeader(std::initializer_list<P> vertices) {
    const KvDbLeaderPtr leader = KvDbLeader::createInstance();
    for (const P& p : vertices)
      leader->appendVertex(p);
    return addToModel(leader.get());
  }
  KvDbObjectId addMText(const P& location) {
    const KvSmartPtr<KvDbMText> text = KvDbMText::createInstance();
    text->putLocation(location);
    text->putContents(KvString(u"NOTE"));
    return addToModel(text.get());
  }
  static KvDbLeaderPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbLeader::cast(id.openOrThrow(mode).get());
  }
};

TEST_F(LeaderTest, IsTheBuiltInClassOfTypeFortyFive) {
  ASSERT_NE(KvDbLeader::staticClass(), nullptr);
  EXPECT_EQ(KvDbLeader::staticClass(), kvdbBuiltinClass(KvDbBuiltinType::kLeader));
  EXPECT_EQ(KvDbLeader::staticClass()->dxfClassName(), KvString(u"LEADER"));
  EXPECT_EQ(KvDbLeader::staticClass()->className(), KvString(u"AcDbLeader"));
  EXPECT_TRUE(KvDbLeader::staticClass()->derivesFrom(KvDbCurve::staticClass()));
}

TEST_F(LeaderTest, VerticesLieInThePlaneAndRepeatsAreRefused) {
  const KvDbLeaderPtr leader = KvDbLeader::createInstance();
  EXPECT_TRUE(leader->appendVertex(P(1, 2, 5)));
  EXPECT_FALSE(leader->appendVertex(P(1, 2, -3)));
  EXPECT_TRUE(leader->appendVertex(P(4, 2, 1)));
  EXPECT_TRUE(leader->appendVertex(P(4, 6, 0)));
  EXPECT_EQ(leader->vertexCount(), 3);
  expectPoint(leader->fetchFirstVertex(), P(1, 2, 0));
  EXPECT_FALSE(leader->putVertexAt(1, P(4, 6, 9)));
  EXPECT_TRUE(leader->putVertexAt(1, P(5, 2, 9)));
  expectPoint(leader->fetchVertexAt(1), P(5, 2, 0));
  EXPECT_THROW(leader->fetchVertexAt(3), KvError);
  leader->removeLastVertex();
  leader->removeLastVertex();
  leader->removeLastVertex();
  EXPECT_THROW(leader->fetchLastVertex(), KvError);
}

TEST_F(LeaderTest, StraightLeaderIsParameterisedBySegment) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(3, 4, 0), P(3, 10, 0)});
  const KvDbLeaderPtr leader = open(id);
  double end = 0;
  ASSERT_EQ(leader->paramOfEnd(end), eOk);
  EXPECT_EQ(end, 2.0);
  struct Case {
    double param;
    P point;
    double dist;
  };
  for (const Case& c : {Case{0.0, P(0, 0, 0), 0.0}, Case{0.5, P(1.5, 2, 0), 2.5},
                        Case{1.5, P(3, 7, 0), 8.0}, Case{2.0, P(3, 10, 0), 11.0}}) {
    SCOPED_TRACE(c.param);
    P point;
    ASSERT_EQ(leader->pointFromParam(c.param, point), eOk);
    expectPoint(point, c.point);
    double dist = -1, param = -1;
    ASSERT_EQ(leader->distFromParam(c.param, dist), eOk);
    EXPECT_NEAR(dist, c.dist, 1e-12);
    ASSERT_EQ(leader->paramFromDist(c.dist, param), eOk);
    EXPECT_NEAR(param, c.param, 1e-12);
    ASSERT_EQ(leader->paramFromPoint(c.point, param), eOk);
    EXPECT_NEAR(param, c.param, 1e-12);
  }
  P point;
  double param = 0;
  V deriv;
  EXPECT_EQ(leader->pointFromParam(3.0, point), eInvalidInput);
  EXPECT_EQ(leader->paramFromDist(11.5, param), eInvalidInput);
  EXPECT_EQ(leader->paramFromPoint(P(5, 5, 0), param), eInvalidInput);
  ASSERT_EQ(leader->firstDerivAtParam(2.0, deriv), eOk);
  expectVector(deriv, V(0, 6, 0));
  EXPECT_EQ(leader->secondDerivAtParam(1.0, deriv), eNotApplicable);
}

// A splined leader is measured along its fit curve: the length is summed over many short chords
// of the points the leader gives for its parameters, independently of the curve's own measure.
TEST_F(LeaderTest, SplinedLeaderIsMeasuredAlongItsFitCurve) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(4, 3, 0), P(8, 0, 0)});
  open(id, KvDb::openForWriting)->makeSplined();
  const KvDbLeaderPtr leader = open(id);
  double end = 0;
  ASSERT_EQ(leader->paramOfEnd(end), eOk);
  EXPECT_DOUBLE_EQ(end, 10.0);
  auto pathLength = [&](double to) {
    constexpr int kChords = 4000;
    double length = 0;
    P previous;
    EXPECT_EQ(leader->pointFromParam(0.0, previous), eOk);
    for (int k = 1; k <= kChords; ++k) {
      P next;
      EXPECT_EQ(leader->pointFromParam(to * k / kChords, next), eOk);
      length += next.distanceTo(previous);
      previous = next;
    }
    return length;
  };
  const double total = pathLength(end);
  // The curve bulges past the chords through the middle vertex.
  EXPECT_GT(total, 10.0);
  for (const double param : {0.0, 1.5, 5.0, 7.25, 10.0}) {
    SCOPED_TRACE(param);
    P point;
    ASSERT_EQ(leader->pointFromParam(param, point), eOk);
    double back = -1, dist = -1, again = -1;
    ASSERT_EQ(leader->paramFromPoint(point, back), eOk);
    EXPECT_NEAR(back, param, 1e-6);
    ASSERT_EQ(leader->distFromParam(param, dist), eOk);
    EXPECT_NEAR(dist, param > 0 ? pathLength(param) : 0.0, 1e-4);
    ASSERT_EQ(leader->paramFromDist(dist, again), eOk);
    EXPECT_NEAR(again, param, 1e-6);
  }
  P start, last;
  ASSERT_EQ(leader->pointFromParam(0.0, start), eOk);
  ASSERT_EQ(leader->pointFromParam(end, last), eOk);
  expectPoint(start, P(0, 0, 0));
  expectPoint(last, P(8, 0, 0));
  // Off the path, before its start and past its end.
  double param = 0, dist = -1;
  EXPECT_EQ(leader->paramFromPoint(P(4, -3, 0), param), eInvalidInput);
  EXPECT_EQ(leader->paramFromPoint(P(12, 0, 0), param), eInvalidInput);
  EXPECT_EQ(leader->paramFromDist(-0.5, param), eInvalidInput);
  EXPECT_EQ(leader->paramFromDist(total + 0.5, param), eInvalidInput);
  ASSERT_EQ(leader->distFromParam(-3.0, dist), eOk);
  EXPECT_EQ(dist, 0.0);
  ASSERT_EQ(leader->distFromParam(end + 5.0, dist), eOk);
  EXPECT_NEAR(dist, total, 1e-4);

  // A single vertex makes no curve.
  const KvDbObjectId single = addLeader({P(1, 1, 0)});
  open(single, KvDb::openForWriting)->makeSplined();
  const KvDbLeaderPtr dot = open(single);
  EXPECT_EQ(dot->paramFromPoint(P(1, 1, 0), param), eDegenerateGeometry);
  EXPECT_EQ(dot->distFromParam(0.0, dist), eDegenerateGeometry);
  EXPECT_EQ(dot->paramFromDist(0.0, param), eDegenerateGeometry);
}

// The hook line: an MText or frame annotation, a straight path and a last segment 15 to 165
// degrees off the annotation's direction.
TEST_F(LeaderTest, HookLineFlagFollowsTheLastSegmentAndTheAnnotation) {
  struct Case {
    const char* name;
    P last;
    bool splined;
    bool annotated;
    bool hook;
  };
  const Case cases[] = {
      {"along", P(10, 0, 0), false, true, false},
      {"ten degrees", P(10, std::tan(10 * M_PI / 180) * 10, 0), false, true, false},
      {"right angle", P(0, 10, 0), false, true, true},
      {"back at 170", P(-10, std::tan(10 * M_PI / 180) * 10, 0), false, true, false},
      {"splined", P(0, 10, 0), true, true, false},
      {"no annotation", P(0, 10, 0), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addLeader({c.last, P(0, 0, 0)});
    const KvDbObjectId text = addMText(P(0, 0, 0));
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->attachAnnotationWithFrame(c.annotated ? text : KvDbObjectId(), V(1, 0, 0), 2, 1,
                                        true);
      if (c.splined) leader->makeSplined();
    }
    EXPECT_EQ(open(id)->hasHookLine(), c.hook);
  }
}

// A straight three-vertex leader with a hook line: the arrowhead (marker 3) at the first vertex,
// which moves back by the arrow size, and three segments (markers 4, 5, 6), the last the hook.
TEST_F(LeaderTest, DrawsTheArrowheadTheSegmentsAndTheHookWithTheirMarkers) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0), P(5, 10, 0)});
  const KvDbObjectId text = addMText(P(6, 10, 0));
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->setDimasz(0.5);
    leader->setDimscale(2.0);
    leader->attachAnnotationWithFrame(text, V(1, 0, 0), 2, 1, true);
  }
  const KvDbLeaderPtr leader = open(id);
  ASSERT_TRUE(leader->hasHookLine());
  KvRecordingWorldDraw draw(2);
  EXPECT_TRUE(leader->drawWorld(&draw));
  std::vector<KvRecordedPrimitive> lines;
  for (const KvRecordedPrimitive& p : draw.primitives())
    if (p.kind == "polyline") lines.push_back(p);
  ASSERT_EQ(lines.size(), 3u);
  const double trim = 1.0 / std::sqrt(2.0);  // the arrow size 1 back along the first segment
  expectPoint(lines[0].points[0], P(trim, trim, 0));
  expectPoint(lines[0].points[1], P(5, 5, 0));
  expectPoint(lines[1].points[1], P(5, 10, 0) + V(1, 0, 0) * (leader->hookLineOnXDirection() ? 1 : -1));
  expectPoint(lines[2].points[1], P(5, 10, 0));
  EXPECT_EQ(draw.markers(), (std::vector<intptr_t>{3, 4, 5, 6}));
  // A first segment shorter than two arrow sizes has no arrowhead and no trim.
  const KvDbObjectId shortId = addLeader({P(0, 0, 0), P(1.5, 0, 0)});
  open(shortId, KvDb::openForWriting)->setDimasz(1.0);
  KvRecordingWorldDraw plain(2);
  EXPECT_TRUE(open(shortId)->drawWorld(&plain));
  ASSERT_EQ(plain.primitives().size(), 1u);
  expectPoint(plain.primitives()[0].points[0], P(0, 0, 0));
  EXPECT_EQ(plain.markers(), (std::vector<intptr_t>{4}));
}

// The closed arrow is a polygon filled as FILLMODE says, with the fill draw flags; the first point
// moves back by the arrow size unless the arrow block is one that keeps the line's length.
TEST_F(LeaderTest, TheArrowFillsByFillmodeAndTrimsUnlessItsBlockKeepsTheLength) {
  const struct {
    const char* name;
    const KvChar* block;  // null: the closed filled arrow
    bool fillmode;
    int32_t fillType;  // of the arrow polygon; 0 when the arrow is a block
    double start;      // x of the drawn first point
    bool ownBlock = false;  // the block is one of the drawing's own, made under that name
  } cases[] = {
      {"filled", nullptr, true, 1, 1.0},
      {"FILLMODE off", nullptr, false, 2, 1.0},
      {"oblique keeps the length", u"_Oblique", true, 0, 0.0},
      {"small keeps the length", u"Small", true, 0, 0.0},
      {"none keeps the length", u"_None", true, 0, 0.0},
      {"architectural tick keeps the length", u"_ArchTick", true, 0, 0.0},
      {"small dot keeps the length", u"_DotSmall", true, 0, 0.0},
      {"integral keeps the length", u"_Integral", true, 0, 0.0},
      {"open is trimmed", u"_Open", true, 0, 1.0},
      // A bound name counts from after its last bar or dollar, in either case.
      {"a name after a bar", u"XREF|_archtick", true, 0, 0.0, true},
      {"a name after dollars", u"XREF$0$INTEGRAL", true, 0, 0.0, true},
      {"a block of another name is trimmed", u"XREF|Obliques", true, 0, 1.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignFILLMODE(c.fillmode);
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(10, 0, 0)});
    KvDbObjectId own;
    if (c.ownBlock) {
      KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
      if (ids.blockTable.isNull())
        ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
      const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
      record->putName(KvString(c.block));
      own = KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
    }
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->setDimasz(1.0);
      leader->setDimscale(1.0);
      if (c.ownBlock)
        leader->setDimldrblk(own);
      else if (c.block)
        leader->setDimldrblkByName(KvString(c.block));
    }
    KvRecordingWorldDraw draw(2);
    static_cast<KvRecordingGeometry&>(draw.anyGeometry()).recordPolygons = true;
    EXPECT_TRUE(open(id)->drawWorld(&draw));
    std::vector<KvRecordedPrimitive> polygons, lines;
    for (const KvRecordedPrimitive& p : draw.primitives()) {
      if (p.kind == "polygon") polygons.push_back(p);
      if (p.kind == "polyline") lines.push_back(p);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines.back().points.front().x, c.start, 1e-12);
    if (c.block) {
      EXPECT_TRUE(polygons.empty());
      continue;
    }
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].fillType, c.fillType);
    EXPECT_EQ(polygons[0].drawFlags & 0x100010u, 0x100010u);
  }
}

// The closed arrow: (-1, 1/6), the tip and (-1, -1/6), scaled by the arrow size and turned
// from the X axis onto the first segment, placed at the first vertex.
TEST_F(LeaderTest, TheClosedArrowIsTheTriangleTurnedOntoTheFirstSegment) {
  const double w = 1.0 / 6.0;
  const struct {
    const char* what;
    P second;
    double dimscale;
    std::vector<P> triangle;
  } cases[] = {
      {"along X", P(10, 0, 0), 1.0, {P(1, -w, 0), P(0, 0, 0), P(1, w, 0)}},
      {"along Y", P(0, 10, 0), 1.0, {P(w, 1, 0), P(0, 0, 0), P(-w, 1, 0)}},
      {"twice the size", P(10, 0, 0), 2.0, {P(2, -2 * w, 0), P(0, 0, 0), P(2, 2 * w, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addLeader({P(0, 0, 0), c.second});
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->setDimasz(1.0);
      leader->setDimscale(c.dimscale);
    }
    KvRecordingWorldDraw draw(2);
    static_cast<KvRecordingGeometry&>(draw.anyGeometry()).recordPolygons = true;
    EXPECT_TRUE(open(id)->drawWorld(&draw));
    std::vector<P> triangle;
    for (const KvRecordedPrimitive& p : draw.primitives())
      if (p.kind == "polygon") triangle = p.points;
    ASSERT_EQ(triangle.size(), 3u);
    for (size_t i = 0; i < 3; ++i) expectPoint(triangle[i], c.triangle[i]);
  }
}

// An arrow block is placed as a reference at the first vertex, scaled by the arrow size, turned
// onto the first segment and coloured by DIMCLRD.
TEST_F(LeaderTest, AnArrowBlockIsPlacedAtTheTipAlongTheFirstSegment) {
  const KvDbObjectId id = addLeader({P(3, 4, 0), P(3, 14, 0)});
  KvCmColor red;
  red.setIndexColor(1);
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->setDimasz(1.0);
    leader->setDimscale(2.0);
    leader->setDimclrd(red);
    leader->setDimldrblkByName(KvString(u"_Open"));
  }
  const KvDbObjectId block = open(id)->dimldrblk();
  ASSERT_FALSE(block.isNull());
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(open(id)->explodeDefault(pieces), eOk);
  std::vector<KvSmartPtr<KvDbBlockReference>> references;
  for (const KvDbObjectPtr& p : pieces)
    if (const auto r = KvSmartPtr<KvDbBlockReference>::queryFrom(p.get())) references.push_back(r);
  ASSERT_EQ(references.size(), 1u);
  const KvSmartPtr<KvDbBlockReference>& arrow = references[0];
  EXPECT_EQ(arrow->blockRecordId(), block);
  expectPoint(arrow->fetchPosition(), P(3, 4, 0));
  EXPECT_EQ(arrow->fetchScaleFactors(), (std::array<double, 3>{2.0, 2.0, 2.0}));
  // The segment leaves the tip downwards: three quarters of a turn from the X axis.
  EXPECT_NEAR(arrow->fetchRotation(), 3.0 * std::acos(0.0), 1e-12);
  expectPoint(P() + arrow->fetchNormal(), P(0, 0, 1));
  EXPECT_EQ(arrow->fetchColorIndex(), 1);
}

// The pieces take DIMCLRD as their colour, or for ByBlock the colour the leader was read with
// when it has one; the lines take DIMLWD unless it is ByBlock, the arrowhead never.
TEST_F(LeaderTest, PiecesTakeTheLineColourAndTheLinesTheLineweight) {
  KvCmColor red, byBlock;
  red.setIndexColor(1);
  byBlock.setIndexColor(0);
  KvCmColor green;
  green.setIndexColor(3);
  const KvCmEntityColor untouched;
  const struct {
    const char* what;
    KvCmColor dimclrd;
    int16_t readColor;  // -1: none
    KvCmEntityColor expected;
    int32_t dimlwd;
    int32_t lineWeight;  // of the lines; the arrowhead keeps -3
  } cases[] = {
      {"a colour of its own", red, -1, red.entityColor(), 50, 50},
      {"by block with a colour read", byBlock, 3, green.entityColor(), 35, 35},
      {"by block without one leaves the colour", byBlock, -1, untouched, -1, -1},
      {"a lineweight by block leaves the lines alone", red, -1, red.entityColor(), -2, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(10, 0, 0), P(10, 5, 0)});
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->setDimasz(1.0);
      leader->setDimscale(1.0);
      leader->setDimclrd(c.dimclrd);
      leader->setDimlwd(c.dimlwd);
      KvDbLeaderImpl::of(leader.get())->byBlockColor_ = c.readColor;
    }
    KvRecordingWorldDraw draw(2);
    static_cast<KvRecordingGeometry&>(draw.anyGeometry()).recordPolygons = true;
    EXPECT_TRUE(open(id)->drawWorld(&draw));
    size_t polygons = 0, lines = 0;
    for (const KvRecordedPrimitive& p : draw.primitives()) {
      SCOPED_TRACE(p.kind);
      EXPECT_EQ(p.color, c.expected);
      if (p.kind == "polygon") {
        ++polygons;
        EXPECT_EQ(p.lineWeight, -3);
      }
      if (p.kind == "polyline") {
        ++lines;
        EXPECT_EQ(p.lineWeight, c.lineWeight);
      }
    }
    EXPECT_EQ(polygons, 1u);
    EXPECT_EQ(lines, 2u);
  }
}

// The extents pass reports the box of the vertices alone, the arrowhead and hook left out.
TEST_F(LeaderTest, TheExtentsPassReportsTheBoxOfTheVertices) {
  // Upright, so the hook, to either side, leaves the box of the vertices.
  const KvDbObjectId id = addLeader({P(1, 2, 0), P(1, 9, 0)});
  const KvDbObjectId text = addMText(P(2, 9, 0));
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->setDimasz(2.0);
    leader->attachAnnotationWithFrame(text, V(1, 0, 0), 2, 1, true);
  }
  KvRecordingWorldDraw draw(7);
  static_cast<KvRecordingGeometry&>(draw.anyGeometry()).recordPolygons = true;
  EXPECT_TRUE(open(id)->drawWorld(&draw));
  ASSERT_EQ(draw.primitives().size(), 1u);
  EXPECT_EQ(draw.primitives()[0].kind, "extents");
  expectPoint(draw.primitives()[0].points[0], P(1, 2, 0));
  expectPoint(draw.primitives()[0].points[1], P(1, 9, 0));
}

// Every piece the drawing marks is a subentity the leader answers for, and nothing else is.
TEST_F(LeaderTest, DrawnMarkersAreTheSubentitiesItAnswersFor) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0), P(5, 10, 0)});
  const KvDbObjectId text = addMText(P(6, 10, 0));
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->setDimasz(0.5);
    leader->attachAnnotationWithFrame(text, V(1, 0, 0), 2, 1, true);
  }
  const struct {
    const char* what;
    bool splined;
    bool arrowhead;
  } shapes[] = {{"straight", false, true}, {"straight, no arrowhead", false, false},
                {"splined", true, true}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.what);
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      if (shape.splined)
        leader->makeSplined();
      else
        leader->makeStraight();
      if (shape.arrowhead)
        leader->enableArrowhead();
      else
        leader->disableArrowhead();
    }
    const KvDbLeaderPtr leader = open(id);
    KvRecordingWorldDraw draw(2);
    EXPECT_TRUE(leader->drawWorld(&draw));
    std::vector<intptr_t> drawn = draw.markers();
    ASSERT_FALSE(drawn.empty());
    for (intptr_t m = -1; m <= 12; ++m) {
      SCOPED_TRACE(m);
      const bool isDrawn = std::find(drawn.begin(), drawn.end(), m) != drawn.end();
      KvDbFullSubentPath path;
      path.objectIds.append(id);
      path.subentId = {KvDbLeader::kDrawnSubentity, m};
      KvArray<intptr_t> markers;
      const KvResult r = leader->markersAtSubentPath(path, markers);
      KvArray<KvDbFullSubentPath> paths;
      const KvResult back =
          leader->subentPathsAtMarker(KvDbLeader::kDrawnSubentity, m, P(), KvGeMatrix3d(), paths);
      EXPECT_EQ(r, back);
      if (isDrawn) {
        ASSERT_EQ(r, eOk);
        ASSERT_EQ(markers.length(), 1);
        EXPECT_EQ(markers[0], m);
        ASSERT_EQ(paths.length(), 1);
        EXPECT_EQ(paths[0].objectIds.length(), 1);
        EXPECT_EQ(paths[0].objectIds[0], id);
        EXPECT_EQ(paths[0].subentId.index, m);
        EXPECT_EQ(paths[0].subentId.type, KvDbLeader::kDrawnSubentity);
      } else if (r == eOk) {
        // A straight leader answers with nothing for segments beyond its own.
        EXPECT_FALSE(shape.splined);
        EXPECT_GT(m, 6);
        EXPECT_TRUE(markers.isEmpty());
        EXPECT_TRUE(paths.isEmpty());
      } else {
        EXPECT_EQ(r, eInvalidInput);
        EXPECT_TRUE(markers.isEmpty());
        EXPECT_TRUE(paths.isEmpty());
      }
    }
    // Another kind of subentity.
    KvArray<KvDbFullSubentPath> paths;
    EXPECT_EQ(leader->subentPathsAtMarker(2, 4, P(), KvGeMatrix3d(), paths), eWrongSubentityType);
    KvDbFullSubentPath edge;
    edge.objectIds.append(id);
    edge.subentId = {2, 4};
    KvArray<intptr_t> markers;
    EXPECT_EQ(leader->markersAtSubentPath(edge, markers), eInvalidInput);
  }
}

// A negative gap frames the MText annotation, the gap outside the text's box.
// SPLFRAME shows a splined path's control points after the curve, except while exploding; a
// leader outside any drawing follows the drawing it is drawn for.
TEST_F(LeaderTest, SplineFrameFollowsTheDrawingOfTheLeaderOrOfTheDraw) {
  struct Case {
    const char* name;
    bool resident, splframe, withContext;
    int32_t kind;
    bool frame;
  };
  for (const Case& c : {Case{"resident, on", true, true, false, 2, true},
                        Case{"resident, off", true, false, false, 2, false},
                        Case{"resident, exploding", true, true, false, 5, false},
                        Case{"outside, the draw's drawing on", false, true, true, 2, true},
                        Case{"outside, the draw's drawing off", false, false, true, 2, false},
                        Case{"outside, no drawing", false, true, false, 2, false}}) {
    SCOPED_TRACE(c.name);
    database->assignSPLFRAME(c.splframe);
    const KvDbLeaderPtr leader = KvDbLeader::createInstance();
    for (const P& p : {P(0, 0, 0), P(4, 3, 0), P(8, 0, 0)})
      leader->appendVertex(p);
    leader->disableArrowhead();
    leader->makeSplined();
    KvDbLeaderPtr drawn = leader;
    if (c.resident) drawn = open(addToModel(leader.get()));
    KvStaticRxObject<KvGiContextForDbDatabase> context;
    context.attachDatabase(database.get(), false);
    KvRecordingWorldDraw world(c.kind);
    if (c.withContext) world.context = &context;
    drawn->drawWorld(&world);
    std::vector<KvRecordedPrimitive> curves, frames;
    for (const KvRecordedPrimitive& p : world.primitives())
      (p.kind == "nurbs" ? curves : frames).push_back(p);
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_EQ(frames.size(), c.frame ? 1u : 0u);
    if (!c.frame) continue;
    // Three fit points with both end tangents given: a cubic of five control points, whose
    // first and last are the path's ends.
    ASSERT_EQ(frames[0].points.size(), 5u);
    expectPoint(frames[0].points.front(), P(0, 0, 0));
    expectPoint(frames[0].points.back(), P(8, 0, 0));
    EXPECT_EQ(frames[0].marker, 4);
  }
}

TEST_F(LeaderTest, ANegativeGapFramesTheText) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0), P(6, 5, 0)});
  const KvDbObjectId text = addMText(P(7, 5, 0));
  open(id, KvDb::openForWriting)->attachAnnotationWithFrame(text, V(1, 0, 0), 2, 1, false);
  KvArray<KvGePoint3d> box;
  KvDbMText::cast(text.openOrThrow().get())->fetchBoundingPoints(box);
  ASSERT_EQ(box.length(), 4);
  const struct {
    double gap;
    double scale;
    bool framed;
  } cases[] = {{-0.25, 2.0, true}, {-0.5, 0.0, true}, {0.5, 1.0, false}, {0.0, 1.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    SCOPED_TRACE(c.scale);
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->setDimgap(c.gap);
      leader->setDimscale(c.scale);
    }
    KvRecordingWorldDraw draw(2);
    EXPECT_TRUE(open(id)->drawWorld(&draw));
    std::vector<KvRecordedPrimitive> frames;
    for (const KvRecordedPrimitive& p : draw.primitives())
      if (p.kind == "polyline" && p.points.size() == 5) frames.push_back(p);
    ASSERT_EQ(frames.size(), c.framed ? 1u : 0u);
    if (!c.framed) continue;
    const double g = 0.5;  // |DIMGAP x DIMSCALE|, a scale of 0 counting as 1
    const std::vector<KvGePoint3d>& f = frames[0].points;
    expectPoint(f[0], box[0] + V(-g, g, 0));
    expectPoint(f[1], box[1] + V(g, g, 0));
    expectPoint(f[2], box[3] + V(g, -g, 0));
    expectPoint(f[3], box[2] + V(-g, -g, 0));
    expectPoint(f[4], f[0]);
  }
}

TEST_F(LeaderTest, ExplodesIntoSegmentsAndArrowOrASplinePath) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0), P(9, 5, 0)});
  open(id, KvDb::openForWriting)->setDimasz(0.5);
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(open(id)->explodeDefault(pieces), eOk);
  int32_t lines = 0, splines = 0, others = 0;
  for (const KvDbObjectPtr& p : pieces) {
    if (KvDbLine::query(p.get())) ++lines;
    else if (KvDbSpline::query(p.get())) ++splines;
    else ++others;
  }
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(splines, 0);
  EXPECT_EQ(others, 1);  // the closed filled arrow
  // Splined: one SPLINE through the vertices as drawn.
  open(id, KvDb::openForWriting)->makeSplined();
  pieces.clear();
  ASSERT_EQ(open(id)->explodeDefault(pieces), eOk);
  std::vector<KvDbSplinePtr> found;
  for (const KvDbObjectPtr& p : pieces)
    if (const KvDbSplinePtr s = KvDbSpline::query(p.get())) found.push_back(s);
  ASSERT_EQ(found.size(), 1u);
  KvGePoint3d end;
  ASSERT_EQ(found[0]->pointOfEnd(end), eOk);
  expectPoint(end, P(9, 5, 0));
  // The path's knots and control points are held to 1e-10, as a DXF 42 and 43 then tell.
  int32_t degree = 0;
  bool rational = false, closed = false, periodic = false;
  KvArray<P> controlPoints;
  KvArray<double> knots, weights;
  double controlPointTolerance = 0.0, knotTolerance = 0.0;
  ASSERT_EQ(found[0]->nurbsData(degree, rational, closed, periodic, controlPoints, knots, weights,
                                controlPointTolerance, knotTolerance),
            eOk);
  EXPECT_EQ(knotTolerance, 1e-10);
  EXPECT_EQ(controlPointTolerance, 1e-10);
}

TEST_F(LeaderTest, AnnotationIsLinkedBothWays) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
  const KvDbObjectId text = addMText(P(6, 5, 0));
  KvDbObjectId reference;
  {
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->putPosition(P(7, 4, 0));
    reference = addToModel(insert.get());
  }
  const KvDbObjectId line = addToModel(KvDbLine::createInstance().get());

  open(id, KvDb::openForWriting)->attachAnnotation(text);
  EXPECT_EQ(open(id)->annotationTypeCode(), KvDbLeader::kMText);
  EXPECT_EQ(open(id)->annotationId(), text);
  EXPECT_TRUE(text.openOrThrow()->hasPersistentReactor(id));

  open(id, KvDb::openForWriting)->attachAnnotation(reference);
  EXPECT_FALSE(text.openOrThrow()->hasPersistentReactor(id));
  EXPECT_EQ(open(id)->annotationTypeCode(), KvDbLeader::kBlockReference);
  expectVector(open(id)->fetchBlockOffset(), V(-2, 1, 0));

  // Another class is refused after the previous annotation has been let go.
  EXPECT_THROW(open(id, KvDb::openForWriting)->attachAnnotation(line), KvError);
  EXPECT_EQ(open(id)->annotationTypeCode(), KvDbLeader::kNone);
  EXPECT_FALSE(reference.openOrThrow()->hasPersistentReactor(id));

  open(id, KvDb::openForWriting)->attachAnnotation(text);
  open(id, KvDb::openForWriting)->detachAnnotation();
  EXPECT_TRUE(open(id)->annotationId().isNull());
  EXPECT_FALSE(text.openOrThrow()->hasPersistentReactor(id));
}

// The leader stays where it is; the erased object keeps the link for an unerase.
// A top-left MText moved to the left of the leader's second-to-last vertex, with the hook-line
// side flag clear, turns to top-right and sets the flag; the last vertex comes to the text's
// right edge less the gap.
TEST_F(LeaderTest, FollowingAMovedTopLeftTextFlipsItsAttachmentAndTheHookSide) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0), P(6, 5, 0)});
  const KvDbObjectId text = addMText(P(7, 5, 0));
  {
    const KvSmartPtr<KvDbMText> t = KvDbMText::cast(text.openOrThrow(KvDb::openForWriting).get());
    t->putTextHeight(1.0);
    t->putAttachment(1);
  }
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->attachAnnotationWithFrame(text, V(1, 0, 0), 2, 1, false);
    leader->setDimgap(0.25);
    leader->setDimscale(1.0);
  }
  // Moved well to the left of the vertex at (5, 5).
  KvDbMText::cast(text.openOrThrow(KvDb::openForWriting).get())->putLocation(P(-10, 5, 0));
  ASSERT_EQ(open(id, KvDb::openForWriting)->followAnnotationNow(), eOk);
  const KvSmartPtr<KvDbMText> t = KvDbMText::cast(text.openOrThrow().get());
  EXPECT_EQ(t->fetchAttachment(), 3);
  const KvDbLeaderPtr leader = open(id);
  EXPECT_TRUE(leader->hookLineOnXDirection());
  // Top right: the last vertex at the text's location plus the gap along the direction.
  expectPoint(leader->fetchLastVertex(), t->fetchLocation() + V(0.25, 0, 0));
  EXPECT_EQ(leader->hasHookLine(), false);  // the last segment runs along the text
  // Without annotation there is nothing to follow.
  const KvDbObjectId bare = addLeader({P(0, 0, 0), P(5, 5, 0)});
  EXPECT_EQ(open(bare, KvDb::openForWriting)->followAnnotationNow(), eNotApplicable);
  // A text out of the leader's plane is not followed.
  KvDbMText::cast(text.openOrThrow(KvDb::openForWriting).get())->putLocation(P(-10, 5, 3));
  const P before = open(id)->fetchLastVertex();
  EXPECT_EQ(open(id, KvDb::openForWriting)->followAnnotationNow(), eNotApplicable);
  expectPoint(open(id)->fetchLastVertex(), before);
}

TEST_F(LeaderTest, ErasedAnnotationIsLetGo) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
  const KvDbObjectId text = addMText(P(6, 5, 0));
  open(id, KvDb::openForWriting)->attachAnnotation(text);
  text.openOrThrow(KvDb::openForWriting)->setErased(true);
  EXPECT_EQ(open(id)->annotationTypeCode(), KvDbLeader::kNone);
  EXPECT_TRUE(open(id)->annotationId().isNull());
  EXPECT_EQ(open(id)->vertexCount(), 2);
}

TEST_F(LeaderTest, AnUnerasedAnnotationIsTakenBack) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
  const KvDbObjectId text = addMText(P(6, 5, 0));
  const KvDbObjectId other = addMText(P(1, 1, 0));
  open(id, KvDb::openForWriting)->attachAnnotation(text);
  // With undo recorded, erased objects stay to be brought back; the erased one keeps the link.
  database->startUndoStep();
  text.openOrThrow(KvDb::openForWriting)->setErased(true);
  ASSERT_EQ(open(id)->annotationTypeCode(), KvDbLeader::kNone);
  ASSERT_TRUE(open(id)->annotationId().isNull());
  text.openOrThrow(KvDb::openForWriting, true)->setErased(false);
  EXPECT_EQ(open(id)->annotationTypeCode(), KvDbLeader::kMText);
  EXPECT_EQ(open(id)->annotationId(), text);
  // An object the leader does not watch is not taken.
  open(id, KvDb::openForWriting)->detachAnnotation();
  other.openOrThrow(KvDb::openForWriting)->setErased(true);
  other.openOrThrow(KvDb::openForWriting, true)->setErased(false);
  EXPECT_EQ(open(id)->annotationTypeCode(), KvDbLeader::kNone);
  EXPECT_TRUE(open(id)->annotationId().isNull());
}

// Each kind of annotation, changed and closed, brings the leader's last vertex along without
// being asked to.
TEST_F(LeaderTest, AChangedAnnotationMovesTheLastVertexWhenItCloses) {
  // A block reference keeps the offset it had from the last vertex when attached.
  {
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
    KvDbObjectId reference;
    {
      const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
      insert->putPosition(P(7, 4, 0));
      reference = addToModel(insert.get());
    }
    open(id, KvDb::openForWriting)->attachAnnotation(reference);
    expectVector(open(id)->fetchBlockOffset(), V(-2, 1, 0));
    KvDbBlockReference::cast(reference.openOrThrow(KvDb::openForWriting).get())
        ->putPosition(P(10, 10, 0));
    expectPoint(open(id)->fetchLastVertex(), P(8, 11, 0));
    EXPECT_EQ(open(id)->vertexCount(), 2);
  }
  // A top-left MText right of the vertex with DIMTAD on: the end comes to the text's left edge
  // less the gap, h + gap below the text's top.
  {
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0), P(6, 5, 0)});
    const KvDbObjectId text = addMText(P(7, 5, 0));
    {
      const KvSmartPtr<KvDbMText> t = KvDbMText::cast(text.openOrThrow(KvDb::openForWriting).get());
      t->putTextHeight(1.0);
      t->putAttachment(1);
    }
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->attachAnnotationWithFrame(text, V(1, 0, 0), 2, 1, false);
      leader->setDimgap(0.25);
      leader->setDimscale(1.0);
      leader->setDimtad(1);
    }
    KvDbMText::cast(text.openOrThrow(KvDb::openForWriting).get())->putLocation(P(9, 5, 0));
    const KvDbLeaderPtr leader = open(id);
    const double h = leader->fetchTextHeight();
    EXPECT_GT(h, 0.0);
    expectPoint(leader->fetchLastVertex(), P(9 - 0.25, 5 - (h + 0.25), 0));
    EXPECT_EQ(KvDbMText::cast(text.openOrThrow().get())->fetchAttachment(), 1);
    EXPECT_FALSE(leader->hookLineOnXDirection());
  }
  // A frame to the right ends the leader at its location; moved to the left, one frame height
  // along its direction from there.
  {
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0), P(6, 5, 0)});
    KvDbObjectId frameId;
    {
      const KvDbFcfPtr frame = KvDbFcf::createInstance();
      frame->setText(KvString(u"A%%vB"));
      frame->setLocation(P(8, 5, 0));
      frameId = addToModel(frame.get());
      frame->applyDatabaseDefaults();
    }
    open(id, KvDb::openForWriting)->attachAnnotation(frameId);
    KvDbFcf::cast(frameId.openOrThrow(KvDb::openForWriting).get())->setLocation(P(9, 5, 0));
    expectPoint(open(id)->fetchLastVertex(), P(9, 5, 0));
    EXPECT_FALSE(open(id)->hookLineOnXDirection());
    KvDbFcf::cast(frameId.openOrThrow(KvDb::openForWriting).get())->setLocation(P(-4, 5, 0));
    const double h = open(id)->fetchTextHeight();
    KvArray<KvGePoint3d> corners;
    KvDbFcf::cast(frameId.openOrThrow().get())->boundingPoints(corners);
    ASSERT_EQ(corners.length(), 4);
    EXPECT_DOUBLE_EQ(h, corners[1].distanceTo(corners[0]));
    expectPoint(open(id)->fetchLastVertex(), P(-4 + h, 5, 0));
    EXPECT_TRUE(open(id)->hookLineOnXDirection());
  }
}

TEST_F(LeaderTest, AuditRepairsAnnotationDisparities) {
  const KvDbObjectId text = addMText(P(6, 5, 0));
  const KvDbObjectId gone = addMText(P(1, 1, 0));
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  struct Case {
    const char* name;
    uint8_t type;
    KvDbObjectId annotation;
    std::string finding;
  };
  const Case cases[] = {
      {"type without id", 0, KvDbObjectId(),
       "Annotation enabled but Id is Null|Disparity|Disable annotation"},
      {"id without type", 3, text, "Annotation disabled but Id is Not Null|Disparity|Set to Null"},
      {"id that does not open", 1, gone,
       "Annotation Id " + std::string(gone.handleText().toAnsi()) + "|Invalid|Set to Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->leaderImpl()->annotationType_ = c.type;
      leader->leaderImpl()->annotationId_ = c.annotation;
    }
    KvRecordingAudit audit;
    audit.setFixErrors(true);
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->auditObject(audit);
    }
    EXPECT_EQ(audit.errors, std::vector<std::string>{c.finding});
    EXPECT_EQ(audit.numFixes(), 1);
    EXPECT_EQ(open(id)->annotationTypeCode(), KvDbLeader::kNone);
    EXPECT_TRUE(open(id)->annotationId().isNull());
  }
}

TEST_F(LeaderTest, AuditGivesALeaderWithoutStyleTheFirstStyle) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
  open(id, KvDb::openForWriting)->leaderImpl()->dimStyleId_ = KvDbObjectId();
  KvRecordingAudit audit;
  audit.setFixErrors(true);
  open(id, KvDb::openForWriting)->auditObject(audit);
  EXPECT_EQ(audit.errors, std::vector<std::string>{"DimensionStyle (0)|Invalid|Standard"});
  EXPECT_EQ(kvdbDimStyleNameOf(open(id)->dimensionStyleId()), KvString(u"Standard"));
}

// The style reference's audit covers the leader's DSTYLE overrides: a DIMTAD the setter would
// refuse is reported and, when fixing, set to the default; an acceptable one is left.
TEST_F(LeaderTest, AuditChecksTheOverridesOfTheLeader) {
  struct Case {
    const char* name;
    int16_t dimtad;
    bool fixing;
    size_t reports;
    int16_t after;
  };
  for (const Case& c : {Case{"refused, fixing", 9, true, 1, 0}, Case{"refused", 9, false, 1, 9},
                        Case{"accepted, fixing", 1, true, 0, 1}}) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
    {
      const KvResBufPtr head = KvResBuf::createWithString(1001, u"ACAD");
      KvResBufPtr tail = head;
      for (const KvResBufPtr& item :
           {KvResBuf::createWithString(1000, u"DSTYLE"), KvResBuf::createWithString(1002, u"{"),
            KvResBuf::createWithInt16(1070, 77), KvResBuf::createWithInt16(1070, c.dimtad),
            KvResBuf::createWithString(1002, u"}")}) {
        tail->linkNext(item.get());
        tail = item;
      }
      open(id, KvDb::openForWriting)->setXData(head.get());
    }
    KvRecordingAudit audit;
    audit.setFixErrors(c.fixing);
    open(id, c.fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
    EXPECT_EQ(audit.errors.size(), c.reports);
    EXPECT_EQ(audit.numErrors(), int32_t(c.reports));
    const KvResBufPtr value = KvDbDimOverrides::overrideItem(*open(id), 77);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->int16Value(), c.after);
  }
}

TEST_F(LeaderTest, ScalingScalesTheAnnotationSize) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->attachAnnotationWithFrame(KvDbObjectId(), V(1, 0, 0), 4, 1.5, true);
    leader->putAnnotationOffset(V(0.5, 0, 0));
    ASSERT_EQ(leader->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)), eOk);
  }
  const KvDbLeaderPtr leader = open(id);
  expectPoint(leader->fetchLastVertex(), P(10, 10, 0));
  EXPECT_DOUBLE_EQ(leader->fetchTextWidth(), 8);
  EXPECT_DOUBLE_EQ(leader->fetchTextHeight(), 3);
  expectVector(leader->fetchAnnotationOffset(), V(1, 0, 0));
  expectVector(leader->fetchAnnotationXDirection(), V(1, 0, 0));
  KvSmartPtr<KvDbEntity> copy;
  EXPECT_EQ(leader->copyTransformedBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1)), copy),
            eExplodeBeforeTransform);
}

// Text size in files up to 2007 and in every in-memory copy; the annotation offset from Release
// 14 on. The values of the vanished fields come back as their defaults.
TEST_F(LeaderTest, VersionedDwgFieldsComeBackWhereTheVersionHoldsThem) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0), P(8, 5, 0)});
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->attachAnnotationWithFrame(KvDbObjectId(), V(0, 1, 0), 4, 1.5, false);
    leader->putAnnotationOffset(V(0.25, -0.5, 0));
  }
  struct Case {
    KvDb::DwgVersion version;
    bool size;
    bool offset;
  };
  for (const Case& c : {Case{KvDb::kDwgAC1012, true, false}, Case{KvDb::kDwgAC1014, true, true},
                        Case{KvDb::kDwgAC1021, true, true}, Case{KvDb::kDwgAC1024, false, true},
                        Case{KvDb::kDwgAC1032, false, true}}) {
    SCOPED_TRACE(int(c.version));
    const KvDbLeaderPtr back = open(dwgRoundTrip(id, c.version));
    EXPECT_EQ(back->fetchTextWidth(), c.size ? 4.0 : 0.0);
    EXPECT_EQ(back->fetchTextHeight(), c.size ? 1.5 : 0.0);
    expectVector(back->fetchAnnotationOffset(), c.offset ? V(0.25, -0.5, 0) : V());
    expectVector(back->fetchAnnotationXDirection(), V(0, 1, 0));
    EXPECT_FALSE(back->hookLineOnXDirection());
  }
}

// The hook point goes into DXF before the last vertex, counted in group 76, and is dropped
// again on reading.
TEST_F(LeaderTest, DxfCarriesTheHookPointAndDropsItOnReading) {
  const KvDbObjectId text = addMText(P(12, 8, 0));
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(10, 8, 0)});
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->attachAnnotationWithFrame(text, V(1, 0, 0), 3, 1, true);
    leader->setDimasz(0.5);
  }
  ASSERT_TRUE(open(id)->hasHookLine());
  const std::string dxf = saveDxf(database.get(), KvDb::kDwgAC1015, false);
  // The leader's groups, from its subclass marker to the next record.
  std::vector<std::pair<int, double>> groups;
  {
    std::istringstream lines(dxf.substr(dxf.find("AcDbLeader")));
    std::string code, value;
    std::getline(lines, value);
    while (std::getline(lines, code) && std::getline(lines, value) && std::stoi(code) != 0)
      if (std::stoi(code) == 76 || std::stoi(code) == 10 || std::stoi(code) == 20)
        groups.emplace_back(std::stoi(code), std::stod(value));
  }
  const std::vector<std::pair<int, double>> expected = {{76, 3}, {10, 0},  {20, 0}, {10, 10.5},
                                                        {20, 8}, {10, 10}, {20, 8}};
  EXPECT_EQ(groups, expected);

  KvSmartPtr<KvDbDatabase> back = loadDxf(dxf, false);
  std::vector<KvDbObjectId> leaders;
  for (const KvDbObjectId& e : modelEntities(back.get()))
    if (e.openOrThrow()->dynamicClass() == KvDbLeader::staticClass()) leaders.push_back(e);
  ASSERT_EQ(leaders.size(), 1u);
  const KvDbLeaderPtr read = open(leaders[0]);
  ASSERT_EQ(read->vertexCount(), 2);
  expectPoint(read->fetchLastVertex(), P(10, 8, 0));
  EXPECT_EQ(read->annotationTypeCode(), KvDbLeader::kMText);
  ASSERT_FALSE(read->annotationId().isNull());
  EXPECT_EQ(read->annotationId().openOrThrow()->dynamicClass(), KvDbMText::staticClass());
  EXPECT_TRUE(read->hasHookLine());
  EXPECT_DOUBLE_EQ(read->dimasz(), 0.5);
}

// Release 13 and 14 know the arrow block only by name: the save writes it into the overrides
// and the load turns it back into the block.
// After a load the text size comes from the annotation as it lays out now; one that does not
// open leaves the filed size. A recovering load audits the annotation first.
TEST_F(LeaderTest, LoadingTakesTheTextSizeFromTheAnnotation) {
  const KvDbObjectId text = addMText(P(6, 5, 0));
  KvDbObjectId frameId, referenceId, goneId;
  {
    const KvDbFcfPtr frame = KvDbFcf::createInstance();
    frame->setText(KvString(u"A%%vB"));
    frame->setLocation(P(8, 5, 0));
    frameId = addToModel(frame.get());
    frame->applyDatabaseDefaults();
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->putPosition(P(7, 4, 0));
    referenceId = addToModel(insert.get());
    goneId = addMText(P(9, 9, 0));
  }
  double mtextHeight = 0, mtextWidth = 0, frameHeight = 0, frameWidth = 0;
  KvDbMText::cast(text.openOrThrow(KvDb::openForWriting).get())->putTextHeight(2.5);
  {
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::cast(text.openOrThrow().get());
    mtextHeight = mtext->fetchActualHeight();
    mtextWidth = mtext->fetchActualWidth();
    KvArray<KvGePoint3d> corners;
    KvDbFcf::cast(frameId.openOrThrow().get())->boundingPoints(corners);
    ASSERT_EQ(corners.length(), 4);
    frameHeight = corners[1].distanceTo(corners[0]);
    frameWidth = corners[3].distanceTo(corners[0]);
  }
  ASSERT_GT(mtextHeight, 0.0);
  ASSERT_GT(mtextWidth, 0.0);
  ASSERT_GT(frameWidth, 0.0);
  constexpr double kFiled = 99.0;
  const struct {
    const char* name;
    KvDbObjectId annotation;
    bool erase;
    double height, width;
  } cases[] = {{"mtext", text, false, mtextHeight, mtextWidth},
               {"frame", frameId, false, frameHeight, frameWidth},
               {"block reference", referenceId, false, 0.0, 0.0},
               {"erased mtext", goneId, true, kFiled, kFiled}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
    open(id, KvDb::openForWriting)->attachAnnotation(c.annotation);
    if (c.erase) c.annotation.openOrThrow(KvDb::openForWriting)->setErased(true);
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    KvDbLeaderImpl* impl = KvDbLeaderImpl::of(leader.get());
    // As a file may hold it: the link to an annotation that no longer opens.
    impl->annotationId_ = c.annotation;
    if (c.erase) impl->annotationType_ = KvDbLeader::kMText;
    impl->textHeight_ = impl->textWidth_ = kFiled;
    // As after a read: the annotation's own conversion has not run yet.
    c.annotation.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    impl->upgradeAfterLoad(leader.get(), 0, KvDb::kDwgAC1032);
    EXPECT_NEAR(leader->fetchTextHeight(), c.height, 1e-12);
    EXPECT_NEAR(leader->fetchTextWidth(), c.width, 1e-12);
    // An MText is converted first, once; other annotations are left to their own load.
    EXPECT_EQ(c.annotation.stub()->hasFlag(KvDbStubFlags::kConvertedAfterLoad),
              c.annotation == text);
  }
  // The annotation's own audit runs in a recovering load only.
  for (const bool recovering : {false, true}) {
    SCOPED_TRACE(recovering);
    const KvDbObjectId damaged = addMText(P(2, 2, 0));
    KvDbMTextImpl::of(KvDbMText::cast(damaged.openOrThrow(KvDb::openForWriting).get()).get())
        ->data_.lineSpacingStyle = 7;
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
    open(id, KvDb::openForWriting)->attachAnnotation(damaged);
    KvDbAuditInfo audit;
    audit.setFixErrors(true);
    if (recovering) kvdbSetRecoverAuditInfo(database.get(), &audit);
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      KvDbLeaderImpl::of(leader.get())->upgradeAfterLoad(leader.get(), 0, KvDb::kDwgAC1032);
    }
    kvdbSetRecoverAuditInfo(database.get(), nullptr);
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::cast(damaged.openOrThrow().get());
    EXPECT_EQ(KvDbMTextImpl::of(mtext.get())->data_.lineSpacingStyle, recovering ? 1 : 7);
    EXPECT_EQ(audit.numFixes() > 0, recovering);
  }
}

TEST_F(LeaderTest, ArrowBlockTravelsByNameThroughRelease14) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(5, 5, 0)});
  open(id, KvDb::openForWriting)->setDimldrblkByName(KvString(u"_Oblique"));
  const KvDbObjectId block = open(id)->dimldrblk();
  ASSERT_FALSE(block.isNull());
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->leaderImpl()->downgradeForSave(leader.get(), 0, KvDb::kDwgAC1014);
    const KvResBufPtr name = KvDbDimOverrides::overrideItem(*leader, 5);
    ASSERT_NE(name.get(), nullptr);
    EXPECT_EQ(name->stringValue(), KvString(u"OBLIQUE"));
    KvDbDimOverrides::removeOverride(*leader, 341);
    EXPECT_NE(leader->dimldrblk(), block);
  }
  const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
  leader->leaderImpl()->upgradeAfterLoad(leader.get(), 0, KvDb::kDwgAC1014);
  EXPECT_EQ(leader->dimldrblk(), block);
}

// Release 12 gets the leader's explode in Release 12 kinds: an insert of a block holding the path
// as lines (a spline path as one polyline along the curve) and the arrowhead as a solid; the path
// starts one arrow size from the tip, where the closed arrow ends.
TEST_F(LeaderTest, Release12SaveReplacesTheLeaderByLinesAndItsArrow) {
  struct Case {
    const char* name;
    bool arrow;
    bool splined;
    size_t lines;
    size_t solids;
    P start;
  };
  const Case cases[] = {
      {"straight", true, false, 2, 1, P(0.6, 0.8, 0)},
      {"no arrowhead", false, false, 2, 0, P(0, 0, 0)},
      {"splined", true, true, 0, 1, P(0.6, 0.8, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(3, 4, 0), P(9, 4, 0)});
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->setDimasz(1.0);
      if (!c.arrow) leader->disableArrowhead();
      if (c.splined) leader->makeSplined();
    }
    KvSmartPtr<KvDbObject> replacement;
    KvDbObjectId replacementId;
    bool keep = true;
    open(id)->replacementForSave(KvDb::kDwgAC1009, 0, replacement, replacementId, keep);
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::cast(replacement.get());
    ASSERT_NE(insert.get(), nullptr);
    const auto block = KvDbBlockTableRecord::query(insert->blockRecordId().openOrThrow().get());
    std::vector<KvSmartPtr<KvDbLine>> lines;
    std::vector<KvSmartPtr<KvDbCurve>> polylines;
    size_t solids = 0;
    for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull();
         e = block->nextEntityId(e)) {
      const KvDbObjectPtr entity = e.openOrThrow();
      if (const auto line = kindOf<KvDbLine>(entity.get()))
        lines.push_back(line);
      else if (const auto curve = kindOf<KvDbCurve>(entity.get()))
        polylines.push_back(curve);
      if (kindOf<KvDbSolid>(entity.get())) ++solids;
    }
    EXPECT_EQ(lines.size(), c.lines);
    EXPECT_EQ(solids, c.solids);
    KvGePoint3d start, end;
    if (c.splined) {
      ASSERT_EQ(polylines.size(), 1u);
      ASSERT_EQ(polylines[0]->pointOfStart(start), eOk);
      ASSERT_EQ(polylines[0]->pointOfEnd(end), eOk);
    } else {
      ASSERT_FALSE(lines.empty());
      start = lines.front()->fetchStartPoint();
      end = lines.back()->fetchEndPoint();
    }
    expectPoint(start, c.start);
    expectPoint(end, P(9, 4, 0));
    KvSmartPtr<KvDbObject> none;
    open(id)->replacementForSave(KvDb::kDwgAC1012, 0, none, replacementId, keep);
    EXPECT_EQ(none.get(), nullptr);
  }
}

}  // namespace

namespace {

class AnnotativeLeader : public LeaderTest {
 protected:
  void SetUp() override {
    LeaderTest::SetUp();
    // A metric drawing, whose scale list holds 1:2.
    database = newDrawing(1);
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
    ASSERT_NE(scale(u"1:2"), nullptr);
    database->assignCANNOSCALE(scale(u"1:1"));
  }
  KvDbObjectContext* scale(const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(name).get();
  }
};

// The straight segments a drawing drew, in order.
std::vector<std::vector<KvGePoint3d>> segmentsOf(const std::vector<KvRecordedPrimitive>& drawn) {
  std::vector<std::vector<KvGePoint3d>> segments;
  for (const KvRecordedPrimitive& p : drawn)
    if (p.kind == "polyline") segments.push_back(p.points);
  return segments;
}

}  // namespace

// The arrowhead fits when DIMASZ times the scale is at most half the first segment; an annotative
// leader takes the scale from the drawing's current annotation scale, not from DIMSCALE.
TEST_F(AnnotativeLeader, AnArrowheadFitsByTheCurrentAnnotationScale) {
  const struct {
    const char* name;
    bool annotative;
    const KvChar* current;
    bool fits;
  } cases[] = {
      {"not annotative: 3 x DIMSCALE 4 is beyond 5", false, u"1:1", false},
      {"annotative at 1:1: 3 x 1", true, u"1:1", true},
      {"annotative at 1:2: 3 x 2", true, u"1:2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvDbObjectId id = addLeader({P(0, 0, 0), P(10, 0, 0)});
    {
      const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
      leader->setDimasz(3.0);
      leader->setDimscale(4.0);
      if (c.annotative) {
        KvDbEntityImpl::of(leader.get())->createContextDataManager();
        const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(leader.get());
        ASSERT_EQ(extension->attachContext(leader.get(), scale(u"1:1")), eOk);
        ASSERT_EQ(extension->attachContext(leader.get(), scale(u"1:2")), eOk);
      }
    }
    database->assignCANNOSCALE(scale(c.current));
    EXPECT_EQ(open(id)->arrowheadFits(), c.fits);
  }
}

TEST_F(AnnotativeLeader, EachViewportScaleDrawsItsRepresentationWithItsArrowSize) {
  const KvDbObjectId id = addLeader({P(0, 0, 0), P(10, 0, 0)});
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->setDimasz(1.0);
    leader->setDimscale(4.0);  // not used for an annotative leader's arrow
    KvDbEntityImpl::of(leader.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(leader.get());
    ASSERT_EQ(extension->attachContext(leader.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(extension->attachContext(leader.get(), scale(u"1:2")), eOk);
    const KvDbLeaderObjectContextDataPtr half = KvDbLeaderObjectContextData::cast(
        extension->contextDataFor(leader.get(), scale(u"1:2")).get());
    ASSERT_TRUE(half);
    ASSERT_EQ(half->putVertices({P(0, 5, 0), P(20, 5, 0)}), eOk);
  }
  // A display's world pass leaves the leader to the viewports; an explode does not.
  for (const int32_t kind : {2, 4, 5}) {
    SCOPED_TRACE(kind);
    KvRecordingWorldDraw world(kind);
    const bool complete = open(id)->drawWorld(&world);
    EXPECT_EQ(complete, kind >= 5);
    EXPECT_EQ(segmentsOf(world.primitives()).empty(), kind < 5);
  }
  const struct {
    const KvChar* current;
    std::vector<KvGePoint3d> segment;  // the arrow trims the start by DIMASZ over the factor
  } cases[] = {{u"1:1", {P(1, 0, 0), P(10, 0, 0)}}, {u"1:2", {P(2, 5, 0), P(20, 5, 0)}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.current).toAnsi());
    database->assignCANNOSCALE(scale(c.current));
    KvRecordingViewportDraw viewport(2);
    open(id)->drawViewport(&viewport);
    const auto segments = segmentsOf(viewport.primitives());
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_EQ(segments[0].size(), 2u);
    expectPoint(segments[0][0], c.segment[0]);
    expectPoint(segments[0][1], c.segment[1]);
  }
}


namespace {

// A plan view of a drawing viewport, whose annotation scale picks the leader's representation.
class LeaderViewOfViewport : public KvRecordingViewport, public KvGiViewportIdSource {
 public:
  explicit LeaderViewOfViewport(KvDbObjectId viewport) : KvRecordingViewport(100.0), id_(viewport) {}
  KvGiObjectId viewportObjectId() const override { return id_.stub(); }

 private:
  KvDbObjectId id_;
};

class LeaderViewportDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  explicit LeaderViewportDraw(KvDbObjectId viewport) : KvRecordingDrawOf(2), view_(viewport) {}
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }

 private:
  mutable LeaderViewOfViewport view_;
};

// An annotative leader with the 1:1 (default) and 1:2 representations; 1:2 gets the vertices and
// the annotation direction given.
class AnnotativeLeaderScales : public AnnotativeLeader {
 protected:
  KvDbObjectId addScaledLeader(std::initializer_list<P> own, std::vector<P> half,
                               const V& halfDirection = V(1, 0, 0)) {
    const KvDbObjectId id = addLeader(own);
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    KvDbEntityImpl::of(leader.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(leader.get());
    EXPECT_EQ(extension->attachContext(leader.get(), scale(u"1:1")), eOk);
    EXPECT_EQ(extension->attachContext(leader.get(), scale(u"1:2")), eOk);
    const KvDbLeaderObjectContextDataPtr data = representation(leader.get(), u"1:2");
    EXPECT_TRUE(data);
    if (data) {
      EXPECT_EQ(data->putVertices(half), eOk);
      EXPECT_EQ(data->putHorizontalDirection(halfDirection), eOk);
    }
    return id;
  }
  KvDbLeaderObjectContextDataPtr representation(const KvDbLeader* leader, const KvChar* name) {
    return KvDbLeaderObjectContextData::cast(
        kvdbObjectContextPE(leader)->contextDataFor(leader, scale(name)).get());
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
  // The vertices of the stored object behind the representation of the scale, which files carry.
  std::vector<P> storedVertices(const KvDbLeader* leader, const KvChar* name) {
    const KvDbContextDataSubManager* scales =
        KvDbEntityImpl::of(leader)->contextDataManager()->subManager(
            KvString(kvdbAnnotationScalesCollection));
    for (const KvDbContextDataEntry& entry : scales->entries()) {
      if (entry.data.get() != representation(leader, name).get()) continue;
      const KvDbLeaderObjectContextDataPtr stored =
          KvDbLeaderObjectContextData::cast(entry.dataId.openOrThrow().get());
      return stored->vertices();
    }
    ADD_FAILURE() << "no representation";
    return {};
  }
  static std::vector<P> verticesOf(const KvDbLeader& leader) {
    std::vector<P> points;
    for (int32_t i = 0; i < leader.vertexCount(); ++i) points.push_back(leader.fetchVertexAt(i));
    return points;
  }
};

void expectPoints(const std::vector<P>& got, const std::vector<P>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    expectPoint(got[i], want[i]);
  }
}

}  // namespace

// The vertex operations read and change the representation of the current annotation scale;
// at the default scale they work on the leader's own geometry, which the default takes on close.
TEST_F(AnnotativeLeaderScales, VertexOperationsWorkOnTheCurrentScalesRepresentation) {
  const std::vector<P> own = {P(0, 0, 0), P(10, 0, 0)};
  const std::vector<P> half = {P(0, 5, 0), P(20, 5, 0)};
  const KvDbObjectId id = addScaledLeader({own[0], own[1]}, half);
  const struct {
    const KvChar* current;
    std::vector<P> seen;
    P appended;
    std::vector<P> ownAfter;   // the leader's own geometry after the append
    std::vector<P> halfAfter;  // the 1:2 representation after it
  } cases[] = {
      {u"1:2", half, P(20, 9, 0), own, {half[0], half[1], P(20, 9, 0)}},
      {u"1:1", own, P(10, 4, 0), {own[0], own[1], P(10, 4, 0)}, {half[0], half[1], P(20, 9, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.current).toAnsi());
    database->assignCANNOSCALE(scale(c.current));
    expectPoints(verticesOf(*open(id)), c.seen);
    P end;
    ASSERT_EQ(open(id)->pointOfEnd(end), eOk);
    expectPoint(end, c.seen.back());
    double param = 0;
    ASSERT_EQ(open(id)->paramOfEnd(param), eOk);
    EXPECT_EQ(param, double(c.seen.size() - 1));
    EXPECT_TRUE(open(id, KvDb::openForWriting)->appendVertex(c.appended));
    const KvDbLeaderPtr leader = open(id);
    expectPoints(KvDbLeaderImpl::of(leader.get())->geometry_.vertices, c.ownAfter);
    expectPoints(representation(leader.get(), u"1:2")->vertices(), c.halfAfter);
    // Closed after a change, the default representation says what the leader's own geometry says,
    // and the stored objects what the representations say.
    expectPoints(representation(leader.get(), u"1:1")->vertices(), c.ownAfter);
    expectPoints(storedVertices(leader.get(), u"1:1"), c.ownAfter);
    expectPoints(storedVertices(leader.get(), u"1:2"), c.halfAfter);
  }
}

// Moving an annotative leader moves every representation: vertices as points, the annotation
// direction as a unit vector; the copy of a transformation leaves the representations alone.
TEST_F(AnnotativeLeaderScales, TransformationMovesEveryRepresentation) {
  const KvDbObjectId id =
      addScaledLeader({P(0, 0, 0), P(10, 0, 0)}, {P(0, 5, 0), P(20, 5, 0)}, V(1, 0, 0));
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(V(3, -2, 0)) *
                            KvGeMatrix3d::rotationMatrix(std::acos(0.0), V(0, 0, 1)) *
                            KvGeMatrix3d::uniformScaleMatrix(2.0);
  // Rotating a quarter turn about Z maps (x, y) to (-y, x); then twice as far; then moved.
  auto moved = [](const P& p) { return P(-2 * p.y + 3, 2 * p.x - 2, 0); };
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformBy(move), eOk);
  const KvDbLeaderPtr leader = open(id);
  const KvDbLeaderObjectContextDataPtr half = representation(leader.get(), u"1:2");
  expectPoints(half->vertices(), {moved(P(0, 5, 0)), moved(P(20, 5, 0))});
  expectVector(half->fetchHorizontalDirection(), V(0, 1, 0));
  expectPoints(KvDbLeaderImpl::of(leader.get())->geometry_.vertices,
               {moved(P(0, 0, 0)), moved(P(10, 0, 0))});
}

// A splined path ends along the annotation direction of the representation the viewport shows,
// not along the one of the current annotation scale.
TEST_F(AnnotativeLeaderScales, EachViewportEndsTheSplineAlongItsOwnRepresentation) {
  const KvDbObjectId text = addMText(P(30, 30, 0));
  const KvDbObjectId id = addScaledLeader({P(0, 0, 0), P(5, 4, 0), P(10, 0, 0)},
                                          {P(0, 5, 0), P(10, 9, 0), P(20, 5, 0)}, V(0, 1, 0));
  {
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    leader->makeSplined();
    leader->attachAnnotation(text);
  }
  {
    // The annotation's direction set after attaching, so no following moves it.
    const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
    KvDbLeaderImpl::of(leader.get())->geometry_.xDirection = V(1, 0, 0);
    KvDbLeaderImpl::of(leader.get())->geometry_.hookLineOnXDirection = true;
    representation(leader.get(), u"1:2")->putHooklineFlag(true);
    representation(leader.get(), u"1:2")->putHorizontalDirection(V(0, 1, 0));
  }
  database->assignCANNOSCALE(scale(u"1:1"));
  const struct {
    const KvChar* viewScale;
    P end;
    V leaving;  // against the annotation direction, the hook-line side being set
  } cases[] = {{u"1:1", P(10, 0, 0), V(-1, 0, 0)}, {u"1:2", P(20, 5, 0), V(0, -1, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.viewScale).toAnsi());
    LeaderViewportDraw draw(addViewport(c.viewScale));
    open(id)->drawViewport(&draw);
    std::vector<KvRecordedPrimitive> curves;
    for (const KvRecordedPrimitive& p : draw.primitives())
      if (p.kind == "nurbs") curves.push_back(p);
    ASSERT_EQ(curves.size(), 1u);
    expectPoint(curves[0].points[1], c.end);
    expectVector(curves[0].normal, c.leaving);
  }
}


// Before a save the default representation takes the leader's own geometry, which the file carries.
TEST_F(AnnotativeLeaderScales, SavingGivesTheDefaultRepresentationTheOwnGeometry) {
  const KvDbObjectId id = addScaledLeader({P(0, 0, 0), P(10, 0, 0)}, {P(0, 5, 0), P(20, 5, 0)});
  const KvDbLeaderPtr leader = open(id, KvDb::openForWriting);
  KvDbLeaderImpl* impl = KvDbLeaderImpl::of(leader.get());
  impl->geometry_.vertices = {P(1, 1, 0), P(7, 3, 0), P(9, 9, 0)};
  impl->geometry_.xDirection = V(0, 1, 0);
  impl->downgradeForSave(leader.get(), 0, KvDb::kDwgAC1032);
  const KvDbLeaderObjectContextDataPtr standard = representation(leader.get(), u"1:1");
  expectPoints(standard->vertices(), impl->geometry_.vertices);
  expectPoints(storedVertices(leader.get(), u"1:1"), impl->geometry_.vertices);
  expectVector(standard->fetchHorizontalDirection(), V(0, 1, 0));
  // The other scale keeps its own.
  expectPoints(representation(leader.get(), u"1:2")->vertices(), {P(0, 5, 0), P(20, 5, 0)});
}

}  // namespace kvdbleadertest
