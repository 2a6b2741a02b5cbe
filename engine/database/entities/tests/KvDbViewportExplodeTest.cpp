// Exploding a paper-space viewport: the model space it shows comes out transformed onto paper,
// cut by the viewport's rectangle or clip entity, without the layers frozen in it and with the
// block reference's property rules; and the clipping of point chains by contours underneath.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesTestRuntime.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbObjectsModule.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbViewport.h"
#include "KvDbViewportClipBoundary.h"
#include "KvDbViewportExplodeGeometry.h"
#include "KvDbViewportImpl.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiClasses.h"
#include "KvGiConveyorContext.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

namespace kvdbviewportexplodetest {

namespace {

using Entities = KvArray<KvSmartPtr<KvDbEntity>>;

class KvDbViewportExplodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        kvdbStartEntitiesTestRuntime(&services, {kvdbObjectsModuleName, kvdbEntitiesModuleName}));
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    database->createDefaultObjects(0);
    // The layout's first viewport is its overall one.
    overall = addViewport(KvGePoint3d(5, 4, 0), 10, 8, KvGePoint2d(5, 4), 8);
  }
  void TearDown() override {
    database = nullptr;
    kvdbStopEntitiesTestRuntime();
  }

  KvDbObjectId addTo(KvDbObjectId block, KvDbEntity* entity) {
    entity->applyDatabaseDefaults(database.get());
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  KvDbObjectId addModel(KvDbEntity* entity) { return addTo(database->modelSpaceBlockId(), entity); }
  KvDbObjectId addLine(const KvGePoint3d& a, const KvGePoint3d& b) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(a);
    line->putEndPoint(b);
    return addModel(line.get());
  }
  KvDbObjectId addCircle(const KvGePoint3d& centre, double radius) {
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putCenter(centre);
    circle->putRadius(radius);
    return addModel(circle.get());
  }
  KvDbObjectId addLayer(const KvChar* name, int16_t color = 7) {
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
  KvDbObjectId addViewport(const KvGePoint3d& centre, double width, double height,
                           const KvGePoint2d& viewCentre, double viewHeight) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(centre);
    viewport->putWidth(width);
    viewport->putHeight(height);
    viewport->putViewCenter(viewCentre);
    viewport->putViewHeight(viewHeight);
    return addTo(database->paperSpaceBlockId(), viewport.get());
  }
  // The viewport of the model (0,0)-(10,5) at scale 0.5 with its centre at (20,20) on paper.
  KvDbObjectId halfScaleViewport() {
    return addViewport(KvGePoint3d(20, 20, 0), 5, 2.5, KvGePoint2d(5, 2.5), 5);
  }
  static KvGePoint3d paperOf(double x, double y) {
    return KvGePoint3d(20 + (x - 5) * 0.5, 20 + (y - 2.5) * 0.5, 0);
  }

  Entities explode(KvDbObjectId viewport, KvResult expected = eOk) {
    Entities entities;
    try {
      EXPECT_EQ(KvDbViewport::cast(viewport.openOrThrow().get())->explode(entities), expected);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the explode failed: " << e.fullText().toAnsi();
    }
    return entities;
  }
  template <class T>
  static std::vector<KvSmartPtr<T>> ofClass(const Entities& entities) {
    std::vector<KvSmartPtr<T>> found;
    for (const KvSmartPtr<KvDbEntity>& e : entities)
      if (const KvSmartPtr<T> t = KvSmartPtr<T>::queryFrom(e.get())) found.push_back(t);
    return found;
  }
  static void expectNear(const KvGePoint3d& actual, const KvGePoint3d& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
  }

  // The positions of the owned vertices or attributes an iterator walks.
  template <class Owned>
  static std::vector<KvGePoint3d> positionsOf(KvDbObjectIteratorPtr it) {
    std::vector<KvGePoint3d> positions;
    for (; !it->done(); it->step())
      positions.push_back(Owned::cast(it->entity().get())->fetchPosition());
    return positions;
  }
  static void expectAllNear(const std::vector<KvGePoint3d>& actual,
                            const std::vector<KvGePoint3d>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
      expectNear(actual[i], expected[i]);
  }

  KvFakeSystemServices services;
  KvTestHostAppServices host;
  KvSmartPtr<KvDbDatabase> database;
  KvDbObjectId overall;
};

TEST_F(KvDbViewportExplodeTest, OverallViewportCannotBeExploded) {
  addLine(KvGePoint3d(1, 1, 0), KvGePoint3d(2, 2, 0));
  EXPECT_TRUE(explode(overall, eCannotExplodeEntity).isEmpty());
}

TEST_F(KvDbViewportExplodeTest, ViewportOutsideADrawingHasNoModelToExplode) {
  const KvDbViewportPtr viewport = KvDbViewport::createInstance();
  Entities entities;
  EXPECT_EQ(viewport->explode(entities), eNoDatabase);
  EXPECT_TRUE(entities.isEmpty());
}

TEST_F(KvDbViewportExplodeTest, ModelToPaperTransformScalesTheViewOntoTheRectangle) {
  const KvDbObjectId id = halfScaleViewport();
  const KvDbViewportPtr viewport = KvDbViewport::cast(id.openOrThrow().get());
  const KvGeMatrix3d m = kvdbLoadEntitiesModule()->viewportModelToPaperTransform(viewport.get());
  const struct {
    KvGePoint3d model;
    KvGePoint3d paper;
  } cases[] = {
      {{0, 0, 0}, {17.5, 18.75, 0}},
      {{10, 5, 0}, {22.5, 21.25, 0}},
      {{5, 2.5, 0}, {20, 20, 0}},
      {{4, 1, 0}, {19.5, 19.25, 0}},
  };
  for (const auto& c : cases)
    expectNear(m * c.model, c.paper);
}

