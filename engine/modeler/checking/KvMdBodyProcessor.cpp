#include "KvMdBodyProcessor.h"

#include <array>
#include <atomic>

#include "KvMdFusingSteps.h"
#include "KvMdLoopSteps.h"
#include "KvMdParameterCurveSteps.h"
#include "KvMdRefinementSteps.h"
#include "KvMdSeamlessFaces.h"
#include "KvMdShellSteps.h"

namespace {

constexpr int32_t kStepCodeCount = KvMdBodyProcessorSettings::dummy + 1;

struct StepTable {
  StepTable();
  std::atomic<KvMdBodyProcessorStep>& operator[](size_t code) { return steps[code]; }
  std::array<std::atomic<KvMdBodyProcessorStep>, kStepCodeCount> steps{};
};

// The steps this library implements are in the table from its first use, so no caller has to
// remember to install them; other libraries add theirs through kvmdSetBodyProcessorStep.
StepTable::StepTable() {
  using S = KvMdBodyProcessorSettings;
  auto put = [&](int32_t code, KvMdBodyProcessorStep step) {
    steps[size_t(code)].store(step, std::memory_order_relaxed);
  };
  put(S::fixEdgeDomains, [](KvMdBodyProcessor& p) { return kvmdFixEdgeDomains(p); });
  put(S::fixBadRevolutionFaceDomain,
      [](KvMdBodyProcessor& p) { return kvmdFixBadRevolutionFaceDomain(p); });
  put(S::restoreAllCoedgeCurves,
      [](KvMdBodyProcessor& p) { return kvmdRestoreCoedgeCurves(p, true, false); });
  put(S::restoreCoedgeWithoutCurves,
      [](KvMdBodyProcessor& p) { return kvmdRestoreCoedgeCurves(p, false, false); });
  put(S::restoreCoedgeWithoutCurvesByProjection,
      [](KvMdBodyProcessor& p) { return kvmdRestoreCoedgeCurves(p, false, true); });
  put(S::calcTolerance, [](KvMdBodyProcessor& p) { return kvmdCalcTolerance(p, false); });
  put(S::calcToleranceAndReprojectBadEdges,
      [](KvMdBodyProcessor& p) { return kvmdCalcTolerance(p, true); });
  put(S::fixLoops, [](KvMdBodyProcessor& p) { return kvmdFixLoops(p, false); });
  put(S::restoreFaceOrientations, &kvmdRestoreFaceOrientations);
  put(S::restoreLoopOrientations, &kvmdRestoreLoopOrientations);
  put(S::removeVertexLoops, &kvmdRemoveVertexLoops);
  put(S::reverseBody, &kvmdReverseBody);
  put(S::restoreVertexLoops, &kvmdRestoreVertexLoops);
  put(S::fixDupeVertices, &kvmdFixDupeVertices);
  put(S::fuseEqualVertices, &kvmdFuseEqualVertices);
  put(S::fuseEqualEdges, &kvmdFuseEqualEdges);
  put(S::splitNonManifoldEdges, &kvmdSplitNonManifoldEdges);
  put(S::refineBody, &kvmdRefineBody);
  put(S::healInaccurateVerticesEdges, &kvmdHealInaccurateVerticesEdges);
  put(S::fixShells, &kvmdFixShells);
  put(S::removeSolidInnerShells, &kvmdRemoveSolidInnerShells);
  put(S::extractSolidFromSheet, &kvmdExtractSolidFromSheet);
  put(S::fixImportedBody, &kvmdFixImportedBody);
  put(S::breakPeriodicEdges, &kvmdBreakPeriodicEdges);
}

StepTable& stepTable() {
  // Built once, thread-safely, before the first lookup or installation reads it.
  static StepTable table;
  return table;
}

}  // namespace

bool kvmdBodyProcessorCodeIsInert(int32_t code) {
  using S = KvMdBodyProcessorSettings;
  if (code < 0 || code >= kStepCodeCount) return true;
  switch (code) {
    case S::validateSeamEdges:
    case S::markCreatedSeamEdges:
    case S::mergeMultifacesBySurfacePointer:
    case S::mergeMultifacesBySurfaceComparison:
    case S::mergeOnlySameTyped:
    case S::internalValidate:
    case S::forbidRefineBoundaryEdges:
    case S::dummy:
      return true;
    default:
      return false;
  }
}

KvMdBodyProcessorStep kvmdSetBodyProcessorStep(int32_t code, KvMdBodyProcessorStep step) {
  if (kvmdBodyProcessorCodeIsInert(code)) return nullptr;
  return stepTable()[size_t(code)].exchange(step, std::memory_order_acq_rel);
}

KvMdBodyProcessorStep kvmdBodyProcessorStep(int32_t code) {
  if (kvmdBodyProcessorCodeIsInert(code)) return nullptr;
  return stepTable()[size_t(code)].load(std::memory_order_acquire);
}

KvMdBodyProcessor::KvMdBodyProcessor(KvMdBody* bodyToProcess,
                                     const KvMdBodyProcessorSettings& settingsToCopy)
    : body(bodyToProcess), settings(settingsToCopy) {}

KvResult KvMdBodyProcessor::run() {
  KvResult result = eOk;
  // A step may change the list through the processor, so its length is read at every position.
  for (int32_t i = 0; i < settings.options.length(); ++i) {
    const int32_t code = settings.options[i];
    if (kvmdBodyProcessorCodeIsInert(code)) continue;
    const KvMdBodyProcessorStep step = kvmdBodyProcessorStep(code);
    const KvResult r = step ? step(*this) : eNotImplementedYet;
    if (settings.stopAtFirstError && r != eOk) return r;
    if (result == eOk) result = r;
  }
  return result;
}
