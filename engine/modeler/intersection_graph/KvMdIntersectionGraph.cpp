#include "KvMdIntersectionGraph.h"

#include <cstdio>
#include <utility>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeSurface.h"
#include "KvMdTopology.h"

namespace {

KvMdIntersectionElement* graphElement(KvGeGraphElement* element) {
  if (!element) throw KvError(eInvalidInput, "Intersection graph: element is null");
  return static_cast<KvMdIntersectionElement*>(element);
}

const KvMdIntersectionElement* graphElement(const KvGeGraphElement* element) {
  return graphElement(const_cast<KvGeGraphElement*>(element));
}

// The building operations are reached by the kernel's pair intersector as well: an element of
// the wrong kind would be written out of its bounds, so the kind is checked once here.
template <class Element>
Element* graphElementOf(const KvGeGraphElement* element, char kind, const char* what) {
  const KvMdIntersectionElement* e = graphElement(element);
  if (e->kind() != kind)
    throw KvError(eInvalidInput, "Intersection graph: element is not %s", what);
  return static_cast<Element*>(const_cast<KvMdIntersectionElement*>(e));
}

KvMdIntersectionPoint* pointOf(const KvGeGraphElement* element) {
  return graphElementOf<KvMdIntersectionPoint>(element, 'p', "point");
}
KvMdIntersectionCurve* curveOf(const KvGeGraphElement* element) {
  return graphElementOf<KvMdIntersectionCurve>(element, 'c', "curve");
}
KvMdIntersectionSurface* surfaceOf(const KvGeGraphElement* element) {
  return graphElementOf<KvMdIntersectionSurface>(element, 's', "surface");
}

void checkSide(int32_t side) {
  if (side != 0 && side != 1) throw KvError_InvalidIndex();
}

int32_t typeOf(const KvMdTopology* topology) { return topology ? topology->type() : 0; }

template <class Record>
bool runOf(const KvArray<Record>& records, const KvMdTopology* topology, int32_t& first,
           int32_t& last) {
  first = last = -1;
  for (int32_t i = 0; i < records.length(); ++i) {
    if (records[i].base != topology) continue;
    if (first < 0) first = i;
    last = i;
  }
  return first >= 0;
}

// Records of one base stay together, and bases of a lower type code come first: scanning from
// the end, the record goes after the last of its base, or after the last record of a lower type
// code, or else after the frontmost record of its own type code.
template <class Record>
void insertOrdered(KvArray<Record>& records, const Record& record) {
  const int32_t t = typeOf(record.base);
  int32_t sameType = -1;
  for (int32_t i = records.length() - 1; i >= 0; --i) {
    const Record& r = records[i];
    const int32_t rt = typeOf(r.base);
    if (r.base == record.base || rt < t) {
      records.insertAtIndex(i + 1, record);
      return;
    }
    if (rt == t) sameType = i;
  }
  records.insertAtIndex(sameType >= 0 ? sameType + 1 : 0, record);
}

bool edgeTouchesVertex(const KvMdEdge* edge, const KvMdVertex* vertex) {
  return edge && vertex && (edge->start == vertex || edge->end == vertex);
}

bool vertexHasEdge(const KvMdVertex* vertex, const KvMdTopology* edge) {
  for (const KvMdEdge* e : vertex->incidentEdges)
    if (e == edge) return true;
  return false;
}

template <class List>
bool listHolds(const List& list, const KvMdTopology* topology) {
  for (const auto* t : list)
    if (t == topology) return true;
  return false;
}

// Vertex, edge or face: the three ways a generator is seen from the current topology. Anything
// that is not an edge or a face counts as a vertex.
int32_t adjacencyClass(const KvMdTopology* topology) {
  const int32_t t = topology->type();
  return t == kMdFace ? 2 : t == kMdEdge ? 1 : 0;
}

const KvMdVertex* asVertex(const KvMdTopology* t) {
  return t->type() == kMdVertex ? static_cast<const KvMdVertex*>(t) : nullptr;
}

}  // namespace

KvMdIntersectionGraph::~KvMdIntersectionGraph() = default;

// --- Creation.

void KvMdIntersectionGraph::requireCurrentPair() const {
  if (!currentTopologies_[0] || !currentTopologies_[1])
    throw KvError(eInvalidInput, "Intersection graph: no current topology pair");
}

void KvMdIntersectionGraph::stampWithCurrentPair(KvMdIntersectionElement* element) const {
  element->topo1 = currentTopologies_[0];
  element->topo2 = currentTopologies_[1];
  element->elemType[1] = kvmdTopologyTypeLetter(element->topo1->type());
  element->elemType[2] = kvmdTopologyTypeLetter(element->topo2->type());
}

