#include "KvMdBooleanImpl.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "KvError.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyStorage.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdBooleanNotifier.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdPtrHashSet.h"
#include "KvMdReplayBoolean.h"
#include "KvMdSeamSteps.h"
#include "KvMdStorageManipulator.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "KvTimelineTracer.h"

namespace {

using S = KvMdBodyProcessorSettings;

bool tracing() { return TimelineTracer::currentThreadBuffer() != nullptr; }

// Runs one stage: any exception becomes the stage's code.
template <class Body>
int32_t guarded(int32_t code, Body&& body) {
  try {
    return body();
  } catch (...) {
    return code;
  }
}

bool hasLaminaEdge(const KvMdVertex* vertex) {
  for (const KvMdEdge* edge : vertex->incidentEdges)
    if (edge && edge->isLamina()) return true;
  return false;
}

bool isLaminaTopology(const KvMdTopology* topology) {
  if (!topology) return false;
  if (topology->type() == kMdVertex) return hasLaminaEdge(static_cast<const KvMdVertex*>(topology));
  if (topology->type() == kMdEdge) return static_cast<const KvMdEdge*>(topology)->isLamina();
  return false;
}

}  // namespace

bool kvmdIsIncompleteSheet(const KvMdBody* body) {
  if (!body) return false;
  bool anyFace = false;
  for (const KvMdComplex* complex : body->complexes) {
    if (!complex) continue;
    for (const KvMdShell* shell : complex->shells) {
      if (!shell) continue;
      if (!shell->freeEdges.isEmpty() || !shell->freeVertices.isEmpty()) return false;
      anyFace = anyFace || !shell->faces.isEmpty();
    }
  }
  return anyFace && !body->getLaminaEdges().isEmpty();
}

KvMdBooleanImpl::KvMdBooleanImpl(const KvMdBooleanSettings& settings) : m_settings(settings) {
  m_topologyIds.reserve(1);
}

KvMdBooleanImpl::~KvMdBooleanImpl() {
  // What is still held (inputs, a result never taken, the graph) is released the way a run's
  // leftovers are.
  {
    KvMdStorageManipulator manipulator;
    for (KvMdBody*& body : m_bodies) {
      manipulator.adoptBody(body, false);
      body = nullptr;
    }
    manipulator.rebuild(nullptr);
  }
  delete m_graph;
  m_graph = nullptr;
  for (KvMdBooleanBodyModifier*& modifier : m_modifiers) {
    delete modifier;
    modifier = nullptr;
  }
}

void KvMdBooleanImpl::releaseBody(KvMdBody* body) {
  if (!body) return;
  KvMdStorageManipulator manipulator;
  manipulator.adoptBody(body, false);
  manipulator.rebuild(nullptr);
}

KvMdBody* KvMdBooleanImpl::inputBody(int32_t index) const {
  if (index != 0 && index != 1) throw KvError(eInvalidIndex);
  return m_bodies[index];
}

KvMdIntersectionGraphInfo* KvMdBooleanImpl::intersectionGraph() const { return m_graph; }

void KvMdBooleanImpl::setInputBody(int32_t index, KvMdBody* body, bool takeOwnership) {
  if (index != 0 && index != 1) throw KvError(eInvalidIndex);
  KvMdBody* stored = body && !takeOwnership ? kvmdCopyBody(body, true) : body;
  if (m_bodies[index] != stored) releaseBody(m_bodies[index]);
  m_bodies[index] = stored;
}

KvMdBody* KvMdBooleanImpl::takeResultBody() {
  // A failed run leaves input 0 split halfway: nobody may take that for a result. It may share
  // topology and geometry with input 1 by then, so both are released together, at destruction.
  if (m_ran && m_code != KvMdBoolean::kSuccess) return nullptr;
  KvMdBody* body = m_bodies[0];
  m_bodies[0] = nullptr;
  return body;
}

