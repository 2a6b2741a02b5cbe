// Wire bodies drawn by a modeller become curve entities again: the drawn lines, arcs and NURBS
// curves are chained end to end and made a lightweight polyline, a 3D polyline or a spline. The
// modellers here are fakes: one draws a fixed list of curves, the other reads the straight
// curves and B-splines of the SAT text it holds, as a wire's SAT text states them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbSurfaceProfile.h"
#include "KvDummyModelerGeometry.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiCommonDraw.h"
#include "KvGeEntityKind.h"
#include "KvGePoint3d.h"
#include "KvGiGeometry.h"
#include "KvTestDeadline.h"
#include "PolylineFromSATBuilder.h"

namespace kvdbpolylinefromsattest {

namespace {

using Drawing = std::function<void(KvGiGeometry&)>;

// Draws what it is given, as a modeller draws the edges of a wire body.
class ScriptedWire : public KvDummyModelerGeometry {
 public:
  Drawing drawing;
  int32_t drawnMode = -1;
  bool drawWithRenderer(KvGiCommonDraw* draw, int32_t mode, const int32_t*) override {
    drawnMode = mode;
    if (drawing) drawing(draw->anyGeometry());
    return true;
  }
};

// Reads the kept SAT text the way the wire's records state it: a straight curve is its root
// point and a direction as long as the edge; an intcurve is a clamped B-spline whose knots are
// written as (value, multiplicity) pairs with the end multiplicities one short. The curves are
// drawn in the reverse of their order in the text.
class SatWireReader : public KvDummyModelerGeometry {
 public:
  bool drawWithRenderer(KvGiCommonDraw* draw, int32_t, const int32_t*) override {
    const std::string text(bytes().begin(), bytes().end());
    std::vector<Drawing> drawings;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
      if (token == "straight-curve") {
        std::string pointer;
        KvGePoint3d root;
        KvGeVector3d direction;
        in >> pointer >> root.x >> root.y >> root.z >> direction.x >> direction.y >> direction.z;
        drawings.push_back([root, direction](KvGiGeometry& g) {
          const KvGePoint3d points[2] = {root, root + direction};
          g.emitPolyline(2, points, nullptr, -1);
        });
      } else if (token == "nubs") {
        std::string open;
        int32_t degree = 0, distinct = 0;
        in >> degree >> open >> distinct;
        KvArray<double> knots;
        for (int32_t i = 0; i < distinct; ++i) {
          double value = 0;
          int32_t multiplicity = 0;
          in >> value >> multiplicity;
          const bool end = i == 0 || i == distinct - 1;
          for (int32_t m = 0; m < multiplicity + (end ? 1 : 0); ++m)
            knots.append(value);
        }
        KvArray<KvGePoint3d> points;
        for (int32_t i = 0; i < distinct + degree - 1; ++i) {
          KvGePoint3d p;
          in >> p.x >> p.y >> p.z;
          points.append(p);
        }
        const KvGeNurbCurve3d curve(degree, KvGeKnotSequence(knots, 1e-10), points, false);
        drawings.push_back([curve](KvGiGeometry& g) { g.emitNurbs(curve); });
      }
    }
    for (auto it = drawings.rbegin(); it != drawings.rend(); ++it)
      (*it)(draw->anyGeometry());
    return true;
  }
};

void line(KvGiGeometry& g, const KvGePoint3d& a, const KvGePoint3d& b) {
  const KvGePoint3d points[2] = {a, b};
  g.emitPolyline(2, points, nullptr, -1);
}

KvSmartPtr<ScriptedWire> scripted(Drawing drawing) {
  const KvSmartPtr<ScriptedWire> wire = KvRxObjectImpl<ScriptedWire>::createObject();
  wire->drawing = std::move(drawing);
  return wire;
}

std::vector<KvGePoint3d> verticesOf(const KvDb3dPolyline& polyline) {
  std::vector<KvGePoint3d> points;
  for (KvDbObjectIteratorPtr it = polyline.vertexIterator(); !it->done(); it->step())
    points.push_back(KvDb3dPolylineVertex::cast(it->entity().get())->fetchPosition());
  return points;
}

std::vector<KvGePoint3d> worldPointsOf(const KvDbPolyline& polyline) {
  std::vector<KvGePoint3d> points;
  for (uint32_t i = 0; i < polyline.vertexCount(); ++i)
    points.push_back(polyline.fetchPoint3dAt(i));
  return points;
}

// Simple vertices, or control vertices of the spline-fit kind as a file states them.
KvSmartPtr<KvDb3dPolyline> polylineThrough(KvDb::Poly3dType kind,
                                           const std::vector<KvGePoint3d>& points, bool closed) {
  const KvSmartPtr<KvDb3dPolyline> p = KvDb3dPolyline::createInstance();
  for (const KvGePoint3d& at : points) {
    const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
    v->putPosition(at);
    v->putVertexType(kind == KvDb::k3dSimplePoly ? KvDb::k3dSimpleVertex : KvDb::k3dControlVertex);
    p->appendVertex(v.get());
  }
  if (kind != KvDb::k3dSimplePoly) {
    KvDb3dPolylineImpl* impl = static_cast<KvDb3dPolylineImpl*>(KvDbEntityImpl::of(p.get()));
    impl->flags_ |= KvDbPolylineFlags::kSplineFit;
    impl->smoothType_ = kind == KvDb::k3dQuadSplinePoly ? 5 : 6;
  }
  if (closed) p->makeClosed();
  return p;
}

void expectNear(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

// The square (0,0)-(1,0)-(1,1)-(0,1) at height 2, its sides drawn out of order and two of them
// against the walk.
const KvGePoint3d kCorner[4] = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};

void squareOutOfOrder(KvGiGeometry& g) {
  line(g, kCorner[2], kCorner[3]);
  line(g, kCorner[1], kCorner[0]);
  line(g, kCorner[0], kCorner[3]);
  line(g, kCorner[1], kCorner[2]);
}

class PolylineFromSat : public KvDbEntitiesTest {};

}  // namespace

