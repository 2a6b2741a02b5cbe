// Undo recording of an object (a database, mostly) stays off for the guard's lifetime, also when
// what runs meanwhile raises.
#ifndef KV_DB_UNDO_SUSPENDED_H
#define KV_DB_UNDO_SUSPENDED_H

#include "KvDbObject.h"

class KvDbUndoSuspended {
 public:
  explicit KvDbUndoSuspended(KvDbObject* object) : object_(object) {
    object_->suspendUndoRecording(true);
  }
  ~KvDbUndoSuspended() { object_->suspendUndoRecording(false); }
  KvDbUndoSuspended(const KvDbUndoSuspended&) = delete;
  KvDbUndoSuspended& operator=(const KvDbUndoSuspended&) = delete;

 private:
  KvDbObject* object_;
};

#endif  // KV_DB_UNDO_SUSPENDED_H