TEST_F(KvDbViewportExplodeTest, RectangularViewportShowsTheModelClippedByItsRectangle) {
  addLine(KvGePoint3d(1, 1, 0), KvGePoint3d(4, 1, 0));      // inside
  addLine(KvGePoint3d(20, 20, 0), KvGePoint3d(30, 20, 0));  // outside
  addLine(KvGePoint3d(5, 2, 0), KvGePoint3d(15, 2, 0));     // crosses x = 10
  addCircle(KvGePoint3d(10, 2.5, 0), 1);                    // crosses x = 10
  addCircle(KvGePoint3d(3, 3, 0), 0.5);                     // inside
  addCircle(KvGePoint3d(-8, 2.5, 0), 1);                    // outside
  const Entities entities = explode(halfScaleViewport());

  const auto lines = ofClass<KvDbLine>(entities);
  ASSERT_EQ(lines.size(), 2u);
  expectNear(lines[0]->fetchStartPoint(), paperOf(1, 1));
  expectNear(lines[0]->fetchEndPoint(), paperOf(4, 1));
  expectNear(lines[1]->fetchStartPoint(), paperOf(5, 2));
  expectNear(lines[1]->fetchEndPoint(), paperOf(10, 2));

  const auto circles = ofClass<KvDbCircle>(entities);
  ASSERT_EQ(circles.size(), 1u);
  expectNear(circles[0]->fetchCenter(), paperOf(3, 3));
  EXPECT_NEAR(circles[0]->fetchRadius(), 0.25, 1e-12);

  // The half of the crossing circle inside the rectangle, as an arc of the same circle.
  const auto arcs = ofClass<KvDbArc>(entities);
  ASSERT_EQ(arcs.size(), 1u);
  expectNear(arcs[0]->fetchCenter(), paperOf(10, 2.5));
  EXPECT_NEAR(arcs[0]->fetchRadius(), 0.5, 1e-12);
  EXPECT_NEAR(arcs[0]->fetchStartAngle(), std::numbers::pi / 2, 1e-9);
  EXPECT_NEAR(arcs[0]->fetchEndAngle(), 3 * std::numbers::pi / 2, 1e-9);
  EXPECT_EQ(entities.length(), 4);
}

TEST_F(KvDbViewportExplodeTest, ArcCrossingTheEdgeKeepsThePartInside) {
  // The upper half of a circle about a point of the right edge: its second quarter is inside.
  const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
  arc->putCenter(KvGePoint3d(10, 2.5, 0));
  arc->putRadius(1);
  arc->putStartAngle(0);
  arc->putEndAngle(std::numbers::pi);
  addModel(arc.get());
  const Entities entities = explode(halfScaleViewport());
  ASSERT_EQ(entities.length(), 1);
  const auto arcs = ofClass<KvDbArc>(entities);
  ASSERT_EQ(arcs.size(), 1u);
  expectNear(arcs[0]->fetchCenter(), paperOf(10, 2.5));
  EXPECT_NEAR(arcs[0]->fetchRadius(), 0.5, 1e-12);
  EXPECT_NEAR(arcs[0]->fetchStartAngle(), std::numbers::pi / 2, 1e-9);
  EXPECT_NEAR(arcs[0]->fetchEndAngle(), std::numbers::pi, 1e-9);
}

