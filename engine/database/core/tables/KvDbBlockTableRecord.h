// The block table record ("BLOCK_RECORD"): a named block definition that owns an ordered list of
// entities. Model space and every paper space are block records too.
#ifndef KV_DB_BLOCK_TABLE_RECORD_H
#define KV_DB_BLOCK_TABLE_RECORD_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbDwgVersion.h"
#include "KvDbObjectIterator.h"
#include "KvDbSymbolTableRecord.h"
#include "KvGePoint3d.h"
#include "KvString.h"

class KvDbBlockTableRecordImpl;
class KvDbEntity;
class KvGeExtents3d;
class KvGiPathNode;
class KvDbSortentsTable;

// Block-type bits of the record flags byte (DXF group 70 of the BLOCK entity). 0x10, 0x20 and
// 0x40 are the record base's (KvDbRecordFlags).
namespace KvDbBlockFlags {
inline constexpr uint8_t kAnonymous = 0x01;
inline constexpr uint8_t kHasAttributeDefinitions = 0x02;
inline constexpr uint8_t kExternalReference = 0x04;
inline constexpr uint8_t kOverlaidReference = 0x08;
}  // namespace KvDbBlockFlags

// Bits of the record's status word.
namespace KvDbBlockStatus {
inline constexpr uint16_t kNoFurtherResolution = 0x0001;
inline constexpr uint16_t kUnloaded = 0x0002;
inline constexpr uint16_t kFileNotFound = 0x0004;
// The full name is still to be derived from the stored name (see kvdbNormaliseBlockName).
inline constexpr uint16_t kNameNotNormal = 0x0008;
inline constexpr uint16_t kReferencesChanged = 0x0010;
inline constexpr uint16_t kDrawing = 0x0020;
inline constexpr uint16_t kExtents = 0x0040;
inline constexpr uint16_t kEntitiesChanged = 0x0100;
// Set while the extents of a reference to the block are measured by exploding it, so that a
// block that inserts itself is measured once. In memory only, as kDrawing and kExtents.
inline constexpr uint16_t kMeasuringExploded = 0x0400;
}  // namespace KvDbBlockStatus

namespace KvDb {
enum XrefStatus : int32_t {
  kXrfNotAnXref = 0,
  kXrfResolved = 1,
  kXrfUnloaded = 2,
  kXrfUnreferenced = 3,
  kXrfFileNotFound = 4,
  kXrfUnresolved = 5,
};
}  // namespace KvDb

