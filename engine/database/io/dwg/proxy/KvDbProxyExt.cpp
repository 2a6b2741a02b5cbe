#include "KvDbProxyExt.h"

#include "KvDbProxyEntity.h"
#include "KvDbProxyObject.h"
#include "KvError.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvDbProxyExt, KvRxObject, nullptr)

namespace {

// Forwards to the accessors of one proxy kind.
template <class Proxy>
class KvDbProxyExtOf : public KvDbProxyExt {
 public:
  int32_t flagsOf(const KvRxObject* proxy) const override { return proxyOf(proxy)->editFlags(); }
  KvString classNameOf(const KvRxObject* proxy) const override {
    return proxyOf(proxy)->sourceClassName();
  }
  KvString dxfNameOf(const KvRxObject* proxy) const override {
    return proxyOf(proxy)->sourceDxfName();
  }
  KvString applicationOf(const KvRxObject* proxy) const override {
    return proxyOf(proxy)->sourceAppName();
  }
  std::vector<KvProxyReference> referencesOf(const KvRxObject* proxy) const override {
    return proxyOf(proxy)->referenceList();
  }

 private:
  static KvSmartPtr<Proxy> proxyOf(const KvRxObject* object) {
    KvSmartPtr<Proxy> proxy = KvSmartPtr<Proxy>::queryFrom(object);
    if (!proxy)
      kvrxThrowNotThatKindOfClass(object ? object->dynamicClass() : nullptr, Proxy::staticClass());
    return proxy;
  }
};

using KvDbProxyObjectExt = KvDbProxyExtOf<KvDbProxyObject>;
using KvDbProxyEntityExt = KvDbProxyExtOf<KvDbProxyEntity>;

KvStaticRxObject<KvDbProxyObjectExt> gObjectExt;
KvStaticRxObject<KvDbProxyEntityExt> gEntityExt;

}  // namespace

KvDbProxyExt* KvDbProxyExt::of(const KvRxObject* object) {
  if (!object || !staticClass()) return nullptr;
  return dynamic_cast<KvDbProxyExt*>(object->extensionFor(staticClass()));
}

void kvdbAttachProxyExtensions() {
  KvRxClass* object = KvDbProxyObject::staticClass();
  KvRxClass* entity = KvDbProxyEntity::staticClass();
  if (!object || !entity) kvThrowError(eNotInitializedYet);
  KvDbProxyExt::registerClass();
  object->addExtension(KvDbProxyExt::staticClass(), &gObjectExt);
  entity->addExtension(KvDbProxyExt::staticClass(), &gEntityExt);
}

void kvdbDetachProxyExtensions() {
  if (KvRxClass* c = KvDbProxyEntity::staticClass()) c->removeExtension(KvDbProxyExt::staticClass());
  if (KvRxClass* c = KvDbProxyObject::staticClass()) c->removeExtension(KvDbProxyExt::staticClass());
  KvDbProxyExt::unregisterClass();
}