TEST_F(PolylineFromSat, NothingComesWithoutAModellerOrWithoutCurves) {
  EXPECT_FALSE(kvdbPolylineFromSat(nullptr, 15));
  const KvSmartPtr<ScriptedWire> silent = scripted(nullptr);
  EXPECT_FALSE(kvdbPolylineFromSat(silent.get(), 15));
  EXPECT_EQ(silent->drawnMode, 2) << "drawn with the renderer's flags 2";
  // A point is no curve: a polyline primitive of one point draws nothing.
  const KvGePoint3d only(1, 2, 3);
  EXPECT_FALSE(kvdbPolylineFromSat(
      scripted([&](KvGiGeometry& g) { g.emitPolyline(1, &only, nullptr, -1); }).get(), 16));
}

// The four sides chain into one closed walk whatever order they came in; counted as the builder
// counts them, the walk has five vertices, the last on the first.
TEST_F(PolylineFromSat, FourLinesOfASquareBecomeAClosedPolylineOfFiveVertices) {
  for (const int32_t code : {15, 16}) {
    SCOPED_TRACE(code);
    const KvDbEntityPtr made = kvdbPolylineFromSat(scripted(squareOutOfOrder).get(), code);
    ASSERT_TRUE(made);
    std::vector<KvGePoint3d> points;
    bool closed = false;
    if (code == 15) {
      const KvSmartPtr<KvDbPolyline> lw = KvDbPolyline::query(made.get());
      ASSERT_TRUE(lw) << "a lightweight polyline";
      points = worldPointsOf(*lw);
      for (uint32_t i = 0; i < lw->vertexCount(); ++i)
        EXPECT_EQ(lw->fetchBulgeAt(i), 0.0);
      EXPECT_NEAR(std::fabs(lw->fetchNormal().z), 1.0, 1e-12) << "the square's plane";
      EXPECT_NEAR(std::fabs(lw->fetchElevation()), 2.0, 1e-12);
      lw->curveIsClosed(closed);
    } else {
      const KvSmartPtr<KvDb3dPolyline> p3 = KvDb3dPolyline::query(made.get());
      ASSERT_TRUE(p3) << "a 3D polyline";
      points = verticesOf(*p3);
      p3->curveIsClosed(closed);
    }
    EXPECT_TRUE(closed);
    ASSERT_EQ(points.size(), 5u);
    expectNear(points[4], points[0]);
    // Every step is one side of the square: one unit along x or y, never a diagonal.
    int32_t visited = 0;
    for (size_t i = 0; i < 4; ++i) {
      const KvGeVector3d step = points[i + 1] - points[i];
      EXPECT_NEAR(std::fabs(step.x) + std::fabs(step.y), 1.0, 1e-9);
      EXPECT_NEAR(step.x * step.y, 0.0, 1e-12);
      for (int32_t c = 0; c < 4; ++c)
        if (points[i].isEqualTo(kCorner[c], {1e-9, 1e-9})) visited |= 1 << c;
    }
    EXPECT_EQ(visited, 0xF) << "every corner once";
  }
}

