// The object a stub holds in memory, for checks that need no more of it than its class, or no
// more than the stub keeps (its owner). Where such a check finds nothing to report, it answers
// what a read open would have let it answer, without the open and the close, which touch the
// object's whole state: the audit asks these questions of every entity before the entity's own
// audit opens it.
#ifndef KV_DB_RESIDENT_OBJECT_H
#define KV_DB_RESIDENT_OBJECT_H

#include "KvDbObject.h"
#include "KvDbObjectId.h"

// Null whenever a read open would have more to do than hand the object over: a redirected stub,
// an object still on file or behind a placeholder, an erased or permanently erased object. A
// caller that gets null, or that has something to report, opens the object as before.
inline const KvDbObject* kvdbResidentObject(const KvDbObjectId& id) noexcept {
  using namespace KvDbStubFlags;
  const KvDbStub* stub = id.stub();
  if (!stub || stub->hasFlag(kRedirected | kUnread | kPlaceholder | kErased | kGone))
    return nullptr;
  return static_cast<const KvDbObject*>(stub->objectField());
}

#endif  // KV_DB_RESIDENT_OBJECT_H
