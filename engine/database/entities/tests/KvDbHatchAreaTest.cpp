// The area of a hatch: loops measured and holes taken away by the island style, the same loop
// twice cancelling itself, arcs and bulges measured exactly, edges stored out of order chained
// again, a loop crossing itself refused, and loops crossing each other measured on a cached fill.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"

namespace kvdbhatchareatest {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int32_t kPolyline = KvDbHatchLoop::kPolyline;
constexpr int32_t kExternal = KvDbHatchLoop::kExternal;

using HatchArea = KvDbEntitiesTest;

KvArray<KvGePoint2d> square(double x, double y, double side) {
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(x, y), KvGePoint2d(x + side, y),
                               KvGePoint2d(x + side, y + side), KvGePoint2d(x, y + side)})
    points.pushBack(p);
  return points;
}

std::vector<KvDbHatchEdge> squareEdges(double x, double y, double side) {
  const KvArray<KvGePoint2d> p = square(x, y, side);
  std::vector<KvDbHatchEdge> edges;
  for (int32_t i = 0; i < 4; ++i)
    edges.push_back(KvDbHatchEdge::line(p[i], p[(i + 1) % 4]));
  return edges;
}

KvSmartPtr<KvDbHatch> newHatch(KvDbHatch::HatchStyle style = KvDbHatch::kStyleNormal) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  h->putHatchStyle(style);
  return h;
}

struct Measured {
  KvResult result;
  double area;
};

Measured measure(const KvDbHatch& h) {
  Measured m{eOk, -1.0};
  m.result = h.computeArea(m.area);
  return m;
}

