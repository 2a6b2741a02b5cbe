#include "KvDbEmbeddedAsmPE.h"

#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbEntity.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvDbSurface.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr int kTargets = 4;

KvRxClass* const* targets() {
  static KvRxClass* classes[kTargets];
  classes[0] = KvDbRegion::staticClass();
  classes[1] = KvDb3dSolid::staticClass();
  classes[2] = KvDbBody::staticClass();
  classes[3] = KvDbSurface::staticClass();
  return classes;
}

// The implementation of an entity whose class carries solid-model data; the implementation of
// any other entity has another layout, so the class is checked before the cast.
KvDbModelerGeometryImpl* modelerImplOf(const KvDbEntity* entity) {
  if (!entity) throw KvError(eNullObjectPointer);
  for (int i = 0; i < kTargets; ++i)
    if (targets()[i] && entity->isKindOf(targets()[i])) return KvDbModelerGeometryImpl::of(entity);
  kvrxThrowNotThatKindOfClass(entity->dynamicClass(), KvDb3dSolid::staticClass());
}

KvStaticRxObject<KvDbEmbeddedASMEntPropsPE>& sharedExtension() {
  static KvStaticRxObject<KvDbEmbeddedASMEntPropsPE> extension;
  return extension;
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbEmbeddedASMEntPropsPE, KvRxObject,
                     kvrxConstructPlain<KvDbEmbeddedASMEntPropsPE>)

void KvDbEmbeddedASMEntPropsPE::setEmbedded(KvDbEntity* entity, bool embedded) const {
  KvDbModelerGeometryImpl* impl = modelerImplOf(entity);
  entity->requireOpenForWrite();
  impl->embeddedAsm_ = embedded;
}

bool KvDbEmbeddedASMEntPropsPE::isEmbedded(const KvDbEntity* entity) const {
  const KvDbModelerGeometryImpl* impl = modelerImplOf(entity);
  entity->requireOpenForRead();
  return impl->embeddedAsm_;
}

void kvdbAttachEmbeddedAsmPE() {
  for (int i = 0; i < kTargets; ++i)
    if (targets()[i])
      targets()[i]->addExtension(KvDbEmbeddedASMEntPropsPE::staticClass(), &sharedExtension());
}

void kvdbDetachEmbeddedAsmPE() {
  for (int i = kTargets - 1; i >= 0; --i)
    if (targets()[i] && KvDbEmbeddedASMEntPropsPE::staticClass())
      targets()[i]->removeExtension(KvDbEmbeddedASMEntPropsPE::staticClass());
}
