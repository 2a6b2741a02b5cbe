// A hatch as a region: the curve entities of its loops, one region per loop, islands united and
// holes subtracted by the island style. A maker that measures areas stands in for the modeller,
// so the assembly can be checked against the hatch's own area; without a modeller no region is
// made and the hatch stays as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbRegion.h"

namespace kvdbhatchregiontest {

namespace {

constexpr double kPi = std::numbers::pi;
using HatchRegion = KvDbEntitiesTest;
constexpr int32_t kPolyline = KvDbHatchLoop::kPolyline;
constexpr int32_t kExternal = KvDbHatchLoop::kExternal;
constexpr int32_t kOutermost = 0x10;

KvArray<KvGePoint2d> square(double x, double y, double side, bool clockwise = false) {
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(x, y), KvGePoint2d(x + side, y),
                               KvGePoint2d(x + side, y + side), KvGePoint2d(x, y + side)})
    points.pushBack(p);
  if (!clockwise) return points;
  KvArray<KvGePoint2d> turned;
  for (int32_t i = points.length() - 1; i >= 0; --i) turned.pushBack(points[i]);
  return turned;
}

// The signed area the curves enclose, from close samples of each in its own direction.
double enclosedArea(const KvArray<KvDbEntity*>& curves) {
  std::vector<KvGePoint3d> ring;
  for (const KvDbEntity* entity : curves) {
    const auto* curve = dynamic_cast<const KvDbCurve*>(entity);
    if (!curve) return 0.0;
    double s0 = 0, s1 = 0;
    if (curve->paramOfStart(s0) != eOk || curve->paramOfEnd(s1) != eOk) return 0.0;
    for (int32_t i = 0; i < 2000; ++i) {
      KvGePoint3d p;
      if (curve->pointFromParam(s0 + (s1 - s0) * i / 2000.0, p) != eOk) return 0.0;
      ring.push_back(p);
    }
  }
  double twice = 0.0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const KvGePoint3d& a = ring[i];
    const KvGePoint3d& b = ring[(i + 1) % ring.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2.0;
}

// Regions as areas: a region's normal points up when its outline turns counter-clockwise;
// uniting adds a disjoint island, subtracting takes a hole away. Unites of regions turning
// opposite ways are counted: an island must turn as its outer loop does.
class AreaMaker : public KvDbHatchRegionMaker {
 public:
  KvResult createFromCurves(const KvArray<KvDbEntity*>& curves,
                            KvArray<KvDbObjectPtr>& regions) override {
    ++made;
    const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
    area[region.get()] = enclosedArea(curves);
    regions.pushBack(KvDbObjectPtr(region.get()));
    return eOk;
  }
  KvResult booleanOperation(KvDbRegion& region, int32_t operation, KvDbRegion* other) override {
    if (!other) return eInvalidInput;
    double& a = area[&region];
    const double b = area[other];
    if (operation == 0 && (a < 0) != (b < 0)) ++oppositeUnites;
    const double magnitude = operation == 0 ? std::fabs(a) + std::fabs(b) : std::fabs(a) - std::fabs(b);
    a = a < 0 ? -magnitude : magnitude;
    area[other] = 0.0;
    return eOk;
  }
  double normalZ(const KvDbRegion& region) override { return area[&region] < 0 ? -1.0 : 1.0; }

  std::map<const KvDbRegion*, double> area;
  int32_t made = 0;
  int32_t oppositeUnites = 0;
};

}  // namespace

