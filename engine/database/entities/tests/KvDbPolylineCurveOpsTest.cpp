// The 2D and 3D polylines' area, reversal and explode: tables of small polylines against values
// worked out by hand, and the explode checked against the curve the polyline itself answers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSubentPath.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGiDrawObjectForExplode.h"

namespace kvdbpolylinecurveopstest {

namespace {

constexpr double kPi = std::numbers::pi;

struct V {
  double x, y, bulge = 0.0, start = 0.0, end = 0.0;
  KvDb::Vertex2dType kind = KvDb::k2dVertex;
};

class PolylineCurveOps : public KvDbEntitiesTest {
 protected:
  KvSmartPtr<KvDb2dPolyline> make(const std::vector<V>& vertices, bool closed,
                                  double elevation = 0.0) {
    const KvSmartPtr<KvDb2dPolyline> p = KvDb2dPolyline::createInstance();
    p->putElevation(elevation);
    for (const V& at : vertices) {
      const KvSmartPtr<KvDb2dVertex> v = KvDb2dVertex::createInstance();
      v->putPosition(KvGePoint3d(at.x, at.y, 0.0));
      v->putBulge(at.bulge);
      v->putStartWidth(at.start);
      v->putEndWidth(at.end);
      v->putVertexType(at.kind);
      p->appendVertex(v.get());
    }
    if (closed) p->makeClosed();
    add(p.get());
    return p;
  }

  static std::vector<V> verticesOf(const KvDb2dPolyline& p) {
    std::vector<V> out;
    for (KvDbObjectIteratorPtr it = p.vertexIterator(); !it->done(); it->step()) {
      const auto v = KvDb2dVertex::cast(it->entity().get());
      const KvGePoint3d at = v->fetchPosition();
      out.push_back({at.x, at.y, v->fetchBulge(), v->fetchStartWidth(), v->fetchEndWidth(),
                     v->fetchVertexType()});
    }
    return out;
  }
  KvSmartPtr<KvDb3dPolyline> make3d(
      const std::vector<std::pair<KvGePoint3d, KvDb::Vertex3dType>>& vertices, bool closed) {
    const KvSmartPtr<KvDb3dPolyline> p = KvDb3dPolyline::createInstance();
    for (const auto& v : vertices) {
      const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
      vertex->putPosition(v.first);
      vertex->putVertexType(v.second);
      p->appendVertex(vertex.get());
    }
    if (closed) p->makeClosed();
    add(p.get());
    return p;
  }
  static std::vector<KvGePoint3d> points3d(const KvDb3dPolyline& p) {
    std::vector<KvGePoint3d> out;
    for (KvDbObjectIteratorPtr it = p.vertexIterator(); !it->done(); it->step())
      out.push_back(KvDb3dPolylineVertex::cast(it->entity().get())->fetchPosition());
    return out;
  }
};

}  // namespace

// The composite of a 3D polyline's plain vertices: repeats and frame vertices left out, the
// closing segment for a closed one; and back, the composite's points become plain vertices.
TEST_F(PolylineCurveOps, A3dPolylineGoesToAndFromACompositeOfItsSegments) {
  using P = KvGePoint3d;
  const auto plain = KvDb::k3dSimpleVertex;
  const auto frame = KvDb::k3dControlVertex;
  const struct {
    const char* what;
    std::vector<std::pair<P, KvDb::Vertex3dType>> vertices;
    bool closed;
    KvResult result;
    std::vector<std::pair<P, P>> segments;
  } cases[] = {
      {"open, a repeat and a frame vertex left out",
       {{P(0, 0, 0), plain}, {P(0, 0, 0), plain}, {P(9, 9, 9), frame}, {P(1, 0, 1), plain}},
       false,
       eOk,
       {{P(0, 0, 0), P(1, 0, 1)}}},
      {"closed triangle",
       {{P(0, 0, 0), plain}, {P(2, 0, 0), plain}, {P(2, 2, 1), plain}},
       true,
       eOk,
       {{P(0, 0, 0), P(2, 0, 0)}, {P(2, 0, 0), P(2, 2, 1)}, {P(2, 2, 1), P(0, 0, 0)}}},
      {"only frame vertices", {{P(0, 0, 0), frame}, {P(1, 1, 1), frame}}, false, eNullExtents, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto polyline = make3d(c.vertices, c.closed);
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(polyline->toGeCurve(curve), c.result);
    if (c.result != eOk) continue;
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->kind(), kCompositeCrv3d);
    const KvGeCurve3dList& parts = static_cast<KvGeCompositeCurve3d&>(*curve).curveList();
    ASSERT_EQ(parts.size(), c.segments.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      ASSERT_EQ(parts[i]->kind(), kLineSeg3d);
      const auto& segment = static_cast<const KvGeLineSeg3d&>(*parts[i]);
      EXPECT_TRUE(segment.startPoint().isEqualTo(c.segments[i].first)) << i;
      EXPECT_TRUE(segment.endPoint().isEqualTo(c.segments[i].second)) << i;
    }
  }

  // Back: a line, then a 3D polyline whose first point repeats the line's end.
  const auto target = make3d({{P(7, 7, 7), frame}, {P(8, 8, 8), plain}}, false);
  KvGeCurve3dList parts;
  parts.push_back(std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)));
  KvArray<P> fit;
  for (const P& p : {P(1, 0, 0), P(1, 1, 0), P(2, 1, 3)})
    fit.pushBack(p);
  parts.push_back(std::make_shared<KvGePolyline3d>(fit));
  ASSERT_EQ(target->fromGeCurve(KvGeCompositeCurve3d(parts), nullptr, kvgeDefaultTolerance), eOk);
  const std::vector<P> made = points3d(*target);
  const P expected[] = {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(2, 1, 3)};
  ASSERT_EQ(made.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(made[i].isEqualTo(expected[i])) << i;
  // What the polyline answers is the composite's curve again.
  std::unique_ptr<KvGeCurve3d> again;
  ASSERT_EQ(target->toGeCurve(again), eOk);
  EXPECT_EQ(static_cast<KvGeCompositeCurve3d&>(*again).curveList().size(), 3u);

  // A lone 3D polyline and a line segment are refused, nothing changed.
  EXPECT_EQ(target->fromGeCurve(KvGePolyline3d(fit), nullptr, kvgeDefaultTolerance),
            eNotImplementedYet);
  EXPECT_EQ(
      target->fromGeCurve(KvGeLineSeg3d(P(0, 0, 0), P(1, 1, 1)), nullptr, kvgeDefaultTolerance),
      eWrongObjectType);
  EXPECT_EQ(points3d(*target).size(), 4u);
}

