#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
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
using kvmdgbtest::firstLineOf;
using kvmdgbtest::GraphRun;
using P = KvGePoint3d;

int32_t recordsOn(const KvArray<KvMdPointParamRep>& records, const KvMdTopology* base) {
  int32_t n = 0;
  for (const KvMdPointParamRep& r : records)
    n += r.base == base;
  return n;
}

TEST(KvMdGraphInheritance, APointAtTheVertexOfAClosedEdgeGetsOneParameterTheStartBound) {
  const auto cylinder = kvmdtest::makeCylinder(1.0, 2.0);
  KvMdEdge* bottom = nullptr;
  for (KvMdEdge* e : cylinder->collectEdges())
    if (e->start == e->end && e->start->point.z == 0.0) bottom = e;
  ASSERT_NE(bottom, nullptr);
  KvMdTopologyFactory factory;
  KvMdVertex* v = factory.createVertex(bottom->start->point);
  GraphRun run;
  run.builder.setTolerance(KvGeTolerance{1e-10, 1e-6});
  run.builder.addTopology(0, cylinder.get());
  run.builder.addTopology(1, v);
  run.builder.setGraph(&run.graph);
  run.builder.run();
  ASSERT_EQ(run.graph.pointElementCount(), 1);
  const KvMdIntersectionPoint* p = run.graph.pointElement(0);
  ASSERT_EQ(recordsOn(p->param1, bottom), 1);
  for (const KvMdPointParamRep& r : p->param1)
    if (r.base == bottom) EXPECT_EQ(r.params[0], bottom->domain.lowerBound);
  // The seam's start vertex is the same vertex: it gets the seam's lower bound too.
  EXPECT_EQ(run.graph.intersectionsFor(bottom, v, false).length(), 1);
}

TEST(KvMdGraphInheritance, ACurveBetweenTheEdgeEndsTakesTheCoedgeDomainOnEachFace) {
  // Two unit boxes sharing the face x = 1: the edges of that face overlap edge to edge, from
  // corner to corner, and their curves pass to the faces around each edge.
  const auto a = kvmdtest::makeBox(1, 1, 1);
  const auto b = boxAt(1, 0, 0, 1, 1, 1);
  GraphRun run;
  run.run(a.get(), b.get());
  int32_t checked = 0;
  for (int32_t i = 0; i < run.graph.curveElementCount(); ++i) {
    const KvMdIntersectionCurve* c = run.graph.curveElement(i);
    if (std::string(c->elemType) != "cEE") continue;
    ASSERT_NE(c->endpoints[0], nullptr);
    ASSERT_NE(c->endpoints[1], nullptr);
    EXPECT_STREQ(c->endpoints[0]->elemType, "pVV");
    EXPECT_STREQ(c->endpoints[1]->elemType, "pVV");
    for (int32_t side = 0; side < 2; ++side) {
      int32_t faces = 0;
      for (const KvMdCurveParamRep& r : c->params(side)) {
        if (r.base->type() != kMdFace) continue;
        ++faces;
        EXPECT_NE(r.curve2d, nullptr);
        EXPECT_EQ(r.range[0], 0.0);
        EXPECT_EQ(r.range[1], 1.0);
      }
      // The two faces of the side around the edge.
      EXPECT_EQ(faces, 2);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 8);
}

// A point element on a box edge, made by hand under the pair (edge, a face of another body).
struct HandGraph {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 2, 2);
  std::unique_ptr<KvMdBody> other = boxAt(5, 5, 5, 1, 1, 1);
  KvMdIntersectionGraph graph;
  KvMdIntersectionGraphBuilder builder;
  KvMdIntersectionGraphBuilderImpl& impl = builder.impl();

  HandGraph() {
    impl.graph = &graph;
    impl.tolerance = KvGeTolerance{1e-10, 1e-6};
  }
  KvMdEdge* edgeThrough(const P& a, const P& b) const {
    for (KvMdEdge* e : box->collectEdges())
      if ((e->start->point.distanceTo(a) < 1e-12 && e->end->point.distanceTo(b) < 1e-12) ||
          (e->start->point.distanceTo(b) < 1e-12 && e->end->point.distanceTo(a) < 1e-12))
        return e;
    return nullptr;
  }
  KvMdIntersectionPoint* pointOn(KvMdEdge* e, double t, KvMdTopology* b) {
    graph.setCurrentTopologies(e, b, false);
    KvMdIntersectionPoint* p = graph.createPoint();
    graph.setPointPosition(p, e->curve3d->evalPoint(t));
    graph.addPointParam(p, 0, &t);
    graph.addPointParam(p, 1, nullptr);
    graph.addIntersection(p);
    graph.clearCurrentTopologies();
    return p;
  }
};

