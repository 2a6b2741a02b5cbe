// The records one load found by name, so that the many entities naming the same layer do not
// search its table again and again.
#ifndef KV_DB_RECORD_NAME_CACHE_H
#define KV_DB_RECORD_NAME_CACHE_H

#include <cstddef>
#include <functional>
#include <unordered_map>

#include "KvDbObjectId.h"
#include "KvString.h"

// Keyed by the table and the name exactly as the file wrote it. It keeps only what a search
// found, with the number of entries the table had then: a table that has grown since may hold
// a record the search would now prefer, so an entry counts only while that number holds. A
// table may also change without growing (a record erased or renamed), so whoever takes an id
// from it checks that the record is live and still matches the name before using it. It holds
// ids only, never objects, and lives as long as the run that made it.
class KvDbRecordNameCache {
 public:
  // The null id when nothing is remembered for a table of that many entries.
  KvDbObjectId find(const KvDbObjectId& table, const KvString& name, size_t entries) const {
    const auto at = found_.find(Key{table.stub(), name});
    if (at == found_.end() || at->second.entries != entries) return KvDbObjectId();
    return at->second.record;
  }
  void remember(const KvDbObjectId& table, const KvString& name, size_t entries,
                const KvDbObjectId& record) {
    found_.insert_or_assign(Key{table.stub(), name}, Found{record, entries});
  }
  // A remembered id that failed its check.
  void forget(const KvDbObjectId& table, const KvString& name) {
    found_.erase(Key{table.stub(), name});
  }
  size_t size() const { return found_.size(); }

 private:
  struct Key {
    const void* table;
    KvString name;
    bool operator==(const Key& other) const {
      return table == other.table && name == other.name;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept {
      return std::hash<KvString>()(k.name) ^ (std::hash<const void*>()(k.table) * 31);
    }
  };
  struct Found {
    KvDbObjectId record;
    size_t entries;
  };
  std::unordered_map<Key, Found, KeyHash> found_;
};

class KvDbFiler;

// The record of the symbol table named so (the table's own search) for a filer reading a file:
// remembered in the cache of the filer's controller, checked before each use as above. Without a
// controller, or for a table not in memory, the table is searched each time. Null when the table
// has no such record.
KvDbObjectId kvdbRecordByNameWhileReading(KvDbFiler& filer, const KvDbObjectId& table,
                                          const KvString& name);

#endif  // KV_DB_RECORD_NAME_CACHE_H