// The region covers what the hatch's area measures, for every island style and nesting; loops
// given clockwise are turned round before an island joins its outer loop.
TEST_F(HatchRegion, TheRegionCoversTheHatchsArea) {
  struct Loop {
    double x, y, side;
    int32_t flags;
    bool clockwise;
  };
  const struct {
    const char* what;
    int32_t style;
    std::vector<Loop> loops;
  } cases[] = {
      {"one square", KvDbHatch::kStyleNormal, {{0, 0, 10, kExternal, false}}},
      {"a square with a hole", KvDbHatch::kStyleNormal, {{0, 0, 10, kExternal, false}, {3, 3, 4, 0, false}}},
      {"three nested squares", KvDbHatch::kStyleNormal,
       {{0, 0, 10, 0, false}, {2, 2, 6, 0, false}, {4, 4, 2, 0, false}}},
      {"three nested squares, the island clockwise", KvDbHatch::kStyleNormal,
       {{0, 0, 10, 0, false}, {2, 2, 6, 0, true}, {4, 4, 2, 0, true}}},
      {"the outer style keeps two levels", KvDbHatch::kStyleOuter,
       {{0, 0, 10, kOutermost, false}, {2, 2, 6, kOutermost, false}, {4, 4, 2, 0, false}}},
      {"the ignore style keeps the outer loop", KvDbHatch::kStyleIgnore,
       {{0, 0, 10, kExternal, false}, {2, 2, 6, 0, false}}},
      {"two squares apart", KvDbHatch::kStyleNormal, {{0, 0, 10, 0, false}, {20, 0, 4, 0, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    for (const Loop& l : c.loops)
      h->appendPolylineLoop(kPolyline | l.flags, square(l.x, l.y, l.side, l.clockwise), {});
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    h->putHatchStyle(KvDbHatch::HatchStyle(c.style));
    add(h.get());
    double expected = 0.0;
    ASSERT_EQ(h->computeArea(expected), eOk);
    AreaMaker maker;
    const KvSmartPtr<KvDbRegion> region = kvdbBuildHatchRegion(h.get(), maker);
    ASSERT_TRUE(region);
    EXPECT_NEAR(std::fabs(maker.area[region.get()]), expected, 1e-9);
    EXPECT_EQ(maker.oppositeUnites, 0);
  }
}

// Curved loops make arcs, circles and ellipses that run the way the loop does: a disc of two
// bulges and an elliptic hole give the hatch's area within the sampling of the measure.
TEST_F(HatchRegion, CurvedLoopsKeepTheirShapeAndSense) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  KvArray<KvGePoint2d> ends;
  ends.pushBack(KvGePoint2d(-10, 0));
  ends.pushBack(KvGePoint2d(10, 0));
  KvArray<double> bulges;
  bulges.pushBack(1.0);
  bulges.pushBack(1.0);
  h->appendPolylineLoop(kPolyline | kExternal, ends, bulges);
  // A clockwise ellipse of radii 4 and 2 inside.
  h->appendEdgeLoop(0, {KvDbHatchEdge::ellipse(KvGePoint2d(1, 1), KvGeVector2d(4, 0), 0.5, 0.0, 2 * kPi, false)});
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  add(h.get());
  double expected = 0.0;
  ASSERT_EQ(h->computeArea(expected), eOk);
  EXPECT_NEAR(expected, kPi * 100 - kPi * 8, 0.5);
  AreaMaker maker;
  const KvSmartPtr<KvDbRegion> region = kvdbBuildHatchRegion(h.get(), maker);
  ASSERT_TRUE(region);
  EXPECT_NEAR(std::fabs(maker.area[region.get()]), kPi * 100 - kPi * 8, 1e-3);
}

// Each entity starts where its edge starts and ends where it ends, turned round with the loop
// when asked.
TEST_F(HatchRegion, LoopEntitiesFollowTheEdgesInEitherSense) {
  KvDbHatchLoop chain;
  chain.typeFlags = kPolyline;
  chain.vertices = square(0, 0, 4);
  chain.bulges = {0.0, 0.5, 0.0, -0.3};
  KvDbHatchLoop edges;
  edges.edges = {KvDbHatchEdge::arc(KvGePoint2d(0, 0), 2.0, 0.3, 2.0, false),
                 KvDbHatchEdge::ellipse(KvGePoint2d(5, 1), KvGeVector2d(0, 3), 0.4, 1.0, 4.0, true),
                 KvDbHatchEdge::arc(KvGePoint2d(1, 1), 1.0, 0.0, 2 * kPi, true),
                 KvDbHatchEdge::line(KvGePoint2d(1, 2), KvGePoint2d(3, -1))};
  for (const KvDbHatchLoop* loop : {&chain, &edges})
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(reversed);
      std::vector<KvSmartPtr<KvDbEntity>> made;
      ASSERT_TRUE(kvdbHatchLoopEntities(*loop, reversed, made));
      // The edges the entities stand for, in the order they should come.
      std::vector<KvDbHatchEdge> expected = loop->isPolyline() ? std::vector<KvDbHatchEdge>() : loop->edges;
      if (loop->isPolyline())
        for (int32_t i = 0; i < 4; ++i) {
          const KvGePoint2d a = loop->vertices[i], b = loop->vertices[(i + 1) % 4];
          expected.push_back(KvDbHatchEdge::line(a, b));  // only the ends are compared
        }
      if (reversed) {
        std::reverse(expected.begin(), expected.end());
        for (KvDbHatchEdge& e : expected) e = kvdbHatchReversedEdge(e);
      }
      ASSERT_EQ(made.size(), expected.size());
      for (size_t i = 0; i < made.size(); ++i) {
        const auto* curve = dynamic_cast<const KvDbCurve*>(made[i].get());
        ASSERT_NE(curve, nullptr) << i;
        KvGePoint3d s, e;
        ASSERT_EQ(curve->pointOfStart(s), eOk);
        ASSERT_EQ(curve->pointOfEnd(e), eOk);
        const auto ends2 = kvdbHatchEdgeEnds(expected[i]);
        if (KvDbCircle::query(made[i].get())) {
          // A whole circle starts anywhere on itself.
          const auto circle = KvDbCircle::query(made[i].get());
          EXPECT_NEAR(circle->fetchRadius(), expected[i].radius, 1e-12);
          EXPECT_NEAR(circle->fetchNormal().z, reversed ? -1.0 : 1.0, 1e-12);
          continue;
        }
        EXPECT_LT(KvGePoint2d(s.x, s.y).distanceTo(ends2.first), 1e-9) << i;
        EXPECT_LT(KvGePoint2d(e.x, e.y).distanceTo(ends2.second), 1e-9) << i;
        EXPECT_NEAR(s.z, 0.0, 1e-12);
      }
      if (loop == &edges) {
        EXPECT_TRUE(KvDbArc::query(made[reversed ? 3 : 0].get()));
        EXPECT_TRUE(KvDbEllipse::query(made[reversed ? 2 : 1].get()));
        EXPECT_TRUE(KvDbCircle::query(made[reversed ? 1 : 2].get()));
        EXPECT_TRUE(KvDbLine::query(made[reversed ? 0 : 3].get()));
      }
    }
  KvDbHatchLoop lonely;
  lonely.typeFlags = kPolyline;
  lonely.vertices.pushBack(KvGePoint2d(1, 1));
  std::vector<KvSmartPtr<KvDbEntity>> none;
  EXPECT_FALSE(kvdbHatchLoopEntities(lonely, false, none));
  EXPECT_TRUE(none.empty());
}

// Without a modeller no region is made and the hatch keeps its loops; loops that cross each
// other, or a loop given twice, give no region either.
// A loop of nothing but splines gives its first spline as a lightweight polyline through it, in
// the hatch's drawing; a hatch outside any drawing keeps the spline, having no settings to
// convert it by.
TEST_F(HatchRegion, ALoopOfOnlySplinesGivesItsFirstAsAPolyline) {
  class Recorder : public AreaMaker {
   public:
    KvResult createFromCurves(const KvArray<KvDbEntity*>& curves,
                              KvArray<KvDbObjectPtr>& regions) override {
      kinds.clear();
      for (const KvDbEntity* e : curves)
        kinds.push_back(KvDbPolyline::query(e) ? 'P' : KvDbSpline::query(e) ? 'S' : '?');
      return AreaMaker::createFromCurves(curves, regions);
    }
    std::string kinds;
  };
  // Half circles of radius 2 above and below the x axis.
  const auto half = [](double side) {
    KvDbHatchEdge e;
    e.kind = KvDbHatchEdge::kSpline;
    e.degree = 2;
    e.rational = true;
    for (const double k : {0.0, 0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 2.0}) e.knots.pushBack(k);
    for (const KvGePoint2d& p : {KvGePoint2d(2 * side, 0), KvGePoint2d(2 * side, 2 * side),
                                 KvGePoint2d(0, 2 * side), KvGePoint2d(-2 * side, 2 * side),
                                 KvGePoint2d(-2 * side, 0)})
      e.controlPoints.pushBack(p);
    const double w = std::sqrt(0.5);
    for (const double v : {1.0, w, 1.0, w, 1.0}) e.weights.pushBack(v);
    return e;
  };
  const struct {
    bool inDrawing;
    bool withLine;
    const char* kinds;
  } cases[] = {{true, false, "PS"}, {false, false, "SS"}, {true, true, "SL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kinds));
    KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    if (c.inDrawing) h = KvDbHatch::cast(add(h.get()).openOrThrow(KvDb::openForWriting).get());
    if (c.withLine)
      h->appendEdgeLoop(kExternal, {half(1.0), KvDbHatchEdge::line(KvGePoint2d(-2, 0), KvGePoint2d(2, 0))});
    else
      h->appendEdgeLoop(kExternal, {half(1.0), half(-1.0)});
    Recorder maker;
    const KvSmartPtr<KvDbRegion> region = kvdbBuildHatchRegion(h.get(), maker);
    ASSERT_NE(region.get(), nullptr);
    std::string kinds = maker.kinds;
    for (char& k : kinds)
      if (k == '?') k = 'L';
    EXPECT_EQ(kinds, c.kinds);
  }
}

// For the region a closed spline among other edges of a loop is the loop by itself: the edges
// beside it, here a triangle through the circle, do not make the loop cross itself.
TEST_F(HatchRegion, AClosedSplineAmongOtherEdgesIsTheLoopByItself) {
  KvDbHatchEdge circle;
  circle.kind = KvDbHatchEdge::kSpline;
  circle.degree = 2;
  circle.rational = true;
  for (const double k : {0.0, 0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 3.0, 3.0, 4.0, 4.0, 4.0})
    circle.knots.pushBack(k);
  for (const KvGePoint2d& p : {KvGePoint2d(2, 0), KvGePoint2d(2, 2), KvGePoint2d(0, 2),
                               KvGePoint2d(-2, 2), KvGePoint2d(-2, 0), KvGePoint2d(-2, -2),
                               KvGePoint2d(0, -2), KvGePoint2d(2, -2), KvGePoint2d(2, 0)})
    circle.controlPoints.pushBack(p);
  const double w = std::sqrt(0.5);
  for (const double v : {1.0, w, 1.0, w, 1.0, w, 1.0, w, 1.0}) circle.weights.pushBack(v);
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->appendEdgeLoop(kExternal, {circle, KvDbHatchEdge::line(KvGePoint2d(2, 0), KvGePoint2d(-3, 1)),
                                KvDbHatchEdge::line(KvGePoint2d(-3, 1), KvGePoint2d(-3, -1)),
                                KvDbHatchEdge::line(KvGePoint2d(-3, -1), KvGePoint2d(2, 0))});
  AreaMaker maker;
  EXPECT_NE(kvdbBuildHatchRegion(h.get(), maker).get(), nullptr);
}

TEST_F(HatchRegion, NoRegionWithoutAModellerOrForLoopsThatCannotBeOne) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->appendPolylineLoop(kPolyline | kExternal, square(0, 0, 10), {});
  h->appendPolylineLoop(kPolyline, square(3, 3, 4), {});
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  add(h.get());
  EXPECT_FALSE(h->buildRegion());
  ASSERT_EQ(h->numLoops(), 2);
  const KvArray<KvGePoint2d> kept = h->loopAt(1).vertices;
  const KvArray<KvGePoint2d> given = square(3, 3, 4);
  ASSERT_EQ(kept.length(), given.length());
  for (int32_t i = 0; i < kept.length(); ++i) EXPECT_EQ(kept[i], given[i]);
  const KvSmartPtr<KvDbRegion> empty = KvDbRegion::createInstance();
  EXPECT_EQ(empty->applyBoolean(0, nullptr), eInvalidInput);
  EXPECT_EQ(empty->applyBoolean(3, empty.get()), eInvalidInput);
  KvArray<KvDbObjectPtr> regions;
  EXPECT_EQ(KvDbRegion::createFromCurves({}, regions), eInvalidInput);

  const struct {
    const char* what;
    KvArray<KvGePoint2d> second;
  } refused[] = {{"crossing squares", square(5, 5, 10)}, {"the same square twice", square(0, 0, 10)}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbHatch> two = KvDbHatch::createInstance();
    two->appendPolylineLoop(kPolyline | kExternal, square(0, 0, 10), {});
    two->appendPolylineLoop(kPolyline, c.second, {});
    two->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    add(two.get());
    AreaMaker maker;
    EXPECT_FALSE(kvdbBuildHatchRegion(two.get(), maker));
  }
  // A loop that crosses itself bounds no region.
  KvArray<KvGePoint2d> eight;
  for (const KvGePoint2d& p :
       {KvGePoint2d(0, 0), KvGePoint2d(4, 4), KvGePoint2d(4, 0), KvGePoint2d(0, 4)})
    eight.pushBack(p);
  const KvSmartPtr<KvDbHatch> crossed = KvDbHatch::createInstance();
  crossed->appendPolylineLoop(kPolyline | kExternal, eight, {});
  crossed->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  add(crossed.get());
  AreaMaker maker;
  EXPECT_FALSE(kvdbBuildHatchRegion(crossed.get(), maker));
  // The same loop uncrossed does.
  KvArray<KvGePoint2d> uncrossed;
  for (const KvGePoint2d& p :
       {KvGePoint2d(0, 0), KvGePoint2d(4, 0), KvGePoint2d(4, 4), KvGePoint2d(0, 4)})
    uncrossed.pushBack(p);
  const KvSmartPtr<KvDbHatch> plain = KvDbHatch::createInstance();
  plain->appendPolylineLoop(kPolyline | kExternal, uncrossed, {});
  plain->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  add(plain.get());
  EXPECT_TRUE(kvdbBuildHatchRegion(plain.get(), maker));
}

}  // namespace kvdbhatchregiontest