// Each segment of the composite is the polyline's own: its ends at the vertices and its middle
// where the polyline puts the middle of that segment (bulged ones included, either way round,
// under a turned-over normal and an elevation).
TEST_F(PolylineCurveOps, A2dPolylineGoesToACompositeOfItsLinesAndArcs) {
  const struct {
    const char* what;
    std::vector<V> vertices;
    bool closed;
    KvGeVector3d normal;
    double elevation;
    size_t segments;
  } cases[] = {
      {"open, a counter-clockwise half turn", {{0, 0, 1}, {2, 0}, {2, 3}}, false, {0, 0, 1}, 0, 2},
      {"closed, a clockwise bulge", {{0, 0}, {4, 0, -0.5}, {4, 4}, {0, 4}}, true, {0, 0, 1}, 0, 4},
      {"turned-over normal at an elevation",
       {{1, 1, 0.3}, {3, 2, -2}, {0, 5}},
       false,
       {0, 0, -1},
       2.5,
       2},
      {"tilted plane", {{0, 0, 0.7}, {3, 0}, {3, 3, 0.2}}, true, {0, 1, 1}, -1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto polyline = make(c.vertices, c.closed);
    polyline->putNormal(c.normal);
    polyline->putElevation(c.elevation);
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(polyline->toGeCurve(curve), eOk);
    ASSERT_EQ(curve->kind(), kCompositeCrv3d);
    const KvGeCurve3dList& parts = static_cast<KvGeCompositeCurve3d&>(*curve).curveList();
    ASSERT_EQ(parts.size(), c.segments);
    for (size_t k = 0; k < parts.size(); ++k) {
      SCOPED_TRACE(k);
      KvGeParamInterval range;
      parts[k]->getInterval(range);
      const double at[] = {range.lowerBound, (range.lowerBound + range.upperBound) / 2,
                           range.upperBound};
      for (int32_t i = 0; i < 3; ++i) {
        KvGePoint3d own;
        ASSERT_EQ(polyline->pointFromParam(double(k) + 0.5 * i, own), eOk);
        EXPECT_LT(parts[k]->evalPoint(at[i]).distanceTo(own), 1e-9) << i;
      }
    }
  }
  // Vertices all in one place give no segment.
  std::unique_ptr<KvGeCurve3d> none;
  EXPECT_EQ(make({{1, 1, 0.5}, {1, 1}}, true)->toGeCurve(none), eNullExtents);
}

// Back from the composite: a new 2D polyline made from the curve of each case traces the same
// path segment by segment (a closed one as an open one through its first vertex again), whatever
// way the plane's normal turns; curves it cannot hold are refused.
TEST_F(PolylineCurveOps, A2dPolylineComesBackFromTheCompositeOfItsSegments) {
  const struct {
    const char* what;
    std::vector<V> vertices;
    bool closed;
    KvGeVector3d normal;
    double elevation;
  } cases[] = {
      {"open, a counter-clockwise half turn", {{0, 0, 1}, {2, 0}, {2, 3}}, false, {0, 0, 1}, 0},
      {"closed, a clockwise bulge", {{0, 0}, {4, 0, -0.5}, {4, 4}, {0, 4}}, true, {0, 0, 1}, 0},
      {"turned-over normal at an elevation",
       {{1, 1, 0.3}, {3, 2, -2}, {0, 5}},
       false,
       {0, 0, -1},
       2.5},
      {"tilted plane", {{0, 0, 0.7}, {3, 0}, {3, 3, 0.2}}, true, {0, 1, 1}, -1},
      {"lines only, below the XY plane", {{0, 0}, {1, 0}, {1, 2}}, false, {0, 0, -1}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto source = make(c.vertices, c.closed);
    source->putNormal(c.normal);
    source->putElevation(c.elevation);
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(source->toGeCurve(curve), eOk);
    const auto made = make({{9, 9, 0.4}, {8, 8}}, false);  // replaced whole
    ASSERT_EQ(made->fromGeCurve(*curve, nullptr, kvgeDefaultTolerance), eOk);
    const size_t segments = c.vertices.size() - (c.closed ? 0 : 1);
    EXPECT_EQ(verticesOf(*made).size(), segments + 1);
    double end = 0.0;
    ASSERT_EQ(made->paramOfEnd(end), eOk);
    EXPECT_NEAR(end, double(segments), 1e-12);
    for (size_t k = 0; k < segments; ++k)
      for (const double f : {0.0, 0.25, 0.5, 0.75}) {
        KvGePoint3d expected, actual;
        ASSERT_EQ(source->pointFromParam(double(k) + f, expected), eOk);
        ASSERT_EQ(made->pointFromParam(double(k) + f, actual), eOk);
        EXPECT_LT(actual.distanceTo(expected), 1e-9) << k << " " << f;
      }
  }

  using P = KvGePoint3d;
  const auto target = make({{0, 0, 0.5}, {1, 0}}, false);
  KvGeCurve3dList bent;
  bent.push_back(std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)));
  bent.push_back(std::make_shared<KvGeLineSeg3d>(P(1, 0, 0), P(1, 1, 1)));
  bent.push_back(std::make_shared<KvGeLineSeg3d>(P(1, 1, 1), P(0, 1, 3)));
  EXPECT_EQ(target->fromGeCurve(KvGeCompositeCurve3d(bent), nullptr, kvgeDefaultTolerance),
            eNonPlanarEntity);
  EXPECT_EQ(verticesOf(*target).size(), 2u) << "a curve off one plane changes nothing";
  KvArray<P> fit;
  for (const P& p : {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)})
    fit.pushBack(p);
  EXPECT_EQ(target->fromGeCurve(KvGePolyline3d(fit), nullptr, kvgeDefaultTolerance),
            eNotImplementedYet);
  EXPECT_EQ(
      target->fromGeCurve(KvGeLineSeg3d(P(0, 0, 0), P(1, 1, 0)), nullptr, kvgeDefaultTolerance),
      eWrongObjectType);
  EXPECT_TRUE(verticesOf(*target).empty()) << "emptied before the kind is looked at";
}

