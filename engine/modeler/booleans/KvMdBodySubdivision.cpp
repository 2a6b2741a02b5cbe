// Subdivision of one input of a boolean along the intersection graph: graph points become
// vertices, graph curves edges, and the edges and faces they cross are split into pieces.

#include <algorithm>
#include <limits>
#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvMdAttrib.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCoedgeProcessor.h"
#include "KvMdFaceSplitter.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvTimelineTracer.h"

namespace {

constexpr int32_t kIncorrectIntersections = 11;

const void* graphKey(const KvMdIntersectionElement* element) { return element; }

bool liveElement(const KvMdIntersectionElement* element) {
  return element && !element->isRemoved();
}

// The first of the point's parameter records that lies on the edge.
const KvMdPointParamRep* pointRecordOn(const KvMdIntersectionPoint& point, int32_t side,
                                       const KvMdTopology* base) {
  for (const KvMdPointParamRep& record : point.params(side))
    if (record.base == base) return &record;
  return nullptr;
}

const KvMdCurveParamRep* curveRecordOn(const KvMdIntersectionCurve& curve, int32_t side,
                                       const KvMdTopology* base) {
  for (const KvMdCurveParamRep& record : curve.params(side))
    if (record.base == base) return &record;
  return nullptr;
}

template <class T>
T* generatorAs(const KvMdIntersectionElement* element, int32_t side, int32_t type) {
  KvMdTopology* topology = element->generatorOf(side);
  if (!topology || topology->type() != type)
    throw KvError(eGeneralModelingFailure, "Graph element without its incident topology");
  return static_cast<T*>(topology);
}

}  // namespace

int32_t KvMdBooleanBodyModifier::subdivide(KvMdIntersectionGraph* graph, const KvGeTolerance& tol) {
  TimelineScope scope("subdivide");
  if (!graph) throw KvError(eNullPtr, "no intersection graph");
  if (!m_body) throw KvError(eNullPtr, "no body to subdivide");
  const int32_t side = splitSide();

  const int32_t points = graph->pointElementCount();
  const int32_t curves = graph->curveElementCount();
  const int32_t surfaces = graph->surfaceElementCount();
  for (int32_t i = 0; i < points; ++i) {
    KvMdIntersectionPoint* point = graph->pointElement(i);
    if (liveElement(point) && point->typeLetterOf(side) == 'V')
      m_pointVertices.insert(graphKey(point)) = generatorAs<KvMdVertex>(point, side, kMdVertex);
  }
  for (int32_t i = 0; i < points; ++i) {
    KvMdIntersectionPoint* point = graph->pointElement(i);
    if (liveElement(point) && point->typeLetterOf(side) == 'E') addPointOnEdge(point, graph);
  }
  for (int32_t i = 0; i < curves; ++i) {
    KvMdIntersectionCurve* curve = graph->curveElement(i);
    if (liveElement(curve) && curve->typeLetterOf(side) == 'E') addCurveOnEdge(curve, graph);
  }
  splitMarkedEdges(tol);
  for (int32_t i = 0; i < points; ++i) {
    KvMdIntersectionPoint* point = graph->pointElement(i);
    if (!liveElement(point) || point->typeLetterOf(side) != 'F') continue;
    // A point that no curve uses stays a point inside the face: nothing to build at it.
    m_pointVertices.insert(graphKey(point)) =
        point->incident.isEmpty() ? nullptr : m_factory.createVertex(point->position);
  }
  for (int32_t i = 0; i < curves; ++i) {
    KvMdIntersectionCurve* curve = graph->curveElement(i);
    if (liveElement(curve) && curve->typeLetterOf(side) == 'F') insertFaceCurve(curve, graph, tol);
  }
  for (int32_t i = 0; i < surfaces; ++i) {
    KvMdIntersectionSurface* surface = graph->surfaceElement(i);
    if (liveElement(surface) && surface->typeLetterOf(side) == 'F')
      m_surfaceFaces[surface] = generatorAs<KvMdFace>(surface, side, kMdFace);
  }
  splitLoop(tol);

  // The pieces' intervals are fitted into their curves' intervals; what the step reports does
  // not decide the subdivision.
  KvMdBodyProcessorSettings fitting;
  fitting.setTolerance(tol);
  fitting.addOption(KvMdBodyProcessorSettings::fixEdgeDomains);
  KvMdBodyProcessor(m_body, fitting).run();

  const int32_t result = m_body->bodyType() == 1 ? checkSubdivision() : 0;

  KvArray<KvMdTopology*> split;
  collectOriginals(split, true, 0);
  KvArray<KvMdTopology*> pieces;
  for (KvMdTopology* original : split) {
    piecesOf(pieces, original);
    if (pieces.isEmpty() || !pieces[0]) continue;
    KvMdTopology* first = pieces[0];
    original->attribs.copyTransferable(first->attribs);
    for (int32_t i = 1; i < pieces.length(); ++i)
      if (pieces[i]) first->attribs.applySplitBehaviour(pieces[i]->attribs);
  }
  return result;
}