// The tessellated vertices of a cut curve lie on it; the cut itself lies on a chord, within the
// tessellation's deviation of the curve.
void expectOnTheCircle(const std::vector<KvGePoint3d>& points, const KvGePoint3d& centre,
                       double radius) {
  ASSERT_GT(points.size(), 5u);
  for (size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(points[i].distanceTo(centre), radius, i + 1 == points.size() ? 1e-2 : 1e-9) << i;
}

TEST_F(KvDbViewportExplodeTest, BulgeOfAPolylineCrossingTheEdgeKeepsThePartInside) {
  // A bulge of 1 from (9, 2.5) to (11, 2.5) is the lower half of the circle about a point of the
  // right edge: its first quarter is inside.
  const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
  polyline->insertVertex(0, KvGePoint2d(9, 2.5), 1.0);
  polyline->insertVertex(1, KvGePoint2d(11, 2.5));
  addModel(polyline.get());
  const Entities entities = explode(halfScaleViewport());
  ASSERT_EQ(entities.length(), 1);
  const auto pieces = ofClass<KvDb2dPolyline>(entities);
  ASSERT_EQ(pieces.size(), 1u);
  const std::vector<KvGePoint3d> points = positionsOf<KvDb2dVertex>(pieces[0]->vertexIterator());
  expectOnTheCircle(points, paperOf(10, 2.5), 0.5);
  for (const KvGePoint3d& p : points) {
    EXPECT_LE(p.x, 22.5 + 1e-9);
    EXPECT_LE(p.y, 20 + 1e-9);
  }
  expectNear(points.front(), KvGePoint3d(22, 20, 0));
  EXPECT_NEAR(points.back().x, 22.5, 1e-9);
}

TEST_F(KvDbViewportExplodeTest, EllipseCrossingTheEdgeKeepsTheHalfInside) {
  const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
  ellipse->putEllipse(KvGePoint3d(10, 2.5, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(2, 0, 0), 0.5, 0,
                      2 * std::numbers::pi);
  addModel(ellipse.get());
  const Entities entities = explode(halfScaleViewport());
  ASSERT_EQ(entities.length(), 1);
  const auto pieces = ofClass<KvDbEllipse>(entities);
  ASSERT_EQ(pieces.size(), 1u);
  // On paper the ellipse has radii 1 and 0.5 about (22.5, 20); the left half stays.
  expectNear(pieces[0]->fetchCenter(), KvGePoint3d(22.5, 20, 0));
  expectNear(KvGePoint3d::kOrigin + pieces[0]->fetchMajorAxis(), KvGePoint3d(1, 0, 0));
  EXPECT_NEAR(pieces[0]->fetchRadiusRatio(), 0.5, 1e-12);
  EXPECT_NEAR(pieces[0]->fetchStartAngle(), std::numbers::pi / 2, 1e-9);
  EXPECT_NEAR(pieces[0]->fetchEndAngle(), 3 * std::numbers::pi / 2, 1e-9);
}

TEST_F(KvDbViewportExplodeTest, SplineCrossingTheEdgeComesOutCut) {
  // Through (8, 2), (10, 3), (12, 2) in the model: on paper it crosses the right edge x = 22.5.
  const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
  ASSERT_EQ(spline->setFitData({KvGePoint3d(8, 2, 0), KvGePoint3d(10, 3, 0), KvGePoint3d(12, 2, 0)},
                               3, 0.0, KvGeVector3d(), KvGeVector3d()),
            eOk);
  addModel(spline.get());
  const Entities entities = explode(halfScaleViewport());
  ASSERT_EQ(entities.length(), 1);
  const auto pieces = ofClass<KvDb2dPolyline>(entities);
  ASSERT_EQ(pieces.size(), 1u);
  const std::vector<KvGePoint3d> points = positionsOf<KvDb2dVertex>(pieces[0]->vertexIterator());
  ASSERT_GT(points.size(), 3u);
  expectNear(points.front(), paperOf(8, 2));
  EXPECT_NEAR(points.back().x, 22.5, 1e-9);
  for (const KvGePoint3d& p : points)
    EXPECT_LE(p.x, 22.5 + 1e-9);
}

// Front and back planes keep what lies between them; the depth the view gives paper is scaled
// like the rest (scale 0.5 here). A perspective view divides by the distance from the eye.
TEST_F(KvDbViewportExplodeTest, FrontAndBackClippingAndPerspectiveShapeWhatIsShown) {
  for (const double z : {-4.0, 0.0, 4.0})
    addLine(KvGePoint3d(4, 2, z), KvGePoint3d(6, 2, z));
  const struct {
    const char* name;
    bool front, back;
    std::vector<double> kept;  // model z of the lines that stay
  } cases[] = {
      {"no clipping", false, false, {-4, 0, 4}},
      {"front at 2", true, false, {-4, 0}},
      {"back at -2", false, true, {0, 4}},
      {"both", true, true, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = halfScaleViewport();
    {
      const auto viewport = KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get());
      viewport->putFrontClipDistance(2);
      viewport->putBackClipDistance(-2);
      if (c.front) viewport->enableFrontClip();
      if (c.back) viewport->enableBackClip();
    }
    const auto lines = ofClass<KvDbLine>(explode(id));
    std::vector<double> kept;
    for (const auto& line : lines) {
      EXPECT_NEAR(line->fetchStartPoint().x, 19.5, 1e-9);
      kept.push_back(line->fetchStartPoint().z / 0.5);
    }
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), c.kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
      EXPECT_NEAR(kept[i], c.kept[i], 1e-9);
  }

  // The camera 8 units from the target: the line at z = 4, half way, shows twice as long about
  // the view centre; the one at z = 0 keeps its size; one behind the camera is not seen.
  addLine(KvGePoint3d(4, 2, 12), KvGePoint3d(6, 2, 12));
  const KvDbObjectId id = halfScaleViewport();
  {
    const auto viewport = KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get());
    viewport->putViewDirection(KvGeVector3d(0, 0, 8));
    viewport->enablePerspective();
  }
  const auto lines = ofClass<KvDbLine>(explode(id));
  std::vector<std::pair<double, double>> spans;
  for (const auto& line : lines)
    spans.emplace_back(line->fetchStartPoint().x, line->fetchEndPoint().x);
  std::sort(spans.begin(), spans.end());
  // At z = 4 twice as long, at 0 as it was, at -4 two thirds: each about the view centre x 20.
  ASSERT_EQ(spans.size(), 3u);
  const std::pair<double, double> expected[] = {
      {19.0, 21.0}, {19.5, 20.5}, {20 - 1.0 / 3, 20 + 1.0 / 3}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(spans[i].first, expected[i].first, 1e-9) << i;
    EXPECT_NEAR(spans[i].second, expected[i].second, 1e-9) << i;
  }
}

// The points of every chain an explode made: lines, 2D and 3D polylines.
std::vector<std::vector<KvGePoint3d>> viewportExplodeChains(const Entities& entities) {
  std::vector<std::vector<KvGePoint3d>> chains;
  for (const KvSmartPtr<KvDbEntity>& e : entities) {
    std::vector<KvGePoint3d> chain;
    if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(e.get())) {
      chain = {line->fetchStartPoint(), line->fetchEndPoint()};
    } else if (const auto flat = KvSmartPtr<KvDb2dPolyline>::queryFrom(e.get())) {
      for (KvDbObjectIteratorPtr it = flat->vertexIterator(); !it->done(); it->step())
        chain.push_back(flat->vertexPosition(*KvDb2dVertex::cast(it->entity().get())));
    } else if (const auto spatial = KvSmartPtr<KvDb3dPolyline>::queryFrom(e.get())) {
      for (KvDbObjectIteratorPtr it = spatial->vertexIterator(); !it->done(); it->step())
        chain.push_back(KvDb3dPolylineVertex::cast(it->entity().get())->fetchPosition());
    } else {
      ADD_FAILURE() << "unexpected " << e->dynamicClass()->className().toAnsi();
    }
    chains.push_back(std::move(chain));
  }
  return chains;
}

