#include "KvDbBlockRefPE.h"

#include "KvDbBlockReference.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgClassMap.h"
#include "KvDbObjectIterator.h"

namespace {

KvStaticRxObject<KvDbBaseBlockRefPEImpl> gBlockRefPE;

KvSmartPtr<KvDbBlockReference> referenceOf(const KvRxObject* reference) {
  return kvdbRequireArgument<KvDbBlockReference>(reference);
}

}  // namespace

KvDbObjectId KvDbBaseBlockRefPEImpl::blockRecordId(const KvRxObject* reference) const {
  return referenceOf(reference)->blockRecordId();
}

KvGeMatrix3d KvDbBaseBlockRefPEImpl::blockTransform(const KvRxObject* reference) const {
  return referenceOf(reference)->insertTransform();
}

KvSmartPtr<KvRxIterator> KvDbBaseBlockRefPEImpl::newAttributeIterator(const KvRxObject* reference,
                                                                      bool skipErased) const {
  return KvRxObjectImpl<AttribIteratorWrapper>::createObject(
      referenceOf(reference)->attributeIterator(), skipErased);
}

bool KvDbBaseBlockRefPEImpl::isAttribute(const KvRxObject* object) const {
  return object && object->isKindOf(kvdbBuiltinClass(KvDbBuiltinType::kAttribute));
}

bool KvDbBaseBlockRefPEImpl::trueQuery(const KvRxObject*) const { return true; }

bool KvDbBaseBlockRefPEImpl::isMInsert(const KvRxObject* object) const {
  return object && object->dynamicClass() == kvdbBuiltinClass(KvDbBuiltinType::kMInsertBlock);
}

bool KvDbBaseBlockRefPEImpl::isPlainInsert(const KvRxObject* object) const {
  return object && object->dynamicClass() == kvdbBuiltinClass(KvDbBuiltinType::kBlockReference);
}

bool KvDbBaseBlockRefPEImpl::falseQuery(const KvRxObject*) const { return false; }

void kvdbAttachBlockRefPE() {
  kvdbBuiltinClass(KvDbBuiltinType::kBlockReference)
      ->addExtension(KvDbBaseBlockRefPE::staticClass(), &gBlockRefPE);
}

void kvdbDetachBlockRefPE() {
  if (KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kBlockReference))
    c->removeExtension(KvDbBaseBlockRefPE::staticClass());
}
