#include "KvDbEntityExtensions.h"

#include "KvDbEntity.h"
#include "KvDbObjectImpl.h"

KV_RX_DEFINE_MEMBERS(KvDbEntityWithGrDataPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbAnnotativeObjectPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbPaperOrientationPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbGripPointsPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbDgnLSModifiersPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbEntityIntersectionPE, KvRxObject, nullptr)

bool KvDbAnnotativeObjectPE::isAnnotative(const KvDbObject* object) const {
  return object && KvDbObjectImpl::of(object)->isAnnotativeByXData();
}

namespace {

// The entity's own class answers before the classes above it (KvRxObject::extensionFor).
template <class Extension>
KvSmartPtr<Extension> extensionOf(const KvDbEntity* entity) {
  if (!entity || !Extension::staticClass()) return KvSmartPtr<Extension>();
  return KvSmartPtr<Extension>::queryFrom(entity);
}

}  // namespace

KvSmartPtr<KvDbEntityWithGrDataPE> kvdbEntityWithGrDataExtension(const KvDbEntity* entity) {
  return extensionOf<KvDbEntityWithGrDataPE>(entity);
}

KvSmartPtr<KvDbDgnLSModifiersPE> kvdbDgnLSModifiersExtension(const KvDbEntity* entity) {
  return extensionOf<KvDbDgnLSModifiersPE>(entity);
}

KvSmartPtr<KvDbGripPointsPE> kvdbGripPointsExtension(const KvDbEntity* entity) {
  return extensionOf<KvDbGripPointsPE>(entity);
}

KvSmartPtr<KvDbEntityIntersectionPE> kvdbIntersectionExtension(const KvDbEntity* entity) {
  return extensionOf<KvDbEntityIntersectionPE>(entity);
}
