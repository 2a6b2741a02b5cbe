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

// The object, where a read open and its close would hand it over and take it back with nothing
// else done: besides the above, it is closed, not new and held by its stub alone (a close then
// leaves it closed), of exactly the class given (so no open hook of a class derived from it
// runs), watched by no overrule, and its database is read on one thread. Its content may then
// be read where it stands, as between such an open and its close; null otherwise.
const KvDbObject* kvdbObjectReadableInPlace(const KvDbObjectId& id, const KvRxClass* exactClass);

#endif  // KV_DB_RESIDENT_OBJECT_H