KvMdIntersectionPoint* KvMdIntersectionGraph::createPoint() {
  requireCurrentPair();
  KvMdIntersectionPoint* p = store(storedPoints_);
  p->elemType[0] = 'p';
  stampWithCurrentPair(p);
  return p;
}

KvMdIntersectionCurve* KvMdIntersectionGraph::createCurve() {
  requireCurrentPair();
  KvMdIntersectionCurve* c = store(storedCurves_);
  c->elemType[0] = 'c';
  stampWithCurrentPair(c);
  return c;
}

KvMdIntersectionSurface* KvMdIntersectionGraph::createSurface() {
  requireCurrentPair();
  KvMdIntersectionSurface* s = store(storedSurfaces_);
  s->elemType[0] = 's';
  stampWithCurrentPair(s);
  return s;
}

// --- Building.

void KvMdIntersectionGraph::setPointPosition(KvGeGraphElement* point, const KvGePoint3d& position) {
  pointOf(point)->position = position;
}

void KvMdIntersectionGraph::addPointParam(KvGeGraphElement* point, int32_t side,
                                          const double* params) {
  checkSide(side);
  KvMdIntersectionPoint* p = pointOf(point);
  KvMdPointParamRep record;
  record.base = currentTopologies_[side];
  const char letter = p->typeLetterOf(side);
  const int32_t words = letter == 'V' ? 0 : letter == 'E' ? 1 : 2;
  if (words > 0 && !params)
    throw KvError(eInvalidInput, "Intersection graph: point parameters missing");
  for (int32_t i = 0; i < words; ++i)
    record.params[i] = params[i];
  p->params(side).append(record);
}

void KvMdIntersectionGraph::addIncidentCurve(KvGeGraphElement* point, KvGeGraphElement* curve) {
  pointOf(point)->incident.append(curveOf(curve));
}

void KvMdIntersectionGraph::setCurveGeometry(KvGeGraphElement* curve,
                                             std::shared_ptr<const KvGeCurve3d> geometry,
                                             const double range[2], bool reversed) {
  KvMdIntersectionCurve* c = curveOf(curve);
  const KvGeCurve3d* stored = geometry.get();
  bool isEdgeCurve = false;
  for (int32_t side = 0; side < 2 && geometry && !isEdgeCurve; ++side) {
    const KvMdTopology* g = c->generatorOf(side);
    if (c->typeLetterOf(side) != 'E' || !g || g->type() != kMdEdge) continue;
    const KvGeCurve3d* edgeCurve = static_cast<const KvMdEdge*>(g)->curve3d;
    if (!edgeCurve) continue;
    if (geometry.get() == edgeCurve) {
      isEdgeCurve = true;
    } else if (geometry->kind() == KvGeEdgeCurve::kKind) {
      const KvGeEdgeCurveData* record = static_cast<const KvGeEdgeCurve&>(*geometry).data();
      if (record && record->curve3d == edgeCurve) {
        // The element names the edge's curve itself, not the curve that refers to it.
        stored = edgeCurve;
        isEdgeCurve = true;
      }
    }
  }
  if (geometry && !isEdgeCurve) keepCurve(std::move(geometry));
  c->curve3d = stored;
  c->range[0] = range[0];
  c->range[1] = range[1];
  c->reversed = reversed;
}

void KvMdIntersectionGraph::addCurveParam(KvGeGraphElement* curve, int32_t side,
                                          std::shared_ptr<const KvGeCurve2d> curve2d,
                                          const double range[2], bool reversed) {
  checkSide(side);
  KvMdIntersectionCurve* c = curveOf(curve);
  KvMdCurveParamRep record;
  record.base = currentTopologies_[side];
  record.curve2d = curve2d ? keepCurve(std::move(curve2d)) : nullptr;
  record.range[0] = range[0];
  record.range[1] = range[1];
  record.reversed = reversed;
  c->params(side).append(record);
}

void KvMdIntersectionGraph::setCurveEndpoint(KvGeGraphElement* curve, int32_t index,
                                             KvGeGraphElement* point) {
  checkSide(index);
  curveOf(curve)->endpoints[index] = point ? pointOf(point) : nullptr;
}

void KvMdIntersectionGraph::addBoundaryElement(KvGeGraphElement* surface, KvGeGraphElement* other) {
  surfaceOf(surface)->boundary.append(graphElement(other));
}

void KvMdIntersectionGraph::setElementTolerance(KvGeGraphElement* element, double tolerance) {
  graphElement(element)->tolerance = tolerance;
}

