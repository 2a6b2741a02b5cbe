// Hatch loops ordered into closed chains for solid fills, and the fill shell of the evaluation
// cache: dropped with every change, carried along by a mirroring move, never written into while
// someone else holds it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvGeMatrix3d.h"

namespace kvdbhatchchaintest {

namespace {

constexpr double kPi = std::numbers::pi;

using HatchChain = KvDbEntitiesTest;

KvResult chainResult(KvDbHatchLoop& loop) {
  try {
    loop.chainEdges();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// The point of an edge at a parameter, by the conventions of the file formats.
KvGePoint2d pointOf(const KvDbHatchEdge& e, double t) {
  const double sense = e.counterClockwise ? 1.0 : -1.0;
  if (e.kind == KvDbHatchEdge::kCircArc)
    return e.center + KvGeVector2d(std::cos(t), sense * std::sin(t)) * e.radius;
  const KvGeVector2d minor = KvGeVector2d(-e.majorAxis.y, e.majorAxis.x) * (e.ratio * sense);
  return e.center + e.majorAxis * std::cos(t) + minor * std::sin(t);
}

void expectNear(const KvGePoint2d& got, const KvGePoint2d& want) {
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
}

KvDbHatchLoop edgeLoop(std::vector<KvDbHatchEdge> edges) {
  KvDbHatchLoop loop;
  loop.edges = std::move(edges);
  return loop;
}

TEST_F(HatchChain, FourSegmentsTakeTheirChainOrder) {
  using E = KvDbHatchEdge;
  KvDbHatchLoop loop = edgeLoop({E::line({0, 0}, {1, 0}), E::line({1, 1}, {0, 1}),
                                 E::line({1, 0}, {1, 1}), E::line({0, 0}, {0, 1})});
  ASSERT_EQ(chainResult(loop), eOk);
  // Order 1, 3, 2, 4, the fourth turned round.
  ASSERT_EQ(loop.edges.size(), 4u);
  EXPECT_EQ(loop.edges[0].end, KvGePoint2d(1, 0));
  EXPECT_EQ(loop.edges[1].start, KvGePoint2d(1, 0));
  EXPECT_EQ(loop.edges[1].end, KvGePoint2d(1, 1));
  EXPECT_EQ(loop.edges[2].start, KvGePoint2d(1, 1));
  EXPECT_EQ(loop.edges[2].end, KvGePoint2d(0, 1));
  EXPECT_EQ(loop.edges[3].start, KvGePoint2d(0, 1));
  EXPECT_EQ(loop.edges[3].end, KvGePoint2d(0, 0));
}

// The ends meet within 1e-6, or 1e-6 of width plus height once that exceeds 1; a loop that does
// not close is refused and left as it was.
TEST_F(HatchChain, GapsAreMeasuredAgainstTheLoopsSize) {
  using E = KvDbHatchEdge;
  const struct {
    double size;
    double gap;
    KvResult result;
  } kCases[] = {
      {1.0, 1.5e-6, eOk},         {1.0, 3e-6, eInvalidInput},
      {500.0, 0.9e-3, eOk},       {500.0, 2e-3, eInvalidInput},
      {0.001, 0.5e-6, eOk},       {0.001, 2e-6, eInvalidInput},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::to_string(k.size) + " gap " + std::to_string(k.gap));
    const double s = k.size;
    KvDbHatchLoop loop = edgeLoop({E::line({0, 0}, {s, 0}), E::line({0, s}, {s, s}),
                                   E::line({s, 0 + k.gap}, {s, s}), E::line({0, 0}, {0, s})});
    const std::vector<KvDbHatchEdge> before = loop.edges;
    EXPECT_EQ(chainResult(loop), k.result);
    if (k.result != eOk) {
      ASSERT_EQ(loop.edges.size(), before.size());
      for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(loop.edges[i].start, before[i].start);
        EXPECT_EQ(loop.edges[i].end, before[i].end);
      }
    }
  }
  KvDbHatchLoop empty;
  EXPECT_EQ(chainResult(empty), eInvalidInput);
  // One edge must close on itself: a full circle does, a half one does not.
  KvDbHatchLoop circle = edgeLoop({E::arc({0, 0}, 1, 0, 2 * kPi, true)});
  EXPECT_EQ(chainResult(circle), eOk);
  KvDbHatchLoop half = edgeLoop({E::arc({0, 0}, 1, 0, kPi, true)});
  EXPECT_EQ(chainResult(half), eInvalidInput);
}

// Arcs, elliptic arcs and splines met from their far end are walked the other way: the same
// points, the ends swapped.
TEST_F(HatchChain, ReversedEdgesKeepTheirPoints) {
  using E = KvDbHatchEdge;
  const struct {
    const char* what;
    KvDbHatchEdge curve;
  } kCases[] = {
      // Upper half circle over (0,0)-(2,0), counter-clockwise from (2,0) to (0,0).
      {"arc", E::arc({1, 0}, 1, 0, kPi, true)},
      // The lower half, clockwise, as a clockwise arc counts its angles.
      {"clockwise arc", E::arc({1, 0}, 1, kPi, 2 * kPi, false)},
      {"elliptic arc", E::ellipse({1, 0}, {1, 0}, 0.5, 0, kPi, true)},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    // A line ending where the curve starts: the curve stays as it is.
    const KvDbHatchEdge original = k.curve;
    const KvGePoint2d from = pointOf(original, original.startAngle);
    const KvGePoint2d to = pointOf(original, original.endAngle);
    const KvGePoint2d middle = pointOf(original, 0.5 * (original.startAngle + original.endAngle));
    KvDbHatchLoop loop = edgeLoop({E::line(to, from), original});
    ASSERT_EQ(chainResult(loop), eOk);
    const KvDbHatchEdge& e = loop.edges[1];
    expectNear(pointOf(e, e.startAngle), from);
    expectNear(pointOf(e, e.endAngle), to);
    // Now the line meets the arc's end: the arc is reversed.
    KvDbHatchLoop turned = edgeLoop({E::line(from, to), original});
    ASSERT_EQ(chainResult(turned), eOk);
    const KvDbHatchEdge& r = turned.edges[1];
    EXPECT_NE(r.counterClockwise, original.counterClockwise);
    EXPECT_NEAR(r.endAngle - r.startAngle, original.endAngle - original.startAngle, 1e-12);
    expectNear(pointOf(r, r.startAngle), to);
    expectNear(pointOf(r, r.endAngle), from);
    expectNear(pointOf(r, 0.5 * (r.startAngle + r.endAngle)), middle);
  }
  // A quadratic spline from (0,0) over (1,1) to (2,0), met from (2,0).
  KvDbHatchEdge spline;
  spline.kind = KvDbHatchEdge::kSpline;
  spline.degree = 2;
  spline.knots = {0, 0, 0, 3, 3, 3};
  spline.controlPoints = {KvGePoint2d(0, 0), KvGePoint2d(1, 1), KvGePoint2d(2, 0)};
  spline.startTangent = KvGeVector2d(1, 1);
  spline.endTangent = KvGeVector2d(1, -1);
  KvDbHatchLoop loop = edgeLoop({E::line({0, 0}, {2, 0}), spline});
  ASSERT_EQ(chainResult(loop), eOk);
  const KvDbHatchEdge& r = loop.edges[1];
  EXPECT_EQ(r.controlPoints[0], KvGePoint2d(2, 0));
  EXPECT_EQ(r.controlPoints[2], KvGePoint2d(0, 0));
  EXPECT_EQ(r.knots, (KvArray<double>{0, 0, 0, 3, 3, 3}));
  EXPECT_EQ(r.startTangent.x, -1.0);
  EXPECT_EQ(r.startTangent.y, 1.0);
  EXPECT_EQ(r.endTangent.x, -1.0);
  EXPECT_EQ(r.endTangent.y, -1.0);
  // Fit points alone give the ends too.
  KvDbHatchEdge fitted;
  fitted.kind = KvDbHatchEdge::kSpline;
  fitted.fitPoints = {KvGePoint2d(2, 0), KvGePoint2d(1, 1), KvGePoint2d(0, 0)};
  KvDbHatchLoop fittedLoop = edgeLoop({E::line({0, 0}, {2, 0}), fitted});
  EXPECT_EQ(chainResult(fittedLoop), eOk);
  EXPECT_EQ(fittedLoop.edges[1].fitPoints[0], KvGePoint2d(2, 0));
  // A spline with nothing to give its ends cannot be placed.
  KvDbHatchEdge bare;
  bare.kind = KvDbHatchEdge::kSpline;
  KvDbHatchLoop bareLoop = edgeLoop({E::line({0, 0}, {2, 0}), bare});
  EXPECT_EQ(chainResult(bareLoop), eInvalidInput);
}

TEST_F(HatchChain, PolylineLoopsAreOnlyChecked) {
  KvDbHatchLoop closed;
  closed.typeFlags = KvDbHatchLoop::kPolyline;
  closed.vertices = {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1)};
  EXPECT_EQ(chainResult(closed), eOk);
  KvDbHatchLoop open = closed;
  open.closed = false;
  EXPECT_EQ(chainResult(open), eInvalidInput);
  open.vertices.pushBack(KvGePoint2d(0, 0));
  EXPECT_EQ(chainResult(open), eOk);
  EXPECT_EQ(open.vertices.length(), 4);
  KvDbHatchLoop none;
  none.typeFlags = KvDbHatchLoop::kPolyline;
  EXPECT_EQ(chainResult(none), eInvalidInput);
}

// Becoming a solid fill chains every loop not marked open; a loop that cannot close refuses the
// pattern. Loops appended to a solid fill are chained, or refused.
TEST_F(HatchChain, SolidFillsHoldClosedChains) {
  using E = KvDbHatchEdge;
  const std::vector<KvDbHatchEdge> scrambled = {E::line({0, 0}, {1, 0}), E::line({1, 1}, {0, 1}),
                                                E::line({1, 0}, {1, 1}),
                                                E::line({0, 0}, {0, 1})};
  const std::vector<KvDbHatchEdge> broken = {E::line({0, 0}, {1, 0}), E::line({5, 5}, {6, 6})};
  {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    h->appendEdgeLoop(0, scrambled);
    h->appendEdgeLoop(KvDbHatchLoop::kNotClosed, broken);
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    EXPECT_TRUE(h->isSolidFill());
    EXPECT_EQ(h->loopAt(0).edges[1].start, KvGePoint2d(1, 0));
    EXPECT_EQ(h->loopAt(0).edges[3].end, KvGePoint2d(0, 0));
    // The open loop was left alone.
    EXPECT_EQ(h->loopAt(1).edges[1].start, KvGePoint2d(5, 5));
    // Appending: chained, or refused and not appended.
    h->appendEdgeLoop(0, scrambled);
    EXPECT_EQ(h->loopAt(2).edges[1].start, KvGePoint2d(1, 0));
    EXPECT_THROW(h->appendEdgeLoop(0, broken), KvError);
    EXPECT_EQ(h->numLoops(), 3);
  }
  {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    h->appendEdgeLoop(0, broken);
    try {
      h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
      ADD_FAILURE() << "a loop that cannot close made a solid fill";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
    EXPECT_FALSE(h->isSolidFill());
    EXPECT_EQ(h->fetchPatternName(), KvString(u"_USER"));
    EXPECT_EQ(h->loopAt(0).edges[1].start, KvGePoint2d(5, 5));
  }
}

std::shared_ptr<const KvDbHatchFillData> triangle() {
  auto shell = std::make_shared<KvDbHatchFillData>();
  shell->vertices = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(0, 2, 0)};
  shell->faces = {3, 0, 1, 2};
  shell->edgeVisibility = {1, 1, 1};
  return shell;
}

TEST_F(HatchChain, TheFillShellGoesWithEveryChange) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  KvDbHatchEvaluationCache& cache = KvDbHatchImpl::of(h.get())->evaluationCache_;
  cache.fillShell = triangle();
  const std::weak_ptr<const KvDbHatchFillData> watched = cache.fillShell;
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline, {KvGePoint2d(0, 0), KvGePoint2d(2, 0),
                                                   KvGePoint2d(0, 2)}, {});
  EXPECT_FALSE(cache.fillShell);
  // The last holder freed it.
  EXPECT_TRUE(watched.expired());
}

