// Block references of a drawing with its fonts, drawn through the base vectorizer and the view
// processor: with a spatial filter what comes out is the block's geometry cut at the filter's
// boundary, kept inside it, or outside it for an inverted filter, wherever the reference stands
// now; its extents take in the attributes that are seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvDbArc.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDictionary.h"
#include "KvDbEllipse.h"
#include "KvDbLine.h"
#include "KvDbSolid.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSpline.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePointInPolygon.h"
#include "KvGiEdgeData.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDbDrawingFixture.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModelToViewProcImpl.h"

namespace kvgiclippedreferencedrawingtest {
namespace {

const char* const kEmptyDrawing =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";

// The x ranges of the pieces drawn along the line y = 50, where the block's line lies once
// placed; the clip frame (at y 49 and 51 and across) is left out.
class Recorder : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    for (int32_t i = 0; i + 1 < count; ++i) {
      const KvGePoint3d& a = points[i];
      const KvGePoint3d& b = points[i + 1];
      if (std::abs(a.y - 50) > 1e-9 || std::abs(b.y - 50) > 1e-9) continue;
      pieces.emplace_back(std::min(a.x, b.x), std::max(a.x, b.x));
    }
  }
  std::vector<std::pair<double, double>> pieces;
};

class ClippedReferenceDrawing : public KvGiDbPipelineFixture {
 protected:
  void SetUp() override {
    KvGiDbPipelineFixture::SetUp();
    if (HasFatalFailure()) return;
    db = read(kEmptyDrawing);
    ASSERT_TRUE(db);
    // A block holding one line from (0,0) to (30,0).
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"PART"));
    block = KvDbBlockTable::query(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(30, 0, 0));
    record->addEntity(line.get());
  }

  // A reference at (100,50) scaled by 2, clipped when it stood at the clip position (same
  // scale) by the rectangle of two corners given in its world at that time.
  KvDbObjectId addClippedReference(const KvGePoint3d& clipPosition,
                                                     const KvGePoint2d& low,
                                                     const KvGePoint2d& high, bool enabled,
                                                     bool inverted) {
    const auto reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(block);
    reference->putScaleFactors(2, 2, 2);
    reference->putPosition(clipPosition);
    const KvGeMatrix3d atClipTime = reference->insertTransform();
    reference->putPosition(KvGePoint3d(100, 50, 0));
    KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(reference.get());
    const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
    KvArray<KvGePoint2d> corners;
    corners.pushBack(low);
    corners.pushBack(high);
    filter->putDefinition(corners, KvGeVector3d(0, 0, 1), KvGePoint3d::kOrigin, nullptr, nullptr,
                          enabled);
    filter->putTransforms(atClipTime.inverted(), KvGeMatrix3d());
    reference->ensureExtensionDictionary();
    const auto extensions = KvDbDictionary::cast(
        reference->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const auto filters = KvDbDictionary::createInstance();
    extensions->store(KvString(u"ACAD_FILTER"), filters.get());
    filters->store(KvString(u"SPATIAL"), filter.get());
    filter->putInverted(inverted);
    return reference->id();
  }

  std::vector<std::pair<double, double>> draw(KvDbObjectId id) {
    const KvDbObjectPtr reference = id.openOrThrow();
    KvGiDbDrawingSession<> session(db.get());
    KvGiBaseVectorizer& v = session.vectorizer;
    Recorder recorder;
    session.beginDrawingInto(recorder);
    v.drawNested(reference.get());
    v.endDrawing();
    std::sort(recorder.pieces.begin(), recorder.pieces.end());
    return recorder.pieces;
  }

  KvSmartPtr<KvDbDatabase> db;
  KvDbObjectId block;
};