double viewportExplodeDistanceToChains(const KvGePoint3d& p,
                                       const std::vector<std::vector<KvGePoint3d>>& chains) {
  double best = HUGE_VAL;
  for (const auto& chain : chains)
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      const KvGeVector3d d = chain[i + 1] - chain[i];
      const double length2 = d.dotProduct(d);
      double t = length2 > 0 ? (p - chain[i]).dotProduct(d) / length2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, p.distanceTo(chain[i] + d * t));
    }
  return best;
}

// A perspective view cuts depth before it divides by the distance from the eye: what passes
// behind the eye (or beyond the front plane) ends where it crosses that plane in the model, and
// what is left is the true image of the part in front, then cut by the viewport on paper. The
// oracle samples the model curve, keeps the samples in front of the limit and maps them by the
// view's own arithmetic: the eye 8 above the view centre (5, 2.5), paper scale 0.5 about (20, 20).
TEST_F(KvDbViewportExplodeTest, PerspectiveCutsDepthInEyeSpaceBeforeTheDivision) {
  const double eyeZ = 8.0;
  const auto image = [&](const KvGePoint3d& p) {
    const double w = 1.0 - p.z / eyeZ;
    return KvGePoint3d(20 + 0.5 * (p.x - 5) / w, 20 + 0.5 * (p.y - 2.5) / w, 0.5 * p.z / w);
  };
  const auto insideRectangle = [](const KvGePoint3d& p, double margin) {
    return p.x >= 17.5 + margin && p.x <= 22.5 - margin && p.y >= 18.75 + margin &&
           p.y <= 21.25 - margin;
  };
  struct Shape {
    const char* name;
    bool circle;
  };
  const Shape shapes[] = {{"line", false}, {"circle", true}};
  // The line from (4, 2, 0) to (6, 3, 12) crosses the eye's plane z = 8 beside the eye; the
  // circle of radius 3 upright in x and z about a point of the limiting plane lies half beyond.
  const auto pointOf = [](bool circle, double s, double limit) {
    if (!circle) return KvGePoint3d(4 + 2 * s, 2 + s, 12 * s);
    const double t = 2 * std::numbers::pi * s;
    return KvGePoint3d(5 + 3 * std::cos(t), 2, limit + 3 * std::sin(t));
  };
  const struct {
    const char* name;
    bool front;
    double limit;  // model z the kept part stays below
  } rows[] = {
      {"front plane at 4", true, 4.0},
      {"nothing behind the eye", false, eyeZ},
  };
  for (const auto& row : rows) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(row.name) + ", " + shape.name);
      KvDbObjectId source;
      if (shape.circle) {
        const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
        circle->putCenter(KvGePoint3d(5, 2, row.limit));
        circle->putRadius(3);
        circle->putNormal(KvGeVector3d(0, -1, 0));
        source = addModel(circle.get());
      } else {
        source = addLine(KvGePoint3d(4, 2, 0), KvGePoint3d(6, 3, 12));
      }
      const KvDbObjectId id = halfScaleViewport();
      {
        const auto viewport = KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get());
        viewport->putViewDirection(KvGeVector3d(0, 0, eyeZ));
        viewport->enablePerspective();
        viewport->putFrontClipDistance(4);
        // A front plane of its own, not the one at the eye.
        if (row.front) {
          viewport->enableFrontClip();
          viewport->disableFrontClipAtEye();
        }
      }
      const auto chains = viewportExplodeChains(explode(id));
      ASSERT_FALSE(chains.empty());
      // The images of the kept part that the viewport shows.
      std::vector<KvGePoint3d> expected;
      std::vector<double> params;
      const int32_t samples = 40000;
      for (int32_t i = 0; i <= samples; ++i) {
        const double s = double(i) / samples;
        const KvGePoint3d p = pointOf(shape.circle, s, row.limit);
        if (p.z >= row.limit) continue;
        const KvGePoint3d q = image(p);
        if (!insideRectangle(q, -1e-9)) continue;
        expected.push_back(q);
        params.push_back(s);
      }
      ASSERT_GT(expected.size(), 100u);
      // Cuts of the tessellated circle lie on its chords.
      const double tolerance = shape.circle ? 5e-2 : 1e-4;
      const auto flatDistance = [](const KvGePoint3d& a, const KvGePoint3d& b) {
        return std::hypot(a.x - b.x, a.y - b.y);
      };
      // Every point made is the image of a point of the kept part, inside the rectangle: the
      // nearest sample on paper, refined between its neighbours, then compared in depth too
      // (relative to it: depth grows without bound towards the eye).
      for (const auto& chain : chains)
        for (const KvGePoint3d& v : chain) {
          EXPECT_TRUE(insideRectangle(v, -1e-6)) << v.x << " " << v.y;
          size_t best = 0;
          for (size_t k = 1; k < expected.size(); ++k)
            if (flatDistance(expected[k], v) < flatDistance(expected[best], v)) best = k;
          double lo = params[best] - 1.0 / samples;
          double hi = params[best] + 1.0 / samples;
          const auto at = [&](double s) { return image(pointOf(shape.circle, s, row.limit)); };
          for (int32_t k = 0; k < 100; ++k) {
            const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
            if (flatDistance(at(a), v) < flatDistance(at(b), v))
              hi = b;
            else
              lo = a;
          }
          const KvGePoint3d q = at((lo + hi) / 2);
          EXPECT_LT(flatDistance(q, v), tolerance) << v.x << " " << v.y << " " << v.z;
          EXPECT_LT(std::fabs(q.z - v.z), tolerance * std::max(1.0, std::fabs(q.z))) << v.z;
        }
      // And every image point the rectangle shows is drawn.
      for (const KvGePoint3d& q : expected)
        ASSERT_LT(viewportExplodeDistanceToChains(q, chains), tolerance * std::max(1.0, q.z))
            << q.x << " " << q.y;
      source.openOrThrow(KvDb::openForWriting)->setErased(true);
      id.openOrThrow(KvDb::openForWriting)->setErased(true);
    }
  }
}

