#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvMdBodyStorage.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdEdgeCurveJoin.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyMerger.h"

namespace kvmdmergeedgestest {
namespace {

constexpr double kPi = std::numbers::pi;

// Code and first message line of what the call throws; eOk and "" when it returns.
std::pair<KvResult, std::string> thrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    const std::string full(e.fullText().toAnsi());
    return {code, full.substr(0, full.find('\n'))};
  }
  return {eOk, ""};
}

// A chain of free edges in one shell of its own body.
struct FreeChain {
  KvMdTopologyFactory factory;
  KvArray<KvMdEdge*> edges;
  std::unique_ptr<KvMdBody> body;

  KvMdVertex* vertex(const KvGePoint3d& p) { return factory.createVertex(p); }
  KvMdEdge* edge(KvGeCurve3d* curve, const KvGeParamInterval& domain, KvMdVertex* a, KvMdVertex* b,
                 bool reversed = false) {
    KvMdEdge* e = factory.createEdge(curve, reversed, domain, a, b);
    edges.pushBack(e);
    return e;
  }
  KvMdBody* finish() {
    body.reset(factory.createBodyFromComplex(
        factory.createComplexFromShell(factory.createShellFromFreeEdges(edges))));
    return body.get();
  }
  KvArray<KvMdTopology*> group() const {
    KvArray<KvMdTopology*> g;
    for (KvMdEdge* e : edges)
      g.pushBack(e);
    return g;
  }
};

// Runs the edge pass with the given groups, as callbacks that take the pass over would, and
// keeps the merge records.
class GivenGroups : public KvMdBooleanCallbacks {
 public:
  explicit GivenGroups(KvMdTopologyGroups groups) : groups_(std::move(groups)) {}
  void onMergeEdges(KvMdTopologyMergeInfo* info) override {
    const auto failure = thrownBy([&] { results = info->mergeGroups(&groups_); });
    code = failure.first;
    message = failure.second;
  }
  KvArray<KvMdTopologyMergeResult> results;
  KvResult code = eOk;
  std::string message;

 private:
  KvMdTopologyGroups groups_;
};

