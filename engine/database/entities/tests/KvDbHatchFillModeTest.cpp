// How the drawing context and the host settings change a hatch's drawing: the fill modes draw the
// boundary itself as filled polygons instead of, or before, the fill; the host decides whether
// hatches draw continuous or in their own linetype.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbRecordingDraw.h"
#include "KvGeMatrix3d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiPolygonRoutines.h"

namespace kvdbhatchfillmodetest {

namespace {

using HatchFillMode = KvDbEntitiesTest;
constexpr int32_t kPolyline = KvDbHatchLoop::kPolyline;
constexpr int32_t kExternal = KvDbHatchLoop::kExternal;
constexpr int32_t kOutermost = 0x10;

KvArray<KvGePoint2d> square(double x, double y, double side) {
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(x, y), KvGePoint2d(x + side, y),
                               KvGePoint2d(x + side, y + side), KvGePoint2d(x, y + side)})
    points.pushBack(p);
  return points;
}

// A world drawing through a database context, recording polygons too.
class ContextDraw : public KvRecordingWorldDraw {
 public:
  explicit ContextDraw(KvGiContext* context) : KvRecordingWorldDraw(0), context_(context) {
    geometry_.recordPolygons = true;
  }
  KvGiContext* drawContext() const override { return context_; }

 private:
  KvGiContext* context_;
};

// The same drawing at a deviation the test chooses.
class DeviationDraw : public ContextDraw {
 public:
  DeviationDraw(KvGiContext* context, double deviation) : ContextDraw(context), deviation_(deviation) {}
  double deviationFor(int32_t, const KvGePoint3d&) const override { return deviation_; }

 private:
  double deviation_;
};

double shellArea(const KvRecordedPrimitive& shell) {
  double sum = 0.0;
  for (size_t i = 0; i + 3 < shell.faces.size(); i += 4) {
    EXPECT_EQ(shell.faces[i], 3);
    const KvGePoint3d& a = shell.points[size_t(shell.faces[i + 1])];
    const KvGePoint3d& b = shell.points[size_t(shell.faces[i + 2])];
    const KvGePoint3d& c = shell.points[size_t(shell.faces[i + 3])];
    sum += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
  }
  return sum;
}