KvMdBody* KvMdBooleanImpl::takeInputBodyBack() {
  KvMdBody* body = m_bodies[0];
  m_bodies[0] = nullptr;
  if (body && m_ran && m_code != KvMdBoolean::kSuccess) {
    delete m_graph;
    m_graph = nullptr;
    KvMdStorageManipulator manipulator;
    manipulator.adoptBody(body, false);
    manipulator.adoptBody(m_bodies[1], false);
    manipulator.rebuild(body);
    m_bodies[1] = nullptr;
  }
  return body;
}

int32_t KvMdBooleanImpl::runByMode(bool keepInputs) {
  TimelineScope scope("Boolean");
  char note[64];
  if (tracing()) {
    std::snprintf(note, sizeof note, "mode=%d, oper=%d", int(m_settings.mode),
                  int(m_settings.operation));
    scope.note(note);
    if (m_settings.nonRegularized) scope.note("non-regularized");
    if (m_settings.allowIncomplete) scope.note("allow incomplete");
  }
  if (!m_runnable) throw KvError(eInvalidInput, "Boolean operation can't be called twice");
  if (m_settings.nonRegularized &&
      !(m_settings.operation == 2 && (m_settings.mode == 2 || m_settings.mode == 4)))
    throw KvError(eInvalidInput, "Non-regularized mode is not supported for this type of boolean");
  m_runnable = false;
  m_keepInputs = keepInputs;

  // An error before the record is ended drops the record, so the recorder's stack stays sound.
  KvGeReplayScope<KvMdReplayBoolean> replay("Boolean", nullptr, [&] {
    return KvMdReplayBoolean::create(m_settings, m_bodies[0], m_bodies[1], m_callbacks).release();
  });

  int32_t code = KvMdBoolean::kInvalidInput;
  switch (m_settings.mode) {
    case kMdBooleanOnSolids:
      code = guarded(KvMdBoolean::kSolidBooleanCrash, [&] { return runSolidBoolean(); });
      break;
    case kMdBooleanOnRegions:
      code = guarded(KvMdBoolean::kSheetBooleanCrash, [&] { return runSheetBoolean(); });
      break;
    case kMdBooleanOnSheets:
      code = guarded(KvMdBoolean::kSheetBooleanCrash, [&] { return runSheetAssembly(); });
      break;
    case kMdBooleanSplit:
      code = guarded(KvMdBoolean::kSplitBodyCrash, [&] { return runSplit(); });
      break;
    case kMdBooleanOnSheetAndSolid:
      code = guarded(KvMdBoolean::kSheetSolidBooleanCrash, [&] { return runSheetSolidBoolean(); });
      break;
    default:
      break;
  }
  m_ran = true;
  m_code = code;
  if (tracing()) {
    std::snprintf(note, sizeof note, "retcode=%d", int(code));
    scope.note(note);
  }
  if (KvMdReplayBoolean* op = replay.op()) finishReplay(op, code);
  replay.end();
  return code;
}

void KvMdBooleanImpl::finishReplay(KvMdReplayBoolean* op, int32_t code) {
  // Only a successful result is written, and a failed run's half-split body may not even copy
  // cleanly: it is not copied.
  op->setResultBody(
      code == KvMdBoolean::kSuccess && m_bodies[0] ? kvmdCopyBody(m_bodies[0], true) : nullptr,
      true);
  op->hasOutput = true;
  op->code = code;
  op->outputTolerance = m_settings.tolerance;
}

// --- The modes.

int32_t KvMdBooleanImpl::runSolidBoolean() {
  const KvMdBooleanNotifier notifier(m_callbacks, m_settings.mode);
  m_callbackSkip = notifier.beforeBoolean(m_bodies[0], m_bodies[1], m_settings.operation);
  for (int32_t i = 0; i < 2; ++i)
    m_incompleteInput[i] = m_settings.allowIncomplete && m_bodies[i] &&
                           m_bodies[i]->bodyType() == kMdSheetBody &&
                           kvmdIsIncompleteSheet(m_bodies[i]);
  for (KvMdBody* body : m_bodies)
    if (body) body->bodyTypeCache = kMdSolidBody;

  int32_t code =
      guarded(KvMdBoolean::kBodySubdivisionCrash, [&] { return intersectAndSubdivide(); });
  if (code != 0) return code;
  code = selectComponents();
  if (code != 0) return code;
  code = guarded(KvMdBoolean::kMergeShellComponentsFailed, [&] {
    probe(Stage::kMerge);
    return mergeShellComponents(m_settings.postprocessing().hasOption(S::splitNonManifoldEdges));
  });
  if (code != 0) return code;
  code = guarded(KvMdBoolean::kInvalidOutputBody, [&] { return runFinalization(); });
  if (code != 0) return code;
  notifier.afterBoolean(m_bodies[0], code);
  return 0;
}