// A 2D polyline draws as the lightweight polyline it converts to: what the explode engine
// collects from its drawing is that polyline, vertex by vertex, with its plane and widths.
// The vertices a composite gives are made for the polyline: they take its layer, linetype and
// colour, as an inserted vertex does, so that the audit finds nothing to match; a composite
// carries no widths, so theirs stay 0 whatever the polyline's defaults.
TEST_F(PolylineCurveOps, VerticesFromACompositeTakeThePolylinesProperties) {
  using P = KvGePoint3d;
  KvGeCurve3dList parts;
  parts.push_back(std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(3, 0, 0)));
  parts.push_back(std::make_shared<KvGeLineSeg3d>(P(3, 0, 0), P(3, 2, 0)));
  const struct {
    bool resident;
    double startWidth, endWidth;
  } kCases[] = {{true, 0.0, 0.0}, {true, 0.5, 1.5}, {false, 0.25, 0.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.resident);
    KvSmartPtr<KvDb2dPolyline> target;
    if (c.resident) {
      target = make({{9, 9}, {8, 8}}, false);
    } else {
      target = KvDb2dPolyline::createInstance();
    }
    target->putColorIndex(3);
    target->putDefaultStartWidth(c.startWidth);
    target->putDefaultEndWidth(c.endWidth);
    ASSERT_EQ(target->fromGeCurve(KvGeCompositeCurve3d(parts), nullptr, kvgeDefaultTolerance),
              eOk);
    int32_t count = 0;
    for (KvDbObjectIteratorPtr it = target->vertexIterator(); !it->done(); it->step(), ++count) {
      const auto v = KvDb2dVertex::cast(it->entity().get());
      EXPECT_EQ(v->fetchColorIndex(), 3);
      EXPECT_EQ(v->layerObjectId(), target->layerObjectId());
      EXPECT_EQ(v->fetchLinetypeId(), target->fetchLinetypeId());
      EXPECT_EQ(v->fetchStartWidth(), 0.0);
      EXPECT_EQ(v->fetchEndWidth(), 0.0);
    }
    EXPECT_EQ(count, 3);
  }
}