TEST_F(HatchChain, AMirroringMoveCarriesTheShellAndLeavesOtherHoldersAlone) {
  for (const int16_t mirrhatch : {0, 1}) {
    SCOPED_TRACE(mirrhatch);
    database->assignMIRRHATCH(mirrhatch);
    const KvDbObjectId id = add(KvDbHatch::createInstance().get());
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
    h->putAssociative(false);
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    h->appendPolylineLoop(KvDbHatchLoop::kPolyline, {KvGePoint2d(0, 0), KvGePoint2d(2, 0),
                                                     KvGePoint2d(0, 2)}, {});
    KvDbHatchEvaluationCache& cache = KvDbHatchImpl::of(h.get())->evaluationCache_;
    cache.fillShell = triangle();
    cache.cacheValid = true;
    // Someone drawing holds the shell meanwhile.
    const std::shared_ptr<const KvDbHatchFillData> held = cache.fillShell;
    KvGeMatrix3d mirror;
    mirror.entry[0][0] = -1.0;
    ASSERT_EQ(h->transformByMatrix(mirror), eOk);
    EXPECT_EQ(held->vertices[1], KvGePoint3d(2, 0, 0));
    if (mirrhatch == 0) {
      EXPECT_FALSE(cache.cacheValid);
    } else {
      ASSERT_TRUE(cache.fillShell);
      EXPECT_TRUE(cache.cacheValid);
      EXPECT_NE(cache.fillShell, held);
      // The shell lands where the boundary does.
      const KvGePoint2d loopCorner = h->loopAt(0).vertices[1];
      EXPECT_NEAR(cache.fillShell->vertices[1].x, loopCorner.x, 1e-12);
      EXPECT_NEAR(cache.fillShell->vertices[1].y, loopCorner.y, 1e-12);
      EXPECT_EQ(cache.fillShell->faces, held->faces);
    }
  }
  database->assignMIRRHATCH(0);
}

}  // namespace

}  // namespace kvdbhatchchaintest
