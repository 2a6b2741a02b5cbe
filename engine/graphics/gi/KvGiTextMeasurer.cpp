#include "KvGiTextMeasurer.h"

#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KvSmartPtr<KvGiTextMeasurer> kvgiTextMeasurer() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) return KvSmartPtr<KvGiTextMeasurer>();
  const KvRxObjectPtr entry = services->lookup(KvString(kvgiTextMeasurerService));
  return KvSmartPtr<KvGiTextMeasurer>(dynamic_cast<KvGiTextMeasurer*>(entry.get()));
}

void kvgiProvideTextMeasurer(KvGiTextMeasurer* measurer) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->store(KvString(kvgiTextMeasurerService), measurer);
}

void kvgiWithdrawTextMeasurer() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->removeByKey(KvString(kvgiTextMeasurerService));
}

void kvgiMeasureTextBox(const KvGiTextStyle& style, const KvChar* text, int32_t length,
                        uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                        KvGePoint3d* endPosition) {
  if (const KvSmartPtr<KvGiTextMeasurer> measurer = kvgiTextMeasurer())
    measurer->textBox(style, text, length, flags, minCorner, maxCorner, endPosition);
}
