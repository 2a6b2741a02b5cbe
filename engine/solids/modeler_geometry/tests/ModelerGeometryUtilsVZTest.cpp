#include "ModelerGeometryUtilsVZ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbObjectsModule.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbText.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGiModule.h"
#include "KvRandomGen.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace modelergeometryutilsvztest {

namespace {

using namespace ModelerGeometryUtilsVZ;

constexpr double kUtilsPi = std::numbers::pi;

const KvRxStaticModuleRecord kUtilsModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {nullptr, nullptr},
};

KvGePoint3d utilsStart(const KvGeCurve3d& curve) {
  KvGePoint3d p;
  EXPECT_TRUE(curve.hasStartPoint(p));
  return p;
}
KvGePoint3d utilsEnd(const KvGeCurve3d& curve) {
  KvGePoint3d p;
  EXPECT_TRUE(curve.hasEndPoint(p));
  return p;
}

class CurveLoops : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kUtilsModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    database_ = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database_->databaseImpl()->hostServices_ = &host_;
    database_->createDefaultObjects(0);
  }
  void TearDown() override {
    held_.clear();
    database_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // Polylines reach their vertices through the database, so every entity of a case lives there.
  template <class T>
  T* resident(T* entity) {
    const KvSmartPtr<KvDbEntity> held(entity, kvAdopt);
    KvDbBlockTableRecord::query(
        database_->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
    held_.push_back(held);
    return entity;
  }
  KvDbLine* line(KvGePoint3d a, KvGePoint3d b) {
    KvDbLine* made = resident(new KvDbLine());
    made->putStartPoint(a);
    made->putEndPoint(b);
    return made;
  }
  KvDbCircle* circle(KvGePoint3d centre, double radius, KvGeVector3d normal) {
    KvDbCircle* made = resident(new KvDbCircle());
    made->putCenter(centre);
    made->putRadius(radius);
    made->putNormal(normal);
    return made;
  }
  KvDbArc* arc(double startDegrees, double endDegrees) {
    KvDbArc* made = resident(new KvDbArc());
    made->putCenter(KvGePoint3d(1, 2, 0));
    made->putRadius(3);
    made->putStartAngle(startDegrees * kUtilsPi / 180);
    made->putEndAngle(endDegrees * kUtilsPi / 180);
    return made;
  }
  struct Vertex {
    double x, y, bulge;
  };
  KvDbPolyline* lwPolyline(const std::vector<Vertex>& vertices, bool closed,
                           KvGeVector3d normal = KvGeVector3d(0, 0, 1)) {
    KvDbPolyline* made = resident(new KvDbPolyline());
    made->putNormal(normal);
    for (size_t i = 0; i < vertices.size(); ++i)
      made->insertVertex(uint32_t(i), KvGePoint2d(vertices[i].x, vertices[i].y), vertices[i].bulge);
    made->putClosed(closed);
    return made;
  }
  KvDb2dPolyline* polyline2d(const std::vector<Vertex>& vertices, bool closed) {
    KvDb2dPolyline* made = resident(new KvDb2dPolyline());
    for (const Vertex& v : vertices) {
      const KvSmartPtr<KvDb2dVertex> vertex(new KvDb2dVertex(), kvAdopt);
      vertex->putPosition(KvGePoint3d(v.x, v.y, 0));
      vertex->putBulge(v.bulge);
      made->appendVertex(vertex.get());
    }
    if (closed) made->makeClosed();
    return made;
  }
  KvDb3dPolyline* polyline3d(const std::vector<KvGePoint3d>& points) {
    KvDb3dPolyline* made = resident(new KvDb3dPolyline());
    for (const KvGePoint3d& p : points) {
      const KvSmartPtr<KvDb3dPolylineVertex> vertex(new KvDb3dPolylineVertex(), kvAdopt);
      vertex->putPosition(p);
      made->appendVertex(vertex.get());
    }
    return made;
  }
  // A clamped cubic whose last control point returns to its first.
  KvDbSpline* closedSpline() {
    KvDbSpline* made = resident(new KvDbSpline());
    KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0),
                                KvGePoint3d(0, 0, 0)};
    KvArray<double> knots{0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(made->setNurbsData(3, false, true, false, points, knots, KvArray<double>(), 0, 1e-9),
              eOk);
    return made;
  }
  KvDbEntity* text() { return resident(new KvDbText()); }

  // Every curve of every entry starts where the one before ended, and the last ends at the
  // first's start.
  static void expectClosedChains(const LoopStore& store) {
    for (const CurveStore& entry : store) {
      ASSERT_FALSE(entry.curves.isEmpty());
      for (int32_t i = 0; i < entry.curves.length(); ++i) {
        const KvGeCurve3d& next = *entry.curves[(i + 1) % entry.curves.length()];
        EXPECT_TRUE(
            utilsEnd(*entry.curves[i]).isEqualTo(utilsStart(next), KvGeTolerance{1e-9, 1e-9}))
            << "curve " << i;
      }
    }
  }

  KvSmartPtr<KvDbDatabase> database_;

 private:
  std::vector<KvSmartPtr<KvDbEntity>> held_;
  KvTestHostAppServices host_;
  KvFakeSystemServices services_;
};