// Nested squares of sides 10, 4 (and 2 inside that): what each island style fills.
TEST_F(HatchArea, IslandStylesDecideWhichLoopsAreHoles) {
  const struct {
    const char* name;
    KvDbHatch::HatchStyle style;
    int32_t outerType, holeType, islandType;
    bool island;
    double area;
  } cases[] = {
      {"normal, hole", KvDbHatch::kStyleNormal, kPolyline, kPolyline, 0, false, 84.0},
      {"normal, island in the hole", KvDbHatch::kStyleNormal, kPolyline, kPolyline, kPolyline, true,
       88.0},
      {"ignore, only the outer loop external", KvDbHatch::kStyleIgnore, kPolyline | kExternal,
       kPolyline, 0, false, 100.0},
      {"ignore, both external", KvDbHatch::kStyleIgnore, kPolyline | kExternal,
       kPolyline | kExternal, 0, false, 84.0},
      // An external text frame takes part as a hole, without its nesting being measured.
      {"ignore, an external text frame", KvDbHatch::kStyleIgnore, kPolyline | kExternal,
       kPolyline | kExternal | KvDbHatchLoop::kTextbox, 0, false, 84.0},
      {"outer, the hole not outermost", KvDbHatch::kStyleOuter, kPolyline | kExternal, kPolyline, 0,
       false, 100.0},
      {"outer, the island not outermost", KvDbHatch::kStyleOuter, kPolyline | kExternal,
       kPolyline | kExternal, kPolyline, true, 84.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbHatch> h = newHatch(c.style);
    h->appendPolylineLoop(c.outerType, square(0, 0, 10), {});
    h->appendPolylineLoop(c.holeType, square(3, 3, 4), {});
    if (c.island) h->appendPolylineLoop(c.islandType, square(4, 4, 2), {});
    const Measured m = measure(*h);
    EXPECT_EQ(m.result, eOk);
    EXPECT_NEAR(m.area, c.area, 1e-9);
  }
}

// A loop inside a text box is left out even when another loop containing it is tested after
// the text box: every containing text box counts, not only the last candidate.
TEST_F(HatchArea, ALoopInsideAnyTextBoxIsLeftOut) {
  const KvSmartPtr<KvDbHatch> h = newHatch();
  h->appendPolylineLoop(kPolyline | kExternal, square(0, 0, 100), {});
  h->appendPolylineLoop(kPolyline | KvDbHatchLoop::kTextbox, square(40, 40, 20), {});
  h->appendPolylineLoop(kPolyline, square(45, 45, 10), {});
  h->appendPolylineLoop(kPolyline, square(10, 10, 80), {});
  const Measured m = measure(*h);
  EXPECT_EQ(m.result, eOk);
  // The outer square less the middle one (a hole) and the text box; the small square takes
  // no part (as a hole of depth 3 it would take 100 more away).
  EXPECT_NEAR(m.area, 10000.0 - 6400.0 - 400.0, 1e-9);
}

// A loop flagged as not closed must close on its own first segment, wherever it stands among
// the loops.
TEST_F(HatchArea, ALoopFlaggedOpenMustCloseOnItself) {
  const struct {
    bool closes;
    KvResult result;
    double area;
  } cases[] = {{true, eOk, 100.0 - 16.0}, {false, eInvalidInput, -1.0}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbHatch> h = newHatch();
    h->appendPolylineLoop(kPolyline | kExternal, square(0, 0, 10), {});
    std::vector<KvDbHatchEdge> edges = squareEdges(3, 3, 4);
    if (!c.closes) edges.pop_back();
    h->appendEdgeLoop(KvDbHatchLoop::kNotClosed, edges);
    const Measured m = measure(*h);
    EXPECT_EQ(m.result, c.result);
    EXPECT_NEAR(m.area, c.area, 1e-9);
  }
}

// A small square in the V-shaped notch of a larger loop lies inside the larger loop's extents
// but outside the loop, straight above the notch's vertex: the vertical line through it meets
// the vertex, where the boundary goes on to the other side. The square is an island of its own,
// not a hole.
TEST_F(HatchArea, AVertexOnTheTestLineCountsOnceWhereTheBoundaryCrossesIt) {
  KvArray<KvGePoint2d> notched;
  for (const KvGePoint2d& p :
       {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10), KvGePoint2d(6, 10),
        KvGePoint2d(5, 4), KvGePoint2d(4, 10), KvGePoint2d(0, 10)})
    notched.pushBack(p);
  const KvSmartPtr<KvDbHatch> h = newHatch();
  h->appendPolylineLoop(kPolyline, notched, {});
  h->appendPolylineLoop(
      kPolyline,
      [] {
        KvArray<KvGePoint2d> points;
        for (const KvGePoint2d& p : {KvGePoint2d(4.8, 8), KvGePoint2d(5.2, 8),
                                     KvGePoint2d(5.2, 8.4), KvGePoint2d(4.8, 8.4)})
          points.pushBack(p);
        return points;
      }(),
      {});
  const Measured m = measure(*h);
  EXPECT_EQ(m.result, eOk);
  EXPECT_NEAR(m.area, 94.0 + 0.16, 1e-9);
}

TEST_F(HatchArea, TheSameLoopTwiceCancelsItself) {
  const KvSmartPtr<KvDbHatch> h = newHatch();
  h->appendPolylineLoop(kPolyline, square(0, 0, 10), {});
  EXPECT_NEAR(measure(*h).area, 100.0, 1e-9);
  h->appendPolylineLoop(kPolyline, square(0, 0, 10), {});
  const Measured m = measure(*h);
  EXPECT_EQ(m.result, eOk);
  EXPECT_NEAR(m.area, 0.0, 1e-9);
}

