// The current annotation scale (CANNOSCALE) as a header variable: its system-variable setter by
// scale name, its undo replay and the name a drawing keeps for it in its variable dictionary.
// The setter itself is KvDbDatabase::assignCANNOSCALE. The scale list's own code reaches the scale
// the database holds through the calls at the end.
#ifndef KV_DB_CURRENT_ANNOTATION_SCALE_H
#define KV_DB_CURRENT_ANNOTATION_SCALE_H

#include <cstdint>

#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbObjectContext;
class KvDbUndoFiler;
class KvResBuf;

// The undo code of CANNOSCALE records; the operand is the name of the scale held before.
inline constexpr int16_t kvdbCannoscaleUndoCode = 139;

// Sets CANNOSCALE to the scale of "ACDB_ANNOTATIONSCALES" named by the buffer's text, after the
// scale list has been made (default scales for a missing or empty one) and the collection filled
// from it. A null database does nothing. A name the collection does not hold raises
// KvError_InvalidSysvarValue naming "CANNOSCALE" and changes nothing.
void kvdbSysVarSetCANNOSCALE(KvDbDatabase* database, KvResBuf* value);

// Replays a CANNOSCALE undo record; the filer stands after the code. The recorded name is looked
// up among the database's annotation scales: a name no longer there, or the empty name, puts
// back no scale.
void kvdbApplyCannoscaleUndo(KvDbDatabase* database, KvDbUndoFiler& filer);

// The value of the "CANNOSCALE" entry of the drawing's "AcDbVariableDictionary", the empty text
// when the dictionary or the entry is absent. An entry of another class than a dictionary
// variable, or a variable dictionary that is no dictionary, raises KvError_NotThatKindOfClass.
KvString kvdbVariableDictionaryScaleName(KvDbDatabase* database);

// The scale the database holds as current, without looking one up: null until asked for or set.
KvSmartPtr<KvDbObjectContext> kvdbHeldAnnotationScale(const KvDbDatabase* database);
// Makes the context the scale the database holds and the current context of its
// "ACDB_ANNOTATIONSCALES" collection; no header-variable change is announced or recorded.
void kvdbHoldAnnotationScale(KvDbDatabase* database, KvDbObjectContext* context);
// Lets go of the held scale and tells no collection: for a scale that leaves the drawing.
void kvdbForgetAnnotationScale(KvDbDatabase* database);

#endif  // KV_DB_CURRENT_ANNOTATION_SCALE_H
