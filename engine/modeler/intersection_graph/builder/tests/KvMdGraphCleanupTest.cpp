#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeSurface.h"
#include "KvMdGraphBuilderTestSupport.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdIntersectionGraphBuilderImpl.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

using kvmdgbtest::boxAt;
using P = KvGePoint3d;

std::shared_ptr<const KvGeCurve3d> cleanupBorrowed(const KvGeCurve3d* curve) {
  return std::shared_ptr<const KvGeCurve3d>(curve, [](const KvGeCurve3d*) {});
}

// Elements made by hand on two boxes, side 0 the box [0, 2]^3, side 1 the box [0, 2] x [2, 3] x
// [2, 3] resting on side 0's edge from (0, 2, 2) to (2, 2, 2).
struct CleanupGraph {
  std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(2, 2, 2);
  std::unique_ptr<KvMdBody> b = boxAt(0, 2, 2, 2, 1, 1);
  KvMdIntersectionGraph graph;
  KvMdIntersectionGraphBuilder builder;
  KvMdIntersectionGraphBuilderImpl& impl = builder.impl();

  CleanupGraph() {
    impl.graph = &graph;
    impl.tolerance = KvGeTolerance{1e-10, 1e-6};
  }
  static KvMdFace* faceOn(const KvMdBody& body, int axis, double value) {
    for (KvMdFace* f : body.collectFaces()) {
      bool all = true;
      for (const KvMdVertex* v : f->collectVertices())
        all = all && std::abs(v->point[axis] - value) < 1e-12;
      if (all) return f;
    }
    return nullptr;
  }
  static KvMdEdge* edgeThrough(const KvMdBody& body, const P& p, const P& q) {
    for (KvMdEdge* e : body.collectEdges())
      if ((e->start->point.distanceTo(p) < 1e-12 && e->end->point.distanceTo(q) < 1e-12) ||
          (e->start->point.distanceTo(q) < 1e-12 && e->end->point.distanceTo(p) < 1e-12))
        return e;
    return nullptr;
  }
  static KvMdVertex* vertexAt(const KvMdBody& body, const P& p) {
    for (KvMdVertex* v : body.collectVertices())
      if (v->point.distanceTo(p) < 1e-12) return v;
    return nullptr;
  }
  KvMdIntersectionPoint* point(KvMdTopology* t0, KvMdTopology* t1, const P& at) {
    graph.setCurrentTopologies(t0, t1, false);
    KvMdIntersectionPoint* p = graph.createPoint();
    graph.setPointPosition(p, at);
    const double params[2] = {0.5, 0.5};
    graph.addPointParam(p, 0, params);
    graph.addPointParam(p, 1, params);
    graph.addIntersection(p);
    graph.clearCurrentTopologies();
    return p;
  }
  KvMdIntersectionCurve* curve(KvMdTopology* t0, KvMdTopology* t1, const KvGeCurve3d* geometry,
                               double lower, double upper, KvMdIntersectionPoint* start,
                               KvMdIntersectionPoint* end) {
    graph.setCurrentTopologies(t0, t1, false);
    KvMdIntersectionCurve* c = graph.createCurve();
    const double range[2] = {lower, upper};
    graph.setCurveGeometry(c, cleanupBorrowed(geometry), range, false);
    graph.addCurveParam(c, 0, nullptr, range, false);
    graph.addCurveParam(c, 1, nullptr, range, false);
    graph.setCurveEndpoint(c, 0, start);
    graph.setCurveEndpoint(c, 1, end);
    for (KvMdIntersectionPoint* p : {start, end})
      if (p) graph.addIncidentCurve(p, c);
    graph.addIntersection(c);
    graph.clearCurrentTopologies();
    return c;
  }
};

