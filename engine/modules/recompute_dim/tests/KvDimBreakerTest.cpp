// Dimension breaks: a line of a block cut where a line, a circle, an ellipse, a spline, a ray or
// construction line, a leader, a 2D polyline or a text box crosses it and
// between the points of a static break, an arc cut near its start, break data without
// references changing nothing, and two dimensions that break each other rebuilt without end.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvAngularRecomputorEngine.h"
#include "KvDbBreakData.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbLeader.h"
#include "KvDbSpline.h"
#include "KvDbXline.h"
#include "KvDbDictionary.h"
#include "KvDimBlockTestHelpers.h"
#include "KvDimBreaker.h"
#include "KvAlignedDimRecomputor.h"
#include "KvOrdinateDimRecomputor.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimbreakertest {

namespace {

using namespace kvdimblocktesthelpers;
constexpr double kPi = std::numbers::pi;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

KvSmartPtr<KvDbEntity> lineOf(const KvGePoint3d& a, const KvGePoint3d& b) {
  const auto l = KvDbLine::createInstance();
  l->putStartPoint(a);
  l->putEndPoint(b);
  return KvSmartPtr<KvDbEntity>(l.get());
}

KvDbBreakPointRefPtr crossingRef(KvDbObjectId breaking) {
  const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
  KvDbBreakSubentPath path;
  path.ids.push_back(breaking);
  ref->putSubentPath(path);
  return ref;
}

KvDbBreakPointRefPtr staticRef(const KvGePoint3d& a, const KvGePoint3d& b, int32_t index) {
  const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
  ref->putRefType(2);
  ref->putPoint1(a);
  ref->putPoint2(b);
  ref->putTargetIndex(index);
  return ref;
}

}  // namespace

class DimBreaker : public KvRecomputeDimTest {
 protected:
  // The pieces the block's entities become under the references, with a break size of 0.5.
  KvDbEntityArray broken(KvDbEntityArray block, const std::vector<KvDbBreakPointRefPtr>& refs) {
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    for (const auto& r : refs) data->addPointRef(r);
    KvDimBreaker breaker(0.5);
    breaker.setUp(block, KvGeMatrix3d());
    breaker.applyBreaks(*data);
    return breaker.result;
  }
};

