// The ordered list of entities one database object owns: the entities of a block table record,
// the vertices of a polyline or mesh, the attributes of a block reference. It is mixed into the
// owner's implementation, which answers ownerImpl and which entity classes it accepts.
#ifndef KV_ENTITY_CONTAINER_H
#define KV_ENTITY_CONTAINER_H

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvDbObjectId.h"
#include "KvObjectContainer.h"
#include "KvResult.h"

class KvAuditInfo;
class KvCmColor;
class KvDbAuditInfo;
class KvDbDatabase;
class KvDbDwgFiler;
class KvGiMapper;
class KvDbDxfFiler;
class KvDbEntity;
class KvDbObject;
class KvDbSequenceEnd;
class KvRxClass;

// Tells the owner's reactors that an entity of its own list changed (a vertex of a polyline, an
// attribute of a block reference) and marks the owner changed. Once per change of the owner:
// nothing while it is already marked changed, nor for an entity its list cannot hold.
void kvdbSubObjectModified(KvDbEntity* owner, const KvDbObject* subObject);

class KvEntityContainer : public KvObjectContainer {
 public:
  explicit KvEntityContainer(uint32_t pageSize = kBlockRecordPageSize);
  ~KvEntityContainer() override;

  virtual bool isAllowedEntityClass(const KvRxClass* entityClass) const = 0;

  // The entity must be open. The id of the appended entity, or the null id while the owner is
  // not resident. eNullObjectPointer, eIllegalEntityType, eOwnerNotInDatabase (a resident entity
  // for an owner that is not), eAlreadyInDb (an entity of another owner outside file loading),
  // eNotInDatabase (a non-resident owner whose list holds ids).
  KvDbObjectId appendEntity(KvDbEntity* entity);
  // The same for a caller that has itself just refused a null entity or one of a class the
  // owner cannot hold (the block table record's append, once per entity read from a file).
  KvDbObjectId appendAcceptedEntity(KvDbEntity* entity);
  // Inserts after the given entity, at the front without one, at the end when it is not listed.
  KvDbObjectId insertEntityAfter(KvDbEntity* after, KvDbEntity* entity);
  // eInvalidIndex for a position past its page's count or an id that is not listed.
  void removeAt(const Position& position);
  void removeEntityId(KvDbObjectId id);

  // Whether the id stands among the entries (erased ones included); resolves an unresolved
  // list. The walk starts at the back, where the entries appended last stand.
  bool listsEntityId(KvDbObjectId id);

  // The first live entry; an unresolved list answers its first id as read, an owner that is not
  // resident the null id.
  KvDbObjectId firstEntityId() const;
  // The live entry after the previous one (the first for a null id); null at the end.
  virtual KvDbObjectId nextEntityId(KvDbObjectId previous);

  // Empties the list and appends a copy of every live entity of the source (null: nothing).
  void copyEntitiesFrom(KvEntityContainer* source);

  // Hand a property to every owned entity, erased ones included, each opened for write and
  // changed without further propagation; the entities' own results are ignored.
  virtual void propagateColorIndex(int16_t index);
  virtual void propagateColor(const KvCmColor& color);
  virtual void propagateTransparency(uint32_t transparency);
  // The owned entities propagate the defaults further down.
  virtual void propagateDatabaseDefaults(KvDbDatabase* database);
  virtual void propagateColorId(KvDbObjectId colorId);
  // Hidden layers are allowed.
  virtual void propagateLayer(KvDbObjectId layer);
  virtual void propagateLinetype(KvDbObjectId linetype);
  virtual void propagateMaterial(KvDbObjectId material);
  virtual void propagateVisualStyle(KvDbObjectId style, int32_t kind);
  virtual void propagatePlotStyleName(int8_t type, KvDbObjectId id);
  virtual void propagateMaterialMapper(const KvGiMapper* mapper);
  virtual void propagateLinetypeScale(double scale);
  virtual void propagateVisibility(int32_t visibility);
  virtual void propagateLineWeight(int32_t lineWeight);
  virtual void propagateProperties(const KvDbEntity* source);

  // The after-load conversion of every live entity (once per entity), and the before-save
  // conversion for the format (0 DWG, 1 ASCII DXF, 2 binary DXF) and version.
  virtual void composeEntitiesForLoad(KvDbObject* owner, int32_t format, KvDb::DwgVersion version);
  virtual void decomposeEntitiesForSave(KvDbObject* owner, int32_t format,
                                        KvDb::DwgVersion version);

