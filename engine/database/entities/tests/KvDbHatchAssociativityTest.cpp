// An associative hatch follows its boundary objects: their curves become loop edges in the
// hatch plane, a changed object has its loop made again when the hatch closes, and a loop that
// loses what it cannot do without ends the associativity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDb2dVertex.h"
#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbArc.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbConversionScope.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbFcf.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchPE.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbObjectImpl.h"
#include "KvDbRawHeader.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbOleFrame.h"
#include "KvDbRasterImage.h"
#include "KvDbRasterImageImpl.h"
#include "KvDbRasterImageModule.h"
#include "KvDbTestEntity.h"
#include "KvDbText.h"
#include "KvDbViewport.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvDbXrecord.h"
#include "KvFallbackMeasurerScope.h"
#include "KvIndependentReader.h"
#include "KvNoFontFilesScope.h"
#include "KvOleItemHandler.h"
#include "KvRxDynamicLinker.h"
#include "KvDbPolyline.h"
#include "KvGeMatrix3d.h"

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

// Whether p lies on the edge within its range: a conic edge by its own equation and the angle
// of p counted in the edge's sense, a line by its distance.
bool liesOnEdge(const KvDbHatchEdge& e, const KvGePoint2d& p) {
  constexpr double kTol = 1e-7;
  if (e.kind == KvDbHatchEdge::kLine) {
    const KvGeVector2d d = e.end - e.start, q = p - e.start;
    const double len2 = d.dotProduct(d);
    const double t = len2 > 0 ? std::clamp(q.dotProduct(d) / len2, 0.0, 1.0) : 0.0;
    return (e.start + d * t).distanceTo(p) < kTol;
  }
  const double sense = e.counterClockwise ? 1.0 : -1.0;
  const KvGeVector2d d = p - e.center;
  double a = e.radius, k = 1.0;
  KvGeVector2d e1(1, 0);
  if (e.kind == KvDbHatchEdge::kEllipArc) {
    a = e.majorAxis.length();
    k = e.ratio;
    e1 = e.majorAxis * (1.0 / a);
  }
  const KvGeVector2d e2(-e1.y, e1.x);
  const double u = d.dotProduct(e1) / a, v = d.dotProduct(e2) / (a * k) * sense;
  if (std::fabs(std::hypot(u, v) - 1.0) * a > kTol) return false;
  double t = std::atan2(v, u);
  while (t < e.startAngle - 1e-9) t += 2 * kPi;
  while (t > e.startAngle + 2 * kPi) t -= 2 * kPi;
  return t <= e.endAngle + 1e-9;
}

// Curves in planes tilted against the hatch plane are seen along its normal: their images are
// conics, which the edges follow exactly (no chords), start to end in the curve's own sense.
TEST_F(HatchAssociativity, TiltedCurvesBecomeTheExactConicsTheyAreSeenAs) {
  const KvGeVector3d tilts[] = {KvGeVector3d(0, -0.6, 0.8), KvGeVector3d(0.3, 0.4, -0.5).unitCopy(),
                                KvGeVector3d(1, 1, 1).unitCopy()};
  for (const KvGeVector3d& n : tilts) {
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putNormal(n);
    circle->putCenter(KvGePoint3d(2, -1, 3));
    circle->putRadius(2.5);
    const KvSmartPtr<KvDbArc> tiltedArc = arc(n);
    const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
    const KvGeVector3d major = KvGeMatrix3d::transformVector(KvGeMatrix3d::ocsToWcsMatrix(n), KvGeVector3d(3, 1, 0));
    ellipse->putEllipse(KvGePoint3d(1, 1, 1), n, major, 0.4, 0.3, 4.0);
    const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
    polyline->putNormal(n);
    polyline->putElevation(1.5);
    polyline->insertVertex(0, KvGePoint2d(0, 0), 0.7);
    polyline->insertVertex(1, KvGePoint2d(4, 0), 0.0);
    polyline->insertVertex(2, KvGePoint2d(4, -3), -0.4);
    polyline->insertVertex(3, KvGePoint2d(0, -3), 0.0);
    polyline->putClosed(true);
    const struct {
      const char* what;
      KvSmartPtr<KvDbCurve> curve;
      size_t conics;
    } cases[] = {{"circle", circle, 1}, {"arc", tiltedArc, 1}, {"ellipse", ellipse, 1}, {"polyline", polyline, 2}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::vector<KvDbHatchEdge> edges =
          kvdbHatchEdgesFromEntity(c.curve.get(), KvGeVector3d(0, 0, 1), 0.0);
      size_t conics = 0;
      for (const KvDbHatchEdge& e : edges) conics += e.kind != KvDbHatchEdge::kLine;
      EXPECT_EQ(conics, c.conics);
      // Chords would leave the curve between their ends; the exact image holds every sample.
      double s0 = 0, s1 = 0;
      ASSERT_EQ(c.curve->paramOfStart(s0), eOk);
      ASSERT_EQ(c.curve->paramOfEnd(s1), eOk);
      for (int32_t i = 0; i <= 97; ++i) {
        KvGePoint3d q;
        ASSERT_EQ(c.curve->pointFromParam(s0 + (s1 - s0) * i / 97.0, q), eOk);
        const KvGePoint2d p(q.x, q.y);
        EXPECT_TRUE(std::any_of(edges.begin(), edges.end(),
                                [&](const KvDbHatchEdge& e) { return liesOnEdge(e, p); }))
            << i;
      }
      KvGePoint3d start, end;
      ASSERT_EQ(c.curve->pointOfStart(start), eOk);
      ASSERT_EQ(c.curve->pointOfEnd(end), eOk);
      EXPECT_LT(kvdbHatchEdgeEnds(edges.front()).first.distanceTo(KvGePoint2d(start.x, start.y)), 1e-9);
      EXPECT_LT(kvdbHatchEdgeEnds(edges.back()).second.distanceTo(KvGePoint2d(end.x, end.y)), 1e-9);
    }
    // Seen along the normal, a circle's image has the minor radius the tilt leaves it.
    const std::vector<KvDbHatchEdge> image = kvdbHatchEdgesFromEntity(circle.get(), KvGeVector3d(0, 0, 1), 0.0);
    ASSERT_EQ(image.size(), 1u);
    ASSERT_EQ(image[0].kind, KvDbHatchEdge::kEllipArc);
    EXPECT_NEAR(image[0].majorAxis.length(), 2.5, 1e-9);
    EXPECT_NEAR(image[0].ratio, std::fabs(n.z), 1e-9);
  }
  // A circle seen edge-on bounds nothing: its image is followed by chords on the line it shows.
  const KvSmartPtr<KvDbCircle> edgeOn = KvDbCircle::createInstance();
  edgeOn->putNormal(KvGeVector3d(1, 0, 0));
  edgeOn->putRadius(1.0);
  const std::vector<KvDbHatchEdge> seen = kvdbHatchEdgesFromEntity(edgeOn.get(), KvGeVector3d(0, 0, 1), 0.0);
  ASSERT_FALSE(seen.empty());
  for (const KvDbHatchEdge& e : seen) {
    EXPECT_EQ(e.kind, KvDbHatchEdge::kLine);
    EXPECT_NEAR(e.start.x, 0.0, 1e-12);
    EXPECT_LE(std::fabs(e.start.y), 1.0 + 1e-12);
  }
}

