// The state of a dictionary: its entries in the order they were added and an index of them.
#ifndef KV_DB_DICTIONARY_IMPL_H
#define KV_DB_DICTIONARY_IMPL_H

#include <cstdint>
#include <vector>

#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvString.h"

class KvDbUndoFiler;

// Bits of the dictionary's flags byte.
namespace KvDbDictionaryFlags {
inline constexpr uint8_t kHardOwnership = 0x1;
// A change was made without an undo record, so recorded index positions may be stale.
inline constexpr uint8_t kUnrecordedChange = 0x2;
}  // namespace KvDbDictionaryFlags

// Opcodes of the dictionary's partial undo records.
namespace KvDbDictionaryUndo {
inline constexpr int16_t kKeyAdded = 0;      // key
inline constexpr int16_t kIdReplaced = 1;    // key, old id
inline constexpr int16_t kEntryRemoved = 2;  // key, id, entry number, index position, entry count
inline constexpr int16_t kKeyRenamed = 3;    // old key, new key
}  // namespace KvDbDictionaryUndo

// A value no dictionary held before, taken again at every change of a dictionary's answers: one
// dictionary and one stamp name one content, so a lookup kept beside them stays true while both
// match. A copy takes a new value, as the state it copies may change on its own from then on.
class KvDbDictionaryStamp {
 public:
  KvDbDictionaryStamp() : value_(next()) {}
  KvDbDictionaryStamp(const KvDbDictionaryStamp&) : value_(next()) {}
  KvDbDictionaryStamp& operator=(const KvDbDictionaryStamp&) {
    value_ = next();
    return *this;
  }
  uint64_t value() const { return value_; }
  void renew() { value_ = next(); }

 private:
  // Never 0: a lookup not yet kept holds 0.
  static uint64_t next();
  uint64_t value_;
};

class KvDbDictionaryImpl : public KvDbObjectImpl {
 public:
  struct Entry {
    KvString key;
    KvDbObjectId id;
    bool isHole() const { return id.isNull() && key.isEmpty(); }
  };

  static KvDbDictionaryImpl* of(const KvDbObject* dictionary);

  // "*..." becomes "*A<n>" with the next anonymous number; any other key stays.
  KvString normaliseKey(const KvString& key);
  // Sorts the index first when it is not sorted. Position is the first index position whose key
  // is not below the key; found when that key is the same key.
  bool findKey(const KvString& key, int32_t& position);
  void sortIndex();
  // For readers: no sorting until the first lookup.
  void appendEntry(const KvString& key, KvDbObjectId id);
  // Appends a new entry under a key that is not in use, indexed at its key position.
  void insertEntry(const KvString& key, KvDbObjectId id, int32_t position);
  // The live entry of the key takes the id, or a new entry is appended.
  void setOrAppend(const KvString& key, KvDbObjectId id);
  // The entry becomes a hole; with a recorder the removal is recorded, without one the
  // unrecorded-change flag is set.
  void removeAtPosition(int32_t position, KvDbUndoFiler* recorder);
  // False when the old key is absent or the new key is in use; then nothing changes.
  bool renameEntry(const KvString& oldKey, const KvString& newKey);
  // renameEntry with its partial undo record (the dictionary must be open for write), so that
  // undo, and a save's rollback of its conversion, put back the spelling the entry had.
  bool renameEntryRecorded(KvDbDictionary* self, const KvString& oldKey, const KvString& newKey);
  // Drops every entry and hole.
  void clearEntries();
  // The index position of the first live entry holding the id, or -1.
  int32_t positionOfId(KvDbObjectId id) const;
  const Entry& entryAtPosition(int32_t position) const {
    return entries_[size_t(index_[position])];
  }

  // Keys longer than Release 14 allows are shortened (the full keys travel in the round-trip
  // record "ACAD_XREC_ROUNDTRIP" of the extension dictionary) and hard ownership travels as
  // "TREAT_AS_HARD" in the extended data of "ACAD" for Release 13 and older; loading undoes both.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // Reports a cloning mode outside 0-5 (fixed to 1), a second entry of an id already listed
  // (fixed by removing the later entry) and entries whose objects cannot be opened for read,
  // erased ones included (fixed by removing the entry).
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Every indexed entry whose number is set in drop becomes a hole and leaves the index, as an
  // unrecorded change; one pass, whatever the number of entries dropped.
  void removeEntries(const std::vector<bool>& drop);

  // Renewed whenever a key comes or goes, is renamed or names another id (reorderings of the
  // index change no answer). Whatever changes entries_ or index_ other than through the
  // functions above renews it.
  KvDbDictionaryStamp stamp_;
  bool sorted_ = true;
  std::vector<Entry> entries_;
  std::vector<int32_t> index_;
  int32_t anonymousCounter_ = 0;
  int32_t cloningMode_ = 1;
  uint8_t flags_ = 0;
};

#endif  // KV_DB_DICTIONARY_IMPL_H
