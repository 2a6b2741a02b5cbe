#include "KvMdBooleanBodyModifier.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeSurface.h"
#include "KvMdBooleanImpl.h"
#include "KvMdFaceQueries.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"

namespace {

constexpr uint32_t kDetach = 15;

void compactIfNeeded(KvMdPtrHashMap& map) {
  if (map.liveCount() < map.count()) map.compact();
}

bool isKeyOf(const KvMdPtrHashMap& map, const void* key) { return !map.findSlot(key).notFound; }

// The live keys of an insertion-ordered set kept as a map without values.
template <class T>
KvArray<T*> liveKeys(KvMdPtrHashMap& set) {
  compactIfNeeded(set);
  KvArray<T*> result;
  result.reserve(set.count());
  for (const KvMdPtrHashMap::Pair& pair : set.pairs())
    result.pushBack(static_cast<T*>(const_cast<void*>(pair.key)));
  return result;
}

}  // namespace

void KvMdBooleanBodyModifier::markResultElements(const KvArray<KvMdFace*>& faces,
                                                 const KvArray<KvMdEdge*>& edges,
                                                 const KvArray<KvMdVertex*>& vertices,
                                                 KvMdPtrHashMap& copies) {
  for (KvMdBooleanBodyModifier* modifier : {this, m_partner}) {
    if (!modifier) continue;
    for (KvMdFace* face : modifier->m_faces)
      modifier->m_keptFaces[face] = false;
    for (KvMdEdge* edge : modifier->m_edges)
      modifier->m_keptEdges[edge] = false;
    for (KvMdVertex* vertex : modifier->m_vertices)
      modifier->m_keptVertices[vertex] = false;
  }
  for (KvMdFace* face : faces)
    if (!isKeyOf(copies, face)) m_keptFaces[face] = true;
  for (KvMdEdge* edge : edges)
    if (!isKeyOf(copies, edge)) m_keptEdges[edge] = true;
  for (KvMdVertex* vertex : vertices)
    if (!isKeyOf(copies, vertex)) m_keptVertices[vertex] = true;
  m_boolean->reserveTopologyIds(static_cast<uint32_t>(copies.count()));
  compactIfNeeded(copies);
  for (const KvMdPtrHashMap::Pair& pair : copies.pairs()) {
    auto* copy = static_cast<KvMdTopology*>(const_cast<void*>(pair.key));
    auto* source = static_cast<KvMdTopology*>(pair.value);
    m_boolean->inheritTopologyId(copy, source);
    if (!copy) continue;
    switch (copy->type()) {
      case kMdFace:
        m_copiedFaces.pushBack(static_cast<KvMdFace*>(copy));
        break;
      case kMdEdge:
        m_copiedEdges.pushBack(static_cast<KvMdEdge*>(copy));
        break;
      case kMdVertex:
        m_copiedVertices.pushBack(static_cast<KvMdVertex*>(copy));
        break;
      default:
        break;
    }
  }
}

void KvMdBooleanBodyModifier::collectFreeIntersectionTopology(KvArray<KvMdEdge*>& edges,
                                                              KvArray<KvMdVertex*>& vertices) {
  // Insertion-ordered sets: what the two bodies share along the intersection, in graph order.
  KvMdPtrHashMap sharedVertices, sharedEdges;
  compactIfNeeded(m_pointVertices);
  for (const KvMdPtrHashMap::Pair& pair : m_pointVertices.pairs()) {
    auto* vertex = static_cast<KvMdVertex*>(pair.value);
    if (!vertex) throw KvError(eGeneralModelingFailure, "vert0 is NULL");
    auto* other = m_partner->m_pointVertices.lookupAs<KvMdVertex>(pair.key);
    if (!other) continue;
    sharedVertices.insert(vertex);
    vertex->attribs.mergeFrom(other->attribs);
  }
  compactIfNeeded(m_curveEdges);
  for (const KvMdPtrHashMap::Pair& pair : m_curveEdges.pairs()) {
    auto* edge = static_cast<KvMdEdge*>(pair.value);
    auto* other = m_partner->m_curveEdges.lookupAs<KvMdEdge>(pair.key);
    if (!edge || !other) continue;
    sharedEdges.insert(edge);
    edge->attribs.mergeFrom(other->attribs);
  }
  // A vertex that a result face uses is no free point, also where none of the face's edges at
  // it is shared: made a point of its own, it would lose the face's edges.
  for (KvMdFace* face : m_copiedFaces)
    for (KvMdEdge* edge : face->collectEdges()) {
      sharedEdges.remove(edge);
      sharedVertices.remove(edge->start);
      sharedVertices.remove(edge->end);
    }
  edges = liveKeys<KvMdEdge>(sharedEdges);
  for (KvMdEdge* edge : edges) {
    sharedVertices.remove(edge->start);
    sharedVertices.remove(edge->end);
  }
  vertices = liveKeys<KvMdVertex>(sharedVertices);
}