// Exploded through its drawing, a 2D polyline gives the pieces its lightweight form draws: no
// polyline, a line per straight segment and an arc per bulged one, spline frame vertices left
// out.
TEST_F(PolylineCurveOps, A2dPolylineExplodesThroughItsDrawingIntoLinesAndArcs) {
  const auto source = make({{0, 0}, {4, 0, 1}, {6, 0}, {9, 9, 0, 0, 0, KvDb::k2dSplineCtlVertex},
                            {6, 4}},
                           false);
  source->putElevation(2);
  source->putColorIndex(4);
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(source->explodeThroughGraphics(pieces), eOk);
  const struct {
    KvRxClass* (*kind)();
    KvGePoint3d from, to;
  } kWant[] = {
      {[] { return KvDbLine::staticClass(); }, {0, 0, 2}, {4, 0, 2}},
      {[] { return KvDbArc::staticClass(); }, {4, 0, 2}, {6, 0, 2}},
      {[] { return KvDbLine::staticClass(); }, {6, 0, 2}, {6, 4, 2}},
  };
  ASSERT_EQ(pieces.length(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto piece = KvSmartPtr<KvDbCurve>::queryFrom(pieces[i].get());
    ASSERT_TRUE(piece);
    EXPECT_TRUE(piece->isKindOf(kWant[i].kind()));
    EXPECT_EQ(piece->fetchColorIndex(), 4);
    KvGePoint3d s, e;
    ASSERT_EQ(piece->pointOfStart(s), eOk);
    ASSERT_EQ(piece->pointOfEnd(e), eOk);
    // An arc runs counter-clockwise, from whichever end that puts first.
    if (s.distanceTo(kWant[i].from) > 1e-9) std::swap(s, e);
    EXPECT_LT(s.distanceTo(kWant[i].from), 1e-9);
    EXPECT_LT(e.distanceTo(kWant[i].to), 1e-9);
  }
}

TEST_F(PolylineCurveOps, A2dPolylineDrawsAsItsLightweightForm) {
  const auto source = make({{0, 0, 0.5, 0.1, 0.2}, {4, 0, 0, 0.3, 0.3}, {4, 3, -1, 0, 0.4}}, true);
  source->putNormal(KvGeVector3d(0, 0, -1));
  source->putElevation(2);
  KvArray<KvDbObjectPtr> pieces;
  KvGiDrawObjectForExplode engine;
  ASSERT_EQ(engine.collectEntities(source.get(), pieces), eOk);
  ASSERT_EQ(pieces.length(), 1);
  const auto drawn = KvSmartPtr<KvDbPolyline>::queryFrom(pieces[0].get());
  ASSERT_TRUE(drawn) << pieces[0]->dynamicClass()->className().toAnsi();
  const std::vector<V> vertices = verticesOf(*source);
  ASSERT_EQ(drawn->vertexCount(), vertices.size());
  for (uint32_t i = 0; i < drawn->vertexCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(drawn->fetchPoint2dAt(i).isEqualTo(KvGePoint2d(vertices[i].x, vertices[i].y)));
    EXPECT_EQ(drawn->fetchBulgeAt(i), vertices[i].bulge);
    double start = 0.0, end = 0.0;
    drawn->fetchWidthsAt(i, start, end);
    EXPECT_EQ(start, vertices[i].start);
    EXPECT_EQ(end, vertices[i].end);
  }
  bool closed = false;
  drawn->curveIsClosed(closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(drawn->fetchElevation(), 2.0);
  EXPECT_EQ(drawn->fetchNormal().z, -1.0);
}

// Markers and paths of a 2D polyline name its curve vertices 1 to n, frame vertices left out;
// the entity of an edge path is the explode's piece of that segment.
TEST_F(PolylineCurveOps, A2dPolylineNamesItsEdgesAndVerticesByMarker) {
  auto frame = V{9, 9};
  frame.kind = KvDb::k2dSplineCtlVertex;
  const auto polyline = make({{0, 0, 0.5}, frame, {4, 0}, {4, 3}}, false);
  const struct {
    int32_t type;
    intptr_t index;
    KvResult result;
  } cases[] = {{2, 0, eInvalidInput}, {2, 1, eOk},           {3, 3, eOk},
               {2, 4, eInvalidInput}, {1, 1, eInvalidInput}, {4, 2, eInvalidInput}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.index));
    KvArray<KvDbFullSubentPath> paths;
    EXPECT_EQ(polyline->subentPathsAtMarker(c.type, c.index, KvGePoint3d(), KvGeMatrix3d(), paths),
              c.result);
    KvDbFullSubentPath path;
    path.objectIds.pushBack(polyline->id());
    path.subentId.type = c.type;
    path.subentId.index = c.index;
    KvArray<intptr_t> markers;
    EXPECT_EQ(polyline->markersAtSubentPath(path, markers), c.result);
    if (c.result != eOk) continue;
    ASSERT_EQ(paths.length(), 1);
    EXPECT_EQ(paths[0].subentId.index, c.index);
    EXPECT_EQ(paths[0].subentId.type, c.type);
    EXPECT_EQ(markers, (KvArray<intptr_t>{c.index}));
  }
  KvArray<KvSmartPtr<KvDbEntity>> pieces;
  ASSERT_EQ(polyline->explode(pieces), eOk);
  ASSERT_EQ(pieces.length(), 2);
  for (intptr_t n = 1; n <= 3; ++n) {
    KvDbFullSubentPath path;
    path.objectIds.pushBack(polyline->id());
    path.subentId.type = 2;
    path.subentId.index = n;
    const KvSmartPtr<KvDbEntity> edge = polyline->subentObject(path);
    if (n == 3) {
      EXPECT_FALSE(edge) << "an open polyline has no segment from its last vertex";
      continue;
    }
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->dynamicClass(), pieces[int32_t(n - 1)]->dynamicClass());
    const auto curve = KvSmartPtr<KvDbCurve>::queryFrom(edge.get());
    const auto piece = KvSmartPtr<KvDbCurve>::queryFrom(pieces[int32_t(n - 1)].get());
    KvGePoint3d a, b, c, d;
    ASSERT_EQ(curve->pointOfStart(a), eOk);
    ASSERT_EQ(piece->pointOfStart(b), eOk);
    ASSERT_EQ(curve->pointOfEnd(c), eOk);
    ASSERT_EQ(piece->pointOfEnd(d), eOk);
    EXPECT_TRUE(a.isEqualTo(b) && c.isEqualTo(d));
  }
  EXPECT_TRUE(KvSmartPtr<KvDbArc>::queryFrom(pieces[0].get())) << "the bulged first segment";
}

