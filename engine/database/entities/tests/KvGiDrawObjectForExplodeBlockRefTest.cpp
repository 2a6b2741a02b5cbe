#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbArc.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEllipse.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvGiDrawObjectForExplode.h"

namespace kvgidrawobjectforexplodeblockreftest {

namespace {

using P = KvGePoint3d;

void expectAt(const P& a, const P& b) { EXPECT_LT(a.distanceTo(b), 1e-9) << a.x << " " << a.y; }

class BlockRefExplode : public KvDbDimStyleTest {
 protected:
  KvDbObjectId addToModel(KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  KvDbObjectId addBlock(const KvChar* name) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  static KvDbObjectId addTo(KvDbObjectId block, KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  KvDbObjectId addLayer(const KvChar* name, int16_t color) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    KvCmColor c;
    c.setIndexColor(color);
    layer->putColor(c);
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  KvDbObjectId layerZero() {
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get())
        ->fetchRecordId(KvString(u"0"));
  }
  KvSmartPtr<KvDbBlockReference> reference(KvDbObjectId block, double sx, double sy, double sz) {
    const auto ref = KvDbBlockReference::createInstance();
    addToModel(ref.get());
    ref->putBlockRecordId(block);
    ref->putScaleFactors(sx, sy, sz);
    return ref;
  }
  // A spatial filter on the reference (open for write): the rectangle of the two corners in
  // the reference's world while it stands where it stands now.
  static void clip(KvDbBlockReference& ref, const KvGePoint2d& low, const KvGePoint2d& high,
                   bool inverted = false) {
    const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
    filter->putDefinition(KvArray<KvGePoint2d>{low, high}, KvGeVector3d(0, 0, 1),
                          KvGePoint3d::kOrigin, nullptr, nullptr, true);
    filter->putTransforms(ref.insertTransform().inverted(), KvGeMatrix3d());
    ref.ensureExtensionDictionary();
    const auto extensions =
        KvDbDictionary::cast(ref.extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const auto filters = KvDbDictionary::createInstance();
    extensions->store(KvString(u"ACAD_FILTER"), filters.get());
    filters->store(KvString(u"SPATIAL"), filter.get());
    filter->putInverted(inverted);
  }
  static std::vector<KvDbEntityPtr> explode(const KvDbBlockReference& ref,
                                            KvResult expected = eOk) {
    KvArray<KvDbObjectPtr> pieces;
    EXPECT_EQ(ref.explodeEntity(pieces), expected);
    std::vector<KvDbEntityPtr> entities;
    for (int32_t i = 0; i < pieces.length(); ++i)
      entities.push_back(KvDbEntity::cast(pieces[i].get()));
    return entities;
  }
};

// The reference lends what its block's entities leave to it: layer "0" and by-block colour.
TEST_F(BlockRefExplode, AByBlockLineOnLayerZeroTakesTheReferencesLayerAndColour) {
  const KvDbObjectId a = addLayer(u"A", 3);
  const KvDbObjectId b = addLayer(u"B", 4);
  const KvDbObjectId block = addBlock(u"PARTS");
  KvCmColor byBlock;
  byBlock.setIndexColor(0);
  const auto onZero = KvDbLine::createInstance();
  onZero->putStartPoint(P(0, 0, 0));
  onZero->putEndPoint(P(1, 0, 0));
  addTo(block, onZero.get());
  onZero->putLayerId(layerZero());
  onZero->setColorValue(byBlock);
  const auto onB = KvDbLine::createInstance();
  onB->putStartPoint(P(0, 1, 0));
  onB->putEndPoint(P(1, 1, 0));
  addTo(block, onB.get());
  onB->putLayerId(b);
  onZero->downgradeToRead();
  onB->downgradeToRead();

  const auto ref = reference(block, 1, 1, 1);
  ref->putLayerId(a);
  KvCmColor red;
  red.setIndexColor(1);
  ref->setColorValue(red);
  ref->putPosition(P(10, 0, 0));
  const std::vector<KvDbEntityPtr> pieces = explode(*ref);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0]->layerObjectId(), a);
  EXPECT_EQ(pieces[0]->fetchColorIndex(), 1);
  expectAt(KvDbLine::cast(pieces[0].get())->fetchStartPoint(), P(10, 0, 0));
  EXPECT_EQ(pieces[1]->layerObjectId(), b) << "an entity on its own layer keeps it";
  EXPECT_EQ(pieces[1]->fetchColorIndex(), 256);
}

// A by-block colour of a reference that is itself by layer stays by layer where the entity comes
// to lie on the reference's layer, and takes that layer's colour where the entity keeps a layer
// of its own.
TEST_F(BlockRefExplode, AByLayerReferenceLendsItsLayersColourOnlyToEntitiesOnOtherLayers) {
  const KvDbObjectId a = addLayer(u"A", 3);
  const KvDbObjectId b = addLayer(u"B", 4);
  const KvDbObjectId block = addBlock(u"BYLAYER_PARTS");
  KvCmColor byBlock;
  byBlock.setIndexColor(0);
  const struct {
    const char* name;
    KvDbObjectId layer;
    KvDbObjectId expectedLayer;
    int16_t expectedColor;
  } kCases[] = {{"on layer 0", layerZero(), a, 256}, {"on layer B", b, b, 3}};
  for (const auto& c : kCases) {
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(P(1, 0, 0));
    addTo(block, line.get());
    line->putLayerId(c.layer);
    line->setColorValue(byBlock);
    line->downgradeToRead();
  }
  const auto ref = reference(block, 1, 1, 1);
  ref->putLayerId(a);
  KvCmColor byLayer;
  byLayer.setIndexColor(256);
  ref->setColorValue(byLayer);
  const std::vector<KvDbEntityPtr> pieces = explode(*ref);
  ASSERT_EQ(pieces.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_EQ(pieces[i]->layerObjectId(), kCases[i].expectedLayer);
    EXPECT_EQ(pieces[i]->fetchColorIndex(), kCases[i].expectedColor);
  }
}

// A clipped reference keeps what lies inside its boundary, wherever it stands now: entities
// wholly inside are copied whole, those wholly outside are gone, those crossing come out cut (a
// line as the line's inside part, a circle as an arc of it, a nested reference as its cut
// entities). An inverted boundary keeps the outside instead.
TEST_F(BlockRefExplode, AClippedReferenceKeepsWhatLiesInsideItsBoundary) {
  const KvDbObjectId inner = addBlock(u"INNER");
  const auto innerLine = KvDbLine::createInstance();
  innerLine->putEndPoint(P(4, 0, 0));
  addTo(inner, innerLine.get());
  innerLine->downgradeToRead();

  const KvDbObjectId block = addBlock(u"CLIPPED");
  const auto add = [&](KvDbEntity* e) {
    addTo(block, e);
    e->downgradeToRead();
  };
  const auto inside = KvDbLine::createInstance();  // from (1,1) to (2,1)
  inside->putStartPoint(P(1, 1, 0));
  inside->putEndPoint(P(2, 1, 0));
  add(inside.get());
  const auto outside = KvDbLine::createInstance();  // from (20,1) to (21,1)
  outside->putStartPoint(P(20, 1, 0));
  outside->putEndPoint(P(21, 1, 0));
  add(outside.get());
  const auto crossing = KvDbLine::createInstance();  // from (8,5) to (12,5): x = 10 cuts it
  crossing->putStartPoint(P(8, 5, 0));
  crossing->putEndPoint(P(12, 5, 0));
  add(crossing.get());
  const auto ring = KvDbCircle::createInstance();  // about (5,5) radius 1: inside
  ring->putCenter(P(5, 5, 0));
  ring->putRadius(1);
  add(ring.get());
  const auto cut = KvDbCircle::createInstance();  // about (10,8) radius 1: its left half inside
  cut->putCenter(P(10, 8, 0));
  cut->putRadius(1);
  add(cut.get());
  const auto nested = KvDbBlockReference::createInstance();  // its line from (8,2) to (12,2)
  nested->putBlockRecordId(inner);
  nested->putPosition(P(8, 2, 0));
  add(nested.get());

  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "inverted" : "plain");
    // Clipped by [0,10] x [0,10] when it stood at the origin; it stands at (100, 0) now.
    const auto ref = reference(block, 1, 1, 1);
    clip(*ref, KvGePoint2d(0, 0), KvGePoint2d(10, 10), inverted);
    ref->putPosition(P(100, 0, 0));

