#include "KvRxObject.h"

#include "KvError.h"
#include "KvRxClass.h"

KvRxObject* KvRxObject::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  const KvRxClass* own = KvRxObject::staticClass();
  if (requested == own) {
    addReference();
    return const_cast<KvRxObject*>(this);
  }
  return own->getExtension(requested).detach();
}

KvRxObjectPtr KvRxObject::requireExtension(const KvRxClass* requested) const {
  if (!requested) throw KvError(eInvalidInput);
  KvRxObject* ext = extensionFor(requested);
  if (!ext) throw KvError_NotThatKindOfClass(dynamicClass(), requested);
  return KvRxObjectPtr(ext, kvAdopt);
}

KvRxClass* KvRxObject::dynamicClass() const { return KvRxObject::staticClass(); }

KvRxObjectPtr KvRxObject::duplicate() const {
  KvRxObjectPtr copy = dynamicClass()->newInstance();
  if (copy) copy->assignFrom(this);  // a failure releases the new object on the way out
  return copy;
}

void KvRxObject::assignFrom(const KvRxObject*) { throw KvError(eNotApplicable); }

int KvRxObject::compareWith(const KvRxObject*) const { return kvNotOrderable; }

bool KvRxObject::isEqualTo(const KvRxObject* other) const { return other == this; }

bool KvRxObject::isKindOf(const KvRxClass* c) const {
  const KvRxClass* mine = dynamicClass();
  return mine && mine->derivesFrom(c);
}
