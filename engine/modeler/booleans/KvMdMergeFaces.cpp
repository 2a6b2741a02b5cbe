// The face side of the topology merger: which coedges may disappear and which faces may become
// one, the face and multiface groups, and the merge of one group into one face.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "KvError.h"
#include "KvGeAnalyticRecognizer.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEntityKind.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBodyStorage.h"
#include "KvMdEdgeParameters.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyMerger.h"

namespace {

constexpr uint32_t kDetach =
    kMdUnlinkOwnUp | kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt;

bool carriesSeamMark(const KvMdEdge* edge) {
  return kvmdHasAttribOfClass(edge->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass());
}

// The extent used to judge a parameter jump: the envelope's length where it is bounded and
// longer than 1, else 1.
double jumpScale(const KvGeParamInterval& range) {
  if (!range.isBounded()) return 1.0;
  const double length = range.upperBound - range.lowerBound;
  return length > 1.0 ? length : 1.0;
}

KvArray<KvMdTopology*> asTopology(const KvArray<const void*>& group) {
  KvArray<KvMdTopology*> out;
  out.reserve(group.length());
  for (const void* element : group)
    out.pushBack(static_cast<KvMdTopology*>(const_cast<void*>(element)));
  return out;
}

KvMdTopologyGroups groupsOver(const KvMdPtrSetMap& map) {
  KvMdPtrHashSet nodes;
  for (int32_t i = 0; i < map.count(); ++i) {
    nodes.insert(map.keyAt(i));
    for (const void* member : map.setAt(i).values())
      nodes.insert(member);
  }
  KvMdTopologyGroups groups;
  for (const KvArray<const void*>& group : kvmdConnectedGroups(nodes, map))
    groups.pushBack(asTopology(group));
  return groups;
}

int32_t positionIn(const KvMdLoop* loop, const KvMdCoedge* coedge) {
  for (int32_t i = 0; i < loop->coedges.length(); ++i)
    if (loop->coedges[i] == coedge) return i;
  throw KvError(eGeneralModelingFailure, "coedge not found in loop");
}

void removeLoopFrom(KvArray<KvMdLoop*>& loops, const KvMdLoop* loop) {
  kvmdRemoveValueFrom(loops, 0, const_cast<KvMdLoop*>(loop));
}

KvMdFace* asFace(KvMdTopology* element) {
  if (!element || element->type() != kMdFace)
    throw KvError(eInvalidInput, "face group holds an element that is not a face");
  return static_cast<KvMdFace*>(element);
}

}  // namespace

bool kvmdIsSeamCoedge(const KvMdCoedge* coedge) {
  if (!coedge) return false;
  const KvMdCoedge* partner = coedge->copairMate();
  if (!partner) return false;
  const KvMdFace* face = coedge->owningFace();
  const KvMdFace* other = partner->owningFace();
  if (!face || !other || !face->surface || face->surface != other->surface) return false;
  const KvGeSurface* surface = face->surface;
  if (surface->isOfKind(kPlanarEnt)) return false;
  const KvGePoint2d a = kvmdCoedgeEndUvPoint(*coedge, 0);
  const KvGePoint2d b = kvmdCoedgeEndUvPoint(*partner, 1);
  KvGeUvBox envelope;
  surface->getEnvelope(envelope);
  return std::fabs(a.x - b.x) > 0.001 * jumpScale(envelope.u) ||
         std::fabs(a.y - b.y) > 0.001 * jumpScale(envelope.v);
}

void kvmdReplaceFacesInShell(KvMdShell* shell, KvMdFace* face,
                             const KvArray<KvMdTopology*>& faces) {
  for (KvMdTopology* element : faces) {
    if (element == face || !element) continue;
    auto* old = asFace(element);
    if (shell)
      for (int32_t i = 0; i < shell->faces.length(); ++i)
        if (shell->faces[i] == old) {
          shell->faces.removeAt(i);
          break;
        }
    kvmdUnlinkTopology(old, kDetach);
  }
  if (shell) KvMdTopology::appendChild(face, shell);
}

void KvMdTopologyMerger::invalidateMergedFace(KvMdFace* face) {
  face->extents = KvGeExtents3d();
  face->regionAssembled = false;
  face->uvBox.u = KvGeParamInterval();
  face->uvBox.v = KvGeParamInterval();
  face->orientationCache = -1;
  for (KvMdEdge* edge : face->collectEdges())
    edge->invalidate(kMdCacheEdgeExtents | kMdCacheEdgeCurve | kMdCacheVertexTolerance);
}

