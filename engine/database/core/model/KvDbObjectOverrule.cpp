#include "KvDbObjectOverrule.h"

#include "KvDbDatabaseImpl.h"
#include "KvDbObjectId.h"
#include "KvGiOverrule.h"

KV_RX_DEFINE_MEMBERS(KvDbObjectOverrule, KvRxOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbPropertiesOverrule, KvRxOverrule, nullptr)

KvResult KvDbPropertiesOverrule::query(const KvDbObject* object, const KvString& name,
                                       KvRxValue& value) {
  return object->queryPropertyDefault(name, value);
}

KvResult KvDbObject::queryProperty(const KvString& name, KvRxValue& value) const {
  requireOpenForRead();
  if (kvrxIsOverruling())
    if (auto* overrule = static_cast<KvDbPropertiesOverrule*>(
            KvSmartPtr<KvDbPropertiesOverrule>::queryFrom(
                kvrxFindOverrule(this, KvDbOverruleKind::kProperties))
                .get()))
      return overrule->query(this, name, value);
  return queryPropertyDefault(name, value);
}

KvResult KvDbObject::queryPropertyDefault(const KvString&, KvRxValue&) const {
  return eNotImplementedYet;
}

KvResult KvDbObjectOverrule::open(KvDbObject* object, KvDb::OpenMode mode) {
  return object->openHook(mode);
}

void KvDbObjectOverrule::close(KvDbObject* object) { object->beforeClose(); }

KvResult KvDbObjectOverrule::erase(KvDbObject* object, bool erasing) {
  return object->eraseHook(erasing);
}

KvSmartPtr<KvDbObject> KvDbObjectOverrule::deepCopy(KvDbObject* object, KvDbObject* owner,
                                                    KvDbIdMapping& map, bool primary) {
  return object->copyDeepDefault(owner, map, primary);
}

KvSmartPtr<KvDbObject> KvDbObjectOverrule::copyForOtherDatabase(KvDbObject* object,
                                                                KvDbObject* owner,
                                                                KvDbIdMapping& map, bool primary) {
  return object->copyForOtherDatabaseDefault(owner, map, primary);
}

KvDbObjectOverrule* kvdbFindObjectOverrule(const KvDbObject* object, KvDbObjectId id) {
  if (!object || !kvrxIsOverruling()) return nullptr;
  if (KvDbDatabase* database = id.database())
    if (id == KvDbDatabaseImpl::of(database)->id_) return nullptr;
  // Another class's overrule on the chain of the kind is not one to call.
  return static_cast<KvDbObjectOverrule*>(
      KvSmartPtr<KvDbObjectOverrule>::queryFrom(kvrxFindOverrule(object, KvDbOverruleKind::kObject))
          .get());
}
