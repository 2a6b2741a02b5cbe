// The memory filers through which a copy made with an id map receives its data: the source is
// written into the filer, the filer is moved to its start and the copy reads it back. While the
// source is written the filer collects what the copy will need copied as well; finish copies
// those objects through the same map.
#pragma once

#include <vector>

#include "KvDbUndoXlateFiler.h"

class KvDbIdMapping;
class KvDbObject;

// The filer of a deep copy within a database: the objects the source owns are copied too.
// References read back name the source's objects; kvdbTranslateClonedIds turns them into the
// copies' ids once every copy exists.
class KvDbDeepCloneFiler : public KvDbUndoXlateFiler {
 public:
  // The map must outlive the filer.
  static KvSmartPtr<KvDbDeepCloneFiler> create(KvDbIdMapping& map);
  explicit KvDbDeepCloneFiler(KvDbIdMapping& map);

  KvDb::FilerKind filerKind() const override { return KvDb::kDeepCloneFiler; }

  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;

  // Copies the owned objects collected while writing (each at most once: the map remembers it)
  // with the copy as their owner. An owned object that cannot be opened (erased, never loaded)
  // is not copied.
  virtual void finish(KvDbObject* copy);

  const std::vector<KvDbObjectId>& ownedIds() const { return owned_; }
  KvDbIdMapping& idMapping() const { return map_; }

 protected:
  KvDbIdMapping& map_;
  std::vector<KvDbObjectId> owned_;
};

// The filer of a copy into another database: besides the owned objects, the objects the source
// refers to with hard pointers go too, so that the destination holds everything the copy needs.
class KvDbWblockCloneFiler : public KvDbDeepCloneFiler {
 public:
  static KvSmartPtr<KvDbWblockCloneFiler> create(KvDbIdMapping& map);
  explicit KvDbWblockCloneFiler(KvDbIdMapping& map) : KvDbDeepCloneFiler(map) {}

  KvDb::FilerKind filerKind() const override { return KvDb::kOtherDatabaseCopyFiler; }

  void writeHardPointerRef(const KvDbObjectId& id) override;

  // Copies the owned objects with the copy as their owner, then the objects referred to with
  // hard pointers that the map does not hold yet, without owner (their owners are translated
  // when they were copied too, else they stay without owner in the destination).
  void finish(KvDbObject* copy) override;

 private:
  std::vector<KvDbObjectId> referenced_;
};

// The clone context of the id map behind a copying filer; 0 for filers without one.
int32_t kvdbCloneContextOf(const KvDbDwgFiler& filer);