void KvMdBooleanBodyModifier::addPointOnEdge(KvMdIntersectionPoint* point, KvMdIntersectionGraph*) {
  const int32_t side = splitSide();
  KvMdEdge* edge = generatorAs<KvMdEdge>(point, side, kMdEdge);
  const KvMdPointParamRep* record = pointRecordOn(*point, side, edge);
  if (!record) throw KvError(eGeneralModelingFailure, "Point without a parameter on its edge");
  KvMdVertex* vertex = m_factory.createVertex(point->position);
  m_pointVertices.insert(graphKey(point)) = vertex;
  if (!m_edgeSplits.contains(edge)) m_edgesToSplit.pushBack(edge);
  KvMdCoedgeProcessor::addSplitPoint(edge, record->params[0], vertex, m_edgeSplits[edge].points,
                                     point);
}

void KvMdBooleanBodyModifier::addCurveOnEdge(KvMdIntersectionCurve* curve, KvMdIntersectionGraph*) {
  const int32_t side = splitSide();
  KvMdEdge* edge = generatorAs<KvMdEdge>(curve, side, kMdEdge);
  const KvMdCurveParamRep* record = curveRecordOn(*curve, side, edge);
  if (!record) throw KvError(eGeneralModelingFailure, "Curve without parameters on its edge");
  KvMdIntersectionPoint* ends[2] = {curve->endpoints[0], curve->endpoints[1]};
  KvMdVertex* vertices[2] = {nullptr, nullptr};
  for (int32_t k = 0; k < 2; ++k)
    if (ends[k]) vertices[k] = static_cast<KvMdVertex*>(m_pointVertices.lookup(graphKey(ends[k])));
  if (curve->reversed) std::swap(vertices[0], vertices[1]);
  if (!m_edgeSplits.contains(edge)) m_edgesToSplit.pushBack(edge);
  KvMdEdgeSplitList& splits = m_edgeSplits[edge].points;
  KvMdCoedgeProcessor::addSplitPoint(edge, record->range[0], vertices[0], splits, ends[0], curve);
  KvMdCoedgeProcessor::addSplitPoint(edge, record->range[1], vertices[1], splits, ends[1], curve);
  m_curveEdges.insert(graphKey(curve)) = edge;
}

void KvMdBooleanBodyModifier::splitMarkedEdges(const KvGeTolerance& tol) {
  // Ids start at -1 for unnumbered edges: a stable sort keeps equal ids in registration order,
  // so the order of the splits does not depend on the sort's implementation.
  KvMdEdge** first = m_edgesToSplit.beginWritable();
  std::stable_sort(first, m_edgesToSplit.endWritable(),
                   [](const KvMdEdge* a, const KvMdEdge* b) { return a->id < b->id; });
  const KvArray<KvMdEdge*> edges = m_edgesToSplit;
  for (KvMdEdge* edge : edges) {
    KvMdEdgeSplitPoints* splits = m_edgeSplits.find(edge);
    // Only the edge's own ends: a curve lying on it end to end keeps it whole.
    if (!splits || splits->points.length() <= 2) continue;
    KvMdCoedgeProcessor::sortSplitPoints(splits->points);
    KvArray<KvMdIntersectionElement*> curves;
    for (const KvMdEdgeSplitPoint& point : splits->points)
      for (KvMdIntersectionElement* curve : point.curves)
        if (!curves.contains(curve)) curves.pushBack(curve);
    KvMdCoedgeProcessor processor;
    processor.setBody(m_body).setReceiver(this).setSplitElements(&curves).setTolerance(tol);
    processor.splitEdge(edge, splits->points, true);
  }
}

void KvMdBooleanBodyModifier::assignCurvesToPieces(KvArray<KvMdIntersectionElement*>& curves,
                                                   KvMdEdge* edge, const KvArray<KvMdEdge*>& pieces,
                                                   const KvGeTolerance& tol) {
  if (curves.isEmpty() || !edge || !edge->curve3d || pieces.isEmpty()) return;
  KvArray<KvMdIntersectionElement*> onEdge;
  for (KvMdIntersectionElement* element : curves)
    if (element && element->kind() == 'c' &&
        (element->generatorOf(0) == edge || element->generatorOf(1) == edge))
      onEdge.pushBack(element);
  for (KvMdIntersectionElement* element : onEdge) {
    const auto* curve = static_cast<const KvMdIntersectionCurve*>(element);
    if (!curve->curve3d) continue;
    const KvGePoint3d middle = curve->curve3d->evalPoint(0.5 * (curve->range[0] + curve->range[1]));
    KvMdEdge* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (KvMdEdge* piece : pieces) {
      const double t = edge->curve3d->paramOf(middle, piece->domain, tol);
      const double distance = edge->curve3d->evalPoint(t).distanceTo(middle);
      // Strictly smaller: the first piece wins a tie.
      if (distance < best) {
        best = distance;
        nearest = piece;
      }
    }
    if (!nearest) nearest = pieces[0];
    m_curveEdges.insert(graphKey(element)) = nearest;
    curves.remove(element);
  }
}

