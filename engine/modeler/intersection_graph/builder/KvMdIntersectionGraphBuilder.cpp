#include "KvMdIntersectionGraphBuilder.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeGraphPairIntersector.h"
#include "KvGeParamOf.h"
#include "KvGeSurface.h"
#include "KvMdBoxPairSearch.h"
#include "KvMdCoedgePeriodShifts.h"
#include "KvMdFaceRegion.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilderImpl.h"
#include "KvMdReplay2IntersectionGraph.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "KvTimelineTracer.h"

namespace {

void checkBuilderSide(int32_t side) {
  if (side != 0 && side != 1) throw KvError_InvalidIndex();
}

int32_t shortId(const KvMdTopology* topology) { return topology->id % kMdIdStride; }

// A vertex tolerance that was never set counts as none.
double vertexTolerance(const KvMdVertex* vertex) {
  double value = 0.0;
  vertex->getTolerance(value);
  return value;
}

KvGeRange rangeOf(const KvGeParamInterval& interval) {
  return KvGeRange{interval.boundedBelow ? interval.lowerBound : -1e100,
                   interval.boundedAbove ? interval.upperBound : 1e100};
}

const KvGeCurve3d* curveFor(const KvMdEdge* edge, double tol, double& deviation) {
  const KvGeCurve3d* curve = nullptr;
  edge->curveForTolerance(tol, curve, deviation);
  if (deviation < 0.0) deviation = 0.0;
  if (!curve)
    throw KvError(eInvalidInput, "Intersection graph builder: edge E%d has no curve",
                  shortId(edge));
  return curve;
}

KvGeSurface* surfaceOf(const KvMdFace* face) {
  if (!face->surface)
    throw KvError(eInvalidInput, "Intersection graph builder: face F%d has no surface",
                  shortId(face));
  return face->surface;
}

// Notes are formatted only while tracing.
class PairTrace {
 public:
  PairTrace(const char* scope, const char* format, const KvMdTopology* a, const KvMdTopology* b)
      : scope_(scope) {
    if (!TimelineTracer::currentThreadBuffer()) return;
    char text[64];
    std::snprintf(text, sizeof text, format, shortId(a), shortId(b));
    scope_.note(text);
  }
  void count(int32_t n) {
    if (!TimelineTracer::currentThreadBuffer()) return;
    char text[32];
    std::snprintf(text, sizeof text, "#inters=%d", n);
    scope_.note(text);
  }

 private:
  TimelineScope scope_;
};

KvGeExtents3d boxOf(const KvMdTopology* topology) { return topology->getExtents(); }

// The face as the pair intersector's inside tests see it. A face that wraps a closed direction
// (a seamless band, a cone without an apex loop, a whole sphere without loops) is handed as the
// model-space copy that the face's own classification uses: the winding of its open loops, or
// of no loop at all, calls every point outside, and the pair would meet nothing.
class PairFaceRegion {
 public:
  explicit PairFaceRegion(const KvMdFace* face)
      : modelSpace_(kvmdModelSpaceRegion(face)), own_(face) {}
  const KvGeRegionInterface* get() const {
    return modelSpace_ ? static_cast<const KvGeRegionInterface*>(modelSpace_.get()) : &own_;
  }

 private:
  std::unique_ptr<KvGeRegion> modelSpace_;
  KvMdFaceRegion own_;
};

// The pass's double loop, outer list by inner list, with the far pairs left out through a grid of
// the inner boxes: the pairs that remain come in the double loop's order.
template <class Outer, class Inner, class Visit>
void forEachNearPair(const KvArray<Outer*>& outer, const KvArray<Inner*>& inner, double tol,
                     Visit visit) {
  if (outer.isEmpty() || inner.isEmpty()) return;
  std::vector<KvGeExtents3d> boxes;
  boxes.reserve(size_t(inner.length()));
  for (const Inner* b : inner)
    boxes.push_back(boxOf(b));
  const KvMdBoxPairSearch search(std::move(boxes), tol);
  std::vector<int32_t> near;
  for (Outer* a : outer) {
    search.near(boxOf(a), near);
    for (int32_t i : near)
      visit(a, inner[i]);
  }
}

}  // namespace

// --- The handle.

KvMdIntersectionGraphBuilder::KvMdIntersectionGraphBuilder()
    : impl_(std::make_unique<KvMdIntersectionGraphBuilderImpl>()) {}

KvMdIntersectionGraphBuilder::~KvMdIntersectionGraphBuilder() = default;