TEST_F(ClippedReferenceDrawing, TheBlockIsCutAtTheFilterBoundary) {
  using Pieces = std::vector<std::pair<double, double>>;
  // The placed line runs from x 100 to x 160 along y 50.
  const struct {
    const char* what;
    KvGePoint3d clipPosition;
    KvGePoint2d low, high;
    bool enabled, inverted;
    Pieces expected;
  } cases[] = {
      {"inside kept", {100, 50, 0}, {110, 49}, {130, 51}, true, false, {{110, 130}}},
      {"outside kept", {100, 50, 0}, {110, 49}, {130, 51}, true, true, {{100, 110}, {130, 160}}},
      {"disabled", {100, 50, 0}, {110, 49}, {130, 51}, false, false, {{100, 160}}},
      // Clipped at the origin around block x 10 to 20; the clip moved with the reference.
      {"moved since the clip", {0, 0, 0}, {20, -1}, {40, 1}, true, false, {{120, 140}}},
      {"nothing inside", {100, 50, 0}, {200, 49}, {220, 51}, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id =
        addClippedReference(c.clipPosition, c.low, c.high, c.enabled, c.inverted);
    const Pieces drawn = draw(id);
    ASSERT_EQ(drawn.size(), c.expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
      // The outside polygon's slit is 0.00008 wide; nothing else moves the ends.
      EXPECT_NEAR(drawn[i].first, c.expected[i].first, 1e-3) << "piece " << i;
      EXPECT_NEAR(drawn[i].second, c.expected[i].second, 1e-3) << "piece " << i;
    }
    id.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
}

// A reference's extents take in its attributes, but not one that is invisible, by its attribute
// flag (even while ATTMODE 2 draws it) or as an entity.
TEST_F(ClippedReferenceDrawing, ExtentsLeaveOutAnInvisibleAttribute) {
  const struct {
    const char* what;
    bool flag, entity;
    int16_t attmode;  // 2 shows attributes flagged invisible
    bool draws;  // the attribute has extents of its own
    bool counted;
  } cases[] = {
      {"visible", false, false, 1, true, true},
      {"invisible attribute", true, false, 1, false, false},
      {"invisible attribute shown", true, false, 2, true, false},
      {"invisible entity", false, true, 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db->assignATTMODE(c.attmode);
    const auto reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(block);
    KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(reference.get());
    const KvDbAttributePtr attribute = KvDbAttribute::createInstance();
    attribute->applyDatabaseDefaults(db.get());
    attribute->putTag(KvString(u"FAR"));
    attribute->putHeight(2.0);
    attribute->putTextString(KvString(u"away"));
    attribute->putPosition(KvGePoint3d(40, 30, 0));
    attribute->putInvisible(c.flag);
    if (c.entity) attribute->putVisibility(1);
    reference->appendAttribute(attribute.get());
    KvGeExtents3d own;
    EXPECT_EQ(attribute->geometricExtents(own), c.draws ? eOk : eNullExtents);
    KvGeExtents3d box;
    ASSERT_EQ(reference->geometricExtents(box), eOk);
    // The block's line runs from the origin to (30, 0).
    EXPECT_NEAR(box.minPoint.x, 0.0, 1e-9);
    EXPECT_NEAR(box.minPoint.y, 0.0, 1e-9);
    if (c.counted) {
      EXPECT_NEAR(box.maxPoint.x, own.maxPoint.x, 1e-9);
      EXPECT_NEAR(box.maxPoint.y, own.maxPoint.y, 1e-9);
      EXPECT_GT(box.maxPoint.y, 30.0);
    } else {
      EXPECT_NEAR(box.maxPoint.x, 30.0, 1e-9);
      EXPECT_NEAR(box.maxPoint.y, 0.0, 1e-9);
    }
  }
}


// What the pipeline hands on after clipping, by kind.
class KindRecorder : public KvGiGeometrySimplifier {
 public:
  struct Shell {
    std::vector<KvGePoint3d> points;
    std::vector<int32_t> faces;
    std::vector<uint8_t> visibility;
  };
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    lines.emplace_back(points, points + count);
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d*) override {
    arcs.push_back(std::make_unique<KvGeCircArc3d>(c, n, r));
  }
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                   const KvGeVector3d& start, double sweep, int32_t, const KvGeVector3d*) override {
    arcs.push_back(std::make_unique<KvGeCircArc3d>(c, n, start, r, 0.0, sweep));
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d*, int32_t,
                    const KvGeVector3d*) override {
    arcs.push_back(std::make_unique<KvGeEllipArc3d>(arc));
  }
  void nurbsProc(const KvGeNurbCurve3d& curve) override { splines.push_back(curve); }
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData*,
                 const KvGiVertexData*) override {
    Shell shell;
    shell.points.assign(vertices, vertices + vertexCount);
    shell.faces.assign(faceList, faceList + faceListSize);
    int32_t edgeCount = 0;
    for (int32_t i = 0; i < faceListSize; i += std::abs(faceList[i]) + 1)
      edgeCount += std::abs(faceList[i]);
    if (edges && edges->visibility())
      shell.visibility.assign(edges->visibility(), edges->visibility() + edgeCount);
    shells.push_back(shell);
  }
  void polygonProc(int32_t count, const KvGePoint3d*, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    polygons.push_back(count);
  }
  std::vector<std::vector<KvGePoint3d>> lines;
  std::vector<std::unique_ptr<KvGeCurve3d>> arcs;
  std::vector<KvGeNurbCurve3d> splines;
  std::vector<Shell> shells;
  std::vector<int32_t> polygons;
};