    const std::vector<KvDbEntityPtr> pieces = explode(*ref);
    std::vector<std::pair<P, P>> lines;
    std::vector<KvSmartPtr<KvDbCircle>> circles;
    std::vector<KvSmartPtr<KvDbArc>> arcs;
    for (const KvDbEntityPtr& piece : pieces) {
      if (const auto line = KvDbLine::query(piece.get())) {
        P a = line->fetchStartPoint(), b = line->fetchEndPoint();
        if (b.x < a.x) std::swap(a, b);
        lines.emplace_back(a, b);
      } else if (const auto circle = KvDbCircle::query(piece.get())) {
        circles.push_back(circle);
      } else if (const auto arc = KvDbArc::query(piece.get())) {
        arcs.push_back(arc);
      } else {
        ADD_FAILURE() << "unexpected " << piece->dynamicClass()->className().toAnsi();
      }
    }
    std::sort(lines.begin(), lines.end(),
              [](const auto& l, const auto& r) { return l.first.y < r.first.y; });
    // Lines along y = 1, 2 and 5; the inside part of each.
    const std::vector<std::pair<P, P>> expected =
        inverted ? std::vector<std::pair<P, P>>{{P(120, 1, 0), P(121, 1, 0)},
                                                {P(110, 2, 0), P(112, 2, 0)},
                                                {P(110, 5, 0), P(112, 5, 0)}}
                 : std::vector<std::pair<P, P>>{{P(101, 1, 0), P(102, 1, 0)},
                                                {P(108, 2, 0), P(110, 2, 0)},
                                                {P(108, 5, 0), P(110, 5, 0)}};
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      expectAt(lines[i].first, expected[i].first);
      expectAt(lines[i].second, expected[i].second);
    }
    ASSERT_EQ(circles.size(), inverted ? 0u : 1u);
    if (!inverted) {
      expectAt(circles[0]->fetchCenter(), P(105, 5, 0));
      EXPECT_NEAR(circles[0]->fetchRadius(), 1.0, 1e-12);
    }
    ASSERT_EQ(arcs.size(), 1u);
    expectAt(arcs[0]->fetchCenter(), P(110, 8, 0));
    EXPECT_NEAR(arcs[0]->fetchRadius(), 1.0, 1e-12);
    const double half = std::numbers::pi / 2;
    EXPECT_NEAR(arcs[0]->fetchStartAngle(), inverted ? 3 * half : half, 1e-9);
    EXPECT_NEAR(arcs[0]->fetchEndAngle(), inverted ? half : 3 * half, 1e-9);
  }
}

