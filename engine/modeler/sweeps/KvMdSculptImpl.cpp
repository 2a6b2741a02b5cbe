#include "KvMdSculptImpl.h"

#include <memory>

#include "KvError.h"
#include "KvGeReplayHooks.h"
#include "KvMdArxMergerCallbacks.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyStorage.h"
#include "KvMdBoolean.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplaySculpt.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"

namespace {

using Option = KvMdBodyProcessorSettings::Option;

KvMdBodyProcessorSettings sculptSettings(const KvGeTolerance& tolerance) {
  KvMdBodyProcessorSettings settings;
  settings.setTolerance(tolerance);
  return settings;
}

}  // namespace

KvMdSculptImpl::~KvMdSculptImpl() {
  deleteResult();
  for (KvMdBody* body : m_inputBodies)
    delete body;
}

void KvMdSculptImpl::deleteResult() {
  delete m_result;
  m_result = nullptr;
}

KvMdBody* KvMdSculptImpl::takeResultBody() {
  KvMdBody* body = m_result;
  m_result = nullptr;
  return body;
}

int32_t KvMdSculptImpl::setInputBody(KvMdBody* body, bool solid, bool takeOwnership,
                                     int32_t index) {
  if (index >= m_inputBodies.length()) return -1;
  if (!body) throw KvError(eInvalidInput, "Body is NULL");
  // A body already stored is copied, so that no slot shares it and each is deleted once.
  std::unique_ptr<KvMdBody> stored;
  if (takeOwnership && !m_inputBodies.contains(body))
    stored.reset(body);
  else
    stored.reset(kvmdCopyBody(body, false));
  // The mark goes on the body the sculpt keeps: a copied caller's body stays as it was.
  stored->bodyTypeCache = solid ? kMdSolidBody : kMdSheetBody;
  if (index < 0) {
    m_inputBodies.pushBack(stored.get());
    stored.release();
    return m_inputBodies.length() - 1;
  }
  KvMdBody*& slot = m_inputBodies.writableAt(index);
  delete slot;
  slot = stored.release();
  return index;
}

int32_t KvMdSculptImpl::run() {
  KvGeReplayScope<KvMdReplaySculpt> scope("Sculpt", nullptr, [&] {
    KvMdReplaySculpt* op = KvMdReplaySculpt::create(*this, m_tolerance);
    op->dbMode = m_arxMerge;
    op->validateFlag = m_validate;
    op->total = m_inputBodies.length();
    op->progress = 0;
    return op;
  });
  int32_t code = KvMdBoolean::kSuccess;
  try {
    code = combineBodies();
  } catch (...) {
    code = KvMdBoolean::kSculptCrash;
  }
  // A failed run hands nothing out: a body emptied or half cleaned by a failed step is deleted
  // here rather than left for the caller to take for a result. The body processor works on the
  // body in place and never frees it, so clearing the result without deleting it would lose it.
  if (code != KvMdBoolean::kSuccess) deleteResult();
  if (KvMdReplaySculpt* op = scope.op()) {
    op->setOutput(m_result, false, code, m_stepCount);
  }
  scope.end();
  return code;
}

