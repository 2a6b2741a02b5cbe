// The two stages that frame a boolean's geometric work: each input prepared and checked before
// the graph is built, and the combined bodies made into a clean, checked result.

#include <cmath>
#include <memory>

#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvMdAttrib.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdBooleanImpl.h"
#include "KvMdBooleanNotifier.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdPtrHashSet.h"
#include "KvMdStorageManipulator.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvTimelineTracer.h"

namespace {

using S = KvMdBodyProcessorSettings;

bool boxIsValid(const KvGeExtents3d& box) {
  const KvGePoint3d& lo = box.minPoint;
  const KvGePoint3d& hi = box.maxPoint;
  for (int32_t k = 0; k < 3; ++k) {
    if (std::isnan(lo[k]) || std::isnan(hi[k])) return false;
    if (lo[k] > hi[k]) return false;
  }
  return true;
}

// Moves attributes of input 1 onto the result elements they became.
class AttribBehaviorCallback final : public KvMdBooleanCombineInfo::EventCallback {
 public:
  void onEvent(KvMdTopology* input0Element, KvMdTopology* input1Element, KvMdIntersectionElement*,
               KvMdTopology* resultElement) override {
    if (!resultElement || !input1Element) return;
    if (input0Element)
      resultElement->attribs.mergeFrom(input1Element->attribs);
    else
      input1Element->attribs.moveTransferable(resultElement->attribs);
  }
};

bool bothCoedgesIn(const KvMdCopair& pair, const KvMdFace* face) {
  return pair.coedges[0] && pair.coedges[1] && pair.coedges[0]->owningFace() == face &&
         pair.coedges[1]->owningFace() == face;
}

// A seam removed from the result is no longer kept by either modifier.
void forgetCoedge(KvMdBooleanBodyModifier& modifier, KvMdCoedge* coedge) {
  if (bool* kept = modifier.m_keptCoedges.find(coedge)) *kept = false;
}

void forgetEdge(KvMdBooleanBodyModifier& modifier, KvMdEdge* edge) {
  bool* kept = modifier.m_keptEdges.find(edge);
  if (!kept) return;
  while (modifier.m_copiedEdges.remove(edge)) {
  }
  *kept = false;
}

void forgetVertex(KvMdBooleanBodyModifier& modifier, KvMdVertex* vertex) {
  if (bool* kept = modifier.m_keptVertices.find(vertex)) *kept = false;
}

// The first modifier to name a surface gives its set; later ones are ignored.
void addCoincidentSurfaces(const KvMdBooleanBodyModifier& modifier, KvMdPtrSetMap& map) {
  const KvMdPtrSetMap& own = modifier.m_coincidentSurfaces;
  for (int32_t i = 0; i < own.count(); ++i) {
    const void* surface = own.keyAt(i);
    if (!surface || map.find(surface)) continue;
    KvMdPtrHashSet& set = map.entry(surface);
    for (const void* other : own.setAt(i).values())
      set.insert(other);
  }
}

}  // namespace

KvMdValidatorOptions KvMdBooleanImpl::validationOptions(
    bool given, const KvMdValidatorOptions& options, const KvMdBodyProcessorSettings& preprocessing,
    KvMdBody* body, bool allowUnpaired) const {
  const bool refined = preprocessing.hasOption(S::refineBody);
  const bool multifaces =
      m_settings.postprocessing().hasOption(S::mergeMultifacesBySurfacePointer) ||
      m_settings.postprocessing().hasOption(S::mergeMultifacesBySurfaceComparison);
  KvMdValidatorOptions out = given ? options : KvMdValidatorOptions();
  if (!given) {
    KvGeTolerance tol = m_settings.tolerance;
    if (refined) tol.equalPoint *= 1.05;
    out.setTolerance(tol);
    out.setBodyType(body ? body->bodyType() : kMdSolidBody);
    out.setAllowOpenShells(allowUnpaired);
  }
  out.setCheckShellConnectivity(!(multifaces || refined));
  out.setCheckLoopOrientation(!(multifaces || refined));
  out.setAllowLoopsCommonVertex(multifaces || refined);
  return out;
}

