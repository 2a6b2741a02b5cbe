#include "KvDbParentTransformOfChild.h"

#include "KvDbBlockReference.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgClassMap.h"
#include "KvDbViewport.h"
#include "KvDbViewportExplodeGeometry.h"

namespace {

KvStaticRxObject<KvDbParentTransformOfChildPEForBlkRef> gBlockReferencePE;
KvStaticRxObject<KvDbParentTransformOfChildPEForViewport> gViewportPE;

bool isOf(const KvDbObject* object, uint16_t type) {
  const KvRxClass* c = kvdbBuiltinClass(type);
  return object && c && object->isKindOf(c);
}

}  // namespace

KvResult KvDbParentTransformOfChildPEForBlkRef::parentTransformOfChild(const KvDbObject* parent,
                                                                       KvDbObjectId,
                                                                       KvGeMatrix3d& matrix) const {
  if (!isOf(parent, KvDbBuiltinType::kBlockReference)) return eWrongObjectType;
  matrix = static_cast<const KvDbBlockReference*>(parent)->insertTransform();
  return eOk;
}

KvResult KvDbParentTransformOfChildPEForViewport::parentTransformOfChild(
    const KvDbObject* parent, KvDbObjectId, KvGeMatrix3d& matrix) const {
  if (!isOf(parent, KvDbBuiltinType::kViewport)) return eWrongObjectType;
  matrix = kvdbViewportModelToPaperTransform(static_cast<const KvDbViewport*>(parent));
  return eOk;
}

void kvdbAttachParentTransformPEs() {
  KvRxClass* extension = KvDbParentTransformOfChildPE::staticClass();
  if (!extension) return;
  if (KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kBlockReference))
    c->addExtension(extension, &gBlockReferencePE);
  if (KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kViewport))
    c->addExtension(extension, &gViewportPE);
}

void kvdbDetachParentTransformPEs() {
  KvRxClass* extension = KvDbParentTransformOfChildPE::staticClass();
  if (!extension) return;
  for (uint16_t type : {KvDbBuiltinType::kBlockReference, KvDbBuiltinType::kViewport})
    if (KvRxClass* c = kvdbBuiltinClass(type)) c->removeExtension(extension);
}
