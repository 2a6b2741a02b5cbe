#include "KvDbObjectContext.h"

#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbObjectContext, KvRxObject, nullptr)

KvResult KvDbObjectContext::getScale(double&) const { return eNotApplicable; }
KV_RX_DEFINE_MEMBERS(KvDbObjectContextCollectionIterator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextCollection, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextManager, KvRxObject,
                     &KvDbObjectContextManager::pseudoConstructor)

void KvDbObjectContextCollection::attachDatabase(KvDbDatabase*) {}

KvRxObjectPtr KvDbObjectContextManager::pseudoConstructor() {
  return KvRxObjectPtr(createDirect().get());
}

KvSmartPtr<KvDbObjectContextManager> KvDbObjectContextManager::createInstance() {
  KvRxClass* c = staticClass();
  if (!c) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = c->newInstance();
  KvSmartPtr<KvDbObjectContextManager> manager = cast(made.get());
  if (!manager) throw KvError(eNotThatKindOfClass);
  return manager;
}

KvSmartPtr<KvDbObjectContextManager> KvDbObjectContextManager::createDirect() {
  return KvRxObjectImpl<KvDbObjectContextManager>::createObject();
}

KvResult KvDbObjectContextManager::registerContextCollection(
    const KvString& name, KvDbObjectContextCollection* collection) {
  if (name.isEmpty() || !collection) return eInvalidInput;
  collections_.try_emplace(name, KvDbObjectContextCollectionPtr(collection));
  return eOk;
}

KvDbObjectContextCollection* KvDbObjectContextManager::contextCollection(
    const KvString& name) const {
  const auto found = collections_.find(name);
  return found == collections_.end() ? nullptr : found->second.get();
}
