#include "KvMdArxMergerCallbacks.h"

#include <utility>

#include "KvArray.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBooleanCombineInfo.h"
#include "KvMdPtrContainers.h"
#include "KvMdPtrHashSet.h"
#include "KvMdSplitBodyInfo.h"
#include "KvMdTopology.h"
#include "KvMdTopologyMerger.h"

namespace {

// Origin codes of result faces.
constexpr int32_t kFromInput0 = 1;
constexpr int32_t kFromInput1 = 2;
constexpr int32_t kFromBoth = 3;

constexpr int32_t kSubtraction = 1;

bool carriesSeamMark(const KvMdEdge* edge) {
  return kvmdHasAttribOfClass(edge->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass());
}

}  // namespace

class KvMdArxMergerCallbacks::Impl {
 public:
  explicit Impl(KvMdArxMergerCallbacks* owner) : owner(owner) {}

  // A face no origin was recorded for (every face while preprocessing merges, and a face made
  // after the combination, by an earlier merge) counts as one of the first input's: the result
  // is the first input's body, and that keeps its faces apart unless a seam or an intersection
  // edge lies between them.
  int32_t originOf(const KvMdFace* face) const {
    const int32_t* code = faceOrigins.find(face);
    return code ? *code : kFromInput0;
  }

  // An edge of the first input whose faces all come from that input alone (or that has none),
  // or that lies between faces of both inputs at least twice.
  bool isProtectedInputEdge(const KvMdEdge* edge) const {
    if (!input0Edges.contains(edge)) return false;
    int32_t both = 0;
    bool allFirst = true;
    for (const KvMdFace* face : edge->collectFaces()) {
      const int32_t code = originOf(face);
      if (code != kFromInput0) allFirst = false;
      if (code == kFromBoth) ++both;
    }
    return allFirst || both >= 2;
  }

  class ArxCustomFaceCheck;
  class EventCallbackIntersection;

  // Face -> origin code; the first code recorded for a face stays.
  KvMdPtrCountMap faceOrigins;
  KvMdPtrHashSet input0Edges;
  KvMdPtrHashSet input0FaceEdges;
  int32_t operation = 0;
  bool active = false;
  KvMdArxMergerCallbacks* owner;
};

class KvMdArxMergerCallbacks::Impl::ArxCustomFaceCheck : public CustomTopoCheck {
 public:
  explicit ArxCustomFaceCheck(const Impl* impl)
      : m_impl(impl),
        m_input0Edges(&impl->input0Edges),
        m_input0FaceEdges(&impl->input0FaceEdges),
        m_operation(impl->operation) {}
  virtual ~ArxCustomFaceCheck() = default;

  bool checkPair(const KvMdTopology* a, const KvMdTopology* b) override {
    const auto* fa = a && a->type() == kMdFace ? static_cast<const KvMdFace*>(a) : nullptr;
    const auto* fb = b && b->type() == kMdFace ? static_cast<const KvMdFace*>(b) : nullptr;
    if (fa == fb) return true;
    bool seam = false;
    bool newOrSeam = false;
    if (fa && fb)
      for (const KvMdEdge* edge : fa->commonEdges(fb)) {
        const bool marked = carriesSeamMark(edge);
        seam = seam || marked;
        newOrSeam = newOrSeam || marked || !m_input0Edges->contains(edge);
      }
    const int32_t ca = fa ? m_impl->originOf(fa) : 0;
    const int32_t cb = fb ? m_impl->originOf(fb) : 0;
    const int32_t lo = ca < cb ? ca : cb;
    const int32_t hi = ca < cb ? cb : ca;
    if (lo == kFromInput0 && hi == kFromInput0)
      return m_operation == kSubtraction ? newOrSeam : seam;
    if (lo == kFromInput1 && hi == kFromInput1) return seam;
    if (lo == kFromBoth && hi == kFromBoth) return newOrSeam;
    if (lo == kFromInput0 && hi == kFromInput1) return true;
    if (lo == kFromInput1 && hi == kFromBoth) return true;
    if (lo == kFromInput0 && hi == kFromBoth) return newOrSeam;
    // A face and something that is not one: only edges come in pairs like that, and they pass.
    return true;
  }

  bool checkCoedge(const KvMdTopology* element) override {
    if (!element || element->type() != kMdCoedge) return true;
    const KvMdEdge* edge = static_cast<const KvMdCoedge*>(element)->edge;
    if (!edge) return true;
    if (carriesSeamMark(edge)) return true;
    if (m_impl->isProtectedInputEdge(edge)) return false;
    return m_input0FaceEdges->contains(edge);
  }

 private:
  const Impl* m_impl;
  const KvMdPtrHashSet* m_input0Edges;
  const KvMdPtrHashSet* m_input0FaceEdges;
  int32_t m_operation;
};