int32_t KvMdBooleanImpl::selectComponents() {
  int32_t code = guarded(KvMdBoolean::kFindShellComponentsFailed, [&] {
    probe(Stage::kFindComponents);
    return findShellComponents();
  });
  if (code != 0) return code;
  code = guarded(KvMdBoolean::kFilterShellComponentsFailed, [&] {
    probe(Stage::kFilterComponents);
    return filterShellComponents();
  });
  if (code != 0) return code;
  return guarded(KvMdBoolean::kMergeShellComponentsFailed, [&] {
    probe(Stage::kTransitionData);
    return prepareTransitions();
  });
}

int32_t KvMdBooleanImpl::runSheetBoolean() {
  for (KvMdBody* body : m_bodies)
    if (body) body->bodyTypeCache = kMdSheetBody;
  int32_t code =
      guarded(KvMdBoolean::kBodySubdivisionCrash, [&] { return intersectAndSubdivide(); });
  if (code != 0) return code;
  code = guarded(KvMdBoolean::kSheetBooleanCrash, [&] {
    probe(Stage::kCombineSheets);
    return combineSheets();
  });
  if (code != 0) return code;
  return guarded(KvMdBoolean::kInvalidOutputBody, [&] { return runFinalization(); });
}

int32_t KvMdBooleanImpl::runSheetAssembly() {
  const KvMdBooleanNotifier notifier(m_callbacks, m_settings.mode);
  notifier.beforeBoolean(m_bodies[0], m_bodies[1], m_settings.operation);
  for (KvMdBody* body : m_bodies)
    if (body) body->bodyTypeCache = kMdSheetBody;
  int32_t code =
      guarded(KvMdBoolean::kBodySubdivisionCrash, [&] { return intersectAndSubdivide(); });
  if (code != 0) return code;
  code = guarded(KvMdBoolean::kSheetBooleanCrash, [&] {
    probe(Stage::kAssemble);
    return assembleResult(true);
  });
  if (code != 0) return code;
  code = guarded(KvMdBoolean::kInvalidOutputBody, [&] { return runFinalization(); });
  notifier.afterBoolean(m_bodies[0], code);
  return code;
}

int32_t KvMdBooleanImpl::runSplit() {
  const int32_t code =
      guarded(KvMdBoolean::kBodySubdivisionCrash, [&] { return intersectAndSubdivide(); });
  if (code != 0) return code;
  return guarded(KvMdBoolean::kInvalidOutputBody, [&] { return runFinalization(); });
}

int32_t KvMdBooleanImpl::runSheetSolidBoolean() {
  const KvMdBooleanNotifier notifier(m_callbacks, m_settings.mode);
  notifier.beforeBoolean(m_bodies[0], m_bodies[1], m_settings.operation);
  m_incompleteInput[0] = false;
  m_incompleteInput[1] = m_settings.allowIncomplete && m_bodies[1] &&
                         m_bodies[1]->bodyType() == kMdSheetBody &&
                         kvmdIsIncompleteSheet(m_bodies[1]);
  if (m_bodies[0]) m_bodies[0]->bodyTypeCache = kMdSheetBody;
  if (m_bodies[1]) m_bodies[1]->bodyTypeCache = kMdSolidBody;

  int32_t code =
      guarded(KvMdBoolean::kBodySubdivisionCrash, [&] { return intersectAndSubdivide(); });
  if (code != 0) return code;
  if (m_settings.operation == 0) {
    code = guarded(KvMdBoolean::kSheetSolidBooleanCrash, [&] {
      probe(Stage::kAssemble);
      return assembleResult(false);
    });
  } else {
    code = selectComponents();
    if (code == 0)
      code = guarded(KvMdBoolean::kMergeShellComponentsFailed, [&] {
        probe(Stage::kAssemble);
        return assembleSheetSolid();
      });
  }
  if (code != 0) return code;
  code = guarded(KvMdBoolean::kInvalidOutputBody, [&] { return runFinalization(); });
  if (code != 0) return code;
  notifier.afterBoolean(m_bodies[0], code);
  return 0;
}

