// Suns of viewports and viewport table records, and the cameras of named views. The sun class
// is the one registered as "AcDbSun", whichever module registered it.
#ifndef KV_DB_VIEWPORT_SUN_H
#define KV_DB_VIEWPORT_SUN_H

#include "KvDbObject.h"

class KvDbDatabase;
class KvDbSun;

class KvDbSunPtr : public KvSmartPtr<KvDbSun> {
 public:
  KvDbSunPtr() = default;
  // The object when its class derives from the class registered as "AcDbSun", else null.
  static KvDbSunPtr fromObjectByName(const KvRxObject* object);
};

// A new sun, the scene module loaded by name when the class is not registered yet; null when
// neither gives one.
KvDbObjectPtr kvdbNewSunObject();

// Gives a viewport entity or a viewport table record a sun when it has none: a table record a
// new one; a viewport other than the overall viewport of the current paper space a copy of the
// model's "*Active" sun when there is one, else (and the overall viewport always) a new one.
// Nothing without a database, while undo replays or while a version conversion runs; an object
// that owns a sun is not opened for write. The object must be open; one open for read is
// upgraded for the change and downgraded afterwards. Errors of opening the layouts and the
// "*Active" record propagate.
void kvdbEnsureViewportSun(KvDbObject* object);

// Brings the cameras of the database's named views up to date through the camera module,
// loaded quietly by name; nothing when it cannot be loaded.
void kvdbUpdateViewCameras(KvDbDatabase* database);

#endif  // KV_DB_VIEWPORT_SUN_H