  // The owned list as the filer's kind and version store it: up to Release 2000 the first and
  // last entity with the chain in the entities' own links, from Release 2004 a count and the
  // owned ids.
  virtual void writeDwgEntityList(KvDbDwgFiler& filer);
  virtual void readDwgEntityList(KvDbDwgFiler& filer);
  void writeR15EntityList(KvDbDwgFiler& filer);
  void readR15EntityList(KvDbDwgFiler& filer);
  // Right after the first and last entity were read; resolves the list at once by default.
  virtual void resolveListAfterLoad(KvDbDwgFiler& filer);
  // Turns the chain into entries. A chain that ends before the recorded last entity is warned
  // to the host; the audited form reports it and appends the missing tail found by walking back
  // from the last entity. A chain that loops ends at the first entity reached twice.
  void resolveLinkedList() override;
  void resolveLinkedListAudited(KvDbAuditInfo* audit);
  // Every live entity through its own DXF output (file filers only).
  virtual void writeEntitiesDxf(KvDbDxfFiler& filer);

  // Finds ids listed twice and entities the owner may not hold; with fixing on such entries
  // become null ids, which every walk and the filing pass over. Resolves an unresolved list
  // first. The owner must open for write (its failure is raised).
  void auditEntityList(KvDbAuditInfo* audit);

 protected:
  // eNullObjectPointer or eIllegalEntityType for an entity the owner cannot hold.
  void requireAcceptedEntity(const KvDbEntity* entity) const;
  // The value to store for an accepted entity: its id, made resident or re-owned as needed; held
  // is set when the container is to keep the entity itself (owner not resident).
  virtual KvDbObjectId prepareEntityId(KvDbEntity* entity, bool& held);
  void warnHost(KvResult code, KvDbObjectId id) const;
  KvDbObjectId appendEntityChecked(KvDbEntity* entity, bool accepted);
  // Runs fn on every entry, erased ones included, opened for write.
  template <class Fn>
  void eachEntryForWrite(Fn&& fn);

 private:
  // One entry on, as the list's iterator steps; then past the erased entries.
  void stepOn(Position& p) const;
  void skipErasedFrom(Position& p) const;
};

// A container closed by a sequence end (polyline vertices, block reference attributes). The
// sequence end is held beside the entries, not among them, and filed after them.
class KvEntitySeqEndContainer : public KvEntityContainer {
 public:
  explicit KvEntitySeqEndContainer(uint32_t pageSize = kSubEntityPageSize);
  ~KvEntitySeqEndContainer() override;

  KvDbObjectId sequenceEndId() const { return sequenceEnd_; }
  void setSequenceEndId(KvDbObjectId id) { sequenceEnd_ = id; }
  // Null when the id does not open (erased sequence ends are not opened); an object of another
  // class raises KvError_NotThatKindOfClass.
  KvSmartPtr<KvDbSequenceEnd> openSequenceEnd(KvDb::OpenMode mode) const;
  // Gives a resident, live owner a sequence end with the owner's properties when it has none.
  virtual void ensureSequenceEnd();
  // The list's audit, then the sequence end: one that is missing, erased or of another class is
  // reported and, with fixing on, replaced by a new one.
  virtual void auditEntityList(KvDbAuditInfo* audit);
  // Block references answer true only while they own attributes.
  virtual bool needsSequenceEnd() const { return true; }
  // The entries, then the sequence end the list holds.
  void clearEntries() override;

  // The owned entities, then the sequence end.
  KvDbObjectId nextEntityId(KvDbObjectId previous) override;

  // Each also hands the property to the sequence end.
  void propagateColorIndex(int16_t index) override;
  void propagateColor(const KvCmColor& color) override;
  void propagateTransparency(uint32_t transparency) override;
  void propagateDatabaseDefaults(KvDbDatabase* database) override;
  void propagateColorId(KvDbObjectId colorId) override;
  void propagateLayer(KvDbObjectId layer) override;
  void propagateLinetype(KvDbObjectId linetype) override;
  void propagateMaterial(KvDbObjectId material) override;
  void propagateVisualStyle(KvDbObjectId style, int32_t kind) override;
  void propagatePlotStyleName(int8_t type, KvDbObjectId id) override;
  void propagateMaterialMapper(const KvGiMapper* mapper) override;
  void propagateLinetypeScale(double scale) override;
  void propagateVisibility(int32_t visibility) override;
  void propagateLineWeight(int32_t lineWeight) override;
  void propagateProperties(const KvDbEntity* source) override;

  void composeEntitiesForLoad(KvDbObject* owner, int32_t format, KvDb::DwgVersion version) override;
  void decomposeEntitiesForSave(KvDbObject* owner, int32_t format,
                                KvDb::DwgVersion version) override;

  void writeDwgEntityList(KvDbDwgFiler& filer) override;
  void readDwgEntityList(KvDbDwgFiler& filer) override;
  void writeEntitiesDxf(KvDbDxfFiler& filer) override;

 protected:
  template <class Fn>
  void onSequenceEnd(Fn&& fn);

  KvDbObjectId sequenceEnd_;
};

#endif  // KV_ENTITY_CONTAINER_H
