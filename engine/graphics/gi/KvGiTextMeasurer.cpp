#include "KvGiTextMeasurer.h"

#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvRaise.h"
#include "KvRxServices.h"

KvSmartPtr<KvGiTextMeasurer> kvgiTextMeasurer() {
  return kvrxFindService<KvGiTextMeasurer>(kvgiTextMeasurerService);
}

void kvgiProvideTextMeasurer(KvGiTextMeasurer* measurer) {
  kvrxProvideService(kvgiTextMeasurerService, measurer);
}

void kvgiWithdrawTextMeasurer() { kvrxWithdrawService(kvgiTextMeasurerService); }

void kvgiMeasureTextBox(const KvGiTextStyle& style, const KvChar* text, int32_t length,
                        uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                        KvGePoint3d* endPosition) {
  if (const KvSmartPtr<KvGiTextMeasurer> measurer = kvgiTextMeasurer())
    measurer->textBox(style, text, length, flags, minCorner, maxCorner, endPosition);
}
