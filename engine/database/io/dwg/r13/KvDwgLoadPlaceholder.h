// What an unread id of a DWG file holds until its object is loaded: opening the id asks the
// placeholder for the database object, and the placeholder has its loader read the record.
#ifndef KV_DWG_LOAD_PLACEHOLDER_H
#define KV_DWG_LOAD_PLACEHOLDER_H

#include "KvDbObject.h"
#include "KvRxObject.h"

class KvDwgLoadPlaceholder : public KvRxObject {
 public:
  KvRxObject* extensionFor(const KvRxClass* requested) const override {
    if (!requested || !requested->derivesFrom(KvDbObject::staticClass()))
      return KvRxObject::extensionFor(requested);
    // A record that leads back to its own object while it loads gets no object the second time.
    if (busy_) return nullptr;
    // Binding the loaded object to the id lets go of this placeholder.
    const KvRxObjectPtr keep(const_cast<KvDwgLoadPlaceholder*>(this));
    busy_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{busy_};
    return load().detach();
  }

 protected:
  // The loaded object, or null when there is none (the loader is gone, the record names none).
  virtual KvSmartPtr<KvDbObject> load() const = 0;

 private:
  mutable bool busy_ = false;
};

#endif  // KV_DWG_LOAD_PLACEHOLDER_H