// --- candidates and groups -------------------------------------------------------------------

void KvMdTopologyMerger::collectCandidateCoedges(const KvArray<CustomTopoCheck*>& checks) {
  m_candidateCoedges.clear();
  if (!m_body) return;
  if (m_body->storage) m_candidateCoedges.reserve(m_body->storage->coedges.length());
  for (KvMdFace* face : m_body->collectFaces()) {
    KvMdFaceRegionAssembler(face).assembleFaceRegion();
    const bool keepsSeams = m_seamEdgeMode == 0 || !face->isClosedAround(m_tolerance, true);
    for (const KvMdLoop* loop : face->loops) {
      if (!loop) continue;
      for (KvMdCoedge* coedge : loop->coedges) {
        const KvMdEdge* edge = coedge ? coedge->edge : nullptr;
        // An edge used by more than one pair of faces is non-manifold and stays.
        if (!edge || edge->copairs.length() > 1) continue;
        if (m_mergeSeamsWithinFace) {
          const KvMdCoedge* partner = coedge->copairMate();
          if (partner && partner->owningFace() != face) continue;
        }
        bool maySeam = true;
        if (keepsSeams || (m_seamEdgeMode == 2 && !carriesSeamMark(edge))) {
          if (kvmdIsSeamCoedge(coedge)) continue;
          maySeam = false;
        }
        bool accepted = true;
        for (CustomTopoCheck* check : checks)
          if (check && !check->checkCoedge(coedge)) {
            accepted = false;
            break;
          }
        if (!accepted) continue;
        if (maySeam && kvmdIsSeamCoedge(coedge)) m_seamCoedges.insert(coedge);
        m_candidateCoedges.insert(coedge);
      }
    }
  }
}

void KvMdTopologyMerger::collectFaceCandidates(const KvArray<CustomTopoCheck*>& checks,
                                               bool unconditional) {
  collectCandidateCoedges(checks);
  KvMdPtrSetMap& map = m_candidates->faceNeighbours;
  map.clear();
  for (const void* element : m_candidateCoedges.values()) {
    const auto* coedge = static_cast<const KvMdCoedge*>(element);
    const KvMdCoedge* partner = coedge->edge ? coedge->copairMate() : nullptr;
    if (!partner) continue;
    KvMdFace* f1 = coedge->owningFace();
    KvMdFace* f2 = partner->owningFace();
    if (!f1 || !f2) continue;
    bool accepted = true;
    for (CustomTopoCheck* check : checks)
      if (check && !check->checkPair(f1, f2)) {
        accepted = false;
        break;
      }
    if (!accepted) continue;
    if (!unconditional) {
      if (m_mergeSeamsWithinFace && f1 != f2) continue;
      if (!f1->surface || !f2->surface || !isSameSurface(f2->surface, f1->surface)) continue;
    }
    kvmdLinkNeighbours(map, f1, f2);
  }
}

KvMdTopologyGroups KvMdTopologyMerger::faceGroups() const {
  return groupsOver(m_candidates->faceNeighbours);
}

KvMdTopologyGroups KvMdTopologyMerger::multifaceGroups() const {
  KvMdTopologyGroups groups;
  if (!m_body) return groups;
  KvMdPtrSetMap bySurface;
  for (KvMdFace* face : m_body->collectFaces())
    if (face->surface) bySurface.entry(face->surface).insert(face);
  if (m_mergeMultifacesBySurfacePointer) {
    for (int32_t i = 0; i < bySurface.count(); ++i)
      if (bySurface.setAt(i).length() > 1) groups.pushBack(asTopology(bySurface.setAt(i).values()));
  } else if (m_mergeMultifacesBySurfaceComparison) {
    for (const KvMdPtrHashSet& surfaces : m_surfaceGroups) {
      KvArray<const void*> faces;
      for (const void* surface : surfaces.values())
        if (const KvMdPtrHashSet* set = bySurface.find(surface)) faces.appendArray(set->values());
      if (faces.length() > 1) groups.pushBack(asTopology(faces));
    }
  }
  return groups;
}

