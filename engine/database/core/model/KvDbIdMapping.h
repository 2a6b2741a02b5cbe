// The id map of a copy between objects: which source object became which copy. Deep copies
// within a database and copies into another database fill it; the copies' references are then
// translated through it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "KvDbObjectId.h"

class KvDbDatabase;

// One entry: the source id (key) and the id of what stands for it in the destination (value).
struct KvDbIdPair {
  KvDbObjectId key;
  KvDbObjectId value;
  // The value was made by copying the key (not an object that existed already).
  bool cloned = false;
  // The value's owner has already been set to its destination owner.
  bool ownerTranslated = false;
  // The key was one of the objects asked for, not one reached through references.
  bool primary = false;
};

// Contexts a copy runs in, as the copy operations test them.
namespace KvDbCloneContext {
inline constexpr int32_t kDeepCopy = 1;
inline constexpr int32_t kCopyToOtherDatabase = 2;
inline constexpr int32_t kXrefBind = 3;
inline constexpr int32_t kXrefAttach = 4;
inline constexpr int32_t kWholeDatabase = 6;
inline constexpr int32_t kXrefInsert = 9;
inline constexpr int32_t kObjectMove = 10;
}  // namespace KvDbCloneContext

// Handling of a record whose name the destination already has.
namespace KvDbDuplicateRecord {
inline constexpr int32_t kIgnore = 1;
inline constexpr int32_t kReplace = 2;
}  // namespace KvDbDuplicateRecord

// The map does not own its databases: they outlive it. Pairs keep the order in which their keys
// were first entered.
class KvDbIdMapping {
 public:
  KvDbIdMapping() = default;
  KvDbIdMapping(KvDbDatabase* source, KvDbDatabase* destination, int32_t context)
      : source_(source), destination_(destination), context_(context) {}
  KvDbIdMapping(const KvDbIdMapping&) = delete;
  KvDbIdMapping& operator=(const KvDbIdMapping&) = delete;

  KvDbDatabase* sourceDatabase() const { return source_; }
  void setSourceDatabase(KvDbDatabase* database) { source_ = database; }
  // The source database when none was set.
  KvDbDatabase* destinationDatabase() const { return destination_ ? destination_ : source_; }
  void setDestinationDatabase(KvDbDatabase* database) { destination_ = database; }
  int32_t cloneContext() const { return context_; }
  void setCloneContext(int32_t context) { context_ = context; }
  int32_t duplicateRecordCloning() const { return duplicateRecord_; }
  void setDuplicateRecordCloning(int32_t mode) { duplicateRecord_ = mode; }
  // The block record whose name prefixes the names of external-reference copies; null for none.
  KvDbObjectId xrefBlockId() const { return xrefBlockId_; }
  void setXrefBlockId(KvDbObjectId id) { xrefBlockId_ = id; }

  // Fills the pair entered under pair.key; false (pair untouched) when there is none.
  bool compute(KvDbIdPair& pair) const;
  // Enters the pair, replacing the one under its key. A null key is ignored.
  void assign(const KvDbIdPair& pair);
  // False when the key had no pair.
  bool remove(KvDbObjectId key);
  // The value entered for the key, null without one.
  KvDbObjectId valueOf(KvDbObjectId key) const;
  size_t size() const { return index_.size(); }
  // Every pair, in the order their keys were first entered.
  std::vector<KvDbIdPair> pairs() const;

 private:
  KvDbDatabase* source_ = nullptr;
  KvDbDatabase* destination_ = nullptr;
  int32_t context_ = KvDbCloneContext::kDeepCopy;
  int32_t duplicateRecord_ = KvDbDuplicateRecord::kIgnore;
  KvDbObjectId xrefBlockId_;
  // Removed pairs leave holes (a null key) so that positions stay valid.
  std::vector<KvDbIdPair> pairs_;
  std::unordered_map<const KvDbStub*, size_t> index_;
};

// Finishes the copies the map records: every cloned value is given its references translated
// through the map (a reference to an object that was not copied stays, unless it belongs to
// another database than the copy's, where it becomes null), its owner translated unless that was
// done, its owned objects pointed at it, and undo recording switched on again (state bit 0x2).
void kvdbTranslateClonedIds(KvDbIdMapping& map);

// Attaches every clone whose owner is not translated yet (cloned, not owner-translated) to the
// clone of its source's owner (the destination database standing for the source database)
// through the clone's appendToOwner, and marks the pair owner-translated. A clone whose owner
// has no counterpart in the map is erased and its pair maps to nothing: it would otherwise be
// written as an object without owner. An owner counterpart of another database than the clone's
// raises eInvalidOwnerObject.
void kvdbTranslateCloneOwners(KvDbIdMapping& map);
