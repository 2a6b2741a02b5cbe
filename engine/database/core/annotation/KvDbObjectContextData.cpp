#include "KvDbObjectContextData.h"

#include "KvError.h"

namespace {

KvRxClass* gContextDataClass = nullptr;

}  // namespace

KvRxClass* KvDbObjectContextData::staticClass() { return gContextDataClass; }

void KvDbObjectContextData::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbObjectContextData");
  d.parent = KvDbObject::staticClass();
  kvrxRegisterClassInto(gContextDataClass, d);
}

void KvDbObjectContextData::unregisterClass() { kvrxUnregisterClassFrom(gContextDataClass); }

KvRxClass* KvDbObjectContextData::dynamicClass() const { return gContextDataClass; }

KvRxObject* KvDbObjectContextData::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gContextDataClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvDbObjectContextData::KvDbObjectContextData(KvDbObjectContextDataImpl* impl) : KvDbObject(impl) {}

KvRxObjectPtr KvDbObjectContextData::duplicate() const {
  KvRxClass* c = dynamicClass();
  if (!c) throw KvError(eNotInitializedYet);
  KvRxObjectPtr copy = c->newInstance();
  if (copy) copy->assignFrom(this);
  return copy;
}

void KvDbObjectContextData::assignFrom(const KvRxObject* source) {
  const KvSmartPtr<KvDbObjectContextData> other = query(source);
  if (!other || other.get() == this) return;
  const KvDbObjectContextDataImpl* from = other->contextDataImpl();
  KvDbObjectContextDataImpl* to = contextDataImpl();
  to->version = from->version;
  to->transientFlag = from->transientFlag;
  to->isDefault = from->isDefault;
}

bool KvDbObjectContextData::isDefaultRepresentation() const {
  requireOpenForRead();
  return contextDataImpl()->isDefault;
}

void KvDbObjectContextData::setDefaultRepresentation(bool isDefault) {
  requireOpenForWrite();
  contextDataImpl()->isDefault = isDefault;
}

bool KvDbObjectContextData::matchesContext(const KvDbObjectContext* other) const {
  const KvDbObjectContext* own = context();
  if (!own || !other) return false;
  return own->uniqueIdentifier() == other->uniqueIdentifier();
}