TEST_F(KvDbViewportExplodeTest, ExplodeCopiesAndLeavesModelSpaceAsItWas) {
  const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::createInstance();
  for (const KvGePoint3d& p : {KvGePoint3d(1, 1, 0), KvGePoint3d(2, 1, 0), KvGePoint3d(2, 2, 0)}) {
    const KvSmartPtr<KvDb2dVertex> v = KvDb2dVertex::createInstance();
    v->putPosition(p);
    polyline->appendVertex(v.get());
  }
  const KvDbObjectId source = addModel(polyline.get());
  const Entities entities = explode(halfScaleViewport());

  const auto copies = ofClass<KvDb2dPolyline>(entities);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0]->id().isNull());
  expectAllNear(positionsOf<KvDb2dVertex>(copies[0]->vertexIterator()),
                {paperOf(1, 1), paperOf(2, 1), paperOf(2, 2)});
  expectAllNear(
      positionsOf<KvDb2dVertex>(KvDb2dPolyline::cast(source.openOrThrow().get())->vertexIterator()),
      {KvGePoint3d(1, 1, 0), KvGePoint3d(2, 1, 0), KvGePoint3d(2, 2, 0)});
}

// Without font services a text cannot be measured: it is copied, not dropped or fatal.
TEST_F(KvDbViewportExplodeTest, TextThatCannotBeMeasuredIsCopiedWhole) {
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  text->putPosition(KvGePoint3d(2, 2, 0));
  text->putHeight(0.5);
  text->putTextString(KvString(u"ABC"));
  addModel(text.get());
  const auto texts = ofClass<KvDbText>(explode(halfScaleViewport()));
  ASSERT_EQ(texts.size(), 1u);
  expectNear(texts[0]->fetchPosition(), paperOf(2, 2));
  EXPECT_NEAR(texts[0]->fetchHeight(), 0.25, 1e-12);
}

TEST_F(KvDbViewportExplodeTest, NestedReferenceComesWithCopiesOfItsAttributes) {
  const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"MARK"));
  const KvDbObjectId block =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  const KvSmartPtr<KvDbLine> mark = KvDbLine::createInstance();
  mark->putEndPoint(KvGePoint3d(0.5, 0, 0));
  addTo(block, mark.get());
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  reference->putBlockRecordId(block);
  reference->putPosition(KvGePoint3d(1, 1, 0));
  const KvDbObjectId source = addModel(reference.get());
  {
    const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::createInstance();
    attribute->putPosition(KvGePoint3d(1.5, 1.5, 0));
    attribute->putTag(KvString(u"TAG"));
    KvDbBlockReference::cast(source.openOrThrow(KvDb::openForWriting).get())
        ->appendAttribute(attribute.get());
  }
  auto references = ofClass<KvDbBlockReference>(explode(halfScaleViewport()));
  ASSERT_EQ(references.size(), 1u);
  expectNear(references[0]->fetchPosition(), paperOf(1, 1));
  expectAllNear(positionsOf<KvDbAttribute>(references[0]->attributeIterator()),
                {paperOf(1.5, 1.5)});
  expectAllNear(positionsOf<KvDbAttribute>(
                    KvDbBlockReference::cast(source.openOrThrow().get())->attributeIterator()),
                {KvGePoint3d(1.5, 1.5, 0)});

  // The copy joins the layout with its attribute.
  const KvDbObjectId placed = addTo(database->paperSpaceBlockId(), references[0].get());
  references.clear();
  const auto joined = KvDbBlockReference::cast(placed.openOrThrow().get());
  const KvDbObjectIteratorPtr it = joined->attributeIterator();
  ASSERT_FALSE(it->done());
  EXPECT_FALSE(it->objectId().isNull());
  EXPECT_EQ(it->entity()->ownerObjectId(), placed);
  expectAllNear(positionsOf<KvDbAttribute>(joined->attributeIterator()), {paperOf(1.5, 1.5)});
}