// A half disc of radius 2: an arc and its diameter, either way round, as edges or as a bulge.
TEST_F(HatchArea, ArcsAndBulgesAreMeasuredExactly) {
  const double half = kPi * 4.0 / 2.0;
  {
    const KvSmartPtr<KvDbHatch> h = newHatch();
    h->appendEdgeLoop(0, {KvDbHatchEdge::arc(KvGePoint2d(0, 0), 2.0, 0.0, kPi, true),
                          KvDbHatchEdge::line(KvGePoint2d(-2, 0), KvGePoint2d(2, 0))});
    EXPECT_NEAR(measure(*h).area, half, 1e-9) << "counter-clockwise";
  }
  {
    // The same outline walked clockwise: the arc from (-2, 0) over the top to (2, 0).
    const KvSmartPtr<KvDbHatch> h = newHatch();
    h->appendEdgeLoop(0, {KvDbHatchEdge::line(KvGePoint2d(2, 0), KvGePoint2d(-2, 0)),
                          KvDbHatchEdge::arc(KvGePoint2d(0, 0), 2.0, kPi, 2.0 * kPi, false)});
    EXPECT_NEAR(measure(*h).area, half, 1e-9) << "clockwise";
  }
  {
    KvArray<KvGePoint2d> points;
    points.pushBack(KvGePoint2d(2, 0));
    points.pushBack(KvGePoint2d(-2, 0));
    KvArray<double> bulges;
    bulges.pushBack(1.0);
    bulges.pushBack(0.0);
    const KvSmartPtr<KvDbHatch> h = newHatch();
    h->appendPolylineLoop(kPolyline, points, bulges);
    EXPECT_NEAR(measure(*h).area, half, 1e-9) << "bulge";
  }
  {
    // Half an ellipse of radii 3 and 1.
    const KvSmartPtr<KvDbHatch> h = newHatch();
    h->appendEdgeLoop(0, {KvDbHatchEdge::ellipse(KvGePoint2d(0, 0), KvGeVector2d(3, 0), 1.0 / 3.0,
                                                 0.0, kPi, true),
                          KvDbHatchEdge::line(KvGePoint2d(-3, 0), KvGePoint2d(3, 0))});
    EXPECT_NEAR(measure(*h).area, 1.5 * kPi, 1e-9) << "elliptic arc";
  }
  {
    // A square with a round hole of radius 1 (one whole-circle edge).
    const KvSmartPtr<KvDbHatch> h = newHatch();
    h->appendPolylineLoop(kPolyline, square(-5, -5, 10), {});
    h->appendEdgeLoop(0, {KvDbHatchEdge::arc(KvGePoint2d(0, 0), 1.0, 0.0, 2.0 * kPi, true)});
    EXPECT_NEAR(measure(*h).area, 100.0 - kPi, 1e-9) << "round hole";
  }
}

// A half disc of radius 2 whose arc is a rational spline (two exact quarter circles): the
// spline is measured on its samples, so the area comes close, not exactly.
TEST_F(HatchArea, SplineEdgesAreMeasuredOnTheirSamples) {
  KvDbHatchEdge spline;
  spline.kind = KvDbHatchEdge::kSpline;
  spline.degree = 2;
  spline.rational = true;
  const double w = std::sqrt(0.5);
  for (const double k : {0.0, 0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 2.0})
    spline.knots.pushBack(k);
  for (const KvGePoint2d& p : {KvGePoint2d(2, 0), KvGePoint2d(2, 2), KvGePoint2d(0, 2),
                               KvGePoint2d(-2, 2), KvGePoint2d(-2, 0)})
    spline.controlPoints.pushBack(p);
  for (const double v : {1.0, w, 1.0, w, 1.0})
    spline.weights.pushBack(v);
  const KvSmartPtr<KvDbHatch> h = newHatch();
  h->appendEdgeLoop(0, {spline, KvDbHatchEdge::line(KvGePoint2d(-2, 0), KvGePoint2d(2, 0))});
  const Measured m = measure(*h);
  EXPECT_EQ(m.result, eOk);
  EXPECT_NEAR(m.area, 2.0 * kPi, 0.01);
}