// Each edge starts where the one before ends, and the edges pass through the points in order.
void expectChain(const std::vector<KvDbHatchEdge>& edges, const std::vector<KvGePoint2d>& through) {
  ASSERT_EQ(edges.size() + 1, through.size());
  for (size_t i = 0; i < edges.size(); ++i) {
    const auto ends = kvdbHatchEdgeEnds(edges[i]);
    EXPECT_LT(ends.first.distanceTo(through[i]), 1e-9) << i;
    EXPECT_LT(ends.second.distanceTo(through[i + 1]), 1e-9) << i;
  }
}

std::vector<KvGePoint2d> flat(const KvArray<KvGePoint3d>& points) {
  std::vector<KvGePoint2d> out;
  for (const KvGePoint3d& p : points) out.push_back(KvGePoint2d(p.x, p.y));
  return out;
}

// The boundary objects that have outlines of their own: 2D polylines by their vertices (spline
// control vertices are no points of the polyline), raster images by their clip outline, frames
// of tolerances by their outline, OLE frames by their corners; a round ellipse is an arc.
// The raster image module is loaded for the images among the boundary objects and closed after
// the drawing is gone.
class HatchBoundaryOutlines : public KvDbEntitiesTest {
 protected:
  void TearDown() override {
    drawing.reset();
    database = nullptr;
    if (kvrxDynamicLinker()->findModule(KvString(kvdbRasterImageModuleName)))
      kvrxDynamicLinker()->closeModule(KvString(kvdbRasterImageModuleName));
    KvDbEntitiesTest::TearDown();
  }
};