TEST_F(KvDbViewportExplodeTest, BlockReferencePropertiesApplyAsTheCurrentSettingsGiveThem) {
  const KvDbObjectId a = addLayer(u"A", 3);
  const KvDbObjectId b = addLayer(u"B", 5);
  KvDbLayerTableRecord::cast(a.openOrThrow(KvDb::openForWriting).get())->putLineweight(50);
  auto& vars = database->databaseImpl()->header_.vars;
  vars.CLAYER = a;
  const KvDbObjectId viewport = halfScaleViewport();
  // Colours are indexes (0 by block, 256 by layer), lineweights hundredths of a millimetre (-2
  // by block, -1 by layer).
  const struct {
    KvDbObjectId layer;
    int16_t color;
    int32_t lineWeight;
    int16_t currentColor;       // CECOLOR
    int32_t currentLineWeight;  // CELWEIGHT
    KvDbObjectId expectedLayer;
    int16_t expectedColor;
    int32_t expectedLineWeight;
  } cases[] = {
      // Layer "0" and by-block properties take the reference's layer and properties.
      {layerZero(), 0, -2, 1, 35, a, 1, 35},
      // By-layer properties of the reference resolve through the reference's layer when the
      // entity is on another one.
      {b, 0, -2, 256, -1, b, 3, 50},
      // What the entity sets itself stays.
      {b, 4, 18, 1, 35, b, 4, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expectedColor);
    KvCmColor current;
    current.setIndexColor(c.currentColor);
    vars.CECOLOR = current;
    vars.CELWEIGHT = c.currentLineWeight;
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 1, 0));
    line->putLayerId(c.layer);
    line->putColorIndex(c.color);
    line->putLineWeight(c.lineWeight);
    const KvDbObjectId id = addModel(line.get());
    const auto lines = ofClass<KvDbLine>(explode(viewport));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->layerObjectId(), c.expectedLayer);
    EXPECT_EQ(lines[0]->fetchColorIndex(), c.expectedColor);
    EXPECT_EQ(lines[0]->fetchLineWeight(), c.expectedLineWeight);
    id.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
}

TEST_F(KvDbViewportExplodeTest, ByBlockLinetypeTakesTheReferenceLinetype) {
  const KvDbObjectId a = addLayer(u"A");
  {
    const auto layer = KvDbLayerTableRecord::cast(a.openOrThrow(KvDb::openForWriting).get());
    layer->putLinetypeId(database->continuousLinetypeId());
  }
  database->databaseImpl()->header_.vars.CLAYER = a;
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putEndPoint(KvGePoint3d(1, 1, 0));
  addModel(line.get());
  {
    const auto opened = KvDbLine::cast(
        KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow().get())
            ->nextEntityId(KvDbObjectId())
            .openOrThrow(KvDb::openForWriting)
            .get());
    opened->putLayerId(addLayer(u"B"));
    opened->putLinetypeId(database->byBlockLinetypeId());
  }
  // The reference's linetype is BYLAYER (CELTYPE), its layer "A" says Continuous.
  const auto lines = ofClass<KvDbLine>(explode(halfScaleViewport()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->fetchLinetypeId(), database->continuousLinetypeId());
}

TEST_F(KvDbViewportExplodeTest, LayersFrozenInTheViewportAndAttributeDefinitionsAreLeftOut) {
  const KvDbObjectId frozen = addLayer(u"Frozen");
  addLine(KvGePoint3d(1, 1, 0), KvGePoint3d(2, 1, 0));
  const KvSmartPtr<KvDbLine> hidden = KvDbLine::createInstance();
  hidden->putStartPoint(KvGePoint3d(1, 2, 0));
  hidden->putEndPoint(KvGePoint3d(2, 2, 0));
  hidden->putLayerId(frozen);
  addModel(hidden.get());
  const KvSmartPtr<KvDbAttributeDefinition> definition = KvDbAttributeDefinition::createInstance();
  definition->putPosition(KvGePoint3d(2, 2, 0));
  addModel(definition.get());
  const KvDbObjectId id = halfScaleViewport();
  KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get())->addFrozenLayers({frozen});

  const Entities entities = explode(id);
  ASSERT_EQ(entities.length(), 1);
  const auto lines = ofClass<KvDbLine>(entities);
  ASSERT_EQ(lines.size(), 1u);
  expectNear(lines[0]->fetchStartPoint(), paperOf(1, 1));
}

// A layer frozen in the whole drawing is shown in no viewport, so its entities are left out as
// well; a layer that is only off still comes along.
TEST_F(KvDbViewportExplodeTest, LayersFrozenInTheDrawingAreLeftOut) {
  const KvDbObjectId frozen = addLayer(u"FrozenEverywhere");
  const KvDbObjectId off = addLayer(u"Off");
  KvDbLayerTableRecord::cast(frozen.openOrThrow(KvDb::openForWriting).get())->putFrozen(true);
  KvDbLayerTableRecord::cast(off.openOrThrow(KvDb::openForWriting).get())->putOff(true);
  const struct {
    KvDbObjectId layer;
    double y;
  } kLines[] = {{layerZero(), 1}, {frozen, 2}, {off, 3}};
  for (const auto& l : kLines) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(1, l.y, 0));
    line->putEndPoint(KvGePoint3d(2, l.y, 0));
    line->putLayerId(l.layer);
    addModel(line.get());
  }
  const Entities entities = explode(halfScaleViewport());
  const auto lines = ofClass<KvDbLine>(entities);
  ASSERT_EQ(lines.size(), 2u);
  expectNear(lines[0]->fetchStartPoint(), paperOf(1, 1));
  expectNear(lines[1]->fetchStartPoint(), paperOf(1, 3));
}

