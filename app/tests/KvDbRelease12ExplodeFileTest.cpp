// Entities Release 12 has no kind for, saved to Release 12 DWG and DXF: each comes back as its
// Release 12 explode, compared point by point with the source entity's own geometry; the drawing
// keeps its entities after the save, and the DXF passes the independent reader's audit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDictionary.h"
#include "KvDbEllipse.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvDbMline.h"
#include "KvDbMlineStyle.h"
#include "KvDbMlineStyleImpl.h"
#include "KvDbPolyline.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSpline.h"
#include "KvDbText.h"
#include "KvDbXline.h"

namespace kvdbrelease12explodefiletest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

bool near(const P& a, const P& b, double tolerance = 1e-9) { return a.distanceTo(b) < tolerance; }

std::vector<P> verticesOf(const KvDb2dPolyline& polyline) {
  std::vector<P> points;
  for (KvDbObjectIteratorPtr it = polyline.vertexIterator(); !it->done(); it->step())
    points.push_back(KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity().get())->fetchPosition());
  return points;
}

// What a source entity must become: checked against the loaded drawing's entities of its kind.
struct Drawn {
  std::vector<KvSmartPtr<KvDb2dPolyline>> polylines;
  std::vector<KvSmartPtr<KvDbLine>> lines;
  std::vector<KvSmartPtr<KvDbBlockReference>> inserts;
  size_t others = 0;
};

Drawn drawnIn(KvDbDatabase* drawing) {
  Drawn drawn;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (id.objectErased()) return;
    const KvDbObjectPtr object = id.openOrThrow();
    if (const auto p = KvSmartPtr<KvDb2dPolyline>::queryFrom(object.get()))
      drawn.polylines.push_back(p);
    else if (const auto l = KvSmartPtr<KvDbLine>::queryFrom(object.get()))
      drawn.lines.push_back(l);
    else if (const auto r = KvSmartPtr<KvDbBlockReference>::queryFrom(object.get()))
      drawn.inserts.push_back(r);
    else
      ++drawn.others;
  });
  return drawn;
}