TEST_F(DimBreaker, LinesAreCutWhereOthersCrossThem) {
  const double h = 0.25;
  const KvDbObjectId middle = addToModelSpace(lineOf(pt(5, -5), pt(5, 5)).get());
  const KvDbObjectId nearStart = addToModelSpace(lineOf(pt(0.1, -5), pt(0.1, 5)).get());
  const KvDbObjectId away = addToModelSpace(lineOf(pt(20, -5), pt(20, 5)).get());
  const auto circle = KvDbCircle::createInstance();
  circle->putCenter(pt(5, 0));
  circle->putRadius(2.0);
  const KvDbObjectId ring = addToModelSpace(circle.get());
  struct Case {
    const char* name;
    std::vector<KvDbBreakPointRefPtr> refs;
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> pieces;
  };
  const Case cases[] = {
      {"crossed at the middle", {crossingRef(middle)}, {{pt(0, 0), pt(5 - h, 0)}, {pt(5 + h, 0), pt(10, 0)}}},
      {"crossed near the start", {crossingRef(nearStart)}, {{pt(0.1 + h, 0), pt(10, 0)}}},
      {"a circle crossing twice",
       {crossingRef(ring)},
       {{pt(0, 0), pt(3 - h, 0)}, {pt(3 + h, 0), pt(7 - h, 0)}, {pt(7 + h, 0), pt(10, 0)}}},
      {"nothing crosses", {crossingRef(away)}, {{pt(0, 0), pt(10, 0)}}},
      {"no references", {}, {{pt(0, 0), pt(10, 0)}}},
      {"static break inside", {staticRef(pt(2, 1), pt(4, -1), -1)}, {{pt(0, 0), pt(2, 0)}, {pt(4, 0), pt(10, 0)}}},
      {"static break beyond the end", {staticRef(pt(8, 1), pt(14, 1), -1)}, {{pt(0, 0), pt(8, 0)}}},
      {"static break wholly outside", {staticRef(pt(12, 1), pt(14, 1), -1)}, {{pt(0, 0), pt(10, 0)}}},
      {"static break beyond both ends", {staticRef(pt(-2, 1), pt(12, -1), -1)}, {{pt(0, 0), pt(10, 0)}}},
      {"static break of another index", {staticRef(pt(2, 1), pt(4, -1), 3)}, {{pt(0, 0), pt(10, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbEntityArray result = broken({lineOf(pt(0, 0), pt(10, 0))}, c.refs);
    ASSERT_EQ(result.size(), c.pieces.size());
    for (const auto& [a, b] : c.pieces) EXPECT_TRUE(hasLine(result, a, b, 1e-9)) << str(a) << str(b);
  }
}

// The pieces of the line (0,0)-(10,0) under one breaking entity at the crossings given by the
// entity's own definition; a piece's inner end lies half a break size (0.25) from a crossing.
TEST_F(DimBreaker, CurvesOfEveryKindCutTheLineWhereTheyCrossIt) {
  const double h = 0.25;
  const double r3 = std::sqrt(3.0) / 2.0;
  auto ellipse = [&](double start, double end) {
    // Centre (5, 1), major axis 2 along +Y, minor axis 1 along -X: the line y = 0 meets it where
    // cos t = -1/2, at x = 5 -+ sin t.
    const auto e = KvDbEllipse::createInstance();
    e->putEllipse(pt(5, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(0, 2, 0), 0.5, start, end);
    return addToModelSpace(e.get());
  };
  auto construction = [&](bool whole, const KvGePoint3d& base, const KvGeVector3d& dir) {
    if (whole) {
      const auto x = KvDbXline::createInstance();
      x->putBasePoint(base);
      x->putDirection(dir);
      return addToModelSpace(x.get());
    }
    const auto r = KvDbRay::createInstance();
    r->putBasePoint(base);
    r->putDirection(dir);
    return addToModelSpace(r.get());
  };
  auto polyline2d = [&](KvDb::Poly2dType kind) {
    const auto p = KvDb2dPolyline::createInstance();
    for (const KvGePoint3d& at : {pt(7, -1), pt(7, 1), pt(8, 2)}) {
      const auto v = KvDb2dVertex::createInstance();
      v->putPosition(at);
      p->appendVertex(v.get());
    }
    p->putPolyType(kind);
    return addToModelSpace(p.get());
  };
  auto leader = [&](std::initializer_list<KvGePoint3d> vertices) {
    const auto l = KvDbLeader::createInstance();
    l->applyDatabaseDefaults(database.get());
    for (const KvGePoint3d& v : vertices) l->appendVertex(v);
    return addToModelSpace(l.get());
  };
  auto line2 = [&](double x) {
    return std::vector<std::pair<KvGePoint3d, KvGePoint3d>>{{pt(0, 0), pt(x - h, 0)},
                                                             {pt(x + h, 0), pt(10, 0)}};
  };
  struct Case {
    const char* name;
    KvDbObjectId breaking;
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> pieces;
  };
  const Case cases[] = {
      {"a whole ellipse crossing twice",
       ellipse(0.0, 2 * kPi),
       {{pt(0, 0), pt(5 - r3 - h, 0)}, {pt(5 - r3 + h, 0), pt(5 + r3 - h, 0)},
        {pt(5 + r3 + h, 0), pt(10, 0)}}},
      // The half from t = 0 to pi lies at x <= 5: only its crossing there cuts.
      {"an elliptical arc crossing once", ellipse(0.0, kPi), line2(5 - r3)},
      {"a construction line through the line", construction(true, pt(3, 5), KvGeVector3d(0, 1, 0)),
       line2(3)},
      {"a ray pointing at the line", construction(false, pt(3, 5), KvGeVector3d(0, -1, 0)), line2(3)},
      {"a ray pointing away", construction(false, pt(3, 5), KvGeVector3d(0, 1, 0)),
       {{pt(0, 0), pt(10, 0)}}},
      {"a simple 2D polyline", polyline2d(KvDb::k2dSimplePoly), line2(7)},
      {"a spline-fit 2D polyline breaks nothing", polyline2d(KvDb::k2dQuadSplinePoly),
       {{pt(0, 0), pt(10, 0)}}},
      // From (1, 3) to (3, -3): y = 0 at x = 2; the second segment stays below.
      {"a straight leader", leader({pt(1, 3), pt(3, -3), pt(6, -3)}), line2(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbEntityArray result = broken({lineOf(pt(0, 0), pt(10, 0))}, {crossingRef(c.breaking)});
    ASSERT_EQ(result.size(), c.pieces.size());
    for (const auto& [a, b] : c.pieces) EXPECT_TRUE(hasLine(result, a, b, 1e-9)) << str(a) << str(b);
  }
}

TEST_F(DimBreaker, SampledCurvesCutWithinTheirChordTolerance) {
  // The quadratic with control points (2,-2), (4,6), (6,-2) has x = 2 + 4t and
  // y = -2 + 16t - 16t^2: it meets y = 0 at x = 4 -+ sqrt(2).
  const auto spline = KvDbSpline::createInstance();
  KvArray<KvGePoint3d> controls;
  for (const KvGePoint3d& p : {pt(2, -2), pt(4, 6), pt(6, -2)}) controls.pushBack(p);
  KvArray<double> knots;
  for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) knots.pushBack(k);
  spline->setNurbsData(2, false, false, false, controls, knots, KvArray<double>(), 1e-10, 1e-10);
  const KvDbObjectId curve = addToModelSpace(spline.get());
  // A splined leader through a symmetric path crosses twice, symmetrically about x = 4.
  const auto l = KvDbLeader::createInstance();
  l->applyDatabaseDefaults(database.get());
  for (const KvGePoint3d& v : {pt(2, -2), pt(4, 2), pt(6, -2)}) l->appendVertex(v);
  l->makeSplined();
  const KvDbObjectId splined = addToModelSpace(l.get());

  const KvDbEntityArray bySpline = broken({lineOf(pt(0, 0), pt(10, 0))}, {crossingRef(curve)});
  ASSERT_EQ(bySpline.size(), 3u);
  const double s2 = std::sqrt(2.0);
  // The chords stay within 0.001 of the extents' diagonal (about 0.006 here).
  for (const auto& [a, b] : std::vector<std::pair<KvGePoint3d, KvGePoint3d>>{
           {pt(0, 0), pt(4 - s2 - 0.25, 0)}, {pt(4 - s2 + 0.25, 0), pt(4 + s2 - 0.25, 0)},
           {pt(4 + s2 + 0.25, 0), pt(10, 0)}})
    EXPECT_TRUE(hasLine(bySpline, a, b, 0.02)) << str(a) << str(b);

  const KvDbEntityArray byLeader = broken({lineOf(pt(0, 0), pt(10, 0))}, {crossingRef(splined)});
  ASSERT_EQ(byLeader.size(), 3u);
  const auto first = KvDbLine::cast(byLeader[0].get());
  const auto last = KvDbLine::cast(byLeader[2].get());
  // The two gaps mirror each other about x = 4 and lie between the path's ends.
  const double leftCrossing = first->fetchEndPoint().x + 0.25;
  const double rightCrossing = last->fetchStartPoint().x - 0.25;
  EXPECT_NEAR(leftCrossing + rightCrossing, 8.0, 1e-6);
  EXPECT_GT(leftCrossing, 2.0);
  EXPECT_LT(leftCrossing, 4.0);

  // An ellipse across an arc: the ellipse (10 + 2 cos t, sin t) meets the circle of radius 10
  // where 3c^2 + 40c + 1 = 0 for c = cos t, once on the arc from 0 to pi/2.
  const auto e = KvDbEllipse::createInstance();
  e->putEllipse(pt(10, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(2, 0, 0), 0.5, 0.0, 2 * kPi);
  const KvDbObjectId oval = addToModelSpace(e.get());
  const auto arc = KvDbArc::createInstance();
  arc->putCenter(pt(0, 0));
  arc->putRadius(10.0);
  arc->putStartAngle(0.0);
  arc->putEndAngle(kPi / 2);
  const double c = (-40.0 + std::sqrt(1600.0 - 12.0)) / 6.0;
  const double theta = std::atan2(std::sqrt(1.0 - c * c), 10.0 + 2.0 * c);
  const double alpha = kvHalfGapAngle(0.25, 10.0);
  const KvDbEntityArray byEllipse = broken({KvSmartPtr<KvDbEntity>(arc.get())}, {crossingRef(oval)});
  ASSERT_EQ(byEllipse.size(), 2u);
  const auto lower = KvSmartPtr<KvDbArc>::queryFrom(byEllipse[0].get());
  const auto upper = KvSmartPtr<KvDbArc>::queryFrom(byEllipse[1].get());
  ASSERT_TRUE(lower && upper);
  EXPECT_NEAR(lower->fetchStartAngle(), 0.0, 1e-12);
  // Chords within a hundredth of the major radius (0.02) move the crossing by a few thousandths
  // of a radian at radius 10.
  EXPECT_NEAR(lower->fetchEndAngle(), theta - alpha, 5e-3);
  EXPECT_NEAR(upper->fetchStartAngle(), theta + alpha, 5e-3);
  EXPECT_NEAR(upper->fetchEndAngle(), kPi / 2, 1e-12);
}

TEST_F(DimBreaker, AnArcCrossedNearItsStartBeginsAfterTheGap) {
  const auto arc = KvDbArc::createInstance();
  arc->putCenter(pt(0, 0));
  arc->putRadius(10.0);
  arc->putStartAngle(0.0);
  arc->putEndAngle(kPi / 2);
  // A vertical line crossing the arc just after its start.
  const double a = 0.01;
  const KvDbObjectId crossing =
      addToModelSpace(lineOf(pt(10 * std::cos(a), 0), pt(10 * std::cos(a), 5)).get());
  const KvDbEntityArray result = broken({KvSmartPtr<KvDbEntity>(arc.get())}, {crossingRef(crossing)});
  ASSERT_EQ(result.size(), 1u);
  const auto piece = KvSmartPtr<KvDbArc>::queryFrom(result[0].get());
  ASSERT_TRUE(piece);
  EXPECT_NEAR(piece->fetchStartAngle(), a + kvHalfGapAngle(0.25, 10.0), 1e-9);
  EXPECT_NEAR(piece->fetchEndAngle(), kPi / 2, 1e-12);
  EXPECT_NEAR(kvHalfGapAngle(0.25, 0.0), kPi, 0.0);
}

// A construction line or a ray reaches an arc however far its base point lies.
TEST_F(DimBreaker, UnboundedLinesCutArcsWhereverTheirBasePointLies) {
  auto arcPieces = [&](KvDbObjectId breaking) {
    const auto arc = KvDbArc::createInstance();
    arc->putCenter(pt(0, 0));
    arc->putRadius(10.0);
    arc->putStartAngle(0.0);
    arc->putEndAngle(kPi);
    return broken({KvSmartPtr<KvDbEntity>(arc.get())}, {crossingRef(breaking)});
  };
  auto add = [&](bool whole, const KvGePoint3d& base, const KvGeVector3d& dir) {
    if (whole) {
      const auto x = KvDbXline::createInstance();
      x->putBasePoint(base);
      x->putDirection(dir);
      return addToModelSpace(x.get());
    }
    const auto r = KvDbRay::createInstance();
    r->putBasePoint(base);
    r->putDirection(dir);
    return addToModelSpace(r.get());
  };
  const double alpha = kvHalfGapAngle(0.25, 10.0);
  // The vertical x = 0 meets the upper half circle at pi/2 only.
  for (const auto& [name, id] : std::vector<std::pair<const char*, KvDbObjectId>>{
           {"construction line far below", add(true, pt(0, -500), KvGeVector3d(0, 1, 0))},
           {"ray from far below", add(false, pt(0, -500), KvGeVector3d(0, 1, 0))}}) {
    SCOPED_TRACE(name);
    const KvDbEntityArray pieces = arcPieces(id);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(KvSmartPtr<KvDbArc>::queryFrom(pieces[0].get())->fetchEndAngle(), kPi / 2 - alpha,
                1e-9);
    EXPECT_NEAR(KvSmartPtr<KvDbArc>::queryFrom(pieces[1].get())->fetchStartAngle(), kPi / 2 + alpha,
                1e-9);
  }
  EXPECT_EQ(arcPieces(add(false, pt(0, -500), KvGeVector3d(0, -1, 0))).size(), 1u);
}

// A leader whose text sits at its end breaks with its hook line too: the hook runs along the
// text for the arrowhead size from the last vertex, to one side or the other, and so crosses
// exactly one of two lines 1.5 to either side of that vertex.
TEST_F(DimBreaker, ALeadersHookLineBreaksToo) {
  const auto text = KvDbMText::createInstance();
  text->applyDatabaseDefaults(database.get());
  text->putContents(KvString(u"NOTE"));
  text->putTextHeight(1.0);
  text->putLocation(pt(7.5, -3));
  const KvDbObjectId note = addToModelSpace(text.get());
  const KvDbObjectId leaderId = [&] {
    const auto l = KvDbLeader::createInstance();
    l->applyDatabaseDefaults(database.get());
    l->appendVertex(pt(7.5, -8));
    l->appendVertex(pt(7.5, -3));
    return addToModelSpace(l.get());
  }();
  {
    // Closing the leader settles its hook line.
    const auto w = KvDbLeader::cast(leaderId.openOrThrow(KvDb::openForWriting).get());
    w->attachAnnotationWithFrame(note, KvGeVector3d(1, 0, 0), 4.0, 1.0, true);
    w->setDimasz(3.0);
    w->setDimscale(1.0);
  }
  const auto opened = KvDbLeader::cast(leaderId.openOrThrow().get());
  ASSERT_TRUE(opened->hasHookLine());
  // Lines that the text box itself does not reach: below its bottom.
  size_t cut = 0;
  for (double x : {6.0, 9.0}) {
    SCOPED_TRACE(x);
    const KvDbEntityArray pieces =
        broken({lineOf(pt(x, -3.2), pt(x, -2.8))}, {crossingRef(leaderId)});
    if (pieces.size() == 1 && hasLine(pieces, pt(x, -3.2), pt(x, -2.8), 1e-12)) continue;
    ++cut;
    // The hook at y = -3 leaves 0.25 on either side: nothing of this short line.
    EXPECT_TRUE(pieces.empty()) << pieces.size();
  }
  EXPECT_EQ(cut, 1u);
}

TEST_F(DimBreaker, ATextBoxCutsTheLineAcrossItsWidth) {
  const auto text = KvDbMText::createInstance();
  text->applyDatabaseDefaults(database.get());
  text->putContents(KvString(u"ABC"));
  text->putTextHeight(1.0);
  text->putAttachment(KvDbMText::kMiddleCenter);
  text->putLocation(pt(5, 0));
  const KvDbObjectId id = addToModelSpace(text.get());
  KvArray<KvGePoint3d> corners;
  KvSmartPtr<KvDbMText>::queryFrom(id.openOrThrow().get())->fetchBoxCorners(corners);
  ASSERT_EQ(corners.length(), 4);
  const double left = std::min(corners[0].x, corners[2].x), right = std::max(corners[1].x, corners[3].x);
  const KvDbEntityArray result = broken({lineOf(pt(0, 0), pt(10, 0))}, {crossingRef(id)});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_TRUE(hasLine(result, pt(0, 0), pt(left - 0.25, 0), 1e-9));
  EXPECT_TRUE(hasLine(result, pt(right + 0.25, 0), pt(10, 0), 1e-9));
}

// A line through one corner of the box only touches the text: no gap.
TEST_F(DimBreaker, ALineTouchingATextBoxAtACornerStaysWhole) {
  const auto text = KvDbMText::createInstance();
  text->applyDatabaseDefaults(database.get());
  text->putContents(KvString(u"ABC"));
  text->putTextHeight(1.0);
  text->putLocation(pt(5, 0));
  const KvDbObjectId id = addToModelSpace(text.get());
  KvArray<KvGePoint3d> corners;
  KvSmartPtr<KvDbMText>::queryFrom(id.openOrThrow().get())->fetchBoxCorners(corners);
  ASSERT_EQ(corners.length(), 4);
  // Bottom left; the box lies above and to the right of it, the line below and to the left.
  const KvGePoint3d c = corners[2];
  const KvGePoint3d from = pt(c.x - 1, c.y + 1), to = pt(c.x + 1, c.y - 1);
  const KvDbEntityArray result = broken({lineOf(from, to)}, {crossingRef(id)});
  ASSERT_EQ(result.size(), 1u);
  EXPECT_TRUE(hasLine(result, from, to, 1e-12));
}

TEST(TextBoxCrossings, EdgesCountEachCornerTheyMeetAndGiveTheSpanAcrossTheBox) {
  // The square from (4, -1) to (6, 1), walked round.
  const KvGePoint3d box[4] = {pt(4, -1), pt(6, -1), pt(6, 1), pt(4, 1)};
  struct Case {
    const char* name;
    KvGePoint3d from, to;
    int count;
    KvGePoint3d p1, p2;
  };
  const KvGePoint3d unset = pt(-99, -99);
  const Case cases[] = {
      {"across two sides", pt(0, 0), pt(10, 0), 2, pt(6, 0), pt(4, 0)},
      {"through two corners", pt(3, -2), pt(7, 2), 4, pt(4, -1), pt(6, 1)},
      {"touching one corner", pt(5, 2), pt(7, 0), 2, pt(6, 1), pt(6, 1)},
      {"ending inside", pt(0, 0), pt(5, 0), 1, pt(4, 0), unset},
      {"passing by", pt(0, 5), pt(10, 5), 0, unset, unset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGePoint3d p1 = unset, p2 = unset;
    EXPECT_EQ(kvTextBoxLineCrossings(c.from, c.to, box, p1, p2), c.count);
    EXPECT_LT(p1.distanceTo(c.p1), 1e-9) << str(p1);
    EXPECT_LT(p2.distanceTo(c.p2), 1e-9) << str(p2);
  }
  // The upper half of the circle of radius 5 about (5, -5) runs through the box from its left
  // edge to its right one.
  KvGePoint3d p1 = unset, p2 = unset;
  const KvDimPlaneArc arc{pt(5, -5), 5.0, 0.0, std::numbers::pi};
  EXPECT_EQ(kvTextBoxCurveCrossings(arc, box, p1, p2), 2);
  EXPECT_NEAR(p1.distanceTo(arc.centre), 5.0, 1e-9);
  EXPECT_NEAR(p2.distanceTo(arc.centre), 5.0, 1e-9);
  EXPECT_GT(p1.distanceTo(p2), 1.0);
}

TEST_F(DimBreaker, DimensionsBreakingEachOtherAreRebuiltOnce) {
  const KvDbObjectId first = addRotated(pt(0, 0), pt(10, 0), pt(0, 5), 0.0);
  const KvDbObjectId second = addRotated(pt(5, -5), pt(5, 10), pt(2, 0), kPi / 2);
  auto breakWith = [&](KvDbObjectId owner, KvDbObjectId breaking) {
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    data->putDimensionId(owner);
    data->addPointRef(crossingRef(breaking));
    data->addPointRef(crossingRef(owner));
    const auto opened = KvDbDimension::cast(owner.openOrThrow(KvDb::openForWriting).get());
    opened->ensureExtensionDictionary();
    const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(
        opened->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    dictionary->store(KvString(u"ACAD_BREAKDATA"), data.get());
  };
  breakWith(first, second);
  breakWith(second, first);
  rebuild(first);
  rebuild(second);
  rebuild(first);
  // The first dimension's line at y = 5 (already in two at its text) is cut where the second's
  // dimension line (x = 2) crosses it.
  size_t pieces = 0;
  for (const auto& l : ofKind<KvDbLine>(blockEntities(first)))
    if (std::fabs(l->fetchStartPoint().y - 5) < 1e-9 && std::fabs(l->fetchEndPoint().y - 5) < 1e-9)
      ++pieces;
  EXPECT_GE(pieces, 3u);
  EXPECT_TRUE(host.warnings.empty());
}

// The part indices tell a static break which part of the block it cuts; they are taken only for
// break data that holds a static break, and no entity of the rebuilt block keeps one.
TEST_F(DimBreaker, PartIndicesServeStaticBreaksAndStayOutOfTheBlock) {
  const KvDbObjectId crossing = addToModelSpace(lineOf(pt(7, 0), pt(7, 10)).get());
  struct TagCase {
    const char* name;
    std::vector<KvDbBreakPointRefPtr> refs;
    bool tagsTaken;
    // The dimension line (y = 5) is cut between these x values.
    double cutFrom, cutTo;
  };
  const double h = 0.125 / 2;
  const TagCase cases[] = {
      {"static break of the dimension line", {staticRef(pt(2, 6), pt(4, 4), 3)}, true, 2, 4},
      {"a crossing line only", {crossingRef(crossing)}, false, 7 - h, 7 + h},
      {"both", {crossingRef(crossing), staticRef(pt(2, 6), pt(4, 4), 3)}, true, 2, 4},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addRotated(pt(0, 0), pt(10, 0), pt(3, 5), 0.0);
    override(id, [](KvDbDimVarSet& v) { v.dimtad = 1; });
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    data->putDimensionId(id);
    for (const auto& r : c.refs) data->addPointRef(r);
    {
      const auto opened = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
      opened->ensureExtensionDictionary();
      const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(
          opened->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
      dictionary->store(KvString(u"ACAD_BREAKDATA"), data.get());
    }
    KvRotatedDimRecomputor recomputor;
    EXPECT_EQ(recomputor.needsEntityIndices(KvDbDimension::cast(id.openOrThrow().get()).get()),
              c.tagsTaken);
    rebuild(id);
    const auto entities = blockEntities(id);
    for (const auto& e : entities) EXPECT_FALSE(e->xDataFor(KvString(u"Index")));
    // The cut is where the break asks, so the indices were read before they went.
    bool endsAtFrom = false, startsAtTo = false;
    for (const auto& l : ofKind<KvDbLine>(entities)) {
      const KvGePoint3d a = l->fetchStartPoint(), b = l->fetchEndPoint();
      if (std::fabs(a.y - 5) > 1e-9 || std::fabs(b.y - 5) > 1e-9) continue;
      const double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
      endsAtFrom = endsAtFrom || std::fabs(hi - c.cutFrom) < 1e-9;
      startsAtTo = startsAtTo || std::fabs(lo - c.cutTo) < 1e-9;
    }
    EXPECT_TRUE(endsAtFrom);
    EXPECT_TRUE(startsAtTo);
  }
}

// A static break cuts the part it names between the two points' feet on it: nothing when both
// lie past the line's ends, up to the end when one does. References of type 1, or none at all,
// leave the entities as they are.
TEST_F(DimBreaker, StaticBreaksAndReferencesThatCutNothing) {
  const struct {
    const char* name;
    std::vector<KvDbBreakPointRefPtr> refs;
    std::vector<std::pair<double, double>> pieces;  // x spans on y = 0; empty: the line itself
  } cases[] = {
      {"no references", {}, {}},
      {"a type-1 reference",
       {[] {
         const KvDbBreakPointRefPtr r = KvDbBreakPointRef::createInstance();
         r->putRefType(1);
         return r;
       }()},
       {}},
      {"both feet before the start", {staticRef(pt(-2, 1), pt(-1, -1), 3)}, {}},
      {"one foot past the end", {staticRef(pt(8, 1), pt(12, -1), 3)}, {{0, 8}}},
      {"both on the line", {staticRef(pt(5, 1), pt(3, -1), 3)}, {{0, 3}, {5, 10}}},
      {"another part's break", {staticRef(pt(3, 1), pt(5, -1), 2)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbEntity> line = lineOf(pt(0, 0), pt(10, 0));
    KvAlignedDimRecomputor tagger;
    tagger.database = database.get();
    tagger.tagEntities = true;
    tagger.tagWithIndex(line.get(), 3);
    const KvDbEntityArray result = broken({line}, c.refs);
    if (c.pieces.empty()) {
      ASSERT_EQ(result.size(), 1u);
      EXPECT_EQ(result[0].get(), line.get());
      continue;
    }
    ASSERT_EQ(result.size(), c.pieces.size());
    for (size_t i = 0; i < result.size(); ++i) {
      const auto piece = KvSmartPtr<KvDbLine>::fromObject(result[i].get());
      EXPECT_NEAR(piece->fetchStartPoint().x, c.pieces[i].first, 1e-9);
      EXPECT_NEAR(piece->fetchEndPoint().x, c.pieces[i].second, 1e-9);
    }
  }
  EXPECT_DOUBLE_EQ(kvHalfGapAngle(0.25, 0.0), kPi);
}

TEST_F(DimBreaker, BlocksFarFromTheOriginMeetWithAWiderTolerance) {
  // The centre of the extents of the lines' ends and of the arcs' centres and ends decides.
  auto arcOf = [](const KvGePoint3d& c, double r, double a0, double a1) {
    const auto a = KvDbArc::createInstance();
    a->putCenter(c);
    a->putRadius(r);
    a->putStartAngle(a0);
    a->putEndAngle(a1);
    return KvSmartPtr<KvDbEntity>(a.get());
  };
  const struct {
    const char* name;
    KvDbEntityArray block;
    double tolerance;
  } cases[] = {
      {"line near", {lineOf(pt(0, 0), pt(10, 0))}, 1e-8},
      {"line far", {lineOf(pt(2e6, 0), pt(2e6 + 10, 0))}, 1e-5},
      {"line across", {lineOf(pt(-2e6, 0), pt(2e6, 0))}, 1e-8},
      {"arc centred far", {arcOf(pt(0, 3e6), 5.0, 0.0, kPi)}, 1e-5},
      // Centred on the origin, but its ends lie far out on one side.
      {"arc reaching far", {arcOf(pt(0, 0), 3e6, 0.0, kPi / 2)}, 1e-5},
      {"full circle about the origin, its start far out",
       {arcOf(pt(0, 0), 3e6, 0.0, 2 * kPi)},
       1e-5},
      {"small arc about the origin", {arcOf(pt(0, 0), 5.0, 0.0, kPi)}, 1e-8},
      {"no line or arc", {}, 1e-8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbEntityArray block = c.block;
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    KvDimBreaker breaker(0.5);
    breaker.setUp(block, KvGeMatrix3d());
    breaker.applyBreaks(*data);
    EXPECT_EQ(breaker.tolerance, c.tolerance);
    // Without references every entity comes through whole.
    EXPECT_EQ(breaker.result.size(), c.block.size());
  }
}

}  // namespace kvdimbreakertest
