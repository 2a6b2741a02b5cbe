// The VPORT table: tiled model-space viewports, several of which may share a name.
#ifndef KV_DB_VIEWPORT_TABLE_H
#define KV_DB_VIEWPORT_TABLE_H

#include "KvDbAbstractViewTable.h"

// Entry 64. Every tile of the model-space screen is a record named "*Active"; the first of them
// in item order is the active viewport.
class KvDbViewportTable : public KvDbAbstractViewTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbViewportTable> createInstance();
  static KvSmartPtr<KvDbViewportTable> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbViewportTable>::queryFrom(object);
  }
  KvDbViewportTable();

  // The first live record named "*Active" in item order; null when there is none.
  KvDbObjectId activeViewportId() const;
  // Moves the record to the front of the items. eKeyNotFound when the table does not hold it,
  // KvError_NotThatKindOfClass for another record class.
  void makeActiveViewport(KvDbObjectId recordId);

  // Accepts names that other records hold. A non-viewport record raises
  // KvError_NotThatKindOfClass, an empty name eEmptyRecordName.
  KvDbObjectId addRecord(KvDbSymbolTableRecord* record) override;
  // The table, then its records until "ENDTAB", duplicates included. A record without a name is
  // left out and reported; anything but a group 0 between records raises eBadDxfSequence.
  KvResult readDxf(KvDbDxfFiler& filer) override;
  // A new or changed table gives the drawing the UCS of its active viewport while TILEMODE is
  // on; nothing happens while the database loads or the table is undone.
  void beforeClose() override;
};

// True when the name is "*Active" compared as record names are (without regard to case).
bool kvdbIsActiveName(const KvString& name);

#endif  // KV_DB_VIEWPORT_TABLE_H