// --- The common first stage.

int32_t KvMdBooleanImpl::checkInputs() const {
  if (!m_bodies[0] || !m_bodies[1]) return KvMdBoolean::kNullInputBody;
  // A NaN compares false both ways: it is refused together with the negative values.
  if (!(m_settings.tolerance.equalPoint >= 0.0) || !std::isfinite(m_settings.tolerance.equalPoint))
    return KvMdBoolean::kBadTolerance;
  if (m_settings.operation < 0 || m_settings.operation > 2) return KvMdBoolean::kInvalidInput;
  return 0;
}

int32_t KvMdBooleanImpl::intersectAndSubdivide() {
  int32_t code = guarded(KvMdBoolean::kInvalidInput, [&] {
    probe(Stage::kCheckInputs);
    return checkInputs();
  });
  if (code != 0) return code;
  for (int32_t i = 0; i < 2 && code == 0; ++i)
    code = guarded(KvMdBoolean::kInvalidInputBody, [&] {
      probe(Stage::kPreprocess);
      return preprocessInputBody(i);
    });
  if (code != 0) return code;
  code = createSeamEdges();
  if (code != 0) return code;

  m_skipSubdivision = m_emptyInput[0] || m_emptyInput[1] || m_callbackSkip;
  code = guarded(KvMdBoolean::kInvalidIntersectionGraph, [&] {
    probe(Stage::kGraph);
    return buildIntersectionGraph();
  });
  if (code != 0) return code;
  const KvMdBooleanNotifier notifier(m_callbacks, m_settings.mode);
  notifier.afterIntersectionGraph(m_graph);

  for (KvMdBooleanBodyModifier*& modifier : m_modifiers)
    modifier = new KvMdBooleanBodyModifier(m_callbacks);
  for (int32_t i = 0; i < 2; ++i)
    m_modifiers[i]->setInput(i, m_bodies[i], m_graph, m_modifiers[1 - i], this);

  if (!m_skipSubdivision) {
    for (int32_t i = 0; i < 2; ++i) {
      code = guarded(KvMdBoolean::kBodySubdivisionCrash, [&] {
        probe(Stage::kSubdivision);
        return subdivideInput(i);
      });
      if (code != 0) return code;
      if (m_settings.validateSubdivided) {
        KvMdValidatorOptions options =
            validationOptions(m_settings.hasSubdividedOptions, m_settings.subdividedOptions,
                              m_settings.preprocessing(i), m_bodies[i], m_incompleteInput[i]);
        options.setCheckWithinStorage(false);
        // Kept as it always was: a subdivided body that fails validation reports 8, as a
        // failed result does.
        if (!kvmdIsBodyValid(m_bodies[i], options)) return KvMdBoolean::kInvalidSubdividedBody;
      }
    }
    code = guarded(KvMdBoolean::kRestoreOverlapsCrash, [&] {
      probe(Stage::kOverlaps);
      return restoreOverlaps();
    });
    if (code != 0) return code;
  }

  inheritGraphAttributes();
  notifier.afterSubdivision(m_modifiers[0], m_modifiers[1]);
  assignGraphTopologyIds();
  return 0;
}

