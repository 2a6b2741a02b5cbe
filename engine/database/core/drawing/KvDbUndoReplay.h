// Whether undo is replaying records into a database: objects then take back their earlier state
// and must neither record undo of their own nor repair what the replay puts back.
#ifndef KV_DB_UNDO_REPLAY_H
#define KV_DB_UNDO_REPLAY_H

class KvDbDatabase;

// True from the start to the end of an undo or redo of the database.
bool kvdbIsApplyingUndo(const KvDbDatabase* database);

#endif  // KV_DB_UNDO_REPLAY_H