TEST_F(HatchArea, EdgesStoredOutOfOrderAreChainedAgain) {
  std::vector<KvDbHatchEdge> edges = squareEdges(0, 0, 10);
  std::swap(edges[1], edges[3]);
  // One edge the wrong way round as well.
  std::swap(edges[2].start, edges[2].end);
  const KvSmartPtr<KvDbHatch> h = newHatch();
  h->appendEdgeLoop(0, edges);
  const Measured m = measure(*h);
  EXPECT_EQ(m.result, eOk);
  EXPECT_NEAR(m.area, 100.0, 1e-9);

  // Edges that no order closes: refused, the area left as given.
  std::vector<KvDbHatchEdge> open = squareEdges(0, 0, 10);
  open[2] = KvDbHatchEdge::line(KvGePoint2d(20, 20), KvGePoint2d(30, 30));
  const KvSmartPtr<KvDbHatch> broken = newHatch();
  broken->appendEdgeLoop(0, open);
  const Measured refused = measure(*broken);
  EXPECT_EQ(refused.result, eInvalidInput);
  EXPECT_EQ(refused.area, -1.0);
}

// A loop that gives no segments has no extents, and does not hide the loops numbered after it
// from the nesting of the others: the square inside is still a hole of the one given last.
TEST_F(HatchArea, ALoopWithoutSegmentsHidesNoLaterLoop) {
  const KvSmartPtr<KvDbHatch> h = newHatch();
  h->appendEdgeLoop(0, squareEdges(3, 3, 4));
  h->appendEdgeLoop(0, {KvDbHatchEdge::line(KvGePoint2d(1, 1), KvGePoint2d(1, 1))});
  h->appendEdgeLoop(kExternal, squareEdges(0, 0, 10));
  const Measured m = measure(*h);
  EXPECT_EQ(m.result, eOk);
  EXPECT_NEAR(m.area, 100.0 - 16.0, 1e-9);
}

TEST_F(HatchArea, ALoopCrossingItselfIsRefused) {
  KvArray<KvGePoint2d> eight;
  for (const KvGePoint2d& p :
       {KvGePoint2d(0, 0), KvGePoint2d(4, 4), KvGePoint2d(4, 0), KvGePoint2d(0, 4)})
    eight.pushBack(p);
  const KvSmartPtr<KvDbHatch> h = newHatch();
  h->appendPolylineLoop(kPolyline, eight, {});
  const Measured m = measure(*h);
  EXPECT_EQ(m.result, eInvalidInput);
  EXPECT_EQ(m.area, -1.0);
}