int32_t KvMdBooleanImpl::createSeamEdges() {
  if (m_settings.mode == kMdBooleanOnRegions) return 0;
  for (int32_t i = 0; i < 2; ++i) {
    const KvMdBodyProcessorSettings& settings = m_settings.preprocessing(i);
    if (!settings.hasOption(S::fixImportedBody)) continue;
    probe(Stage::kSeamEdges);
    // Seams that the clean-up removes again are only worth making where the partner can meet
    // them.
    const KvMdBodyProcessorSettings& after = m_settings.postprocessing();
    KvMdBody* partner =
        after.hasOption(S::removeAllSeamEdges) || after.hasOption(S::removeAddedSeamEdges)
            ? m_bodies[1 - i]
            : nullptr;
    KvMdBodyProcessor processor(m_bodies[i], settings);
    const KvResult result = kvmdCreateSeamEdges(processor, partner, true, false);
    if (result == eInvalidFix) {
      // The body can no longer be used: it is released, not handed on.
      releaseBody(m_bodies[i]);
      m_bodies[i] = nullptr;
      return KvMdBoolean::kCreateSeamEdgesCrash;
    }
    if (result != eOk) return KvMdBoolean::kCreateSeamEdgesCrash;
  }
  return 0;
}

int32_t KvMdBooleanImpl::buildIntersectionGraph() {
  m_graph = new KvMdIntersectionGraph;
  if (m_skipSubdivision) return 0;
  {
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(m_settings.tolerance);
    builder.setOptions(m_settings.healing);
    builder.addTopology(0, m_bodies[0]);
    builder.addTopology(1, m_bodies[1]);
    builder.setGraph(m_graph);
    builder.run();
  }
  m_skipSubdivision = m_graph->isEmpty();

  if (m_settings.validateGraph) {
    KvMdGraphValidatorOptions options;
    if (!m_settings.getGraphValidatorOptions(options)) {
      const bool refined = m_settings.preprocessing(0).hasOption(S::refineBody);
      options.setStopAtFirstError(false);
      KvGeTolerance tol = m_settings.tolerance;
      if (refined) tol.equalPoint *= 1.05;
      options.setTol3d(tol);
      options.setSamplesPerCurve(25);
      options.setCheckEdgeEdgeIntersectionCurves(!refined);
      options.setCheckEdgeIntersectionPoints(!refined);
      options.setCheckIntersectionCurveRepresentationsIn3d(!refined);
      options.setCheckIsolatedIntersectionPoints(!refined);
    }
    bool valid = false;
    if (m_graphValidation) {
      valid = m_graphValidation(m_graphValidationContext, m_graph, options);
    } else {
      KvMdIntersectionGraphValidator validator(options);
      validator.setGraph(m_graph);
      valid = validator.run();
    }
    if (!valid) return KvMdBoolean::kInvalidIntersectionGraph;
  }
  if (!m_settings.allowIncomplete || !(m_incompleteInput[0] || m_incompleteInput[1])) return 0;
  return checkIncompleteSheets();
}

int32_t KvMdBooleanImpl::checkIncompleteSheets() const {
  const KvArray<KvMdIntersectionElement*> curves = m_graph->curves();
  if (curves.isEmpty()) return KvMdBoolean::kInvalidInput;
  for (KvMdIntersectionElement* point : m_graph->points())
    for (int32_t side = 0; side < 2; ++side)
      if (isLaminaTopology(m_graph->generator(point, side))) return KvMdBoolean::kInvalidInput;
  for (KvMdIntersectionElement* curve : curves)
    for (int32_t side = 0; side < 2; ++side) {
      const KvMdTopology* on = m_graph->generator(curve, side);
      if (on && on->type() == kMdEdge && static_cast<const KvMdEdge*>(on)->isLamina())
        return KvMdBoolean::kInvalidInput;
    }
  for (int32_t i = 0; i < 2; ++i) {
    if (!m_incompleteInput[i]) continue;
    for (const KvMdComplex* complex : m_bodies[i]->complexes) {
      if (!complex) continue;
      for (const KvMdShell* shell : complex->shells) {
        if (!shell) continue;
        KvMdPtrHashSet edges;
        for (const KvMdEdge* edge : shell->collectEdges())
          edges.insert(edge);
        bool touched = false;
        for (KvMdIntersectionElement* curve : curves) {
          const KvMdTopology* on = m_graph->generator(curve, i);
          if (!on) continue;
          touched = (on->type() == kMdFace && static_cast<const KvMdFace*>(on)->shell == shell) ||
                    (on->type() == kMdEdge && edges.contains(on));
          if (touched) break;
        }
        if (!touched) return KvMdBoolean::kInvalidInput;
      }
    }
  }
  return 0;
}