TEST_F(HatchBoundaryOutlines, OutlinedObjectsGiveTheirOutlines) {
  const KvGeVector3d z(0, 0, 1);
  {
    SCOPED_TRACE("2D polyline");
    const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::createInstance();
    add(polyline.get());
    const struct {
      KvGePoint3d at;
      double bulge;
      KvDb::Vertex2dType type;
    } vertices[] = {{{0, 0, 0}, 0.0, KvDb::k2dVertex},
                    {{50, 50, 0}, 0.0, KvDb::k2dSplineCtlVertex},
                    {{4, 0, 0}, 1.0, KvDb::k2dVertex},
                    {{4, 4, 0}, 0.0, KvDb::k2dVertex},
                    {{0, 4, 0}, 0.0, KvDb::k2dVertex},
                    {{0, 4, 0}, 0.0, KvDb::k2dVertex}};
    for (const auto& v : vertices) {
      const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
      vertex->putPosition(v.at);
      vertex->putBulge(v.bulge);
      vertex->putVertexType(v.type);
      polyline->appendVertex(vertex.get());
    }
    polyline->makeClosed();
    const std::vector<KvDbHatchEdge> edges = kvdbHatchEdgesFromEntity(polyline.get(), z, 0.0);
    // The repeated corner gives no edge of its own.
    expectChain(edges, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[1].kind, KvDbHatchEdge::kCircArc);
    EXPECT_NEAR(edges[1].radius, 2.0, 1e-12);
    EXPECT_EQ(edges[0].kind, KvDbHatchEdge::kLine);
    // Nothing but control vertices: nothing to bound by.
    const KvSmartPtr<KvDb2dPolyline> frameOnly = KvDb2dPolyline::createInstance();
    add(frameOnly.get());
    const KvSmartPtr<KvDb2dVertex> control = KvDb2dVertex::createInstance();
    control->putVertexType(KvDb::k2dSplineCtlVertex);
    frameOnly->appendVertex(control.get());
    EXPECT_THROW(kvdbHatchEdgesFromEntity(frameOnly.get(), z, 0.0), KvError);
  }
  {
    SCOPED_TRACE("raster image");
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbRasterImageModuleName), kvdbRasterImageModuleEntry),
              nullptr);
    const KvSmartPtr<KvDbRasterImage> image = KvDbRasterImage::createInstance();
    add(image.get());
    KvDbRasterImageImpl::of(image.get())->imageSize = KvGeVector2d(40, 30);
    image->putPlacement(KvGePoint3d(3, 1, 0), KvGeVector3d(8, 0, 0), KvGeVector3d(0, 6, 0));
    KvArray<KvGePoint2d> clip;
    for (const KvGePoint2d& p : {KvGePoint2d(2, 2), KvGePoint2d(30, 4), KvGePoint2d(20, 25)}) clip.pushBack(p);
    image->putClipOutline(clip);
    KvArray<KvGePoint3d> outline;
    image->collectOutlinePoints(outline);
    ASSERT_GE(outline.length(), 3);
    // Between consecutive outline points, not closed back: the outline closes itself.
    expectChain(kvdbHatchEdgesFromEntity(image.get(), z, 0.0), flat(outline));
  }
  {
    SCOPED_TRACE("tolerance");
    const KvNoFontFilesScope fonts;
    const KvFallbackMeasurerScope measurer;
    const KvSmartPtr<KvDbFcf> frame = KvDbFcf::createInstance();
    frame->setText(KvString(u"A%%vB%%vC\nD"));
    frame->setLocation(KvGePoint3d(1, 2, 0));
    add(frame.get());
    frame->applyDatabaseDefaults();
    KvArray<KvGePoint3d> outline;
    frame->outlinePoints(outline);
    ASSERT_GE(outline.length(), 4);
    std::vector<KvGePoint2d> ring = flat(outline);
    ring.push_back(ring.front());
    expectChain(kvdbHatchEdgesFromEntity(frame.get(), z, 0.0), ring);
  }
  {
    SCOPED_TRACE("OLE frame");
    // Frames keep their item through the handler class the root services register.
    const bool registered = KvOleItemHandler::staticClass() != nullptr;
    if (!registered) {
      KvOleItemHandler::registerClass();
      KvOleItemHandlerBase::registerClass();
    }
    struct Unregister {
      bool owned;
      ~Unregister() {
        if (!owned) return;
        KvOleItemHandlerBase::unregisterClass();
        KvOleItemHandler::unregisterClass();
      }
    } unregister{!registered};
    const KvSmartPtr<KvDbOle2Frame> ole = KvDbOle2Frame::createInstance();
    ole->setPosition({KvGePoint3d(0, 10, 0), KvGePoint3d(20, 10, 0), KvGePoint3d(0, 0, 0),
                      KvGePoint3d(20, 0, 0)});
    expectChain(kvdbHatchEdgesFromEntity(ole.get(), z, 0.0),
                {{0, 0}, {0, 10}, {20, 10}, {20, 0}, {0, 0}});
  }
  {
    SCOPED_TRACE("round ellipse");
    const KvSmartPtr<KvDbEllipse> round = KvDbEllipse::createInstance();
    round->putEllipse(KvGePoint3d(5, 5, 0), z, KvGeVector3d(0, 3, 0), 1.0, 0.5, 2.0);
    const std::vector<KvDbHatchEdge> edges = kvdbHatchEdgesFromEntity(round.get(), z, 0.0);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].kind, KvDbHatchEdge::kCircArc);
    EXPECT_NEAR(edges[0].radius, 3.0, 1e-12);
    KvGePoint3d start, end;
    ASSERT_EQ(round->pointOfStart(start), eOk);
    ASSERT_EQ(round->pointOfEnd(end), eOk);
    const auto ends = kvdbHatchEdgeEnds(edges[0]);
    EXPECT_LT(ends.first.distanceTo(KvGePoint2d(start.x, start.y)), 1e-9);
    EXPECT_LT(ends.second.distanceTo(KvGePoint2d(end.x, end.y)), 1e-9);
  }
}

// A curve with no outline of its own bounds the hatch by the pieces it explodes into: a 3D
// polyline by its segments, corner to corner, not by chords that cut its corners.
TEST_F(HatchBoundaryOutlines, OtherCurvesGiveTheirExplodedPieces) {
  const KvSmartPtr<KvDb3dPolyline> polyline = KvDb3dPolyline::createInstance();
  add(polyline.get());
  for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 0), KvGePoint3d(6, 0, 0), KvGePoint3d(6, 3, 0)}) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
    vertex->putPosition(at);
    polyline->appendVertex(vertex.get());
  }
  polyline->makeClosed();
  const std::vector<KvDbHatchEdge> edges =
      kvdbHatchEdgesFromEntity(polyline.get(), KvGeVector3d(0, 0, 1), 0.0);
  expectChain(edges, {{0, 0}, {6, 0}, {6, 3}, {0, 0}});
  for (const KvDbHatchEdge& e : edges) EXPECT_EQ(e.kind, KvDbHatchEdge::kLine);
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

// A copy whose references are not translated yet still names the original's boundary: its
// close links it to nothing, and the first close after the translation links it.
TEST_F(HatchFollowsBoundary, ACopyNotYetTranslatedLinksToNothingAtClose) {
  const std::vector<KvDbObjectId> outer = square();
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    h->putAssociative(true);
    std::vector<KvDbHatchEdge> edges;
    KvArray<KvDbObjectId> sources;
    for (const KvDbObjectId& source : outer) {
      const KvSmartPtr<KvDbEntity> e = KvDbEntity::cast(source.openOrThrow().get());
      const std::vector<KvDbHatchEdge> more = kvdbHatchEdgesFromEntity(e.get(), KvGeVector3d(0, 0, 1), 0.0);
      edges.insert(edges.end(), more.begin(), more.end());
      sources.pushBack(source);
    }
    h->appendEdgeLoop(KvDbHatchLoop::kExternal, edges, sources);
    KvDbObjectImpl::of(h.get())->setState(KvDbObjectState::kUndoOff);
    id = add(h.get());
  }
  for (const KvDbObjectId& source : outer)
    EXPECT_FALSE(source.openOrThrow()->hasPersistentReactor(id));
  {
    const KvSmartPtr<KvDbHatch> reopened = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
    EXPECT_TRUE(reopened->isAssociative());
    KvDbObjectImpl::of(reopened.get())->clearState(KvDbObjectState::kUndoOff);
  }
  for (const KvDbObjectId& source : outer)
    EXPECT_TRUE(source.openOrThrow()->hasPersistentReactor(id));
}

