#include "KvProxyClass.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbObject.h"
#include "KvDbProxyData.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"

namespace {
KvRxObjectPtr newProxyClass() {
  return KvRxObjectPtr(KvRxObjectImpl<KvProxyClass>::createObject().get());
}
}  // namespace

KV_RX_DEFINE_MEMBERS(KvProxyClass, KvRxClass, newProxyClass)

KvSmartPtr<KvProxyClass> KvProxyClass::createInstance() {
  KvRxClass* c = staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  return KvProxyClass::cast(c->newInstance().get());
}

void KvProxyClass::describe(const KvRxClassDescription& description) {
  kvrxInitializeClass(*this, description);
}

void KvProxyClass::addProxyFlags(int32_t bits) {
  if ((proxyBits() & bits) == bits) return;
  KvRxClassDescription d;
  d.name = className();
  d.parent = parentClass();
  d.dxfClassName = dxfClassName();
  d.applicationName = applicationName();
  d.applicationNameHook = applicationNameHook();
  d.proxyFlags = proxyBits() | bits;
  d.customFlags = customBits();
  d.dwgVersion = classVersion(&d.maintenanceVersion);
  describe(d);
}

KvRxObjectPtr KvProxyClass::newInstance() const {
  if (const KvRxDictionaryPtr classes = kvrxClassDictionary()) {
    const KvRxObjectPtr entry = classes->lookup(className());
    const KvSmartPtr<KvRxClass> real = KvSmartPtr<KvRxClass>::queryFrom(entry.get());
    // The drawing's description never enters the dictionary, so what is found there is a class
    // some module registered under this name.
    if (real && real.get() != this) {
      // A class that makes no objects (an abstract one, eNotApplicable) gives no instance, and
      // the description below makes a proxy instead.
      KvRxObjectPtr made;
      try {
        made = real->newInstance();
      } catch (const KvError& e) {
        if (e.resultCode() != eNotApplicable) throw;
      }
      if (made) return made;
    }
  }
  // No module implements the class: a proxy keeps its objects, and this description tells what
  // they are.
  KvRxObjectPtr proxy = kvdbCreateBuiltinInstance(isEntity_ ? KvDbDwgClassMap::kProxyEntityNumber
                                                            : KvDbDwgClassMap::kProxyObjectNumber);
  KvDbProxyData* data = kvdbProxyDataOf(KvDbObject::cast(proxy.get()).get());
  if (!data) kvThrowError(eNotApplicable);
  data->setOriginalClass(const_cast<KvProxyClass*>(this));
  return proxy;
}

bool KvProxyClass::derivesFrom(const KvRxClass* other) const {
  if (!other) return false;
  if (other == this) return true;
  const KvRxClass* base = isEntity_ ? KvDbEntity::staticClass() : KvDbObject::staticClass();
  return base ? base->derivesFrom(other) : KvRxClass::derivesFrom(other);
}

void KvProxyClass::assignFrom(const KvRxObject* source) {
  const KvSmartPtr<KvRxClass> c = KvSmartPtr<KvRxClass>::queryFrom(source);
  if (!c) kvThrowError(eBadObjType);
  KvRxClassDescription d;
  d.name = c->className();
  d.parent = parentClass();
  d.dxfClassName = c->dxfClassName();
  d.applicationName = c->applicationName();
  d.proxyFlags = c->proxyBits();
  d.dwgVersion = c->classVersion(&d.maintenanceVersion);
  describe(d);
  const KvRxClass* entity = KvDbEntity::staticClass();
  if (entity && c->derivesFrom(entity)) isEntity_ = true;
}
