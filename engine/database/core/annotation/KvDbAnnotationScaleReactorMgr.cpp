#include "KvDbAnnotationScaleReactorMgr.h"

#include "KvDbDatabaseImpl.h"
#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KV_RX_DEFINE_MEMBERS(KvDbAnnotationScaleReactorMgr, KvRxObject, nullptr)

namespace {
KvRxClass* gReactorClass = nullptr;
}  // namespace

KvRxClass* KvDbAnnotationScaleReactor::staticClass() { return gReactorClass; }

void KvDbAnnotationScaleReactor::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvDbAnnotationScaleReactor");
  d.parent = KvRxObject::staticClass();
  kvrxRegisterClassInto(gReactorClass, d);
}

void KvDbAnnotationScaleReactor::unregisterClass() { kvrxUnregisterClassFrom(gReactorClass); }

KvSmartPtr<KvDbAnnotationScaleReactorMgr> KvDbAnnotationScaleReactorMgr::createInstance() {
  return KvRxObjectImpl<KvDbAnnotationScaleReactorMgr>::createObject();
}

void KvDbAnnotationScaleReactorMgr::addReactor(KvDbAnnotationScaleReactor* reactor) {
  reactors_.pushBack(reactor);
}

void KvDbAnnotationScaleReactorMgr::removeReactor(KvDbAnnotationScaleReactor* reactor) {
  reactors_.remove(reactor);
}

void KvDbAnnotationScaleReactorMgr::fireAnnotationScaleChanged(KvDbDatabase* database,
                                                               KvDbObject* object,
                                                               const KvDbAnnotationScale* scale,
                                                               bool initial) {
  try {
    kvdbCallListed(reactors_, [&](KvDbAnnotationScaleReactor* r) {
      r->annotationScaleChanged(database, object, scale, initial);
    });
  } catch (const KvError&) {
  }
}

KvSmartPtr<KvDbAnnotationScaleReactorMgr> kvdbAnnotationScaleReactorMgr() {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) return nullptr;
  const KvRxObjectPtr found = services->lookup(KvString(kvdbAnnotationScaleReactorMgrName));
  return KvDbAnnotationScaleReactorMgr::query(found.get());
}

KvDbAnnotationScaleReactorMgr* kvdbAnnotationScaleReactorManager() {
  return kvdbAnnotationScaleReactorMgr().get();
}

void kvdbRegisterAnnotationScaleReactorMgr() {
  KvDbAnnotationScaleReactor::registerClass();
  try {
    KvDbAnnotationScaleReactorMgr::registerClass();
    try {
      if (const KvRxDictionaryPtr services = kvrxServiceDictionary())
        services->store(KvString(kvdbAnnotationScaleReactorMgrName),
                        KvDbAnnotationScaleReactorMgr::createInstance().get());
    } catch (...) {
      KvDbAnnotationScaleReactorMgr::unregisterClass();
      throw;
    }
  } catch (...) {
    KvDbAnnotationScaleReactor::unregisterClass();
    throw;
  }
}

// Only the reactor class goes here: the annotation scale classes live above the core, so the
// entities module that registers them also removes them when it unloads.
void kvdbRemoveAnnotationScaleReactorMgr() {
  if (const KvRxDictionaryPtr services = kvrxServiceDictionary())
    services->removeByKey(KvString(kvdbAnnotationScaleReactorMgrName));
  try {
    KvDbAnnotationScaleReactorMgr::unregisterClass();
  } catch (...) {
    KvDbAnnotationScaleReactor::unregisterClass();
    throw;
  }
  KvDbAnnotationScaleReactor::unregisterClass();
}
