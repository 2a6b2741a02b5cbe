// The ordered list of objects one database object owns, in pages of a fixed size. It is mixed
// into the owner's implementation, which answers ownerImpl.
#ifndef KV_OBJECT_CONTAINER_H
#define KV_OBJECT_CONTAINER_H

#include <cstdint>
#include <vector>

#include "KvDbObjectId.h"
#include "KvDbObjectIterator.h"
#include "KvDbObjectIteratorImpl.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbObjectImpl;

// Entries are ids of resident objects while the owner is resident (id mode). While the owner is
// not resident, the container holds one reference to each appended object instead (pointer
// mode) until moveToDatabase, releaseHeldObjects or destruction. A Release 13 to 2000 list read
// from a file stays unresolved (first and last id only) until an operation needs the entries.
class KvObjectContainer : protected KvObjectEntryList {
 public:
  using Position = KvObjectEntryList::Position;

  // Page sizes of the owners: block table records and field containers, and the sub-entity
  // lists of polylines, meshes and block references.
  static constexpr uint32_t kBlockRecordPageSize = 16;
  static constexpr uint32_t kSubEntityPageSize = 8;

  // eInvalidInput for a page size of 0.
  explicit KvObjectContainer(uint32_t pageSize);
  KvObjectContainer(const KvObjectContainer&) = delete;
  KvObjectContainer& operator=(const KvObjectContainer&) = delete;
  virtual ~KvObjectContainer();

  virtual KvDbObjectImpl* ownerImpl() const = 0;
  // Called by the owner once it is resident: held objects join its database. In id mode the
  // entries must belong to the owner's database (eIllegalReplacement).
  virtual void moveToDatabase();
  // Releases the held objects of pointer mode without adding them anywhere.
  void releaseHeldObjects();
  // Leaves the list empty: held objects are released (once: a second call finds none), ids and
  // an unresolved chain are dropped. Lists closed by a marker drop it as well.
  virtual void clearEntries();

  bool holdsIds() const { return holdsIds_; }
  bool isUnresolved() const { return !unresolvedFirst_.isNull(); }
  // Entries of every kind (erased and null ones included); an unresolved list counts none.
  uint32_t entryCount() const { return count(); }

  // A started iterator: over the unresolved chain, the ids, or the held objects.
  KvDbObjectIteratorPtr newIterator(bool atStart = true, bool skipErased = true) const;
  // Every entry in order, erased and null ones included; resolves an unresolved list. A copy,
  // for callers that index the entries.
  std::vector<KvDbObjectId> ownedIds();

  // Undo keeps an entry's place as its number of live entries in front of it. -1 for an id that
  // is not listed. restoreAt puts the id back in front of the entry at that live index (nothing
  // when that entry has the id's handle), or at the end when the list has fewer live entries.
  int32_t indexAmongLive(KvDbObjectId id);
  void restoreAt(int32_t liveIndex, KvDbObjectId id);
  // Undo of an erase recorded with its position: the id ends up listed once, at that live
  // index, moved there when the list holds it elsewhere. Then noteEntryRestoredByUndo.
  void putBackAt(int32_t liveIndex, KvDbObjectId id);
  // Owners that track changes of their list (block table records) mark it changed here.
  virtual void noteEntryRestoredByUndo() {}

  // The undo form of the list: the count and every entry, erased ones included.
  void writeIdsForUndo(KvDbDwgFiler& filer);
  void readIdsForUndo(KvDbDwgFiler& filer);

  // Turns an unresolved list into entries; the entity container does the work.
  virtual void resolveLinkedList() {}

 protected:
  KvDbDatabase* ownerDatabase() const;
  KvDbObjectId ownerId() const;
  void dropCursor() { hasCursor_ = false; }
  void forgetUnresolved() { unresolvedFirst_ = unresolvedLast_ = KvDbObjectId(); }
  // Replaces the entries by count ids read by readOne, each read before the list grows for it,
  // so that a count beyond the data fails on the data's end, not on an allocation.
  template <class ReadOne>
  void replaceEntries(int32_t count, ReadOne&& readOne);

  // Where the id nextEntityId gave last stands, while hasCursor_, so that a walk costs constant
  // time per step. A position of its own rather than an iterator: a save walks every entity of
  // a drawing through it, and an iterator's calls cost more than the step.
  Position cursor_;
  bool hasCursor_ = false;
  bool holdsIds_ = true;
  KvDbObjectId unresolvedFirst_;
  KvDbObjectId unresolvedLast_;
};

template <class ReadOne>
void KvObjectContainer::replaceEntries(int32_t count, ReadOne&& readOne) {
  KvObjectEntryList read(pageSize());
  for (int32_t i = 0; i < count; ++i)
    read.pushBack(KvObjectEntry{readOne(), nullptr});
  releaseHeldObjects();
  dropCursor();
  forgetUnresolved();
  swapWith(read);
}

#endif  // KV_OBJECT_CONTAINER_H
