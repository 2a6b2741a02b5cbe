#include <gtest/gtest.h>

#include <memory>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvMdIgTestBoxes.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdPtrContainers.h"
#include "KvMdTopology.h"

namespace {

using kvmdigtest::Box;

// Every vertex, edge, coedge and face of one box mapped to its counterpart in another built the
// same way, as the replay maps the bodies it copied; a topology left out maps to null.
struct SgBoxMap {
  KvMdPtrHashMap map;
  SgBoxMap(const Box& from, const Box& to, const KvMdTopology* leftOut = nullptr) {
    const auto add = [&](const KvMdTopology* key, KvMdTopology* value) {
      if (key != leftOut) map.insert(key) = value;
    };
    for (int32_t i = 0; i < from.vertices.length(); ++i)
      add(from.vertices[i], to.vertices[i]);
    for (int32_t i = 0; i < from.edges.length(); ++i)
      add(from.edges[i], to.edges[i]);
    for (int32_t i = 0; i < from.faces.length(); ++i)
      add(from.faces[i], to.faces[i]);
    const KvArray<KvMdCoedge*> cf = from.body->collectCoedges();
    const KvArray<KvMdCoedge*> ct = to.body->collectCoedges();
    for (int32_t i = 0; i < cf.length(); ++i)
      add(cf[i], ct[i]);
  }
};

struct SgGraph {
  Box a, b;
  KvMdIntersectionGraph graph;
  KvMdIntersectionPoint* start = nullptr;
  KvMdIntersectionPoint* end = nullptr;
  KvMdIntersectionCurve* curve = nullptr;
  KvMdIntersectionSurface* surface = nullptr;
  KvMdEdge* edge = nullptr;
  KvMdFace* face = nullptr;
  KvMdFace* otherFace = nullptr;

  SgGraph() {
    edge = a.edges[0];
    face = b.faces[0];
    otherFace = b.faces[1];
    graph.setCurrentTopologies(edge, face, false);
    start = graph.createPoint();
    end = graph.createPoint();
    curve = graph.createCurve();
    surface = graph.createSurface();
    const double t0[1] = {0.0}, t1[1] = {1.0};
    const double uv0[2] = {0.0, 0.0}, uv1[2] = {1.0, 0.0};
    graph.addPointParam(start, 0, t0);
    graph.addPointParam(start, 1, uv0);
    graph.addPointParam(end, 0, t1);
    graph.addPointParam(end, 1, uv1);
    start->coedge2.append(
        KvMdPointCoedgeRep{face->collectEdges()[0]->coedgesOnFace(face)[0], 0.0, 0.01});
    end->flags = 0x55;
    end->tolerance = 0.02;
    const double range[2] = {0.0, 1.0};
    graph.setCurveGeometry(
        curve, std::make_shared<const KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)),
        range, true);
    graph.addCurveParam(curve, 0, nullptr, range, false);
    graph.addCurveParam(curve, 1,
                        std::make_shared<const KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(1, 0)),
                        range, false);
    KvMdCurveParamRep inherited;
    inherited.base = otherFace;
    KvMdIntersectionGraph::insertCurveParam(curve, 1, inherited);
    graph.setCurveEnd(curve, 0, start);
    graph.setCurveEnd(curve, 1, end);
    graph.registerCurveAtPoint(start, curve);
    graph.registerCurveAtPoint(end, curve);
    graph.addCurveToSurface(surface, curve);
    graph.addCurveToSurface(surface, start);
    for (KvMdIntersectionElement* e :
         {static_cast<KvMdIntersectionElement*>(start), static_cast<KvMdIntersectionElement*>(end),
          static_cast<KvMdIntersectionElement*>(curve)})
      graph.addIntersection(e);
    graph.addIntersectionFor(curve, edge, otherFace, false);
    graph.rebuildLiveLists();
  }
};