void KvMdBooleanImpl::inheritGraphAttributes() {
  if (!m_graph) return;
  KvArray<KvMdIntersectionElement*> elements = m_graph->points();
  elements.appendArray(m_graph->curves());
  for (KvMdIntersectionElement* u : elements) {
    if (!u) continue;
    KvMdTopology* made[2];
    KvMdTopology* on[2];
    int32_t kinds[2];
    for (int32_t h = 0; h < 2; ++h) {
      made[h] = m_modifiers[h]->topologyOf(u);
      on[h] = m_graph->generator(u, h);
      const int32_t type = on[h] ? on[h]->type() : 0;
      kinds[h] = type == kMdFace ? 2 : type == kMdEdge ? 1 : 0;
    }
    const int32_t elementKind = u->kind() == 'p' ? 0 : u->kind() == 'c' ? 1 : 2;
    if (made[1] && on[0])
      on[0]->attribs.copyForTransfer(made[1]->attribs,
                                     KvMdCoincidentFaceContext{0, kinds[0], kinds[1], elementKind});
    if (made[0] && on[1])
      on[1]->attribs.copyForTransfer(made[0]->attribs,
                                     KvMdCoincidentFaceContext{1, kinds[1], kinds[0], elementKind});
  }
}

void KvMdBooleanImpl::assignGraphTopologyIds() {
  uint32_t room = uint32_t(m_topologyIds.count());
  for (const KvMdBody* body : m_bodies)
    if (body && body->storage)
      room += uint32_t(body->storage->vertices.length() + body->storage->edges.length() +
                       body->storage->faces.length());
  for (const KvMdBooleanBodyModifier* modifier : m_modifiers)
    room += uint32_t(modifier->m_pointVertices.count() + modifier->m_curveEdges.count());
  m_topologyIds.reserve(room);

  auto inheritAll = [this](KvMdPtrHashMap& map) {
    map.compact();
    for (const KvMdPtrHashMap::Pair& pair : map.pairs())
      if (pair.key && pair.value) inheritTopologyId(pair.value, pair.key);
  };
  inheritAll(m_modifiers[0]->m_overlapPartners);
  for (KvMdBooleanBodyModifier* modifier : m_modifiers) {
    inheritAll(modifier->m_pointVertices);
    inheritAll(modifier->m_curveEdges);
  }
}

void KvMdBooleanImpl::fillEventSource(int32_t side, KvMdBooleanEventSource& source) const {
  const KvMdBooleanBodyModifier* modifier = m_modifiers[side];
  if (!modifier) return;
  for (const auto& entry : modifier->m_keptVertices)
    source.keptVertices.pushBack({entry.key, entry.value});
  for (const auto& entry : modifier->m_keptEdges)
    source.keptEdges.pushBack({entry.key, entry.value});
  for (const auto& entry : modifier->m_keptFaces)
    source.keptFaces.pushBack({entry.key, entry.value});
  for (const auto& entry : modifier->m_faceSurfaceElements)
    source.faceSurfaceElements.pushBack({entry.key, entry.value});
  source.copiedEdges = modifier->m_copiedEdges;
  source.copiedVertices = modifier->m_copiedVertices;
  source.copiedFaces = modifier->m_copiedFaces;
}

void KvMdBooleanImpl::traverseEvents(EventCallback* callback, int32_t kindMask, int32_t originMask,
                                     int32_t fateMask) {
  KvMdBooleanEventSource sources[2];
  for (int32_t side = 0; side < 2; ++side)
    fillEventSource(side, sources[side]);
  kvmdTraverseBooleanEvents(m_topologyIds, m_graph, sources[0], sources[1], callback, kindMask,
                            originMask, fateMask);
}
