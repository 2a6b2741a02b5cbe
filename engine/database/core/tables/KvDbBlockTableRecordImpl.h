// The state of a block table record: the record base, the owned entity list and the block's
// properties.
#ifndef KV_DB_BLOCK_TABLE_RECORD_IMPL_H
#define KV_DB_BLOCK_TABLE_RECORD_IMPL_H

#include "KvDbFileDependencyLink.h"
#include <cstdint>

#include "KvArray.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbSymbolTableImpl.h"
#include "KvEntityContainer.h"
#include "KvGePoint3d.h"

class KvDbBlockTableImpl;
class KvGeExtents3d;
class KvDbSortentsTable;

// A new, empty id buffer ("AcDbIdBuffer") through its registered class; eNotInitializedYet when
// the class is not registered.
KvDbObjectPtr kvdbCreateIdBuffer();

class KvDbBlockTableRecordImpl : public KvDbSymbolTableRecordImpl, public KvEntityContainer {
 public:
  static KvDbBlockTableRecordImpl* of(const KvDbObject* record);
  ~KvDbBlockTableRecordImpl() override { releaseXrefDatabase(); }
  // The record's owner (the block table), not the container's owner (the record).
  using KvDbSymbolTableRecordImpl::ownerId;

  // The entity list.
  KvDbObjectImpl* ownerImpl() const override { return const_cast<KvDbBlockTableRecordImpl*>(this); }
  bool isAllowedEntityClass(const KvRxClass* entityClass) const override;
  KvDbObjectId nextEntityId(KvDbObjectId previous) override;
  // A Release 13 to 2000 list is left unresolved while the record is read: walking the chain
  // then would load and compose the entities before the record's own fields after the list (its
  // layout among them) are read. The first entity is announced for loading instead; the list
  // resolves when it is first used.
  void resolveListAfterLoad(KvDbDwgFiler& filer) override { announcePendingEntityList(filer); }
  void announcePendingEntityList(KvDbDwgFiler& filer);
  void noteEntryRestoredByUndo() override { statusWord_ |= KvDbBlockStatus::kEntitiesChanged; }

  // Clearing the modified mark also forgets that the reference list changed.
  void setModified(bool modified) override;

  // Names: the base's name_ is the stored name; the full name is the public one.
  const KvString& fetchName() const override { return fullName_; }
  void assignName(const KvString& name) override { fullName_ = name; }
  KvString nameForDxf() const override { return fullName_; }
  int32_t findInvalidNameChar(const KvString& name, bool allowAsterisk) const override;
  // The validated rename: "*" names of more than two characters (other than the space names)
  // raise eInvalidBlockName outside undo; a rename inside the block table numbers an anonymous
  // name and raises KvError_DuplicateRecordName for a name another live block holds.
  void putName(KvDbSymbolTableRecord* self, const KvString& name) override;
  // Both names from a name read from a file. An empty name is "," in a recovering load, else
  // eEmptyRecordName.
  void putNameFromFile(const KvString& name, KvDb::DwgVersion version, bool recovering = false);
  // fullName receives prefix followed by number (the record's place in the item list for -1);
  // the prefix alone for the space records or a record the table does not list.
  void numberAnonymousName(const KvString& prefix, KvString& fullName,
                           const KvDbBlockTableImpl* table, int32_t number) const;

  // The markers, the entity list, the attribute-definition flag, the draw-order entry of the
  // extension dictionary and the anonymous flag (see KvDbBlockTableRecordAudit.cpp).
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // The record base's name check, then the "*" names: a stored name that is no anonymous
  // prefix, model or paper space name takes the prefix again and a numbered full name.
  void auditName(KvDbObject* self, KvAuditInfo& info) override;
  // An attached (not overlaid) external reference keeps its name; an overlaid one is renamed
  // only when binding under a number (mode 4), inserting (mode 5) or in mode 1. A named block
  // composes as any record (an overlaid one in the numbered form); an anonymous or "*" name
  // only takes "|REF" when attached and loses its "|" part when inserted. The full name follows.
  bool composeXrefName(int32_t contextKind, int32_t mode, const KvString& baseName,
                       int32_t number, const KvString& xrefName) override;
  // Blocks are what others depend on: nothing to check here.
  void auditXrefDependence(KvDbObject*, KvAuditInfo&) override {}
  void storeAuditedName(const KvString& name) override {
    name_ = name;
    fullName_ = name;
  }

  // Files of Release 2004 and older keep block scaling and explodable in the xrecord "Edit" of
  // the extension dictionary entry "AcDbBlockTableRecordData", and the insertion units in the
  // "ACAD" extended data after "DesignCenter Data"; loading takes them back out.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void writeEditXrecord(KvDbObject* self);
  void readEditXrecord(KvDbObject* self);
  void writeDesignCenterData(KvDbObject* self);
  // 0 when the data is missing or not in its form.
  int16_t readDesignCenterUnits(const KvDbObject* self) const;

  KvEntityContainer& entities() { return *this; }
  // The record base's addition, then a clone of an external reference joins the nested xref list
  // of the block being bound or attached.
  bool addCloneToTable(KvDbCloneIdPair& pair, KvDbSymbolTable* table, KvDbIdMapping& map,
                       KvDbSymbolTableRecord* record) override;

  // The extents of the entities relative to the origin; filter bit 1 leaves out entities on
  // frozen layers, bit 2 those on layers that are off.
  KvResult geometricExtents(const KvDbBlockTableRecord* self, KvGeExtents3d& extents,
                            uint32_t filter) const;
  // An anonymous representation of a dynamic block asks its definition; otherwise the record's
  // annotative extended data answers.
  bool isAnnotative(const KvDbBlockTableRecord* self) const;
  // Brings the draw-order table up to date with the entity list (refresh) and forgets its cached
  // order. Without a table, the record's own is looked up (never created) when the record is
  // resident in a database that is not loading; nothing happens when it has none.
  void syncSortentsTable(KvDbSortentsTable* table = nullptr);

  uint16_t statusWord_ = KvDbBlockStatus::kNameNotNormal;
  KvDbObjectId layoutId_;
  KvGePoint3d origin_;
  KvString description_;
  KvString fullName_;
  KvArray<uint8_t> preview_;
  KvArray<KvDbObjectId> blockReferenceIds_;
  // Where the last registration found its reference: an audit registers the references in the
  // order the list holds them, so the next search starts there and each one costs a step.
  int32_t referenceSearchStart_ = 0;
  KvDbObjectId blockBeginId_;
  KvDbObjectId blockEndId_;
  KvString pathName_;
  // The path's entry in the database's file dependencies, held while the record is live.
  KvDbFileDependencyLink xrefFileLink_{KvString(u"Acad:XRef")};
  KvArray<KvDbObjectId> nestedXrefIds_;
  // A KvDbDatabase (KvDbBlockTableRecord::xrefDatabase); its outer-database link names this
  // block's drawing while the block holds it.
  KvRxObjectPtr xrefDatabase_;
  void releaseXrefDatabase();
  int32_t nestingCount_ = 0;
  int16_t insertUnits_ = 0;
  uint8_t blockScaling_ = 0;
  bool explodable_ = true;

 protected:
  KvDbObjectId prepareEntityId(KvDbEntity* entity, bool& held) override;
};

#endif  // KV_DB_BLOCK_TABLE_RECORD_IMPL_H
