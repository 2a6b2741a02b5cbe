#include "KvError.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdFaceComponents.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvTimelineTracer.h"

namespace {

void negateFlags(KvArray<KvMdFaceComponent>& records) {
  for (int32_t i = 0; i < records.length(); ++i) {
    KvMdFaceComponent& record = records.writableAt(i);
    record.state = !record.state;
  }
}

}  // namespace

void KvMdBooleanBodyModifier::filterShellComponents(int32_t operation) {
  TimelineScope scope("filterShellComponents");
  const bool thisSolid = m_body->bodyType() == 1;
  const bool partnerSolid = m_partner->m_body->bodyType() == 1;
  const int32_t mode = m_boolean->settings().mode;
  int32_t op = operation;
  if (mode != 0 && thisSolid && !partnerSolid) {
    for (int32_t i = 0; i < m_shellComponents.length(); ++i)
      m_shellComponents.writableAt(i).state = false;
    return;
  }
  if (mode != 0 && partnerSolid && !thisSolid) {
    if (op == 1) {
      negateFlags(m_shellComponents);
      return;
    }
  } else if (op == 1) {
    // Body 0 minus body 1 is the intersection of body 0 with body 1 turned inside out.
    op = 2;
    if (m_bodyIndex == 1) {
      // Turned inside out, the subtracted body's outer shells bound voids of the result.
      negateFlags(m_connectedShells);
      KvMdBodyProcessorSettings reverse;
      reverse.addOption(KvMdBodyProcessorSettings::reverseBody);
      // Left unreversed, the subtracted body would come back as material instead of a cavity.
      if (KvMdBodyProcessor(m_body, reverse).run() != eOk)
        throw KvError(eGeneralModelingFailure, "The subtracted body could not be reversed");
    } else {
      negateFlags(m_shellComponents);
    }
  }
  // A coincident face goes into the result once, from body 0.
  if (m_bodyIndex == 1)
    for (int32_t i = 0; i < m_shellComponents.length(); ++i) {
      KvMdFaceComponent& record = m_shellComponents.writableAt(i);
      if (record.partner) record.state = false;
    }
  if (op == 0)
    for (int32_t i = 0; i < m_shellComponents.length(); ++i) {
      KvMdFaceComponent& record = m_shellComponents.writableAt(i);
      if (!record.partner) record.state = !record.state;
    }
}

void KvMdBooleanBodyModifier::prepareTransitionCoedges() {
  TimelineScope scope("prepareTransitionCoedges");
  for (const KvMdFaceComponent& record : m_shellComponents) {
    if (!record.state) continue;
    for (KvMdFace* face : record.faces) {
      m_keptFaces[face] = true;
      for (KvMdLoop* loop : face->loops) {
        if (!loop) continue;
        for (KvMdCoedge* coedge : loop->coedges)
          if (coedge) m_keptCoedges[coedge] = true;
      }
    }
  }
  const bool incomplete = m_bodyIndex == 1 && isIncompleteInput();
  for (KvMdEdge* edge : m_edges) {
    int32_t kept = 0;
    for (const KvMdCopair& pair : edge->copairs)
      for (int32_t slot = 0; slot < 2; ++slot)
        if (pair[slot] && m_keptCoedges[pair[slot]]) ++kept;
    // Body 0 keeps every edge a kept face uses; body 1 only those all of whose faces stay,
    // since along an intersection curve the result takes body 0's edge.
    const bool keep = m_bodyIndex == 0 ? kept > 0 : kept == 2 * edge->copairs.length();
    m_keptEdges[edge] = keep;
    if (kept % 2 == 1) kvmdAppendUnique(m_transitionEdges, edge);
    // An open side of an incomplete sheet that no intersection curve touches stays as it is.
    if (incomplete && !keep && m_edgeCurves.findSlot(edge).notFound) {
      m_keptEdges[edge] = true;
      kvmdRemoveValueFrom(m_transitionEdges, 0, edge);
    }
  }
}