// A clipped reference inside a clipped reference: what both boundaries leave, each boundary
// where its own reference stands.
TEST_F(BlockRefExplode, ANestedClippedReferenceIsCutByBothBoundaries) {
  const KvDbObjectId inner = addBlock(u"RULER");
  const auto line = KvDbLine::createInstance();  // from (0,0) to (10,0)
  line->putEndPoint(P(10, 0, 0));
  addTo(inner, line.get());
  line->downgradeToRead();
  const KvDbObjectId outer = addBlock(u"FRAME");
  // Two rulers clipped to x in [2, 8] of their own: one well inside the outer boundary, one
  // reaching past its right edge.
  for (const P& at : {P(0, 5, 0), P(5, 7, 0)}) {
    const auto nested = KvDbBlockReference::createInstance();
    nested->putBlockRecordId(inner);
    nested->putPosition(at);
    addTo(outer, nested.get());
    clip(*nested, KvGePoint2d(at.x + 2, at.y - 1), KvGePoint2d(at.x + 8, at.y + 1));
    nested->downgradeToRead();
  }
  const auto ref = reference(outer, 1, 1, 1);
  clip(*ref, KvGePoint2d(0, 0), KvGePoint2d(10, 10));
  ref->putPosition(P(100, 0, 0));
  std::vector<std::pair<P, P>> lines;
  for (const KvDbEntityPtr& piece : explode(*ref)) {
    const auto l = KvDbLine::query(piece.get());
    ASSERT_TRUE(l) << piece->dynamicClass()->className().toAnsi();
    P a = l->fetchStartPoint(), b = l->fetchEndPoint();
    if (b.x < a.x) std::swap(a, b);
    lines.emplace_back(a, b);
  }
  std::sort(lines.begin(), lines.end(),
            [](const auto& l, const auto& r) { return l.first.y < r.first.y; });
  ASSERT_EQ(lines.size(), 2u);
  expectAt(lines[0].first, P(102, 5, 0));
  expectAt(lines[0].second, P(108, 5, 0));
  expectAt(lines[1].first, P(107, 7, 0));
  expectAt(lines[1].second, P(110, 7, 0));
}