void KvMdBooleanBodyModifier::insertFaceCurve(KvMdIntersectionCurve* curve, KvMdIntersectionGraph*,
                                              const KvGeTolerance&) {
  const int32_t side = splitSide();
  KvMdFace* face = generatorAs<KvMdFace>(curve, side, kMdFace);
  KvMdVertex* vertices[2] = {nullptr, nullptr};
  for (int32_t k = 0; k < 2; ++k) {
    if (!curve->endpoints[k]) throw KvError(eGeneralModelingFailure, "endPoint");
    vertices[k] = static_cast<KvMdVertex*>(m_pointVertices.lookup(graphKey(curve->endpoints[k])));
    if (!vertices[k]) throw KvError(eGeneralModelingFailure, "endPoint");
  }
  if (!curve->curve3d) throw KvError(eGeneralModelingFailure, "Graph curve without a 3D curve");
  const KvMdCurveParamRep* record = curveRecordOn(*curve, side, face);
  if (!record || !record->curve2d)
    throw KvError(eGeneralModelingFailure, "Graph curve without a curve on its face");

  // The body's storage owns what its edges and coedges point to; the graph keeps its own.
  KvMdEdge* edge = m_factory.createEdge(curve->curve3d->copyCurve().release(), curve->reversed,
                                        KvGeParamInterval(curve->range[0], curve->range[1]),
                                        vertices[0], vertices[1]);
  m_curveEdges.insert(graphKey(curve)) = edge;

  const KvGeParamInterval domain(record->range[0], record->range[1]);
  KvMdCoedge* along = m_factory.createCoedge(edge, 0, record->curve2d->copyCurve().release(),
                                             record->reversed, domain);
  KvMdCoedge* against = m_factory.createCoedge(edge, 1, record->curve2d->copyCurve().release(),
                                               !record->reversed, domain);
  KvArray<KvMdCoedge*>& cuts = m_faceCutCoedges[face];
  for (KvMdCoedge* coedge : {along, against}) {
    m_cutCoedges.pushBack(coedge);
    if (!cuts.contains(coedge)) cuts.pushBack(coedge);
  }
  addTouchedFace(face);
}

void KvMdBooleanBodyModifier::splitLoop(const KvGeTolerance& tol) {
  const KvArray<KvMdFace*> faces = m_facesToSplit;
  for (KvMdFace* face : faces) {
    const KvArray<KvMdCoedge*>* cuts = m_faceCutCoedges.find(face);
    // Faces listed only because one of their edges was split keep their shape.
    if (!cuts) continue;
    KvArray<KvMdEdge*> edges;
    for (const KvMdCoedge* coedge : *cuts)
      if (coedge->edge && !edges.contains(coedge->edge)) edges.pushBack(coedge->edge);

    KvMdFaceSplitter splitter;
    splitter.setFace(face, m_body);
    splitter.setTolerance(tol);
    splitter.setCutEdges(edges);
    splitter.setSeamless(face->seamless && !splitOnly());
    splitter.setName(KvString(m_bodyIndex == 0 ? u"L" : u"R"));
    splitter.run();
    const KvArray<KvMdFace*> pieces = splitter.resultFaces();

    KvMdShell* shell = face->shell;
    const KvArray<KvMdLoop*> oldLoops = face->loops;
    kvmdUnlinkTopology(face, kMdUnlinkOwnUp | kMdUnlinkUpToIt);
    if (shell)
      for (KvMdFace* piece : pieces)
        KvMdTopology::appendChild(piece, shell);
    for (const KvMdLoop* loop : oldLoops)
      for (const KvMdCoedge* coedge : loop->coedges)
        if (coedge && coedge->loop == loop)
          throw KvError(eInvalidInput, "Old loop referenced after split");

    for (KvMdFace* piece : pieces)
      m_faceOrigins[piece] = face;
    m_facePieces[face] = pieces;

    KvArray<KvMdIntersectionElement*> elements;
    for (auto& entry : m_surfaceFaces)
      if (entry.value == face) {
        elements.pushBack(entry.key);
        entry.value = nullptr;
      }
    if (!elements.isEmpty()) m_overlapFaceRecords.pushBack({face, pieces, elements});
  }
}

int32_t KvMdBooleanBodyModifier::checkSubdivision() {
  for (const KvMdPtrHashMap* map : {&m_pointVertices, &m_curveEdges})
    if (map->liveCount() != map->count())
      throw KvError(eDeletedEntry, "intersection map with deleted entries");
  bool sound = true;
  for (const KvMdPtrHashMap::Pair& pair : m_pointVertices.pairs()) {
    const auto* vertex = static_cast<const KvMdVertex*>(pair.value);
    if (vertex && !(vertex->isAttachedToBody() && !vertex->hasNoEdges())) sound = false;
  }
  for (const KvMdPtrHashMap::Pair& pair : m_curveEdges.pairs()) {
    const auto* edge = static_cast<const KvMdEdge*>(pair.value);
    const bool holds = edge && edge->isAttachedToBody() && edge->start && edge->end &&
                       edge->firstCoedge() && !edge->copairs.isEmpty() && edge->copairs[0][0] &&
                       edge->copairs[0][1];
    if (!holds) sound = false;
  }
  return sound ? 0 : kIncorrectIntersections;
}