TEST_F(HatchFollowsBoundary, AHatchReadFromAFileFollowsItsBoundaryFromItsFirstClose) {
  struct Move {
    int line;
    double x0, y0, x1, y1;
  };
  // Each row moves one side of the square of a hatch that no close has linked yet, as one
  // read from a file; the single close after the change must apply it.
  const Move moves[] = {{2, 10, 12, 0, 12}, {1, 10, 0, 10, 12}, {0, 0, -3, 10, -3}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.line);
    std::vector<KvDbObjectId> outer;
    KvDbObjectId id;
    {
      // While the drawing converts no close links the hatch and no change reaches it: the
      // sources name the hatch among their reactors, as a file brings them.
      KvDbConversionScope scope(database.get());
      outer = square();
      id = hatchOver(outer, {});
      for (const KvDbObjectId& source : outer) {
        const KvDbObjectPtr object = source.openOrThrow(KvDb::openForWriting);
        if (!object->hasPersistentReactor(id)) object->attachPersistentReactor(id);
      }
    }
    {
      // The side changes while the hatch is open: its notification reaches the open hatch,
      // whose one close follows.
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
      {
        const KvSmartPtr<KvDbLine> side =
            KvDbLine::cast(outer[size_t(m.line)].openOrThrow(KvDb::openForWriting).get());
        side->putStartPoint(KvGePoint3d(m.x0, m.y0, 0));
        side->putEndPoint(KvGePoint3d(m.x1, m.y1, 0));
      }
      ASSERT_EQ(KvDbHatchImpl::of(h.get())->changedLoops_.count(0), 1u);
    }
    const KvSmartPtr<KvDbHatch> h = hatch(id);
    ASSERT_TRUE(h->isAssociative());
    ASSERT_EQ(h->numLoops(), 1);
    const KvDbHatchLoop& loop = h->loopAt(0);
    ASSERT_EQ(loop.edges.size(), 4u);
    EXPECT_NEAR(loop.edges[size_t(m.line)].start.x, m.x0, 1e-12);
    EXPECT_NEAR(loop.edges[size_t(m.line)].start.y, m.y0, 1e-12);
    EXPECT_NEAR(loop.edges[size_t(m.line)].end.x, m.x1, 1e-12);
    EXPECT_NEAR(loop.edges[size_t(m.line)].end.y, m.y1, 1e-12);
    // Linked at that close: every side names the hatch.
    for (const KvDbObjectId& source : outer)
      EXPECT_TRUE(source.openOrThrow()->hasPersistentReactor(id));
  }
}