TEST_F(PolylineFromSat, ABSplineComesBackAsASpline) {
  KvArray<KvGePoint3d> control;
  for (const KvGePoint3d& p :
       {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0), KvGePoint3d(3, 2, 1), KvGePoint3d(4, 0, 1)})
    control.append(p);
  const double knotValues[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGeNurbCurve3d curve(3, KvGeKnotSequence(knotValues, 8, 1e-10), control, false);
  for (const int32_t code : {15, 16}) {
    const KvDbEntityPtr made =
        kvdbPolylineFromSat(scripted([&](KvGiGeometry& g) { g.emitNurbs(curve); }).get(), code);
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::query(made.get());
    ASSERT_TRUE(spline) << code;
    int32_t degree = 0;
    bool rational = true, closed = true, periodic = true;
    KvArray<KvGePoint3d> points;
    KvGeKnotSequence knots;
    KvArray<double> weights;
    double tolerance = 0;
    ASSERT_EQ(
        spline->nurbsData(degree, rational, closed, periodic, points, knots, weights, tolerance),
        eOk);
    EXPECT_EQ(degree, 3);
    EXPECT_FALSE(rational);
    EXPECT_FALSE(closed);
    ASSERT_EQ(points.length(), 4);
    for (int32_t i = 0; i < 4; ++i)
      expectNear(points[i], control[i]);
    ASSERT_EQ(knots.length(), 8);
    for (int32_t i = 0; i < 8; ++i)
      EXPECT_EQ(knots[i], knotValues[i]);
  }
}

// A wire's curves come from file data. Drawn in order, any number of them chain at once; drawn
// out of order, a few hundred still do, but a long one is given up within a bounded time rather
// than chained curve by curve through the whole rest of the wire each time.
TEST_F(PolylineFromSat, ChainingTakesBoundedWorkOnAWireDrawnOutOfOrder) {
  const struct {
    const char* what;
    int32_t segments;
    bool shuffled;
    bool chains;
  } cases[] = {
      {"long, in order", 20000, false, true},
      {"short, out of order", 400, true, true},
      {"long, out of order", 20000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The steps of a staircase, so no two segments share more than a joint; out of order they
    // are drawn in the order k * 7919 mod n (7919 is prime to both counts).
    const auto corner = [](int32_t k) {
      return KvGePoint3d(double((k + 1) / 2), double(k / 2), 0);
    };
    const int32_t n = c.segments;
    const KvSmartPtr<ScriptedWire> wire = scripted([&](KvGiGeometry& g) {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t k = c.shuffled ? int32_t((int64_t(i) * 7919) % n) : i;
        line(g, corner(k), corner(k + 1));
      }
    });
    const KvTestDeadline deadline(c.what, std::chrono::seconds(60));
    const KvDbEntityPtr made = kvdbPolylineFromSat(wire.get(), 16);
    ASSERT_EQ(bool(made), c.chains);
    if (!made) continue;
    const std::vector<KvGePoint3d> points = verticesOf(*KvDb3dPolyline::cast(made.get()));
    ASSERT_EQ(points.size(), size_t(n) + 1);
    // Either way round is one chain; the walk starts at one end of the staircase.
    const bool forward = points.front() == corner(0);
    for (int32_t k = 0; k <= n; ++k)
      ASSERT_EQ(points[size_t(k)], corner(forward ? k : n - k)) << k;
  }
}

