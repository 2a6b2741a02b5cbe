#include "KvBrDatabaseMaterialAccess.h"

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbDatabase.h"
#include "KvDbObjectId.h"
#include "KvGiContext.h"
#include "KvGiMaterialTraitsTaker.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

namespace {

KvSmartPtr<KvDbBaseDatabasePE> extensionOf(const KvRxObject* database) {
  return KvDbBaseDatabasePE::query(database);
}

KvDbObjectId idOf(uintptr_t id) { return KvDbObjectId(reinterpret_cast<KvDbStub*>(id)); }

uintptr_t valueOf(KvDbStub* stub) { return reinterpret_cast<uintptr_t>(stub); }

}  // namespace

bool KvBrDatabaseMaterialAccess::servesDatabase(const KvRxObject* database) const {
  return bool(extensionOf(database));
}

KvRxObjectPtr KvBrDatabaseMaterialAccess::newGiContext(KvRxObject* database) const {
  const KvSmartPtr<KvDbBaseDatabasePE> extension = extensionOf(database);
  if (!extension) return nullptr;
  return KvRxObjectPtr(extension->newGiContext(database).get());
}

uintptr_t KvBrDatabaseMaterialAccess::materialIdOfHandle(KvRxObject& context,
                                                         uint64_t handle) const {
  const auto* drawing = dynamic_cast<const KvGiContext*>(&context);
  return drawing ? valueOf(drawing->materialIdByHandle(drawing->database(), handle)) : 0;
}

uintptr_t KvBrDatabaseMaterialAccess::materialIdOfName(KvRxObject& context,
                                                       const KvString& name) const {
  const auto* drawing = dynamic_cast<const KvGiContext*>(&context);
  return drawing ? valueOf(drawing->materialIdByName(drawing->database(), name)) : 0;
}

KvRxObjectPtr KvBrDatabaseMaterialAccess::openObject(KvRxObject* database, uintptr_t id) const {
  const KvSmartPtr<KvDbBaseDatabasePE> extension = extensionOf(database);
  if (!extension || id == 0) return nullptr;
  return extension->openObjectForRead(idOf(id));
}

uint64_t KvBrDatabaseMaterialAccess::materialHandleOfId(KvRxObject* database, uintptr_t id) const {
  if (!database || id == 0) return 0;
  const KvDbObjectId object = idOf(id);
  if (static_cast<KvRxObject*>(object.database()) != database) return 0;
  return object.handleValue().value();
}

KvResult KvBrDatabaseMaterialAccess::createMaterial(KvRxObject* target, KvRxObject* source,
                                                    const KvGiMaterialTraitsTaker& taker,
                                                    const KvGiMapper* mapping,
                                                    const KvCmEntityColor* color,
                                                    uintptr_t& id) const {
  const KvSmartPtr<KvDbBaseDatabasePE> extension = extensionOf(target);
  if (!extension) return eNotInitializedYet;
  KvDbObjectId made;
  const KvResult result = extension->createMaterial(made, source, target, &taker, mapping, color);
  if (result == eOk) id = valueOf(made.stub());
  return result;
}

// Like the module's other services: nothing to provide to, or withdraw from, without a service
// dictionary (a runtime shutting down).
void kvmdProvideMaterialDatabaseAccess() {
  if (const KvRxDictionaryPtr services = kvrxServiceDictionary())
    services->store(KvString(kvBrMaterialDatabaseAccessService),
                    KvRxObjectImpl<KvBrDatabaseMaterialAccess>::createObject().get());
}

void kvmdWithdrawMaterialDatabaseAccess() {
  if (const KvRxDictionaryPtr services = kvrxServiceDictionary())
    services->removeByKey(KvString(kvBrMaterialDatabaseAccessService));
}