// Entry 49. A record has two names: the full name (what fetchName answers, the block table's key
// and DXF group 2) and the stored name of the record base, which DWG record headers carry and
// which for an anonymous block is only its two-character prefix ("*U"). Getters need the record
// open for read, setters open for write.
class KvDbBlockTableRecord : public KvDbSymbolTableRecord {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbBlockTableRecord> createInstance();
  static KvSmartPtr<KvDbBlockTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbBlockTableRecord>::queryFrom(object);
  }
  KvDbBlockTableRecord();

  KvGePoint3d fetchOrigin() const;
  void putOrigin(const KvGePoint3d& origin);
  KvString fetchDescription() const;
  void putDescription(const KvString& description);
  bool isAnonymous() const;
  bool hasAttributeDefinitions() const;
  bool isExternalReference() const;
  bool isOverlaidReference() const;
  // Bit 0x40 of the flags byte: points of the block drawn as nothing (PDMODE 1) take no part in
  // its extents.
  bool excludesHiddenFromExtents() const;
  KvDbObjectId owningLayoutId() const;
  void putLayoutId(KvDbObjectId layout);
  bool isLayout() const;
  int16_t fetchInsertUnits() const;
  void putInsertUnits(int16_t units);
  // 0 any scaling, 1 uniform scaling only.
  uint8_t fetchBlockScaling() const;
  void putBlockScaling(uint8_t scaling);
  // Set only by reading and by the version conversions.
  bool isExplodable() const;

  // Appends an entity and answers its id (null while the record is not resident: the record
  // then holds the entity until it joins a database). eNullObjectPointer for no entity,
  // eIllegalEntityType for a class a block may not hold (block begin and end, sequence end,
  // vertices, face records, attributes). An attribute definition sets the has-attribute flag.
  KvDbObjectId addEntity(KvDbEntity* entity);
  // The entity after previous (the first for a null id), null at the end.
  KvDbObjectId nextEntityId(KvDbObjectId previous) const;
  // Takes the entities out of the blocks that own them and appends them to this one, in the
  // order given, as one undo step of the database. Every entity is checked before any moves:
  // eMustFirstAddBlockToDb for a record without an id, eNotAnEntity, eNotOpenForWrite (the
  // entity does not open for write), eNoDatabase, eWrongDatabase, eIllegalEntityType for a
  // viewport or a block marker, eNotInBlock when an owner is no block record.
  KvResult moveEntitiesIn(const KvArray<KvDbObjectId>& entities);
  // Records the whole entity list for undo (the database is marked modified first).
  void recordEntityListUndo();

  // The marker entities, made when missing and the record is resident; null when the record has
  // no database or the marker does not open. A marker of another class raises
  // KvError_NotThatKindOfClass.
  KvSmartPtr<KvDbEntity> openBlockBegin(KvDb::OpenMode mode = KvDb::openForReading);
  KvSmartPtr<KvDbEntity> openBlockEnd(KvDb::OpenMode mode = KvDb::openForReading);
  KvDbObjectId blockBeginId() const;
  KvDbObjectId blockEndId() const;

  // External references.
  KvString fetchPathName() const;
  // A different path clears the file-not-found state.
  void putPathName(const KvString& path);
  bool isUnloaded() const;
  void putUnloaded(bool unloaded);
  KvArray<KvDbObjectId> nestedXrefIds() const;
  void addNestedXrefId(KvDbObjectId id);
  void removeNestedXrefId(KvDbObjectId id);
  void clearNestedXrefIds();
  KvDb::XrefStatus xrefStatus() const;
  // The database loaded for this external reference, held counted by the record; null when
  // none. Setting it writes no undo record: the caller records the state it changes first
  // (kvdbRecordBlockXrefState).
  KvDbDatabase* xrefDatabase() const;
  void setXrefDatabase(KvDbDatabase* database);

  // The block references that insert this block. Entries keep their places: a removed one
  // becomes null, so that undo can put it back where it stood; readers skip null and erased
  // entries. Adding records undo and does not look for duplicates; false for a null id.
  bool addBlockReferenceId(KvDbObjectId reference);
  // Nulls the first entry of the id (with undo); false when there is none.
  bool removeBlockReferenceId(KvDbObjectId reference);
  // The live references: of this block alone (direct), or also those that insert, at any depth,
  // a block holding a reference to it. validate needs the record open for write and in a
  // database (eNoDatabase).
  void blockReferenceIds(KvArray<KvDbObjectId>& ids, bool directOnly = true, bool validate = false);
  // Whether the list has entries, null and erased ones included.
  bool hasBlockReferences() const;

  // The draw-order table kept under "ACAD_SORTENTS" in the extension dictionary, opened in the
  // mode; with create, made (with the dictionary) when missing. Null without one, for a record
  // that is not resident, or when the entry is not a draw-order table (the audit's matter). A
  // table found after the entity list changed is brought up to date first.
  KvSmartPtr<KvDbSortentsTable> sortentsTable(bool create = false,
                                              KvDb::OpenMode mode = KvDb::openForReading);
  // The entities in list order, or in draw order when sorted is asked and the block has a
  // draw-order table.
  KvDbObjectIteratorPtr newEntityIterator(bool atStart = true, bool skipErased = true,
                                          bool sorted = false) const;

  // The union of the entities' extents relative to the origin; eInvalidExtents (the empty box)
  // for a block that has none or whose extents are being measured already (a block nested in
  // itself).
  KvResult geometricExtents(KvGeExtents3d& extents) const;
  // Sets or clears the in-memory mark kMeasuringExploded and answers whether it was set.
  bool exchangeMeasuringMark(bool on) const;

  // Stores the full name alone and records the old one for undo.
  void putFullNameWithUndo(const KvString& name);
  // The full name of an anonymous record numbered again for its place in the table (the block
  // table calls it at the end of a load): a stored name not in normal form is normalised again
  // for the version the drawing was read from, or cut to its prefix.
  void renumberAnonymousName(int32_t number);
  // After a DWG load: the block begin's owner becomes the record, and an anonymous block takes
  // its full name from the block begin.
  void takeNameFromBlockBegin(KvDb::DwgVersion version);

  // After a DWG load: an anonymous block whose extended data "AcDbDynamicBlockTrueName" (or
  // "...2") names a true name that no live block holds takes that name again.
  void restoreDynamicBlockName();

  // The copy into another database: external references are mapped onto the destination's block
  // of their name instead of being copied while binding or attaching (overlays onto one
  // substitute "*U" block); a copied loaded and resolved reference is left unresolved. Null when
  // nothing was copied (the map holds the record already, or it was mapped).
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;

  void applyUndoRecord(KvDbUndoFiler* filer) override;
  // A changed resident record gets its missing markers when it is closed outside a load.
  void beforeClose() override;
  KvResult eraseHook(bool erasing) override;
  void handOverHook(KvDbObject* newObject) override;

  // DWG: after the record base's fields, the flags, the markers, the entity list, origin and
  // path; from Release 2000 the reference entries, layout, description and preview; from the
  // 2007 format insertion units, explodable and block scaling.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF subclass "AcDbBlockTableRecord": 2, and from Release 2000 340, 310 and the "{BLKREFS"
  // list; from the 2007 format 70, 280 and 281.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbBlockTableRecordImpl* blockImpl() const;

 protected:
  // A block record draws its entities as nested drawables; it sets no traits of its own.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