TEST_F(HatchFollowsBoundary, OnlyAChangedSourceMarksItsLoop) {
  const std::vector<KvDbObjectId> outer = square(), inner = triangle();
  const KvDbObjectId id = hatchOver(outer, inner);
  const KvDbObjectId other = addLine(20, 20, 30, 30);
  enum Busy { kIdle, kLoading, kConverting };
  struct Case {
    const char* name;
    KvDbObjectId source;
    bool write;
    std::set<int32_t> marked;
    Busy busy = kIdle;
  };
  const Case cases[] = {
      {"a changed side of the outer loop", outer[1], true, {0}},
      {"a changed side of the inner loop", inner[2], true, {1}},
      {"a side opened and left as it was", outer[1], false, {}},
      {"a changed line that bounds nothing", other, true, {}},
      {"a changed side while the drawing loads", outer[1], true, {}, kLoading},
      {"a changed side while the drawing converts", outer[1], true, {}, kConverting},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    impl->changedLoops_.clear();
    const KvDb::OpenMode mode = k.write ? KvDb::openForWriting : KvDb::openForReading;
    const KvSmartPtr<KvDbLine> line = KvDbLine::cast(k.source.openOrThrow(mode).get());
    // The notification itself, without the close that would send it again.
    if (k.write) line->putStartPoint(line->fetchStartPoint());
    database->databaseImpl()->isLoadingFlag_ = k.busy == kLoading;
    {
      const KvDbConversionScope converting(k.busy == kConverting ? database.get() : nullptr);
      h->reactToChanged(line.get());
    }
    database->databaseImpl()->isLoadingFlag_ = false;
    EXPECT_EQ(impl->changedLoops_, k.marked);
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

// A loop that loses every source goes with them; a hatch left without loops stops following.
TEST_F(HatchFollowsBoundary, ALoopWithoutAnySourceLeft) {
  {
    const std::vector<KvDbObjectId> outer = square(), inner = triangle();
    const KvDbObjectId id = hatchOver(outer, inner);
    for (const KvDbObjectId& source : inner)
      source.openOrThrow(KvDb::openForWriting)->setErased(true);
    const KvSmartPtr<KvDbHatch> h = hatch(id);
    EXPECT_TRUE(h->isAssociative());
    ASSERT_EQ(h->numLoops(), 1);
    EXPECT_EQ(h->loopAt(0).sourceIds.length(), 4);
  }
  {
    const std::vector<KvDbObjectId> inner = triangle();
    const KvDbObjectId id = hatchOver({}, inner);
    for (const KvDbObjectId& source : inner)
      source.openOrThrow(KvDb::openForWriting)->setErased(true);
    const KvSmartPtr<KvDbHatch> h = hatch(id);
    EXPECT_FALSE(h->isAssociative());
    ASSERT_EQ(h->numLoops(), 1);
    EXPECT_TRUE(h->loopAt(0).sourceIds.isEmpty());
  }
}

// A loop whose remaining sources give no edges stays, open, with its sources; a source that is
// no entity at all ends the associativity.
TEST_F(HatchFollowsBoundary, SourcesThatGiveNoEdges) {
  for (const bool entity : {true, false}) {
    SCOPED_TRACE(entity);
    const std::vector<KvDbObjectId> outer = square();
    const KvDbObjectId id = hatchOver(outer, {});
    const KvDbObjectId side = addLine(2, 2, 5, 2);
    const KvDbObjectId mute =
        entity ? add(KvDbTestEntity::create().get())
               : database->addObject(KvDbXrecord::createInstance().get(), drawing->modelSpace);
    {
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
      h->appendEdgeLoop(0, {KvDbHatchEdge::line({2, 2}, {5, 2})}, {side, mute});
    }
    if (entity) {
      side.openOrThrow(KvDb::openForWriting)->setErased(true);
    } else {
      const KvSmartPtr<KvDbLine> l = KvDbLine::cast(side.openOrThrow(KvDb::openForWriting).get());
      l->putEndPoint(KvGePoint3d(6, 2, 0));
    }
    const KvSmartPtr<KvDbHatch> h = hatch(id);
    EXPECT_EQ(h->isAssociative(), entity);
    ASSERT_EQ(h->numLoops(), 2);
    const KvDbHatchLoop& loop = h->loopAt(1);
    if (entity) {
      EXPECT_TRUE(loop.typeFlags & KvDbHatchLoop::kNotClosed);
      ASSERT_EQ(loop.sourceIds.length(), 2);
      EXPECT_TRUE(loop.sourceIds[0].isNull());
      EXPECT_EQ(loop.sourceIds[1], mute);
    } else {
      EXPECT_TRUE(loop.sourceIds.isEmpty());
      EXPECT_EQ(loop.edges.size(), 1u);
    }
  }
}

// A boundary pulled open is still followed by a pattern, which needs no closed chain (nor marks
// the loop open); a solid fill with no closed loop left stops following.
TEST_F(HatchFollowsBoundary, ABoundaryPulledOpenEndsOnlyASolidFillsAssociativity) {
  for (const bool solid : {false, true}) {
    SCOPED_TRACE(solid);
    const std::vector<KvDbObjectId> outer = square();
    const KvDbObjectId id = hatchOver(outer, {});
    if (solid) {
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
      h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    }
    {
      const KvSmartPtr<KvDbLine> side =
          KvDbLine::cast(outer[1].openOrThrow(KvDb::openForWriting).get());
      side->putStartPoint(KvGePoint3d(50, 50, 0));
      side->putEndPoint(KvGePoint3d(60, 60, 0));
    }
    const KvSmartPtr<KvDbHatch> h = hatch(id);
    EXPECT_EQ(h->isAssociative(), !solid);
    ASSERT_EQ(h->numLoops(), 1);
    EXPECT_EQ(h->loopAt(0).sourceIds.length(), solid ? 0 : 4);
    if (!solid) EXPECT_FALSE(h->loopAt(0).typeFlags & KvDbHatchLoop::kNotClosed);
  }
}

// A copy stays associative only when every boundary object of the hatch was copied with it:
// then it follows the copied objects, otherwise it keeps its loops and lets go of every object.
TEST_F(HatchFollowsBoundary, CopiesStayAssociativeOnlyWithAllTheirBoundaries) {
  const struct {
    const char* name;
    size_t copiedLines;  // of the four lines of the square, the first so many go with the copy
    bool associative;
  } cases[] = {
      {"the hatch alone", 0, false},
      {"the hatch and half its boundary", 2, false},
      {"the hatch and all its boundary", 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<KvDbObjectId> outer = square();
    const KvDbObjectId id = hatchOver(outer, {});
    KvArray<KvDbObjectId> ids;
    ids.pushBack(id);
    for (size_t i = 0; i < c.copiedLines; ++i) ids.pushBack(outer[i]);
    KvStaticRxObject<KvDbIdMappingImpl> map;
    database->copyObjectsDeep(ids, database->modelSpaceBlockId(), map);
    const KvDbObjectId copy = kvdbCloneIdOf(map, id);
    ASSERT_FALSE(copy.isNull());
    std::vector<KvDbObjectId> copiedLines;
    for (size_t i = 0; i < c.copiedLines; ++i) copiedLines.push_back(kvdbCloneIdOf(map, outer[i]));

    KvSmartPtr<KvDbHatch> h = hatch(copy);
    EXPECT_EQ(h->isAssociative(), c.associative);
    ASSERT_EQ(h->numLoops(), 1);
    EXPECT_EQ(h->loopAt(0).edges.size(), 4u);
    // The original keeps its links.
    EXPECT_TRUE(hatch(id)->isAssociative());
    for (const KvDbObjectId& source : outer) {
      EXPECT_TRUE(source.openOrThrow()->hasPersistentReactor(id));
      EXPECT_FALSE(source.openOrThrow()->hasPersistentReactor(copy));
    }
    if (!c.associative) {
      EXPECT_TRUE(h->loopAt(0).sourceIds.isEmpty());
      for (const KvDbObjectId& line : copiedLines) {
        EXPECT_FALSE(line.openOrThrow()->hasPersistentReactor(copy));
        EXPECT_FALSE(line.openOrThrow()->hasPersistentReactor(id));
      }
      continue;
    }
    ASSERT_EQ(h->loopAt(0).sourceIds.length(), 4);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(h->loopAt(0).sourceIds[int32_t(i)], copiedLines[i]);
      EXPECT_TRUE(copiedLines[i].openOrThrow()->hasPersistentReactor(copy));
    }
    h = nullptr;
    // The copy follows its own boundary, the original stays.
    {
      const KvSmartPtr<KvDbLine> top =
          KvDbLine::cast(copiedLines[2].openOrThrow(KvDb::openForWriting).get());
      top->putStartPoint(KvGePoint3d(10, 12, 0));
      top->putEndPoint(KvGePoint3d(0, 12, 0));
    }
    EXPECT_NEAR(hatch(copy)->loopAt(0).edges[2].start.y, 12.0, 1e-12);
    EXPECT_NEAR(hatch(id)->loopAt(0).edges[2].start.y, 10.0, 1e-12);
  }
}

// A hatch moved by itself no longer follows its boundary, which lets it go; a load or a
// conversion moves it with its boundary, and a matrix that moves nothing keeps the links.
TEST_F(HatchFollowsBoundary, AMoveEndsTheLinksOnlyOutsideALoadOrConversion) {
  enum Busy { kIdle, kLoading, kConverting };
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    Busy busy;
    bool associativeAfter;
  } cases[] = {
      {"a move", KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0)), kIdle, false},
      {"a turn", KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1)), kIdle, false},
      {"the identity", KvGeMatrix3d(), kIdle, true},
      {"a move while the drawing loads", KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0)),
       kLoading, true},
      {"a move while the drawing converts",
       KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0)), kConverting, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<KvDbObjectId> outer = square();
    const KvDbObjectId id = hatchOver(outer, {});
    for (const KvDbObjectId& source : outer)
      ASSERT_TRUE(source.openOrThrow()->hasPersistentReactor(id));
    {
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
      database->databaseImpl()->isLoadingFlag_ = c.busy == kLoading;
      {
        const KvDbConversionScope converting(c.busy == kConverting ? database.get() : nullptr);
        EXPECT_EQ(h->transformByMatrix(c.matrix), eOk);
      }
      database->databaseImpl()->isLoadingFlag_ = false;
      EXPECT_EQ(h->isAssociative(), c.associativeAfter);
      EXPECT_EQ(h->loopAt(0).sourceIds.length(), c.associativeAfter ? 4 : 0);
    }
    for (const KvDbObjectId& source : outer)
      EXPECT_EQ(source.openOrThrow()->hasPersistentReactor(id), c.associativeAfter);
  }
}