// A clipped reference nested wholly inside the outer boundary still has its own boundary: a
// whole copy of it would come out unclipped.
TEST_F(BlockRefExplode, ANestedClippedReferenceWhollyInsideKeepsItsOwnCut) {
  const KvDbObjectId inner = addBlock(u"RULER");
  const auto line = KvDbLine::createInstance();  // from (0,0) to (10,0)
  line->putEndPoint(P(10, 0, 0));
  addTo(inner, line.get());
  line->downgradeToRead();
  const KvDbObjectId outer = addBlock(u"FRAME");
  const auto nested = KvDbBlockReference::createInstance();
  nested->putBlockRecordId(inner);
  nested->putPosition(P(0, 5, 0));
  addTo(outer, nested.get());
  clip(*nested, KvGePoint2d(2, 4), KvGePoint2d(8, 6));
  nested->downgradeToRead();
  const auto ref = reference(outer, 1, 1, 1);
  clip(*ref, KvGePoint2d(-5, -5), KvGePoint2d(20, 20));
  const std::vector<KvDbEntityPtr> pieces = explode(*ref);
  ASSERT_EQ(pieces.size(), 1u);
  const auto l = KvDbLine::query(pieces[0].get());
  ASSERT_TRUE(l) << pieces[0]->dynamicClass()->className().toAnsi();
  P a = l->fetchStartPoint(), b = l->fetchEndPoint();
  if (b.x < a.x) std::swap(a, b);
  expectAt(a, P(2, 5, 0));
  expectAt(b, P(8, 5, 0));
}

// A stretched bulged polyline cannot be copied: its pieces are placed one by one, the arc as the
// curve the stretch makes of it.
TEST_F(BlockRefExplode, AStretchedBulgedPolylineComesOutAsItsPlacedLineAndCurve) {
  const KvDbObjectId block = addBlock(u"BULGE");
  const auto lw = KvDbPolyline::createInstance();
  lw->insertVertex(0, KvGePoint2d(0, 0), 0.0);
  lw->insertVertex(1, KvGePoint2d(2, 0), 1.0);
  lw->insertVertex(2, KvGePoint2d(4, 0), 0.0);
  addTo(block, lw.get());
  lw->downgradeToRead();
  const auto ref = reference(block, 2, 1, 1);
  const std::vector<KvDbEntityPtr> pieces = explode(*ref);
  ASSERT_GE(pieces.size(), 2u);
  const auto line = KvDbLine::cast(pieces[0].get());
  ASSERT_TRUE(line);
  expectAt(line->fetchStartPoint(), P(0, 0, 0));
  expectAt(line->fetchEndPoint(), P(4, 0, 0));
  // The half circle of radius 1 about (3, 0), below the chord (bulge 1 turns counter-clockwise
  // from (2, 0) to (4, 0)), stretched twice along x: x = 6 + 2 cos t, y = sin t.
  std::vector<P> points;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const auto curve = KvDbCurve::cast(pieces[i].get());
    ASSERT_TRUE(curve) << pieces[i]->dynamicClass()->className().toAnsi();
    double s = 0, e = 0;
    ASSERT_EQ(curve->paramOfStart(s), eOk);
    ASSERT_EQ(curve->paramOfEnd(e), eOk);
    for (int32_t k = 0; k <= 16; ++k) {
      P q;
      ASSERT_EQ(curve->pointFromParam(s + (e - s) * k / 16.0, q), eOk);
      points.push_back(q);
    }
  }
  bool start = false, end = false;
  for (const P& q : points) {
    const double u = (q.x - 6) / 2, v = q.y;
    EXPECT_NEAR(u * u + v * v, 1.0, 1e-6) << q.x << " " << q.y;
    EXPECT_LE(q.y, 1e-9);
    start = start || q.distanceTo(P(4, 0, 0)) < 1e-9;
    end = end || q.distanceTo(P(8, 0, 0)) < 1e-9;
  }
  EXPECT_TRUE(start && end);
}