TEST_F(PolylineFromSat, CurvesThatDoNotChainGiveNothing) {
  const struct {
    const char* what;
    Drawing drawing;
  } cases[] = {
      {"two apart",
       [](KvGiGeometry& g) {
         line(g, {0, 0, 0}, {1, 0, 0});
         line(g, {5, 0, 0}, {6, 0, 0});
       }},
      {"a gap in the middle",
       [](KvGiGeometry& g) {
         line(g, {0, 0, 0}, {1, 0, 0});
         line(g, {1, 0, 0}, {2, 0, 0});
         line(g, {2.5, 0, 0}, {3, 0, 0});
       }},
      {"ends 1e-6 apart",
       [](KvGiGeometry& g) {
         line(g, {0, 0, 0}, {1, 0, 0});
         line(g, {1 + 1e-6, 0, 0}, {2, 0, 0});
       }},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(kvdbPolylineFromSat(scripted(c.drawing).get(), 15)) << c.what;
    EXPECT_FALSE(kvdbPolylineFromSat(scripted(c.drawing).get(), 16)) << c.what;
  }
  // Within the matching tolerance the ends meet.
  EXPECT_TRUE(kvdbPolylineFromSat(scripted([](KvGiGeometry& g) {
                                    line(g, {0, 0, 0}, {1, 0, 0});
                                    line(g, {1 + 1e-9, 0, 0}, {2, 0, 0});
                                  }).get(),
                                  15));
}

