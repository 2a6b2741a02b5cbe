// Whether undo is replaying records into a database: objects then take back their earlier state
// and must neither record undo of their own nor repair what the replay puts back.
#pragma once

class KvDbDatabase;

// True from the start to the end of an undo or redo of the database.
bool kvdbIsApplyingUndo(const KvDbDatabase* database);
