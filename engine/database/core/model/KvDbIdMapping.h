// The id map of a copy between objects: which source object became which copy. Deep copies
// within a database and copies into another database fill it; the copies' references are then
// translated through it.
#ifndef KV_DB_ID_MAPPING_H
#define KV_DB_ID_MAPPING_H

#include <cstdint>
#include <vector>

#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbDatabase;
class KvDbIdMappingIter;

// One entry: the source id (key) and the id of what stands for it in the destination (value,
// null when there is none yet).
struct KvDbCloneIdPair {
  KvDbObjectId key{};
  KvDbObjectId value{};
  // The value was made by copying the key (not an object that existed already).
  bool cloned = false;
  // The value already sits in its final owner, or needs no owner translation.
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
// A copy of chosen objects: the context of a map nobody set one on.
inline constexpr int32_t kCopyObjects = 8;
inline constexpr int32_t kXrefInsert = 9;
inline constexpr int32_t kObjectMove = 10;
// kCopyObjects once the copy goes into another database.
inline constexpr int32_t kCopyObjectsToOtherDatabase = 11;
}  // namespace KvDbCloneContext

// Handling of a record whose name the destination already has.
namespace KvDbDuplicateRecord {
inline constexpr int32_t kIgnore = 1;
inline constexpr int32_t kReplace = 2;
}  // namespace KvDbDuplicateRecord

// The map does not own its databases: they outlive it. Its pairs are its own: two maps over the
// same database never see each other's pairs.
class KvDbIdMapping : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbIdMapping)
 public:
  // Enters or overwrites the pair of pair.key; a null key raises eNullObjectId.
  virtual void record(const KvDbCloneIdPair& pair) = 0;
  // Fills the clone id and the flags of the pair entered under pair.key; false (pair untouched)
  // for a null or unmapped key.
  virtual bool lookup(KvDbCloneIdPair& pair) const = 0;
  // Removes the pair; false when there was none.
  virtual bool forget(KvDbObjectId sourceId) = 0;
  // Positioned on the first live pair; pairs come in the order their keys were first entered.
  // The map must outlive the iterator.
  virtual KvSmartPtr<KvDbIdMappingIter> createIterator() const = 0;
  // The source database when no destination was set.
  virtual KvDbDatabase* destinationDatabase() const = 0;
  virtual void setDestinationDatabase(KvDbDatabase* database) = 0;
  virtual KvDbDatabase* sourceDatabase() const = 0;
  // The block record whose name the copies of an external reference's records carry; null for
  // none.
  virtual KvDbObjectId contextBlockId() const = 0;
  virtual int32_t cloneContext() const = 0;
  virtual int32_t duplicatePolicy() const = 0;

  // What the copy operations write into an existing map when a copy starts.
  virtual void setSourceDatabase(KvDbDatabase* database) = 0;
  virtual void setContextBlockId(KvDbObjectId id) = 0;
  virtual void setCloneContext(int32_t context) = 0;
  virtual void setDuplicatePolicy(int32_t policy) = 0;
};

// Walks the live pairs of a map. Pairs recorded while walking are reached too.
class KvDbIdMappingIter : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbIdMappingIter)
 public:
  virtual void rewind() = 0;
  // Sets pair.key to the current source id and looks the pair up; false at the end.
  virtual bool current(KvDbCloneIdPair& pair) const = 0;
  // Raises eOutOfRange when already at the end.
  virtual void advance() = 0;
  virtual bool atEnd() const = 0;
};

using KvDbIdMappingPtr = KvSmartPtr<KvDbIdMapping>;

// The map's value for the key, null without one.
KvDbObjectId kvdbCloneIdOf(const KvDbIdMapping& map, KvDbObjectId key);
// Every live pair, in iteration order: a snapshot for the passes that record while they walk and
// must not see their own new pairs.
std::vector<KvDbCloneIdPair> kvdbLivePairs(const KvDbIdMapping& map);

// The translation pass of a copy: every clone not placed yet is attached to its translated owner
// (kvdbTranslateCloneOwners), the references of every clone are rewritten through the map
// (KvDbXlateFilerImpl::translateAll, marked clones only), and the clones that found no owner, or
// whose identity went to another object, lose their owned objects and are erased. A KvError met
// while such a clone is taken apart empties its persistent reactors and the pass goes on.
void kvdbTranslateClones(KvDbIdMapping& map);

// Attaches every clone whose owner is not translated yet (cloned, not owner-translated) to its
// translated owner through the clone's addCloneToOwner, and marks the pair owner-translated. The
// translated owner is the clone's owner when that already lies in the destination database (the
// destination database standing for the source database), else the clone of that owner. A
// clone without one maps to nothing (cloned false, owner translated): it is put on dropped, or
// erased at once without a list. A clone whose identity the attachment handed on goes on dropped
// too. An owner of another database than the clone's raises eInvalidOwnerObject.
void kvdbTranslateCloneOwners(KvDbIdMapping& map, std::vector<KvDbObjectId>* dropped = nullptr);

#endif  // KV_DB_ID_MAPPING_H
