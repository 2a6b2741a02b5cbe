#include "KvGsDbBridgeAccessors.h"

#include "KvGiDrawable.h"
#include "KvGsDbBridgeInterfaces.h"
#include "KvGsModule.h"

namespace {

// The interface of an extension; null for none, or for an extension registered under the
// bridge's name that does not offer it.
template <class Bridge>
const Bridge* bridgeOf(const KvRxObjectPtr& extension) {
  return dynamic_cast<const Bridge*>(extension.get());
}

}  // namespace

KvRxObjectPtr kvgsDatabasePEOfDrawable(const KvGiDrawable* drawable, KvRxObject** database) {
  KvRxObject* owner = drawable && drawable->storedId() ? drawable->storedDatabase() : nullptr;
  if (database) *database = owner;
  return kvgsDatabasePE(owner);
}

KvRxObject* kvgsDatabaseService(const KvRxObject* database) {
  const KvRxObjectPtr extension = kvgsDatabasePE(database);
  const auto* bridge = bridgeOf<KvGsDbDatabaseBridge>(extension);
  return bridge ? bridge->hostServicesOf(database) : nullptr;
}

bool kvgsSwitchDatabaseMtRendering(KvRxObject* database, bool on) {
  const KvRxObjectPtr extension = kvgsDatabasePE(database);
  const auto* bridge = bridgeOf<KvGsDbDatabaseBridge>(extension);
  return bridge && bridge->switchMultithreadedRendering(database, on);
}

void kvgsMarkNoOpenLock(KvRxObject* database, KvDbStub* id, bool on) {
  const KvRxObjectPtr extension = kvgsDatabasePE(database);
  if (const auto* bridge = bridgeOf<KvGsDbDatabaseBridge>(extension))
    bridge->markNoOpenLock(id, on);
}

bool kvgsLayoutIdDiffers(const KvGiDrawable* drawable) {
  const KvRxObjectPtr extension = kvgsLayoutPE(drawable);
  const auto* bridge = bridgeOf<KvGsDbLayoutBridge>(extension);
  return bridge && bridge->layoutBlockStub(drawable) != drawable->storedId();
}

bool kvgsBlockRefTestFlag(const KvRxObject* reference, uint8_t* flag) {
  const KvRxObjectPtr extension = kvgsBlockRefPE(reference);
  const auto* bridge = bridgeOf<KvGsDbBlockRefBridge>(extension);
  if (!bridge || !bridge->trueQuery(reference)) return false;
  if (flag) *flag = bridge->isMInsert(reference) ? 1 : 0;
  return true;
}

bool kvgsDrawableHasDatabasePE(const KvGiDrawable* drawable) {
  return kvgsDatabasePEOfDrawable(drawable, nullptr).get() != nullptr;
}