// The area of a tilted 3 by 2 rectangle (frame vertices left out) is 6 whichever way it runs;
// off one plane there is none.
// Exploded through its drawing, a 3D polyline gives a line per drawn segment: its curve
// vertices in order, the closing segment of a closed one, frame vertices left out.
TEST_F(PolylineCurveOps, A3dPolylineExplodesThroughItsDrawingIntoLines) {
  using P = KvGePoint3d;
  const struct {
    bool closed;
    std::vector<std::pair<P, P>> lines;
  } kCases[] = {
      {false, {{P(0, 0, 0), P(4, 0, 1)}, {P(4, 0, 1), P(4, 3, 2)}}},
      {true, {{P(0, 0, 0), P(4, 0, 1)}, {P(4, 0, 1), P(4, 3, 2)}, {P(4, 3, 2), P(0, 0, 0)}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.closed);
    const auto source = make3d({{P(0, 0, 0), KvDb::k3dSimpleVertex},
                                {P(9, 9, 9), KvDb::k3dControlVertex},
                                {P(4, 0, 1), KvDb::k3dSimpleVertex},
                                {P(4, 3, 2), KvDb::k3dSimpleVertex}},
                               c.closed);
    source->putColorIndex(6);
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(source->explodeThroughGraphics(pieces), eOk);
    ASSERT_EQ(size_t(pieces.length()), c.lines.size());
    for (int32_t i = 0; i < pieces.length(); ++i) {
      SCOPED_TRACE(i);
      const auto line = KvDbLine::cast(pieces[i].get());
      ASSERT_TRUE(line);
      EXPECT_EQ(line->fetchColorIndex(), 6);
      EXPECT_LT(line->fetchStartPoint().distanceTo(c.lines[size_t(i)].first), 1e-12);
      EXPECT_LT(line->fetchEndPoint().distanceTo(c.lines[size_t(i)].second), 1e-12);
    }
  }
}

// An edge path names an arc for any bulge beyond 1e-10, where the explode draws the line still
// below 1e-6; the closing edge exists only on a closed polyline.
TEST_F(PolylineCurveOps, A2dPolylineEdgeIsAnArcForEveryBulgeBeyondTheTolerance) {
  const struct {
    double bulge;
    bool closed;
    intptr_t edge;
    const char* kind;  // of the edge entity; null: none
    const char* exploded;
  } kCases[] = {
      {5e-7, false, 1, "AcDbArc", "AcDbLine"},
      {5e-11, false, 1, "AcDbLine", "AcDbLine"},
      {0.5, false, 1, "AcDbArc", "AcDbArc"},
      {-0.25, true, 3, "AcDbArc", "AcDbArc"},
      {0.5, false, 3, nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bulge);
    // The bulge sits on the vertex that starts the edge asked for.
    std::vector<V> vertices = {{0, 0}, {4, 0}, {4, 3}};
    vertices[size_t(c.edge - 1)].bulge = c.bulge;
    const auto polyline = make(vertices, c.closed, 1.5);
    KvDbFullSubentPath path;
    path.objectIds.pushBack(polyline->id());
    path.subentId.type = 2;
    path.subentId.index = c.edge;
    const KvSmartPtr<KvDbEntity> edge = polyline->subentObject(path);
    if (!c.kind) {
      EXPECT_FALSE(edge);
      continue;
    }
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->dynamicClass()->className(), KvString(c.kind, kvCodePageUtf8));
    KvArray<KvSmartPtr<KvDbEntity>> pieces;
    ASSERT_EQ(polyline->explode(pieces), eOk);
    ASSERT_GE(pieces.length(), int32_t(c.edge));
    EXPECT_EQ(pieces[int32_t(c.edge - 1)]->dynamicClass()->className(),
              KvString(c.exploded, kvCodePageUtf8));
    // Either way the edge runs between the segment's ends, and an arc through the bulge's
    // middle point.
    const V& a = vertices[size_t(c.edge - 1)];
    const V& bv = vertices[size_t(c.edge) % vertices.size()];
    const auto curve = KvSmartPtr<KvDbCurve>::queryFrom(edge.get());
    KvGePoint3d s, e;
    ASSERT_EQ(curve->pointOfStart(s), eOk);
    ASSERT_EQ(curve->pointOfEnd(e), eOk);
    if (s.distanceTo(KvGePoint3d(a.x, a.y, 1.5)) > 1e-9) std::swap(s, e);
    EXPECT_LT(s.distanceTo(KvGePoint3d(a.x, a.y, 1.5)), 1e-9);
    EXPECT_LT(e.distanceTo(KvGePoint3d(bv.x, bv.y, 1.5)), 1e-9);
    if (std::string(c.kind) != "AcDbArc") continue;
    const double h = c.bulge * 0.5;
    const KvGePoint3d middle(0.5 * (a.x + bv.x) + h * (bv.y - a.y),
                             0.5 * (a.y + bv.y) - h * (bv.x - a.x), 1.5);
    double start = 0.0, end = 0.0;
    ASSERT_EQ(curve->paramOfStart(start), eOk);
    ASSERT_EQ(curve->paramOfEnd(end), eOk);
    KvGePoint3d m;
    ASSERT_EQ(curve->pointFromParam(0.5 * (start + end), m), eOk);
    EXPECT_LT(m.distanceTo(middle), 1e-6);
  }
}

