// The ordered list of entities one database object owns: the entities of a block table record,
// the vertices of a polyline or mesh, the attributes of a block reference. It is mixed into the
// owner's implementation, which answers ownerImpl and which entity classes it accepts.
#pragma once

#include <cstdint>
#include <vector>

#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvRxObject.h"

class KvAuditInfo;
class KvDbAuditInfo;
class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbEntity;
class KvDbObjectImpl;
class KvRxClass;

// Entries are ids of resident entities while the owner is resident (id mode). While the owner is
// not resident, the container holds one reference to each appended entity instead (pointer
// mode) until moveToDatabase. A Release 13 to 2000 list read from a file stays unresolved (first
// and last id only) until an operation needs the entries.
class KvEntityContainer {
 public:
  KvEntityContainer() = default;
  KvEntityContainer(const KvEntityContainer&) = delete;
  KvEntityContainer& operator=(const KvEntityContainer&) = delete;
  virtual ~KvEntityContainer();

  virtual KvDbObjectImpl* ownerImpl() const = 0;
  virtual bool isAllowedEntityClass(const KvRxClass* entityClass) const = 0;

  // The entity must be open. The id of the appended entity, or the null id while the owner is
  // not resident. eNullObjectPointer, eIllegalEntityType, eOwnerNotInDatabase (a resident entity
  // for an owner that is not), eAlreadyInDb (an entity of another owner), eNotInDatabase (a
  // non-resident owner whose list holds ids).
  KvDbObjectId appendEntity(KvDbEntity* entity);
  // Inserts after the given entity, at the front without one, at the end when it is not listed.
  KvDbObjectId insertEntityAfter(KvDbEntity* after, KvDbEntity* entity);
  // eInvalidIndex for an id that is not listed.
  void removeEntityId(KvDbObjectId id);

  // The first live entry; an unresolved list answers its first id as read.
  KvDbObjectId firstEntityId() const;
  // The live entry after the previous one (the first for a null id); null at the end.
  virtual KvDbObjectId nextEntityId(KvDbObjectId previous);
  // Every entry in order, erased and null ones included; resolves an unresolved list.
  const std::vector<KvDbObjectId>& ownedIds();
  // The entities held while the owner is not resident.
  const std::vector<KvSmartPtr<KvDbEntity>>& heldEntities() const { return held_; }
  bool holdsIds() const { return held_.empty(); }
  bool isUnresolved() const { return !unresolvedFirst_.isNull(); }
  // Number of live entries; -1 for an id that is not listed.
  int32_t indexAmongLive(KvDbObjectId id);

  // Called by the owner once it is resident: held entities join its database. In id mode the
  // entries must belong to the owner's database (eIllegalReplacement).
  virtual void moveToDatabase();
  void releaseHeldObjects();

  // The owned list as the filer's kind and version store it: up to Release 2000 the first and
  // last entity with the chain in the entities' own links, from Release 2004 a count and the
  // owned ids. A count read from a file is bounded by what the filer has left.
  virtual void writeDwgEntityList(KvDbDwgFiler& filer);
  virtual void readDwgEntityList(KvDbDwgFiler& filer);
  void writeR15EntityList(KvDbDwgFiler& filer);
  void readR15EntityList(KvDbDwgFiler& filer);
  // Right after the first and last entity were read; resolves the list at once by default.
  virtual void resolveListAfterLoad(KvDbDwgFiler& filer);
  // Turns the chain into entries. A chain that ends before the recorded last entity is warned
  // to the host; the audited form reports it and appends the missing tail found by walking back
  // from the last entity. A chain that loops ends at the first entity reached twice.
  void resolveLinkedList();
  void resolveLinkedListAudited(KvDbAuditInfo* audit);
  // Every live entity through its own DXF output (file filers only).
  virtual void writeEntitiesDxf(KvDbDxfFiler& filer);

 protected:
  KvDbDatabase* ownerDatabase() const;
  KvDbObjectId ownerId() const;
  // The value to store for the entity: its id, made resident or re-owned as needed.
  virtual KvDbObjectId prepareEntityId(KvDbEntity* entity, bool& held);
  void warnHost(KvResult code, KvDbObjectId id) const;

  std::vector<KvDbObjectId> ids_;
  std::vector<KvSmartPtr<KvDbEntity>> held_;
  KvDbObjectId unresolvedFirst_;
  KvDbObjectId unresolvedLast_;
  // Where the last nextEntityId answer stood, so that a walk costs constant time per step.
  size_t cursor_ = 0;
};

// A container closed by a sequence end (polyline vertices, block reference attributes).
class KvEntitySeqEndContainer : public KvEntityContainer {
 public:
  KvDbObjectId sequenceEndId() const { return sequenceEnd_; }
  void setSequenceEndId(KvDbObjectId id) { sequenceEnd_ = id; }
  // The owned entities, then the sequence end.
  KvDbObjectId nextEntityId(KvDbObjectId previous) override;
  void writeDwgEntityList(KvDbDwgFiler& filer) override;
  void readDwgEntityList(KvDbDwgFiler& filer) override;

 protected:
  KvDbObjectId sequenceEnd_;
};
