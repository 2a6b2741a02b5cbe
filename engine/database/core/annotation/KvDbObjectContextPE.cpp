#include "KvDbObjectContextPE.h"

#include <memory>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntity.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbObject.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbObjectContextInterface, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextDefaultPE, KvDbObjectContextInterface,
                     &kvrxConstructPlain<KvDbObjectContextDefaultPE>)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextDefaultPE)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextPE, KvDbObjectContextInterface, nullptr)

namespace {

KvStaticRxObject<KvDbObjectContextDefaultPE> gDefaultPE;

KvDbObjectContextDataManager* managerOf(const KvDbObject* object) {
  return object ? KvDbObjectImpl::of(object)->contextDataManager() : nullptr;
}

KvDbContextDataSubManager* subManagerOf(const KvDbObject* object, const KvString& collection) {
  KvDbObjectContextDataManager* manager = managerOf(object);
  return manager ? manager->subManager(collection) : nullptr;
}

}  // namespace

// --- the default extension ----------------------------------------------------------------------

bool KvDbObjectContextDefaultPE::isCollectionSupported(const KvDbObject*, const KvString&) const {
  return false;
}

bool KvDbObjectContextDefaultPE::hasContextData(const KvDbObject*, const KvDbObjectContext*) const {
  return false;
}

KvResult KvDbObjectContextDefaultPE::attachContext(KvDbObject*, const KvDbObjectContext*) {
  return eNotApplicable;
}

KvResult KvDbObjectContextDefaultPE::detachContext(KvDbObject*, const KvDbObjectContext*) {
  return eNotApplicable;
}

// --- the shared operations of annotative classes ------------------------------------------------

bool KvDbObjectContextPE::isCollectionSupported(const KvDbObject* object,
                                                const KvString& collectionName) const {
  return subManagerOf(object, collectionName) != nullptr;
}

bool KvDbObjectContextPE::hasContextData(const KvDbObject* object,
                                         const KvDbObjectContext* context) const {
  if (!context) return false;
  const KvDbContextDataSubManager* sub = subManagerOf(object, context->collectionName());
  return sub && sub->hasDataForContext(context);
}

KvResult KvDbObjectContextPE::attachContext(KvDbObject* object, const KvDbObjectContext* context) {
  KvDbObjectContextDataManager* manager = managerOf(object);
  if (!manager) return eNotImplementedYet;
  if (!context) return eInvalidInput;
  const KvString collection = context->collectionName();
  KvDbContextDataSubManager* sub = manager->subManager(collection);
  if (sub && sub->hasDataForContext(context)) return eOk;
  // Without a marked default the first representation is the reference, not the new context:
  // the object stands at that one's size, and a block reference would be sized for a first
  // scale twice.
  const KvDbObjectContextDataPtr reference = sub ? defaultContextData(object, collection) : nullptr;
  const KvDbObjectContext* referenceContext =
      reference && reference->context() ? reference->context() : context;
  const KvDbObjectContextDataPtr data = newContextData(object, context, referenceContext);
  if (!data) return eNotApplicable;
  // Checked before anything changes, so that a refused object keeps its representations as
  // they were.
  object->requireOpenForWrite();
  if (!sub) {
    auto made = std::make_unique<KvDbContextDataSubManager>(collection);
    sub = made.get();
    const KvResult added = manager->addSubManager(made);
    if (added != eOk) return added;
  }
  if (sub->entries().empty()) data->setDefaultRepresentation(true);
  const KvResult added = sub->addContextData(data.get());
  if (added != eOk) return added;
  if (object->hasId()) return manager->saveToExtensionDictionary(object);
  return eOk;
}

KvResult KvDbObjectContextPE::detachContext(KvDbObject* object, const KvDbObjectContext* context) {
  KvDbObjectContextDataManager* manager = managerOf(object);
  if (!manager || !context) return eNotImplementedYet;
  const KvString collection = context->collectionName();
  KvDbContextDataSubManager* sub = manager->subManager(collection);
  if (!sub) return eNotImplementedYet;
  object->requireOpenForWrite();
  const bool scales = collection.compareIgnoringCase(kvdbAnnotationScalesCollection) == 0;
  const KvDbObjectContextDataPtr before = scales ? defaultContextData(object, collection) : nullptr;
  const KvResult removed = sub->removeContextData(context);
  if (removed != eOk) return removed;
  if (scales) {
    const KvDbObjectContextDataPtr after = defaultContextData(object, collection);
    if (after && after.get() != before.get())
      if (KvDbEntity* entity = KvDbEntity::cast(object).get())
        KvDbEntityImpl::of(entity)->applyContextData(object, after.get());
  }
  if (object->hasId()) return manager->saveToExtensionDictionary(object);
  return eOk;
}

KvResult KvDbObjectContextPE::makeDefaultContext(KvDbObject* object,
                                                 const KvDbObjectContext* context) {
  KvDbObjectContextDataManager* manager = managerOf(object);
  if (!manager) return eNotImplementedYet;
  if (!context) return eOk;
  KvDbContextDataSubManager* sub = manager->subManager(context->collectionName());
  if (!sub || !sub->hasDataForContext(context)) return eOk;
  object->requireOpenForWrite();
  sub->setDefaultContext(context);
  if (object->hasId()) return manager->saveToExtensionDictionary(object);
  return eOk;
}