class Release12ExplodeFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    // The files are read back as they hold their polylines, not as lightweight ones.
    host.assignPLINETYPE(0);
  }
  KvDbObjectId add(KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }

  // A full ellipse, a quarter of one, a spline, an XLINE and a RAY, a multiline with a joint and
  // a round start cap, and a bulged lightweight polyline.
  void buildDrawing() {
    const KvSmartPtr<KvDbEllipse> full = KvDbEllipse::createInstance();
    full->putEllipse(P(10, 5, 0), V(0, 0, 1), V(4, 0, 0), 0.5, 0, 2 * kPi);
    fullEllipse = add(full.get());
    const KvSmartPtr<KvDbEllipse> quarter = KvDbEllipse::createInstance();
    quarter->putEllipse(P(-10, 0, 0), V(0, 0, 1), V(0, 3, 0), 0.5, 0, kPi / 2);
    quarterEllipse = add(quarter.get());

    KvArray<KvGePoint3d> controls;
    for (const P& p : {P(0, 20, 0), P(1, 22, 0), P(3, 22, 0), P(4, 20, 0), P(6, 21, 0)})
      controls.pushBack(p);
    KvArray<double> knots;
    for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0, 2.0})
      knots.append(k);
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    spline->setNurbsData(3, false, false, false, controls, knots, KvArray<double>(), 1e-10, 1e-9);
    this->spline = add(spline.get());
    // Out of every plane: a 3D polyline, whose vertices must come along with it.
    KvArray<KvGePoint3d> twisted;
    for (const P& p : {P(0, 30, 0), P(1, 32, 1), P(3, 32, -1), P(4, 30, 2), P(6, 31, 0)})
      twisted.pushBack(p);
    const KvSmartPtr<KvDbSpline> space = KvDbSpline::createInstance();
    space->setNurbsData(3, false, false, false, twisted, knots, KvArray<double>(), 1e-10, 1e-9);
    spaceSpline = add(space.get());

    const KvSmartPtr<KvDbXline> xline = KvDbXline::createInstance();
    xline->putBasePoint(P(1, 2, 0));
    xline->putDirection(V(1, 1, 0));
    add(xline.get());
    const KvSmartPtr<KvDbRay> ray = KvDbRay::createInstance();
    ray->putBasePoint(P(5, 6, 0));
    ray->putDirection(V(0, 1, 0));
    add(ray.get());

    {
      const auto styles = KvDbDictionary::castByBuiltinClass(
          database->mlineStyleDictionaryId(false).openOrThrow().get());
      const auto style = KvDbMlineStyle::query(
          styles->idFor(KvString(u"Standard")).openOrThrow(KvDb::openForWriting).get());
      style->putFlags(KvDbMlineStyleImpl::kShowJoints | KvDbMlineStyleImpl::kStartRoundCap);
    }
    const KvDbMlinePtr mline = KvDbMline::createInstance();
    for (const P& p : {P(30, 0, 0), P(40, 0, 0), P(40, 10, 0)})
      mline->appendVertex(p);
    mline->putJustification(KvDbMline::kZero);
    add(mline.get());
    mline->putStyle(database->fetchCMLSTYLE());

    const KvSmartPtr<KvDbPolyline> lw = KvDbPolyline::createInstance();
    lw->insertVertex(0, KvGePoint2d(50, 0), -1.0);
    lw->insertVertex(1, KvGePoint2d(52, 0), 0.0);
    lw->insertVertex(2, KvGePoint2d(52, 3), 0.0);
    add(lw.get());
  }

  // The loaded drawing holds every source entity's Release 12 form.
  void checkLoaded(KvDbDatabase* loaded) {
    const Drawn drawn = drawnIn(loaded);
    EXPECT_EQ(drawn.others, 1u) << "the 3D polyline";

    // Polylines: the full ellipse (closed, 32), the quarter (9), the spline (33), the
    // lightweight polyline (3, its bulge kept).
    ASSERT_EQ(drawn.polylines.size(), 4u);
    const auto ellipse = KvDbEllipse::cast(fullEllipse.openOrThrow().get());
    const auto quarter = KvDbEllipse::cast(quarterEllipse.openOrThrow().get());
    const auto curve = KvDbSpline::cast(spline.openOrThrow().get());
    struct Expected {
      const KvDbCurve* source;
      double start, end;
      size_t count;
      bool closed;
    };
    double splineStart = 0, splineEnd = 0;
    curve->paramOfStart(splineStart);
    curve->paramOfEnd(splineEnd);
    const Expected expected[] = {{ellipse.get(), 0, 2 * kPi, 32, true},
                                 {quarter.get(), 0, kPi / 2, 9, false},
                                 {curve.get(), splineStart, splineEnd, 33, false}};
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const std::vector<P> points = verticesOf(*drawn.polylines[i]);
      bool closed = false;
      drawn.polylines[i]->curveIsClosed(closed);
      EXPECT_EQ(closed, expected[i].closed);
      ASSERT_EQ(points.size(), expected[i].count);
      // Evenly along the parameter: a closed polyline leaves out its repeated first point.
      const size_t steps = expected[i].closed ? points.size() : points.size() - 1;
      for (size_t k = 0; k < points.size(); ++k) {
        P on;
        expected[i].source->pointFromParam(
            expected[i].start + (expected[i].end - expected[i].start) * double(k) / double(steps),
            on);
        EXPECT_TRUE(near(points[k], on)) << k;
      }
    }
    const std::vector<P> lwPoints = verticesOf(*drawn.polylines[3]);
    ASSERT_EQ(lwPoints.size(), 3u);
    EXPECT_TRUE(near(lwPoints[0], P(50, 0, 0)) && near(lwPoints[2], P(52, 3, 0)));
    KvDbObjectIteratorPtr first = drawn.polylines[3]->vertexIterator();
    EXPECT_NEAR(KvSmartPtr<KvDb2dVertex>::queryFrom(first->entity().get())->fetchBulge(), -1.0,
                1e-12);

    // The spline out of every plane: a 3D polyline of 33 vertices on the curve.
    const std::vector<KvDbObjectId> spatial = modelSpaceEntitiesOf<KvDb3dPolyline>(loaded);
    ASSERT_EQ(spatial.size(), 1u);
    {
      const auto polyline = KvSmartPtr<KvDb3dPolyline>::queryFrom(spatial[0].openOrThrow().get());
      const auto source = KvDbSpline::cast(spaceSpline.openOrThrow().get());
      std::vector<P> points;
      for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step())
        points.push_back(
            KvSmartPtr<KvDb3dPolylineVertex>::queryFrom(it->entity().get())->fetchPosition());
      ASSERT_EQ(points.size(), 33u);
      double s = 0, e = 0;
      source->paramOfStart(s);
      source->paramOfEnd(e);
      for (size_t k = 0; k < points.size(); ++k) {
        P on;
        source->pointFromParam(s + (e - s) * double(k) / 32.0, on);
        EXPECT_TRUE(near(points[k], on)) << k;
      }
    }

    // XLINE and RAY: lines of no length at their base points.
    ASSERT_EQ(drawn.lines.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const P base = i == 0 ? P(1, 2, 0) : P(5, 6, 0);
      EXPECT_TRUE(near(drawn.lines[i]->fetchStartPoint(), base));
      EXPECT_TRUE(near(drawn.lines[i]->fetchEndPoint(), base));
    }

    // The multiline: an insert of its cap arc, its joint and its element segments.
    ASSERT_EQ(drawn.inserts.size(), 1u);
    const auto block =
        KvDbBlockTableRecord::query(drawn.inserts[0]->blockRecordId().openOrThrow().get());
    std::vector<std::pair<P, P>> lines;
    std::vector<KvSmartPtr<KvDbArc>> arcs;
    for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull();
         e = block->nextEntityId(e)) {
      const KvDbObjectPtr entity = e.openOrThrow();
      if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(entity.get()))
        lines.emplace_back(line->fetchStartPoint(), line->fetchEndPoint());
      else if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(entity.get()))
        arcs.push_back(arc);
      else
        ADD_FAILURE() << entity->dynamicClass()->className().toAnsi();
    }
    const KvGeMatrix3d place = drawn.inserts[0]->insertTransform();
    const std::pair<P, P> segments[] = {{P(39.5, 0.5, 0), P(40.5, -0.5, 0)},
                                        {P(30, 0.5, 0), P(39.5, 0.5, 0)},
                                        {P(39.5, 0.5, 0), P(39.5, 10, 0)},
                                        {P(30, -0.5, 0), P(40.5, -0.5, 0)},
                                        {P(40.5, -0.5, 0), P(40.5, 10, 0)}};
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(near(place * lines[i].first, segments[i].first));
      EXPECT_TRUE(near(place * lines[i].second, segments[i].second));
    }
    ASSERT_EQ(arcs.size(), 1u);
    double s = 0, e = 0;
    arcs[0]->paramOfStart(s);
    arcs[0]->paramOfEnd(e);
    for (int32_t k = 0; k <= 8; ++k) {
      P q;
      arcs[0]->pointFromParam(s + (e - s) * k / 8.0, q);
      q = place * q;
      EXPECT_NEAR(q.distanceTo(P(30, 0, 0)), 0.5, 1e-9);
      EXPECT_LE(q.x, 30 + 1e-9) << "the cap lies behind the start";
    }
  }

  KvDbObjectId fullEllipse, quarterEllipse, spline, spaceSpline;
};

}  // namespace

