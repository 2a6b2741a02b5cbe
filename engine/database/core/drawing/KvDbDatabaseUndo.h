// The database's own partial undo records besides its variables: undo groups and marks, the file
// version, layout switches and pairs, application-held variable events, external-reference
// states of databases and block records, the long transaction and the pending transfer of an
// external drawing, with their replay. Each recorder asks for write access on the database first
// and writes only when the database has a partial undo record open.
#ifndef KV_DB_DATABASE_UNDO_H
#define KV_DB_DATABASE_UNDO_H

#include <cstdint>
#include <vector>

#include "KvDbObjectId.h"

class KvDbDatabase;
class KvDbUndoFiler;
class KvString;

namespace KvDbDatabaseUndoCode {
inline constexpr int16_t kGroupBeginAgain = -5;
inline constexpr int16_t kMarkAgain = -4;
inline constexpr int16_t kMark = -3;
inline constexpr int16_t kGroupBegin = -2;
inline constexpr int16_t kGroupEnd = -1;
inline constexpr int16_t kStepMark = 0;
inline constexpr int16_t kFileVersion = 1;
inline constexpr int16_t kLayoutSwitch = 2;
inline constexpr int16_t kLayoutPair = 3;
inline constexpr int16_t kLayoutPairInverse = 4;
inline constexpr int16_t kBlockXrefState = 5;
inline constexpr int16_t kDimVars = 6;
inline constexpr int16_t kLongTransaction = 11;
inline constexpr int16_t kIdMapping = 12;
inline constexpr int16_t kLongTransactionEnd = 13;
inline constexpr int16_t kXrefState = 15;
inline constexpr int16_t kEntityMove = 431;
inline constexpr int16_t kEntityMoveAgain = 432;
inline constexpr int16_t kSysVarChanged = 429;
inline constexpr int16_t kSysVarWillChange = 430;
}  // namespace KvDbDatabaseUndoCode

// Bits of the undo flags word that only the replay uses.
namespace KvDbUndoFlags {
// A group end has been replayed: the group begin that closes the replay writes no mark.
inline constexpr uint32_t kGroupEndReplayed = 0x80;
inline constexpr uint32_t kStepPending = 0x20;
}  // namespace KvDbUndoFlags

// The recorder pattern: write access on the database first (raising when it cannot be had), then,
// when a partial undo record is open, the record's head (the database's class tag and the code)
// and the filer to write the operands into; null when no partial record is open.
KvDbUndoFiler* kvdbOpenDatabaseUndoRecord(KvDbDatabase* database, int16_t code);

// Code 2: the current layout is about to change; the layout that was current and the
// paper-space block that was active (either may be null).
void kvdbRecordLayoutSwitch(KvDbDatabase* database, KvDbObjectId previousLayout,
                            KvDbObjectId previousPaperBlock);
// Code 2 for a change of TILEMODE, which switches between the model layout and the layout of
// the active paper-space block: records the layout of the space being left. Call after write
// access on the database was required and before TILEMODE changes.
void kvdbRecordTileModeSwitch(KvDbDatabase* database);

// Code 3 with the flag set, 4 without, then the two layout ids.
void kvdbRecordLayoutPair(KvDbDatabase* database, bool flag, KvDbObjectId first,
                          KvDbObjectId second);
// An application-held variable changed (beforeChange false, code 429) or is about to (true,
// 430). Undo replays the newest record first, so the 429 record announces the will-change and
// the 430 record the change.
void kvdbRecordSysVarEvent(KvDbDatabase* database, const KvString& name, bool beforeChange);
// For every record of the symbol table in its order (erased ones left out): its externally-
// dependent flag and its name.
void kvdbWriteRecordNames(KvDbObjectId table, KvDbUndoFiler& filer);

// Code 5: the external-reference state of the block record, before the caller changes it: its
// flags byte, its status word (without bit 0x80), its external database and, with one, that
// database's pending transfer (the host block id and id mapping). The external database joins
// the host database's kept databases (once), so that the record never names a freed one.
void kvdbRecordBlockXrefState(KvDbObjectId blockRecord);
// Code 13: the database's pending transfer is about to end; undo ends it (again).
void kvdbRecordLongTransactionEnd(KvDbDatabase* database);
// Ends the pending transfer of an external drawing into its host: records its id mapping (code
// 12, whose undo brings the mapping back) and lets the mapping go. Nothing without one.
void kvdbFinishPendingLongTransaction(KvDbDatabase* database);

// Code 431: the block record is about to take the entities over from their owners; for each
// entity its owner and values[i], its position among the live entities of that owner. The flag
// is the block record's flag bit 0x2 to restore. values shorter than entities raises
// KvError_InvalidIndex before anything is written.
void kvdbRecordEntityMove(KvDbObjectId blockRecord, bool flag,
                          const std::vector<KvDbObjectId>& entities,
                          const std::vector<int32_t>& values);
// The take-over the code 432 replay repeats: records code 431, then moves each entity (open or
// closed, erased ones too) from its owner's entity list to the end of the block record's list
// and sets or clears bit 0x2 of the record's flags byte by the flag.
void kvdbTakeOverEntities(KvDbObjectId blockRecord, bool flag,
                          const std::vector<KvDbObjectId>& entities);

// Replays the database records of the codes above; false, with nothing read, for another code.
bool kvdbReplayDatabaseUndo(KvDbDatabase& database, int16_t code, KvDbUndoFiler& filer);

#endif  // KV_DB_DATABASE_UNDO_H
