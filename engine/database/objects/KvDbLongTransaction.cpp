#include "KvDbLongTransaction.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgClassMap.h"
#include "KvDbObjectImpl.h"

KvRxClass* KvDbLongTransaction::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbLongTransaction::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbLongTransaction::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

void KvDbLongTransaction::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbLongTransaction::pseudoConstructor,
                           KvDbObject::staticClass());
}

void KvDbLongTransaction::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxObjectPtr KvDbLongTransaction::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbLongTransaction(), kvAdopt);
}

KvSmartPtr<KvDbLongTransaction> KvDbLongTransaction::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbLongTransaction>(kBuiltinNumber);
}

KvDbLongTransaction::KvDbLongTransaction() : KvDbObject(new KvDbObjectImpl()) {}

KvDbLongTransaction::~KvDbLongTransaction() = default;