TEST(KvMdGraphInheritance, APointOnAFaceEdgeGetsTheFaceParametersThroughItsCoedgeOnce) {
  HandGraph h;
  KvMdEdge* e = h.edgeThrough(P(0, 0, 0), P(2, 0, 0));
  ASSERT_NE(e, nullptr);
  KvMdVertex* far = h.other->collectVertices()[0];
  KvMdIntersectionPoint* p = h.pointOn(e, 0.25, far);
  const KvArray<KvMdFace*> faces = e->collectFaces();
  ASSERT_EQ(faces.length(), 2);
  h.impl.found.clear();
  h.impl.inheritFromFaceBoundary(faces[0], far, 0);
  h.impl.inheritFromFaceBoundary(faces[0], far, 0);
  h.impl.inheritFromFaceBoundary(faces[1], far, 0);
  // Registered under each face and found once.
  EXPECT_EQ(h.impl.found.length(), 1);
  for (KvMdFace* f : faces) {
    EXPECT_EQ(h.graph.intersectionsFor(f, far, false).length(), 1);
    ASSERT_EQ(recordsOn(p->param1, f), 1);
    for (const KvMdPointParamRep& r : p->param1)
      if (r.base == f)
        EXPECT_LT(
            f->surface->evalPoint(KvGePoint2d(r.params[0], r.params[1])).distanceTo(p->position),
            1e-9);
  }
  // One coedge record per face, the parameter on its curve at the point.
  ASSERT_EQ(p->coedge1.length(), 2);
  for (const KvMdPointCoedgeRep& r : p->coedge1) {
    const KvGePoint2d uv = r.coedge->curve2d->evalPoint(r.uvCurveParam) + r.coedge->uvShift();
    const KvMdFace* f = r.coedge->owningFace();
    EXPECT_LT(f->surface->evalPoint(uv).distanceTo(p->position), 1e-9);
  }
  // Records keep their order: the edge's before the faces'.
  EXPECT_EQ(p->param1[0].base, e);
}

TEST(KvMdGraphInheritance, ACoedgeWithoutParameterCurveIsAnError) {
  HandGraph h;
  KvMdEdge* e = h.edgeThrough(P(0, 0, 0), P(2, 0, 0));
  ASSERT_NE(e, nullptr);
  KvMdVertex* far = h.other->collectVertices()[0];
  KvMdIntersectionPoint* p = h.pointOn(e, 0.5, far);
  KvMdCoedge* c = e->collectCoedges()[0];
  KvGeCurve2d* kept = c->curve2d;
  c->curve2d = nullptr;
  try {
    h.impl.inheritPointOnCoedge(p, 0, c);
    ADD_FAILURE();
  } catch (const KvError& error) {
    EXPECT_EQ(firstLineOf(error), "intersection graph: missing UV curve in coedge");
    EXPECT_EQ(kvmdgbtest::codeOf(error), eInvalidInput);
  }
  c->curve2d = kept;
}