TEST(KvMdMergeEdgesTest, MergedEdgeCoversItsGroupAndStaysInTheBody) {
  enum class Chain { kOneLine, kTwoLines, kReversedLines, kRingOnOneCircle, kArcsAcrossSeam };
  struct Case {
    const char* name;
    Chain chain;
    bool newCurve;  // the merged edge runs on a copy of the first edge's curve
    KvGePoint3d from, to, middle;
    double lower, upper;  // the merged domain; NaN where a copy's parameters are its own
    KvGePoint3d removed;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"one line object",
       Chain::kOneLine,
       false,
       {0, 0, 0},
       {2, 0, 0},
       {1, 0, 0},
       0.0,
       1.0,
       {1, 0, 0}},
      {"two equal line objects",
       Chain::kTwoLines,
       true,
       {0, 0, 0},
       {3, 0, 0},
       {1.5, 0, 0},
       nan,
       nan,
       {1, 0, 0}},
      {"reversed edges on equal lines",
       Chain::kReversedLines,
       true,
       {3, 0, 0},
       {0, 0, 0},
       {1.5, 0, 0},
       nan,
       nan,
       {1, 0, 0}},
      // Open at the circle's own seam, where the two edges meet at parameters 0 and 2 pi.
      {"ring on one circle",
       Chain::kRingOnOneCircle,
       false,
       {1, 0, 0},
       {1, 0, 0},
       {-1, 0, 0},
       0.0,
       2 * kPi,
       {-1, 0, 0}},
      // On equal circle objects from 3/2 pi over the circles' seam to 1/2 pi: the domain runs on
      // past one turn instead of back across the circle.
      {"arcs of equal circles across their seam",
       Chain::kArcsAcrossSeam,
       true,
       {0, -1, 0},
       {0, 1, 0},
       {1, 0, 0},
       1.5 * kPi,
       2.5 * kPi,
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeChain w;
    const KvGeParamInterval unit(0.0, 1.0);
    switch (c.chain) {
      case Chain::kOneLine: {
        KvMdVertex *a = w.vertex({0, 0, 0}), *b = w.vertex({1, 0, 0}), *d = w.vertex({2, 0, 0});
        auto* line = new KvGeLineSeg3d(a->point, d->point);
        w.edge(line, KvGeParamInterval(0.0, 0.5), a, b);
        w.edge(line, KvGeParamInterval(0.5, 1.0), b, d);
        break;
      }
      case Chain::kTwoLines: {
        KvMdVertex *a = w.vertex({0, 0, 0}), *b = w.vertex({1, 0, 0}), *d = w.vertex({3, 0, 0});
        w.edge(new KvGeLineSeg3d(a->point, b->point), unit, a, b);
        w.edge(new KvGeLineSeg3d(b->point, d->point), unit, b, d);
        break;
      }
      case Chain::kReversedLines: {
        // Both edges run against their curves, from x = 3 down to 0.
        KvMdVertex *a = w.vertex({0, 0, 0}), *b = w.vertex({1, 0, 0}), *d = w.vertex({3, 0, 0});
        w.edge(new KvGeLineSeg3d(b->point, d->point), unit, d, b, true);
        w.edge(new KvGeLineSeg3d(a->point, b->point), unit, b, a, true);
        break;
      }
      case Chain::kRingOnOneCircle: {
        KvMdVertex *a = w.vertex({1, 0, 0}), *b = w.vertex({-1, 0, 0});
        auto* circle = new KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
        w.edge(circle, KvGeParamInterval(0.0, kPi), a, b);
        w.edge(circle, KvGeParamInterval(kPi, 2 * kPi), b, a);
        break;
      }
      case Chain::kArcsAcrossSeam: {
        KvMdVertex *a = w.vertex({0, -1, 0}), *b = w.vertex({1, 0, 0}), *d = w.vertex({0, 1, 0});
        const auto circle = [] {
          return new KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
        };
        w.edge(circle(), KvGeParamInterval(1.5 * kPi, 2 * kPi), a, b);
        w.edge(circle(), KvGeParamInterval(0.0, 0.5 * kPi), b, d);
        break;
      }
    }
    KvMdBody* body = w.finish();
    const KvArray<KvMdEdge*> old = w.edges;
    GivenGroups callbacks(KvMdTopologyGroups{w.group()});
    KvMdTopologyMerger merger;
    merger.setBody(body);
    merger.setMergeFaces(false);
    merger.setCallbacks(&callbacks);
    merger.run();
    ASSERT_EQ(callbacks.code, eOk) << callbacks.message;
    ASSERT_EQ(callbacks.results.length(), 1);
    const KvMdTopologyMergeResult& record = callbacks.results[0];
    auto* merged = static_cast<KvMdEdge*>(record.result);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(record.sources, w.group());
    ASSERT_EQ(record.removed.length(), 1);
    EXPECT_EQ(static_cast<KvMdVertex*>(record.removed[0])->point, c.removed);
    EXPECT_TRUE(static_cast<KvMdVertex*>(record.removed[0])->incidentEdges.isEmpty());

    // The body holds the merged edge in place of the chain, and nothing else.
    const KvArray<KvMdEdge*> edges = body->collectEdges();
    ASSERT_EQ(edges.length(), 1);
    EXPECT_EQ(edges[0], merged);
    EXPECT_EQ(merged->start->point, c.from);
    EXPECT_EQ(merged->end->point, c.to);
    EXPECT_EQ(merged->reversed, old[0]->reversed);
    for (KvMdVertex* end : {merged->start, merged->end})
      EXPECT_EQ(end->incidentEdges, KvArray<KvMdEdge*>{merged});

    if (c.newCurve) {
      EXPECT_NE(merged->curve3d, old[0]->curve3d);
      EXPECT_NE(merged->curve3d, old[1]->curve3d);
      EXPECT_TRUE(body->storage->curves3d.contains(merged->curve3d)) << "the storage owns the copy";
    } else {
      EXPECT_EQ(merged->curve3d, old[0]->curve3d);
    }
    if (!std::isnan(c.lower)) {
      EXPECT_NEAR(merged->domain.lowerBound, c.lower, 1e-12);
      EXPECT_NEAR(merged->domain.upperBound, c.upper, 1e-12);
    }
    // The domain's ends lie on the end vertices and its middle inside the chain.
    const KvGePoint3d atLower = merged->curve3d->evalPoint(merged->domain.lowerBound);
    const KvGePoint3d atUpper = merged->curve3d->evalPoint(merged->domain.upperBound);
    EXPECT_TRUE(atLower.isEqualTo(merged->reversed ? c.to : c.from));
    EXPECT_TRUE(atUpper.isEqualTo(merged->reversed ? c.from : c.to));
    EXPECT_TRUE(merged->midPoint().isEqualTo(c.middle, KvGeTolerance{1e-9, 1e-9}));
  }
}