// The conversion by kind: how many curves of which kind, and the entity's end points written;
// a failure writes nothing and appends nothing.
TEST_F(CurveLoops, ConvertsEachCurveKindAndWritesItsEnds) {
  struct Case {
    std::string what;
    std::function<KvDbEntity*()> make;
    KvResult result;
    std::vector<KvGeEntityKind> kinds;
  };
  const std::vector<Case> cases = {
      {"line", [&] { return line(KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, 6)); }, eOk, {kLineSeg3d}},
      {"circle",
       [&] { return circle(KvGePoint3d(0, 0, 1), 2, KvGeVector3d(0, 0, 1)); },
       eOk,
       {kCircArc3d}},
      {"arc", [&] { return arc(30, 120); }, eOk, {kCircArc3d}},
      {"spline", [&] { return closedSpline(); }, eOk, {kNurbCurve3d}},
      {"ellipse",
       [&] {
         KvDbEllipse* made = resident(new KvDbEllipse());
         made->putEllipse(KvGePoint3d(1, 1, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(3, 0, 0), 0.5,
                          0, kUtilsPi);
         return made;
       },
       eOk,
       {kEllipArc3d}},
      {"open lightweight polyline, arc and line",
       [&] {
         return lwPolyline({{0, 0, 1}, {2, 0, 0}, {2, 2, 0}}, false);
       },
       eOk,
       {kCircArc3d, kLineSeg3d}},
      {"closed lightweight polyline",
       [&] {
         return lwPolyline({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, true);
       },
       eOk,
       {kLineSeg3d, kLineSeg3d, kLineSeg3d}},
      {"2D polyline",
       [&] {
         return polyline2d({{0, 0, 0}, {2, 0, -0.5}, {2, 2, 0}}, false);
       },
       eOk,
       {kLineSeg3d, kCircArc3d}},
      {"3D polyline",
       [&] {
         return polyline3d({KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 1), KvGePoint3d(1, 1, 2)});
       },
       eOk,
       {kLineSeg3d, kLineSeg3d}},
      {"empty lightweight polyline",
       [&] { return lwPolyline({}, false); },
       eDegenerateGeometry,
       {}},
      {"empty 2D polyline", [&] { return polyline2d({}, false); }, eDegenerateGeometry, {}},
      {"empty 3D polyline", [&] { return polyline3d({}); }, eDegenerateGeometry, {}},
      {"text", [&] { return text(); }, eInvalidInput, {}},
      {"null", [&] { return static_cast<KvDbEntity*>(nullptr); }, eInvalidInput, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbEntity* entity = c.make();
    CurveStore store;
    KvGeCurve3d* before = new KvGeCircArc3d();
    store.curves.pushBack(before);
    const KvGePoint3d unset(-7, -7, -7);
    KvGePoint3d start = unset, end = unset;
    EXPECT_EQ(
        convertCurveToGe(store.curves, KvSmartPtr<KvDbCurve>::queryFrom(entity), &start, &end),
        c.result);
    ASSERT_EQ(store.curves.length(), int32_t(c.kinds.size()) + 1);
    EXPECT_EQ(store.curves[0], before);
    for (size_t i = 0; i < c.kinds.size(); ++i)
      EXPECT_TRUE(store.curves[int32_t(i) + 1]->isOfKind(c.kinds[i])) << i;
    if (c.result != eOk) {
      EXPECT_TRUE(start.isEqualTo(unset));
      EXPECT_TRUE(end.isEqualTo(unset));
      continue;
    }
    KvGePoint3d entityStart, entityEnd;
    const KvDbCurvePtr curve = KvSmartPtr<KvDbCurve>::queryFrom(entity);
    curve->pointOfStart(entityStart);
    curve->pointOfEnd(entityEnd);
    EXPECT_TRUE(start.isEqualTo(entityStart));
    EXPECT_TRUE(end.isEqualTo(entityEnd));
    // The converted curves run from the entity's start to its end.
    EXPECT_TRUE(utilsStart(*store.curves[1]).isEqualTo(entityStart, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(utilsEnd(*store.curves.last()).isEqualTo(entityEnd, KvGeTolerance{1e-9, 1e-9}));
  }
}

// An arc across angle 0 keeps its sweep and its start point.
TEST_F(CurveLoops, AnArcAcrossAngleZeroKeepsItsSweep) {
  const struct {
    double start, end, sweep;
  } cases[] = {{350, 10, 20}, {10, 350, 340}, {270, 0, 90}, {0, 90, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    KvDbArc* entity = arc(c.start, c.end);
    CurveStore store;
    ASSERT_EQ(
        convertCurveToGe(store.curves, KvSmartPtr<KvDbCurve>::queryFrom(entity), nullptr, nullptr),
        eOk);
    ASSERT_EQ(store.curves.length(), 1);
    const auto* made = static_cast<const KvGeCircArc3d*>(store.curves[0]);
    EXPECT_NEAR(made->endAngle() - made->startAngle(), c.sweep * kUtilsPi / 180, 1e-12);
    KvGePoint3d expected;
    entity->pointOfStart(expected);
    EXPECT_TRUE(utilsStart(*made).isEqualTo(expected, KvGeTolerance{1e-12, 1e-12}));
    // The middle of the geometry arc is the middle of the entity's arc.
    const double middle = (c.start + c.sweep / 2) * kUtilsPi / 180;
    const KvGePoint3d mid = made->evalPoint((made->startAngle() + made->endAngle()) / 2);
    EXPECT_NEAR(mid.x, 1 + 3 * std::cos(middle), 1e-12);
    EXPECT_NEAR(mid.y, 2 + 3 * std::sin(middle), 1e-12);
  }
}

// Polylines give one curve per segment, each from its own vertex to the next, a clockwise
// bulge included; an open lightweight polyline of n vertices gives n - 1, closed n.
TEST_F(CurveLoops, PolylineSegmentsRunFromTheirOwnVertex) {
  const std::vector<Vertex> vertices = {{0, 0, -0.7}, {3, 0, 0}, {3, 2, 0.4}, {0, 2, 0}};
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    const size_t segments = closed ? vertices.size() : vertices.size() - 1;
    for (int kind = 0; kind < 2; ++kind) {
      KvDbEntity* entity = kind == 0 ? static_cast<KvDbEntity*>(lwPolyline(vertices, closed))
                                     : polyline2d(vertices, closed);
      CurveStore store;
      ASSERT_EQ(convertCurveToGe(store.curves, KvSmartPtr<KvDbCurve>::queryFrom(entity), nullptr,
                                 nullptr),
                eOk);
      ASSERT_EQ(size_t(store.curves.length()), segments) << kind;
      for (size_t i = 0; i < segments; ++i) {
        const Vertex& a = vertices[i];
        const Vertex& b = vertices[(i + 1) % vertices.size()];
        EXPECT_TRUE(utilsStart(*store.curves[int32_t(i)])
                        .isEqualTo(KvGePoint3d(a.x, a.y, 0), KvGeTolerance{1e-9, 1e-9}))
            << kind << " " << i;
        EXPECT_TRUE(utilsEnd(*store.curves[int32_t(i)])
                        .isEqualTo(KvGePoint3d(b.x, b.y, 0), KvGeTolerance{1e-9, 1e-9}))
            << kind << " " << i;
        // The bulge's sagitta puts the arc's middle at bulge * half chord beside the chord, to
        // the right of the way for a negative bulge.
        if (a.bulge != 0) {
          const KvGeCurve3d& curve = *store.curves[int32_t(i)];
          KvGeParamInterval range;
          curve.getInterval(range);
          const KvGePoint3d mid = curve.evalPoint((range.lowerBound + range.upperBound) / 2);
          const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
          const double dx = b.x - a.x, dy = b.y - a.y;
          const double sagitta = a.bulge * std::hypot(dx, dy) / 2;
          const double nx = dy / std::hypot(dx, dy), ny = -dx / std::hypot(dx, dy);
          EXPECT_NEAR(mid.x, cx + sagitta * nx, 1e-9) << kind << " " << i;
          EXPECT_NEAR(mid.y, cy + sagitta * ny, 1e-9) << kind << " " << i;
        }
      }
    }
  }
}

// A lightweight polyline's segment whose ends coincide gives no curve, and the segments after
// it still come from their own vertices: one straight, one an arc of the vertex's bulge.
TEST_F(CurveLoops, ALightweightPolylineSkipsItsZeroLengthSegment) {
  const std::vector<Vertex> vertices = {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {2, 2, 0}, {0, 2, 0}};
  CurveStore store;
  ASSERT_EQ(convertCurveToGe(store.curves,
                             KvSmartPtr<KvDbCurve>::queryFrom(lwPolyline(vertices, false)),
                             nullptr, nullptr),
            eOk);
  const struct {
    KvGeEntityKind kind;
    KvGePoint3d from, to;
  } expected[] = {{kLineSeg3d, {0, 0, 0}, {2, 0, 0}},
                  {kCircArc3d, {2, 0, 0}, {2, 2, 0}},
                  {kLineSeg3d, {2, 2, 0}, {0, 2, 0}}};
  ASSERT_EQ(store.curves.length(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(store.curves[i]->kind(), expected[i].kind);
    EXPECT_TRUE(utilsStart(*store.curves[i]).isEqualTo(expected[i].from, {1e-9, 1e-9}));
    EXPECT_TRUE(utilsEnd(*store.curves[i]).isEqualTo(expected[i].to, {1e-9, 1e-9}));
  }
}

// Loops from entity lists: what the store holds afterwards, and the answer.
TEST_F(CurveLoops, ChainsCurvesHeadToTailIntoClosedPlanarLoops) {
  const KvGePoint3d a(0, 0, 0), b(4, 0, 0), c(0, 3, 0);
  const KvGeVector3d up(0, 0, 1), down(0, 0, -1);
  struct Case {
    std::string what;
    std::function<std::vector<KvDbEntity*>()> make;
    KvResult result;
    std::vector<int32_t> loopSizes;
  };
  const std::vector<Case> cases = {
      {"triangle",
       [&] {
         return std::vector<KvDbEntity*>{line(a, b), line(b, c), line(c, a)};
       },
       eOk,
       {3}},
      {"triangle, middle reversed",
       [&] {
         return std::vector<KvDbEntity*>{line(a, b), line(c, b), line(c, a)};
       },
       eOk,
       {}},
      {"lines off one plane",
       [&] {
         return std::vector<KvDbEntity*>{line(a, b), line(b, KvGePoint3d(0, 3, 2)),
                                         line(KvGePoint3d(0, 3, 2), KvGePoint3d(0, 0, 5)),
                                         line(KvGePoint3d(0, 0, 5), a)};
       },
       eInvalidInput,
       {}},
      {"circle", [&] { return std::vector<KvDbEntity*>{circle(a, 1, up)}; }, eOk, {1}},
      {"a loop, then lines off one plane",
       [&] {
         return std::vector<KvDbEntity*>{
             circle(a, 1, up), line(a, b), line(b, KvGePoint3d(0, 3, 2)),
             line(KvGePoint3d(0, 3, 2), KvGePoint3d(0, 0, 5)), line(KvGePoint3d(0, 0, 5), a)};
       },
       eInvalidInput,
       {1}},
      {"closed lightweight polyline",
       [&] {
         return std::vector<KvDbEntity*>{lwPolyline({{0, 0, 0.3}, {2, 0, 0}, {2, 2, 0}}, true)};
       },
       eOk,
       {3}},
      {"closed 2D polyline",
       [&] {
         return std::vector<KvDbEntity*>{polyline2d({{0, 0, 0}, {2, 0, -0.3}, {2, 2, 0}}, true)};
       },
       eOk,
       {3}},
      {"closed spline", [&] { return std::vector<KvDbEntity*>{closedSpline()}; }, eOk, {1}},
      {"two loops then an open chain",
       [&] {
         return std::vector<KvDbEntity*>{circle(a, 1, up), line(a, b), line(b, c),
                                         line(c, a),       line(a, b), line(b, c)};
       },
       eOk,
       {1, 3}},
      {"circle of the opposite normal in the same plane",
       [&] {
         return std::vector<KvDbEntity*>{circle(a, 1, up), circle(b, 1, down)};
       },
       eOk,
       {1, 1}},
      {"text after the loop's first planar curve",
       [&] {
         return std::vector<KvDbEntity*>{lwPolyline({{0, 0, 0}, {4, 0, 0}}, false), text(),
                                         line(b, c), line(c, a)};
       },
       eOk,
       {3}},
      {"text before the loop's first planar curve",
       [&] {
         return std::vector<KvDbEntity*>{line(a, b), text(),
                                         lwPolyline({{4, 0, 0}, {0, 3, 0}}, false), line(c, a)};
       },
       eInvalidInput,
       {}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    const std::vector<KvDbEntity*> entities = cs.make();
    KvArray<KvDbEntity*> list;
    for (KvDbEntity* e : entities)
      list.pushBack(e);
    LoopStore store;
    EXPECT_EQ(store.addLoops(list, kvgeDefaultTolerance), cs.result);
    std::vector<int32_t> sizes;
    for (const CurveStore& entry : store)
      sizes.push_back(entry.curves.length());
    EXPECT_EQ(sizes, cs.loopSizes);
    expectClosedChains(store);
  }
}

// Seeded random polygons on tilted planes: head-to-tail lines close into one loop of as many
// curves, the loop's curves in the entities' order; one line turned round stops the chain
// before anything is stored; a vertex lifted off the plane makes the loop fail.
TEST_F(CurveLoops, RandomPolygonsChainIntoOneLoop) {
  KvRandomGenMinstd random(1);
  auto uniform = [&](double low, double high) {
    return low + (high - low) * double(random.next() % 1000001) / 1000000.0;
  };
  for (int trial = 0; trial < 25; ++trial) {
    SCOPED_TRACE(trial);
    const int32_t n = 3 + int32_t(random.next() % 6);
    const KvGeVector3d normal =
        KvGeVector3d(uniform(-1, 1), uniform(-1, 1), uniform(0.2, 1)).unitCopy();
    const KvGeVector3d u =
        (std::abs(normal.x) < 0.6 ? KvGeVector3d(1, 0, 0) : KvGeVector3d(0, 1, 0))
            .cross(normal)
            .unitCopy();
    const KvGeVector3d v = normal.cross(u);
    const KvGePoint3d origin(uniform(-50, 50), uniform(-50, 50), uniform(-50, 50));
    // A star-shaped polygon: increasing angles, radii at random.
    std::vector<KvGePoint3d> corners;
    for (int32_t i = 0; i < n; ++i) {
      const double angle = 2 * kUtilsPi * (i + uniform(0.1, 0.9)) / n;
      const double radius = uniform(1, 10);
      corners.push_back(origin + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle)));
    }
    const int32_t mode = trial % 3;  // 0 closed, 1 one line reversed, 2 one corner lifted
    const int32_t chosen = 1 + int32_t(random.next() % uint32_t(n - 1));
    KvArray<KvDbEntity*> list;
    for (int32_t i = 0; i < n; ++i) {
      KvGePoint3d a = corners[size_t(i)], b = corners[size_t((i + 1) % n)];
      if (mode == 2 && i == chosen) b = b + normal * 0.5;
      if (mode == 2 && (i + n - 1) % n == chosen) a = a + normal * 0.5;
      if (mode == 1 && i == chosen) std::swap(a, b);
      list.pushBack(line(a, b));
    }
    LoopStore store;
    const KvResult result = store.addLoops(list, kvgeDefaultTolerance);
    if (mode == 2) {
      EXPECT_EQ(result, eInvalidInput);
      EXPECT_TRUE(store.empty());
      continue;
    }
    EXPECT_EQ(result, eOk);
    if (mode == 1) {
      EXPECT_TRUE(store.empty());
      continue;
    }
    ASSERT_EQ(store.size(), 1u);
    ASSERT_EQ(store.front().curves.length(), n);
    for (int32_t i = 0; i < n; ++i)
      EXPECT_TRUE(utilsStart(*store.front().curves[i]).isEqualTo(corners[size_t(i)]));
    expectClosedChains(store);
  }
}

// A lightweight polyline's plane is its normal's own: in the loop's plane with the opposite
// normal it fails the plane test, while a circle of either normal passes it.
TEST_F(CurveLoops, ALightweightPolylineOfTheOppositeNormalLeavesTheLoopsPlane) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  EXPECT_TRUE(isCurveInPlane(circle(KvGePoint3d(1, 1, 0), 1, KvGeVector3d(0, 0, -1)), plane,
                             kvgeDefaultTolerance));
  // The chain: a line to (4, 0), a full circle that starts and ends there and sets the plane,
  // then a polyline back to the origin. With the normal down the polyline's object x axis is
  // the world's -x, so its object points are mirrored to run the same way.
  struct Case {
    KvGeVector3d normal;
    double mirror;
    KvResult result;
    size_t loops;
  } cases[] = {{KvGeVector3d(0, 0, 1), 1, eOk, 1}, {KvGeVector3d(0, 0, -1), -1, eInvalidInput, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normal.z);
    KvDbPolyline* back = lwPolyline({{4 * c.mirror, 0, 0}, {0, 0, 0}}, false, c.normal);
    KvGePoint3d from;
    back->pointOfStart(from);
    ASSERT_TRUE(from.isEqualTo(KvGePoint3d(4, 0, 0)));
    EXPECT_EQ(isCurveInPlane(back, plane, kvgeDefaultTolerance), c.result == eOk);
    KvArray<KvDbEntity*> list;
    list.pushBack(line(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0)));
    list.pushBack(circle(KvGePoint3d(3, 0, 0), 1, KvGeVector3d(0, 0, 1)));
    list.pushBack(back);
    LoopStore store;
    EXPECT_EQ(store.addLoops(list, kvgeDefaultTolerance), c.result);
    ASSERT_EQ(store.size(), c.loops);
    if (c.loops) EXPECT_EQ(store.front().curves.length(), 3);
    expectClosedChains(store);
  }
}

// The plane tests by kind against a brute-force oracle: an entity is in the plane exactly when
// its defining points are.
TEST_F(CurveLoops, PlaneTestsByKind) {
  const KvGePlane xy(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1));
  struct Case {
    std::string what;
    std::function<KvDbEntity*()> make;
    bool inPlane, planar;
  };
  const std::vector<Case> cases = {
      {"line in", [&] { return line(KvGePoint3d(0, 0, 2), KvGePoint3d(5, 1, 2)); }, true, false},
      {"line out", [&] { return line(KvGePoint3d(0, 0, 2), KvGePoint3d(5, 1, 2.1)); }, false,
       false},
      {"circle in", [&] { return circle(KvGePoint3d(3, 3, 2), 1, KvGeVector3d(0, 0, -1)); }, true,
       true},
      {"circle tilted", [&] { return circle(KvGePoint3d(3, 3, 2), 1, KvGeVector3d(0, 1, 1)); },
       false, true},
      {"3D polyline in",
       [&] {
         return polyline3d({KvGePoint3d(0, 0, 2), KvGePoint3d(1, 0, 2), KvGePoint3d(1, 7, 2)});
       },
       true, false},
      {"3D polyline out",
       [&] {
         return polyline3d({KvGePoint3d(0, 0, 2), KvGePoint3d(1, 0, 2), KvGePoint3d(1, 7, 3)});
       },
       false, false},
      {"3D polyline empty", [&] { return polyline3d({}); }, true, false},
      {"lightweight polyline at 0",
       [&] {
         return lwPolyline({{0, 0, 0}, {1, 1, 0}}, false);
       },
       false, true},
      {"lightweight polyline at 2",
       [&] {
         KvDbPolyline* made = lwPolyline({{0, 0, 0}, {1, 1, 0}}, false);
         made->putElevation(2);
         return made;
       },
       true, true},
      {"2D polyline at 0",
       [&] {
         return polyline2d({{0, 0, 0}, {1, 1, 0}}, false);
       },
       false, true},
      {"arc at 2",
       [&] {
         KvDbArc* made = arc(30, 120);
         made->putCenter(KvGePoint3d(1, 2, 2));
         return made;
       },
       true, true},
      {"arc at 0", [&] { return arc(30, 120); }, false, true},
      {"ellipse at 2",
       [&] {
         KvDbEllipse* made = resident(new KvDbEllipse());
         made->putEllipse(KvGePoint3d(1, 1, 2), KvGeVector3d(0, 0, 1), KvGeVector3d(3, 0, 0), 0.5,
                          0, kUtilsPi);
         return made;
       },
       true, true},
      {"spline at 0", [&] { return closedSpline(); }, false, false},
      {"spline at 2",
       [&] {
         KvDbSpline* made = resident(new KvDbSpline());
         KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 2), KvGePoint3d(4, 0, 2),
                                     KvGePoint3d(4, 4, 2), KvGePoint3d(0, 4, 2)};
         KvArray<double> knots{0, 0, 0, 0, 1, 1, 1, 1};
         EXPECT_EQ(
             made->setNurbsData(3, false, false, false, points, knots, KvArray<double>(), 0, 1e-9),
             eOk);
         return made;
       },
       true, false},
      {"text", [&] { return text(); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbEntity* entity = c.make();
    EXPECT_EQ(isCurveInPlane(entity, xy, kvgeDefaultTolerance), c.inPlane);
    KvGePlane plane(KvGePoint3d(9, 9, 9), KvGeVector3d(1, 0, 0));
    EXPECT_EQ(getPlanarCurvePlane(entity, plane), c.planar);
    if (!c.planar)
      EXPECT_TRUE(plane.originPoint().isEqualTo(KvGePoint3d(9, 9, 9)));
    else
      EXPECT_TRUE(isCurveInPlane(entity, plane, kvgeDefaultTolerance));
  }
  EXPECT_FALSE(isCurveInPlane(nullptr, xy, kvgeDefaultTolerance));
}

