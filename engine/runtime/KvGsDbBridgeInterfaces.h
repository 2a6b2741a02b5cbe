// What the graphics system calls of a drawing database's protocol extensions. The graphics
// system links nothing of the database: it finds the extension classes by name (its database
// bridge) and reaches their operations through these interfaces, which the database's extension
// classes implement beside their own.
#ifndef KV_GS_DB_BRIDGE_INTERFACES_H
#define KV_GS_DB_BRIDGE_INTERFACES_H

#include <cstdint>

class KvDbStub;
class KvRxObject;

// Implemented by the database extension (attached to the database class).
class KvGsDbDatabaseBridge {
 public:
  virtual ~KvGsDbDatabaseBridge() = default;
  // The host services the database was made with; not counted.
  virtual KvRxObject* hostServicesOf(const KvRxObject* database) const = 0;
  // Puts the database into the mode in which several threads draw its objects at once (on), or
  // takes one such request back (off); requests nest. Answers whether the request was taken: a
  // database that cannot draw on several threads refuses it, and so does this base.
  virtual bool switchMultithreadedRendering(KvRxObject* database, bool on) const {
    (void)database;
    (void)on;
    return false;
  }
  // Marks a drawable id of the database so that opening its object while the database draws on
  // several threads takes no per-object lock (on), or takes the mark back; this base leaves ids
  // alone.
  virtual void markNoOpenLock(KvDbStub* id, bool on) const {
    (void)id;
    (void)on;
  }
};

// Implemented by the host services that the database extension hands out: their
// multithreading settings.
class KvGsDbHostServicesBridge {
 public:
  virtual ~KvGsDbHostServicesBridge() = default;
  // Bit 0 allows several threads for loading, bit 1 for regeneration.
  virtual int16_t fetchMtMode() const = 0;
  // The threads an operation of the kind may use (2: regeneration), at least 1.
  virtual int32_t threadCount(int32_t useKind) = 0;
};

// Implemented by the layout extension.
class KvGsDbLayoutBridge {
 public:
  virtual ~KvGsDbLayoutBridge() = default;
  // The id of the layout's block; null for none.
  virtual KvDbStub* layoutBlockStub(const KvRxObject* layout) const = 0;
};

// Implemented by the block-reference extension. Class tests of any object; null answers false.
class KvGsDbBlockRefBridge {
 public:
  virtual ~KvGsDbBlockRefBridge() = default;
  virtual bool trueQuery(const KvRxObject* object) const = 0;
  virtual bool isMInsert(const KvRxObject* object) const = 0;
};

#endif  // KV_GS_DB_BRIDGE_INTERFACES_H