class KvMdArxMergerCallbacks::Impl::EventCallbackIntersection
    : public KvMdBooleanCombineInfo::EventCallback {
 public:
  EventCallbackIntersection(Impl* impl, KvMdIntersectionGraphInfo* graph)
      : m_impl(impl), m_graph(graph) {}
  virtual ~EventCallbackIntersection() = default;

  void onEvent(KvMdTopology* input0Element, KvMdTopology* input1Element, KvMdIntersectionElement*,
               KvMdTopology* resultElement) override {
    if (!resultElement || (!input0Element && !input1Element)) return;
    const int32_t code = input0Element && input1Element ? kFromBoth
                         : input0Element                ? kFromInput0
                                                        : kFromInput1;
    if (!m_impl->faceOrigins.find(resultElement)) m_impl->faceOrigins.insert(resultElement) = code;
  }

 private:
  Impl* m_impl;
  // Kept for the callback's contract; the origins need nothing of the graph.
  [[maybe_unused]] KvMdIntersectionGraphInfo* m_graph;
};

namespace {

// Puts the first member the test accepts at the front of each group, swapping it with the one
// there.
template <class Accept>
void frontFirstAccepted(KvMdTopologyGroups& groups, Accept accept) {
  for (int32_t g = 0; g < groups.length(); ++g) {
    KvArray<KvMdTopology*>& group = groups.writableAt(g);
    for (int32_t i = 0; i < group.length(); ++i)
      if (accept(group[i])) {
        if (i > 0) std::swap(group.writableAt(0), group.writableAt(i));
        break;
      }
  }
}

}  // namespace

KvMdArxMergerCallbacks::KvMdArxMergerCallbacks() : m_impl(std::make_unique<Impl>(this)) {}

KvMdArxMergerCallbacks::~KvMdArxMergerCallbacks() = default;

int32_t KvMdArxMergerCallbacks::beforeBoolean(KvMdBody*, KvMdBody*, int32_t operation) {
  m_impl->operation = operation;
  m_impl->active = true;
  return 0;
}

void KvMdArxMergerCallbacks::afterSubdivision(KvMdSplitBodyInfo* input0, KvMdSplitBodyInfo*) {
  if (!m_impl->active || !input0) return;
  KvArray<KvMdTopology*> originals;
  KvArray<KvMdTopology*> pieces;
  input0->collectOriginals(originals, false, kMdEdge);
  for (KvMdTopology* edge : originals) {
    m_impl->input0Edges.insert(edge);
    input0->piecesOf(pieces, edge);
    for (KvMdTopology* piece : pieces)
      if (piece && piece->type() == kMdEdge) m_impl->input0Edges.insert(piece);
  }
  input0->collectOriginals(originals, false, kMdFace);
  for (KvMdTopology* face : originals) {
    input0->piecesOf(pieces, face);
    for (KvMdTopology* piece : pieces)
      if (piece && piece->type() == kMdFace)
        for (KvMdEdge* edge : static_cast<KvMdFace*>(piece)->collectEdges())
          m_impl->input0FaceEdges.insert(edge);
  }
}

void KvMdArxMergerCallbacks::afterBooleanCombine(KvMdBooleanCombineInfo* info) {
  if (!m_impl->active || !info) return;
  Impl::EventCallbackIntersection callback(m_impl.get(), info->intersectionGraph());
  info->traverseEvents(&callback, kMdEventFaces,
                       kMdEventFromInput0Only | kMdEventFromInput1Only | kMdEventFromBoth,
                       kMdEventInResult | kMdEventNotInResult);
}

void KvMdArxMergerCallbacks::onMergeFaces(KvMdTopologyMergeInfo* info) {
  auto* merger = dynamic_cast<KvMdTopologyMerger*>(info);
  if (!merger) return;
  if (!m_impl->active) {
    merger->collectFaceCandidates({}, false);
    merger->mergeGroups(nullptr);
    return;
  }
  Impl::ArxCustomFaceCheck check(m_impl.get());
  merger->collectFaceCandidates(KvArray<CustomTopoCheck*>{&check}, false);
  KvMdTopologyGroups groups = merger->faceGroups();
  frontFirstAccepted(groups, [&](const KvMdTopology* face) {
    return m_impl->originOf(static_cast<const KvMdFace*>(face)) != kFromInput1;
  });
  merger->mergeGroups(&groups);
}

void KvMdArxMergerCallbacks::onMergeEdges(KvMdTopologyMergeInfo* info) {
  auto* merger = dynamic_cast<KvMdTopologyMerger*>(info);
  if (!merger) return;
  merger->collectEdgeCandidates({}, false);
  if (!m_impl->active) {
    merger->mergeGroups(nullptr);
    return;
  }
  KvMdTopologyGroups groups = merger->edgeGroups();
  frontFirstAccepted(
      groups, [&](const KvMdTopology* edge) { return m_impl->input0FaceEdges.contains(edge); });
  merger->mergeGroups(&groups);
}