TEST(KvMdGraphCleanup, ACurveWithOneEndIsRemovedFromItsPointAndEveryPairList) {
  CleanupGraph g;
  KvMdFace* f0 = CleanupGraph::faceOn(*g.a, 2, 2.0);
  KvMdFace* f1 = CleanupGraph::faceOn(*g.b, 2, 2.0);
  const KvGeLineSeg3d line(P(0, 2, 2), P(2, 2, 2));
  KvMdIntersectionPoint* p = g.point(f0, f1, P(0, 2, 2));
  KvMdIntersectionPoint* q = g.point(f0, f1, P(2, 2, 2));
  KvMdIntersectionCurve* whole = g.curve(f0, f1, &line, 0, 1, p, q);
  KvMdIntersectionCurve* loose = g.curve(f0, f1, &line, 0, 0.5, p, nullptr);
  KvMdIntersectionCurve* bare = g.curve(f0, f1, &line, 0.5, 1, nullptr, nullptr);
  g.graph.addIntersectionFor(loose, f0, f1, false);
  g.impl.removeCurvesWithoutEnds();
  EXPECT_EQ(whole->elemId, 0);
  EXPECT_EQ(loose->elemId, -1);
  EXPECT_EQ(bare->elemId, -1);
  EXPECT_FALSE(p->incident.contains(loose));
  EXPECT_TRUE(p->incident.contains(whole));
  const KvArray<KvMdIntersectionElement*> list = g.graph.intersectionsFor(f0, f1, false);
  EXPECT_TRUE(list.contains(whole));
  EXPECT_FALSE(list.contains(loose));
  EXPECT_FALSE(list.contains(bare));
}

TEST(KvMdGraphCleanup, TheOptionsDecideWhichCleanUpsTheRunMakes) {
  for (const bool remove : {true, false}) {
    SCOPED_TRACE(remove);
    CleanupGraph g;
    KvMdFace* f0 = CleanupGraph::faceOn(*g.a, 2, 2.0);
    KvMdFace* f1 = CleanupGraph::faceOn(*g.b, 2, 2.0);
    const KvGeLineSeg3d line(P(0, 2, 2), P(2, 2, 2));
    KvMdIntersectionPoint* p = g.point(f0, f1, P(0, 2, 2));
    KvMdIntersectionCurve* loose = g.curve(f0, f1, &line, 0, 1, p, nullptr);
    // Marked one by one, far apart: the passes add nothing, and the graph is not cleared.
    KvMdTopologyFactory factory;
    KvMdVertex* v0 = factory.createVertex(P(100, 0, 0));
    KvMdVertex* v1 = factory.createVertex(P(-100, 0, 0));
    g.builder.setTolerance(KvGeTolerance{1e-10, 1e-6});
    g.builder.setOptions(
        KvMdIntersectionGraphOptions().setRemoveIntersectionCurvesWithoutAttachedEnds(remove));
    g.builder.addTopologyOnly(0, v0);
    g.builder.addTopologyOnly(1, v1);
    g.builder.setGraph(&g.graph);
    g.builder.run();
    EXPECT_EQ(loose->isRemoved(), remove);
    EXPECT_EQ(g.graph.curveElementCount(), remove ? 0 : 1);
    EXPECT_EQ(g.graph.pointElementCount(), 1);
  }
}

TEST(KvMdGraphCleanup, FaceEdgePointsHalfATolApartMergeIntoTheEarlierVertexEdgePointsDoNot) {
  CleanupGraph g;
  const double tol = g.impl.tolerance.equalPoint;
  KvMdFace* fa = CleanupGraph::faceOn(*g.a, 2, 2.0);
  KvMdFace* fb = CleanupGraph::faceOn(*g.a, 1, 2.0);
  KvMdEdge* ea = CleanupGraph::edgeThrough(*g.b, P(0, 2, 2), P(2, 2, 2));
  KvMdEdge* eb = CleanupGraph::edgeThrough(*g.b, P(0, 2, 2), P(0, 3, 2));
  KvMdVertex* corner = CleanupGraph::vertexAt(*g.a, P(0, 2, 2));
  ASSERT_TRUE(fa && fb && ea && eb && corner);
  KvMdIntersectionPoint* p = g.point(fa, ea, P(1, 2, 2));
  KvMdIntersectionPoint* q = g.point(fb, eb, P(1, 2, 2 + 0.5 * tol));
  // The same place, generated by a vertex: left alone.
  KvMdIntersectionPoint* r = g.point(corner, ea, P(1, 2, 2));
  // Too far.
  KvMdIntersectionPoint* s = g.point(fb, ea, P(1, 2, 2 + 1.5 * tol));
  const KvGeLineSeg3d line(P(1, 2, 2), P(1, 2, 3));
  KvMdIntersectionPoint* top = g.point(fb, eb, P(1, 2, 3));
  KvMdIntersectionCurve* up = g.curve(fb, eb, &line, 0, 1, q, top);
  g.impl.mergeSameFaceEdgePoints();
  EXPECT_EQ(q->elemId, -1);
  EXPECT_FALSE(p->isRemoved());
  EXPECT_FALSE(r->isRemoved());
  EXPECT_FALSE(s->isRemoved());
  // p carries both sets of representations, in p's order then q's.
  ASSERT_EQ(p->param1.length(), 2);
  EXPECT_EQ(p->param1[0].base, fa);
  EXPECT_EQ(p->param1[1].base, fb);
  ASSERT_EQ(p->param2.length(), 2);
  EXPECT_EQ(p->param2[1].base, eb);
  // q's curve now starts at p, which lists it.
  EXPECT_EQ(up->endpoints[0], p);
  EXPECT_TRUE(p->incident.contains(up));
  // q's pair list holds p in its place.
  const KvArray<KvMdIntersectionElement*> list = g.graph.intersectionsFor(fb, eb, false);
  EXPECT_TRUE(list.contains(p));
  EXPECT_FALSE(list.contains(q));
}