void KvMdIntersectionGraphBuilder::setTolerance(const KvGeTolerance& tolerance) {
  impl_->setTolerance(tolerance);
}

void KvMdIntersectionGraphBuilder::setOptions(const KvMdIntersectionGraphOptions& options) {
  impl_->setOptions(options);
}

void KvMdIntersectionGraphBuilder::addTopology(int32_t side, KvMdTopology* topology) {
  impl_->markTopology(side, topology, true);
}

void KvMdIntersectionGraphBuilder::addTopologyOnly(int32_t side, KvMdTopology* topology) {
  impl_->markTopology(side, topology, false);
}

void KvMdIntersectionGraphBuilder::setGraph(KvMdIntersectionGraph* graph) {
  impl_->setGraph(graph);
}

void KvMdIntersectionGraphBuilder::run() { impl_->run(); }

// --- Marking.

KvMdIntersectionGraphBuilderImpl::TraverserCallback::TraverserCallback() {
  traverser.setCallback(this);
  traverser.setUnique(true);
}

int32_t KvMdIntersectionGraphBuilderImpl::TraverserCallback::visitVertex(KvMdVertex* vertex) {
  vertices.append(vertex);
  return kMdVisitGoOn;
}

int32_t KvMdIntersectionGraphBuilderImpl::TraverserCallback::visitEdge(KvMdEdge* edge) {
  edges.append(edge);
  return kMdVisitGoOn;
}

int32_t KvMdIntersectionGraphBuilderImpl::TraverserCallback::visitFace(KvMdFace* face) {
  faces.append(face);
  KvMdPeriodShiftSolver solver;
  kvmdUpdateCoedgePeriodShifts(face, solver);
  return kMdVisitGoOn;
}

size_t KvMdIntersectionGraphBuilderImpl::GivenHash::operator()(const GivenKey& key) const {
  // Membership only: no order is ever read from these sets.
  const size_t a = reinterpret_cast<uintptr_t>(key.element);
  const size_t b = reinterpret_cast<uintptr_t>(key.topology);
  return a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
}

KvMdIntersectionGraphBuilderImpl::KvMdIntersectionGraphBuilderImpl() {
  for (int32_t side = 0; side < 2; ++side) {
    sides[side].builder = this;
    sides[side].side = side;
  }
}

KvMdIntersectionGraphBuilderImpl::~KvMdIntersectionGraphBuilderImpl() { dropPairRecord(); }

void KvMdIntersectionGraphBuilderImpl::markTopology(int32_t side, KvMdTopology* topology,
                                                    bool withSubtopologies) {
  checkBuilderSide(side);
  if (!topology) throw KvError(eInvalidInput, "Intersection graph builder: topology is null");
  TraverserCallback& marked = sides[side];
  marked.roots.append(topology);
  if (!withSubtopologies) {
    marked.traverser.visitOnly(topology);
    markedSingly = true;
    return;
  }
  if (topology->type() == kMdBody) {
    const auto* body = static_cast<const KvMdBody*>(topology);
    marked.faces.appendArray(body->collectFaces());
    marked.edges.appendArray(body->collectEdges());
    marked.vertices.appendArray(body->collectVertices());
    return;
  }
  marked.traverser.traverseDown(topology);
}

void KvMdIntersectionGraphBuilderImpl::setGraph(KvMdIntersectionGraph* target) {
  // Written so that a NaN fails both tests.
  if (!(tolerance.equalVector >= 1e-50) || !(tolerance.equalPoint >= 1e-50))
    throw KvError(eInvalidInput, "Intersection tolerance must be set to positive value");
  if (!(tolerance.equalVector <= 1.0) || !(tolerance.equalPoint <= 1.0))
    throw KvError(eInvalidInput, "Intersection tolerance is too large");
  for (int32_t side = 0; side < 2; ++side) {
    const TraverserCallback& marked = sides[side];
    if (marked.faces.isEmpty() && marked.edges.isEmpty() && marked.vertices.isEmpty())
      throw KvError(eInvalidInput, "Side %d of intersection has no topologies marked", side);
  }
  graph = target;
  if (graph && !markedSingly) graph->clear();
}

// --- The run.

