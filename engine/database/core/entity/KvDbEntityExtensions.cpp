#include "KvDbEntityExtensions.h"

#include "KvDbEntity.h"
#include "KvDbSubentPath.h"
#include "KvDbObjectImpl.h"

KV_RX_DEFINE_MEMBERS(KvDbEntityWithGrDataPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbAnnotativeObjectPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbPaperOrientationPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbGripPointsPE, KvRxObject, nullptr)

KvResult KvDbGripPointsPE::gripDataPoints(const KvDbEntity*, KvArray<KvDbGripData>&, double,
                                          int32_t, const KvGeVector3d&, uint32_t) {
  return eNotImplementedYet;
}

KvResult KvDbGripPointsPE::moveGripData(KvDbEntity*, const KvArray<void*>&, const KvGeVector3d&,
                                        uint32_t) {
  return eNotImplementedYet;
}

KvResult KvDbGripPointsPE::gripPointsAtSubentPath(const KvDbEntity*, const KvDbFullSubentPath&,
                                                  KvArray<KvDbGripData>&, double, int32_t,
                                                  const KvGeVector3d&, uint32_t) {
  return eNotImplementedYet;
}

KvResult KvDbGripPointsPE::moveGripPointsAtSubentPaths(KvDbEntity*,
                                                       const KvArray<KvDbFullSubentPath>&,
                                                       const KvArray<void*>&, const KvGeVector3d&,
                                                       uint32_t) {
  return eNotImplementedYet;
}
KV_RX_DEFINE_MEMBERS(KvDbDgnLSModifiersPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbEntityIntersectionPE, KvRxObject, nullptr)

bool KvDbAnnotativeObjectPE::isAnnotative(const KvDbObject* object) const {
  return object && KvDbObjectImpl::of(object)->isAnnotativeByXData();
}

bool KvDbAnnotativeObjectPE::decomposeForSave(KvDbObject*, int32_t, int32_t) { return false; }
bool KvDbAnnotativeObjectPE::leavesAsIs(const KvDbObject*, int32_t, int32_t) const { return false; }

bool KvDbAnnotativeObjectPE::readAnnotativeXData(const KvDbObject* object) const {
  return object && KvDbObjectImpl::of(object)->isAnnotativeByXData();
}

KvResult KvDbAnnotativeObjectPE::writeAnnotativeXData(KvDbObject*, bool) {
  return eNotImplementedYet;
}

KvResult KvDbAnnotativeObjectPE::resetScaleDependentData(KvDbObject*) { return eNotImplementedYet; }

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