// What the crossing check lets pass: chords of one circle sampled apart cross without the
// circles crossing; neighbours across a zero-length piece, and the first and last piece of a
// loop, meet without crossing. A boundary of nothing but duplicate loops or framed text islands
// has nothing to measure.
TEST_F(HatchArea, CrossingCheckTellsCurvesFromTheirChords) {
  using Edges = std::vector<KvDbHatchEdge>;
  const auto circle = [](double start) {
    return Edges{KvDbHatchEdge::arc(KvGePoint2d(0, 0), 2.0, start, start + 2.0 * kPi, true)};
  };
  const struct {
    const char* name;
    std::vector<std::pair<int32_t, Edges>> loops;
    KvResult result;
    double area;
  } cases[] = {
      {"a circle of two half arcs",
       {{0,
         {KvDbHatchEdge::arc(KvGePoint2d(0, 0), 2.0, 0.0, kPi, true),
          KvDbHatchEdge::arc(KvGePoint2d(0, 0), 2.0, kPi, 2.0 * kPi, true)}}},
       eOk, 4.0 * kPi},
      // Sampled from other start angles, the two loops' chords cross everywhere; the circles
      // are one, so the loops are measured one by one (the fill's triangles would give the
      // area of a fine polygon), the second left out by the island style.
      {"one circle twice, sampled apart", {{kExternal, circle(0.0)}, {0, circle(0.05)}}, eOk,
       4.0 * kPi},
      {"a zero-length piece between two sides",
       {{0,
         {KvDbHatchEdge::line(KvGePoint2d(0, 0), KvGePoint2d(10, 0)),
          KvDbHatchEdge::line(KvGePoint2d(10, 0), KvGePoint2d(10, 0)),
          KvDbHatchEdge::line(KvGePoint2d(10, 0), KvGePoint2d(10, 10)),
          KvDbHatchEdge::line(KvGePoint2d(10, 10), KvGePoint2d(0, 10)),
          KvDbHatchEdge::line(KvGePoint2d(0, 10), KvGePoint2d(0, 0))}}},
       eOk, 100.0},
      {"only duplicate loops", {{KvDbHatchLoop::kDuplicate, squareEdges(0, 0, 4)}}, eInvalidInput,
       -1.0},
      {"only framed text islands",
       {{KvDbHatchLoop::kTextIsland | KvDbHatchLoop::kTextbox, squareEdges(0, 0, 4)}},
       eInvalidInput, -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbHatch> h = newHatch(KvDbHatch::kStyleIgnore);
    for (const auto& [flags, edges] : c.loops) h->appendEdgeLoop(flags, edges);
    const Measured m = measure(*h);
    EXPECT_EQ(m.result, c.result);
    // Arcs are measured exactly; a fill made of chords would come within some 1e-8 only.
    EXPECT_NEAR(m.area, c.area, 1e-12);
  }
}

// Two overlapping squares: only the fill's triangles tell their area. Without a cached fill
// one is made (the overlap lies outside both, by the even-odd rule); a cached fill fine enough
// for the boundary is measured as it is.
TEST_F(HatchArea, LoopsCrossingEachOtherAreMeasuredOnTheCachedFill) {
  const KvSmartPtr<KvDbHatch> h = newHatch();
  h->appendPolylineLoop(kPolyline, square(0, 0, 4), {});
  h->appendPolylineLoop(kPolyline, square(2, 2, 4), {});
  const Measured made = measure(*h);
  EXPECT_EQ(made.result, eOk);
  EXPECT_NEAR(made.area, 16.0 + 16.0 - 2 * 4.0, 1e-9);
  // The fill made for the measure is not taken for a drawing's.
  EXPECT_FALSE(KvDbHatchImpl::of(h.get())->evaluationCache_.cacheValid);

  // Two triangles of a 3 by 2 rectangle, one of them given clockwise.
  auto shell = std::make_shared<KvDbHatchFillData>();
  for (const KvGePoint3d& p :
       {KvGePoint3d(0, 0, 0), KvGePoint3d(3, 0, 0), KvGePoint3d(3, 2, 0), KvGePoint3d(0, 2, 0)})
    shell->vertices.pushBack(p);
  for (const int32_t v : {3, 0, 1, 2, 3, 0, 2, 3})
    shell->faces.pushBack(v);
  KvDbHatchEvaluationCache& cache = KvDbHatchImpl::of(h.get())->evaluationCache_;
  cache.fillShell = shell;
  cache.cacheValid = true;
  cache.cacheDeviation = 1e-8;
  Measured m = measure(*h);
  EXPECT_EQ(m.result, eOk);
  EXPECT_NEAR(m.area, 6.0, 1e-12);
  // A fill coarser than the boundary's tolerance is not trusted: a fine one is made.
  cache.cacheDeviation = 0.5;
  m = measure(*h);
  EXPECT_EQ(m.result, eOk);
  EXPECT_NEAR(m.area, 24.0, 1e-9);
  cache.fillShell = shell;
  cache.cacheValid = true;
  // A face that is no triangle spoils the measure.
  cache.cacheDeviation = 1e-8;
  auto bad = std::make_shared<KvDbHatchFillData>(*shell);
  bad->faces.clear();
  for (const int32_t v : {3, 0, 1, 2, 4, 0, 2, 3, 1})
    bad->faces.pushBack(v);
  cache.fillShell = bad;
  EXPECT_EQ(measure(*h).result, eInvalidInput);
}

}  // namespace

}  // namespace kvdbhatchareatest
