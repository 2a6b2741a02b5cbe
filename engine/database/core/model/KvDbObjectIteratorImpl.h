// The three iterators of entity containers.
#ifndef KV_DB_OBJECT_ITERATOR_IMPL_H
#define KV_DB_OBJECT_ITERATOR_IMPL_H

#include <unordered_set>

#include "KvDbObjectId.h"
#include "KvDbObjectIterator.h"
#include "KvLinkedArray.h"

class KvDbObject;

// One entry of an object container: the id of a resident object (id mode), or the object itself
// while the owner is not resident (pointer mode). Only the member of the container's mode is set.
struct KvObjectEntry {
  KvDbObjectId id;
  KvDbObject* held = nullptr;
  friend bool operator==(const KvObjectEntry&, const KvObjectEntry&) = default;
};

using KvObjectEntryList = KvLinkedArray<KvObjectEntry>;

// Over the ids of a resident container. Null entries count as erased.
class KvDbObjectIteratorImpl : public KvDbObjectIterator {
 public:
  explicit KvDbObjectIteratorImpl(const KvObjectEntryList* list);
  void start(bool atBeginning, bool skipErased) override;
  bool done() const override;
  KvDbObjectId objectId() const override;
  KvDbObjectPtr entity(KvDb::OpenMode mode, bool openErased) override;
  void step(bool forward, bool skipErased) override;
  bool seekEntity(const KvDbEntity* entity) override;
  bool seekId(KvDbObjectId id) override;

  // Where the iterator stands (the container removes through it).
  const KvObjectEntryList::Position& position() const { return position_; }

 private:
  void skipErased(bool forward);

  const KvObjectEntryList* list_;
  KvObjectEntryList::Position position_;
};

// Over the objects a container holds while its owner is not resident. Nothing counts as erased.
class KvDbNonDBROObjectIteratorImpl : public KvDbObjectIterator {
 public:
  explicit KvDbNonDBROObjectIteratorImpl(const KvObjectEntryList* list);
  void start(bool atBeginning, bool skipErased) override;
  bool done() const override;
  // eNotApplicable: the held objects have no ids.
  KvDbObjectId objectId() const override;
  // The held object with a new reference, whatever the mode.
  KvDbObjectPtr entity(KvDb::OpenMode mode, bool openErased) override;
  void step(bool forward, bool skipErased) override;
  bool seekEntity(const KvDbEntity* entity) override;
  bool seekId(KvDbObjectId id) override;

 private:
  const KvObjectEntryList* list_;
  KvObjectEntryList::Position position_;
};

// Over an unresolved chain: each entity's previous and next links, from the first to the last
// id. Moving opens the current entity (erased ones too); opening failures propagate. A chain that
// comes back to an entity already passed ends there.
class KvDbAc15ListObjectIteratorImpl : public KvDbObjectIterator {
 public:
  KvDbAc15ListObjectIteratorImpl(KvDbObjectId first, KvDbObjectId last);
  void start(bool atBeginning, bool skipErased) override;
  bool done() const override;
  KvDbObjectId objectId() const override;
  KvDbObjectPtr entity(KvDb::OpenMode mode, bool openErased) override;
  void step(bool forward, bool skipErased) override;
  bool seekEntity(const KvDbEntity* entity) override;
  bool seekId(KvDbObjectId id) override;

 private:
  void move(bool forward);
  void skipErased(bool forward);

  KvDbObjectId current_;
  KvDbObjectId first_;
  KvDbObjectId last_;
  // The entities passed since start: the links come from a file and may loop.
  std::unordered_set<const KvDbStub*> visited_;
};

#endif  // KV_DB_OBJECT_ITERATOR_IMPL_H
