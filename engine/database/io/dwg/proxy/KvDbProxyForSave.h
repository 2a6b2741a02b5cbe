// Proxies made for a save to a version that cannot hold an object's class: the proxy carries the
// object's own data as that version files it and is written in the object's place.
#ifndef KV_DB_PROXY_FOR_SAVE_H
#define KV_DB_PROXY_FOR_SAVE_H

#include <cstdint>
#include <functional>

#include "KvDbDwgVersion.h"
#include "KvDbObject.h"

class KvDbDwgFiler;
class KvDbEntity;
class KvProxyStuff;

// The bits the object files after its base part (what writeBase files), for the data's format
// version, into the data's bits, with the references filed with them; texts go to the data's
// strings for versions that keep them apart. eInvalidInput when the object files its base part
// differently the second time.
void kvdbCaptureOwnBits(const KvDbObject& object, KvProxyStuff& data,
                        const std::function<void(KvDbDwgFiler&)>& writeBase);

// A new proxy object whose original class is the object's class, with the object's class data
// (its own bits after the object base's, and the references filed with them, in order) as
// version and maintenance file them, and a copy of its extended data. The object must be open
// for read; it is not changed. Errors of the object's own filing are raised.
KvSmartPtr<KvDbObject> kvdbMakeProxyObjectForSave(KvDbObject* object, KvDb::DwgVersion version,
                                                  int32_t maintenance);
// The same for an entity: a proxy entity with the entity's common properties, holding the bits
// after the entity base's, and the entity's graphics: the stored ones when it keeps any, else its
// drawing recorded as proxy graphics for the version.
KvSmartPtr<KvDbObject> kvdbMakeProxyEntityForSave(KvDbEntity* entity, KvDb::DwgVersion version,
                                                  int32_t maintenance);

#endif  // KV_DB_PROXY_FOR_SAVE_H