using KvDbBlockTableRecordPtr = KvSmartPtr<KvDbBlockTableRecord>;

// Whether the id stands in the chain of nested drawables; false for a null id or no chain.
bool kvdbIsInDrawPath(const KvGiPathNode* chain, KvDbObjectId id);

// Keeps a block's reference list in step with a reference: adds the reference when it is not
// listed (no undo, the record may be open for read only). An erased block loses the reference
// instead, and the answer is false, as for a block that does not open as a block record.
bool kvdbRegisterBlockReference(KvDbObjectId block, KvDbObjectId reference);
// Removes the reference from the block's list, the block opened for write (erased ones too).
void kvdbUnregisterBlockReference(KvDbObjectId block, KvDbObjectId reference);
// For a drawing being read whose loader has reference lists to build: registers every live
// block reference of every block with its block, once, and clears the loader's flag. Nothing
// otherwise.
void kvdbBuildBlockReferenceLists(KvDbDatabase* database);

// Brings the draw-order tables of the blocks up to date after entities moved between them: each
// distinct block once, then the target (which may be null).
void kvdbSyncSortentsOfBlocks(const KvArray<KvDbBlockTableRecord*>& blocks,
                              KvDbBlockTableRecord* target);

// The normal form of a block name read from a file of the version: fullName receives the name;
// a name beginning with "*" is cut to the paper or model space name it begins with (keeping its
// own letters) or to its two-character prefix when digits follow the prefix; "*" alone becomes
// "*U". False for a "*" name that is none of these in files newer than Release 12.
bool kvdbNormaliseBlockName(KvString& name, KvString& fullName, KvDb::DwgVersion version);

#endif  // KV_DB_BLOCK_TABLE_RECORD_H
