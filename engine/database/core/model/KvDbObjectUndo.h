// Writers of the object base's partial undo records: the changes an object's complete state
// cannot say, written with the class tag of KvDbObject and replayed by KvDbObject::applyUndoRecord.
#ifndef KV_DB_OBJECT_UNDO_H
#define KV_DB_OBJECT_UNDO_H

#include <cstdint>
#include <utility>
#include <vector>

#include "KvDbObjectId.h"

class KvDbObject;
class KvDbUndoFiler;

// Undo codes of the object base that other parts of the model write.
namespace KvDbObjectUndoCode {
inline constexpr int16_t kUnerase = 0;
inline constexpr int16_t kErase = 1;
inline constexpr int16_t kAdditionErase = 2;
inline constexpr int16_t kAdditionUnerase = 3;
// The transaction and undo marks the object had when it joined the transaction list. Marks are
// working state of an open object: closing sets them back to none, so the record matters only
// to an object that stays open through the replay.
inline constexpr int16_t kMarks = 9;
inline constexpr int16_t kIdTranslation = 10;
inline constexpr int16_t kContextData = 15;
}  // namespace KvDbObjectUndoCode

// Codes 2 and 3, the undo of an addition: unerased says the object was just brought back (its
// undo erases it again, 2), otherwise it was just erased (3).
void kvdbReportEraseUndo(KvDbUndoFiler* recorder, bool unerased);

// Codes 0 and 1: erased says the object was just erased (its undo unerases it, 0). A position
// of -1 names no owned-entity container; another position is written with the owner whose
// container held the object, so that the undo can put it back there.
void kvdbReportEraseUndoPositioned(KvDbUndoFiler* recorder, bool erased, int32_t position = -1,
                                   KvDbObjectId owner = KvDbObjectId());

// Code 10: the references of the object were translated from the first id of each pair to the
// second; the undo translates them back. The pairs are followed by a null id.
using KvDbIdTranslation = std::vector<std::pair<KvDbObjectId, KvDbObjectId>>;
void kvdbRecordIdTranslationUndo(KvDbUndoFiler* recorder, const KvDbIdTranslation& pairs);

// Code 15: the object's annotation-scale representations changed; the undo has the object's
// context manager read them again from the extension dictionary. Opens a partial record of the
// object itself (which must be open for write) when its database has an undo filer.
void kvdbRecordContextDataUndo(KvDbObject* object);

// The replays of codes 10 and 15, for KvDbObject::applyUndoRecord; the filer stands after the
// code. The replay of code 10 records the reversed translation for redo.
void kvdbReplayIdTranslationUndo(KvDbObject* object, KvDbUndoFiler* filer);
void kvdbReplayContextDataUndo(KvDbObject* object);

#endif  // KV_DB_OBJECT_UNDO_H
