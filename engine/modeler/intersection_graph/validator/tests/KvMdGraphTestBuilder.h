#ifndef KV_MD_GRAPH_TEST_BUILDER_H
#define KV_MD_GRAPH_TEST_BUILDER_H

// Intersection graphs built by hand for the validator's tests: elements made under a topology
// pair, with their geometry, ends and back links, registered under their generating pair, and
// the live lists filled at the end as the builder would.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace kvmdgraphtest {

struct GraphBuilder {
  KvMdIntersectionGraph graph;

  KvMdIntersectionPoint* point(KvMdTopology* a, KvMdTopology* b, const KvGePoint3d& at) {
    graph.setCurrentTopologies(a, b, false);
    KvMdIntersectionPoint* p = graph.createPoint();
    graph.setPointPosition(p, at);
    graph.addIntersection(p);
    graph.clearCurrentTopologies();
    return p;
  }
  // A curve over range with its ends; each end lists the curve among its incident curves.
  KvMdIntersectionCurve* curve(KvMdTopology* a, KvMdTopology* b,
                               std::shared_ptr<const KvGeCurve3d> geometry, double lower,
                               double upper, KvMdIntersectionPoint* start,
                               KvMdIntersectionPoint* end, bool reversed = false) {
    graph.setCurrentTopologies(a, b, false);
    KvMdIntersectionCurve* c = graph.createCurve();
    const double range[2] = {lower, upper};
    graph.setCurveGeometry(c, std::move(geometry), range, reversed);
    if (start) {
      graph.setCurveEndpoint(c, 0, start);
      graph.addIncidentCurve(start, c);
    }
    if (end) {
      graph.setCurveEndpoint(c, 1, end);
      graph.addIncidentCurve(end, c);
    }
    graph.addIntersection(c);
    graph.clearCurrentTopologies();
    return c;
  }
  // The segment from one point to another over [0, 1].
  KvMdIntersectionCurve* segment(KvMdTopology* a, KvMdTopology* b, const KvGePoint3d& from,
                                 const KvGePoint3d& to, KvMdIntersectionPoint* start,
                                 KvMdIntersectionPoint* end, bool reversed = false) {
    return curve(a, b, std::make_shared<KvGeLineSeg3d>(from, to), 0.0, 1.0, start, end, reversed);
  }
  KvMdIntersectionSurface* surface(KvMdTopology* a, KvMdTopology* b) {
    graph.setCurrentTopologies(a, b, false);
    KvMdIntersectionSurface* s = graph.createSurface();
    graph.addIntersection(s);
    graph.clearCurrentTopologies();
    return s;
  }
  KvMdIntersectionGraph& finish() {
    graph.rebuildLiveLists();
    return graph;
  }
};

// A cube of the given size with its lowest corner at the given point.
struct PlacedCube {
  std::unique_ptr<KvMdBody> body;
  KvArray<KvMdFace*> faces;
  explicit PlacedCube(const KvGePoint3d& corner, double size = 2.0)
      : body(kvmdtest::makeBox(size, size, size)) {
    body->transformBy(KvGeMatrix3d::translationMatrix(corner - KvGePoint3d(0, 0, 0)));
    faces = body->collectFaces();
  }
  // The face on the plane coordinate axis = value.
  KvMdFace* face(int axis, double value) const {
    for (KvMdFace* f : body->collectFaces()) {
      const KvGeExtents3d e = f->getExtents();
      if (std::abs(e.minPoint[axis] - value) < 1e-9 && std::abs(e.maxPoint[axis] - value) < 1e-9)
        return f;
    }
    return nullptr;
  }
  KvMdVertex* vertexAt(const KvGePoint3d& p) const {
    for (KvMdVertex* v : body->collectVertices())
      if (v->point.distanceTo(p) < 1e-9) return v;
    return nullptr;
  }
  KvMdEdge* edgeBetween(const KvGePoint3d& p, const KvGePoint3d& q) const {
    const KvMdVertex* a = vertexAt(p);
    const KvMdVertex* b = vertexAt(q);
    for (KvMdEdge* e : body->collectEdges())
      if ((e->start == a && e->end == b) || (e->start == b && e->end == a)) return e;
    return nullptr;
  }
  KvArray<KvMdTopology*> roots() const { return KvArray<KvMdTopology*>{body.get()}; }
};

}  // namespace kvmdgraphtest

#endif  // KV_MD_GRAPH_TEST_BUILDER_H