int32_t KvMdBooleanImpl::preprocessInputBody(int32_t index) {
  TimelineScope scope("preprocessInputBody");
  KvMdBody* body = m_bodies[index];
  m_emptyInput[index] = body->complexes.isEmpty();
  if (m_emptyInput[index]) return 0;

  const KvMdBodyProcessorSettings& settings = m_settings.preprocessing(index);
  const bool refine = settings.hasOption(S::refineBody);
  KvMdBodyProcessor processor(body, settings);
  if (refine) {
    KvArray<KvGeExtents3d> boxes;
    for (const KvMdFace* face : m_bodies[1 - index]->collectFaces())
      boxes.pushBack(face->getExtents());
    processor.setOtherFaceBoxes(boxes);
  }
  processor.setCallbacks(m_callbacks);
  if (processor.run() != eOk) return KvMdBoolean::kInvalidInputBody;

  KvGeTolerance& tol = m_settings.tolerance;
  if (refine) {
    tol = processor.settings.tolerance;
    // A NaN is no tolerance either.
    if (!(tol.equalPoint <= 1.0) || !(tol.equalPoint >= 0.0)) return KvMdBoolean::kBadTolerance;
  }
  if (settings.hasOption(S::fixImportedBody)) {
    // An import fix that ends on no usable tolerance has not fixed the body: taking the larger
    // value would carry an infinite one into every later comparison.
    const double raised = processor.settings.tolerance.equalPoint;
    if (!std::isfinite(raised) || raised < 0.0) return KvMdBoolean::kBadTolerance;
    if (raised > tol.equalPoint) tol.equalPoint = raised;
  }

  if (m_settings.getValidateInput(index)) {
    if (!body->collectFreeEdges().isEmpty() || !body->collectFreeVertices().isEmpty())
      return KvMdBoolean::kInvalidInputBody;
    const KvMdValidatorOptions options =
        validationOptions(m_settings.hasInputOptions[index], m_settings.inputOptions[index],
                          settings, body, m_incompleteInput[index]);
    if (!kvmdIsBodyValid(body, options)) return KvMdBoolean::kInvalidInputBody;
  }
  m_inputBoxes[index] = body->getExtents();
  return boxIsValid(m_inputBoxes[index]) ? 0 : int32_t(KvMdBoolean::kInvalidInputBody);
}

int32_t KvMdBooleanImpl::runFinalization() {
  TimelineScope scope("runFinalization");
  probe(Stage::kFinalisation);
  if (m_settings.preprocessing(0).hasOption(S::refineBody)) removeAuxiliarySeams();

  AttribBehaviorCallback attributes;
  traverseEvents(&attributes, kMdEventVertices | kMdEventEdges | kMdEventFaces,
                 kMdEventFromInput1Only | kMdEventFromBoth, kMdEventInResult);
  const KvMdBooleanNotifier notifier(m_callbacks, m_settings.mode);
  notifier.afterBooleanCombine(this);

  auto coincident = std::make_shared<KvMdPtrSetMap>();
  for (KvMdBooleanBodyModifier* modifier : m_modifiers)
    if (modifier) addCoincidentSurfaces(*modifier, *coincident);
  {
    KvMdBodyProcessor processor(m_bodies[0], m_settings.postprocessing());
    processor.setCallbacks(m_callbacks);
    processor.setCoincidentSurfaces(coincident);
    // A failed clean-up (a body emptied by it answers eInvalidFix) is no result.
    if (processor.run() != eOk) return KvMdBoolean::kInvalidOutputBody;
  }

  {
    KvMdStorageManipulator manipulator;
    manipulator.adoptBody(m_bodies[0], m_keepInputs);
    manipulator.adoptBody(m_bodies[1], m_keepInputs);
    manipulator.rebuild(m_bodies[0]);
  }
  delete m_graph;
  m_graph = nullptr;
  if (!m_keepInputs) m_bodies[1] = nullptr;

  if (m_settings.mode == kMdBooleanOnRegions) completeEdgeVertices();

  if (m_settings.validateOutput) {
    KvMdValidatorOptions options =
        validationOptions(m_settings.hasOutputOptions, m_settings.outputOptions,
                          m_settings.preprocessing(0), m_bodies[0], m_settings.allowIncomplete);
    // A non-regularized intersection keeps faces where the bodies overlap and wires and points
    // where they merely touch. The validator would take that mixture for a solid and refuse
    // every such result; it is checked as what it holds.
    if (!m_settings.hasOutputOptions && m_settings.nonRegularized && m_bodies[0] &&
        m_bodies[0]->bodyType() == kMdCompositeBody)
      options.setMixedBody();
    // A result that fails validation reports 8, as a subdivided body does.
    if (!kvmdIsBodyValid(m_bodies[0], options)) return KvMdBoolean::kInvalidSubdividedBody;
  }
  return 0;
}

