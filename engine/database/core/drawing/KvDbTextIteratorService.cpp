#include "KvDbTextIteratorService.h"

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KvSmartPtr<KvDbTextIteratorMaker> kvdbTextIteratorMaker() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) return KvSmartPtr<KvDbTextIteratorMaker>();
  const KvRxObjectPtr entry = services->lookup(KvString(kvdbTextIteratorMakerService));
  return KvSmartPtr<KvDbTextIteratorMaker>(dynamic_cast<KvDbTextIteratorMaker*>(entry.get()));
}

void kvdbProvideTextIteratorMaker(KvDbTextIteratorMaker* maker) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->store(KvString(kvdbTextIteratorMakerService), maker);
}

void kvdbWithdrawTextIteratorMaker() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->removeByKey(KvString(kvdbTextIteratorMakerService));
}
