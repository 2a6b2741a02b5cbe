// What an id stub holds in place of an object that is not in memory (a record not yet read from
// its file, a vertex kept only in its polyline's cache): opening the id asks the resolver for
// the database object, and the resolver reads or rebuilds it. The stub's unread or placeholder
// bit says that its object field holds a resolver.
#ifndef KV_DB_STUB_RESOLVER_H
#define KV_DB_STUB_RESOLVER_H

#include "KvDbObject.h"
#include "KvRxObject.h"

class KvDbStubResolver : public KvRxObject {
 public:
  KvRxObject* extensionFor(const KvRxClass* requested) const override {
    if (!requested || !requested->derivesFrom(KvDbObject::staticClass()))
      return KvRxObject::extensionFor(requested);
    // A resolution that leads back to its own id gets no object the second time.
    if (busy_) return nullptr;
    // Binding the object to the id lets go of this resolver.
    const KvRxObjectPtr keep(const_cast<KvDbStubResolver*>(this));
    busy_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{busy_};
    return resolve().detach();
  }

 protected:
  // The object, or null when there is none (the loader is gone, the record or the cache names
  // none).
  virtual KvSmartPtr<KvDbObject> resolve() const = 0;

 private:
  mutable bool busy_ = false;
};

#endif  // KV_DB_STUB_RESOLVER_H
