#include "KvMdTopologyMerger.h"

#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeAnalyticRecognizer.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBodyStorage.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdTopology.h"
#include "KvMdUniteMultifacesInfo.h"

KvArray<KvArray<const void*>> kvmdConnectedGroups(const KvMdPtrHashSet& nodes,
                                                  const KvMdPtrSetMap& neighbours) {
  // No check for removed members: a KvMdPtrHashSet cannot remove one, so its index and its
  // member array always agree.
  KvArray<KvArray<const void*>> groups;
  KvMdPtrHashSet visited(nodes.length());
  struct Frame {
    const KvMdPtrHashSet* next;
    int32_t at;
  };
  std::vector<Frame> stack;
  for (const void* start : nodes.values()) {
    if (!visited.insert(start)) continue;
    KvArray<const void*> group;
    group.pushBack(start);
    stack.push_back({neighbours.find(start), 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (!top.next || top.at >= top.next->length()) {
        stack.pop_back();
        continue;
      }
      const void* node = top.next->at(top.at++);
      if (!visited.insert(node)) continue;
      group.pushBack(node);
      stack.push_back({neighbours.find(node), 0});
    }
    groups.pushBack(group);
  }
  return groups;
}

KvMdTopologyMerger::KvMdTopologyMerger() : m_candidates(std::make_unique<KvMdMergeCandidates>()) {}

KvMdTopologyMerger::~KvMdTopologyMerger() = default;

void KvMdTopologyMerger::setBody(KvMdBody* body) {
  m_body = body;
  if (body) m_factory.attachToBody(body);
}

void KvMdTopologyMerger::setKnownEqualSurfaces(const KvMdPtrSetMap* map) {
  m_knownEqualSurfaces.clear();
  m_hasKnownEqualSurfaces = map != nullptr;
  if (!map) return;
  for (int32_t i = 0; i < map->count(); ++i) {
    KvMdPtrHashSet& set = m_knownEqualSurfaces.entry(map->keyAt(i));
    for (const void* member : map->setAt(i).values())
      set.insert(member);
  }
}

bool KvMdTopologyMerger::canMerge(const KvMdTopology* a, const KvMdTopology* b) const {
  if (!a || !b) return false;
  const KvMdPtrSetMap* map = nullptr;
  if (m_mergeStage == kMdFace && a->type() == kMdFace && b->type() == kMdFace)
    map = &m_candidates->faceNeighbours;
  else if (m_mergeStage == kMdEdge && a->type() == kMdEdge && b->type() == kMdEdge)
    map = &m_candidates->edgeNeighbours;
  if (!map) return false;
  const KvMdPtrHashSet* set = map->find(a);
  return set && set->contains(b);
}

void KvMdTopologyMerger::run() {
  if (!m_body) return;
  if (m_mergeFaces || m_mergeMultifacesBySurfaceComparison || m_mergeMultifacesBySurfacePointer)
    groupEqualSurfaces();
  if (m_mergeFaces) facePass();
  if (m_mergeEdges) edgePass();
  if (m_mergeMultifacesBySurfaceComparison || m_mergeMultifacesBySurfacePointer) multifacePass();
}

void KvMdTopologyMerger::facePass() {
  m_mergeStage = kMdFace;
  m_multifaceMode = false;
  if (m_callbacks) {
    m_callbacks->onMergeFaces(this);
  } else {
    collectFaceCandidates({}, false);
    mergeGroups(nullptr);
  }
  removeSeamEdgeMarks();
}

void KvMdTopologyMerger::edgePass() {
  m_mergeStage = kMdEdge;
  if (m_callbacks) {
    m_callbacks->onMergeEdges(this);
    return;
  }
  collectEdgeCandidates({}, false);
  mergeGroups(nullptr);
}

namespace {

// What the multiface pass hands the callbacks that take it over; lives for the one call.
class KvMdUniteMultifacesInfoImpl : public KvMdUniteMultifacesInfo {
 public:
  explicit KvMdUniteMultifacesInfoImpl(KvMdTopologyMerger* merger) : m_merger(merger) {}
  virtual ~KvMdUniteMultifacesInfoImpl() = default;

  KvMdBody* body() const override { return m_merger->body(); }
  KvArray<std::pair<KvMdFace*, KvArray<KvMdFace*>>> multifaces(
      const KvArray<KvArray<KvMdTopology*>>* groups) override {
    KvArray<std::pair<KvMdFace*, KvArray<KvMdFace*>>> out;
    for (const KvMdTopologyMergeResult& record : m_merger->mergeGroups(groups)) {
      KvArray<KvMdFace*> sources;
      for (KvMdTopology* source : record.sources)
        sources.pushBack(static_cast<KvMdFace*>(source));
      out.pushBack({static_cast<KvMdFace*>(record.result), sources});
    }
    return out;
  }

 private:
  KvMdTopologyMerger* m_merger;
};

}  // namespace

void KvMdTopologyMerger::multifacePass() {
  m_mergeStage = kMdFace;
  m_multifaceMode = true;
  if (m_callbacks) {
    KvMdUniteMultifacesInfoImpl info(this);
    m_callbacks->onUniteMultifaces(&info);
    return;
  }
  mergeGroups(nullptr);
}

KvArray<KvMdTopologyMergeResult> KvMdTopologyMerger::mergeGroups(const KvMdTopologyGroups* groups) {
  m_results.clear();
  if (m_mergeStage == kMdFace) {
    const KvMdTopologyGroups list =
        groups ? *groups : (m_multifaceMode ? multifaceGroups() : faceGroups());
    const KvArray<bool> several = markMultiSurfaceGroups(list);
    if (!m_multifaceMode) {
      for (int32_t i = 0; i < list.length(); ++i) {
        const KvArray<KvMdTopology*>& group = list[i];
        // Groups handed in by callbacks may hold anything: what is not a face has no shell to
        // read, and the group merge turns it down with its error.
        const KvMdTopology* head = group.checkedAt(0);
        KvMdShell* shell =
            head && head->type() == kMdFace ? static_cast<const KvMdFace*>(head)->shell : nullptr;
        KvMdFace* face = mergeFaceGroup(group, several[i], false);
        if (!face) continue;
        invalidateMergedFace(face);
        kvmdReplaceFacesInShell(shell, face, group);
      }
    } else {
      // Without a group to unite the lumps stay apart: one shell of separate closed parts is
      // no longer connected.
      if (!list.isEmpty()) gatherIntoOneShell();
      KvArray<std::pair<KvMdFace*, int32_t>> merged;
      for (int32_t i = 0; i < list.length(); ++i) {
        KvMdFace* face = mergeFaceGroup(list[i], several[i], true);
        if (!face) continue;
        invalidateMergedFace(face);
        merged.pushBack({face, i});
      }
      // The faces leave their shells only once every group is united.
      for (const auto& [face, i] : merged)
        kvmdReplaceFacesInShell(static_cast<KvMdFace*>(list[i][0])->shell, face, list[i]);
    }
  } else if (m_mergeStage == kMdEdge) {
    const KvMdTopologyGroups list = groups ? *groups : edgeGroups();
    for (const KvArray<KvMdTopology*>& group : list)
      mergeEdgesGroup(group);
  }
  transferAttributes();
  // The callbacks may ask canMerge about the merged body.
  if (m_mergeStage == kMdFace && !m_multifaceMode && m_callbacks) collectFaceCandidates({}, false);
  return m_results;
}

void KvMdTopologyMerger::transferAttributes() {
  for (const KvMdTopologyMergeResult& record : m_results) {
    if (!record.result || record.sources.isEmpty()) continue;
    kvmdMoveAttribs(record.sources[0]->attribs, record.result->attribs);
    for (int32_t i = 1; i < record.sources.length(); ++i)
      kvmdMergeAttribs(record.result->attribs, record.sources[i]->attribs, false);
  }
}

void KvMdTopologyMerger::removeSeamEdgeMarks() {
  if (!m_body || (m_seamEdgeMode != 1 && m_seamEdgeMode != 2)) return;
  KvMdBodyStorage* storage = m_body->storage;
  if (!storage) return;
  for (KvMdEdge* edge : storage->edges)
    if (edge) kvmdRemoveAttribsOfClass(edge->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass());
}

// --- sameness --------------------------------------------------------------------------------

int32_t KvMdTopologyMerger::surfaceGroupOf(const KvGeSurface* surface) const {
  const int32_t* at = m_surfaceGroupIndex.find(surface);
  return at ? *at : -1;
}

namespace {

bool sameRules(const KvMdTopologyMerger& merger, const KvGeSurface* a, const KvGeSurface* b,
               const KvGeTolerance& tol) {
  if (a->kind() == kPlane && b->kind() == kPlane)
    return static_cast<const KvGePlanarEnt*>(a)->isCoplanarTo(*static_cast<const KvGePlanarEnt*>(b),
                                                              tol);
  if (a->kind() == kCylinder && b->kind() == kCylinder) return merger.isSameCylinder(a, b);
  return false;
}

// What the sameness rules compare of a surface when surfaces are simplified: an analytic surface
// as it is, a free-form one as the analytic surface it is within the tolerance, made into 'made';
// null when it is none.
const KvGeSurface* analyticForm(const KvGeSurface* surface, const KvGeTolerance& tol,
                                std::unique_ptr<KvGeSurface>& made) {
  if (kvgeIsAnalyticKind(surface->kind())) return surface;
  KvGeAnalyticRecognizer recognizer;
  recognizer.setTolerance(tol.equalPoint);
  made = recognizer.recognizeSurface(surface, nullptr);
  return made.get();
}

bool parallelEitherWay(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeTolerance& tol) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.parallelWithin(b, tol, status);
}

}  // namespace

