#include "KvMdReplayBoolean.h"

#include <algorithm>
#include <atomic>

#include "KvError.h"
#include "KvJsonData.h"
#include "KvMdArxMergerCallbacks.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"

namespace {

std::atomic<KvMdReplayBodyTreeComparer>& bodyComparer() {
  static std::atomic<KvMdReplayBodyTreeComparer> comparer{nullptr};
  return comparer;
}

bool hasBody(KvJsonData::JNode* node) {
  if (!node) return false;
  KvJsonData::Reader reader(node);
  return reader.peekValue("body", 0) != nullptr;
}

// The verdict on two output trees, either of which may lack its body.
KvReplay::Verdict compareBodyTrees(KvJsonData::JNode* output, KvJsonData::JNode* reference,
                                   const KvGeTolerance& tolerance, KvMdReplayBodyComparison how) {
  const bool outputHas = hasBody(output);
  const bool referenceHas = hasBody(reference);
  KvReplay::Verdict verdict;
  if (!outputHas || !referenceHas) {
    verdict.ok = outputHas == referenceHas;
    verdict.message.setFormatted(u"Output %ls reference %ls", outputHas ? u"exists" : u"missing",
                                 referenceHas ? u"exists" : u"missing");
    return verdict;
  }
  const KvMdReplayBodyTreeComparer comparer = bodyComparer().load(std::memory_order_acquire);
  if (!comparer) {
    verdict.message = KvString(u"No comparison of bodies is installed");
    return verdict;
  }
  return comparer(output, reference, tolerance, how);
}

}  // namespace

KvMdReplayBodyTreeComparer kvmdSetReplayBooleanComparer(KvMdReplayBodyTreeComparer comparer) {
  return bodyComparer().exchange(comparer, std::memory_order_acq_rel);
}

KvMdReplayBooleanAux::~KvMdReplayBooleanAux() { setResultBody(nullptr, false); }

void KvMdReplayBooleanAux::setResultBody(KvMdBody* body, bool owned) {
  if (resultOwned_ && resultBody_ != body) delete resultBody_;
  resultBody_ = body;
  resultOwned_ = owned;
}

KvGeTolerance KvMdReplayBooleanAux::comparisonTolerance() const {
  KvGeTolerance tol = tolerance;
  if (bimMode) tol.equalPoint = std::max(tol.equalPoint, 0.0005233832795);
  return tol;
}

KvMdReplayBoolean::~KvMdReplayBoolean() {
  setInputBody(0, nullptr, false);
  setInputBody(1, nullptr, false);
}

void KvMdReplayBoolean::setInputBody(int32_t index, KvMdBody* body, bool owned) {
  if (index != 0 && index != 1) throw KvError(eInvalidIndex);
  if (owned_[index] && bodies_[index] != body) delete bodies_[index];
  bodies_[index] = body;
  owned_[index] = owned;
}

std::unique_ptr<KvMdReplayBoolean> KvMdReplayBoolean::create(const KvMdBooleanSettings& settings,
                                                             const KvMdBody* body1,
                                                             const KvMdBody* body2,
                                                             KvMdBooleanCallbacks* callbacks) {
  auto op = std::make_unique<KvMdReplayBoolean>();
  op->settings = settings;
  if (body1) op->setInputBody(0, kvmdCopyBody(body1, true), true);
  if (body2) op->setInputBody(1, kvmdCopyBody(body2, true), true);
  op->arxMerge = dynamic_cast<KvMdArxMergerCallbacks*>(callbacks) != nullptr;
  op->code = 0;
  op->outputTolerance = settings.tolerance;
  return op;
}

KvString KvMdReplayBoolean::name() const { return KvString(u"Boolean"); }