TEST(KvMdGraphInheritance, ProjectionOnAPeriodicFaceLandsOnTheCoedgeCopyNearTheCurve) {
  // The cylinder's seam coedges carry the two ends of its period: a point on the seam is on both.
  const auto cylinder = kvmdtest::makeCylinder(1.0, 2.0);
  KvMdFace* side = nullptr;
  for (KvMdFace* f : cylinder->collectFaces())
    if (f->loops[0]->coedges.length() == 4) side = f;
  ASSERT_NE(side, nullptr);
  HandGraph h;
  for (KvMdCoedge* c : side->loops[0]->coedges) {
    if (c->edge->start == c->edge->end) continue;  // the circles
    KvGePoint2d uv;
    const double k = h.impl.projectToCoedge(side, c, P(1, 0, 0.5), uv);
    const KvGePoint2d on = c->curve2d->evalPoint(k) + c->uvShift();
    EXPECT_LT(on.distanceTo(uv), 1e-12);
    EXPECT_LT(side->surface->evalPoint(uv).distanceTo(P(1, 0, 0.5)), 1e-9);
    // On this coedge's own copy of the seam, not one period away.
    KvGeExtents2d box;
    c->curve2d->calcExtents(box, &c->domain);
    EXPECT_GE(uv.y, box.minPoint.y - 1e-9);
    EXPECT_LE(uv.y, box.maxPoint.y + 1e-9);
  }
}

}  // namespace

namespace {

// An edge whose exact curve is the intersection of its two faces' surfaces: the faces'
// parameters come straight from the edge curve's face links.
TEST(KvMdGraphInheritance, AnIntersectionEdgeCurveGivesTheFaceParametersWithoutProjection) {
  HandGraph h;
  KvMdEdge* e = h.edgeThrough(P(0, 0, 0), P(2, 0, 0));
  ASSERT_NE(e, nullptr);
  KvMdCoedge* c = e->collectCoedges()[0];
  KvMdFace* f = c->owningFace();
  for (const bool reversedLink : {false, true}) {
    SCOPED_TRACE(reversedLink);
    KvGeEdgeCurveData record;
    record.curve3d = e->curve3d;
    record.lower = 0.0;
    record.upper = 1.0;
    record.type = KvGeEdgeCurveType::kIntersection;
    // Far above a tenth of the builder's tolerance: the edge curve itself is the one to use.
    record.tolerance = 1e-3;
    record.links[0].surface = f->surface;
    record.links[0].uvCurve = c->curve2d;
    record.links[0].lower = 0.0;
    record.links[0].upper = 1.0;
    record.links[0].reversed = reversedLink;
    e->setEdgeCurve(new KvGeEdgeCurve(record, 0, false));
    KvGePoint2d uv;
    double k = -1.0;
    ASSERT_TRUE(h.impl.exactCoedgeParam(f, c, 0.25, uv, k));
    const double expected = reversedLink ? 0.75 : 0.25;
    EXPECT_EQ(k, expected);
    EXPECT_LT(uv.distanceTo(c->curve2d->evalPoint(expected) + c->uvShift()), 1e-15);
    // A face the links do not name takes the projection.
    KvMdFace* other = e->collectFaces()[0] == f ? e->collectFaces()[1] : e->collectFaces()[0];
    EXPECT_FALSE(h.impl.exactCoedgeParam(other, c, 0.25, uv, k));
  }
  // A tolerant edge curve carries no exact parameters.
  KvGeEdgeCurveData tolerant;
  tolerant.curve3d = e->curve3d;
  tolerant.type = KvGeEdgeCurveType::kTolerant;
  tolerant.tolerance = 1e-3;
  tolerant.links[0].surface = f->surface;
  tolerant.links[0].uvCurve = c->curve2d;
  e->setEdgeCurve(new KvGeEdgeCurve(tolerant, 0, false));
  KvGePoint2d uv;
  double k = 0.0;
  EXPECT_FALSE(h.impl.exactCoedgeParam(f, c, 0.25, uv, k));
  e->setEdgeCurve(nullptr);
}

}  // namespace