int32_t KvMdIntersectionGraph::elementDimension(const KvGeGraphElement* element) {
  const char k = graphElement(element)->kind();
  return k == 'p' ? 0 : k == 'c' ? 1 : 2;
}

int32_t KvMdIntersectionGraph::generatorDimension(const KvGeGraphElement* element, int32_t side) {
  checkSide(side);
  switch (graphElement(element)->typeLetterOf(side)) {
    case 'F':
      return 2;
    case 'E':
      return 1;
    case 'V':
      return 0;
    default:
      return -1;
  }
}

double KvMdIntersectionGraph::pointTolerance(const KvGeGraphElement* point) const {
  const KvMdIntersectionPoint* p = pointOf(point);
  double result = p->tolerance;
  for (int32_t side = 0; side < 2; ++side) {
    const KvMdTopology* face = currentTopologies_[side];
    if (!face || face->type() != kMdFace) continue;
    for (const KvMdPointCoedgeRep& record : p->coedges(side))
      if (record.coedge && record.coedge->owningFace() == face && record.tolerance >= result)
        result = record.tolerance;
  }
  return result;
}

KvGePoint3d KvMdIntersectionGraph::pointPosition(const KvGeGraphElement* point) const {
  return pointOf(point)->position;
}

const KvMdPointParamRep* KvMdIntersectionGraph::pointParams(const KvGeGraphElement* point,
                                                            int32_t side, int32_t& count) const {
  checkSide(side);
  const KvArray<KvMdPointParamRep>& records = pointOf(point)->params(side);
  count = 0;
  if (!currentTopologies_[side]) {
    count = records.length();
    return count ? records.data() : nullptr;
  }
  int32_t first = 0, last = 0;
  if (!runOf(records, currentTopologies_[side], first, last)) return nullptr;
  count = last - first + 1;
  return records.data() + first;
}

KvGePoint2d KvMdIntersectionGraph::pointParamValues(const KvMdPointParamRep* records,
                                                    int32_t index) {
  return KvGePoint2d(records[index].params[0], records[index].params[1]);
}

const KvGeCurve3d* KvMdIntersectionGraph::curveGeometry(const KvGeGraphElement* curve,
                                                        double range[2], bool& reversed) const {
  const KvMdIntersectionCurve* c = curveOf(curve);
  range[0] = c->range[0];
  range[1] = c->range[1];
  reversed = c->reversed;
  return c->curve3d;
}

const KvMdCurveParamRep* KvMdIntersectionGraph::curveParams(const KvGeGraphElement* curve,
                                                            int32_t side, int32_t& count) const {
  checkSide(side);
  const KvArray<KvMdCurveParamRep>& records = curveOf(curve)->params(side);
  count = 0;
  if (!currentTopologies_[side]) {
    count = records.length();
    return count ? records.data() : nullptr;
  }
  int32_t first = 0, last = 0;
  if (!runOf(records, currentTopologies_[side], first, last)) return nullptr;
  count = last - first + 1;
  return records.data() + first;
}

const KvGeCurve2d* KvMdIntersectionGraph::curveParamValues(const KvMdCurveParamRep* records,
                                                           int32_t index, double range[2],
                                                           bool& reversed,
                                                           KvGeVector2d& displacement) {
  const KvMdCurveParamRep& r = records[index];
  range[0] = r.range[0];
  range[1] = r.range[1];
  reversed = r.reversed;
  displacement = displacementVector(r);
  return r.curve2d;
}

KvGeGraphElement* KvMdIntersectionGraph::curveEndpoint(const KvGeGraphElement* curve,
                                                       int32_t index) const {
  checkSide(index);
  return curveOf(curve)->endpoints[index];
}

void KvMdIntersectionGraph::curveFaceSides(const KvGeGraphElement* curve, int32_t side,
                                           bool flags[2]) const {
  checkSide(side);
  const KvMdIntersectionCurve* c = curveOf(curve);
  flags[0] = flags[1] = false;
  if (c->typeLetterOf(side) == 'F') {
    flags[0] = flags[1] = true;
    return;
  }
  KvMdTopology* f = currentTopologies_[side];
  if (!f || f->type() != kMdFace) return;
  int32_t first = 0, last = 0;
  const int32_t count = runOf(c->params(side), f, first, last) ? last - first + 1 : 0;
  if (count == 2) {
    flags[0] = flags[1] = true;
    return;
  }
  if (count != 1) return;
  const KvMdTopology* g = c->generatorOf(side);
  if (!g || g->type() != kMdEdge) return;
  const auto* edge = static_cast<const KvMdEdge*>(g);
  bool r = edge->reversed;
  if (runOf(c->params(side), g, first, last)) r = r != c->params(side)[first].reversed;
  int32_t j = -1;
  for (const KvMdCopair& pair : edge->copairs)
    for (int32_t member = 0; member < 2; ++member)
      if (pair[member] && pair[member]->owningFace() == f) j = member;
  // An edge without a coedge on the face tells neither side.
  if (j < 0) return;
  const int32_t k = j ^ int32_t(r) ^ int32_t(static_cast<KvMdFace*>(f)->isUvOrientationReversed());
  flags[k] = true;
  flags[1 - k] = false;
}

