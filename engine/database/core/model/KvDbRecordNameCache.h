// The records one load found by name, so that the many entities naming the same layer do not
// search its table again and again.
#ifndef KV_DB_RECORD_NAME_CACHE_H
#define KV_DB_RECORD_NAME_CACHE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvDbObjectId.h"
#include "KvString.h"

// Whether two names read as bytes are the same. Names of one length mostly differ in their first
// byte: the comparison of the rest, a call, is left for those that do not.
inline bool kvdbSameNameBytes(std::string_view known, std::string_view name) {
  return known.size() == name.size() &&
         (name.empty() || (known[0] == name[0] &&
                           std::memcmp(known.data() + 1, name.data() + 1, name.size() - 1) == 0));
}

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
  // The same for a name given as its bytes, ASCII without zeros, which stand for the name of
  // the same units: a reader looks a name up this way before it makes a string of it, and
  // most names are then never made.
  KvDbObjectId findAscii(const KvDbObjectId& table, std::string_view name, size_t entries,
                         uint64_t stamp) const {
    const void* const t = table.stub();
    const AsciiNames::value_type* entry = nullptr;
    for (const Recent& r : recent_)
      if (r.entry && r.table == t && kvdbSameNameBytes(r.entry->first, name)) {
        entry = r.entry;
        break;
      }
    if (!entry) {
      for (const auto& [at, names] : ascii_) {
        if (at != t) continue;
        const auto found = names.find(name);
        if (found != names.end()) entry = &*found;
        break;
      }
      if (!entry) return KvDbObjectId();
      recent_[nextRecent_] = Recent{t, entry};
      nextRecent_ = (nextRecent_ + 1) % recent_.size();
    }
    const Found& found = entry->second;
    if (found.entries != entries || found.stamp != stamp) return KvDbObjectId();
    return found.record;
  }
  void remember(const KvDbObjectId& table, const KvString& name, size_t entries, uint64_t stamp,
                const KvDbObjectId& record) {
    const Found found{record, entries, stamp};
    found_.insert_or_assign(Key{table.stub(), name}, found);
    std::string ascii;
    if (asciiOf(name, ascii)) asciiNamesOf(table.stub()).insert_or_assign(std::move(ascii), found);
  }
  // A remembered id that failed its check.
  void forget(const KvDbObjectId& table, const KvString& name) {
    found_.erase(Key{table.stub(), name});
    std::string ascii;
    if (asciiOf(name, ascii)) asciiNamesOf(table.stub()).erase(ascii);
    // The erased entry may be among the recent ones.
    recent_.fill(Recent());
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
  struct AsciiHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept {
      return std::hash<std::string_view>()(name);
    }
  };
  using AsciiNames = std::unordered_map<std::string, Found, AsciiHash, std::equal_to<>>;

  // The name's units as bytes when every one is ASCII other than zero.
  static bool asciiOf(const KvString& name, std::string& ascii) {
    const std::u16string_view units = name.view();
    ascii.resize(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i] == 0 || units[i] >= 0x80) return false;
      ascii[i] = char(units[i]);
    }
    return true;
  }
  AsciiNames& asciiNamesOf(const void* table) {
    for (auto& [t, names] : ascii_)
      if (t == table) return names;
    // The tables' maps may move: entries found lately are looked up again.
    recent_.fill(Recent());
    return ascii_.emplace_back(table, AsciiNames()).second;
  }

  // An entry of ascii_ found lately, tried before the hash: entities name a handful of layers in
  // turn. Entries stay where they are while others are added, until they are erased.
  struct Recent {
    const void* table = nullptr;
    const AsciiNames::value_type* entry = nullptr;
  };

  std::unordered_map<Key, Found, KeyHash> found_;
  // Every entry of found_ whose name is ASCII, by table (a load looks in a handful of them).
  std::vector<std::pair<const void*, AsciiNames>> ascii_;
  mutable std::array<Recent, 8> recent_{};
  mutable size_t nextRecent_ = 0;
};

class KvDbFiler;

// The record of the symbol table named so (the table's own search) for a filer reading a file:
// remembered in the cache of the filer's controller, checked before each use as above. Without a
// controller, or for a table not in memory, the table is searched each time. Null when the table
// has no such record.
KvDbObjectId kvdbRecordByNameWhileReading(KvDbFiler& filer, const KvDbObjectId& table,
                                          const KvString& name);
// What kvdbRecordByNameWhileReading would give from its cache for the name of these ASCII
// bytes (as KvDbDxfFiler::plainTextValue gives them), without searching: a live record, or null
// when none is remembered for the table as it is now, and the name is then to be looked up as a
// string.
KvDbObjectId kvdbRememberedRecordWhileReading(KvDbFiler& filer, const KvDbObjectId& table,
                                              std::string_view name);

#endif  // KV_DB_RECORD_NAME_CACHE_H
