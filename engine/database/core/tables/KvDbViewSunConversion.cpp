#include "KvDbViewSunConversion.h"

#include "KvDbObject.h"
#include "KvDbObjectImpl.h"

namespace {

KvDbObjectPtr openSun(KvDbObjectId sun) {
  KvDbObjectPtr object;
  if (sun.isNull() || sun.openCore(object, KvDb::openForWriting) != eOk) return KvDbObjectPtr();
  return object;
}

}  // namespace

void kvdbPassSunTo(KvDbObject* sun, KvDbObjectId owner) {
  sun->requireOpenForWrite();
  sun->assignOwnerId(owner);
}

void kvdbDowngradeSunForSave(KvDbObjectId sun, int32_t format, KvDb::DwgVersion version) {
  if (const KvDbObjectPtr object = openSun(sun))
    KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), format, version);
}

void kvdbUpgradeSunAfterLoad(KvDbObjectId sun, int32_t format, KvDb::DwgVersion version) {
  if (const KvDbObjectPtr object = openSun(sun)) object->upgradeOnce(format, version);
}