bool KvMdTopologyMerger::isSameSurface(const KvGeSurface* a, const KvGeSurface* b) const {
  if (a == b) return true;
  if (!a || !b) return false;
  if (m_mergeOnlySameTyped && a->kind() != b->kind()) return false;
  if (m_hasKnownEqualSurfaces) {
    const KvMdPtrHashSet* as = m_knownEqualSurfaces.find(a);
    const KvMdPtrHashSet* bs = m_knownEqualSurfaces.find(b);
    if ((as && as->contains(b)) || (bs && bs->contains(a))) return true;
  }
  const int32_t ga = surfaceGroupOf(a);
  if (ga >= 0 && m_surfaceGroups[ga].contains(b)) return true;
  const int32_t gb = surfaceGroupOf(b);
  if (gb >= 0 && m_surfaceGroups[gb].contains(a)) return true;
  if (!m_compareGeometry) return false;
  if ((a->kind() == kPlane && b->kind() == kPlane) ||
      (a->kind() == kCylinder && b->kind() == kCylinder))
    return sameRules(*this, a, b, m_tolerance);
  if (!m_simplifySurfaces) return false;
  std::unique_ptr<KvGeSurface> madeA, madeB;
  const KvGeSurface* formA = analyticForm(a, m_tolerance, madeA);
  const KvGeSurface* formB = analyticForm(b, m_tolerance, madeB);
  return formA && formB && sameRules(*this, formA, formB, m_tolerance);
}