KvDbObjectContextDataPtr KvDbObjectContextPE::defaultContextData(
    const KvDbObject* object, const KvString& collectionName) const {
  const KvDbContextDataSubManager* sub = subManagerOf(object, collectionName);
  if (!sub || sub->entries().empty()) return nullptr;
  if (KvDbObjectContextDataPtr marked = sub->defaultData()) return marked;
  return sub->entries().front().data;
}

KvDbObjectContextDataPtr KvDbObjectContextPE::contextDataFor(
    const KvDbObject* object, const KvDbObjectContext* context) const {
  if (!context) return nullptr;
  const KvDbContextDataSubManager* sub = subManagerOf(object, context->collectionName());
  return sub ? sub->dataForContext(context) : nullptr;
}

void KvDbObjectContextPE::reconcileAnnotativeState(KvDbObject* object) {
  KvDbEntity* entity = KvDbEntity::cast(object).get();
  if (!entity) return;
  KvDbEntityImpl* impl = KvDbEntityImpl::of(entity);
  impl->restoreAnnotativeLayer(object);
  const KvString scales(kvdbAnnotationScalesCollection);
  const KvDbContextDataSubManager* sub = subManagerOf(object, scales);
  if (!sub || sub->entries().empty()) return;
  if (const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
          KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(object))
    annotative->setAnnotative(object, true);
  // Representations without a default mark still give the object the first one's state.
  if (const KvDbObjectContextDataPtr data = defaultContextData(object, scales))
    impl->applyContextData(object, data.get());
}

// --- lookups and the composition after a read ---------------------------------------------------

KvDbObjectContextPEPtr kvdbObjectContextPE(const KvDbObject* object) {
  if (!object || !KvDbObjectContextInterface::staticClass()) return nullptr;
  const KvDbObjectContextInterfacePtr found = KvDbObjectContextInterfacePtr::queryFrom(object);
  if (!found || !KvDbObjectContextPE::staticClass()) return nullptr;
  if (found->dynamicClass() == KvDbObjectContextDefaultPE::staticClass()) return nullptr;
  if (!found->isKindOf(KvDbObjectContextPE::staticClass()))
    throw KvError_NotThatKindOfClass(found->dynamicClass(), KvDbObjectContextPE::staticClass());
  return KvDbObjectContextPEPtr(static_cast<KvDbObjectContextPE*>(found.get()));
}

KvDbObjectContextPtr kvdbAnnotationScaleContextOf(KvDbDatabase* database, KvDbObjectId scaleId) {
  if (!database || scaleId.isNull()) return nullptr;
  const KvSmartPtr<KvDbObjectContextManager> manager = database->contextManager();
  KvDbObjectContextCollection* collection =
      manager ? manager->contextCollection(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!collection) return nullptr;
  const KvSmartPtr<KvDbObjectContextCollectionIterator> it = collection->newIterator();
  if (!it) return nullptr;
  for (it->start(); !it->done(); it->next())
    if (KvDbObjectContextPtr context = it->fetchContext())
      if (context->uniqueIdentifier() == scaleId) return context;
  return nullptr;
}

void kvdbComposeAnnotativeObject(KvDbObject* object) {
  if (!managerOf(object)) return;
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(object);
  // Only the default extension answers: the class keeps no representations to compose.
  if (!extension) return;
  extension->reconcileAnnotativeState(object);
}

void KvDbEntitiesModule::composeAnnotativeObject(KvDbObject* object) {
  if (!managerOf(object)) return;
  try {
    // An audit without fixing has the object open for read; composing is no repair and runs
    // all the same.
    if (object->hasId()) object->upgradeToWrite();
    kvdbComposeAnnotativeObject(object);
  } catch (const KvError&) {
    // Left in its decomposed form, which every version can draw.
  }
}

void kvdbComposeAnnotativeObjects(KvDbDatabase* database) {
  if (!database) return;
  // A copy: composing an object may change the set (an object that takes another's place).
  const std::vector<KvDbObjectId> awaiting = database->databaseImpl()->recomposeIds_;
  for (const KvDbObjectId& id : awaiting) {
    KvDbObjectPtr object;
    if (id.objectErased() || id.openCore(object, KvDb::openForWriting) != eOk || !object) continue;
    try {
      kvdbComposeAnnotativeObject(object.get());
    } catch (const KvError&) {
      // One object that cannot be composed stays in its decomposed form; the others still are.
    }
  }
}

void kvdbRegisterObjectContextExtensions() {
  KvDbObjectContextInterface::registerClass();
  try {
    KvDbObjectContextDefaultPE::registerClass();
    try {
      KvDbObjectContextPE::registerClass();
    } catch (...) {
      KvDbObjectContextDefaultPE::unregisterClass();
      throw;
    }
  } catch (...) {
    KvDbObjectContextInterface::unregisterClass();
    throw;
  }
  KvDbObject::staticClass()->addExtension(KvDbObjectContextInterface::staticClass(), &gDefaultPE);
}

void kvdbUnregisterObjectContextExtensions() {
  if (KvRxClass* c = KvDbObject::staticClass())
    c->removeExtension(KvDbObjectContextInterface::staticClass());
  KvDbObjectContextPE::unregisterClass();
  KvDbObjectContextDefaultPE::unregisterClass();
  KvDbObjectContextInterface::unregisterClass();
}