KvArray<bool> KvMdTopologyMerger::markMultiSurfaceGroups(const KvMdTopologyGroups& groups) const {
  KvArray<bool> flags;
  flags.reserve(groups.length());
  for (const KvArray<KvMdTopology*>& group : groups) {
    KvMdPtrHashSet surfaces;
    for (KvMdTopology* element : group) {
      if (!element || element->type() != kMdFace) continue;
      surfaces.insert(static_cast<KvMdFace*>(element)->surface);
      if (surfaces.length() > 1) break;
    }
    flags.pushBack(surfaces.length() > 1);
  }
  return flags;
}

void KvMdTopologyMerger::gatherIntoOneShell() {
  if (!m_body || m_body->complexes.isEmpty() || !m_body->complexes[0] ||
      m_body->complexes[0]->shells.isEmpty() || !m_body->complexes[0]->shells[0])
    return;
  KvMdComplex* complex = m_body->complexes[0];
  KvMdShell* target = complex->shells[0];
  for (KvMdComplex* each : m_body->complexes) {
    if (!each) continue;
    for (KvMdShell* shell : each->shells) {
      if (!shell || shell == target) continue;
      for (KvMdFace* face : shell->faces) {
        if (!face) continue;
        target->faces.pushBack(face);
        face->shell = target;
      }
      shell->faces.clear();
      // The body keeps only the target shell: wires and points of the other lumps go with the
      // faces rather than out of the body.
      for (KvMdEdge* edge : shell->freeEdges)
        if (edge) KvMdShell::appendFreeEdge(edge, target);
      for (KvMdVertex* vertex : shell->freeVertices)
        if (vertex) {
          target->freeVertices.pushBack(vertex);
          vertex->shell = target;
        }
      shell->freeEdges.clear();
      shell->freeVertices.clear();
    }
  }
  m_body->complexes = KvArray<KvMdComplex*>{complex};
  complex->shells = KvArray<KvMdShell*>{target};
}

// --- merging one group -----------------------------------------------------------------------

bool KvMdTopologyMerger::areCopairPartners(const KvMdCoedge* c1, const KvMdCoedge* c2) {
  if (!c1 || !c2 || !c1->edge || c1->edge != c2->edge) return false;
  for (const KvMdCopair& pair : c1->edge->copairs)
    if ((pair[0] == c1 && pair[1] == c2) || (pair[0] == c2 && pair[1] == c1)) return true;
  return false;
}

KvArray<std::pair<KvMdCoedge*, KvMdCoedge*>> KvMdTopologyMerger::extractRemovablePairs(
    KvArray<KvMdCoedge*>& coedges) const {
  KvArray<std::pair<KvMdCoedge*, KvMdCoedge*>> pairs;
  int32_t active = coedges.length();
  KvMdCoedge** list = coedges.writableData();
  int32_t i = 0;
  while (i < active) {
    bool found = false;
    for (int32_t j = i + 1; j < active; ++j) {
      KvMdCoedge* ci = list[i];
      KvMdCoedge* cj = list[j];
      if (ci == cj || !areCopairPartners(ci, cj)) continue;
      const bool candidates = m_candidateCoedges.contains(ci) && m_candidateCoedges.contains(cj);
      const bool seams = m_seamCoedges.contains(ci) && m_seamCoedges.contains(cj);
      if (!candidates && !seams) continue;
      pairs.pushBack({ci, cj});
      std::swap(list[j], list[active - 1]);
      std::swap(list[i], list[active - 2]);
      active -= 2;
      found = true;
      break;
    }
    // After a pair the coedge that moved into position i is tried next.
    if (!found) ++i;
  }
  coedges.resize(active);
  return pairs;
}