void KvMdIntersectionGraphBuilderImpl::run() {
  TimelineScope scope("IntersectionGraph");
  // A replay of a recorded build marks its topologies singly and records nothing of its own.
  std::unique_ptr<KvMdReplay2IntersectionGraph> record;
  if (!markedSingly && kvReplayShouldRecord("IntersectionGraph", nullptr)) {
    try {
      record = KvMdReplay2IntersectionGraph::create(sides[0].roots, sides[1].roots, tolerance);
    } catch (const KvError&) {
      // Sides of more than two bodies cannot be recorded; the build runs all the same.
      record.reset();
    }
    if (record) kvReplayBegin(record.get());
  }
  try {
    runPasses();
  } catch (...) {
    if (record) kvReplayAbandon(record.get());
    throw;
  }
  if (record) {
    record->setGraph(graph, false);
    kvReplayEnd(record.get());
    record.reset();
  }
  if (TimelineTracer::currentThreadBuffer()) {
    char note[64];
    std::snprintf(note, sizeof note, "P%d C%d S%d", int(graph->pointElementCount()),
                  int(graph->curveElementCount()), int(graph->surfaceElementCount()));
    scope.note(note);
  }
}

void KvMdIntersectionGraphBuilderImpl::runPasses() {
  if (!graph) throw KvError(eInvalidInput, "Intersection graph not initialized");
  if (!markedSingly && (graph->storedPointCount() > 0 || graph->storedCurveCount() > 0 ||
                        graph->storedSurfaceCount() > 0))
    throw KvError(eInvalidInput, "Intersection graph builder: method run called second time");
  // Built on, a failed graph would mix a new run's elements with what the failed pass left.
  if (!graph->isUsable())
    throw KvError(eInvalidInput, "Intersection graph is unusable: its build failed");
  const TraverserCallback& s0 = sides[0];
  const TraverserCallback& s1 = sides[1];
  const double t = tol();
  try {
    {
      TimelineScope pass("IntersectionGraph:AllVV");
      forEachNearPair(s0.vertices, s1.vertices, t, [&](KvMdVertex* a, KvMdVertex* b) {
        PairTrace trace("IntersectionGraph:VV", "V%d V%d", a, b);
        found.clear();
        trace.count(intersectVertices(a, b));
      });
    }
    {
      TimelineScope pass("IntersectionGraph:AllEV");
      forEachNearPair(s0.edges, s1.vertices, t, [&](KvMdEdge* e, KvMdVertex* v) {
        PairTrace trace("IntersectionGraph:EV", "E%d V%d", e, v);
        found.clear();
        inheritFromEdgeEnds(e, v, 0);
        if (found.isEmpty()) trace.count(projectOnEdge(e, v, 0));
      });
    }
    {
      TimelineScope pass("IntersectionGraph:AllVE");
      forEachNearPair(s1.edges, s0.vertices, t, [&](KvMdEdge* e, KvMdVertex* v) {
        PairTrace trace("IntersectionGraph:VE", "V%d E%d", v, e);
        found.clear();
        inheritFromEdgeEnds(e, v, 1);
        if (found.isEmpty()) trace.count(projectOnEdge(e, v, 1));
      });
    }
    {
      TimelineScope pass("IntersectionGraph:AllFV");
      forEachNearPair(s0.faces, s1.vertices, t, [&](KvMdFace* f, KvMdVertex* v) {
        PairTrace trace("IntersectionGraph:FV", "F%d V%d", f, v);
        found.clear();
        inheritFromFaceBoundary(f, v, 0);
        if (found.isEmpty()) trace.count(projectOnFace(f, v, 0));
      });
    }
    {
      TimelineScope pass("IntersectionGraph:AllVF");
      forEachNearPair(s1.faces, s0.vertices, t, [&](KvMdFace* f, KvMdVertex* v) {
        PairTrace trace("IntersectionGraph:VF", "V%d F%d", v, f);
        found.clear();
        inheritFromFaceBoundary(f, v, 1);
        if (found.isEmpty()) trace.count(projectOnFace(f, v, 1));
      });
    }
    {
      TimelineScope pass("IntersectionGraph:AllEE");
      forEachNearPair(s0.edges, s1.edges, t, [&](KvMdEdge* e0, KvMdEdge* e1) {
        PairTrace trace("IntersectionGraph:EE", "E%d E%d", e0, e1);
        found.clear();
        inheritFromEdgeEnds(e0, e1, 0);
        inheritFromEdgeEnds(e1, e0, 1);
        trace.count(intersectEdges(e0, e1));
      });
    }
    {
      TimelineScope pass("IntersectionGraph:AllFE");
      forEachNearPair(s0.faces, s1.edges, t, [&](KvMdFace* f, KvMdEdge* e) {
        PairTrace trace("IntersectionGraph:FE", "F%d E%d", f, e);
        found.clear();
        inheritFromFaceBoundary(f, e, 0);
        inheritFromEdgeEnds(e, f, 1);
        trace.count(intersectFaceEdge(f, e, 0));
      });
    }
    {
      TimelineScope pass("IntersectionGraph:AllEF");
      forEachNearPair(s1.faces, s0.edges, t, [&](KvMdFace* f, KvMdEdge* e) {
        PairTrace trace("IntersectionGraph:EF", "E%d F%d", e, f);
        found.clear();
        inheritFromFaceBoundary(f, e, 1);
        inheritFromEdgeEnds(e, f, 0);
        trace.count(intersectFaceEdge(f, e, 1));
      });
    }
    {
      TimelineScope pass("IntersectionGraph:AllFF");
      forEachNearPair(s0.faces, s1.faces, t, [&](KvMdFace* f0, KvMdFace* f1) {
        PairTrace trace("IntersectionGraph:FF", "F%d F%d", f0, f1);
        found.clear();
        inheritFromFaceBoundary(f0, f1, 0);
        inheritFromFaceBoundary(f1, f0, 1);
        trace.count(intersectFaces(f0, f1));
      });
    }
    if (options.removeIntersectionCurvesWithoutAttachedEnds) removeCurvesWithoutEnds();
    if (options.mergeSameFaceEdgeIntersectionPoints) mergeSameFaceEdgePoints();
    if (options.mergeIntersectionCurves) mergeCurveElements();
  } catch (...) {
    // The elements made so far stay stored, but the live lists would tell nothing true about
    // them: no consumer may read the graph until it is cleared.
    dropPairRecord();
    graph->clearCurrentTopologies();
    graph->markUnusable();
    found.clear();
    throw;
  }
  // The graph keeps each of its curves once already, so its owned lists hold no repeats.
  graph->rebuildLiveLists();
}