TEST_F(PolylineCurveOps, A3dPolylineAnswersTheAreaItEncloses) {
  using P = KvGePoint3d;
  const auto plain = KvDb::k3dSimpleVertex;
  const double s = std::sqrt(0.5);
  const struct {
    const char* what;
    std::vector<std::pair<P, KvDb::Vertex3dType>> vertices;
    KvResult result;
    double area;
  } cases[] = {
      {"tilted rectangle",
       {{P(0, 0, 0), plain},
        {P(3, 0, 0), plain},
        {P(9, 9, 9), KvDb::k3dControlVertex},
        {P(3, 2 * s, 2 * s), plain},
        {P(0, 2 * s, 2 * s), plain}},
       eOk,
       6.0},
      {"the other way round",
       {{P(0, 2 * s, 2 * s), plain}, {P(3, 2 * s, 2 * s), plain}, {P(3, 0, 0), plain},
        {P(0, 0, 0), plain}},
       eOk,
       6.0},
      {"off one plane",
       {{P(0, 0, 0), plain}, {P(1, 0, 0), plain}, {P(1, 1, 0), plain}, {P(0, 1, 1), plain}},
       eNotApplicable,
       0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double area = -1.0;
    ASSERT_EQ(make3d(c.vertices, true)->areaOf(area), c.result);
    if (c.result == eOk) EXPECT_NEAR(area, c.area, 1e-9);
  }
}

TEST_F(PolylineCurveOps, A3dPolylineAnswersWhetherItLiesInAPlane) {
  using P = KvGePoint3d;
  const auto plain = KvDb::k3dSimpleVertex;
  const struct {
    const char* what;
    std::vector<P> points;
    int32_t planarity;
    KvResult result;
  } cases[] = {
      {"tilted square", {P(0, 0, 0), P(1, 0, 1), P(1, 1, 1), P(0, 1, 0)}, 1, eOk},
      {"collinear", {P(0, 0, 0), P(1, 1, 1), P(2, 2, 2)}, 2, eDegenerateGeometry},
      {"off one plane", {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 1)}, 0, eNonCoplanarGeometry},
      {"no vertex", {}, 2, eDegenerateGeometry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<P, KvDb::Vertex3dType>> vertices;
    for (const P& p : c.points)
      vertices.emplace_back(p, plain);
    const auto polyline = make3d(vertices, false);
    KvGePlane plane;
    int32_t planarity = -1;
    EXPECT_EQ(polyline->fetchPlane(plane, planarity), c.result);
    EXPECT_EQ(planarity, c.planarity);
    EXPECT_EQ(polyline->liesInPlane(), c.planarity != 0);
    if (c.planarity == 1)
      for (const P& p : c.points)
        EXPECT_NEAR(plane.signedDistanceTo(p), 0.0, 1e-12);
  }
}

TEST_F(PolylineCurveOps, AreaCountsChordsAndArcCaps) {
  const struct {
    const char* what;
    std::vector<V> vertices;
    bool closed;
    double area;
  } cases[] = {
      {"open right angle", {{0, 0}, {10, 0}, {10, 10}}, false, 50.0},
      {"the same closed", {{0, 0}, {10, 0}, {10, 10}}, true, 50.0},
      {"a half circle over its chord", {{0, 0, 1}, {2, 0}}, false, kPi / 2},
      {"a clockwise square keeps a positive area", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, true, 4.0},
      {"a closing half disc outside a square", {{0, 0}, {2, 0}, {2, 2}, {0, 2, 1}}, true,
       4.0 + kPi / 2},
      {"the closing bulge of an open polyline counts nothing", {{0, 0}, {2, 0}, {2, 2}, {0, 2, 1}},
       false, 4.0},
      {"a spline frame vertex is not on the curve",
       {{0, 0}, {5, 9, 0, 0, 0, KvDb::k2dSplineCtlVertex}, {10, 0}, {10, 10}}, false, 50.0},
      {"one vertex", {{3, 3}}, false, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = make(c.vertices, c.closed);
    double area = -1.0;
    EXPECT_EQ(p->areaOf(area), eOk);
    EXPECT_NEAR(area, c.area, 1e-12);
  }
}

TEST_F(PolylineCurveOps, ReversalRunsEverySegmentBackwardsWithItsBulgeAndWidths) {
  const auto p = make({{0, 0, 0.5, 1, 2}, {5, 0, 0, 3, 4}, {5, 5}}, false);
  double before = 0.0;
  p->distFromParam(2.0, before);
  ASSERT_EQ(p->reverseDirection(), eOk);
  const std::vector<V> back = verticesOf(*p);
  ASSERT_EQ(back.size(), 3u);
  const V expected[] = {{5, 5, 0, 4, 3}, {5, 0, -0.5, 2, 1}, {0, 0, 0, 0, 0}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].x, expected[i].x);
    EXPECT_EQ(back[i].y, expected[i].y);
    EXPECT_EQ(back[i].bulge, expected[i].bulge);
    EXPECT_EQ(back[i].start, expected[i].start);
    EXPECT_EQ(back[i].end, expected[i].end);
  }
  // The same curve: length kept, the old start is the new end.
  double after = 0.0;
  EXPECT_EQ(p->distFromParam(2.0, after), eOk);
  EXPECT_NEAR(after, before, 1e-12);
  KvGePoint3d end;
  EXPECT_EQ(p->pointOfEnd(end), eOk);
  EXPECT_TRUE(end.isEqualTo(KvGePoint3d(0, 0, 0)));
  // Reversed twice it is the polyline it was.
  ASSERT_EQ(p->reverseDirection(), eOk);
  const std::vector<V> again = verticesOf(*p);
  const V original[] = {{0, 0, 0.5, 1, 2}, {5, 0, 0, 3, 4}, {5, 5, 0, 0, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(again[i].x, original[i].x);
    EXPECT_EQ(again[i].bulge, original[i].bulge);
    EXPECT_EQ(again[i].start, original[i].start);
    EXPECT_EQ(again[i].end, original[i].end);
  }
}

TEST_F(PolylineCurveOps, ReversalKeepsEachVertexKindInItsOwnPlaces) {
  const auto p = make({{0, 0, 0, 0, 0, KvDb::k2dSplineCtlVertex},
                       {1, 0, 0, 0, 0, KvDb::k2dSplineFitVertex},
                       {2, 0, 0, 0, 0, KvDb::k2dSplineCtlVertex},
                       {3, 0, 0, 0, 0, KvDb::k2dSplineFitVertex},
                       {4, 0, 0, 0, 0, KvDb::k2dSplineCtlVertex}},
                      false);
  ASSERT_EQ(p->reverseDirection(), eOk);
  const std::vector<V> back = verticesOf(*p);
  const double xs[] = {4, 3, 2, 1, 0};
  const KvDb::Vertex2dType kinds[] = {KvDb::k2dSplineCtlVertex, KvDb::k2dSplineFitVertex,
                                      KvDb::k2dSplineCtlVertex, KvDb::k2dSplineFitVertex,
                                      KvDb::k2dSplineCtlVertex};
  ASSERT_EQ(back.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(back[i].x, xs[i]) << i;
    EXPECT_EQ(back[i].kind, kinds[i]) << i;
  }
}

// Every piece of the explode starts where the polyline's own curve is at the piece's parameter
// and ends at the next one; arcs bulge to the side their bulge says.
TEST_F(PolylineCurveOps, ExplodeGivesALineOrArcPerSegmentOnThePolylinesCurve) {
  const struct {
    const char* what;
    std::vector<V> vertices;
    bool closed;
    std::vector<std::string> kinds;
  } cases[] = {
      {"open, an arc then a line", {{0, 0, 0.5}, {5, 0}, {5, 5}}, false, {"AcDbArc", "AcDbLine"}},
      {"clockwise arc", {{0, 0, -0.5}, {5, 0}, {5, 5}}, false, {"AcDbArc", "AcDbLine"}},
      {"closed adds the closing segment", {{0, 0, 0.5}, {5, 0}, {5, 5, 1}}, true,
       {"AcDbArc", "AcDbLine", "AcDbArc"}},
      {"a bulge below 1e-6 is straight", {{0, 0, 1e-7}, {5, 0}}, false, {"AcDbLine"}},
  };
  for (const double elevation : {0.0, 2.5}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at elevation " + std::to_string(elevation));
      const auto p = make(c.vertices, c.closed, elevation);
      p->putColorIndex(3);
      KvArray<KvSmartPtr<KvDbEntity>> pieces;
      ASSERT_EQ(p->explode(pieces), eOk);
      ASSERT_EQ(size_t(pieces.length()), c.kinds.size());
      for (int32_t k = 0; k < pieces.length(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pieces[k]->dynamicClass()->className().toAnsi(), c.kinds[size_t(k)]);
        EXPECT_EQ(pieces[k]->fetchColorIndex(), 3);
        KvGePoint3d from, to, middle;
        ASSERT_EQ(p->pointFromParam(double(k), from), eOk);
        ASSERT_EQ(p->pointFromParam(double(k) + 0.5, middle), eOk);
        ASSERT_EQ(p->pointFromParam(double(k) + 1.0 - 1e-12, to), eOk);
        const auto curve = KvSmartPtr<KvDbCurve>::queryFrom(pieces[k].get());
        ASSERT_TRUE(curve);
        KvGePoint3d start, end, half;
        double s = 0.0, e = 0.0;
        curve->pointOfStart(start);
        curve->pointOfEnd(end);
        curve->paramOfStart(s);
        curve->paramOfEnd(e);
        curve->pointFromParam(0.5 * (s + e), half);
        const bool clockwise = c.vertices[size_t(k)].bulge < 0.0;
        // An arc entity runs counter-clockwise: a clockwise segment comes out reversed.
        EXPECT_LT(start.distanceTo(clockwise ? to : from), 1e-9);
        EXPECT_LT(end.distanceTo(clockwise ? from : to), 1e-9);
        // A bulge below 1e-6 is exploded straight although the curve bends by its sagitta.
        const double sagitta = std::fabs(c.vertices[size_t(k)].bulge) < 1e-6
                                    ? std::fabs(c.vertices[size_t(k)].bulge) * from.distanceTo(to)
                                    : 0.0;
        EXPECT_LT(half.distanceTo(middle), 1e-9 + sagitta);
      }
    }
  }
}