int32_t KvMdSculptImpl::combineBodies() {
  m_stepCount = 0;
  const int32_t n = m_inputBodies.length();
  if (n == 0) return KvMdBoolean::kInvalidInputBody;
  deleteResult();
  m_result = m_inputBodies[0];
  m_inputBodies.writableAt(0) = nullptr;

  for (int32_t i = 1; i < n; ++i) {
    std::unique_ptr<KvMdBody> tool(m_inputBodies[i]);
    m_inputBodies.writableAt(i) = nullptr;
    std::unique_ptr<KvMdBody> blank(m_result);
    m_result = nullptr;
    try {
      KvMdBodyProcessorSettings pre[2] = {sculptSettings(m_tolerance), sculptSettings(m_tolerance)};
      KvMdBody* operands[2] = {blank.get(), tool.get()};
      for (int32_t k = 0; k < 2; ++k) {
        if (k == 1 || i == 1) {
          if (m_arxMerge)
            pre[k].addOption(Option::fixImportedBody).addOption(Option::markCreatedSeamEdges);
          else
            pre[k].addOption(Option::healInaccurateVerticesEdges);
          if (m_validate) pre[k].addOption(Option::internalValidate);
          if (operands[k]->bodyType() == kMdSolidBody)
            pre[k].addOption(Option::removeSolidInnerShells);
        } else {
          pre[k].addOption(Option::healInaccurateVerticesEdges);
        }
        pre[k].addOption(Option::forbidRefineBoundaryEdges);
      }
      KvMdBodyProcessorSettings post = sculptSettings(m_tolerance);
      post.addOption(Option::mergeSameUnderlyingGeometry);
      if (m_arxMerge) post.addOption(Option::mergeOnlySameTyped);

      KvMdBooleanSettings settings;
      settings.setTolerance(m_tolerance);
      settings.setOperation(0);
      settings.setValidateInput(0, m_validate && i == 1, nullptr);
      settings.setValidateInput(1, m_validate, nullptr);
      settings.setValidateSubdivided(m_validate, nullptr);
      settings.setValidateGraph(m_validate, nullptr);
      settings.setValidateOutput(m_validate, nullptr);
      settings.setPreprocessing(0, pre[0]);
      settings.setPreprocessing(1, pre[1]);
      settings.setPostprocessing(post);
      settings.setMode(kMdBooleanOnSheets);

      KvMdBoolean boolean(settings);
      boolean.setInputBody(0, blank.release(), true);
      boolean.setInputBody(1, tool.release(), true);
      KvMdArxMergerCallbacks callbacks;
      if (m_arxMerge) boolean.setCallbacks(&callbacks);
      const int32_t code = boolean.run();
      if (code != KvMdBoolean::kSuccess) return code;
      m_result = boolean.takeResultBody();
      m_tolerance = boolean.tolerance();
      ++m_stepCount;
    } catch (...) {
      // Whatever the boolean held goes with it.
      return KvMdBoolean::kBodyJoinCrash;
    }
  }
  m_inputBodies.clear();
  return finishResult(n);
}

int32_t KvMdSculptImpl::finishResult(int32_t inputCount) {
  // Neither a failed clean-up nor a body it emptied (eInvalidFix) is a result; run deletes it.
  auto process = [this](const KvMdBodyProcessorSettings& settings) {
    KvMdBodyProcessor processor(m_result, settings);
    return processor.run() == eOk;
  };
  KvMdBodyProcessorSettings finalPass = sculptSettings(m_tolerance);
  if (m_validate) finalPass.addOption(Option::internalValidate);
  if (inputCount == 1) {
    if (m_arxMerge) finalPass.addOption(Option::fixImportedBody);
    if (m_result->bodyType() == kMdSolidBody) finalPass.addOption(Option::removeSolidInnerShells);
    if (m_validate) {
      if (!process(finalPass)) return KvMdBoolean::kSculptCrash;
      KvMdValidatorOptions options;
      options.init();
      options.setTolerance(m_tolerance);
      options.setBodyType(m_result->bodyType());
      if (!m_result->validate(options)) return KvMdBoolean::kInvalidInputBody;
      finalPass = sculptSettings(m_tolerance);
    }
  }
  finalPass.addOption(Option::extractSolidFromSheet).addOption(Option::mergeSameUnderlyingGeometry);
  if (m_arxMerge)
    finalPass.addOption(Option::removeAddedSeamEdges).addOption(Option::restoreVertexLoops);
  if (!process(finalPass)) return KvMdBoolean::kSculptCrash;
  // The solid extraction drops faces that close no volume, so sheets that enclose nothing come
  // out empty with the step's blessing; an empty body is no result.
  if (m_result->collectFaces().isEmpty()) return KvMdBoolean::kSculptCrash;

  if (m_validate && !m_result->complexes.isEmpty()) {
    KvMdValidatorOptions options;
    options.init();
    options.setTolerance(m_tolerance);
    options.setSolidBody();
    if (m_arxMerge) options.setAllowDegenLoops(true);
    if (!m_result->validate(options)) return KvMdBoolean::kSculptCrash;
  }
  kvmdCompactBodyStorage(m_result);
  ++m_stepCount;
  return KvMdBoolean::kSuccess;
}
