// The databases open in the process, for code that visits every open drawing.
#ifndef KV_DB_DATABASE_COLLECTION_H
#define KV_DB_DATABASE_COLLECTION_H

#include <cstdint>

#include "KvRxClass.h"

class KvDbDatabase;

// A walk over the open databases.
//
// The iterator holds the collection's lock from its creation to its destruction, and before it
// the application event's (which every announcement of a database holds while it lists or drops
// it). While it lives, no other thread can list or drop a database, nor fire any application
// event (their broadcasts wait for the event's lock), so an iterator must be short-lived. The
// locks belong to the thread that made the iterator: the iterator must be destroyed on that
// thread, and destroying it on another ends the program rather than leave the locks in a state
// no thread can recover.
//
// The thread that holds an iterator may still make and release databases (both locks are
// re-entrant): a database that goes during the walk is skipped, one made during it is visited
// at the end. When the current database goes, the iterator answers null for it until it moves.
class KvDbDatabaseIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDatabaseIterator)
 public:
  virtual bool done() const = 0;
  // Moves to the next database; false, without moving, when the walk is done already.
  virtual bool next() = 0;
  // The current database with a new reference; null when the walk is done or the current
  // database went during the walk. The collection holds no reference of its own: a database
  // stays valid only while its owner keeps it.
  virtual KvSmartPtr<KvDbDatabase> database() const = 0;
};

// Lists every database made while the collection lives, until the last release of the database
// announces that it goes (both through the application event); databases made before the
// collection are never listed. A database announced twice is listed twice and goes from the
// list entirely with its one going-away notice.
class KvDbDatabaseCollection : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDatabaseCollection)
 public:
  // The pseudo-constructor of the registered class: a new collection, listening to the
  // application event when there is one.
  static KvRxObjectPtr newInstance();

  // An iterator at the first database. It keeps the collection alive.
  virtual KvSmartPtr<KvDbDatabaseIterator> newIterator() = 0;
  // The number of databases listed.
  virtual int32_t count() const = 0;
};

#endif  // KV_DB_DATABASE_COLLECTION_H
