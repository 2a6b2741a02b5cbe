// How an object that depends on another (a dimension on the geometry it measures, a leader on its
// annotation, a table on the objects its cells show) is brought up to date when that object
// changes. The dependent object, the watcher, is a persistent reactor of the object it watches;
// its class's reaction hands the notice to the extension of this class attached to the watcher's
// class. The implementations belong to the watching classes: stateless static objects.
#ifndef KV_DB_EVAL_WATCHER_PE_H
#define KV_DB_EVAL_WATCHER_PE_H

#include "KvRxClass.h"

class KvDbObject;

class KvDbEvalWatcherPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbEvalWatcherPE)
 public:
  // The watched object changed; each watching class says what follows.
  virtual void onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) = 0;
  // The watched object is about to change for the first time since it was opened; by default
  // nothing follows.
  virtual void onWatchedFirstChange(KvDbObject* watcher, const KvDbObject* object);
  // The watched object was erased or brought back; by default nothing follows.
  virtual void onWatchedErased(KvDbObject* watcher, const KvDbObject* object, bool erased);
  // The watched object was copied; by default nothing follows.
  virtual void onWatchedCopied(KvDbObject* watcher, const KvDbObject* object,
                               const KvDbObject* copy);
};

// Hand the notice to the watcher's extension; a watcher whose class has none (or while the
// extension class is not registered) ignores it. Null arguments are ignored as well.
void kvdbNotifyEvalWatcherChanged(KvDbObject* watcher, const KvDbObject* changed);
void kvdbNotifyEvalWatcherFirstChange(KvDbObject* watcher, const KvDbObject* object);
void kvdbNotifyEvalWatcherErased(KvDbObject* watcher, const KvDbObject* object, bool erased);
void kvdbNotifyEvalWatcherCopied(KvDbObject* watcher, const KvDbObject* object,
                                 const KvDbObject* copy);

#endif  // KV_DB_EVAL_WATCHER_PE_H