TEST_F(PolylineCurveOps, ExplodeOfASingleVertexIsALineOfNoLength) {
  const auto p = make({{3, 4}}, false, 1.0);
  KvArray<KvSmartPtr<KvDbEntity>> pieces;
  ASSERT_EQ(p->explode(pieces), eOk);
  ASSERT_EQ(pieces.length(), 1);
  const auto line = KvSmartPtr<KvDbLine>::queryFrom(pieces[0].get());
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->fetchStartPoint().isEqualTo(KvGePoint3d(3, 4, 1)));
  EXPECT_TRUE(line->fetchEndPoint().isEqualTo(KvGePoint3d(3, 4, 1)));
  const auto empty = make({}, false);
  KvArray<KvSmartPtr<KvDbEntity>> none;
  EXPECT_EQ(empty->explode(none), eDegenerateGeometry);
  EXPECT_EQ(none.length(), 0);
}

// The 3D polyline: positions run backwards within each vertex kind; the explode is one line per
// segment.
TEST_F(PolylineCurveOps, A3dPolylineReversesByKindAndExplodesIntoLines) {
  struct P3 {
    KvGePoint3d at;
    KvDb::Vertex3dType kind;
  };
  const auto make3d = [&](const std::vector<P3>& vertices, bool closed) {
    const KvSmartPtr<KvDb3dPolyline> p = KvDb3dPolyline::createInstance();
    for (const P3& v : vertices) {
      const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
      vertex->putPosition(v.at);
      vertex->putVertexType(v.kind);
      p->appendVertex(vertex.get());
    }
    if (closed) p->makeClosed();
    add(p.get());
    return p;
  };
  const auto positions = [](const KvDb3dPolyline& p) {
    std::vector<std::pair<KvGePoint3d, KvDb::Vertex3dType>> out;
    for (KvDbObjectIteratorPtr it = p.vertexIterator(); !it->done(); it->step()) {
      const auto v = KvDb3dPolylineVertex::cast(it->entity().get());
      out.emplace_back(v->fetchPosition(), v->fetchVertexType());
    }
    return out;
  };
  const KvGePoint3d a(0, 0, 0), b(1, 0, 1), c(1, 1, 2), d(5, 5, 5), e(6, 6, 6);
  const auto mixed = make3d({{a, KvDb::k3dSimpleVertex},
                             {d, KvDb::k3dControlVertex},
                             {b, KvDb::k3dSimpleVertex},
                             {e, KvDb::k3dControlVertex},
                             {c, KvDb::k3dSimpleVertex}},
                            false);
  ASSERT_EQ(mixed->reverseDirection(), eOk);
  const auto back = positions(*mixed);
  const KvGePoint3d expected[] = {c, e, b, d, a};
  const KvDb::Vertex3dType kinds[] = {KvDb::k3dSimpleVertex, KvDb::k3dControlVertex,
                                      KvDb::k3dSimpleVertex, KvDb::k3dControlVertex,
                                      KvDb::k3dSimpleVertex};
  ASSERT_EQ(back.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(back[i].first.isEqualTo(expected[i])) << i;
    EXPECT_EQ(back[i].second, kinds[i]) << i;
  }

  const struct {
    const char* what;
    std::vector<P3> vertices;
    bool closed;
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> lines;
  } cases[] = {
      {"open, a frame vertex left out",
       {{a, KvDb::k3dSimpleVertex}, {d, KvDb::k3dControlVertex}, {b, KvDb::k3dSimpleVertex},
        {c, KvDb::k3dFitVertex}},
       false,
       {{a, b}, {b, c}}},
      {"closed", {{a, KvDb::k3dSimpleVertex}, {b, KvDb::k3dSimpleVertex}, {c, KvDb::k3dSimpleVertex}},
       true,
       {{a, b}, {b, c}, {c, a}}},
      {"one vertex", {{c, KvDb::k3dSimpleVertex}}, false, {{c, c}}},
      // A single curve vertex closes on itself only where the sequence ends with it.
      {"one curve vertex, last of the sequence",
       {{d, KvDb::k3dControlVertex}, {c, KvDb::k3dFitVertex}},
       false,
       {{c, c}}},
      {"one curve vertex, frame vertices after it",
       {{c, KvDb::k3dFitVertex}, {d, KvDb::k3dControlVertex}},
       false,
       {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto p = make3d(k.vertices, k.closed);
    p->putColorIndex(5);
    KvArray<KvSmartPtr<KvDbEntity>> pieces;
    ASSERT_EQ(p->explode(pieces), eOk);
    ASSERT_EQ(size_t(pieces.length()), k.lines.size());
    for (int32_t i = 0; i < pieces.length(); ++i) {
      const auto line = KvSmartPtr<KvDbLine>::queryFrom(pieces[i].get());
      ASSERT_TRUE(line);
      EXPECT_TRUE(line->fetchStartPoint().isEqualTo(k.lines[size_t(i)].first)) << i;
      EXPECT_TRUE(line->fetchEndPoint().isEqualTo(k.lines[size_t(i)].second)) << i;
      EXPECT_EQ(line->fetchColorIndex(), 5);
    }
  }
  KvArray<KvSmartPtr<KvDbEntity>> none;
  EXPECT_EQ(make3d({{d, KvDb::k3dControlVertex}}, false)->explode(none), eDegenerateGeometry);
}

}  // namespace kvdbpolylinecurveopstest