void KvMdBooleanBodyModifier::mergeCopiedVertices(KvMdPtrHashMap& copies) {
  compactIfNeeded(m_pointVertices);
  for (const KvMdPtrHashMap::Pair& pair : m_pointVertices.pairs()) {
    auto* own = static_cast<KvMdVertex*>(pair.value);
    const KvMdVertex* other = m_partner->m_pointVertices.lookupAs<KvMdVertex>(pair.key);
    if (!other) continue;
    auto* copy = copies.lookupAs<KvMdVertex>(other);
    if (!own || !copy) continue;
    m_boolean->inheritTopologyId(copy, own);
    for (KvMdEdge* edge : copy->incidentEdges) {
      if (!edge) continue;
      if (edge->start == copy) edge->start = own;
      if (edge->end == copy) edge->end = own;
      kvmdAppendUnique(own->incidentEdges, edge);
    }
    // Every edge now names the own vertex, so the copy's unlinking touches none of them.
    kvmdUnlinkTopology(copy, kDetach);
  }
}

// Which way two edges run is told by their ends alone; the tolerance is the callers' pair.
void KvMdBooleanBodyModifier::mergeCopiedEdges(KvMdPtrHashMap& copies, const KvGeTolerance&) {
  compactIfNeeded(m_curveEdges);
  for (const KvMdPtrHashMap::Pair& pair : m_curveEdges.pairs()) {
    auto* own = static_cast<KvMdEdge*>(pair.value);
    const KvMdEdge* other = m_partner->m_curveEdges.lookupAs<KvMdEdge>(pair.key);
    if (!other) continue;
    auto* copy = copies.lookupAs<KvMdEdge>(other);
    if (!own || !copy || !own->start || !own->end || !copy->start || !copy->end) continue;
    m_boolean->inheritTopologyId(copy, own);
    const bool opposite = kvmdEdgesRunOpposite(*own, *copy);
    for (const KvMdCopair& copair : copy->copairs) {
      KvMdCopair moved = copair;
      for (int32_t slot = 0; slot < 2; ++slot)
        if (moved[slot]) moved[slot]->edge = own;
      // A coedge's slot says which way it runs along its edge; its reversed flag belongs to its
      // parameter-space curve. Against an edge that runs the other way the coedges change slots
      // and keep their flags, so each still runs the way its loop goes.
      if (opposite) std::swap(moved[0], moved[1]);
      own->copairs.pushBack(moved);
    }
    copy->copairs.clear();
    kvmdUnlinkTopology(copy, kDetach);
  }
}

void KvMdBooleanBodyModifier::checkResultCopairs(const KvArray<KvMdEdge*>& edges) {
  struct Listed {
    KvMdCoedge* coedge;
    int32_t slot;
  };
  for (KvMdEdge* edge : edges) {
    if (!edge || edge->copairs.length() <= 1) continue;
    KvArray<KvMdCopair> copairs;
    for (const KvMdCopair& pair : edge->copairs)
      if (pair[0] || pair[1]) copairs.pushBack(pair);
    edge->copairs = copairs;
    std::vector<Listed> listed;
    for (const KvMdCopair& pair : copairs)
      for (int32_t slot = 0; slot < 2; ++slot) {
        KvMdCoedge* coedge = pair[slot];
        if (!coedge || coedge->copairIndex() < 0) continue;
        bool seen = false;
        for (const Listed& item : listed)
          seen = seen || item.coedge == coedge;
        if (!seen) listed.push_back(Listed{coedge, slot});
      }
    const int32_t n = static_cast<int32_t>(listed.size());
    if (n == 0 || n % 2 != 0 || n == 2 * copairs.length()) continue;
    KvArray<KvMdCopair> rebuilt;
    for (int32_t p = 0; p < n / 2; ++p) {
      KvMdCopair pair;
      for (int32_t slot = 0; slot < 2; ++slot) {
        if (listed.empty()) throw KvError(eInvalidInput, "Edge has odd co-edges number");
        auto taken = std::find_if(listed.begin(), listed.end(),
                                  [slot](const Listed& item) { return item.slot == slot; });
        if (taken == listed.end()) {
          taken = listed.end() - 1;
          taken->coedge->reversed = !taken->coedge->reversed;
        }
        pair[slot] = taken->coedge;
        listed.erase(taken);
      }
      rebuilt.pushBack(pair);
    }
    edge->copairs = rebuilt;
  }
}

bool kvmdRejectPointOnOtherShells(const KvGePoint2d& uv, void* context) {
  const auto& c = *static_cast<const KvMdOtherShellsContext*>(context);
  if (!c.shells || c.index < 0 || c.index >= c.shells->length() ||
      (*c.shells)[c.index]->faces.isEmpty())
    throw KvError_InvalidIndex();
  const KvGePoint3d point = kvmdFacePointAt((*c.shells)[c.index]->faces[0], uv);
  for (int32_t j = 0; j < c.shells->length(); ++j) {
    if (j == c.index) continue;
    KvMdInnerPointGenerator classifier;
    classifier.tolerance = c.tol;
    classifier.setFaces((*c.shells)[j]);
    if (classifier.classifyPoint(point) == kMdOnBoundary) return false;
  }
  return true;
}