// --- Topology pairs.

void KvMdIntersectionGraphBuilderImpl::beginTopoPair(KvMdTopology* a, KvMdTopology* b,
                                                     bool swapped) {
  graph->setCurrentTopologies(a, b, swapped);
  if (markedSingly) return;
  KvMdTopology* t0 = swapped ? b : a;
  KvMdTopology* t1 = swapped ? a : b;
  const char detail[3] = {kvmdTopologyLabel(t0)[0], kvmdTopologyLabel(t1)[0], '\0'};
  if (!kvReplayShouldRecord("IntersectTopoPair", detail)) return;
  // Recording never changes the build: a pair that cannot be copied goes unrecorded.
  try {
    openPairRecord(t0, t1);
  } catch (const KvError&) {
    dropPairRecord();
  }
}

void KvMdIntersectionGraphBuilderImpl::openPairRecord(KvMdTopology* t0, KvMdTopology* t1) {
  dropPairRecord();
  std::unique_ptr<KvMdBody> copies[2];
  KvArray<KvMdTopology*> lists[2];
  KvMdTopology* const originals[2] = {t0, t1};
  for (int32_t s = 0; s < 2; ++s) {
    pairCopiers[s] = std::make_unique<KvMdTopologyCopier>();
    pairCopiers[s]->setPreserveIds(true);
    pairCopiers[s]->cloneTopo(originals[s]);
    lists[s].pushBack(pairCopiers[s]->cloneOf(originals[s]));
    copies[s].reset(pairCopiers[s]->finish());
  }
  std::unique_ptr<KvMdReplay2IntersectionGraph> op =
      KvMdReplay2IntersectionGraph::create(lists[0], lists[1], tolerance);
  op->setBody(0, copies[0].release(), true);
  op->setBody(1, copies[1].release(), true);
  op->setInherited(graph
                       ->copySubgraph(graph->intersectionsFor(t0, t1, false),
                                      &pairCopiers[0]->maps().topology,
                                      &pairCopiers[1]->maps().topology)
                       .release(),
                   true);
  const std::string labels[2] = {kvmdTopologyLabel(t0), kvmdTopologyLabel(t1)};
  op->comment = KvString(("topo pair: " + labels[0] + " vs " + labels[1]).c_str(), kvCodePageUtf8);
  pairRecord = std::move(op);
  kvReplayComment((labels[0] + labels[1]).c_str());
  kvReplayBegin(pairRecord.get());
  kvReplayComment(nullptr);
}

