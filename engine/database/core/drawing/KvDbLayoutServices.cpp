#include "KvDbLayoutServices.h"

#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxServices.h"

KV_RX_DEFINE_MEMBERS(KvDbLayoutServices, KvRxObject, nullptr)

KvDbLayoutServices& kvdbLayoutServices() {
  const KvSmartPtr<KvDbLayoutServices> operations =
      kvrxFindService<KvDbLayoutServices>(kvdbLayoutServicesName);
  if (!operations)
    throw KvError(KvSmartPtr<KvErrorContext>(
        new KvRxObjectImpl<KvUserErrorContext>(KvString(u"KvDbKvDbLayoutis not loaded")), kvAdopt));
  // The service dictionary keeps the object alive until the providing library unloads.
  return *operations;
}

void kvdbAnnounceLayoutActivated(KvDbDatabase* database, KvDbObjectId layoutId) {
  if (const KvSmartPtr<KvDbLayoutServices> operations =
          kvrxFindService<KvDbLayoutServices>(kvdbLayoutServicesName))
    operations->announceLayoutActivated(database, layoutId);
}

void kvdbProvideLayoutServices(KvDbLayoutServices* operations) {
  kvrxProvideService(kvdbLayoutServicesName, operations);
}

void kvdbWithdrawLayoutServices() { kvrxWithdrawService(kvdbLayoutServicesName); }

KvDbObjectId KvDbDatabase::currentSpaceBlockId() {
  return fetchTILEMODE() ? modelSpaceBlockId() : paperSpaceBlockId();
}

void KvDbDatabase::activateLayout(KvDbObjectId layoutId) {
  kvdbLayoutServices().activateLayout(this, layoutId);
}

void KvDbDatabase::activateLayoutByName(const KvString& name) {
  KvDbLayoutServices& operations = kvdbLayoutServices();
  const KvDbObjectId layoutId = operations.layoutIdByName(this, name);
  if (layoutId.isNull()) kvThrowError(eSetFailed);
  operations.activateLayout(this, layoutId);
}

KvString KvDbDatabase::activeLayoutName(bool includeModel) {
  return kvdbLayoutServices().activeLayoutName(this, includeModel);
}

KvDbObjectId KvDbDatabase::layoutIdByName(const KvString& name) {
  return kvdbLayoutServices().layoutIdByName(this, name);
}

void KvDbDatabase::eraseLayout(const KvString& name) {
  kvdbLayoutServices().eraseLayout(this, name);
}

KvDbObjectId KvDbDatabase::addLayout(const KvString& name, KvDbObjectId* blockId) {
  return kvdbLayoutServices().addLayout(this, name, blockId);
}

int32_t KvDbDatabase::layoutCount() { return kvdbLayoutServices().layoutCount(this); }

void KvDbDatabase::changeLayoutName(const KvString& oldName, const KvString& newName) {
  kvdbLayoutServices().changeLayoutName(this, oldName, newName);
}
