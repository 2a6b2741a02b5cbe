// Proxies made for a save to a version that cannot hold an object's class: the proxy carries the
// object's own data as that version files it and is written in the object's place.
#pragma once

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvDbObject.h"

class KvDbEntity;

// A new proxy object whose original class is the object's class, with the object's class data
// (its own bits after the object base's, and the references filed with them, in order) as
// version and maintenance file them, and a copy of its extended data. The object must be open
// for read; it is not changed. Errors of the object's own filing are raised.
KvSmartPtr<KvDbObject> kvdbMakeProxyObjectForSave(KvDbObject* object, KvDb::DwgVersion version,
                                                  int32_t maintenance);
// The same for an entity: a proxy entity with the entity's common properties, holding the bits
// after the entity base's. The proxy carries no graphics of its own (an empty graphics record
// is written for it).
KvSmartPtr<KvDbObject> kvdbMakeProxyEntityForSave(KvDbEntity* entity, KvDb::DwgVersion version,
                                                  int32_t maintenance);
