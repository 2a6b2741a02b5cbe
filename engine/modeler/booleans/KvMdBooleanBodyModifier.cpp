#include "KvMdBooleanBodyModifier.h"

#include "KvError.h"
#include "KvMdBooleanImpl.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdTopology.h"

namespace {

// Values of the graph maps are stored as the element's own pointer type; reading one back
// through KvMdTopology must go through that type.
KvMdTopology* vertexValue(void* value) { return static_cast<KvMdVertex*>(value); }
KvMdTopology* edgeValue(void* value) { return static_cast<KvMdEdge*>(value); }

const void* graphKey(const KvMdIntersectionElement* element) { return element; }

// The key of the entry whose value is target; the map must be compact, since a removed entry
// stays in the array and would answer for an element no longer mapped.
KvMdIntersectionElement* keyOfValue(const KvMdPtrHashMap& map, const void* target) {
  if (map.liveCount() != map.count())
    throw KvError(eDeletedEntry, "reverse lookup in a map with deleted entries");
  for (const KvMdPtrHashMap::Pair& pair : map.pairs())
    if (pair.value == target)
      return const_cast<KvMdIntersectionElement*>(
          static_cast<const KvMdIntersectionElement*>(pair.key));
  return nullptr;
}

}  // namespace

KvMdBooleanBodyModifier::KvMdBooleanBodyModifier(KvMdBooleanCallbacks* callbacks)
    : m_callbacks(callbacks) {}

KvMdBooleanBodyModifier::~KvMdBooleanBodyModifier() { m_factory.releaseStorage(); }

void KvMdBooleanBodyModifier::setInput(int32_t bodyIndex, KvMdBody* body,
                                       KvMdIntersectionGraph* graph,
                                       KvMdBooleanBodyModifier* partner, KvMdBooleanImpl* boolean) {
  m_bodyIndex = bodyIndex;
  m_body = body;
  m_graph = graph;
  m_partner = partner;
  m_boolean = boolean;
  m_originalFaces.clear();
  m_originalEdges.clear();
  m_originalVertices.clear();
  m_originalSet.clear();
  if (!body) {
    m_factory.releaseStorage();
    return;
  }
  m_factory.attachToBody(body);
  m_originalFaces = body->collectFaces();
  m_originalEdges = body->collectEdges();
  m_originalVertices = body->collectVertices();
  m_originalSet.reserve(m_originalFaces.length() + m_originalEdges.length() +
                        m_originalVertices.length());
  for (KvMdFace* face : m_originalFaces)
    m_originalSet.insert(face);
  for (KvMdEdge* edge : m_originalEdges)
    m_originalSet.insert(edge);
  for (KvMdVertex* vertex : m_originalVertices)
    m_originalSet.insert(vertex);
}

bool KvMdBooleanBodyModifier::splitOnly() const {
  return m_boolean && m_boolean->m_settings.mode == kMdBooleanSplit;
}

// --- KvMdSplitBodyInfo ------------------------------------------------------------------------

KvMdBody* KvMdBooleanBodyModifier::body() const { return m_body; }

KvMdIntersectionGraphInfo* KvMdBooleanBodyModifier::graphInfo() const {
  return m_graph ? static_cast<KvMdIntersectionGraphInfo*>(m_graph) : nullptr;
}

int32_t KvMdBooleanBodyModifier::bodyIndex() const { return m_bodyIndex; }

KvMdTopology* KvMdBooleanBodyModifier::topologyOf(const KvMdIntersectionElement* element) const {
  if (!element) return nullptr;
  switch (element->kind()) {
    case 'p':
      return vertexValue(m_pointVertices.lookup(graphKey(element)));
    case 'c':
      return edgeValue(m_curveEdges.lookup(graphKey(element)));
    default:
      return nullptr;
  }
}

KvMdIntersectionElement* KvMdBooleanBodyModifier::graphElementOf(
    const KvMdTopology* topology) const {
  if (!topology) return nullptr;
  switch (topology->type()) {
    case kMdVertex:
      return keyOfValue(m_pointVertices, static_cast<const KvMdVertex*>(topology));
    case kMdEdge:
      return keyOfValue(m_curveEdges, static_cast<const KvMdEdge*>(topology));
    case kMdFace:
      return m_faceSurfaceElements.valueOr(static_cast<const KvMdFace*>(topology));
    default:
      return nullptr;
  }
}

