// Giving an id of the drawing that holds no object a new object: for repairs that must keep the
// ids that other objects already store.
#ifndef KV_DB_BIND_OBJECT_H
#define KV_DB_BIND_OBJECT_H

#include "KvDbObjectId.h"

class KvDbObject;

// The object, in no database yet, becomes the object of the id as KvDbDatabase::addObject makes
// an object resident, with the owner given. eInvalidInput (raised) for a null id, an id that
// still has an object or an object that is resident already; eWrongDatabase for an object of
// another database.
void kvdbBindNewObject(KvDbObjectId id, KvDbObject* object, KvDbObjectId owner);

#endif  // KV_DB_BIND_OBJECT_H