TEST_F(KvDbViewportExplodeTest, ClipEntityReplacesTheRectangle) {
  // A diamond inside the rectangle (17.5,18.75)-(22.5,21.25) around the centre (20,20).
  const KvSmartPtr<KvDbPolyline> diamond = KvDbPolyline::createInstance();
  const KvGePoint2d corners[] = {{18, 20}, {20, 19}, {22, 20}, {20, 21}};
  for (uint32_t i = 0; i < 4; ++i)
    diamond->insertVertex(i, corners[i]);
  diamond->putClosed(true);
  const KvDbObjectId clip = addTo(database->paperSpaceBlockId(), diamond.get());
  const KvDbObjectId id = halfScaleViewport();
  KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get())->putClipEntityId(clip);

  {
    const KvDbViewportPtr viewport = KvDbViewport::cast(id.openOrThrow().get());
    ASSERT_TRUE(viewport->fetchNonRectClipOn());
    KvArray<int32_t> counts;
    KvArray<KvGePoint3d> points;
    EXPECT_TRUE(kvdbViewportClipBoundary(viewport.get(), counts, points));
    // The loop the diamond draws, closed by its first point again.
    ASSERT_EQ(counts, (KvArray<int32_t>{5}));
    expectNear(points[1], KvGePoint3d(20, 19, 0));
    expectNear(points[4], points[0]);
  }

  // Inside the rectangle but in a corner the diamond leaves out.
  addLine(KvGePoint3d(0.5, 0.5, 0), KvGePoint3d(1, 0.5, 0));
  // Along y = 2.5 (paper y = 20) from model x = 3 to 7: cut at paper x 18 and 22 by the diamond
  // only (the rectangle would cut at 17.5 and 22.5).
  addLine(KvGePoint3d(-1, 2.5, 0), KvGePoint3d(11, 2.5, 0));
  const auto lines = ofClass<KvDbLine>(explode(id));
  ASSERT_EQ(lines.size(), 1u);
  expectNear(lines[0]->fetchStartPoint(), KvGePoint3d(18, 20, 0));
  expectNear(lines[0]->fetchEndPoint(), KvGePoint3d(22, 20, 0));
}

TEST_F(KvDbViewportExplodeTest, ViewportWithoutUsableClipEntityAnswersItsRectangle) {
  const KvDbObjectId id = addViewport(KvGePoint3d(5, 5, 7), 4, 2, KvGePoint2d(0, 0), 2);
  KvArray<int32_t> counts;
  KvArray<KvGePoint3d> points;
  EXPECT_TRUE(
      kvdbViewportClipBoundary(KvDbViewport::cast(id.openOrThrow().get()).get(), counts, points));
  EXPECT_EQ(counts, (KvArray<int32_t>{4}));
  EXPECT_EQ(points, (KvArray<KvGePoint3d>{KvGePoint3d(3, 4, 0), KvGePoint3d(3, 6, 0),
                                          KvGePoint3d(7, 6, 0), KvGePoint3d(7, 4, 0)}));
}

// One deviation for every kind of curve, as a graphics view would give it.
class FixedDeviation : public KvGiDeviation {
 public:
  explicit FixedDeviation(double value) : value_(value) {}
  double deviation(int32_t, const KvGePoint3d&) const override { return value_; }

 private:
  double value_;
};

TEST_F(KvDbViewportExplodeTest, AWidePolylineClipsByItsCentreLine) {
  const KvDbObjectId id = halfScaleViewport();
  const struct {
    const char* name;
    double constantWidth;
    double startWidth;
  } cases[] = {{"no width", 0, 0}, {"constant width", 0.5, 0}, {"vertex widths", 0, 0.4}};
  const KvGePoint2d corners[] = {{18, 19}, {22, 19}, {22, 21}, {18, 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbPolyline> square = KvDbPolyline::createInstance();
    for (uint32_t i = 0; i < 4; ++i) square->insertVertex(i, corners[i], 0, c.startWidth, 0);
    square->putClosed(true);
    if (c.constantWidth > 0) square->putConstantWidth(c.constantWidth);
    const KvDbObjectId clip = addTo(database->paperSpaceBlockId(), square.get());
    KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get())->putClipEntityId(clip);
    KvArray<int32_t> counts;
    KvArray<KvGePoint3d> points;
    const KvDbViewportPtr viewport = KvDbViewport::cast(id.openOrThrow().get());
    EXPECT_TRUE(kvdbViewportClipBoundary(viewport.get(), counts, points));
    // One loop through the vertices, closed by the first again: no outline of the stroke.
    ASSERT_EQ(counts.length(), 1);
    ASSERT_GE(points.length(), 5);
    for (const KvGePoint3d& p : points) {
      bool onVertex = false;
      for (const KvGePoint2d& v : corners)
        onVertex = onVertex || p.distanceTo(KvGePoint3d(v.x, v.y, 0)) < 1e-9;
      EXPECT_TRUE(onVertex) << p.x << ", " << p.y;
    }
  }
}

TEST_F(KvDbViewportExplodeTest, AWidePolylineClipsByTheArcsOfItsCentreLineToo) {
  const KvDbObjectId id = halfScaleViewport();
  // From (18,20) to (22,20) by a half circle below (bulge 1, centre (20,20), radius 2), then
  // straight back.
  const KvSmartPtr<KvDbPolyline> lens = KvDbPolyline::createInstance();
  lens->insertVertex(0, KvGePoint2d(18, 20), 1.0);
  lens->insertVertex(1, KvGePoint2d(22, 20));
  lens->putClosed(true);
  lens->putConstantWidth(0.5);
  const KvDbObjectId clip = addTo(database->paperSpaceBlockId(), lens.get());
  KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get())->putClipEntityId(clip);
  const FixedDeviation deviation(0.01);
  KvArray<int32_t> counts;
  KvArray<KvGePoint3d> points;
  const KvDbViewportPtr viewport = KvDbViewport::cast(id.openOrThrow().get());
  EXPECT_TRUE(kvdbViewportClipBoundary(viewport.get(), counts, points, &deviation));
  ASSERT_EQ(counts.length(), 1);
  // The arc is sampled: more than its two ends, each on the circle, none off by the width.
  EXPECT_GT(points.length(), 4);
  int onArc = 0;
  for (const KvGePoint3d& p : points) {
    EXPECT_NEAR(p.distanceTo(KvGePoint3d(20, 20, 0)), 2.0, 1e-9) << p.x << ", " << p.y;
    if (p.y < 20 - 1e-9) ++onArc;
  }
  EXPECT_GT(onArc, 2);
}

