// The annotation scale an object records for itself: an xrecord of its extension dictionary whose
// 340 items point at SCALE objects of the drawing's scale list, turned into the annotation scale
// context ("ACDB_ANNOTATIONSCALES") of that scale's name. SCALE objects belong to the entities
// module, which the core reads them through.
#ifndef KV_DB_ANNOTATION_SCALE_LOOKUP_H
#define KV_DB_ANNOTATION_SCALE_LOOKUP_H

#include "KvDbObjectId.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbObject;
class KvDbObjectContext;

// The xrecord key under which a viewport records its annotation scale.
inline constexpr const KvChar* kvdbAnnotationScaleXrecordKey = u"ASDK_XREC_ANNOTATION_SCALE_INFO";

// The first SCALE object of the scale list (made with the default scales when missing or empty),
// in key order, whose unit-scale flag (DXF 290) is set; null when there is none. A scale list
// that is no dictionary raises KvError_NotThatKindOfClass.
KvSmartPtr<KvDbObject> kvdbCurrentListedScale(KvDbDatabase* database);

// The id of the scale list's SCALE object of the name (compared exactly, code unit by code
// unit), the list made with the default scales when missing or empty; the null id when none
// opens. A list entry that opens as another class raises KvError_NotThatKindOfClass.
KvDbObjectId kvdbListedScaleIdByName(KvDbDatabase* database, const KvString& name);

// The annotation scale the object's xrecord under the key names: the name of the SCALE object
// of the last 340 item that opens as one. Named but absent from the collection: null. Nothing
// named (no extension dictionary, no entry, only dangling references): the context named as
// kvdbCurrentListedScale, else "1:1", else the collection's current context, else its first; the
// result may still be null. An entry under the key that is no xrecord, or a context that is no
// annotation scale, raises KvError_NotThatKindOfClass; a null object eNullObjectPointer, an
// object outside a database eNoDatabase.
KvSmartPtr<KvDbObjectContext> kvdbLookupAnnotationScale(const KvDbObject* object,
                                                        const KvString& key);

// The annotation scale recorded for the object under the key, without the fallback: null when
// the object has no database, no extension dictionary, no xrecord under the key or no SCALE
// object named there, or when the collection lacks the named scale. The object must be open.
KvSmartPtr<KvDbObjectContext> kvdbAnnotationScaleFromXrecord(const KvDbObject* object,
                                                             const KvString& key);

// The context itself (null stays null) when it is an annotation scale, the class the entities
// module registers as "KvDbAnnotationScale"; otherwise KvError_NotThatKindOfClass.
KvSmartPtr<KvDbObjectContext> kvdbRequireAnnotationScale(KvSmartPtr<KvDbObjectContext> context);

#endif  // KV_DB_ANNOTATION_SCALE_LOOKUP_H