void KvMdIntersectionGraphBuilderImpl::dropPairRecord() {
  if (pairRecord) kvReplayAbandon(pairRecord.get());
  pairRecord.reset();
  pairCopiers[0].reset();
  pairCopiers[1].reset();
}

void KvMdIntersectionGraphBuilderImpl::endTopoPair() {
  if (pairRecord) {
    KvMdTopology* t0 = graph->currentTopology(0);
    KvMdTopology* t1 = graph->currentTopology(1);
    try {
      pairRecord->setGraph(graph->copySubgraph(graph->intersectionsFor(t0, t1, false),
                                               &pairCopiers[0]->maps().topology,
                                               &pairCopiers[1]->maps().topology));
      kvReplayEnd(pairRecord.get());
      pairRecord.reset();
    } catch (const KvError&) {
      // Abandoned below, without its output.
    }
    dropPairRecord();
  }
  graph->clearCurrentTopologies();
}

void KvMdIntersectionGraphBuilderImpl::appendFound(KvMdIntersectionElement* element) {
  if (!found.contains(element)) found.append(element);
}

// --- Vertex pairs and projections.

int32_t KvMdIntersectionGraphBuilderImpl::intersectVertices(KvMdVertex* a, KvMdVertex* b) {
  beginTopoPair(a, b, false);
  const double t = tol() + vertexTolerance(a) + vertexTolerance(b);
  int32_t made = 0;
  if (a->point.distanceTo(b->point) <= t) {
    KvMdIntersectionPoint* p = graph->createPoint();
    graph->setPointPosition(p, a->point + (b->point - a->point) * 0.5);
    graph->addPointParam(p, 0, nullptr);
    graph->addPointParam(p, 1, nullptr);
    graph->setElementTolerance(p, t);
    graph->addIntersection(p);
    made = 1;
  }
  endTopoPair();
  return made;
}

int32_t KvMdIntersectionGraphBuilderImpl::projectOnEdge(KvMdEdge* edge, KvMdVertex* vertex,
                                                        int32_t s) {
  beginTopoPair(edge, vertex, s == 1);
  double d = 0.0;
  const KvGeCurve3d* curve = curveFor(edge, tol(), d);
  const double t = tol() + d + vertexTolerance(vertex);
  KvGeParamOfOptions within;
  within.range = &edge->domain;
  const double p =
      kvgeCurveParamOf(*curve, vertex->point, KvGeTolerance{tolerance.equalVector, t}, &within);
  const KvGePoint3d q = curve->evalPoint(p);
  int32_t made = 0;
  if (q.distanceTo(vertex->point) <= t) {
    KvMdIntersectionPoint* x = graph->createPoint();
    graph->setPointPosition(x, q + (vertex->point - q) * 0.5);
    graph->addPointParam(x, s, &p);
    graph->addPointParam(x, 1 - s, nullptr);
    graph->setElementTolerance(x, t);
    graph->addIntersection(x);
    made = 1;
  }
  endTopoPair();
  return made;
}

int32_t KvMdIntersectionGraphBuilderImpl::projectOnFace(KvMdFace* face, KvMdVertex* vertex,
                                                        int32_t s) {
  beginTopoPair(face, vertex, s == 1);
  const KvGeSurface* surface = surfaceOf(face);
  const double t = tol() + vertexTolerance(vertex);
  const KvGeTolerance pair{tolerance.equalVector, t};
  const KvGeUvBox& box = face->getUvBox();
  KvGeParamOfOptions hint;
  hint.range = &box;
  const KvGePoint2d uv = kvgeSurfaceParamOf(*surface, vertex->point, pair, &hint);
  const KvGePoint3d q = surface->evalPoint(uv);
  int32_t made = 0;
  // A point on the face's boundary is not made here: the face's edges give it.
  if (q.distanceTo(vertex->point) <= t && box.contains(uv) &&
      face->classifyUvPoint(uv, face->seamless ? t : 0.0) == kMdInside) {
    KvMdIntersectionPoint* x = graph->createPoint();
    graph->setPointPosition(x, q + (vertex->point - q) * 0.5);
    const double params[2] = {uv.x, uv.y};
    graph->addPointParam(x, s, params);
    graph->addPointParam(x, 1 - s, nullptr);
    graph->setElementTolerance(x, t);
    graph->addIntersection(x);
    made = 1;
  }
  endTopoPair();
  return made;
}

// --- The pair intersector.

