#include "KvMdBooleanBodyModifier.h"

#include <algorithm>
#include <vector>

#include "KvError.h"
#include "KvGeEdgeCurve.h"
#include "KvGeParamInterval.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBooleanImpl.h"
#include "KvMdFaceComponents.h"
#include "KvMdFaceQueries.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdNonManifoldCopairs.h"
#include "KvMdShellOrientation.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvTimelineTracer.h"

namespace {

void compactIfNeeded(KvMdPtrHashMap& map) {
  if (map.liveCount() < map.count()) map.compact();
}

// The edge's domain with an unbounded side at -1e100 or 1e100, as the factory expects it.
KvGeParamInterval boundedDomain(const KvGeParamInterval& domain) {
  const double bounds[2] = {domain.boundedBelow ? domain.lowerBound : -1e100,
                            domain.boundedAbove ? domain.upperBound : 1e100};
  return kvgeIntervalFromBounds(bounds);
}

// The first graph element of each vertex in the map, for lookups by vertex.
KvMdPtrHashMap pointsByVertex(KvMdPtrHashMap& pointVertices) {
  compactIfNeeded(pointVertices);
  KvMdPtrHashMap points(pointVertices.count());
  for (const KvMdPtrHashMap::Pair& pair : pointVertices.pairs())
    if (pair.value && points.findSlot(pair.value).notFound)
      points.insert(pair.value) = const_cast<void*>(pair.key);
  return points;
}

template <class T>
bool isKept(const KvMdStableOrderMap<T, bool>& kept, const T* element) {
  return kept.valueOr(element, false);
}

// Whether the face's connected shell was the first shell of its complex (for the subtracted
// body: after the selection turned it inside out, whether it still counts as outer).
bool fromOuterShellOf(const KvMdBooleanBodyModifier& modifier, const KvMdFace* face) {
  const int32_t* index = modifier.m_faceShellIndex.find(face);
  return modifier.m_connectedShells.checkedAt(index ? *index : -1).state != 0;
}

void appendOnce(std::vector<int32_t>& list, int32_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

bool KvMdBooleanBodyModifier::mergeShellComponents(int32_t operation, bool postprocess) {
  TimelineScope scope("mergeShellComponents");
  if (!m_partner || !m_boolean || !m_body)
    throw KvError(eInvalidInput, "body modifier is not bound to a boolean");
  const KvGeTolerance tol = m_boolean->tolerance();
  const KvGeTolerance pointTol{tol.equalPoint, tol.equalPoint};
  const bool allowIncomplete = m_boolean->settings().allowIncomplete;
  KvMdBooleanBodyModifier& partner = *m_partner;
  bool sound = true;

  // Cached boxes, curve data and vertex tolerances along the intersection were computed before
  // the split moved things.
  compactIfNeeded(m_curveEdges);
  for (const KvMdPtrHashMap::Pair& pair : m_curveEdges.pairs()) {
    if (auto* edge = static_cast<KvMdEdge*>(pair.value))
      edge->invalidate(kMdCacheEdgeExtents | kMdCacheEdgeCurve | kMdCacheVertexTolerance);
    if (auto* other = partner.m_curveEdges.lookupAs<KvMdEdge>(pair.key))
      other->invalidate(kMdCacheEdgeExtents | kMdCacheEdgeCurve | kMdCacheVertexTolerance);
  }
  compactIfNeeded(m_pointVertices);
  for (const KvMdPtrHashMap::Pair& pair : m_pointVertices.pairs()) {
    if (auto* vertex = static_cast<KvMdVertex*>(pair.value))
      vertex->invalidate(kMdCacheVertexTolerance);
    if (auto* other = partner.m_pointVertices.lookupAs<KvMdVertex>(pair.key))
      other->invalidate(kMdCacheVertexTolerance);
  }

  // Whether each result face comes from an outer shell of its body, by face (insertion order).
  KvMdPtrCountMap fromOuterShell;
  for (KvMdFace* face : m_faces)
    if (isKept(m_keptFaces, face))
      fromOuterShell.insert(face) = fromOuterShellOf(*this, face) ? 1 : 0;

  m_boolean->reserveTopologyIds(static_cast<uint32_t>(
      partner.m_faces.length() + 3 * partner.m_edges.length() + partner.m_vertices.length()));

  KvMdPtrHashMap vertexCopies, edgeCopies;
  KvMdPtrHashMap partnerPoints = pointsByVertex(partner.m_pointVertices);
  for (KvMdVertex* vertex : partner.m_vertices) {
    if (!isKept(partner.m_keptVertices, vertex)) continue;
    KvMdVertex* copy = m_factory.createVertex(vertex->point);
    m_boolean->inheritTopologyId(copy, vertex);
    vertexCopies.insert(vertex) = copy;
  }
  for (KvMdEdge* edge : partner.m_edges) {
    if (!isKept(partner.m_keptEdges, edge)) continue;
    KvMdVertex* ends[2] = {nullptr, nullptr};
    const KvMdVertex* given[2] = {edge->start, edge->end};
    for (int32_t end = 0; end < 2; ++end) {
      ends[end] = vertexCopies.lookupAs<KvMdVertex>(given[end]);
      if (ends[end] || !given[end]) continue;
      // A partner vertex at a graph point that was not copied is replaced by this body's own.
      if (const void* point = partnerPoints.lookup(given[end]))
        ends[end] = m_pointVertices.lookupAs<KvMdVertex>(point);
      if (ends[end]) m_keptVertices[ends[end]] = true;
    }
    KvMdEdge* copy = m_factory.createEdge(edge->curve3d, edge->reversed,
                                          boundedDomain(edge->domain), ends[0], ends[1]);
    m_boolean->inheritTopologyId(copy, edge);
    edgeCopies.insert(edge) = copy;
  }

  KvArray<KvMdFace*> newFaces;
  for (KvMdFace* face : partner.m_faces) {
    if (!isKept(partner.m_keptFaces, face)) continue;
    KvMdFace* copy =
        m_factory.createFace(face->surface, face->reversed, KvArray<KvMdLoop*>(), face->seamless);
    m_boolean->inheritTopologyId(copy, face);
    newFaces.pushBack(copy);
    fromOuterShell.insert(copy) = fromOuterShellOf(partner, face) ? 1 : 0;
    for (const KvMdLoop* loop : face->loops) {
      if (!loop) continue;
      KvArray<KvMdCoedge*> coedges;
      for (const KvMdCoedge* coedge : loop->coedges) {
        if (!coedge || !coedge->edge) {
          sound = false;
          continue;
        }
        auto* edge = edgeCopies.lookupAs<KvMdEdge>(coedge->edge);
        if (!edge) {
          // Not copied: it must lie on an intersection curve, where this body's edge takes it.
          const void* curve = partner.m_edgeCurves.lookup(coedge->edge);
          edge = curve ? m_curveEdges.lookupAs<KvMdEdge>(curve) : nullptr;
          if (!edge) {
            sound = false;
            continue;
          }
          if (!m_transitionEdges.contains(edge)) sound = false;
        }
        int32_t side = coedge->isSecondInCopair() ? 1 : 0;
        if (edge != coedge->edge && kvmdEdgesRunOpposite(*edge, *coedge->edge)) side = 1 - side;
        KvMdCoedge* made =
            m_factory.createCoedge(edge, side, coedge->curve2d, coedge->reversed, coedge->domain);
        m_boolean->inheritTopologyId(made, coedge);
        coedges.pushBack(made);
      }
      KvMdFace::appendLoop(m_factory.createLoop(coedges), copy);
    }
  }

  m_copiedFaces.clear();
  for (KvMdFace* face : m_faces)
    if (isKept(m_keptFaces, face)) m_copiedFaces.pushBack(face);
  m_copiedFaces.appendArray(newFaces);

  // The old shells and complexes go; so does every element of either body that is not kept.
  const KvArray<KvMdComplex*> oldComplexes = m_body->complexes;
  for (KvMdComplex* complex : oldComplexes) {
    const KvArray<KvMdShell*> shells = complex->shells;
    for (KvMdShell* shell : shells)
      kvmdUnlinkTopology(shell, 15);
    kvmdUnlinkTopology(complex, 15);
  }
  for (KvMdFace* face : m_faces)
    if (!isKept(m_keptFaces, face)) kvmdUnlinkTopology(face, 15);
  for (KvMdEdge* edge : m_edges)
    if (!isKept(m_keptEdges, edge)) kvmdUnlinkTopology(edge, 14);
  for (KvMdVertex* vertex : m_vertices)
    if (!isKept(m_keptVertices, vertex)) kvmdUnlinkTopology(vertex, 15);
  for (KvMdFace* face : partner.m_faces)
    kvmdUnlinkTopology(face, 15);
  for (KvMdEdge* edge : partner.m_edges)
    kvmdUnlinkTopology(edge, 14);
  for (KvMdVertex* vertex : partner.m_vertices)
    kvmdUnlinkTopology(vertex, 15);

  mergeCopiedVertices(vertexCopies);
  mergeCopiedEdges(edgeCopies, tol);

  bool nonManifold = false;
  m_copiedEdges.clear();
  for (const KvMdFace* face : m_copiedFaces)
    for (const KvMdLoop* loop : face->loops)
      for (KvMdCoedge* coedge : loop->coedges)
        if (coedge && coedge->edge && coedge->edge->firstCoedge() == coedge) {
          m_copiedEdges.pushBack(coedge->edge);
          nonManifold = nonManifold || coedge->edge->copairs.length() > 1;
        }
  if (nonManifold) scope.note("non-manifold");
  checkResultCopairs(m_copiedEdges);
  // The result's copairs are ordered round each edge by the routine the body processor shares
  // (orderResultCopairs in the booleans' terms); an odd coedge keeps a pair of its own there.
  kvmdOrderNonManifoldCopairs(m_copiedEdges, pointTol, postprocess);

  // Shells from the connected result faces; each outer one gets a complex.
  KvArray<KvMdFaceComponent> components;
  KvMdUniquePtrArray noStops;
  KvMdPtrHashMap noOverlaps;
  kvmdFindFaceComponents(m_copiedFaces, noStops, noOverlaps, components);
  KvArray<KvMdShell*> shells;
  std::vector<bool> outer;
  KvArray<KvMdComplex*> complexes;
  std::vector<int32_t> complexOfShell;
  int32_t voids = 0;
  for (const KvMdFaceComponent& component : components) {
    const bool closed = kvmdAreFacesClosed(component.faces);
    if (!allowIncomplete && !closed) sound = false;
    for (KvMdFace* face : component.faces)
      face->shell = nullptr;
    KvMdShell* shell = m_factory.createShell(component.faces);
    shells.pushBack(shell);
    int32_t outerVotes = 0, innerVotes = 0;
    for (const KvMdFace* face : component.faces) {
      const int32_t* flag = fromOuterShell.find(face);
      (flag && *flag ? outerVotes : innerVotes) += 1;
    }
    bool isOuter = operation == 0 ? innerVotes == 0 : outerVotes > 0;
    if (!allowIncomplete || closed) {
      uint8_t outward = isOuter ? 1 : 0;
      try {
        if (kvmdShellOrientation(shell, outward, tol)) isOuter = outward != 0;
      } catch (const KvError&) {
        // The test raises only when a face gives it no inner point to aim rays at: that leaves
        // it as undecided as rays that never cross cleanly, and the vote stands.
      }
    }
    outer.push_back(isOuter);
    if (isOuter) {
      complexOfShell.push_back(complexes.length());
      complexes.pushBack(m_factory.createComplexFromShell(shell));
    } else {
      complexOfShell.push_back(-1);
      ++voids;
    }
  }

  if (!complexes.isEmpty() && voids > 0) {
    const int32_t n = shells.length();
    std::vector<KvGePoint3d> points(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      if (shells[i]->faces.isEmpty()) throw KvError_InvalidIndex();
      KvMdFace* face = shells[i]->faces[0];
      KvMdOtherShellsContext context{&shells, i, pointTol};
      KvGePoint2d uv;
      if (!kvmdFaceInnerPoint(face, uv, kvmdRejectPointOnOtherShells, &context,
                              KvGeTolerance{1e-10, 1e-10}))
        throw KvError(eGeneralModelingFailure, "Inner params generation failed");
      points[size_t(i)] = kvmdFacePointAt(face, uv);
    }
    std::vector<KvMdInnerPointGenerator> classifiers(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      classifiers[size_t(i)].tolerance = tol;
      classifiers[size_t(i)].setFaces(shells[i]);
    }
    // contents[s]: the shells inside shell s; containers[s]: the shells s lies inside.
    std::vector<std::vector<int32_t>> contents(static_cast<size_t>(n)),
        containers(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = i + 1; j < n; ++j) {
        if (classifiers[size_t(j)].classifyPoint(points[size_t(i)]) == kMdInside) {
          appendOnce(contents[size_t(j)], i);
          appendOnce(containers[size_t(i)], j);
        }
        if (classifiers[size_t(i)].classifyPoint(points[size_t(j)]) == kMdInside) {
          appendOnce(contents[size_t(i)], j);
          appendOnce(containers[size_t(j)], i);
        }
      }
    for (int32_t i = 0; i < n; ++i) {
      const std::vector<int32_t>& around = containers[size_t(i)];
      if (around.size() < 2) continue;
      for (int32_t a : around)
        for (int32_t b : around)
          if (b != a && std::find(contents[size_t(a)].begin(), contents[size_t(a)].end(), b) !=
                            contents[size_t(a)].end()) {
            auto& list = contents[size_t(a)];
            list.erase(std::remove(list.begin(), list.end(), i), list.end());
            break;
          }
    }
    for (int32_t s = 0; s < n; ++s) {
      if (!outer[size_t(s)]) continue;
      for (int32_t inner : contents[size_t(s)])
        // An outer shell has a complex of its own and would be walked twice in a second one:
        // only voids join another's.
        if (!outer[size_t(inner)]) {
          KvMdTopology::appendChild(shells[inner], complexes[complexOfShell[size_t(s)]]);
          complexOfShell[size_t(inner)] = complexOfShell[size_t(s)];
        }
    }
  }
  // A void that no outer shell holds would vanish from the result: the merge is not sound.
  for (int32_t s = 0; s < shells.length(); ++s)
    if (complexOfShell[size_t(s)] < 0) sound = false;

  KvMdBody::setComplexes(m_body, complexes);

  if (nonManifold) {
    KvMdBodyProcessorSettings settings;
    settings.setTolerance(tol);
    settings.addOption(KvMdBodyProcessorSettings::restoreAllCoedgeCurves);
    KvMdBodyProcessor processor(m_body, settings);
    // Its result is not checked: the merged topology stands, and the output validation judges
    // the curves.
    (void)processor.run();
  }
  return sound;
}