TEST(KvMdMergeEdgesTest, OnlyBoundedDomainsOfSomeLengthAreUnited) {
  struct Case {
    const char* name;
    KvGeParamInterval second;
    bool unites;
  };
  const Case cases[] = {
      {"bounded", KvGeParamInterval(0.5, 1.0), true},
      {"open above", KvGeParamInterval(true, 0.5), false},
      {"open below", KvGeParamInterval(false, 1.0), false},
      {"unbounded", KvGeParamInterval(), false},
      {"empty", KvGeParamInterval(0.5, 0.5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeChain w;
    KvMdVertex *a = w.vertex({0, 0, 0}), *b = w.vertex({1, 0, 0}), *d = w.vertex({2, 0, 0});
    auto* line = new KvGeLineSeg3d(a->point, d->point);
    w.edge(line, KvGeParamInterval(0.0, 0.5), a, b);
    w.edge(line, c.second, b, d);
    w.finish();
    KvMdTopologyMerger merger;
    merger.setBody(w.body.get());
    const auto [code, message] = thrownBy([&] { merger.mergeEdgesGroup(w.group()); });
    if (c.unites) {
      EXPECT_EQ(code, eOk) << message;
      continue;
    }
    EXPECT_EQ(code, eGeneralModelingFailure);
    EXPECT_EQ(message, "zero length domain");
    EXPECT_EQ(w.body->collectEdges().length(), 2) << "nothing changed before the refusal";
  }
}

// Two segments along the z axis meeting at one vertex, both bounding one face on the surface.
int joiningPointsOnFace(KvGeSurface* surface, const KvGePoint3d& meeting) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(meeting - KvGeVector3d(0, 0, 0.5));
  KvMdVertex* p = factory.createVertex(meeting);
  KvMdVertex* b = factory.createVertex(meeting + KvGeVector3d(0, 0, 0.5));
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* e1 = factory.createEdge(new KvGeLineSeg3d(a->point, p->point), false, unit, a, p);
  KvMdEdge* e2 = factory.createEdge(new KvGeLineSeg3d(p->point, b->point), false, unit, p, b);
  KvMdLoop* loop = factory.createLoop(
      KvArray<KvMdCoedge*>{factory.createCoedgeDefault(e1, 0), factory.createCoedgeDefault(e2, 0)});
  KvMdFace* face = factory.createFace(surface, false, KvArray<KvMdLoop*>{loop}, false);
  std::unique_ptr<KvMdBody> body(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.collectEdgeCandidates({}, false);
  return merger.edgeGroups().length();
}

TEST(KvMdMergeEdgesTest, APoleOrApexIsNoJoiningPointWhereTheVertexSitsOnIt) {
  const KvGeVector3d x(1, 0, 0), z(0, 0, 1);
  const double slant = std::sqrt(2.0);
  struct Case {
    const char* name;
    std::function<KvGeSurface*()> surface;
    KvGePoint3d meeting;
    int groups;
  };
  const auto unitSphere = [=] {
    return new KvGeSphere(1.0, KvGePoint3d(0, 0, 0), z, x, -kPi / 2, kPi / 2, 0, 2 * kPi);
  };
  // Base radius 1 at z = 0, narrowing to its apex at (0, 0, 1).
  const auto cone = [=] {
    return new KvGeCone(1 / slant, -1 / slant, KvGePoint3d(0, 0, 0), 1.0, z, x,
                        KvGeParamInterval(0.0, 1.0), 0.0, 2 * kPi);
  };
  const Case cases[] = {
      {"sphere, at its north pole", unitSphere, {0, 0, 1}, 0},
      {"sphere, at its south pole", unitSphere, {0, 0, -1}, 0},
      {"cone, at its apex", cone, {0, 0, 1}, 0},
      {"plane", [=] { return new KvGePlane(KvGePoint3d(0, 0, 0), x, z); }, {0, 0, 1}, 1},
      // Off the sphere on its axis: the vertex projects onto the pole but is not the pole.
      {"sphere, above its pole", unitSphere, {0, 0, 1.25}, 1},
      {"cone, beyond its apex", cone, {0, 0, 1.25}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joiningPointsOnFace(c.surface(), c.meeting), c.groups) << c.name;
}

KvGeNurbCurve2d* piece(double x0, double x1) {
  KvGeLineSeg2d segment(KvGePoint2d(x0, 0), KvGePoint2d(x1, 0));
  return kvgeConvertCurve2dToNurbs(segment, kvgeDefaultTolerance, false);
}

TEST(KvMdMergeEdgesTest, ParameterCurvePiecesJoinInWhicheverOrderTheyCome) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGeLineSeg3d edgeCurve(KvGePoint3d(-10, 0, 0), KvGePoint3d(10, 0, 0));
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> pieces;  // x from and to, in list order
    double from, to;                                // of the joined curve; NaN: none
  };
  const double none = std::nan("");
  const Case cases[] = {
      {"last piece first along the curve", {{1, 2}, {0, 1}}, 0, 2},
      {"pieces in their own order", {{0, 1}, {1, 2}}, 0, 2},
      {"three in their own order", {{0, 1}, {1, 2}, {2, 3}}, 0, 3},
      {"three running backwards", {{3, 2}, {2, 1}, {1, 0}}, 3, 0},
      {"shuffled, with a piece lying on another", {{1, 2}, {2, 3}, {1.2, 1.5}, {0, 1}}, 0, 3},
      {"a gap between them", {{0, 1}, {2, 3}}, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGeNurbCurve2d*> pieces;
    for (const auto& [x0, x1] : c.pieces)
      pieces.pushBack(piece(x0, x1));
    KvGeNurbCurve2d* joined = nullptr;
    const auto [code, message] = thrownBy(
        [&] { joined = kvmdJoinParameterCurves(pieces, plane, edgeCurve, kvgeDefaultTolerance); });
    const std::unique_ptr<KvGeNurbCurve2d> owned(joined);
    if (std::isnan(c.from)) {
      EXPECT_EQ(code, eGeneralModelingFailure);
      EXPECT_EQ(message, "Infinite cycle in mergeEdgesGroup");
      continue;
    }
    ASSERT_EQ(code, eOk) << message;
    KvGePoint2d a, b;
    ASSERT_TRUE(joined->startPointIfBounded(a));
    ASSERT_TRUE(joined->endPointIfBounded(b));
    EXPECT_TRUE(a.isEqualTo(KvGePoint2d(c.from, 0)));
    EXPECT_TRUE(b.isEqualTo(KvGePoint2d(c.to, 0)));
    // One piece from end to end: its middle lies half way.
    KvGeParamInterval range;
    joined->getInterval(range);
    const KvGePoint2d middle = joined->evalPoint(0.5 * (range.lowerBound + range.upperBound));
    EXPECT_NEAR(middle.x, 0.5 * (c.from + c.to), 1e-9);
  }
}

TEST(KvMdMergeEdgesTest, AssembledParameterCurvesNeedEveryCoedgeAndItsCurve) {
  // Two segments through the centre of a sphere bounding one face on it: the segments project
  // onto no curve of the sphere, so the new coedge's curve is assembled from the old ones.
  struct Case {
    const char* name;
    bool withCurves;  // the old coedges carry parameter curves
    const char* message;
  };
  const Case cases[] = {
      {"coedges without curves", false, "Edges merge failed, curve is NULL!"},
      // Each edge has one coedge: its second slot is empty.
      {"an empty slot", true, "Edges merge failed, coedge is NULL!"},
  };
  const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMdTopologyFactory factory;
    KvMdVertex* a = factory.createVertex({0, 0, -0.5});
    KvMdVertex* p = factory.createVertex({0, 0, 0});
    KvMdVertex* b = factory.createVertex({0, 0, 0.5});
    const KvGeParamInterval unit(0.0, 1.0);
    KvMdEdge* e1 = factory.createEdge(new KvGeLineSeg3d(a->point, p->point), false, unit, a, p);
    KvMdEdge* e2 = factory.createEdge(new KvGeLineSeg3d(p->point, b->point), false, unit, p, b);
    const auto coedge = [&](KvMdEdge* e, double u0, double u1) {
      if (!c.withCurves) return factory.createCoedgeDefault(e, 0);
      return factory.createCoedge(
          e, 0, new KvGeLineSeg2d(KvGePoint2d(u0, 0.5), KvGePoint2d(u1, 0.5)), false, unit, 0);
    };
    KvMdLoop* loop = factory.createLoop(KvArray<KvMdCoedge*>{coedge(e1, 0, 1), coedge(e2, 1, 2)});
    KvMdFace* face = factory.createFace(
        new KvGeSphere(1.0, KvGePoint3d(0, 0, 0), z, x, -kPi / 2, kPi / 2, 0, 2 * kPi), false,
        KvArray<KvMdLoop*>{loop}, false);
    std::unique_ptr<KvMdBody> body(factory.createBodyFromComplex(
        factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    const auto [code, message] =
        thrownBy([&] { merger.mergeEdgesGroup(KvArray<KvMdTopology*>{e1, e2}); });
    EXPECT_EQ(code, eGeneralModelingFailure);
    EXPECT_EQ(message, c.message);
  }
}

TEST(KvMdMergeEdgesTest, AnAssembledCoedgeKeepsTheOldCoedgesDirection) {
  // As above, with a second face on the sphere using the other slots: every coedge is there and
  // each loop's pieces join. The old coedges run against their slots' usual directions, which a
  // projected curve would take from the merged edge.
  const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex({0, 0, -0.5});
  KvMdVertex* p = factory.createVertex({0, 0, 0});
  KvMdVertex* b = factory.createVertex({0, 0, 0.5});
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* e1 = factory.createEdge(new KvGeLineSeg3d(a->point, p->point), false, unit, a, p);
  KvMdEdge* e2 = factory.createEdge(new KvGeLineSeg3d(p->point, b->point), false, unit, p, b);
  const auto coedge = [&](KvMdEdge* e, int32_t side, double u0, double u1, double v) {
    return factory.createCoedge(e, side,
                                new KvGeLineSeg2d(KvGePoint2d(u0, v), KvGePoint2d(u1, v)),
                                side == 0, unit, 0);
  };
  const auto sphereFace = [&](KvMdLoop* loop) {
    return factory.createFace(
        new KvGeSphere(1.0, KvGePoint3d(0, 0, 0), z, x, -kPi / 2, kPi / 2, 0, 2 * kPi), false,
        KvArray<KvMdLoop*>{loop}, false);
  };
  KvMdFace* front = sphereFace(
      factory.createLoop(KvArray<KvMdCoedge*>{coedge(e1, 0, 0, 1, 0.5), coedge(e2, 0, 1, 2, 0.5)}));
  KvMdFace* back = sphereFace(
      factory.createLoop(KvArray<KvMdCoedge*>{coedge(e2, 1, 2, 1, 1.0), coedge(e1, 1, 1, 0, 1.0)}));
  std::unique_ptr<KvMdBody> body(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{front, back}))));
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  KvMdEdge* merged = nullptr;
  const auto [code, message] =
      thrownBy([&] { merged = merger.mergeEdgesGroup(KvArray<KvMdTopology*>{e1, e2}); });
  ASSERT_EQ(code, eOk) << message;
  ASSERT_EQ(merged->copairs.length(), 1);
  for (int32_t slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    const KvMdCoedge* fresh = merged->copairs[0][slot];
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->reversed, slot == 0);
    EXPECT_EQ(fresh->loop->face, slot == 0 ? front : back);
    // One piece over both old ones.
    KvGeParamInterval range;
    fresh->curve2d->getInterval(range);
    const KvGePoint2d from = fresh->curve2d->evalPoint(range.lowerBound);
    const KvGePoint2d to = fresh->curve2d->evalPoint(range.upperBound);
    EXPECT_NEAR(std::fabs(to.x - from.x), 2.0, 1e-9);
  }
}