void KvMdTopologyMerger::removeCoedgePair(KvMdCoedge* c1, KvMdCoedge* c2,
                                          KvArray<KvMdLoop*>& loops) {
  KvMdLoop* l1 = c1->loop;
  KvMdLoop* l2 = c2->loop;
  if (!l1 || !l2) throw KvError(eGeneralModelingFailure, "coedge without loop");
  if (l1 == l2) {
    const int32_t n = l1->coedges.length();
    if (n == 2) {
      // The two faces' common edge was the whole loop.
      removeLoopFrom(loops, l1);
      return;
    }
    int32_t a = positionIn(l1, c1);
    int32_t b = positionIn(l1, c2);
    if ((a + 1) % n == b || (b + 1) % n == a) {
      // A slit: the loop runs out along the edge and straight back.
      kvmdUnlinkTopology(c1, kMdUnlinkUpToIt);
      kvmdUnlinkTopology(c2, kMdUnlinkUpToIt);
      return;
    }
    if (a > b) std::swap(a, b);
    KvArray<KvMdCoedge*> inner;
    for (int32_t k = a + 1; k < b; ++k) {
      KvMdCoedge* coedge = l1->coedges[k];
      coedge->loop = nullptr;
      inner.pushBack(coedge);
    }
    KvArray<KvMdCoedge*> rest;
    for (int32_t k = 0; k < n; ++k)
      if (k < a || k > b) rest.pushBack(l1->coedges[k]);
    l1->coedges = rest;
    loops.pushBack(m_factory.createLoop(inner));
    return;
  }
  if (l1->coedges.length() == 1 && l2->coedges.length() == 1) {
    removeLoopFrom(loops, l1);
    removeLoopFrom(loops, l2);
    return;
  }
  const int32_t i = positionIn(l1, c1);
  const int32_t j = positionIn(l2, c2);
  const int32_t m = l2->coedges.length();
  KvArray<KvMdCoedge*> joined;
  for (int32_t k = 0; k < i; ++k)
    joined.pushBack(l1->coedges[k]);
  for (int32_t k = 1; k < m; ++k) {
    KvMdCoedge* coedge = l2->coedges[(j + k) % m];
    coedge->loop = l1;
    joined.pushBack(coedge);
  }
  for (int32_t k = i + 1; k < l1->coedges.length(); ++k)
    joined.pushBack(l1->coedges[k]);
  l1->coedges = joined;
  removeLoopFrom(loops, l2);
}

bool KvMdTopologyMerger::mergeFaces(KvGeSurface*& surface, const KvArray<KvGeSurface*>& surfaces) {
  KvGeAnalyticRecognizer recognizer;
  recognizer.tolerance = m_tolerance;
  std::unique_ptr<KvGeSurface> simplifiedTarget;
  KvGeSurface* target = surface;
  if (m_simplifySurfaces) {
    simplifiedTarget = recognizer.recognizeSurface(surface, nullptr);
    if (simplifiedTarget) target = simplifiedTarget.get();
  }
  std::vector<std::unique_ptr<KvGeSurface>> copies;
  KvArray<const KvGeSurface*> list;
  for (KvGeSurface* each : surfaces) {
    const KvGeSurface* used = each;
    if (m_simplifySurfaces && each)
      if (std::unique_ptr<KvGeSurface> simplified = recognizer.recognizeSurface(each, nullptr)) {
        used = simplified.get();
        copies.push_back(std::move(simplified));
      }
    list.pushBack(used);
  }

  auto decide = [&]() -> bool {
    for (const KvGeSurface* each : list)
      if (!each || each->kind() != target->kind()) return false;
    if (!kvgeIsAnalyticKind(target->kind())) return false;
    for (const KvGeSurface* each : list) {
      KvGeUvBox envelope;
      each->getEnvelope(envelope);
      if (!envelope.isBounded()) {
        target->setEnvelope(KvGeParamInterval(), KvGeParamInterval());
        return true;
      }
    }
    static constexpr double kSamples[3] = {0.21606189, 0.47887715, 0.77584998};
    for (const KvGeSurface* each : list) {
      KvGeUvBox envelope;
      each->getEnvelope(envelope);
      const double ulo = envelope.u.lowerBound, uhi = envelope.u.upperBound;
      const double vlo = envelope.v.lowerBound, vhi = envelope.v.upperBound;
      KvGeUvBox wide;
      target->getEnvelope(wide);
      double lo[2] = {wide.u.lowerBound, wide.v.lowerBound};
      double hi[2] = {wide.u.upperBound, wide.v.upperBound};
      const bool bounded[2] = {wide.u.isBounded(), wide.v.isBounded()};
      for (const KvGePoint2d& corner : {KvGePoint2d(ulo, vlo), KvGePoint2d(uhi, vlo),
                                        KvGePoint2d(uhi, vhi), KvGePoint2d(ulo, vhi)}) {
        const KvGePoint2d uv = target->parameterOf(each->evalPoint(corner), m_tolerance);
        lo[0] = std::min(lo[0], uv.x);
        hi[0] = std::max(hi[0], uv.x);
        lo[1] = std::min(lo[1], uv.y);
        hi[1] = std::max(hi[1], uv.y);
      }
      target->setEnvelope(bounded[0] ? KvGeParamInterval(lo[0], hi[0]) : wide.u,
                          bounded[1] ? KvGeParamInterval(lo[1], hi[1]) : wide.v);
      for (double t : kSamples) {
        const KvGePoint3d point =
            each->evalPoint(KvGePoint2d((1 - t) * ulo + t * uhi, (1 - t) * vlo + t * vhi));
        if (!target->isOn(point, m_tolerance)) return false;
      }
    }
    return true;
  };
  const bool answer = decide();

  if (target != surface) {
    // The analytic equivalent takes the working surface's place, in its group and its storage.
    const int32_t group = surfaceGroupOf(surface);
    if (group >= 0) {
      m_surfaceGroupIndex.insert(target) = group;
      m_surfaceGroups.writableAt(group).insert(target);
    }
    m_body->storage->surfaces.pushBack(simplifiedTarget.release());
    surface = target;
  }
  return answer;
}

