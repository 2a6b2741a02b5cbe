#include "KvMdBodyProcessor.h"

#include <array>
#include <atomic>

namespace {

constexpr int32_t kStepCodeCount = KvMdBodyProcessorSettings::dummy + 1;

std::array<std::atomic<KvMdBodyProcessorStep>, kStepCodeCount>& stepTable() {
  static std::array<std::atomic<KvMdBodyProcessorStep>, kStepCodeCount> table{};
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