TEST_F(Release12ExplodeFile, EveryEntityComesBackAsItsRelease12Explode) {
  buildDrawing();
  KvTempFolder temp;
  std::vector<std::string> audited;
  for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
    SCOPED_TRACE(fileType == kFileTypeDwg ? "DWG" : "DXF");
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1009);
    ASSERT_TRUE(stream);
    for (const std::string& warning : host.warnings)
      ADD_FAILURE() << "the save warned: " << warning;
    // The save's replacements are taken back: the drawing still holds its own entities.
    EXPECT_TRUE(KvSmartPtr<KvDbEllipse>::queryFrom(fullEllipse.openOrThrow().get()));
    EXPECT_TRUE(KvSmartPtr<KvDbSpline>::queryFrom(spline.openOrThrow().get()));
    EXPECT_TRUE(KvSmartPtr<KvDbSpline>::queryFrom(spaceSpline.openOrThrow().get()));
    EXPECT_EQ(modelSpaceEntitiesOf<KvDbMline>(database.get()).size(), 1u);
    if (fileType == kFileTypeAsciiDxf) {
      const std::string bytes = contentsOf(stream.get());
      for (const char* kind : {"\nELLIPSE", "\nSPLINE", "\nXLINE", "\nRAY", "\nMLINE"})
        EXPECT_EQ(bytes.find(kind), std::string::npos) << kind;
      audited.push_back(temp.path("explode.dxf"));
      writeWholeFile(audited.back(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    checkLoaded(loaded.get());
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = KvIndependentReader::instance().audit(audited);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

}  // namespace kvdbrelease12explodefiletest

namespace kvdbrelease12explodefiletest {

// A clipped block reference saved to Release 12, which has no spatial filters: the reference
// comes back as the block of what its clip leaves (a crossing line cut, a crossing circle as an
// arc), and the pieces wholly inside keep their geometry in Release 12 kinds (an ellipse as a
// polyline on it, a bulged lightweight polyline with its bulge); a reference whose clip leaves
// nothing comes back as one of an empty block. The first one's attribute comes back as a text of
// its block, and the reference in memory keeps the attribute through both saves. The block made
// in memory gets its begin and end markers from the first save, which takes them back; the
// second save makes them again.
TEST_F(Release12ExplodeFile, AClippedReferenceComesBackAsWhatItsClipLeaves) {
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"CLIPPED"));
  const KvDbObjectId block =
      KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  const auto line = KvDbLine::createInstance();
  line->putStartPoint(P(8, 5, 0));
  line->putEndPoint(P(12, 5, 0));
  record->addEntity(line.get());
  const auto circle = KvDbCircle::createInstance();
  circle->putCenter(P(10, 8, 0));
  circle->putRadius(1);
  record->addEntity(circle.get());
  const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
  ellipse->putEllipse(P(4, 4, 0), V(0, 0, 1), V(2, 0, 0), 0.5, 0, 2 * kPi);
  record->addEntity(ellipse.get());
  const KvSmartPtr<KvDbPolyline> lw = KvDbPolyline::createInstance();
  lw->insertVertex(0, KvGePoint2d(1, 8), -1.0);
  lw->insertVertex(1, KvGePoint2d(3, 8), 0.0);
  record->addEntity(lw.get());
  line->downgradeToRead();
  circle->downgradeToRead();
  ellipse->downgradeToRead();
  lw->downgradeToRead();

  // Clipped by [0,10] x [0,10] when it stood at the origin; it stands at (100, 0) now.
  const auto reference = KvDbBlockReference::createInstance();
  reference->putBlockRecordId(block);
  const KvGeMatrix3d atClipTime = reference->insertTransform();
  reference->putPosition(P(100, 0, 0));
  const KvDbObjectId referenceId = add(reference.get());
  {
    const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::createInstance();
    attribute->putTag(KvString(u"ROOM"));
    attribute->putTextString(KvString(u"101"));
    attribute->putPosition(P(105, 5, 0));
    reference->appendAttribute(attribute.get());
  }
  const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
  filter->putDefinition(KvArray<KvGePoint2d>{{0, 0}, {10, 10}}, V(0, 0, 1), P::kOrigin, nullptr,
                        nullptr, true);
  filter->putTransforms(atClipTime.inverted(), KvGeMatrix3d());
  reference->ensureExtensionDictionary();
  const auto extensions = KvDbDictionary::cast(
      reference->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
  const auto filters = KvDbDictionary::createInstance();
  extensions->store(KvString(u"ACAD_FILTER"), filters.get());
  filters->store(KvString(u"SPATIAL"), filter.get());
  filter->downgradeToRead();
  filters->downgradeToRead();
  extensions->downgradeToRead();
  reference->downgradeToRead();
  // A second reference whose clip lies away from everything it holds.
  const auto hidden = KvDbBlockReference::createInstance();
  hidden->putBlockRecordId(block);
  hidden->putPosition(P(200, 0, 0));
  add(hidden.get());
  {
    const KvDbSpatialFilterPtr away = KvDbSpatialFilter::createInstance();
    away->putDefinition(KvArray<KvGePoint2d>{{250, 50}, {260, 60}}, V(0, 0, 1), P::kOrigin,
                        nullptr, nullptr, true);
    away->putTransforms(hidden->insertTransform().inverted(), KvGeMatrix3d());
    hidden->ensureExtensionDictionary();
    const auto own = KvDbDictionary::cast(
        hidden->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const auto entries = KvDbDictionary::createInstance();
    own->store(KvString(u"ACAD_FILTER"), entries.get());
    entries->store(KvString(u"SPATIAL"), away.get());
  }
  hidden->downgradeToRead();

  KvTempFolder temp;
  std::vector<std::string> audited;
  for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
    SCOPED_TRACE(fileType == kFileTypeDwg ? "DWG" : "DXF");
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1009);
    ASSERT_TRUE(stream);
    for (const std::string& warning : host.warnings)
      ADD_FAILURE() << "the save warned: " << warning;
    {
      // The save gives the drawing back as it was: the reference with its attribute.
      const auto kept = KvSmartPtr<KvDbBlockReference>::queryFrom(referenceId.openOrThrow().get());
      ASSERT_TRUE(kept);
      std::vector<KvString> texts;
      for (KvDbObjectIteratorPtr it = kept->attributeIterator(); !it->done(); it->step())
        texts.push_back(KvDbAttribute::query(it->entity().get())->fetchTextString());
      EXPECT_EQ(texts, std::vector<KvString>{KvString(u"101")});
    }
    if (fileType == kFileTypeAsciiDxf) {
      const std::string bytes = contentsOf(stream.get());
      audited.push_back(temp.path("clipped.dxf"));
      writeWholeFile(audited.back(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    const Drawn drawn = drawnIn(loaded.get());
    ASSERT_EQ(drawn.inserts.size(), 2u);
    const bool firstIsShown = drawn.inserts[0]->fetchPosition().x < 150;
    {
      // What its clip leaves of the second reference: nothing.
      const auto empty = KvDbBlockTableRecord::query(
          drawn.inserts[firstIsShown ? 1 : 0]->blockRecordId().openOrThrow().get());
      EXPECT_TRUE(empty->nextEntityId(KvDbObjectId()).isNull());
    }
    const auto placed = drawn.inserts[firstIsShown ? 0 : 1];
    const KvGeMatrix3d place = placed->insertTransform();
    const auto pieces = KvDbBlockTableRecord::query(placed->blockRecordId().openOrThrow().get());
    ASSERT_NE(pieces->fetchName(), KvString(u"CLIPPED")) << "the clip is gone from the file";
    std::vector<KvSmartPtr<KvDbLine>> lines;
    std::vector<KvSmartPtr<KvDbArc>> arcs;
    std::vector<KvSmartPtr<KvDb2dPolyline>> polylines;
    std::vector<KvSmartPtr<KvDbText>> texts;
    for (KvDbObjectId e = pieces->nextEntityId(KvDbObjectId()); !e.isNull();
         e = pieces->nextEntityId(e)) {
      const KvDbObjectPtr entity = e.openOrThrow();
      if (const auto l = KvSmartPtr<KvDbLine>::queryFrom(entity.get()))
        lines.push_back(l);
      else if (const auto a = KvSmartPtr<KvDbArc>::queryFrom(entity.get()))
        arcs.push_back(a);
      else if (const auto p = KvSmartPtr<KvDb2dPolyline>::queryFrom(entity.get()))
        polylines.push_back(p);
      else if (const auto t = KvSmartPtr<KvDbText>::queryFrom(entity.get()))
        texts.push_back(t);
      else
        ADD_FAILURE() << entity->dynamicClass()->className().toAnsi();
    }
    // The reference's attribute, inside the clip, as a text where it stood.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->fetchTextString(), KvString(u"101"));
    EXPECT_TRUE(near(place * texts[0]->fetchPosition(), P(105, 5, 0)));
    ASSERT_EQ(lines.size(), 1u);
    P a = place * lines[0]->fetchStartPoint(), b = place * lines[0]->fetchEndPoint();
    if (b.x < a.x) std::swap(a, b);
    EXPECT_TRUE(near(a, P(108, 5, 0)) && near(b, P(110, 5, 0)));
    ASSERT_EQ(arcs.size(), 1u);
    for (int32_t k = 0; k <= 8; ++k) {
      double s = 0, e = 0;
      arcs[0]->paramOfStart(s);
      arcs[0]->paramOfEnd(e);
      P q;
      arcs[0]->pointFromParam(s + (e - s) * k / 8.0, q);
      q = place * q;
      EXPECT_NEAR(q.distanceTo(P(110, 8, 0)), 1.0, 1e-9);
      EXPECT_LE(q.x, 110 + 1e-9) << "only the half inside the clip";
    }
    ASSERT_EQ(polylines.size(), 2u);
    // The ellipse: every vertex on it; the lightweight polyline: its two vertices and bulge.
    const bool ellipseFirst = verticesOf(*polylines[0]).size() > 2;
    const std::vector<P> onEllipse = verticesOf(*polylines[ellipseFirst ? 0 : 1]);
    ASSERT_GT(onEllipse.size(), 8u);
    for (const P& p : onEllipse) {
      const P w = place * p;
      EXPECT_NEAR(std::pow((w.x - 104) / 2, 2) + std::pow((w.y - 4) / 1, 2), 1.0, 1e-9);
    }
    const auto& bulged = *polylines[ellipseFirst ? 1 : 0];
    const std::vector<P> ends = verticesOf(bulged);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(near(place * ends[0], P(101, 8, 0)) && near(place * ends[1], P(103, 8, 0)));
    EXPECT_NEAR(
        KvSmartPtr<KvDb2dVertex>::queryFrom(bulged.vertexIterator()->entity().get())->fetchBulge(),
        -1.0, 1e-12);
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = KvIndependentReader::instance().audit(audited);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

}  // namespace kvdbrelease12explodefiletest