bool KvMdTopologyMerger::rebuildLoops(const KvArray<KvMdLoop*>& loops, KvArray<KvMdLoop*>& newLoops,
                                      bool& wrap, bool severalSurfaces,
                                      const KvArray<KvGeSurface*>& surfaces, KvGeSurface*& surface,
                                      bool multiface) {
  wrap = false;
  KvArray<std::pair<KvMdCoedge*, KvMdCoedge*>> pairs;
  if (!multiface) {
    KvArray<KvMdCoedge*> coedges;
    for (const KvMdLoop* loop : loops)
      coedges.appendArray(loop->coedges);
    pairs = extractRemovablePairs(coedges);
    if (pairs.isEmpty()) return false;
  }
  if (severalSurfaces && surface) {
    if (!mergeFaces(surface, surfaces)) return false;
    if (m_seamEdgeMode != 0 && surface->kind() != kNurbSurface) wrap = true;
    for (const KvMdLoop* loop : loops)
      for (KvMdCoedge* coedge : loop->coedges) {
        const KvMdEdge* edge = coedge ? coedge->edge : nullptr;
        if (!edge || !edge->curve3d) continue;
        std::unique_ptr<KvGeCurve2d> projected;
        KvGeParamInterval range;
        if (!kvgeProjectCurveOnSurface(*edge->curve3d, edge->domain, *surface, projected, range,
                                       m_tolerance, 1) ||
            !projected)
          continue;
        coedge->curve2d = projected.release();
        m_body->storage->curves2d.pushBack(coedge->curve2d);
        coedge->domain = range;
        coedge->reversed = edge->reversed != coedge->isSecondInCopair();
        coedge->periodShiftU = 0;
        coedge->periodShiftV = 0;
      }
  }
  for (KvMdLoop* loop : loops) {
    kvmdUnlinkTopology(loop, kMdUnlinkDownToIt);
    newLoops.pushBack(m_factory.createLoop(loop->coedges));
  }
  for (const auto& [c1, c2] : pairs) {
    if (m_seamCoedges.contains(c1)) wrap = true;
    removeCoedgePair(c1, c2, newLoops);
  }
  return true;
}