// Entities that own others (a 2D polyline its vertices) come out whole, placed.
TEST_F(BlockRefExplode, AnOldStylePolylineComesOutWithItsVertices) {
  const KvDbObjectId block = addBlock(u"OLDPOLY");
  const auto polyline = KvDb2dPolyline::createInstance();
  addTo(block, polyline.get());
  for (const P& p : {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)}) {
    const auto vertex = KvDb2dVertex::createInstance();
    vertex->putPosition(p);
    polyline->appendVertex(vertex.get());
  }
  polyline->downgradeToRead();
  const auto ref = reference(block, 3, 3, 3);
  ref->putPosition(P(10, 0, 0));
  const std::vector<KvDbEntityPtr> pieces = explode(*ref);
  ASSERT_EQ(pieces.size(), 1u);
  const auto placed = KvSmartPtr<KvDb2dPolyline>::queryFrom(pieces[0].get());
  ASSERT_TRUE(placed);
  std::vector<P> points;
  for (KvDbObjectIteratorPtr it = placed->vertexIterator(); !it->done(); it->step())
    points.push_back(KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity().get())->fetchPosition());
  ASSERT_EQ(points.size(), 3u);
  expectAt(points[0], P(10, 0, 0));
  expectAt(points[1], P(13, 0, 0));
  expectAt(points[2], P(13, 3, 0));
}

