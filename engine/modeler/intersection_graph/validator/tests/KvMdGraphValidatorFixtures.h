#ifndef KV_MD_GRAPH_VALIDATOR_FIXTURES_H
#define KV_MD_GRAPH_VALIDATOR_FIXTURES_H

// Intersection graphs built by hand through the graph's element-building interface, each the
// sound graph of two touching solids, for the validator's tests to break one fault at a time.
//
// BoxPair: the box [0, 1]^3 (side 0) and the box [0.5, 1.5] x [-0.5, 0.5] x [0.25, 0.75]
// (side 1). The side-0 face y = 0 crosses the side-1 face x = 0.5 along a line segment c0, which
// ends where the side-1 edges of that face at z = 0.25 and z = 0.75 pierce the side-0 face
// (points p0 and p1, generated face by edge).
//
// CylinderEdge: the box [0, 1] x [0.5, 1.5] x [0.5, 1.5] (side 0) touching the cylinder of
// radius 0.5 and height 2 on the z axis (side 1) along its edge x = 0, y = 0.5: the curve c0 is
// the box edge itself on the cylinder's side face, ending at the edge's two vertices (points p0
// at the edge's start and p1 at its end, generated vertex by face). On the box's faces c0 uses
// the coedges' own parameter curves.

#include <cmath>
#include <memory>
#include <string>

#include "KvArray.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamOf.h"
#include "KvGeSurface.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace kvmdgvtest {

struct Solid {
  std::unique_ptr<KvMdBody> body;
  KvArray<KvMdFace*> faces;
  KvArray<KvMdEdge*> edges;
  KvArray<KvMdVertex*> vertices;

  explicit Solid(std::unique_ptr<KvMdBody> made)
      : body(std::move(made)),
        faces(body->collectFaces()),
        edges(body->collectEdges()),
        vertices(body->collectVertices()) {}

  static Solid box(const KvGePoint3d& corner, double a, double b, double c) {
    KvMdTopologyFactory factory;
    KvMdShell* shell = kvmdtest::makeBoxShell(factory, corner, a, b, c);
    return Solid(std::unique_ptr<KvMdBody>(
        factory.createBodyFromComplex(factory.createComplexFromShell(shell))));
  }

  KvMdVertex* vertexAt(const KvGePoint3d& p) const {
    for (KvMdVertex* v : vertices)
      if (v->point.distanceTo(p) < 1e-9) return v;
    return nullptr;
  }
  KvMdEdge* edgeBetween(const KvGePoint3d& p, const KvGePoint3d& q) const {
    const KvMdVertex* a = vertexAt(p);
    const KvMdVertex* b = vertexAt(q);
    for (KvMdEdge* e : edges)
      if ((e->start == a && e->end == b) || (e->start == b && e->end == a)) return e;
    return nullptr;
  }
  // The face that holds the point (its closest point is the point itself) and does not hold
  // the other given point; the second point tells two faces through one edge apart.
  KvMdFace* faceThrough(const KvGePoint3d& p, const KvGePoint3d& notThrough) const {
    for (KvMdFace* f : faces)
      if (f->closestPointTo(p).distanceTo(p) < 1e-9 &&
          f->closestPointTo(notThrough).distanceTo(notThrough) > 1e-9)
        return f;
    return nullptr;
  }
};

inline double edgeParamAt(const KvMdEdge* edge, const KvGePoint3d& p) {
  return kvgeCurveParamOf(*edge->curve3d, p, kvgeDefaultTolerance, nullptr);
}

inline KvGePoint2d faceUvAt(const KvMdFace* face, const KvGePoint3d& p) {
  return kvgeSurfaceParamOf(*face->surface, p, kvgeDefaultTolerance, nullptr);
}

