#include "KvDbBlockRefPE.h"

#include "KvDbBlockReference.h"
#include "KvDbDwgClassMap.h"
#include "KvDbObjectIterator.h"

namespace {

constexpr uint16_t kAttributeType = 2;
constexpr uint16_t kBlockReferenceType = 7;
constexpr uint16_t kMInsertType = 8;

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
  return object && object->isKindOf(kvdbBuiltinClass(kAttributeType));
}

bool KvDbBaseBlockRefPEImpl::trueQuery(const KvRxObject*) const { return true; }

bool KvDbBaseBlockRefPEImpl::isMInsert(const KvRxObject* object) const {
  return object && object->dynamicClass() == kvdbBuiltinClass(kMInsertType);
}

bool KvDbBaseBlockRefPEImpl::isPlainInsert(const KvRxObject* object) const {
  return object && object->dynamicClass() == kvdbBuiltinClass(kBlockReferenceType);
}

bool KvDbBaseBlockRefPEImpl::falseQuery(const KvRxObject*) const { return false; }

void kvdbAttachBlockRefPE() {
  kvdbBuiltinClass(kBlockReferenceType)
      ->addExtension(KvDbBaseBlockRefPE::staticClass(), &gBlockRefPE);
}

void kvdbDetachBlockRefPE() {
  if (KvRxClass* c = kvdbBuiltinClass(kBlockReferenceType))
    c->removeExtension(KvDbBaseBlockRefPE::staticClass());
}