// An absolute height code follows the height the placement gives the MText.
TEST_F(BlockRefExplode, MTextHeightCodesBecomeRelativeUnderAScale) {
  const KvDbObjectId block = addBlock(u"NOTE");
  const auto mtext = KvDbMText::createInstance();
  mtext->putTextHeight(2.5);
  mtext->putContents(KvString(u"{\\H2.5;Big} \\\\H3; {\\H2x;Twice}"));
  addTo(block, mtext.get());
  mtext->downgradeToRead();
  const struct {
    double scale;
    const char16_t* contents;
  } cases[] = {
      {2.0, u"{\\H1.00000x;Big} \\\\H3; {\\H2x;Twice}"},
      {1.0, u"{\\H2.5;Big} \\\\H3; {\\H2x;Twice}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const std::vector<KvDbEntityPtr> pieces = explode(*reference(block, c.scale, c.scale, c.scale));
    ASSERT_EQ(pieces.size(), 1u);
    const auto placed = KvDbMText::cast(pieces[0].get());
    ASSERT_TRUE(placed);
    EXPECT_NEAR(placed->fetchTextHeight(), 2.5 * c.scale, 1e-12);
    EXPECT_EQ(placed->fetchContents(), KvString(c.contents));
  }
}

// A placed dimension measures the placed distance; DIMSCALE grows and DIMLFAC shrinks by the
// scale, so its text and arrowheads stay as they were.
TEST_F(BlockRefExplode, ADimensionKeepsItsTextUnderAScale) {
  const KvDbObjectId block = addBlock(u"DIMS");
  const auto dimension = KvDbAlignedDimension::createInstance();
  dimension->putXLine1Point(P(0, 0, 0));
  dimension->putXLine2Point(P(4, 0, 0));
  dimension->putDimLinePoint(P(2, 1, 0));
  addTo(block, dimension.get());
  dimension->putDimscale(1.5);
  dimension->putDimlfac(1.0);
  dimension->putDimtxt(0.3);
  dimension->downgradeToRead();
  ASSERT_NEAR(dimension->fetchDimscale(), 1.5, 1e-12);
  // At scale 1 the copy's own overrides are all it has.
  const struct {
    double scale, dimscale, dimlfac;
  } cases[] = {{2.0, 3.0, 0.5}, {0.5, 0.75, 2.0}, {1.0, 1.5, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const std::vector<KvDbEntityPtr> pieces = explode(*reference(block, c.scale, c.scale, c.scale));
    ASSERT_EQ(pieces.size(), 1u);
    const auto placed = KvSmartPtr<KvDbAlignedDimension>::queryFrom(pieces[0].get());
    ASSERT_TRUE(placed);
    // Read as the drawing that takes the piece reads it, through its style.
    addToModel(placed.get());
    expectAt(placed->fetchXLine2Point(), P(4 * c.scale, 0, 0));
    EXPECT_NEAR(placed->fetchDimscale(), c.dimscale, 1e-12);
    EXPECT_NEAR(placed->fetchDimlfac(), c.dimlfac, 1e-12);
    EXPECT_NEAR(placed->fetchDimtxt(), 0.3, 1e-12);
  }
}

// A dimension explodes as its block does, placed, without its definition points; what its
// block leaves to it takes the dimension's own colour.
// A dimension whose text style has a fixed height could not follow its scale: the placed copy
// takes the height as DIMTXT and a style of the same font whose height varies, made once and
// found again; the fixed style stays as it was.
TEST_F(BlockRefExplode, ADimensionInAFixedHeightStyleTakesTheHeightAsDimtxt) {
  const auto fixed = KvDbTextStyleTableRecord::createInstance();
  fixed->putName(KvString(u"FIXED"));
  fixed->putFileName(KvString(u"romans"));
  fixed->putTextSize(0.5);
  const KvDbObjectId fixedId =
      KvDbSymbolTable::cast(database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(fixed.get());
  fixed->downgradeToRead();
  const KvDbObjectId block = addBlock(u"FIXEDDIM");
  const auto dimension = KvDbAlignedDimension::createInstance();
  dimension->putXLine1Point(P(0, 0, 0));
  dimension->putXLine2Point(P(4, 0, 0));
  dimension->putDimLinePoint(P(2, 1, 0));
  addTo(block, dimension.get());
  dimension->putDimtxsty(fixedId);
  dimension->downgradeToRead();

  KvDbObjectId variable;
  for (const double scale : {2.0, 3.0}) {
    SCOPED_TRACE(scale);
    const std::vector<KvDbEntityPtr> pieces = explode(*reference(block, scale, scale, scale));
    ASSERT_EQ(pieces.size(), 1u);
    const auto placed = KvSmartPtr<KvDbAlignedDimension>::queryFrom(pieces[0].get());
    ASSERT_TRUE(placed);
    addToModel(placed.get());
    EXPECT_NEAR(placed->fetchDimtxt(), 0.5, 1e-12);
    EXPECT_NEAR(placed->fetchDimscale(), scale, 1e-12);
    const KvDbObjectId style = placed->fetchDimtxsty();
    ASSERT_NE(style, fixedId);
    if (variable.isNull()) variable = style;
    EXPECT_EQ(style, variable) << "the style made by the first explode is found again";
    const auto record = KvDbTextStyleTableRecord::query(style.openOrThrow().get());
    EXPECT_EQ(record->fetchTextSize(), 0.0);
    EXPECT_EQ(record->fetchFileName(), KvString(u"romans"));
  }
  EXPECT_EQ(KvDbTextStyleTableRecord::query(fixedId.openOrThrow().get())->fetchTextSize(), 0.5);
}

TEST_F(BlockRefExplode, ADimensionExplodesWithoutItsDefinitionPoints) {
  const KvDbObjectId block = addBlock(u"*D");
  KvCmColor byBlock;
  byBlock.setIndexColor(0);
  const auto line = KvDbLine::createInstance();
  line->putStartPoint(P(0, 0, 0));
  line->putEndPoint(P(5, 0, 0));
  addTo(block, line.get());
  line->setColorValue(byBlock);
  line->downgradeToRead();
  const auto point = KvDbPoint::createInstance();
  point->putPosition(P(5, 0, 0));
  addTo(block, point.get());
  point->downgradeToRead();
  const auto dimension = KvDbRotatedDimension::createInstance();
  dimension->putDimBlockId(block, true);
  addToModel(dimension.get());
  dimension->putBlockInsertionPoint(P(3, 4, 0));
  KvCmColor blue;
  blue.setIndexColor(5);
  dimension->setColorValue(blue);
  dimension->downgradeToRead();
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(dimension->explodeEntity(pieces), eOk);
  ASSERT_EQ(pieces.length(), 1);
  const auto placed = KvSmartPtr<KvDbLine>::queryFrom(pieces[0].get());
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->fetchColorIndex(), 5);
  expectAt(placed->fetchStartPoint(), P(3, 4, 0));
  expectAt(placed->fetchEndPoint(), P(8, 4, 0));
}

// Attributes follow the reference's entities as text, hidden by ATTMODE; definitions stay out.
TEST_F(BlockRefExplode, AttributesBecomeTextHiddenByAttmode) {
  const KvDbObjectId block = addBlock(u"TAGGED");
  const auto line = KvDbLine::createInstance();
  line->putEndPoint(P(1, 0, 0));
  addTo(block, line.get());
  line->downgradeToRead();
  const auto definition = KvDbAttributeDefinition::createInstance();
  definition->putTag(KvString(u"NAME"));
  definition->putTextString(KvString(u"default"));
  addTo(block, definition.get());
  definition->downgradeToRead();
  const auto ref = reference(block, 1, 1, 1);
  for (const bool invisible : {false, true}) {
    const auto attribute = KvDbAttribute::createInstance();
    attribute->putTag(KvString(invisible ? u"HIDDEN" : u"SHOWN"));
    attribute->putTextString(KvString(invisible ? u"secret" : u"plain"));
    attribute->putPosition(P(0, invisible ? 2 : 1, 0));
    attribute->putHeight(0.5);
    attribute->putInvisible(invisible);
    ref->appendAttribute(attribute.get());
  }
  ref->downgradeToRead();
  const struct {
    int16_t mode;
    int32_t shown, hidden;
  } cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    database->assignATTMODE(c.mode);
    const std::vector<KvDbEntityPtr> pieces = explode(*ref);
    ASSERT_EQ(pieces.size(), 3u) << "the line and two texts; no definition";
    EXPECT_TRUE(KvDbLine::cast(pieces[0].get()));
    const auto shown = KvDbText::cast(pieces[1].get());
    const auto hidden = KvDbText::cast(pieces[2].get());
    ASSERT_TRUE(shown && hidden);
    EXPECT_FALSE(KvSmartPtr<KvDbAttribute>::queryFrom(shown.get())) << "plain TEXT";
    EXPECT_EQ(shown->fetchTextString(), KvString(u"plain"));
    EXPECT_EQ(hidden->fetchTextString(), KvString(u"secret"));
    expectAt(hidden->fetchPosition(), P(0, 2, 0));
    EXPECT_NEAR(hidden->fetchHeight(), 0.5, 1e-12);
    EXPECT_EQ(shown->fetchVisibility(), c.shown);
    EXPECT_EQ(hidden->fetchVisibility(), c.hidden);
  }
}

TEST_F(BlockRefExplode, AnEmptyBlockWithoutAttributesCannotBeExploded) {
  const auto ref = reference(addBlock(u"EMPTY"), 1, 1, 1);
  EXPECT_TRUE(explode(*ref, eCannotExplodeEntity).empty());
}

}  // namespace

}  // namespace kvgidrawobjectforexplodeblockreftest