bool KvMdIntersectionGraph::isOnCurrentFace(int32_t side, const KvGeGraphElement* element) const {
  if ((side != 0 && side != 1) || !element) return false;
  const KvMdTopology* q = currentTopologies_[side];
  const KvMdTopology* g = graphElement(element)->generatorOf(side);
  return q && g && q->type() == kMdFace && g->type() == kMdFace && q == g;
}

bool KvMdIntersectionGraph::isAdjacentToCurrent(int32_t side,
                                                const KvGeGraphElement* element) const {
  if ((side != 0 && side != 1) || !element) return false;
  const KvMdTopology* q = currentTopologies_[side];
  const KvMdTopology* r = graphElement(element)->generatorOf(side);
  if (!q || !r) return false;
  const int32_t cq = adjacencyClass(q);
  const int32_t cr = adjacencyClass(r);
  if (cq == 0 && cr == 0) {
    const KvMdVertex* vq = asVertex(q);
    const KvMdVertex* vr = asVertex(r);
    if (!vq || !vr) return false;
    for (const KvMdEdge* e : vq->incidentEdges)
      if (edgeTouchesVertex(e, vr)) return true;
    return false;
  }
  if (cq + cr == 1) {  // a vertex and an edge, either way round
    const KvMdVertex* v = asVertex(cq == 0 ? q : r);
    return v && vertexHasEdge(v, cq == 0 ? r : q);
  }
  if ((cq == 0 && cr == 2) || (cq == 2 && cr == 0)) {
    const KvMdVertex* v = asVertex(cq == 0 ? q : r);
    return v && listHolds(v->collectFaces(), cq == 0 ? r : q);
  }
  if (cq == 1 && cr == 1) {
    const auto* e = static_cast<const KvMdEdge*>(q);
    for (const KvMdVertex* v : {e->start, e->end})
      if (v && vertexHasEdge(v, r)) return true;
    return false;
  }
  if (cq + cr == 3) {  // an edge and a face, either way round
    const auto* e = static_cast<const KvMdEdge*>(cq == 1 ? q : r);
    return listHolds(e->collectFaces(), cq == 1 ? r : q);
  }
  return listHolds(static_cast<const KvMdFace*>(q)->adjacentFaces(), r);
}

// --- The kernel's forms.

void KvMdIntersectionGraph::addPointParameter(KvGeGraphElement* point, int32_t side,
                                              const KvGePoint2d& parameter) {
  const double params[2] = {parameter.x, parameter.y};
  addPointParam(point, side, params);
}

void KvMdIntersectionGraph::registerCurveAtPoint(KvGeGraphElement* point, KvGeGraphElement* curve) {
  addIncidentCurve(point, curve);
}

void KvMdIntersectionGraph::setCurve3d(KvGeGraphElement* curve,
                                       std::shared_ptr<const KvGeCurve3d> geometry,
                                       const KvGeRange& interval, bool reversed) {
  const double range[2] = {interval.lowerBound, interval.upperBound};
  setCurveGeometry(curve, std::move(geometry), range, reversed);
}

// The pair intersector sets one parameter curve per side of a new element: appended, it is the
// first (and only) one on the current topology of that side.
void KvMdIntersectionGraph::setParamCurve(KvGeGraphElement* curve, int32_t side,
                                          std::shared_ptr<const KvGeCurve2d> geometry,
                                          const KvGeRange& interval, bool reversed) {
  const double range[2] = {interval.lowerBound, interval.upperBound};
  addCurveParam(curve, side, std::move(geometry), range, reversed);
}

void KvMdIntersectionGraph::setCurveEnd(KvGeGraphElement* curve, int32_t end,
                                        KvGeGraphElement* point) {
  setCurveEndpoint(curve, end, point);
}

void KvMdIntersectionGraph::addCurveToSurface(KvGeGraphElement* surface, KvGeGraphElement* curve) {
  addBoundaryElement(surface, curve);
}