TEST(KvMdIntersectionSubgraph, CopiesAreNumberedInTheGivenOrderOverMappedTopologies) {
  SgGraph g;
  const Box a2, b2;
  const SgBoxMap m0(g.a, a2), m1(g.b, b2);
  const std::unique_ptr<KvMdIntersectionGraph> copy =
      g.graph.copySubgraph({g.curve, g.end, g.start, g.end}, &m0.map, &m1.map);
  ASSERT_EQ(copy->pointElementCount(), 2);
  ASSERT_EQ(copy->curveElementCount(), 1);
  KvMdIntersectionPoint* end = copy->pointElement(0);
  KvMdIntersectionPoint* start = copy->pointElement(1);
  KvMdIntersectionCurve* curve = copy->curveElement(0);
  EXPECT_EQ(end->elemId, 0);
  EXPECT_EQ(start->elemId, 1);
  EXPECT_STREQ(curve->elemType, "cEF");
  EXPECT_EQ(end->flags, 0x55u);
  EXPECT_EQ(end->tolerance, 0.02);
  EXPECT_EQ(curve->topo1, m0.map.lookup(g.edge));
  EXPECT_EQ(curve->topo2, m1.map.lookup(g.face));
  EXPECT_EQ(start->param2[0].base, m1.map.lookup(g.face));
  EXPECT_EQ(start->param1[0].params[0], 0.0);
  EXPECT_EQ(end->param1[0].params[0], 1.0);
  ASSERT_EQ(start->coedge2.length(), 1);
  EXPECT_EQ(start->coedge2[0].coedge, m1.map.lookup(g.start->coedge2[0].coedge));
  EXPECT_EQ(curve->endpoints[0], start);
  EXPECT_EQ(curve->endpoints[1], end);
  EXPECT_EQ(start->incident, (KvArray<KvMdIntersectionElement*>{curve}));
  EXPECT_TRUE(curve->reversed);
  // The curves are the copy's own, and the same geometry.
  ASSERT_NE(curve->curve3d, nullptr);
  EXPECT_NE(curve->curve3d, g.curve->curve3d);
  EXPECT_TRUE(copy->ownsCurve(curve->curve3d));
  EXPECT_LT(curve->curve3d->evalPoint(0.25).distanceTo(KvGePoint3d(0.25, 0, 0)), 1e-12);
  ASSERT_EQ(curve->param2.length(), 2);
  EXPECT_NE(curve->param2[0].curve2d, g.curve->param2[0].curve2d);
  EXPECT_TRUE(copy->ownsCurve(curve->param2[0].curve2d));
  EXPECT_EQ(curve->param2[1].curve2d, nullptr);
  // The pair lists come across with the copies they hold.
  EXPECT_EQ(copy->intersectionsFor(m0.map.lookupAs<KvMdTopology>(g.edge),
                                   m1.map.lookupAs<KvMdTopology>(g.face), false),
            (KvArray<KvMdIntersectionElement*>{start, end, curve}));
  EXPECT_EQ(copy->intersectionsFor(m0.map.lookupAs<KvMdTopology>(g.edge),
                                   m1.map.lookupAs<KvMdTopology>(g.otherFace), false),
            (KvArray<KvMdIntersectionElement*>{curve}));
  EXPECT_EQ(copy->intersectionPairs().length(), 2);
  // The source is untouched.
  EXPECT_EQ(g.graph.pointElementCount(), 2);
  EXPECT_EQ(g.curve->topo1, g.edge);
}

TEST(KvMdIntersectionSubgraph, LinksOutsideTheSetAndUnmappedTopologiesAreDropped) {
  SgGraph g;
  const Box b2;
  // Side 1's other face has no counterpart: the representation on it goes, and so does the
  // pair list under it.
  const SgBoxMap m1(g.b, b2, g.otherFace);
  const std::unique_ptr<KvMdIntersectionGraph> copy =
      g.graph.copySubgraph({g.curve, g.surface}, nullptr, &m1.map);
  ASSERT_EQ(copy->curveElementCount(), 1);
  ASSERT_EQ(copy->surfaceElementCount(), 1);
  ASSERT_EQ(copy->pointElementCount(), 0);
  KvMdIntersectionCurve* curve = copy->curveElement(0);
  EXPECT_EQ(curve->endpoints[0], nullptr);
  EXPECT_EQ(curve->endpoints[1], nullptr);
  // Side 0 had no map: its topologies stay the source's.
  EXPECT_EQ(curve->topo1, g.edge);
  EXPECT_EQ(curve->param1[0].base, g.edge);
  ASSERT_EQ(curve->param2.length(), 1);
  EXPECT_EQ(curve->param2[0].base, m1.map.lookup(g.face));
  EXPECT_EQ(copy->surfaceElement(0)->boundary, (KvArray<KvMdIntersectionElement*>{curve}));
  EXPECT_EQ(copy->intersectionPairs().length(), 1);
  EXPECT_EQ(copy->intersectionsFor(g.edge, m1.map.lookupAs<KvMdTopology>(g.face), false),
            (KvArray<KvMdIntersectionElement*>{curve}));
  // An empty set copies nothing but still maps no pair.
  const std::unique_ptr<KvMdIntersectionGraph> none = g.graph.copySubgraph({}, nullptr, nullptr);
  EXPECT_TRUE(none->isEmpty());
}

TEST(KvMdIntersectionSubgraph, ACurveSharedBySeveralElementsIsCopiedOnce) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a.faces[0], b.faces[0], false);
  auto shared = std::make_shared<const KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 2, 0));
  const double first[2] = {0.0, 0.5}, second[2] = {0.5, 1.0};
  KvMdIntersectionCurve* c0 = graph.createCurve();
  KvMdIntersectionCurve* c1 = graph.createCurve();
  graph.setCurveGeometry(c0, shared, first, false);
  graph.setCurveGeometry(c1, shared, second, false);
  graph.addIntersection(c0);
  graph.addIntersection(c1);
  // Two faces of side 1 that the map sends to one: their lists meet without repeats.
  graph.addIntersectionFor(c0, a.faces[0], b.faces[1], false);
  const Box b2;
  KvMdPtrHashMap m1;
  m1.insert(b.faces[0]) = b2.faces[0];
  m1.insert(b.faces[1]) = b2.faces[0];
  const std::unique_ptr<KvMdIntersectionGraph> copy = graph.copySubgraph({c0, c1}, nullptr, &m1);
  ASSERT_EQ(copy->curveElementCount(), 2);
  EXPECT_EQ(copy->ownedCurve3dCount(), 1);
  EXPECT_EQ(copy->curveElement(0)->curve3d, copy->curveElement(1)->curve3d);
  EXPECT_EQ(copy->curveElement(1)->range[0], 0.5);
  EXPECT_EQ(copy->intersectionsFor(a.faces[0], b2.faces[0], false),
            (KvArray<KvMdIntersectionElement*>{copy->curveElement(0), copy->curveElement(1)}));
}

}  // namespace
