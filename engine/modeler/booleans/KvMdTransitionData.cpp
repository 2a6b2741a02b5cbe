#include "KvMdBooleanBodyModifier.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvTimelineTracer.h"

void KvMdBooleanBodyModifier::prepareTransitionData() {
  TimelineScope scope("prepareTransitionData");
  // Along an intersection curve the result uses body 0's edge: body 1's kept mark moves over.
  if (m_bodyIndex == 0)
    for (KvMdEdge* edge : m_edges) {
      if (m_keptEdges.valueOr(edge)) continue;
      const void* curve = m_edgeCurves.lookup(edge);
      if (!curve) continue;
      auto* partnerEdge = m_partner->m_curveEdges.lookupAs<KvMdEdge>(curve);
      if (!partnerEdge || !m_partner->m_keptEdges.valueOr(partnerEdge)) continue;
      m_keptEdges[edge] = true;
      m_partner->m_keptEdges[partnerEdge] = false;
      bool anyKeptCoedge = false;
      for (const KvMdCopair& pair : edge->copairs)
        for (int32_t slot = 0; slot < 2; ++slot)
          anyKeptCoedge = anyKeptCoedge || (pair[slot] && m_keptCoedges.valueOr(pair[slot]));
      if (!anyKeptCoedge) kvmdAppendUnique(m_transitionEdges, edge);
    }

  if (m_pointVertices.liveCount() < m_pointVertices.count()) m_pointVertices.compact();
  KvMdPtrHashSet atGraphPoints(m_pointVertices.count() + 1);
  for (const KvMdPtrHashMap::Pair& pair : m_pointVertices.pairs())
    if (pair.value) atGraphPoints.insert(pair.value);
  for (KvMdVertex* vertex : m_vertices) {
    int32_t kept = 0;
    for (const KvMdEdge* edge : vertex->incidentEdges)
      if (m_keptEdges.valueOr(edge)) ++kept;
    if (kept == 0) continue;
    // Body 1's vertex at a graph point is replaced by body 0's unless all its edges stay.
    if (m_bodyIndex == 0 || !atGraphPoints.contains(vertex) ||
        kept == vertex->incidentEdges.length())
      m_keptVertices[vertex] = true;
  }

  constexpr uint32_t kEveryLink =
      kMdUnlinkOwnUp | kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt;
  for (KvMdFace* face : m_faces) {
    if (m_keptFaces.valueOr(face)) continue;
    const KvArray<KvMdLoop*> loops = face->loops;
    kvmdUnlinkTopology(face, kEveryLink);
    for (KvMdLoop* loop : loops) {
      if (!loop) continue;
      const KvArray<KvMdCoedge*> coedges = loop->coedges;
      kvmdUnlinkTopology(loop, kEveryLink);
      for (KvMdCoedge* coedge : coedges)
        if (coedge) kvmdUnlinkTopology(coedge, kEveryLink);
    }
  }
}
