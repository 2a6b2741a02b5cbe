// The system variables whose values the drawing database holds: its header variables, the
// values it keeps in memory for its users (USERS1 to USERS5, BINDTYPE) and the ones it derives
// (TDCREATE, TDUPDATE, UNDOMARKS).
#ifndef KV_SYS_VAR_DRAWING_HELD_H
#define KV_SYS_VAR_DRAWING_HELD_H

#include <cstdint>
#include <span>

#include "KvSysVarInfo.h"

class KvDbUndoFiler;

// Getters give null for a null database; setters do nothing for one.
//
// The id-valued setters (CLAYER ...) take the buffer's id (a handle is resolved through the
// database; one it does not know gives the null id) and hand it to the database's setter, which
// refuses an id that is not a record or entry of the right kind. HPTRANSPARENCY and
// CETRANSPARENCY read a transparency text. TILEMODE switches the current layout through the
// database.
//
// USERS1 to USERS5 and BINDTYPE: write access is taken on the database and the old value
// recorded for undo (codes 345 to 350), then the application hears the will-change under
// "*USERS1" ... "*USERS5" or "BINDTYPE", the value is stored, even when unchanged, and the
// application hears the change. The database's reactors are not told. BINDTYPE refuses a value
// outside 0 to 1 before anything happens.
#define KV_DRAWING_SYSVAR(NAME, KIND, SETTER, TRANSLATOR) \
  KvResBufPtr kvdbSysVarGet##NAME(KvDbDatabase* database);
#define KV_DRAWING_SYSVAR_LATE(NAME, KIND, SETTER, TRANSLATOR) \
  KV_DRAWING_SYSVAR(NAME, KIND, SETTER, TRANSLATOR)
#include "KvSysVarDrawingHeldList.inc"

void kvdbSysVarSetTILEMODE(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetHPTRANSPARENCY(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetCETRANSPARENCY(KvDbDatabase* database, KvResBuf* value);
#define KV_DRAWING_ID_SYSVAR(NAME) \
  void kvdbSysVarSet##NAME(KvDbDatabase* database, KvResBuf* value);
#include "KvSysVarDrawingIdList.inc"
void kvdbSysVarSetUSERS1(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetUSERS2(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetUSERS3(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetUSERS4(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetUSERS5(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetBINDTYPE(KvDbDatabase* database, KvResBuf* value);

// Undo codes of the values the database keeps for its users.
namespace KvDbDatabaseUndoCode {
inline constexpr int16_t kUsers1 = 345;  // USERS2 to USERS5: 346 to 349
inline constexpr int16_t kBindType = 350;
}  // namespace KvDbDatabaseUndoCode

// Replays a record of codes 345 to 350 (the filer stands after the code): the value held now is
// recorded again for redo and the recorded one stored back, without notification. False for any
// other code.
bool kvdbReplayUserValueUndo(KvDbDatabase& database, int16_t code, KvDbUndoFiler& filer);

// The header variables' entries, registered before the host-held settings, and the entries
// registered after them.
std::span<const KvSysVarRow> kvdbDrawingHeldRows();
std::span<const KvSysVarRow> kvdbDrawingHeldLateRows();
// The 78 dimension variables, registered first. Every entry has a setter; DIMADEC's is the one
// that takes -1 for the current DIMDEC.
std::span<const KvSysVarRow> kvdbDimensionSysVarRows();

#endif  // KV_SYS_VAR_DRAWING_HELD_H
