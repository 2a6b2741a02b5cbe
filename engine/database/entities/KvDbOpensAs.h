#ifndef KV_DB_OPENS_AS_H
#define KV_DB_OPENS_AS_H
// Whether a reference that an audit checks leads to a live object of the class it must have:
// a null id, an object that does not open and one of another class all count as invalid.

#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvError.h"

template <class Record>
bool kvdbOpensAs(KvDbObjectId id) {
  if (id.isNull()) return false;
  try {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading) != eOk) return false;
    return KvSmartPtr<Record>::queryFrom(object.get()) != nullptr;
  } catch (const KvError&) {
    return false;
  }
}

#endif  // KV_DB_OPENS_AS_H
