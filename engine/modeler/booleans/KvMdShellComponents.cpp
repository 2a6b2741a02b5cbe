#include <algorithm>
#include <new>

#include "KvError.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdFaceComponents.h"
#include "KvMdTopology.h"
#include "KvTimelineTracer.h"

bool kvmdCompareEdgeIds(const KvMdEdge* a, const KvMdEdge* b) { return a->id < b->id; }

void KvMdBooleanBodyModifier::findShellComponents() {
  TimelineScope scope("findShellComponents");
  const bool thisSolid = m_body->bodyType() == 1;
  const bool partnerSolid = m_partner->m_body->bodyType() == 1;
  {
    TimelineScope elements("findShellComponents:getVEF");
    m_faces = m_body->collectFaces();
    m_edges = m_body->collectEdges();
    m_vertices = m_body->collectVertices();
    // Equal ids keep the collector's order, so the order never rests on how a sort breaks ties.
    if (m_edges.length() >= 2) {
      KvMdEdge** data = m_edges.writableData();
      std::stable_sort(data, data + m_edges.length(), kvmdCompareEdgeIds);
    }
  }

  for (KvMdFace* face : m_faces) {
    m_keptFaces[face] = false;
    for (KvMdLoop* loop : face->loops) {
      if (!loop) continue;
      for (KvMdCoedge* coedge : loop->coedges)
        if (coedge) m_keptCoedges[coedge] = false;
    }
  }
  for (KvMdEdge* edge : m_edges)
    m_keptEdges[edge] = false;
  for (KvMdVertex* vertex : m_vertices)
    m_keptVertices[vertex] = false;

  // A second call starts over: appended behind the first grouping, the records would list every
  // face twice and the classification and selection would decide each face twice.
  m_connectedShells.clear();
  m_shellComponents.clear();
  {
    KvMdUniquePtrArray noStops(1);
    KvMdPtrHashMap noOverlaps(1);
    kvmdFindFaceComponents(m_faces, noStops, noOverlaps, m_connectedShells);
  }
  for (int32_t i = 0; i < m_connectedShells.length(); ++i) {
    KvMdFaceComponent& shell = m_connectedShells.writableAt(i);
    const KvMdFace* first = shell.faces.checkedAt(0);
    shell.state = !first->shell || first->shell->isFirstInComplex();
    for (KvMdFace* face : shell.faces)
      m_faceShellIndex[face] = i;
  }

  if (m_curveEdges.liveCount() < m_curveEdges.count()) m_curveEdges.compact();
  KvMdUniquePtrArray stops(1);
  try {
    stops = KvMdUniquePtrArray(m_curveEdges.count() + 1);
    for (const KvMdPtrHashMap::Pair& pair : m_curveEdges.pairs()) {
      // A curve left without an edge has nothing to stop a component at, nor an edge to map.
      if (!pair.value) continue;
      stops.insert(pair.value);
      m_edgeCurves.insert(pair.value) = const_cast<void*>(pair.key);
    }
  } catch (const std::bad_alloc&) {
    throw KvError(eOutOfMemory);
  }
  kvmdFindFaceComponents(m_faces, stops, m_overlapPartners, m_shellComponents);
  classifyComponents(thisSolid, partnerSolid);
}
