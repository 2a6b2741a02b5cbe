#include "KvGiTextRenderer.h"

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KvSmartPtr<KvGiTextRenderer> kvgiTextRenderer() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) return KvSmartPtr<KvGiTextRenderer>();
  const KvRxObjectPtr entry = services->lookup(KvString(kvgiTextRendererService));
  return KvSmartPtr<KvGiTextRenderer>(dynamic_cast<KvGiTextRenderer*>(entry.get()));
}

void kvgiProvideTextRenderer(KvGiTextRenderer* renderer) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->store(KvString(kvgiTextRendererService), renderer);
}

void kvgiWithdrawTextRenderer() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->removeByKey(KvString(kvgiTextRendererService));
}