KvMdTopology* KvMdBooleanBodyModifier::originalOf(const KvMdTopology* topology) const {
  if (!topology) return nullptr;
  const bool original = m_originalSet.contains(topology);
  switch (topology->type()) {
    case kMdVertex:
      return original ? const_cast<KvMdTopology*>(topology) : nullptr;
    case kMdEdge: {
      const auto* edge = static_cast<const KvMdEdge*>(topology);
      if (KvMdEdge* const* origin = m_edgeOrigins.find(edge)) return *origin;
      return original ? const_cast<KvMdTopology*>(topology) : nullptr;
    }
    case kMdFace: {
      const auto* face = static_cast<const KvMdFace*>(topology);
      if (KvMdFace* const* origin = m_faceOrigins.find(face)) return *origin;
      return original ? const_cast<KvMdTopology*>(topology) : nullptr;
    }
    default:
      return nullptr;
  }
}

void KvMdBooleanBodyModifier::piecesOf(KvArray<KvMdTopology*>& pieces,
                                       KvMdTopology* element) const {
  pieces.clear();
  if (element && element->type() == kMdEdge) {
    const KvArray<KvMdEdge*>* found = m_edgePieces.find(static_cast<const KvMdEdge*>(element));
    if (found && !found->isEmpty()) {
      pieces.reserve(found->length());
      for (KvMdEdge* piece : *found)
        pieces.pushBack(piece);
      return;
    }
  } else if (element && element->type() == kMdFace) {
    const KvArray<KvMdFace*>* found = m_facePieces.find(static_cast<const KvMdFace*>(element));
    if (found && !found->isEmpty()) {
      pieces.reserve(found->length());
      for (KvMdFace* piece : *found)
        pieces.pushBack(piece);
      return;
    }
  }
  pieces.pushBack(element);
}

bool KvMdBooleanBodyModifier::isSplitPiece(const KvMdTopology* topology) const {
  const KvMdTopology* original = originalOf(topology);
  return original && original != topology;
}

void KvMdBooleanBodyModifier::collectOriginals(KvArray<KvMdTopology*>& originals, bool onlySplit,
                                               int32_t typeCode) const {
  originals.clear();
  const bool edges = typeCode == kMdEdge || typeCode <= 0;
  const bool faces = typeCode == kMdFace || typeCode <= 0;
  if (onlySplit) {
    if (edges)
      for (const auto& entry : m_edgePieces)
        originals.pushBack(entry.key);
    if (faces)
      for (const auto& entry : m_facePieces)
        originals.pushBack(entry.key);
    return;
  }
  KvMdPtrHashSet seen(m_originalEdges.length() + m_originalFaces.length());
  if (edges)
    for (KvMdEdge* edge : m_originalEdges)
      if (seen.insert(edge)) originals.pushBack(edge);
  if (faces)
    for (KvMdFace* face : m_originalFaces)
      if (seen.insert(face)) originals.pushBack(face);
}

// --- edge splitting ---------------------------------------------------------------------------

int32_t KvMdBooleanBodyModifier::splitSide() const { return m_bodyIndex < 0 ? 0 : m_bodyIndex; }

void KvMdBooleanBodyModifier::recordSplit(KvArray<KvMdIntersectionElement*>& elements,
                                          KvMdEdge* edge, const KvArray<KvMdEdge*>& pieces,
                                          const KvGeTolerance& tol) {
  assignCurvesToPieces(elements, edge, pieces, tol);
}

void KvMdBooleanBodyModifier::recordPiece(KvMdEdge* piece, KvMdEdge* origin) {
  if (piece) m_edgeOrigins[piece] = origin;
}

void KvMdBooleanBodyModifier::recordSplitEdge(KvMdEdge* edge, const KvArray<KvMdEdge*>& pieces) {
  if (edge) m_edgePieces[edge] = pieces;
}

void KvMdBooleanBodyModifier::addTouchedFace(KvMdFace* face) {
  if (face && m_facesToSplitSet.insert(face)) m_facesToSplit.pushBack(face);
}