TEST(KvMdGraphCleanup, ARepeatedEdgeFaceCurveOnTheSameEdgeCurveIsDropped) {
  CleanupGraph g;
  KvMdEdge* e = CleanupGraph::edgeThrough(*g.a, P(0, 2, 2), P(2, 2, 2));
  KvMdFace* f = CleanupGraph::faceOn(*g.b, 1, 2.0);
  ASSERT_TRUE(e && f);
  KvMdIntersectionPoint* p = g.point(e, f, P(0, 2, 2));
  KvMdIntersectionPoint* q = g.point(e, f, P(2, 2, 2));
  KvMdIntersectionCurve* first = g.curve(e, f, e->curve3d, 0, 1, p, q);
  KvMdIntersectionCurve* again = g.curve(e, f, e->curve3d, 0, 1, q, p);
  // Another curve object along the same line is not a repeat.
  const KvGeLineSeg3d copy(P(0, 2, 2), P(2, 2, 2));
  KvMdIntersectionCurve* other = g.curve(e, f, &copy, 0, 1, p, q);
  g.impl.mergeCurveElements();
  EXPECT_FALSE(first->isRemoved());
  EXPECT_TRUE(again->isRemoved());
  EXPECT_FALSE(other->isRemoved());
  EXPECT_FALSE(p->incident.contains(again));
  EXPECT_FALSE(g.graph.intersectionsFor(e, f, false).contains(again));
}