void KvMdIntersectionGraph::setPointTolerance(KvGeGraphElement* point, double tolerance) {
  setElementTolerance(pointOf(point), tolerance);
}

int32_t KvMdIntersectionGraph::kind(const KvGeGraphElement* element) const {
  const int32_t d = elementDimension(element);
  return d == 0 ? kPoint : d == 1 ? kCurve : kSurface;
}

int32_t KvMdIntersectionGraph::pointParameterCount(const KvGeGraphElement* point,
                                                   int32_t side) const {
  int32_t count = 0;
  pointParams(point, side, count);
  return count;
}

KvGePoint2d KvMdIntersectionGraph::pointParameter(const KvGeGraphElement* point, int32_t side,
                                                  int32_t index) const {
  int32_t count = 0;
  const KvMdPointParamRep* records = pointParams(point, side, count);
  if (uint32_t(index) >= uint32_t(count)) throw KvError_InvalidIndex();
  return pointParamValues(records, index);
}

const KvGeCurve3d* KvMdIntersectionGraph::curve3d(const KvGeGraphElement* curve,
                                                  KvGeRange& interval, bool& reversed) const {
  double range[2];
  const KvGeCurve3d* geometry = curveGeometry(curve, range, reversed);
  interval = KvGeRange{range[0], range[1]};
  return geometry;
}

int32_t KvMdIntersectionGraph::coedgeCount(const KvGeGraphElement* curve, int32_t side) const {
  int32_t count = 0;
  curveParams(curve, side, count);
  return count;
}

const KvGeCurve2d* KvMdIntersectionGraph::coedge(const KvGeGraphElement* curve, int32_t side,
                                                 int32_t index, KvGeRange& range, bool& reversed,
                                                 KvGeVector2d& shift) const {
  int32_t count = 0;
  const KvMdCurveParamRep* records = curveParams(curve, side, count);
  if (uint32_t(index) >= uint32_t(count)) throw KvError_InvalidIndex();
  double bounds[2];
  const KvGeCurve2d* geometry = curveParamValues(records, index, bounds, reversed, shift);
  range = KvGeRange{bounds[0], bounds[1]};
  return geometry;
}

KvGeGraphElement* KvMdIntersectionGraph::curveEnd(const KvGeGraphElement* curve,
                                                  int32_t end) const {
  return curveEndpoint(curve, end);
}

void KvMdIntersectionGraph::materialSides(const KvGeGraphElement* curve, int32_t side,
                                          uint8_t flags[2]) const {
  bool sides[2];
  curveFaceSides(curve, side, sides);
  flags[0] = sides[0];
  flags[1] = sides[1];
}

// --- Queries.

KvString KvMdIntersectionGraph::elementName(const KvMdIntersectionElement* element) const {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", graphElement(element)->elemType, element->elemId);
  return KvString(text, kvCodePageUtf8);
}

KvMdTopology* KvMdIntersectionGraph::generator(const KvMdIntersectionElement* element,
                                               int32_t side) const {
  checkSide(side);
  return graphElement(element)->generatorOf(side);
}

void KvMdIntersectionGraph::incidentElements(const KvMdIntersectionElement* element,
                                             KvArray<KvMdIntersectionElement*>& list) const {
  list.clear();
  switch (graphElement(element)->kind()) {
    case 'p':
      list = static_cast<const KvMdIntersectionPoint*>(element)->incident;
      return;
    case 'c': {
      const auto* c = static_cast<const KvMdIntersectionCurve*>(element);
      list.append(c->endpoints[0]);
      list.append(c->endpoints[1]);
      return;
    }
    default:
      list = static_cast<const KvMdIntersectionSurface*>(element)->boundary;
  }
}

namespace {

const KvMdIntersectionPoint* positionPointOf(const KvMdIntersectionElement* element) {
  if (!element || element->kind() != 'p')
    throw KvError(eInvalidInput, "getPointPosition: element is not point");
  return static_cast<const KvMdIntersectionPoint*>(element);
}

// Side 0's records on the topology (any, when null), or side 1's when side 0 has none.
template <class Take>
void recordsOn(const KvMdIntersectionPoint* p, const KvMdTopology* topology, Take take) {
  for (int32_t side = 0; side < 2; ++side) {
    bool any = false;
    for (const KvMdPointParamRep& record : p->params(side)) {
      if (topology && record.base != topology) continue;
      any = true;
      if (!take(record)) return;
    }
    if (any) return;
  }
}

}  // namespace

KvGePoint3d KvMdIntersectionGraph::getPointPosition(const KvMdIntersectionElement* element) const {
  return positionPointOf(element)->position;
}

