// The watcher extensions of the dimension classes: what a dimension, a leader or a feature control
// frame does when an object it watches (it is that object's persistent reactor) has changed.
// Each class's own reaction decides whether the notice counts and hands it to its extension.
#ifndef KV_DB_DIMENSION_WATCHERS_H
#define KV_DB_DIMENSION_WATCHERS_H

#include "KvDbEvalWatcherPE.h"

// Attached to the dimension base class: the dimension is opened for write with undo and a
// recorded change, so that it is brought up to date when it closes.
class KvDbDimensionWatcherPE : public KvDbEvalWatcherPE {
 public:
  void onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) override;
};

// Attached to the leader: nothing for an erased annotation; otherwise the leader is opened for
// write and follows its annotation (kvdbLeaderFollowAnnotation): its last vertex moves to the
// MText's side, the frame's end or the block reference's kept offset.
class KvDbLeaderWatcherPE : public KvDbEvalWatcherPE {
 public:
  void onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) override;
};

// Attached to the feature control frame: opened for write with undo and a recorded change.
class KvDbFcfWatcherPE : public KvDbEvalWatcherPE {
 public:
  void onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) override;
};

// Attached to the break data of a dimension. A change of an object that breaks the dimension
// marks the dimension changed, so that its block is rebuilt with the breaks when it closes; an
// erased one whose reference was the last takes the dimension's "ACAD_BREAKDATA" entry with it
// (and the extension dictionary, when that empties). Neither acts for the dimension itself or
// for a dimension that is gone, and a dimension that cannot be opened for write is left alone.
class KvDbBreakDataWatcherPE : public KvDbEvalWatcherPE {
 public:
  void onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) override;
  void erased(KvDbObject* watcher, const KvDbObject* notifier, bool erasing);
};

// The key under which a dimension's extension dictionary holds the object that associates it
// with the geometry it measures: the only object whose changes the dimension follows.
inline constexpr const KvChar* kvdbDimAssocKey = u"ACAD_DIMASSOC";

// The entities module's start and end.
void kvdbAttachDimensionWatchers();
void kvdbDetachDimensionWatchers();

#endif  // KV_DB_DIMENSION_WATCHERS_H