// Switching associativity off lets every boundary go and empties the loops' sources, once: the
// second time nothing is written. Switching it on again sets the flag and links nothing.
TEST_F(HatchFollowsBoundary, SwitchingAssociativityOffUnlinksTheBoundaryOnce) {
  const std::vector<KvDbObjectId> outer = square();
  const KvDbObjectId id = hatchOver(outer, {});
  hatch(id);
  {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
    h->putAssociative(false);
    EXPECT_FALSE(h->isAssociative());
    EXPECT_TRUE(h->loopAt(0).sourceIds.isEmpty());
  }
  for (const KvDbObjectId& source : outer)
    EXPECT_FALSE(source.openOrThrow()->hasPersistentReactor(id));
  // Opened for reading: the same value asks for no write access.
  EXPECT_NO_THROW(hatch(id)->putAssociative(false));
  {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
    h->putAssociative(true);
    EXPECT_TRUE(h->isAssociative());
    EXPECT_TRUE(h->loopAt(0).sourceIds.isEmpty());
  }
  for (const KvDbObjectId& source : outer)
    EXPECT_FALSE(source.openOrThrow()->hasPersistentReactor(id));
}

// A clone whose source is no hatch names boundaries it cannot know: an error, not a guess.
TEST_F(HatchFollowsBoundary, ACloneOfSomethingElseThanAHatchIsRefused) {
  const std::vector<KvDbObjectId> outer = square();
  const KvDbObjectId id = hatchOver(outer, {});
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
  KvDbCloneIdPair pair{outer[0], id};
  pair.cloned = true;
  KvStaticRxObject<KvDbIdMappingImpl> map;
  try {
    h->addCloneToOwner(pair, nullptr, map);
    ADD_FAILURE() << "no error";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eNotThatKindOfClass);
  }
}

// An application's extension on the hatch class: what it was asked, and the area it gives.
class RecordingHatchPE : public KvDbHatchPE {
 public:
  KvResult computeArea(const KvDbHatch*, double& area) override {
    ++areasAsked;
    area = 42.0;
    return eOk;
  }
  void updateAssociativity(KvDbHatch* hatch) override { updated.push_back(hatch->id()); }
  int32_t areasAsked = 0;
  std::vector<KvDbObjectId> updated;
};

KvStaticRxObject<RecordingHatchPE> gHatchExtension;