TEST(KvMdMergeEdgesTest, ACoedgeItsLoopDoesNotListFailsTheMerge) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex({0, 0, 0});
  KvMdVertex* p = factory.createVertex({1, 0, 0});
  KvMdVertex* b = factory.createVertex({2, 0, 0});
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* e1 = factory.createEdge(new KvGeLineSeg3d(a->point, p->point), false, unit, a, p);
  KvMdEdge* e2 = factory.createEdge(new KvGeLineSeg3d(p->point, b->point), false, unit, p, b);
  KvMdCoedge* unlisted = factory.createCoedgeDefault(e1, 0);
  KvMdLoop* loop = factory.createLoop(KvArray<KvMdCoedge*>{unlisted, factory.createCoedgeDefault(e2, 0)});
  KvMdFace* face = factory.createFace(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
      KvArray<KvMdLoop*>{loop}, false);
  std::unique_ptr<KvMdBody> body(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
  // The coedge still names the loop, which has lost it from its list.
  loop->coedges.removeAt(0);
  ASSERT_EQ(unlisted->loop, loop);
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  const auto [code, message] =
      thrownBy([&] { merger.mergeEdgesGroup(KvArray<KvMdTopology*>{e1, e2}); });
  EXPECT_EQ(code, eGeneralModelingFailure);
  EXPECT_EQ(message, "Edges merge failed!");
}

}  // namespace
}  // namespace kvmdmergeedgestest