TEST(KvMdGraphCleanup, FaceFaceCurvesAlongAnEdgeBecomeOneEdgeFaceCurveOnTheEdge) {
  CleanupGraph g;
  // Side 0's faces y = 2 and z = 2 meet along the edge x from 0 to 2 at y = z = 2; side 1's face
  // y = 2 holds that edge's line.
  KvMdEdge* e = CleanupGraph::edgeThrough(*g.a, P(0, 2, 2), P(2, 2, 2));
  KvMdFace* fy = CleanupGraph::faceOn(*g.a, 1, 2.0);
  KvMdFace* fz = CleanupGraph::faceOn(*g.a, 2, 2.0);
  KvMdFace* gFace = CleanupGraph::faceOn(*g.b, 1, 2.0);
  ASSERT_TRUE(e && fy && fz && gFace);
  KvMdIntersectionPoint* start = g.point(e->start, gFace, e->start->point);
  KvMdIntersectionPoint* end = g.point(e->end, gFace, e->end->point);
  // Two pieces of the same line found by two face pairs, running opposite ways.
  const KvGeLineSeg3d forward(e->start->point, e->end->point);
  const KvGeLineSeg3d backward(e->end->point, e->start->point);
  KvMdIntersectionCurve* a = g.curve(fy, gFace, &forward, 0, 1, start, end);
  KvMdIntersectionCurve* b = g.curve(fz, gFace, &backward, 0, 1, end, start);
  g.graph.addIntersectionFor(a, fz, gFace, false);
  g.impl.mergeCurveElements();
  EXPECT_TRUE(a->isRemoved());
  EXPECT_TRUE(b->isRemoved());
  ASSERT_EQ(g.graph.storedCurveCount(), 3);
  const KvMdIntersectionCurve* w = g.graph.storedCurve(2);
  EXPECT_STREQ(w->elemType, "cEF");
  EXPECT_EQ(w->topo1, e);
  EXPECT_EQ(w->topo2, gFace);
  // On the edge's own curve over the edge's domain, not kept by the graph.
  EXPECT_EQ(w->curve3d, e->curve3d);
  EXPECT_EQ(w->range[0], e->domain.lowerBound);
  EXPECT_EQ(w->range[1], e->domain.upperBound);
  EXPECT_FALSE(g.graph.ownsCurve(e->curve3d));
  // Represented on the edge, on both faces of the edge (through their coedges) and on the other
  // body's face.
  ASSERT_EQ(w->param1.length(), 3);
  EXPECT_EQ(w->param1[0].base, e);
  int32_t onFaces = 0;
  for (const KvMdCurveParamRep& r : w->param1)
    if (r.base == fy || r.base == fz) {
      ++onFaces;
      EXPECT_NE(r.curve2d, nullptr);
    }
  EXPECT_EQ(onFaces, 2);
  ASSERT_EQ(w->param2.length(), 1);
  EXPECT_EQ(w->param2[0].base, gFace);
  EXPECT_NE(w->param2[0].curve2d, nullptr);
  // a runs with the edge: W keeps its ends, and each lists W.
  const bool againstEdge = e->reversed;
  EXPECT_EQ(w->endpoints[0], againstEdge ? end : start);
  EXPECT_EQ(w->endpoints[1], againstEdge ? start : end);
  EXPECT_TRUE(start->incident.contains(const_cast<KvMdIntersectionCurve*>(w)));
  EXPECT_FALSE(start->incident.contains(a));
  EXPECT_FALSE(start->incident.contains(b));
  // The pair lists that held a or b hold W, and W has its own pair.
  EXPECT_TRUE(
      g.graph.intersectionsFor(fy, gFace, false).contains(const_cast<KvMdIntersectionCurve*>(w)));
  EXPECT_FALSE(g.graph.intersectionsFor(fz, gFace, false).contains(b));
  EXPECT_TRUE(
      g.graph.intersectionsFor(e, gFace, false).contains(const_cast<KvMdIntersectionCurve*>(w)));
  EXPECT_EQ(g.graph.currentTopology(0), nullptr);
}

TEST(KvMdGraphCleanup, CurvesThatDoNotCoincideOrDoNotLieAlongTheEdgeAreNotJoined) {
  CleanupGraph g;
  KvMdEdge* e = CleanupGraph::edgeThrough(*g.a, P(0, 2, 2), P(2, 2, 2));
  KvMdFace* fy = CleanupGraph::faceOn(*g.a, 1, 2.0);
  KvMdFace* fz = CleanupGraph::faceOn(*g.a, 2, 2.0);
  KvMdFace* gFace = CleanupGraph::faceOn(*g.b, 1, 2.0);
  ASSERT_TRUE(e && fy && fz && gFace);
  KvMdIntersectionPoint* s = g.point(fy, gFace, P(0, 2, 2));
  KvMdIntersectionPoint* t = g.point(fy, gFace, P(1, 2, 2));
  const KvGeLineSeg3d whole(P(0, 2, 2), P(2, 2, 2));
  const KvGeLineSeg3d half(P(0, 2, 2), P(1, 2, 2));
  // Same start, different lengths: their ends do not meet.
  KvMdIntersectionCurve* a = g.curve(fy, gFace, &whole, 0, 1, s, t);
  KvMdIntersectionCurve* b = g.curve(fz, gFace, &half, 0, 1, s, t);
  EXPECT_EQ(g.impl.joinCurvesAlongEdge(a, b), nullptr);
  // Parallel to the edge, 1 away.
  const KvGeLineSeg3d off(P(0, 2, 1), P(2, 2, 1));
  const KvGeLineSeg3d offBack(P(2, 2, 1), P(0, 2, 1));
  KvMdIntersectionCurve* c = g.curve(fy, gFace, &off, 0, 1, s, t);
  KvMdIntersectionCurve* d = g.curve(fz, gFace, &offBack, 0, 1, t, s);
  EXPECT_EQ(g.impl.joinCurvesAlongEdge(c, d), nullptr);
  EXPECT_EQ(g.graph.storedCurveCount(), 4);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_FALSE(g.graph.storedCurve(i)->isRemoved());
}

}  // namespace