// A representation of the point on the topology with the parameters the topology's kind holds,
// kept with the records of its kind.
inline void addPointRep(KvMdIntersectionPoint* point, int32_t side, KvMdTopology* base) {
  KvMdPointParamRep record;
  record.base = base;
  if (base->type() == kMdEdge) {
    record.params[0] = edgeParamAt(static_cast<KvMdEdge*>(base), point->position);
  } else if (base->type() == kMdFace) {
    const KvGePoint2d uv = faceUvAt(static_cast<KvMdFace*>(base), point->position);
    record.params[0] = uv.x;
    record.params[1] = uv.y;
  }
  KvMdIntersectionGraph::insertPointParam(point, side, record);
}

// Registers the element under every pair of its representation topologies.
inline void registerPairs(KvMdIntersectionGraph& graph, KvMdIntersectionElement* element,
                          const KvArray<KvMdTopology*>& side0,
                          const KvArray<KvMdTopology*>& side1) {
  for (KvMdTopology* a : side0)
    for (KvMdTopology* b : side1)
      graph.addIntersectionFor(element, a, b, false);
}

inline std::shared_ptr<const KvGeCurve2d> uvSegment(const KvGePoint2d& a, const KvGePoint2d& b) {
  return std::make_shared<const KvGeLineSeg2d>(a, b);
}

inline constexpr double kUnit[2] = {0.0, 1.0};

// The faults of the tests that must be made while the graph is built.
struct BuildFaults {
  bool leaveCurveUnregistered = false;
};

struct BoxPair {
  Solid a = Solid::box(KvGePoint3d(0, 0, 0), 1, 1, 1);
  Solid b = Solid::box(KvGePoint3d(0.5, -0.5, 0.25), 1, 1, 0.5);
  KvMdIntersectionGraph graph;
  KvMdFace* faceA;  // y = 0 of side 0
  KvMdFace* faceB;  // x = 0.5 of side 1
  KvMdEdge* edgeB[2];
  KvMdFace* capB[2];  // z = 0.25 and z = 0.75 of side 1
  KvMdIntersectionPoint* p[2];
  KvMdIntersectionCurve* c0;

  explicit BoxPair(const BuildFaults& faults = {}) {
    const KvGePoint3d ends[2] = {KvGePoint3d(0.5, 0, 0.25), KvGePoint3d(0.5, 0, 0.75)};
    faceA = a.faceThrough(KvGePoint3d(0.5, 0, 0.5), KvGePoint3d(0.5, 1, 0.5));
    faceB = b.faceThrough(KvGePoint3d(0.5, 0, 0.5), KvGePoint3d(1.5, 0, 0.5));
    for (int32_t i = 0; i < 2; ++i) {
      const double z = ends[i].z;
      edgeB[i] = b.edgeBetween(KvGePoint3d(0.5, -0.5, z), KvGePoint3d(0.5, 0.5, z));
      capB[i] = b.faceThrough(KvGePoint3d(1, 0, z), KvGePoint3d(1, 0, 0.5));
      graph.setCurrentTopologies(faceA, edgeB[i], false);
      p[i] = graph.createPoint();
      graph.setPointPosition(p[i], ends[i]);
      const KvGePoint2d uv = faceUvAt(faceA, ends[i]);
      const double uvA[2] = {uv.x, uv.y};
      graph.addPointParam(p[i], 0, uvA);
      const double t = edgeParamAt(edgeB[i], ends[i]);
      graph.addPointParam(p[i], 1, &t);
      addPointRep(p[i], 1, faceB);
      addPointRep(p[i], 1, capB[i]);
      registerPairs(graph, p[i], {faceA}, {edgeB[i], faceB, capB[i]});
    }
    graph.setCurrentTopologies(faceA, faceB, false);
    c0 = graph.createCurve();
    graph.setCurveGeometry(c0, std::make_shared<const KvGeLineSeg3d>(ends[0], ends[1]), kUnit,
                           false);
    graph.addCurveParam(c0, 0, uvSegment(faceUvAt(faceA, ends[0]), faceUvAt(faceA, ends[1])), kUnit,
                        false);
    graph.addCurveParam(c0, 1, uvSegment(faceUvAt(faceB, ends[0]), faceUvAt(faceB, ends[1])), kUnit,
                        false);
    for (int32_t i = 0; i < 2; ++i) {
      graph.setCurveEndpoint(c0, i, p[i]);
      graph.addIncidentCurve(p[i], c0);
    }
    if (!faults.leaveCurveUnregistered) graph.addIntersection(c0);
    graph.clearCurrentTopologies();
    graph.rebuildLiveLists();
  }
};