bool KvMdReplayBoolean::runBoolean() {
  // The merging callbacks the operation was recorded with, as the solid operations install them;
  // they outlive the boolean.
  std::unique_ptr<KvMdBooleanCallbacks> callbacks;
  if (arxMerge) callbacks = std::make_unique<KvMdArxMergerCallbacks>();
  KvMdBoolean boolean(settings);
  boolean.setInputBody(0, bodies_[0], false);
  boolean.setInputBody(1, bodies_[1], false);
  boolean.setCallbacks(callbacks.get());
  code = boolean.run();
  setResultBody(code == KvMdBoolean::kSuccess ? boolean.takeResultBody() : nullptr, true);
  hasOutput = true;
  outputTolerance = boolean.tolerance();
  return code == KvMdBoolean::kSuccess;
}

KvReplay::Verdict KvMdReplayBoolean::validate() {
  if (resultBody()) return KvReplay::Verdict{true, KvString()};
  return KvReplay::Verdict{false, KvString(u"No body in result.")};
}

KvReplay::Verdict KvMdReplayBoolean::compareOutput(KvJsonData::JNode* first,
                                                   KvJsonData::JNode* second) const {
  if (!second) return KvReplay::Operator::compareOutput(first, second);
  return compareBodyTrees(first, second, comparisonTolerance(),
                          KvMdReplayBodyComparison::kBySampling);
}

KvReplay::Verdict KvMdReplayBoolean::checkExtra(KvJsonData::JNode* output) {
  // Either side may lack its body (a failed run): told by presence, as compareOutput does,
  // instead of raised by the body reader.
  KvJsonData::JFile document(true);
  KvJsonData::JNode* written = writeOutput(document, false);
  return compareBodyTrees(written, output, comparisonTolerance(),
                          KvMdReplayBodyComparison::kAllChecks);
}

void KvMdReplayBoolean::applyShortForm(const ShortForm& form) {
  using S = KvMdBodyProcessorSettings;
  settings = KvMdBooleanSettings();
  settings.setOperation(type);
  settings.setTolerance(tolerance);
  settings.setAllowIncomplete(allowIncompleteSolids);

  for (int32_t i = 0; i < 2; ++i)
    settings.setValidateInput(i, form.validateInput[i], form.inputOptions[i].get());
  settings.setValidateSubdivided(form.validateSubdivided, form.subdividedOptions.get());
  settings.setValidateOutput(form.validateOutput, form.outputOptions.get());
  settings.setValidateGraph(form.validateGraph, form.graphOptions.get());

  for (int32_t i = 0; i < 2; ++i) {
    S& pre = settings.preprocessing(i);
    pre.setTolerance(tolerance);
    if (form.reverseInput[i]) pre.addOption(S::reverseBody);
    if (bimMode) {
      if (form.healInput[i])
        for (int32_t code : {S::fixLoops, S::fixShells, S::fixDupeVertices, S::fixEdgeDomains,
                             S::fixBadRevolutionFaceDomain})
          pre.addOption(code);
      pre.addOption(S::refineBody);
    }
    if (form.healImportedInput[i]) pre.addOption(S::fixImportedBody);
    if (form.markCreatedSeamEdges[i]) pre.addOption(S::markCreatedSeamEdges);
  }

  S& post = settings.postprocessing();
  post.setTolerance(tolerance);
  if (form.splitNonManifoldEdges) post.addOption(S::splitNonManifoldEdges);
  if (form.mergeSameGeometries) post.addOption(S::mergeSameUnderlyingGeometry);
  if (form.breakPeriodicFaces) post.addOption(S::breakPeriodicFaces);
  if (form.removeAllSeamEdges) post.addOption(S::removeAllSeamEdges);
  if (form.removeAddedSeamEdges) post.addOption(S::removeAddedSeamEdges);

  settings.setMode(runMode);
  if (bimMode) {
    KvMdIntersectionGraphOptions healing;
    healing.setRemoveIntersectionCurvesWithoutAttachedEnds(true)
        .setMergeSameFaceEdgeIntersectionPoints(true)
        .setMergeIntersectionCurves(true);
    settings.setHealing(healing);
  }
  arxMerge = false;
}