double distanceToContour(const std::vector<KvGePoint2d>& contour, const KvGePoint3d& p) {
  double best = HUGE_VAL;
  for (size_t i = 0; i < contour.size(); ++i) {
    const KvGePoint2d& a = contour[i];
    const KvGePoint2d& b = contour[(i + 1) % contour.size()];
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = std::max(0.0, std::min(1.0, t));
    best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
  }
  return best;
}

bool inside(const std::vector<KvGePoint2d>& contour, const KvGePoint3d& p) {
  return kvgePointInPolygon2d(KvGePoint2d(p.x, p.y), contour.data(), int32_t(contour.size()));
}

// The pieces of a segment inside the contour, cut where it crosses the contour's edges.
std::vector<std::vector<KvGePoint3d>> piecesInside(const std::vector<KvGePoint2d>& contour,
                                                   const KvGePoint3d& a, const KvGePoint3d& b) {
  std::vector<double> at = {0.0, 1.0};
  const double dx = b.x - a.x, dy = b.y - a.y;
  for (size_t i = 0; i < contour.size(); ++i) {
    const KvGePoint2d& c = contour[i];
    const KvGePoint2d& d = contour[(i + 1) % contour.size()];
    const double ex = d.x - c.x, ey = d.y - c.y;
    const double den = dx * ey - dy * ex;
    if (std::fabs(den) < 1e-15) continue;
    const double t = ((c.x - a.x) * ey - (c.y - a.y) * ex) / den;
    const double u = ((c.x - a.x) * dy - (c.y - a.y) * dx) / den;
    if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0) at.push_back(t);
  }
  std::sort(at.begin(), at.end());
  std::vector<std::vector<KvGePoint3d>> pieces;
  for (size_t i = 0; i + 1 < at.size(); ++i) {
    if (at[i + 1] - at[i] < 1e-12) continue;
    const KvGePoint3d from = a + (b - a) * at[i], to = a + (b - a) * at[i + 1];
    if (!inside(contour, from + (to - from) * 0.5)) continue;
    if (!pieces.empty() && pieces.back().back().distanceTo(from) < 1e-12)
      pieces.back().back() = to;
    else
      pieces.push_back({from, to});
  }
  return pieces;
}