// With the extension attached the hatch leaves its area and its associative update to it: a
// moved boundary line is not followed by the hatch itself, and the extension is called when the
// hatch closes after a change of its own. Taken away, the hatch does the work again.
TEST_F(HatchFollowsBoundary, AnAttachedExtensionTakesOverTheAreaAndTheUpdate) {
  const std::vector<KvDbObjectId> outer = square();
  const KvDbObjectId id = hatchOver(outer, {});
  gHatchExtension.areasAsked = 0;
  gHatchExtension.updated.clear();
  KvDbHatch::staticClass()->addExtension(KvDbHatchPE::staticClass(), &gHatchExtension);
  struct Detach {
    ~Detach() { KvDbHatch::staticClass()->removeExtension(KvDbHatchPE::staticClass()); }
  } detach;
  double area = 0.0;
  EXPECT_EQ(hatch(id)->computeArea(area), eOk);
  EXPECT_EQ(area, 42.0);
  EXPECT_EQ(gHatchExtension.areasAsked, 1);
  const auto moveTop = [&](double y) {
    const KvSmartPtr<KvDbLine> top = KvDbLine::cast(outer[2].openOrThrow(KvDb::openForWriting).get());
    top->putStartPoint(KvGePoint3d(10, y, 0));
    top->putEndPoint(KvGePoint3d(0, y, 0));
  };
  const std::set<int32_t> pending = KvDbHatchImpl::of(hatch(id).get())->changedLoops_;
  moveTop(12.0);
  EXPECT_NEAR(hatch(id)->loopAt(0).edges[2].start.y, 10.0, 1e-12);
  EXPECT_EQ(KvDbHatchImpl::of(hatch(id).get())->changedLoops_, pending);
  EXPECT_TRUE(gHatchExtension.updated.empty());
  // A change of the hatch's own: the extension is called when it closes.
  KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get())->putElevation(0.0);
  EXPECT_EQ(gHatchExtension.updated, std::vector<KvDbObjectId>{id});
  EXPECT_NEAR(hatch(id)->loopAt(0).edges[2].start.y, 10.0, 1e-12);

  KvDbHatch::staticClass()->removeExtension(KvDbHatchPE::staticClass());
  moveTop(10.0);
  ASSERT_EQ(hatch(id)->computeArea(area), eOk);
  EXPECT_NEAR(area, 100.0, 1e-9);
  moveTop(14.0);
  EXPECT_NEAR(hatch(id)->loopAt(0).edges[2].start.y, 14.0, 1e-12);
  EXPECT_EQ(gHatchExtension.areasAsked, 1);
  EXPECT_EQ(gHatchExtension.updated.size(), 1u);
}

