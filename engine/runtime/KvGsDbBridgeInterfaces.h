// What the graphics system calls of a drawing database's protocol extensions. The graphics
// system links nothing of the database: it finds the extension classes by name (its database
// bridge) and reaches their operations through these interfaces, which the database's extension
// classes implement beside their own.
#ifndef KV_GS_DB_BRIDGE_INTERFACES_H
#define KV_GS_DB_BRIDGE_INTERFACES_H

class KvDbStub;
class KvRxObject;

// Implemented by the database extension (attached to the database class).
class KvGsDbDatabaseBridge {
 public:
  virtual ~KvGsDbDatabaseBridge() = default;
  // The host services the database was made with; not counted.
  virtual KvRxObject* hostServicesOf(const KvRxObject* database) const = 0;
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
