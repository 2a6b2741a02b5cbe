// The render objects a drawing keeps under fixed keys of its named objects dictionary, found
// (and, when asked, made) by the name of their class, so that code which does not link the
// scene classes can reach them.
#ifndef KV_DB_RENDER_OBJECTS_H
#define KV_DB_RENDER_OBJECTS_H

#include "KvDbObject.h"
#include "KvDbObjectId.h"

class KvDbDatabase;

// Each sets id to the object under its key, or to the null id for a null database or a missing
// object. With create, a missing object is made through its class name, loading the scene module
// "SCENEOE" when the class is unknown (KvError "<class> class was not found" when it stays
// unknown), and stored under the key. A root object that is no dictionary raises
// NotThatKindOfClass; one that cannot be opened, its open error.
void kvdbCreateRenderGlobal(KvDbObjectId& id, KvDbDatabase* database, bool create);
void kvdbCreateRenderEnvironment(KvDbObjectId& id, KvDbDatabase* database, bool create);
void kvdbCreateMentalRayRenderSettings(KvDbObjectId& id, KvDbDatabase* database, bool create);
void kvdbCreateRapidRTRenderSettings(KvDbObjectId& id, KvDbDatabase* database, bool create);

// The drawing's render global object opened in the mode (made first when create is set and it is
// missing); null when there is none, it does not open, or it is of a class that does not derive
// from "AcDbRenderGlobal".
KvDbObjectPtr kvdbOpenRenderGlobal(KvDb::OpenMode mode, KvDbDatabase* database, bool create);

#endif  // KV_DB_RENDER_OBJECTS_H