KvMdFace* KvMdTopologyMerger::mergeFaceGroup(const KvArray<KvMdTopology*>& group,
                                             bool severalSurfaces, bool multiface) {
  KvMdFace* first = asFace(group.checkedAt(0));
  KvArray<KvMdFace*> faces;
  for (KvMdTopology* element : group)
    faces.pushBack(asFace(element));
  KvMdShell* shell = first->shell;
  KvGeSurface* surface = first->surface;
  const bool reversed = first->reversed;
  const KvArray<KvMdTopology*> oldElements =
      KvMdTopology::getDescendantsByTypeMask(group, (1u << kMdVertex) | (1u << kMdEdge));
  KvArray<KvGeSurface*> surfaces;
  {
    KvMdPtrHashSet seen;
    for (const KvMdFace* face : faces)
      if (face->surface && seen.insert(face->surface)) surfaces.pushBack(face->surface);
  }
  bool anyWrap = false;
  for (const KvMdFace* face : faces)
    anyWrap = anyWrap || face->seamless;

  // Faces on one closed surface whose seams lie apart: together they go all the way around.
  bool wrapsAround = false;
  KvMdPtrHashSet addedSeams;
  if (faces.length() >= 2 && !anyWrap && m_seamEdgeMode == 0 && !surfaces.isEmpty()) {
    bool allU = true, allV = true;
    for (const KvGeSurface* each : surfaces) {
      double period = 0.0;
      allU = allU && kvgeIsSurfacePeriodic(true, each, m_tolerance.equalPoint, &period);
      allV = allV && kvgeIsSurfacePeriodic(false, each, m_tolerance.equalPoint, &period);
    }
    if (allU || allV) {
      KvArray<KvMdEdge*> seams;
      for (const KvMdFace* face : faces)
        for (const KvMdLoop* loop : face->loops)
          for (const KvMdCoedge* coedge : loop->coedges)
            if (coedge && coedge->edge && kvmdIsSeamCoedge(coedge))
              kvmdAppendUnique(seams, coedge->edge);
      auto contains = [&](const KvMdEdge* e, const KvMdEdge* other) {
        return e->curve3d && e->curve3d->isOn(kvmdEdgeEndPoint(*other, 0), m_tolerance) &&
               e->curve3d->isOn(kvmdEdgeEndPoint(*other, 1), m_tolerance) &&
               e->curve3d->isOn(other->midPoint(), m_tolerance);
      };
      for (int32_t i = 0; i < seams.length() && !wrapsAround; ++i)
        for (int32_t j = i + 1; j < seams.length() && !wrapsAround; ++j) {
          const KvMdEdge* e1 = seams[i];
          const KvMdEdge* e2 = seams[j];
          bool touch = false;
          for (int32_t a = 0; a < 2 && !touch; ++a)
            for (int32_t b = 0; b < 2 && !touch; ++b)
              touch = kvmdEdgeEndPoint(*e1, a).isEqualTo(kvmdEdgeEndPoint(*e2, b), m_tolerance);
          if (touch || contains(e1, e2) || contains(e2, e1)) continue;
          wrapsAround = true;
        }
      if (wrapsAround) {
        for (KvMdFace* face : faces)
          face->seamless = true;
        for (const KvMdEdge* seam : seams)
          for (KvMdCoedge* coedge : seam->collectCoedges())
            if (m_seamCoedges.insert(coedge)) addedSeams.insert(coedge);
        severalSurfaces = true;
      }
    }
  }

  KvArray<KvMdLoop*> loops;
  for (const KvMdFace* face : faces)
    for (KvMdLoop* loop : face->loops)
      if (loop) loops.pushBack(loop);
  KvArray<KvMdLoop*> newLoops;
  bool wrap = false;
  if (!rebuildLoops(loops, newLoops, wrap, severalSurfaces, surfaces, surface, multiface)) {
    // Faces that stay apart do not wrap round, and their seams are no seams to remove: left
    // marked, each would lose its seam in a later group without going all the way round.
    if (wrapsAround) {
      for (KvMdFace* face : faces)
        face->seamless = false;
      KvMdPtrHashSet kept;
      for (const void* coedge : m_seamCoedges.values())
        if (!addedSeams.contains(coedge)) kept.insert(coedge);
      m_seamCoedges = kept;
    }
    return nullptr;
  }

  const bool seamless = wrap || anyWrap || wrapsAround;
  KvMdFace* merged = m_factory.createFace(surface, reversed, newLoops, seamless);
  if (seamless) merged->seamless = merged->isClosedAround(m_tolerance, false);
  for (KvMdLoop* loop : merged->loops)
    loop->face = merged;
  if (wrapsAround) {
    m_hasNewSeamFaces = true;
    m_newSeamFaces.pushBack(merged);
  }

  // The outer loop goes first: the one of the largest positive area.
  if (!multiface && !merged->seamless && merged->loops.length() > 1) {
    int32_t best = -1;
    double bestArea = 0.0;
    for (int32_t i = 0; i < merged->loops.length(); ++i) {
      const double area = merged->loops[i]->signedUvArea();
      if (area > bestArea) {
        bestArea = area;
        best = i;
      }
    }
    if (best > 0) std::swap(merged->loops.writableAt(0), merged->loops.writableAt(best));
  }
  merged->shell = shell;

  KvMdTopologyMergeResult record;
  record.sources = group;
  record.result = merged;
  KvMdPtrHashSet kept;
  for (KvMdEdge* edge : merged->collectEdges())
    kept.insert(edge);
  for (KvMdVertex* vertex : merged->collectVertices())
    kept.insert(vertex);
  for (KvMdTopology* element : oldElements)
    if (!kept.contains(element)) record.removed.pushBack(element);
  for (KvMdTopology* element : record.removed)
    kvmdUnlinkTopology(element, kDetach);
  m_results.pushBack(record);
  return merged;
}