// A hatch whose island is an annotative text follows the text at each of its scales: after the
// text changes, the hatch keeps a representation per scale of the text, and each bounds the
// text's box at that scale's place and size. The drawing's TILEMODE and current scale stay as
// they were.
class HatchScaleLoops : public KvDbAnnotativeTextTest {
 protected:
  KvDbObjectId addToModel(KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  // The box of the text as it measures at the scale, widened by a third of its height there.
  struct Box {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    void add(const KvGePoint2d& p) {
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
  };
  // The whole drawing through an ASCII DXF file of the version, read into a drawing of its own.
  KvSmartPtr<KvDbDatabase> throughDxf(KvDb::DwgVersion version, std::string& text) {
    database->databaseImpl()->fileVersion_ = version;
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(1 << 16);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    writer->setStream(out.get());
    writer->setFiler(filer.get());
    writer->writeFile(database.get());
    text = bytesOf(*out);
    const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    const KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(4096);
    in->writeBytes(text.data(), uint32_t(text.size()));
    in->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> reader = KvDbAsciiDxfFilerImpl::createInstance();
    loader->setStream(in.get());
    loader->setFiler(reader.get());
    loader->attachDatabase(loaded.get(), nullptr);
    loader->loadDrawing();
    return loaded;
  }
  Box textBoxAt(KvDbObjectId text, const KvChar* scaleName, double height) {
    KvDbObjectContext* before = database->storedAnnotationScale().get();
    database->assignCANNOSCALE(scale(scaleName));
    KvArray<KvGePoint3d> corners;
    KvDbText::cast(text.openOrThrow().get())->fetchBoundingPoints(corners);
    database->assignCANNOSCALE(before);
    Box box;
    for (const KvGePoint3d& c : corners) box.add(KvGePoint2d(c.x, c.y));
    box.minX -= height / 3.0;
    box.minY -= height / 3.0;
    box.maxX += height / 3.0;
    box.maxY += height / 3.0;
    return box;
  }
};

TEST_F(HatchScaleLoops, EachScaleBoundsTheTextAtItsOwnPlaceAndSize) {
  KvDbObjectId textId;
  std::vector<KvDbHatchEdge> textEdges;
  {
    const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
    text->putTextString(KvString(u"AB"));
    text->putPosition(KvGePoint3d(10, 10, 0));
    text->putHeight(2.5);
    textId = addToModel(text.get());
    KvDbEntityImpl::of(text.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(text.get());
    ASSERT_EQ(extension->attachContext(text.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(extension->attachContext(text.get(), scale(u"1:2")), eOk);
    KvDbTextObjectContextData::cast(extension->contextDataFor(text.get(), scale(u"1:2")).get())
        ->putPosition(KvGePoint2d(20, 15));
    textEdges = kvdbHatchEdgesFromEntity(text.get(), KvGeVector3d(0, 0, 1), 0.0);
  }
  std::vector<KvDbObjectId> outer;
  for (const auto& l : {std::array<double, 4>{0, 0, 40, 0}, {40, 0, 40, 40}, {40, 40, 0, 40},
                        {0, 40, 0, 0}})
    outer.push_back(addToModel(line(l[0], l[1], l[2], l[3]).get()));
  KvDbObjectId hatchId;
  {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    h->putAssociative(true);
    std::vector<KvDbHatchEdge> edges;
    KvArray<KvDbObjectId> sources;
    for (const KvDbObjectId& id : outer) {
      const KvSmartPtr<KvDbEntity> e = KvDbEntity::cast(id.openOrThrow().get());
      const std::vector<KvDbHatchEdge> more = kvdbHatchEdgesFromEntity(e.get(), KvGeVector3d(0, 0, 1), 0.0);
      edges.insert(edges.end(), more.begin(), more.end());
      sources.pushBack(id);
    }
    h->appendEdgeLoop(KvDbHatchLoop::kExternal, edges, sources);
    KvArray<KvDbObjectId> island;
    island.pushBack(textId);
    h->appendEdgeLoop(KvDbHatchLoop::kTextbox | KvDbHatchLoop::kAnnotative, textEdges, island);
    hatchId = addToModel(h.get());
  }
  ASSERT_FALSE(kvdbIsAnnotativeByContextData(hatchId.openOrThrow().get()));
  // Paper space shows the model through a viewport of its own scale; the update measures at
  // the model's scales all the same.
  {
    const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
    KvDbBlockTableRecord::query(database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(viewport.get());
    ASSERT_EQ(viewport->putAnnotationScale(scale(u"1:2")), eOk);
  }
  bool& tileMode = kvdbRawHeader(database.get()).vars.TILEMODE;
  for (const bool tile : {true, false}) {
    SCOPED_TRACE(tile);
    tileMode = tile;
    {
      const KvSmartPtr<KvDbText> moved = KvDbText::cast(textId.openOrThrow(KvDb::openForWriting).get());
      moved->putPosition(KvGePoint3d(tile ? 12 : 13, 10, 0));
    }
    EXPECT_EQ(tileMode, tile);
    tileMode = true;
    EXPECT_EQ(database->storedAnnotationScale().get(), scale(u"1:1"));
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(hatchId.openOrThrow().get());
    ASSERT_TRUE(h->isAssociative());
    const KvDbObjectContextPEPtr own = kvdbObjectContextPE(h.get());
    ASSERT_TRUE(own);
    const struct {
      const char* label;
      const KvChar* name;
      double height;
    } scales[] = {{"1:1", u"1:1", 2.5}, {"1:2", u"1:2", 5.0}};
    for (const auto& at : scales) {
      SCOPED_TRACE(at.label);
      const KvSmartPtr<KvDbHatchScaleContextData> data =
          KvDbHatchScaleContextData::query(own->contextDataFor(h.get(), scale(at.name)).get());
      ASSERT_TRUE(data);
      const std::vector<KvDbHatchLoop>& loops = data->hatchDataImpl()->loops;
      ASSERT_EQ(loops.size(), 2u);
      // The lines are no annotation: that loop is the hatch's own at every scale.
      EXPECT_FALSE(loops[0].hasGeometry());
      EXPECT_EQ(loops[0].typeFlags, h->loopAt(0).typeFlags);
      ASSERT_EQ(loops[1].edges.size(), 4u);
      EXPECT_TRUE(loops[1].typeFlags & KvDbHatchLoop::kTextbox);
      EXPECT_EQ(loops[1].sourceIds.length(), 1);
      Box got;
      for (const KvDbHatchEdge& e : loops[1].edges) got.add(e.start);
      const Box expected = textBoxAt(textId, at.name, at.height);
      EXPECT_NEAR(got.minX, expected.minX, 1e-9);
      EXPECT_NEAR(got.minY, expected.minY, 1e-9);
      EXPECT_NEAR(got.maxX, expected.maxX, 1e-9);
      EXPECT_NEAR(got.maxY, expected.maxY, 1e-9);
    }
  }
  // The loops of each scale travel through DXF files: a loop without geometry of its own comes
  // back so, the text's box at 1:2 edge by edge.
  std::vector<KvDbHatchLoop> before;
  KvDbHandle stored;
  {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(hatchId.openOrThrow().get());
    for (const KvDbContextDataEntry& e :
         KvDbEntityImpl::of(h.get())->contextDataManager()->subManager(u"ACDB_ANNOTATIONSCALES")->entries())
      if (e.data && e.data->context() == scale(u"1:2")) {
        before = KvDbHatchScaleContextData::cast(e.data.get())->hatchDataImpl()->loops;
        stored = e.dataId.handle();
      }
  }
  ASSERT_EQ(before.size(), 2u);
  KvDxfAuditBatch batch("hatch-scale-loops");
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    std::string text;
    const KvSmartPtr<KvDbDatabase> loaded = throughDxf(version, text);
    batch.add("hatch-scale-loops-" + std::to_string(int(version)), text);
    const KvDbObjectId back = loaded->getObjectIdByHandle(stored);
    ASSERT_FALSE(back.isNull());
    const KvSmartPtr<KvDbHatchScaleContextData> data =
        KvDbHatchScaleContextData::query(back.openOrThrow().get());
    ASSERT_TRUE(data);
    const std::vector<KvDbHatchLoop>& loops = data->hatchDataImpl()->loops;
    ASSERT_EQ(loops.size(), before.size());
    EXPECT_FALSE(loops[0].hasGeometry());
    ASSERT_EQ(loops[1].edges.size(), before[1].edges.size());
    EXPECT_EQ(loops[1].typeFlags, before[1].typeFlags);
    for (size_t i = 0; i < before[1].edges.size(); ++i) {
      EXPECT_LT(loops[1].edges[i].start.distanceTo(before[1].edges[i].start), 1e-9);
      EXPECT_LT(loops[1].edges[i].end.distanceTo(before[1].edges[i].end), 1e-9);
    }
  }
  batch.check();
}

}  // namespace
}  // namespace kvdbhatchassociativitytest