// A line from the origin to (2,0,0) and a half circle back through (1, +-1, 0): the polyline's
// arc segment passes where the drawn arc did, so the bulge's sign follows the arc's turn against
// the polyline's normal (negative when the arc runs clockwise in the fitted plane).
TEST_F(PolylineFromSat, AnArcKeepsItsTurnAsTheBulgeSign) {
  const struct {
    const char* what;
    KvGeVector3d minorAxis;
    KvGePoint3d middle;
  } cases[] = {
      {"counter-clockwise about +z", {0, 1, 0}, {1, 1, 0}},
      {"clockwise about +z", {0, -1, 0}, {1, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeEllipArc3d arc({1, 0, 0}, {1, 0, 0}, c.minorAxis, 1, 1, 0, std::numbers::pi);
    const KvDbEntityPtr made = kvdbPolylineFromSat(scripted([&](KvGiGeometry& g) {
                                                     line(g, {0, 0, 0}, {2, 0, 0});
                                                     g.emitEllipticalArc(arc, nullptr, 0);
                                                   }).get(),
                                                   15);
    const KvSmartPtr<KvDbPolyline> lw = KvDbPolyline::query(made.get());
    ASSERT_TRUE(lw);
    ASSERT_EQ(lw->vertexCount(), 3u);
    const double bulge = lw->fetchBulgeAt(1);
    EXPECT_NEAR(std::fabs(bulge), 1.0, 1e-12) << "a half turn";
    const double turn = arc.normal().dotProduct(lw->fetchNormal());
    EXPECT_EQ(bulge < 0, turn < 0);
    KvGeCircArc3d segment;
    lw->fetchArcSegment3dAt(1, segment);
    EXPECT_TRUE(segment.isOn(c.middle, {1e-9, 1e-9}));
    EXPECT_FALSE(segment.isOn(KvGePoint3d(c.middle.x, -c.middle.y, 0), {1e-9, 1e-9}));
    bool closed = false;
    lw->curveIsClosed(closed);
    EXPECT_TRUE(closed);
  }
}

// A polyline written as SAT text and drawn back from it (the curves in reverse order) is the
// same polyline again: a 3D one with its vertices, a planar one as a lightweight polyline
// through the same points, a spline-fit one as the spline of its control vertices.
TEST_F(PolylineFromSat, APolylineComesBackFromItsOwnSatText) {
  const std::vector<KvGePoint3d> bent = {{0, 0, 0}, {1, 0, 0}, {1, 1, 2}, {0, 3, 1}};
  {
    const KvSmartPtr<SatWireReader> reader = KvRxObjectImpl<SatWireReader>::createObject();
    ASSERT_EQ(kvdbSatFromPolyline3d(*polylineThrough(KvDb::k3dSimplePoly, bent, false), *reader),
              eOk);
    const KvSmartPtr<KvDb3dPolyline> back =
        KvDb3dPolyline::query(kvdbPolylineFromSat(reader.get(), 16).get());
    ASSERT_TRUE(back);
    const std::vector<KvGePoint3d> points = verticesOf(*back);
    ASSERT_EQ(points.size(), bent.size());
    for (size_t i = 0; i < bent.size(); ++i)
      expectNear(points[i], bent[i]);
    bool closed = true;
    back->curveIsClosed(closed);
    EXPECT_FALSE(closed);
  }
  {
    // A tilted triangle, closed: the text ends where it began.
    const std::vector<KvGePoint3d> triangle = {{0, 0, 0}, {2, 0, 2}, {0, 2, 0}};
    const KvSmartPtr<SatWireReader> reader = KvRxObjectImpl<SatWireReader>::createObject();
    ASSERT_EQ(kvdbSatFromPolyline3d(*polylineThrough(KvDb::k3dSimplePoly, triangle, true), *reader),
              eOk);
    const KvSmartPtr<KvDbPolyline> back =
        KvDbPolyline::query(kvdbPolylineFromSat(reader.get(), 15).get());
    ASSERT_TRUE(back);
    const std::vector<KvGePoint3d> points = worldPointsOf(*back);
    ASSERT_EQ(points.size(), 4u);
    // The chain starts at the first curve drawn, so the walk may begin at any corner; it keeps
    // the corners' order around the triangle.
    size_t first = 0;
    while (first < 3 && !points[0].isEqualTo(triangle[first], {1e-9, 1e-9}))
      ++first;
    ASSERT_LT(first, 3u);
    for (size_t i = 0; i < 4; ++i)
      expectNear(points[i], triangle[(first + i) % 3]);
    bool closed = false;
    back->curveIsClosed(closed);
    EXPECT_TRUE(closed);
  }
  for (const KvDb::Poly3dType kind : {KvDb::k3dQuadSplinePoly, KvDb::k3dCubicSplinePoly}) {
    SCOPED_TRACE(int(kind));
    const std::vector<KvGePoint3d> control = {
        {0, 0, 0}, {1, 2, 0}, {2, 2, 1}, {3, 0, 1}, {4, 1, 0}};
    const KvSmartPtr<KvDb3dPolyline> source = polylineThrough(kind, control, false);
    const KvSmartPtr<SatWireReader> reader = KvRxObjectImpl<SatWireReader>::createObject();
    ASSERT_EQ(kvdbSatFromPolyline3d(*source, *reader), eOk);
    const KvSmartPtr<KvDbSpline> back =
        KvDbSpline::query(kvdbPolylineFromSat(reader.get(), 16).get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->degree(), kind == KvDb::k3dQuadSplinePoly ? 2 : 3);
    int32_t degree = 0;
    bool rational = true, closed = true, periodic = true;
    KvArray<KvGePoint3d> points;
    KvGeKnotSequence knots;
    KvArray<double> weights;
    double tolerance = 0;
    ASSERT_EQ(
        back->nurbsData(degree, rational, closed, periodic, points, knots, weights, tolerance),
        eOk);
    ASSERT_EQ(points.length(), int32_t(control.size()));
    for (size_t i = 0; i < control.size(); ++i)
      expectNear(points[int32_t(i)], control[i]);
    // The spline starts at the first control vertex and ends at the last (clamped ends).
    KvGePoint3d start, end;
    back->pointOfStart(start);
    back->pointOfEnd(end);
    expectNear(start, control.front());
    expectNear(end, control.back());
  }
}

// The builder leaves layers that are off out of nothing, and counts what it collects: a line
// per step of a drawn polyline, an arc and a NURBS curve each as copies.
TEST_F(PolylineFromSat, TheBuilderCollectsEveryDrawnCurveByKind) {
  PolylineFromSATBuilder builder;
  EXPECT_EQ(builder.vectorizerFlags() & 0x4u, 0x4u);
  builder.beginDrawing();
  KvGiGeometry& g = builder.worldGeometry();
  const KvGePoint3d steps[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  g.emitPolyline(3, steps, nullptr, -1);
  const KvGeEllipArc3d arc({1, 2, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, std::numbers::pi);
  g.emitEllipticalArc(arc, nullptr, 0);
  KvArray<KvGePoint3d> control;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 2, 0), KvGePoint3d(-1, 3, 0), KvGePoint3d(-2, 2, 0)})
    control.append(p);
  const double knotValues[] = {0, 0, 0, 1, 1, 1};
  g.emitNurbs(KvGeNurbCurve3d(2, KvGeKnotSequence(knotValues, 6, 1e-10), control, false));
  builder.endDrawing();
  EXPECT_EQ(builder.segments().lineCount, 2);
  EXPECT_EQ(builder.segments().arcCount, 1);
  EXPECT_EQ(builder.segments().nurbsCount, 1);
  const auto& curves = builder.segments().curves;
  ASSERT_EQ(curves.size(), 4u);
  EXPECT_EQ(curves[0]->kind(), kLineSeg3d);
  EXPECT_EQ(curves[1]->kind(), kLineSeg3d);
  EXPECT_EQ(curves[2]->kind(), kEllipArc3d);
  EXPECT_EQ(curves[3]->kind(), kNurbCurve3d);
  KvGePoint3d start, end;
  ASSERT_TRUE(curves[1]->hasStartPoint(start));
  ASSERT_TRUE(curves[1]->hasEndPoint(end));
  expectNear(start, steps[1]);
  expectNear(end, steps[2]);
}

// Points on one line fit no single plane: the polyline lies in a plane through that line, even
// one along the default plane's normal.
TEST_F(PolylineFromSat, CollinearLinesMakeAPolylineInAPlaneThroughThem) {
  const KvDbEntityPtr made = kvdbPolylineFromSat(scripted([](KvGiGeometry& g) {
                                                   line(g, {3, 0, 0}, {3, 0, 1});
                                                   line(g, {3, 0, 1}, {3, 0, 2});
                                                 }).get(),
                                                 15);
  const KvSmartPtr<KvDbPolyline> lw = KvDbPolyline::query(made.get());
  ASSERT_TRUE(lw);
  EXPECT_NEAR(lw->fetchNormal().z, 0.0, 1e-12) << "perpendicular to the line";
  EXPECT_NEAR(lw->fetchNormal().length(), 1.0, 1e-12);
  const std::vector<KvGePoint3d> points = worldPointsOf(*lw);
  ASSERT_EQ(points.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    expectNear(points[i], KvGePoint3d(3, 0, double(i)));
  bool closed = true;
  lw->curveIsClosed(closed);
  EXPECT_FALSE(closed);
}

// The chain itself: greedy from the first curve, appending at the end or putting in front.
TEST_F(PolylineFromSat, TheChainGrowsAtBothEnds) {
  PolylineFromSATBuilder builder;
  builder.beginDrawing();
  KvGiGeometry& g = builder.worldGeometry();
  // The walk 0 -> 1 -> 2 -> 3 -> 4 along x, drawn as: 2-3, 1-2 reversed (2-1), 3-4, 0-1.
  line(g, {2, 0, 0}, {3, 0, 0});
  line(g, {2, 0, 0}, {1, 0, 0});
  line(g, {3, 0, 0}, {4, 0, 0});
  line(g, {0, 0, 0}, {1, 0, 0});
  builder.endDrawing();
  ASSERT_EQ(builder.segments().lineCount, 4);
  EXPECT_FALSE(builder.isConnected());
  builder.chain();
  ASSERT_TRUE(builder.isConnected());
  EXPECT_FALSE(builder.isClosed());
  const auto& curves = builder.segments().curves;
  ASSERT_EQ(curves.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    KvGePoint3d start, end;
    ASSERT_TRUE(curves[i]->hasStartPoint(start));
    ASSERT_TRUE(curves[i]->hasEndPoint(end));
    expectNear(start, KvGePoint3d(double(i), 0, 0));
    expectNear(end, KvGePoint3d(double(i + 1), 0, 0));
  }
}

}  // namespace kvdbpolylinefromsattest