bool KvMdIntersectionGraph::getPointPosition(const KvMdIntersectionElement* element,
                                             const KvMdTopology* topology, double& param) const {
  param = 1e100;
  bool found = false;
  recordsOn(positionPointOf(element), topology, [&](const KvMdPointParamRep& record) {
    param = record.params[0];
    found = true;
    return false;
  });
  return found;
}

void KvMdIntersectionGraph::getPointPosition(const KvMdIntersectionElement* element,
                                             const KvMdTopology* topology,
                                             KvArray<double>& params) const {
  const KvMdIntersectionPoint* p = positionPointOf(element);
  params.clear();
  recordsOn(p, topology, [&](const KvMdPointParamRep& record) {
    params.append(record.params[0]);
    return true;
  });
}

void KvMdIntersectionGraph::getPointPosition(const KvMdIntersectionElement* element,
                                             const KvMdTopology* topology,
                                             KvArray<KvGePoint2d>& params) const {
  const KvMdIntersectionPoint* p = positionPointOf(element);
  params.clear();
  recordsOn(p, topology, [&](const KvMdPointParamRep& record) {
    params.append(KvGePoint2d(record.params[0], record.params[1]));
    return true;
  });
}

const KvGeCurve3d* KvMdIntersectionGraph::getCurveGeometry(const KvMdIntersectionElement* element,
                                                           KvGeParamInterval& interval) const {
  if (!element || element->kind() != 'c')
    throw KvError(eInvalidInput, "getCurveGeometry: element is not curve");
  const auto* c = static_cast<const KvMdIntersectionCurve*>(element);
  interval = kvgeIntervalFromBounds(c->range);
  return c->curve3d;
}

void KvMdIntersectionGraph::requireUsable() const {
  if (unusable_) throw KvError(eInvalidInput, "Intersection graph is unusable: its build failed");
}

KvArray<KvMdIntersectionElement*> KvMdIntersectionGraph::points() const {
  requireUsable();
  return livePoints_;
}

KvArray<KvMdIntersectionElement*> KvMdIntersectionGraph::curves() const {
  requireUsable();
  return liveCurves_;
}

int32_t KvMdIntersectionGraph::pointElementCount() const {
  requireUsable();
  return livePoints_.length();
}

int32_t KvMdIntersectionGraph::curveElementCount() const {
  requireUsable();
  return liveCurves_.length();
}

int32_t KvMdIntersectionGraph::surfaceElementCount() const {
  requireUsable();
  return liveSurfaces_.length();
}

KvMdIntersectionPoint* KvMdIntersectionGraph::pointElement(int32_t i) const {
  requireUsable();
  return static_cast<KvMdIntersectionPoint*>(livePoints_.checkedAt(i));
}

KvMdIntersectionCurve* KvMdIntersectionGraph::curveElement(int32_t i) const {
  requireUsable();
  return static_cast<KvMdIntersectionCurve*>(liveCurves_.checkedAt(i));
}

KvMdIntersectionSurface* KvMdIntersectionGraph::surfaceElement(int32_t i) const {
  requireUsable();
  return static_cast<KvMdIntersectionSurface*>(liveSurfaces_.checkedAt(i));
}

KvArray<KvMdIntersectionElement*> KvMdIntersectionGraph::allElements() const {
  requireUsable();
  KvArray<KvMdIntersectionElement*> all;
  all.reserve(livePoints_.length() + liveCurves_.length() + liveSurfaces_.length());
  all.appendArray(livePoints_);
  all.appendArray(liveCurves_);
  all.appendArray(liveSurfaces_);
  return all;
}

void KvMdIntersectionGraph::rebuildLiveLists() {
  const auto refill = [](KvArray<KvMdIntersectionElement*>& live, const auto& storage) {
    live.clear();
    for (const auto& element : storage)
      if (!element->isRemoved()) live.append(element.get());
  };
  refill(livePoints_, storedPoints_);
  refill(liveCurves_, storedCurves_);
  refill(liveSurfaces_, storedSurfaces_);
}

void KvMdIntersectionGraph::detachElement(KvMdIntersectionElement* element,
                                          KvMdIntersectionElement* successor) {
  graphElement(element);
  if (element->kind() == 'c') {
    for (KvMdIntersectionPoint* end : static_cast<KvMdIntersectionCurve*>(element)->endpoints)
      if (end) end->incident.remove(element);
  }
  for (KvMdIntersectionPairMap::Entry& entry : intersectionsOf_.editableEntries()) {
    KvArray<KvMdIntersectionElement*>& list = entry.elements;
    if (!successor) {
      list.remove(element);
      continue;
    }
    for (int32_t i = 0; i < list.length(); ++i)
      if (list[i] == element) list.writableAt(i) = successor;
  }
}