// One entry per entity, no join check; a failing conversion is eInvalidInput and a non-curve
// raises.
TEST_F(CurveLoops, AddCurveKeepsOneEntryPerEntity) {
  LoopStore store;
  EXPECT_EQ(store.addCurve(line(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0))), eOk);
  EXPECT_EQ(store.addCurve(lwPolyline({{5, 5, 0}, {6, 5, 0}, {6, 6, 0}}, true)), eOk);
  EXPECT_EQ(store.addCurve(polyline2d({}, false)), eInvalidInput);
  EXPECT_EQ(store.addCurve(nullptr), eInvalidInput);
  EXPECT_THROW(store.addCurve(text()), KvError);
  std::vector<int32_t> sizes;
  for (const CurveStore& entry : store)
    sizes.push_back(entry.curves.length());
  EXPECT_EQ(sizes, (std::vector<int32_t>{1, 3}));
}

// Moving a store hands its curves over once: the source is empty and each curve is deleted
// exactly once (the sanitizer build catches a second delete or a leak).
TEST(CurveStoreOwnership, MovingHandsTheCurvesOver) {
  CurveStore local;
  local.curves.pushBack(new KvGeCircArc3d());
  local.curves.pushBack(new KvGeCircArc3d());
  const KvGeCurve3d* first = local.curves[0];
  LoopStore store;
  store.push_back(std::move(local));
  EXPECT_TRUE(local.curves.isEmpty());
  ASSERT_EQ(store.front().curves.length(), 2);
  EXPECT_EQ(store.front().curves[0], first);
  CurveStore other;
  other.curves.pushBack(new KvGeCircArc3d());
  other = std::move(store.front());
  EXPECT_EQ(other.curves.length(), 2);
  EXPECT_TRUE(store.front().curves.isEmpty());
}

}  // namespace

}  // namespace modelergeometryutilsvztest
