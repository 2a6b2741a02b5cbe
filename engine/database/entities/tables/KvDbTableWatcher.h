// The watcher extension of the table: what a table does when the table style it follows has
// changed (the table is that style's persistent reactor).
#ifndef KV_DB_TABLE_WATCHER_H
#define KV_DB_TABLE_WATCHER_H

#include "KvDbEvalWatcherPE.h"

// Attached to the table class. A style change opens the table for write with undo and a
// recorded change and drops its cached graphics, so that the table is drawn again from the
// style. A watcher that is not a table raises KvError_NotThatKindOfClass.
class KvDbTableWatcherPE : public KvDbEvalWatcherPE {
 public:
  void onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) override;
  void tableStyleChanged(KvDbObject* table, const KvDbObject* style);
};

// The entities module's start and end.
void kvdbAttachTableWatcher();
void kvdbDetachTableWatcher();

#endif  // KV_DB_TABLE_WATCHER_H
