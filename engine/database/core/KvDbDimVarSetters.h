// The undo side of the database's dimension-variable setters.
#pragma once

#include <cstdint>

class KvDbDatabase;
class KvDbUndoFiler;

// The undo codes of the 78 setters: the variable at position k of KvDbDimVarList.inc writes
// kKvDbFirstDimVarUndoCode + k.
inline constexpr int16_t kKvDbFirstDimVarUndoCode = 351;
inline constexpr int16_t kKvDbLastDimVarUndoCode = 428;

// Replays the record of a dimension-variable setter whose code the filer has just given: reads
// the old value in the width the setter wrote it and passes it to the same setter. False, with
// nothing read, for a code outside 351..428. A record whose value is missing or of another
// kind raises eInvalidInput.
bool kvdbReplayDimVarUndo(KvDbDatabase& database, int16_t code, KvDbUndoFiler& filer);