namespace {

template <class Element>
Element* storedAt(const std::vector<std::unique_ptr<Element>>& storage, int32_t i) {
  if (uint32_t(i) >= storage.size()) throw KvError_InvalidIndex();
  return storage[size_t(i)].get();
}

}  // namespace

KvMdIntersectionPoint* KvMdIntersectionGraph::storedPoint(int32_t i) const {
  return storedAt(storedPoints_, i);
}

KvMdIntersectionCurve* KvMdIntersectionGraph::storedCurve(int32_t i) const {
  return storedAt(storedCurves_, i);
}

KvMdIntersectionSurface* KvMdIntersectionGraph::storedSurface(int32_t i) const {
  return storedAt(storedSurfaces_, i);
}

const KvGeCurve3d* KvMdIntersectionGraph::ownedCurve3d(int32_t i) const {
  if (uint32_t(i) >= ownedCurves3d_.size()) throw KvError_InvalidIndex();
  return ownedCurves3d_[size_t(i)].get();
}

const KvGeCurve2d* KvMdIntersectionGraph::ownedCurve2d(int32_t i) const {
  if (uint32_t(i) >= ownedCurves2d_.size()) throw KvError_InvalidIndex();
  return ownedCurves2d_[size_t(i)].get();
}

KvMdIntersectionElement* KvMdIntersectionGraph::appendStoredElement(char kind) {
  KvMdIntersectionElement* element = nullptr;
  switch (kind) {
    case 'p':
      element = store(storedPoints_);
      break;
    case 'c':
      element = store(storedCurves_);
      break;
    case 's':
      element = store(storedSurfaces_);
      break;
    default:
      throw KvError(eInvalidInput, "Intersection graph: no element kind '%c'", kind);
  }
  element->elemType[0] = kind;
  return element;
}

void KvMdIntersectionGraph::appendStoredGap(char kind) {
  removeElement(appendStoredElement(kind));
}

void KvMdIntersectionGraph::appendLiveElement(KvMdIntersectionElement* element) {
  switch (graphElement(element)->kind()) {
    case 'p':
      livePoints_.append(element);
      return;
    case 'c':
      liveCurves_.append(element);
      return;
    default:
      liveSurfaces_.append(element);
  }
}

const KvGeCurve3d* KvMdIntersectionGraph::keepCurve(std::shared_ptr<const KvGeCurve3d> curve) {
  const KvGeCurve3d* raw = curve.get();
  if (raw && owned3d_.insert(raw).second) ownedCurves3d_.push_back(std::move(curve));
  return raw;
}

const KvGeCurve2d* KvMdIntersectionGraph::keepCurve(std::shared_ptr<const KvGeCurve2d> curve) {
  const KvGeCurve2d* raw = curve.get();
  if (raw && owned2d_.insert(raw).second) ownedCurves2d_.push_back(std::move(curve));
  return raw;
}

bool KvMdIntersectionGraph::isEmpty() const {
  return storedPoints_.empty() && storedCurves_.empty() && storedSurfaces_.empty() &&
         ownedCurves3d_.empty() && ownedCurves2d_.empty() && intersectionsOf_.isEmpty();
}

// --- Pairs.

KvArray<KvMdTopologyPair> KvMdIntersectionGraph::intersectionPairs() const {
  KvArray<KvMdTopologyPair> pairs;
  const std::vector<KvMdIntersectionPairMap::Entry>& entries = intersectionsOf_.entries();
  pairs.reserve(int32_t(entries.size()));
  for (const KvMdIntersectionPairMap::Entry& entry : entries)
    pairs.append(KvMdTopologyPair{entry.first, entry.second});
  return pairs;
}

KvArray<KvMdIntersectionElement*> KvMdIntersectionGraph::intersectionsFor(const KvMdTopology* a,
                                                                          const KvMdTopology* b,
                                                                          bool swapped) const {
  const KvArray<KvMdIntersectionElement*>* list =
      swapped ? intersectionsOf_.find(b, a) : intersectionsOf_.find(a, b);
  return list ? *list : KvArray<KvMdIntersectionElement*>();
}

KvMdIntersectionElement* const* KvMdIntersectionGraph::findIntersections(const KvMdTopology* a,
                                                                         const KvMdTopology* b,
                                                                         bool swapped,
                                                                         int32_t& count) const {
  const KvArray<KvMdIntersectionElement*>* list =
      swapped ? intersectionsOf_.find(b, a) : intersectionsOf_.find(a, b);
  count = list ? list->length() : 0;
  return count ? list->data() : nullptr;
}