TEST_F(KvDbViewportExplodeTest, ClipBoundaryIsWhatTheClipEntityDraws) {
  const KvDbObjectId id = halfScaleViewport();
  const auto boundary = [&](const FixedDeviation* deviation, KvArray<int32_t>& counts,
                            KvArray<KvGePoint3d>& points) {
    counts.clear();
    points.clear();
    const KvDbViewportPtr viewport = KvDbViewport::cast(id.openOrThrow().get());
    EXPECT_TRUE(kvdbViewportClipBoundary(viewport.get(), counts, points, deviation));
  };
  const auto clipBy = [&](KvDbEntity* entity) {
    const KvDbObjectId clip = addTo(database->paperSpaceBlockId(), entity);
    KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get())->putClipEntityId(clip);
    return clip;
  };
  KvArray<int32_t> counts;
  KvArray<KvGePoint3d> points;

  // A closed heavy polyline: one loop through its vertices.
  const KvSmartPtr<KvDb2dPolyline> square = KvDb2dPolyline::createInstance();
  const std::vector<KvGePoint3d> corners = {{18, 19, 0}, {22, 19, 0}, {22, 21, 0}, {18, 21, 0}};
  for (const KvGePoint3d& p : corners) {
    const KvSmartPtr<KvDb2dVertex> v = KvDb2dVertex::createInstance();
    v->putPosition(p);
    square->appendVertex(v.get());
  }
  square->makeClosed();
  clipBy(square.get());
  boundary(nullptr, counts, points);
  ASSERT_EQ(counts.length(), 1);
  ASSERT_GE(points.length(), 4);
  for (size_t i = 0; i < corners.size(); ++i) expectNear(points[int32_t(i)], corners[i]);

  // A circle: every point on it, more of them the finer the deviation.
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putCenter(KvGePoint3d(20, 20, 0));
  circle->putRadius(1);
  clipBy(circle.get());
  std::vector<int32_t> sizes;
  for (const double d : {0.1, 0.001}) {
    SCOPED_TRACE(d);
    const FixedDeviation deviation(d);
    boundary(&deviation, counts, points);
    ASSERT_EQ(counts.length(), 1);
    for (const KvGePoint3d& p : points)
      EXPECT_NEAR(p.distanceTo(KvGePoint3d(20, 20, 0)), 1.0, 1e-9);
    // The chord of two neighbours lies within the deviation of the circle.
    for (int32_t i = 1; i < points.length(); ++i) {
      const double half = points[i].distanceTo(points[i - 1]) / 2;
      EXPECT_LE(1.0 - std::sqrt(1.0 - half * half), d + 1e-12);
    }
    sizes.push_back(counts[0]);
  }
  EXPECT_GT(sizes[1], sizes[0]);
  // Without a deviation (no graphics view shows the sheet) the circle still gives its loop.
  boundary(nullptr, counts, points);
  ASSERT_EQ(counts.length(), 1);
  EXPECT_GE(counts[0], 8);
  for (const KvGePoint3d& p : points) EXPECT_NEAR(p.distanceTo(KvGePoint3d(20, 20, 0)), 1.0, 1e-9);

  // Clipping switched off, and an erased clip entity, give the rectangle.
  const std::vector<KvGePoint3d> rectangle = {
      {17.5, 18.75, 0}, {17.5, 21.25, 0}, {22.5, 21.25, 0}, {22.5, 18.75, 0}};
  const auto setClipping = [&](bool on) {
    KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get())
        ->viewportImpl()
        ->putStatus(KvDbViewport::kNonRectClipOn, on);
  };
  setClipping(false);
  boundary(nullptr, counts, points);
  EXPECT_EQ(counts, (KvArray<int32_t>{4}));
  for (size_t i = 0; i < rectangle.size(); ++i) expectNear(points[int32_t(i)], rectangle[i]);
  setClipping(true);
  // Erasing a clip entity takes its viewport along, so the erased one is named directly.
  const KvSmartPtr<KvDbCircle> gone = KvDbCircle::createInstance();
  gone->putRadius(1);
  const KvDbObjectId goneId = addTo(database->paperSpaceBlockId(), gone.get());
  ASSERT_EQ(goneId.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get())->viewportImpl()->clipEntityId =
      goneId;
  boundary(nullptr, counts, points);
  EXPECT_EQ(counts, (KvArray<int32_t>{4}));
  for (size_t i = 0; i < rectangle.size(); ++i) expectNear(points[int32_t(i)], rectangle[i]);

  // A clip object that is no entity is refused.
  {
    const KvDbViewportPtr viewport = KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get());
    viewport->viewportImpl()->clipEntityId = database->layerTableId();
    viewport->viewportImpl()->putStatus(KvDbViewport::kNonRectClipOn, true);
  }
  EXPECT_EQ(errorRaisedBy([&] { boundary(nullptr, counts, points); }), eNotThatKindOfClass);
}

}  // namespace

}  // namespace kvdbviewportexplodetest