// A block of a line, an arc, a circle, an ellipse, a spline, a solid and a second line, behind a
// reference clipped by a boundary with a notch: the lines come out cut where they cross it (an
// oracle of its own), the curves as arcs and elliptical arcs whose ends lie on the boundary and
// which cover exactly the curve's points inside, the spline inside whole, the solid as a shell
// whose edges along the boundary are not drawn.
TEST_F(ClippedReferenceDrawing, EveryKindIsCutByANotchedBoundary) {
  const std::vector<KvGePoint2d> notch = {{0, 0}, {10, 0}, {10, 8}, {5, 4}, {0, 8}};
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"KINDS"));
  const KvDbObjectId kinds =
      KvDbBlockTable::query(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  const std::vector<std::pair<KvGePoint3d, KvGePoint3d>> lineEnds = {
      {{-2, 2, 0}, {12, 2, 0}}, {{1, 6, 0}, {9, 6, 0}}};
  for (const auto& ends : lineEnds) {
    const auto line = KvDbLine::createInstance();
    line->putStartPoint(ends.first);
    line->putEndPoint(ends.second);
    record->addEntity(line.get());
  }
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  const auto arc = KvDbArc::createInstance();
  arc->putCenter(KvGePoint3d(5, 2, 0));
  arc->putRadius(3);
  arc->putStartAngle(0);
  arc->putEndAngle(M_PI);
  record->addEntity(arc.get());
  curves.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(5, 2, 0), KvGeVector3d(0, 0, 1),
                                                   KvGeVector3d(1, 0, 0), 3.0, 0.0, M_PI));
  const auto circle = KvDbCircle::createInstance();
  circle->putCenter(KvGePoint3d(10, 2, 0));
  circle->putRadius(1.5);
  record->addEntity(circle.get());
  curves.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(10, 2, 0), KvGeVector3d(0, 0, 1),
                                                   1.5));
  const auto ellipse = KvDbEllipse::createInstance();
  ellipse->putEllipse(KvGePoint3d(5, 0.5, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(4, 0, 0), 0.5,
                      0, 2 * M_PI);
  record->addEntity(ellipse.get());
  curves.push_back(std::make_unique<KvGeEllipArc3d>(KvGePoint3d(5, 0.5, 0),
                                                    KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                                    4.0, 2.0));
  KvArray<KvGePoint3d> control;
  for (const KvGePoint3d& p : {KvGePoint3d(1, 1, 0), KvGePoint3d(3, 2, 0), KvGePoint3d(6, 1, 0),
                               KvGePoint3d(8, 2, 0)})
    control.append(p);
  KvArray<double> knots, weights;
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) knots.append(k);
  const auto spline = KvDbSpline::createInstance();
  ASSERT_EQ(spline->setNurbsData(3, false, false, false, control, knots, weights, 1e-10, 1e-10),
            eOk);
  record->addEntity(spline.get());
  const auto solid = KvDbSolid::createInstance();
  const KvGePoint3d corners[] = {{8, 1, 0}, {12, 1, 0}, {8, 1.5, 0}, {12, 1.5, 0}};
  for (int i = 0; i < 4; ++i) solid->putPointAt(i, corners[i]);
  record->addEntity(solid.get());

  const auto reference = KvDbBlockReference::createInstance();
  reference->putBlockRecordId(kinds);
  KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(reference.get());
  const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
  KvArray<KvGePoint2d> boundary;
  for (const KvGePoint2d& p : notch) boundary.pushBack(p);
  filter->putDefinition(boundary, KvGeVector3d(0, 0, 1), KvGePoint3d::kOrigin, nullptr, nullptr,
                        true);
  filter->putTransforms(KvGeMatrix3d(), KvGeMatrix3d());
  reference->ensureExtensionDictionary();
  const auto extensions = KvDbDictionary::cast(
      reference->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
  const auto filters = KvDbDictionary::createInstance();
  extensions->store(KvString(u"ACAD_FILTER"), filters.get());
  filters->store(KvString(u"SPATIAL"), filter.get());

  // The solid draws itself in the viewport's form.
  KvGiDbDrawingSession<> session(db.get(), true);
  KvGiBaseVectorizer& v = session.vectorizer;
  KindRecorder out;
  session.beginDrawingInto(out);
  v.drawNested(reference.get());
  v.endDrawing();

  // Lines: the pieces inside the boundary.
  std::vector<std::vector<KvGePoint3d>> want;
  for (const auto& ends : lineEnds) {
    const std::vector<std::vector<KvGePoint3d>> pieces = piecesInside(notch, ends.first, ends.second);
    want.insert(want.end(), pieces.begin(), pieces.end());
  }
  // The clip frame is drawn along the boundary: it is not geometry of the block.
  std::vector<std::vector<KvGePoint3d>> lines;
  for (const auto& l : out.lines) {
    bool frame = l.size() == 2;
    for (double f : {0.0, 0.5, 1.0})
      frame = frame && distanceToContour(notch, l[0] + (l.back() - l[0]) * f) < 1e-9;
    if (!frame) lines.push_back(l);
  }
  out.lines = lines;
  ASSERT_EQ(out.lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(out.lines[i].size(), want[i].size()) << "line piece " << i;
    for (size_t k = 0; k < want[i].size(); ++k)
      EXPECT_LE(out.lines[i][k].distanceTo(want[i][k]), 1e-9) << "line piece " << i;
  }
  // Curves: each piece ends on the boundary (or where its curve ends) and lies inside; every
  // point of a curve inside lies on a piece.
  ASSERT_GE(out.arcs.size(), 4u);
  for (const auto& piece : out.arcs) {
    KvGeParamInterval range;
    piece->getInterval(range);
    for (double t : {range.lowerBound, range.upperBound}) {
      const KvGePoint3d end = piece->evalPoint(t);
      bool curveEnd = false;
      for (const auto& c : curves) {
        KvGeParamInterval own;
        c->getInterval(own);
        curveEnd = curveEnd || (!c->isClosed() && (c->evalPoint(own.lowerBound).distanceTo(end) < 1e-9 ||
                                                   c->evalPoint(own.upperBound).distanceTo(end) < 1e-9));
      }
      EXPECT_TRUE(curveEnd || distanceToContour(notch, end) < 1e-9)
          << "a piece ends at " << end.x << ", " << end.y;
    }
    for (double f : {0.1, 0.5, 0.9}) {
      const KvGePoint3d p = piece->evalPoint(range.lowerBound + f * (range.upperBound - range.lowerBound));
      EXPECT_TRUE(inside(notch, p)) << p.x << ", " << p.y;
    }
  }
  for (const auto& c : curves) {
    KvGeParamInterval own;
    c->getInterval(own);
    for (int i = 0; i < 400; ++i) {
      const KvGePoint3d p = c->evalPoint(own.lowerBound + (own.upperBound - own.lowerBound) * (i + 0.5) / 400);
      if (distanceToContour(notch, p) < 1e-6) continue;
      bool onPiece = false;
      for (const auto& piece : out.arcs) onPiece = onPiece || piece->distanceTo(p) < 1e-9;
      EXPECT_EQ(onPiece, inside(notch, p)) << p.x << ", " << p.y;
    }
  }
  // The spline lies inside: it passes whole.
  ASSERT_EQ(out.splines.size(), 1u);
  ASSERT_EQ(out.splines[0].numControlPoints(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_LE(out.splines[0].controlPointAt(i).distanceTo(control[i]), 1e-9);
  // The solid crosses x = 10: a shell of what is left, the edge along the boundary hidden.
  EXPECT_TRUE(out.polygons.empty());
  ASSERT_EQ(out.shells.size(), 1u);
  const KindRecorder::Shell& shell = out.shells[0];
  ASSERT_EQ(shell.faces.size(), 5u);
  ASSERT_GE(shell.visibility.size(), 4u);
  int hidden = 0;
  for (int k = 0; k < 4; ++k) {
    const KvGePoint3d& a = shell.points[size_t(shell.faces[size_t(1 + k)])];
    const KvGePoint3d& b = shell.points[size_t(shell.faces[size_t(1 + (k + 1) % 4)])];
    EXPECT_LE(std::max(a.x, b.x), 10 + 1e-9);
    const bool alongBoundary = std::fabs(a.x - 10) < 1e-9 && std::fabs(b.x - 10) < 1e-9;
    EXPECT_EQ(shell.visibility[size_t(k)] == 0, alongBoundary);
    hidden += alongBoundary;
  }
  EXPECT_EQ(hidden, 1);
}

}  // namespace
}  // namespace kvgiclippedreferencedrawingtest