void KvMdBooleanImpl::completeEdgeVertices() {
  KvMdBody* result = m_bodies[0];
  if (!result) return;
  KvMdTopologyFactory factory(false);
  factory.attachToBody(result);
  for (KvMdEdge* edge : result->collectEdges()) {
    if (!edge || !edge->curve3d || (edge->start && edge->end)) continue;
    const double lower = edge->domain.lowerBound;
    const double upper = edge->domain.upperBound;
    for (int32_t end = 0; end < 2; ++end) {
      KvMdVertex*& slot = end == 0 ? edge->start : edge->end;
      if (slot) continue;
      const bool atLower = (end == 0) != edge->reversed;
      slot = factory.createVertex(edge->curve3d->evalPoint(atLower ? lower : upper));
      slot->incidentEdges.pushBack(edge);
    }
  }
  factory.releaseStorage();
}

void KvMdBooleanImpl::removeAuxiliarySeams() {
  KvMdBody* result = m_bodies[0];
  if (!result) return;
  const double tol = m_settings.tolerance.equalPoint;
  KvArray<KvMdVertex*> candidates;
  auto addCandidate = [&candidates](KvMdVertex* v) {
    if (!v) return;
    for (KvMdVertex* c : candidates)
      if (c == v) return;
    candidates.pushBack(v);
  };
  for (KvMdFace* face : result->collectFaces()) {
    if (!face || !face->surface) continue;
    const bool periodic = kvgeIsSurfacePeriodic(true, face->surface, tol, nullptr) ||
                          kvgeIsSurfacePeriodic(false, face->surface, tol, nullptr);
    const KvArray<KvMdEdge*> edges = face->collectEdges();
    KvMdPtrCountMap uses;
    KvArray<KvMdEdge*> seams;
    for (KvMdEdge* edge : edges) {
      for (KvMdVertex* v : {edge->start, edge->end})
        if (v) ++uses.insert(v);
      for (const KvMdCopair& pair : edge->copairs)
        if (bothCoedgesIn(pair, face)) {
          seams.pushBack(edge);
          break;
        }
    }
    if (seams.isEmpty() || periodic) continue;
    bool oddVertex = false;
    for (KvMdVertex* v : face->collectVertices()) {
      const int32_t* count = uses.find(v);
      if (!count || *count != 2) oddVertex = true;
    }
    if (!oddVertex) continue;

    for (KvMdEdge* edge : seams) {
      for (int32_t p = edge->copairs.length() - 1; p >= 0; --p) {
        const KvMdCopair pair = edge->copairs[p];
        if (!bothCoedgesIn(pair, face)) continue;
        for (KvMdCoedge* coedge : pair.coedges) {
          for (KvMdBooleanBodyModifier* modifier : m_modifiers)
            if (modifier) forgetCoedge(*modifier, coedge);
          kvmdUnlinkTopology(
              coedge, kMdUnlinkOwnUp | kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt);
        }
        edge->copairs.removeAt(p);
      }
      if (!edge->copairs.isEmpty()) continue;
      for (KvMdBooleanBodyModifier* modifier : m_modifiers)
        if (modifier) forgetEdge(*modifier, edge);
      addCandidate(edge->start);
      addCandidate(edge->end);
      kvmdUnlinkTopology(edge,
                         kMdUnlinkOwnUp | kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt);
    }
  }
  for (KvMdVertex* v : candidates) {
    if (!v->incidentEdges.isEmpty()) continue;
    for (KvMdBooleanBodyModifier* modifier : m_modifiers)
      if (modifier) forgetVertex(*modifier, v);
    kvmdUnlinkTopology(v, kMdUnlinkOwnUp | kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt);
  }
  for (KvMdFace* face : result->collectFaces()) {
    for (int32_t l = face->loops.length() - 1; l >= 0; --l) {
      KvMdLoop* loop = face->loops[l];
      if (loop && !loop->coedges.isEmpty()) continue;
      if (loop) loop->face = nullptr;
      face->loops.removeAt(l);
    }
  }
}
