// The records one load found by name, so that the many entities naming the same layer do not
// search its table again and again.
#ifndef KV_DB_RECORD_NAME_CACHE_H
#define KV_DB_RECORD_NAME_CACHE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "KvDbObjectId.h"
#include "KvString.h"

// Keyed by the table and the name exactly as the file wrote it. It keeps only what a search
// found, with the number of entries the table had then and the table's change stamp (which
// every addition, removal and rename takes anew): an entry counts only while both hold. An
// erased record is still listed under its name, so whoever takes an id from it checks that the
// record is live before using it. It holds ids only, never objects, and lives as long as the
// run that made it.
class KvDbRecordNameCache {
 public:
  // The null id when nothing is remembered for the table as it is now.
  KvDbObjectId find(const KvDbObjectId& table, const KvString& name, size_t entries,
                    uint64_t stamp) const {
    const auto at = found_.find(Key{table.stub(), name});
    if (at == found_.end() || at->second.entries != entries || at->second.stamp != stamp)
      return KvDbObjectId();
    return at->second.record;
  }
  void remember(const KvDbObjectId& table, const KvString& name, size_t entries, uint64_t stamp,
                const KvDbObjectId& record) {
    found_.insert_or_assign(Key{table.stub(), name}, Found{record, entries, stamp});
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
    uint64_t stamp;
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
