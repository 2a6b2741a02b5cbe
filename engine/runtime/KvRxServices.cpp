#include "KvRxServices.h"

#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KvRxObjectPtr kvrxFindServiceObject(const KvChar* name) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  return services ? services->lookup(KvString(name)) : KvRxObjectPtr();
}

void kvrxProvideService(const KvChar* name, KvRxObject* service) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->store(KvString(name), service);
}

void kvrxWithdrawService(const KvChar* name) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->removeByKey(KvString(name));
}
