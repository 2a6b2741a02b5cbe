// The undo side of the database's dimension-variable setters.
#ifndef KV_DB_DIM_VAR_SETTERS_H
#define KV_DB_DIM_VAR_SETTERS_H

#include <cstdint>

class KvDbDatabase;
class KvDbObjectId;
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

// The value checks of the setters, for every holder of a dimension-variable set: position is the
// variable's place in KvDbDimVarList.inc and name the name a refused value's error carries.
// Each goes through the KvDbSysVarCheck of the variable's rule; integers are checked in the
// variable's own width (16-bit unsigned, 8-bit, flags on their low byte). Ids pass when null or a
// live record of the variable's table in the database (the id's own database when database is
// null; with neither, a non-null id is refused). Variables without a check pass, except a NaN
// real.
void kvdbCheckDimVarValue(int32_t position, const char16_t* name, double value,
                          KvDbDatabase* database);
void kvdbCheckDimVarValue(int32_t position, const char16_t* name, int32_t value,
                          KvDbDatabase* database);
void kvdbCheckDimVarValue(int32_t position, const char16_t* name, KvDbObjectId value,
                          KvDbDatabase* database);

#endif  // KV_DB_DIM_VAR_SETTERS_H