void KvMdIntersectionGraph::addIntersection(KvMdIntersectionElement* element) {
  graphElement(element);
  intersectionsOf_.insert(element->topo1, element->topo2).append(element);
}

void KvMdIntersectionGraph::addIntersectionFor(KvMdIntersectionElement* element, KvMdTopology* a,
                                               KvMdTopology* b, bool swapped) {
  graphElement(element);
  KvArray<KvMdIntersectionElement*>& list =
      swapped ? intersectionsOf_.insert(b, a) : intersectionsOf_.insert(a, b);
  if (!list.contains(element)) list.append(element);
}

void KvMdIntersectionGraph::setCurrentTopologies(KvMdTopology* a, KvMdTopology* b, bool swapped) {
  currentTopologies_[0] = swapped ? b : a;
  currentTopologies_[1] = swapped ? a : b;
}

KvMdTopology* KvMdIntersectionGraph::currentTopology(int32_t side) const {
  checkSide(side);
  return currentTopologies_[side];
}

void KvMdIntersectionGraph::clear() {
  unusable_ = false;
  livePoints_.clear();
  liveCurves_.clear();
  liveSurfaces_.clear();
  storedPoints_.clear();
  storedCurves_.clear();
  storedSurfaces_.clear();
  ownedCurves3d_.clear();
  ownedCurves2d_.clear();
  owned3d_.clear();
  owned2d_.clear();
  intersectionsOf_.clear();
}

// --- Element edits.

void KvMdIntersectionGraph::swapSides(KvMdIntersectionElement* element) {
  graphElement(element);
  std::swap(element->topo1, element->topo2);
  std::swap(element->elemType[1], element->elemType[2]);
  if (element->kind() == 'p') {
    auto* p = static_cast<KvMdIntersectionPoint*>(element);
    std::swap(p->param1, p->param2);
  } else if (element->kind() == 'c') {
    auto* c = static_cast<KvMdIntersectionCurve*>(element);
    std::swap(c->param1, c->param2);
  }
}

bool KvMdIntersectionGraph::repReversedOnGenerator(const KvMdIntersectionCurve* curve,
                                                   int32_t side) {
  checkSide(side);
  const KvMdTopology* g = curveOf(curve)->generatorOf(side);
  bool reversed = false;
  if (g && g->type() == kMdEdge) reversed = static_cast<const KvMdEdge*>(g)->reversed;
  if (g && g->type() == kMdFace) reversed = static_cast<const KvMdFace*>(g)->reversed;
  int32_t first = 0, last = 0;
  if (runOf(curve->params(side), g, first, last))
    reversed = reversed != curve->params(side)[first].reversed;
  return reversed;
}

void KvMdIntersectionGraph::insertPointParam(KvMdIntersectionPoint* point, int32_t side,
                                             const KvMdPointParamRep& record) {
  checkSide(side);
  insertOrdered(pointOf(point)->params(side), record);
}

void KvMdIntersectionGraph::insertCurveParam(KvMdIntersectionCurve* curve, int32_t side,
                                             const KvMdCurveParamRep& record) {
  checkSide(side);
  insertOrdered(curveOf(curve)->params(side), record);
}

bool KvMdIntersectionGraph::topologyRun(const KvArray<KvMdPointParamRep>& records,
                                        const KvMdTopology* topology, int32_t& first,
                                        int32_t& last) {
  return runOf(records, topology, first, last);
}

bool KvMdIntersectionGraph::topologyRun(const KvArray<KvMdCurveParamRep>& records,
                                        const KvMdTopology* topology, int32_t& first,
                                        int32_t& last) {
  return runOf(records, topology, first, last);
}

KvGeVector2d KvMdIntersectionGraph::displacementVector(const KvMdCurveParamRep& record) {
  if (!record.base || record.base->type() != kMdFace) return KvGeVector2d(0.0, 0.0);
  if (record.displacement[0] == 0 && record.displacement[1] == 0) return KvGeVector2d(0.0, 0.0);
  const KvGeSurface* surface = static_cast<const KvMdFace*>(record.base)->surface;
  if (!surface) return KvGeVector2d(0.0, 0.0);
  KvGeParamInterval u, v;
  surface->getEnvelope(u, v);
  const auto lengthOf = [](const KvGeParamInterval& range) {
    return range.isBounded() ? range.upperBound - range.lowerBound : -1.0;
  };
  return KvGeVector2d(record.displacement[0] * lengthOf(u), record.displacement[1] * lengthOf(v));
}
