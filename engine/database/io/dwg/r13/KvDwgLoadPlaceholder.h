// What an unread id of a DWG file holds until its object is loaded: opening the id asks the
// placeholder for the database object, and the placeholder has its loader read the record.
#ifndef KV_DWG_LOAD_PLACEHOLDER_H
#define KV_DWG_LOAD_PLACEHOLDER_H

#include "KvDbStubResolver.h"

class KvDwgLoadPlaceholder : public KvDbStubResolver {
 protected:
  KvSmartPtr<KvDbObject> resolve() const override { return load(); }
  // The loaded object, or null when there is none (the loader is gone, the record names none).
  virtual KvSmartPtr<KvDbObject> load() const = 0;
};

#endif  // KV_DWG_LOAD_PLACEHOLDER_H
