#include "KvDbStandardStyleMakerImpl.h"

#include "KvDbMaterial.h"
#include "KvDbVisualStyle.h"
#include "KvRxObject.h"

namespace {

KvRxClass* gClass = nullptr;

}  // namespace

// Registered under the name the core looks up, not under this class's own name.
KvRxClass* KvDbStandardStyleMakerImpl::staticClass() { return gClass; }

void KvDbStandardStyleMakerImpl::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvDbStandardStyleMaker");
  d.parent = KvRxObject::staticClass();
  d.constructor = &KvDbStandardStyleMakerImpl::pseudoConstructor;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbStandardStyleMakerImpl::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbStandardStyleMakerImpl::dynamicClass() const { return gClass; }

KvRxObject* KvDbStandardStyleMakerImpl::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvRxObject::extensionFor(requested);
}

KvRxObjectPtr KvDbStandardStyleMakerImpl::pseudoConstructor() {
  return KvRxObjectImpl<KvDbStandardStyleMakerImpl>::createObject();
}

void KvDbStandardStyleMakerImpl::createStandardMaterials(KvDbDatabase* database) {
  kvdbCreateStandardMaterials(database);
}

void KvDbStandardStyleMakerImpl::ensureStandardMaterials(KvDbDatabase* database) {
  kvdbEnsureStandardMaterials(database);
}

void KvDbStandardStyleMakerImpl::createDefaultVisualStyles(KvDbDatabase* database) {
  kvdbCreateDefaultVisualStyles(database);
}