double polygonArea(const KvRecordedPrimitive& polygon) {
  double twice = 0.0;
  const std::vector<KvGePoint3d>& p = polygon.points;
  for (size_t i = 0; i < p.size(); ++i) {
    const KvGePoint3d& a = p[i];
    const KvGePoint3d& b = p[(i + 1) % p.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2.0;
}

// What one drawing gave, in order: "polygon", "boundary" (a shell drawn without edge data, the
// triangulated loops) or "fill" (the fill shell, which carries the visibility of its edges).
std::vector<std::string> kinds(const std::vector<KvRecordedPrimitive>& drawn) {
  std::vector<std::string> out;
  for (const KvRecordedPrimitive& p : drawn) {
    if (p.kind == "shell") out.push_back(p.edgeVisibility.empty() ? "boundary" : "fill");
    else out.push_back(p.kind);
  }
  return out;
}

}  // namespace

// The fill shell in mode 0; the boundary as polygons in mode 1; both, polygons first, in mode 2.
// The polygons cover what the fill covers: one loop as one polygon, loops with islands as one
// triangulated area under the island style.
TEST_F(HatchFillMode, TheModesDrawTheBoundaryAsPolygonsInsteadOfOrBeforeTheFill) {
  struct Loop {
    double x, y, side;
    int32_t flags;
  };
  const struct {
    const char* what;
    int32_t style;
    std::vector<Loop> loops;
    const char* polygonKind;
    double area;
  } cases[] = {
      {"one square", KvDbHatch::kStyleNormal, {{0, 0, 10, kExternal}}, "polygon", 100.0},
      {"a square with a hole", KvDbHatch::kStyleNormal,
       {{0, 0, 10, kExternal}, {3, 3, 4, 0}}, "boundary", 84.0},
      {"three nested squares, every loop bounds", KvDbHatch::kStyleNormal,
       {{0, 0, 10, 0}, {2, 2, 6, 0}, {4, 4, 2, 0}}, "boundary", 68.0},
      {"three nested squares, the outer style keeps two levels", KvDbHatch::kStyleOuter,
       {{0, 0, 10, kOutermost}, {2, 2, 6, kOutermost}, {4, 4, 2, 0}}, "boundary", 64.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    for (const Loop& l : c.loops) h->appendPolylineLoop(kPolyline | l.flags, square(l.x, l.y, l.side), {});
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    h->putHatchStyle(KvDbHatch::HatchStyle(c.style));
    add(h.get());
    for (const int32_t mode : {0, 1, 2}) {
      SCOPED_TRACE(mode);
      KvGiContextForDbDatabase context;
      context.attachDatabase(database.get(), false);
      context.setHatchFillMode(mode);
      EXPECT_EQ(context.hatchFillMode(), mode);
      ContextDraw draw(&context);
      ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
      const std::vector<std::string> expected =
          mode == 0 ? std::vector<std::string>{"fill"}
          : mode == 1 ? std::vector<std::string>{c.polygonKind}
                      : std::vector<std::string>{c.polygonKind, "fill"};
      ASSERT_EQ(kinds(draw.primitives()), expected);
      for (const KvRecordedPrimitive& p : draw.primitives()) {
        EXPECT_EQ(p.fillType, 1);
        EXPECT_NEAR(p.kind == "polygon" ? polygonArea(p) : shellArea(p), c.area, 1e-9);
      }
    }
  }
}

// An edge loop repeats every corner where two edges meet and its first point at its end; its
// polygon has each corner once.
TEST_F(HatchFillMode, APolygonHasEachCornerOnce) {
  const KvArray<KvGePoint2d> c = square(0, 0, 10);
  std::vector<KvDbHatchEdge> edges;
  for (int32_t i = 0; i < 4; ++i) {
    edges.push_back(KvDbHatchEdge::line(c[i], c[(i + 1) % 4]));
    if (i == 1) edges.push_back(KvDbHatchEdge::line(c[2], c[2]));  // a zero-length edge
  }
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->appendEdgeLoop(kExternal, edges);
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  add(h.get());
  KvGiContextForDbDatabase context;
  context.attachDatabase(database.get(), false);
  context.setHatchFillMode(1);
  ContextDraw draw(&context);
  ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
  ASSERT_EQ(kinds(draw.primitives()), std::vector<std::string>{"polygon"});
  const std::vector<KvGePoint3d>& points = draw.primitives()[0].points;
  ASSERT_EQ(points.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(points[size_t(i)].x, c[i].x);
    EXPECT_EQ(points[size_t(i)].y, c[i].y);
  }
}

// Loops the polygons cannot stand for leave the drawing to the fill shell, whatever the mode.
TEST_F(HatchFillMode, LoopsThePolygonsCannotShowDrawTheFillInstead) {
  KvArray<KvGePoint2d> bowTie;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(10, 10), KvGePoint2d(10, 0),
                               KvGePoint2d(0, 10)})
    bowTie.pushBack(p);
  ASSERT_TRUE(kvgiPolygonSelfIntersects2d(bowTie.data(), bowTie.length(), kvgeDefaultTolerance));
  const struct {
    const char* what;
    int32_t style;
    std::vector<std::pair<KvArray<KvGePoint2d>, int32_t>> loops;
  } cases[] = {
      {"a loop crossing itself", KvDbHatch::kStyleNormal, {{bowTie, kExternal}}},
      {"a text box among the loops", KvDbHatch::kStyleNormal,
       {{square(0, 0, 10), kExternal}, {square(3, 3, 4), KvDbHatchLoop::kTextbox}}},
      {"an external loop under the outer style", KvDbHatch::kStyleOuter,
       {{square(0, 0, 10), kExternal | kOutermost}, {square(3, 3, 4), kOutermost}}},
      {"one of several loops crossing itself", KvDbHatch::kStyleNormal,
       {{square(-5, -5, 30), 0}, {bowTie, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    for (const auto& l : c.loops) h->appendPolylineLoop(kPolyline | l.second, l.first, {});
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    h->putHatchStyle(KvDbHatch::HatchStyle(c.style));
    add(h.get());
    for (const int32_t mode : {1, 2}) {
      KvGiContextForDbDatabase context;
      context.attachDatabase(database.get(), false);
      context.setHatchFillMode(mode);
      ContextDraw draw(&context);
      ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
      EXPECT_EQ(kinds(draw.primitives()), std::vector<std::string>{"fill"}) << mode;
    }
  }
  // A boundary of more points than the host's fill point limit is drawn by its fill, which is
  // made from the boundary coarsened; the test for crossings of its points would take time in
  // their square.
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->appendPolylineLoop(kPolyline | kExternal, square(0, 0, 10), {});
  h->appendPolylineLoop(kPolyline, square(3, 3, 4), {});
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  add(h.get());
  for (const uint32_t limit : {8u, 7u}) {
    host.setHatchFillPointLimit(limit);
    KvDbHatchImpl::of(h.get())->resetEvaluationCache();
    KvGiContextForDbDatabase context;
    context.attachDatabase(database.get(), false);
    context.setHatchFillMode(1);
    ContextDraw draw(&context);
    ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
    EXPECT_EQ(kinds(draw.primitives()), std::vector<std::string>{limit >= 8 ? "boundary" : "fill"})
        << limit;
  }
  host.setHatchFillPointLimit(7500);
}

// HPLINETYPE 0 draws the pattern and the fill continuous; any other value leaves the entity's
// linetype in force.
TEST_F(HatchFillMode, TheHostDecidesWhetherHatchesDrawContinuous) {
  const KvDbObjectId continuous = database->continuousLinetypeId();
  ASSERT_FALSE(continuous.isNull());
  EXPECT_EQ(host.hatchLinetypeFromEntity(), 0);
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  h->appendPolylineLoop(kPolyline | kExternal, square(0, 0, 4), {});
  add(h.get());
  const KvGiObjectId own = database->modelSpaceBlockId().stub();  // any id but Continuous
  for (const int16_t setting : {int16_t(0), int16_t(1)}) {
    host.setHatchLinetypeFromEntity(setting);
    EXPECT_EQ(host.fetchHPLINETYPE(), setting);
    KvGiContextForDbDatabase context;
    context.attachDatabase(database.get(), false);
    ContextDraw draw(&context);
    draw.recordedTraits().assignLineType(own);
    ASSERT_TRUE(h->drawWorldThroughDrawable(&draw));
    ASSERT_FALSE(draw.primitives().empty());
    EXPECT_EQ(draw.recordedTraits().getLineType(), setting == 0 ? continuous.stub() : own)
        << setting;
  }
  host.setHatchLinetypeFromEntity(0);
}

// A coarser view reuses the pieces a finer one made; a plot evaluates at its own deviation, so
// that it prints what a hatch drawn first by the plot would print, whatever drew it before.
TEST_F(HatchFillMode, APlotEvaluatesAtItsOwnDeviationWhateverDrewBefore) {
  // A disc of radius 10 from two half-circle bulges: its fill has as many corners as the
  // deviation asks for.
  KvArray<KvGePoint2d> ends;
  ends.pushBack(KvGePoint2d(-10, 0));
  ends.pushBack(KvGePoint2d(10, 0));
  KvArray<double> bulges;
  bulges.pushBack(1.0);
  bulges.pushBack(1.0);
  const auto disc = [&] {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->appendPolylineLoop(kPolyline | kExternal, ends, bulges);
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    add(h.get());
    return h;
  };
  const auto fillPoints = [&](KvDbHatch* h, double deviation, bool plot) {
    KvGiContextForDbDatabase context;
    context.attachDatabase(database.get(), false);
    context.setOptionFlags(KvGiContextForDbDatabase::kPlotGeneration, plot);
    DeviationDraw draw(&context, deviation);
    EXPECT_TRUE(h->drawWorldThroughDrawable(&draw));
    EXPECT_EQ(kinds(draw.primitives()), std::vector<std::string>{"fill"});
    return draw.primitives().empty() ? std::vector<KvGePoint3d>() : draw.primitives()[0].points;
  };
  const double fine = 0.001, coarse = 0.5;
  for (const bool plot : {false, true}) {
    SCOPED_TRACE(plot);
    const KvSmartPtr<KvDbHatch> fresh = disc();
    const std::vector<KvGePoint3d> firstCoarse = fillPoints(fresh.get(), coarse, plot);
    const KvSmartPtr<KvDbHatch> seen = disc();
    const std::vector<KvGePoint3d> firstFine = fillPoints(seen.get(), fine, false);
    ASSERT_GT(firstFine.size(), firstCoarse.size());
    const std::vector<KvGePoint3d> after = fillPoints(seen.get(), coarse, plot);
    const std::vector<KvGePoint3d>& expected = plot ? firstCoarse : firstFine;
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_LT(after[i].distanceTo(expected[i]), 1e-12) << i;
  }
}

// The deviation of a view is measured in the hatch's own units: a hatch drawn scaled four times
// (inside a block reference, say) keeps its cache for a quarter of the view's deviation.
TEST_F(HatchFillMode, TheViewsDeviationIsTakenInTheHatchsUnits) {
  const struct {
    double scale;
    double cached;
  } cases[] = {{1.0, 0.8}, {4.0, 0.2}, {0.5, 1.6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    KvArray<KvGePoint2d> corners;
    for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10),
                                 KvGePoint2d(0, 10)})
      corners.pushBack(p);
    h->appendPolylineLoop(kPolyline | kExternal, corners, {});
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    add(h.get());
    KvGiContextForDbDatabase context;
    context.attachDatabase(database.get(), false);
    DeviationDraw draw(&context, 0.8);
    draw.anyGeometry().pushTransformMatrix(KvGeMatrix3d::uniformScaleMatrix(c.scale));
    EXPECT_TRUE(h->drawWorldThroughDrawable(&draw));
    EXPECT_NEAR(KvDbHatchImpl::of(h.get())->evaluationCache_.cacheDeviation, c.cached, 1e-12);
  }
}

}  // namespace kvdbhatchfillmodetest