struct CylinderEdge {
  Solid a = Solid::box(KvGePoint3d(0, 0.5, 0.5), 1, 1, 1);
  Solid b = Solid(kvmdtest::makeCylinder(0.5, 2));
  KvMdIntersectionGraph graph;
  KvMdEdge* edgeA;
  KvMdFace* side;  // the cylinder's side face
  KvMdIntersectionPoint* p[2];
  KvMdIntersectionCurve* c0;

  CylinderEdge() {
    edgeA = a.edgeBetween(KvGePoint3d(0, 0.5, 0.5), KvGePoint3d(0, 0.5, 1.5));
    for (KvMdFace* f : b.faces)
      if (f->closestPointTo(KvGePoint3d(0, 0.5, 1)).distanceTo(KvGePoint3d(0, 0.5, 1)) < 1e-9)
        side = f;
    KvMdVertex* ends[2] = {edgeA->start, edgeA->end};
    for (int32_t i = 0; i < 2; ++i) {
      KvMdVertex* v = ends[i];
      graph.setCurrentTopologies(v, side, false);
      p[i] = graph.createPoint();
      graph.setPointPosition(p[i], v->point);
      graph.addPointParam(p[i], 0, nullptr);
      const KvGePoint2d uv = faceUvAt(side, v->point);
      const double uvSide[2] = {uv.x, uv.y};
      graph.addPointParam(p[i], 1, uvSide);
      KvArray<KvMdTopology*> around{v};
      for (KvMdEdge* e : v->incidentEdges) {
        addPointRep(p[i], 0, e);
        around.pushBack(e);
      }
      for (KvMdFace* f : v->collectFaces()) {
        addPointRep(p[i], 0, f);
        around.pushBack(f);
      }
      registerPairs(graph, p[i], around, {side});
    }
    graph.setCurrentTopologies(edgeA, side, false);
    c0 = graph.createCurve();
    graph.setCurveGeometry(
        c0, std::shared_ptr<const KvGeCurve3d>(edgeA->curve3d, [](const KvGeCurve3d*) {}), kUnit,
        false);
    graph.addCurveParam(c0, 0, nullptr, kUnit, false);
    KvArray<KvMdTopology*> along{edgeA};
    for (KvMdCoedge* coedge : edgeA->collectCoedges()) {
      KvMdCurveParamRep record;
      record.base = coedge->owningFace();
      record.curve2d = coedge->curve2d;
      record.range[0] = coedge->domain.lowerBound;
      record.range[1] = coedge->domain.upperBound;
      // A coedge in the second slot of its pair runs against the edge.
      record.reversed = coedge->isSecondInCopair();
      KvMdIntersectionGraph::insertCurveParam(c0, 0, record);
      along.pushBack(record.base);
    }
    graph.addCurveParam(c0, 1,
                        uvSegment(faceUvAt(side, ends[0]->point), faceUvAt(side, ends[1]->point)),
                        kUnit, false);
    for (int32_t i = 0; i < 2; ++i) {
      graph.setCurveEndpoint(c0, i, p[i]);
      graph.addIncidentCurve(p[i], c0);
    }
    registerPairs(graph, c0, along, {side});
    graph.clearCurrentTopologies();
    graph.rebuildLiveLists();
  }
};

// "F12", "E3", "V0": a topology as the messages name it.
inline std::string label(const KvMdTopology* t) { return kvmdTopologyLabel(t); }

}  // namespace kvmdgvtest

#endif  // KV_MD_GRAPH_VALIDATOR_FIXTURES_H