bool KvMdTopologyMerger::isSameCylinder(const KvGeSurface* a, const KvGeSurface* b) const {
  if (!a || !b || a->kind() != kCylinder || b->kind() != kCylinder) return false;
  const auto* ca = static_cast<const KvGeCylinder*>(a);
  const auto* cb = static_cast<const KvGeCylinder*>(b);
  const double eps = m_tolerance.equalPoint;
  if (std::fabs(ca->radius() - cb->radius()) > eps) return false;
  const KvGeVector3d axis = ca->axisOfSymmetry();
  if (!parallelEitherWay(axis, cb->axisOfSymmetry(), m_tolerance)) return false;
  const KvGeVector3d offset = ca->origin() - cb->origin();
  return offset.length() <= eps || parallelEitherWay(offset, axis, m_tolerance);
}

bool KvMdTopologyMerger::isSameCurve(const KvGeCurve3d* a, const KvGeCurve3d* b) const {
  if (a == b) return true;
  if (!a || !b || !m_compareGeometry) return false;
  if (a->kind() == kLineSeg3d && b->kind() == kLineSeg3d)
    return static_cast<const KvGeLinearEnt3d*>(a)->isColinearTo(
        *static_cast<const KvGeLinearEnt3d*>(b), m_tolerance);
  if (a->kind() == kCircArc3d && b->kind() == kCircArc3d) return isSameCircle(a, b);
  return false;
}

bool KvMdTopologyMerger::isSameCircle(const KvGeCurve3d* a, const KvGeCurve3d* b) const {
  if (!a || !b || a->kind() != kCircArc3d || b->kind() != kCircArc3d) return false;
  const auto* ca = static_cast<const KvGeCircArc3d*>(a);
  const auto* cb = static_cast<const KvGeCircArc3d*>(b);
  return std::fabs(ca->radius() - cb->radius()) <= m_tolerance.equalPoint &&
         ca->center().isEqualTo(cb->center(), m_tolerance) &&
         parallelEitherWay(ca->normal(), cb->normal(), m_tolerance);
}

void KvMdTopologyMerger::groupEqualSurfaces() {
  m_surfaceGroupIndex = KvMdPtrCountMap();
  m_surfaceGroups.clear();
  if (!m_body) return;
  KvMdPtrHashSet surfaces;
  KvMdPtrSetMap neighbours;
  for (KvMdFace* face : m_body->collectFaces()) {
    const KvGeSurface* s = face->surface;
    if (!s) continue;
    surfaces.insert(s);
    for (const KvMdLoop* loop : face->loops) {
      if (!loop) continue;
      for (const KvMdCoedge* coedge : loop->coedges) {
        if (!coedge) continue;
        const KvMdCoedge* partner = coedge->copairMate();
        const KvMdFace* other = partner ? partner->owningFace() : nullptr;
        const KvGeSurface* t = other ? other->surface : nullptr;
        if (!t || t == s || !isSameSurface(s, t)) continue;
        surfaces.insert(t);
        kvmdLinkNeighbours(neighbours, s, t);
      }
    }
  }
  const KvArray<KvArray<const void*>> groups = kvmdConnectedGroups(surfaces, neighbours);
  for (int32_t i = 0; i < groups.length(); ++i) {
    m_surfaceGroups.pushBack(KvMdPtrHashSet());
    KvMdPtrHashSet& set = m_surfaceGroups.writableAt(i);
    for (const void* s : groups[i]) {
      m_surfaceGroupIndex.insert(s) = i;
      set.insert(s);
    }
  }
}