int32_t KvMdIntersectionGraphBuilderImpl::runPairIntersector(
    KvGeGraphPairIntersector& intersector, KvArray<KvMdIntersectionElement*>* results) {
  KvArray<KvGeGraphElement*> known;
  known.reserve(found.length());
  for (KvMdIntersectionElement* element : found)
    known.append(element);
  intersector.setGraph(graph, known);
  if (!intersector.run()) {
    // Leaving the pair out would lose its intersections without a word.
    const KvMdTopology* a = graph->currentTopology(0);
    const KvMdTopology* b = graph->currentTopology(1);
    throw KvError(eGeneralModelingFailure,
                  "Intersection graph builder: the pair %c%d vs %c%d cannot be intersected",
                  kvmdTopologyTypeLetter(a->type()), shortId(a), kvmdTopologyTypeLetter(b->type()),
                  shortId(b));
  }
  const KvArray<KvGeGraphElement*>& made = intersector.results();
  if (results) results->clear();
  for (KvGeGraphElement* element : made)
    if (results) results->append(static_cast<KvMdIntersectionElement*>(element));
  return made.length();
}

int32_t KvMdIntersectionGraphBuilderImpl::intersectEdges(KvMdEdge* e0, KvMdEdge* e1) {
  beginTopoPair(e0, e1, false);
  double d0 = 0.0, d1 = 0.0;
  const KvGeCurve3d* c0 = curveFor(e0, tol(), d0);
  const KvGeCurve3d* c1 = curveFor(e1, tol(), d1);
  KvGeGraphPairIntersector intersector;
  intersector.setTolerance(KvGeTolerance{tolerance.equalVector, tol() + d0 + d1});
  intersector.setCurveElement(0, c0, rangeOf(e0->domain));
  intersector.setCurveElement(1, c1, rangeOf(e1->domain));
  KvArray<KvMdIntersectionElement*> results;
  runPairIntersector(intersector, &results);
  for (KvMdIntersectionElement* element : results)
    graph->addIntersection(element);
  endTopoPair();
  return results.length();
}

int32_t KvMdIntersectionGraphBuilderImpl::intersectFaceEdge(KvMdFace* face, KvMdEdge* edge,
                                                            int32_t s) {
  beginTopoPair(face, edge, s == 1);
  const bool faceFirst = s == 0;
  // The intersector takes the curve as its side 0: a face of side 0 is run on swapped sides.
  if (faceFirst) {
    for (KvMdIntersectionElement* element : found)
      KvMdIntersectionGraph::swapSides(element);
    graph->setCurrentTopologies(edge, face, false);
  }
  double d = 0.0;
  const KvGeCurve3d* curve = curveFor(edge, tol(), d);
  const KvGeSurface* surface = surfaceOf(face);
  const KvGeUvBox& box = face->getUvBox();
  const PairFaceRegion region(face);
  KvGeGraphPairIntersector intersector;
  intersector.setTolerance(KvGeTolerance{tolerance.equalVector, tol() + d});
  intersector.setCurveElement(0, curve, rangeOf(edge->domain));
  intersector.setSurfaceElement(1, surface, box.u, box.v, region.get());
  KvArray<KvMdIntersectionElement*> results;
  runPairIntersector(intersector, &results);
  if (faceFirst) {
    graph->setCurrentTopologies(face, edge, false);
    for (KvMdIntersectionElement* element : found)
      KvMdIntersectionGraph::swapSides(element);
    for (KvMdIntersectionElement* element : results)
      KvMdIntersectionGraph::swapSides(element);
  }
  for (KvMdIntersectionElement* element : results)
    graph->addIntersection(element);
  endTopoPair();
  return results.length();
}

int32_t KvMdIntersectionGraphBuilderImpl::intersectFaces(KvMdFace* f0, KvMdFace* f1) {
  beginTopoPair(f0, f1, false);
  const KvGeUvBox& box0 = f0->getUvBox();
  const KvGeUvBox& box1 = f1->getUvBox();
  const PairFaceRegion region0(f0);
  const PairFaceRegion region1(f1);
  KvGeGraphPairIntersector intersector;
  intersector.setTolerance(tolerance);
  intersector.setSurfaceElement(0, surfaceOf(f0), box0.u, box0.v, region0.get());
  intersector.setSurfaceElement(1, surfaceOf(f1), box1.u, box1.v, region1.get());
  KvArray<KvMdIntersectionElement*> results;
  runPairIntersector(intersector, &results);
  for (KvMdIntersectionElement* element : results)
    graph->addIntersection(element);
  endTopoPair();
  return results.length();
}
