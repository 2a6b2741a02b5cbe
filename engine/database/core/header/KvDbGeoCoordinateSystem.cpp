#include "KvDbGeoCoordinateSystem.h"

KV_RX_DEFINE_MEMBERS(KvDbGeoCoordinateSystemCategory, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbGeoCoordinateSystem, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbGeoCoordinateSystemTransformer, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbGeoCoordinateSystemCategoryPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbGeoCoordinateSystemPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbGeoCoordinateSystemTransformerPE, KvRxObject, nullptr)

namespace {

// The extension of the carrying class, or null when either class is not registered or nothing
// is attached.
template <class Extension>
KvSmartPtr<Extension> attachedExtension(const KvRxClass* carrier) {
  const KvRxClass* extensionClass = Extension::staticClass();
  if (!carrier || !extensionClass) return nullptr;
  const KvRxObjectPtr extension = carrier->getExtension(extensionClass);
  if (!extension) return nullptr;
  return Extension::cast(extension.get());
}

}  // namespace

KvResult KvDbGeoCoordinateSystem::olderDefinition(KvString&) const { return eNotApplicable; }
KvResult KvDbGeoCoordinateSystem::currentDefinition(KvString&) const { return eNotApplicable; }
KvResult KvDbGeoCoordinateSystem::unitKind(int32_t&) const { return eNotApplicable; }
KvResult KvDbGeoCoordinateSystem::unitFactor(double&) const { return eNotApplicable; }

bool kvdbGeoServicesAvailable() {
  return bool(attachedExtension<KvDbGeoCoordinateSystemPE>(KvDbGeoCoordinateSystem::staticClass()));
}

KvResult kvdbCreateGeoCoordinateSystem(const KvString& coordinateSystem,
                                       KvSmartPtr<KvDbGeoCoordinateSystem>& created) {
  const auto extension =
      attachedExtension<KvDbGeoCoordinateSystemPE>(KvDbGeoCoordinateSystem::staticClass());
  if (!extension) return eNullPtr;
  return extension->create(coordinateSystem, created);
}

KvResult kvdbGeoTransformPoint(const KvString& sourceId, const KvString& targetId,
                               const KvGePoint3d& point, KvGePoint3d& transformed) {
  const auto extension = attachedExtension<KvDbGeoCoordinateSystemTransformerPE>(
      KvDbGeoCoordinateSystemTransformer::staticClass());
  if (!extension) return eNullPtr;
  return extension->transformPoint(sourceId, targetId, point, transformed);
}

KvResult kvdbCreateGeoTransformer(const KvString& sourceId, const KvString& targetId,
                                  KvSmartPtr<KvDbGeoCoordinateSystemTransformer>& created) {
  const auto extension = attachedExtension<KvDbGeoCoordinateSystemTransformerPE>(
      KvDbGeoCoordinateSystemTransformer::staticClass());
  if (!extension) return eNullPtr;
  return extension->createTransformer(sourceId, targetId, created);
}
