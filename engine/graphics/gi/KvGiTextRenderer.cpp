#include "KvGiTextRenderer.h"

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxServices.h"

KvSmartPtr<KvGiTextRenderer> kvgiTextRenderer() {
  return kvrxFindService<KvGiTextRenderer>(kvgiTextRendererService);
}

void kvgiProvideTextRenderer(KvGiTextRenderer* renderer) {
  kvrxProvideService(kvgiTextRendererService, renderer);
}

void kvgiWithdrawTextRenderer() { kvrxWithdrawService(kvgiTextRendererService); }
