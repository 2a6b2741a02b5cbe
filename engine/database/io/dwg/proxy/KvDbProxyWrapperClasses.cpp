#include "KvDbProxyWrapperClasses.h"

#include "KvDbEntity.h"
#include "KvDbObject.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyEntityData.h"
#include "KvDbProxyExt.h"
#include "KvDbProxyObject.h"

namespace {

// The class objects live from the I/O module's start to its end, like every registered class.
KvRxClass* gEntityWrapper = nullptr;
KvRxClass* gObjectWrapper = nullptr;
KvRxClass* gZombieEntity = nullptr;
KvRxClass* gZombieObject = nullptr;

// Version 23 maintenance 49 ("AutoCAD 2000") for the wrappers, 21 maintenance 49 ("AutoCAD")
// for the zombies; every one with proxy flags 0 and the flag word 256.
void registerOne(KvRxClass*& slot, const char16_t* name, KvRxClass* parent, const char16_t* dxf,
                 const char16_t* app, uint16_t version, KvPseudoConstructor constructor) {
  KvRxClassDescription d;
  d.name = KvString(name);
  d.parent = parent;
  d.constructor = constructor;
  d.dwgVersion = version;
  d.maintenanceVersion = 49;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(dxf);
  d.applicationName = KvString(app);
  d.customFlags = 256;
  kvrxRegisterClassInto(slot, d);
}

KvRxObjectPtr wrapped(KvSmartPtr<KvDbObject> proxy, bool zombie) {
  if (KvProxyStuff* data = kvdbProxyStuffOf(proxy.get())) {
    if (zombie)
      data->markZombie();
    else
      data->makeWrapper();
  }
  return KvRxObjectPtr(proxy.get());
}

}  // namespace

KvRxClass* KvDbProxyEntityWrapper::staticClass() { return gEntityWrapper; }
void KvDbProxyEntityWrapper::registerClass() {
  registerOne(gEntityWrapper, u"AcDbProxyEntityWrapper", KvDbEntity::staticClass(),
              u"ACAD_PROXY_ENTITY_WRAPPER", u"AutoCAD 2000", 23, &pseudoConstructor);
}
void KvDbProxyEntityWrapper::unregisterClass() { kvrxUnregisterClassFrom(gEntityWrapper); }
KvRxObjectPtr KvDbProxyEntityWrapper::pseudoConstructor() {
  return wrapped(KvDbProxyEntity::createInstance(), false);
}

KvRxClass* KvDbProxyObjectWrapper::staticClass() { return gObjectWrapper; }
void KvDbProxyObjectWrapper::registerClass() {
  registerOne(gObjectWrapper, u"AcDbProxyObjectWrapper", KvDbObject::staticClass(),
              u"ACAD_PROXY_OBJECT_WRAPPER", u"AutoCAD 2000", 23, &pseudoConstructor);
}
void KvDbProxyObjectWrapper::unregisterClass() { kvrxUnregisterClassFrom(gObjectWrapper); }
KvRxObjectPtr KvDbProxyObjectWrapper::pseudoConstructor() {
  return wrapped(KvDbProxyObject::createInstance(), false);
}

KvRxClass* KvDbDxfZombieEntity::staticClass() { return gZombieEntity; }
void KvDbDxfZombieEntity::registerClass() {
  registerOne(gZombieEntity, u"AcDbDxfZombieEntity", KvDbEntity::staticClass(),
              u"ACAD_ZOMBIE_ENTITY", u"AutoCAD", 21, &pseudoConstructor);
}
void KvDbDxfZombieEntity::unregisterClass() { kvrxUnregisterClassFrom(gZombieEntity); }
KvRxObjectPtr KvDbDxfZombieEntity::pseudoConstructor() {
  return wrapped(KvDbProxyEntity::createInstance(), true);
}

KvRxClass* KvDbDxfZombieObject::staticClass() { return gZombieObject; }
void KvDbDxfZombieObject::registerClass() {
  registerOne(gZombieObject, u"AcDbDxfZombieObject", KvDbObject::staticClass(),
              u"ACAD_ZOMBIE_OBJECT", u"AutoCAD", 21, &pseudoConstructor);
}
void KvDbDxfZombieObject::unregisterClass() { kvrxUnregisterClassFrom(gZombieObject); }
KvRxObjectPtr KvDbDxfZombieObject::pseudoConstructor() {
  return wrapped(KvDbProxyObject::createInstance(), true);
}

void kvdbRegisterProxyWrapperClasses() {
  KvDbProxyEntityWrapper::registerClass();
  KvDbProxyObjectWrapper::registerClass();
  KvDbDxfZombieEntity::registerClass();
  KvDbDxfZombieObject::registerClass();
}

void kvdbUnregisterProxyWrapperClasses() {
  KvDbDxfZombieObject::unregisterClass();
  KvDbDxfZombieEntity::unregisterClass();
  KvDbProxyObjectWrapper::unregisterClass();
  KvDbProxyEntityWrapper::unregisterClass();
}

void kvdbRegisterProxySupport() {
  kvdbRegisterProxyWrapperClasses();
  try {
    kvdbAttachProxyExtensions();
    try {
      KvDbProxyEntityData::registerClass();
    } catch (...) {
      kvdbDetachProxyExtensions();
      throw;
    }
  } catch (...) {
    kvdbUnregisterProxyWrapperClasses();
    throw;
  }
}

void kvdbUnregisterProxySupport() {
  KvDbProxyEntityData::unregisterClass();
  kvdbDetachProxyExtensions();
  kvdbUnregisterProxyWrapperClasses();
}
