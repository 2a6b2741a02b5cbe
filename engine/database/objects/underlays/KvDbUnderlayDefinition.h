// Underlay definitions: the non-graphical objects that name a document of another format (a DWF
// sheet, a DGN design file, a PDF page, a Navisworks model) and the item inside it, and hold the
// loaded document while it is in memory. References (KvDbUnderlayReference) place them in space.
// Definitions of the first family live in the named-object dictionary's "ACAD_DWFDEFINITIONS",
// "ACAD_DGNDEFINITIONS" and "ACAD_PDFDEFINITIONS". A definition the user unloaded carries the
// "ACAD" extended data 1000 "NOLOAD", the only persistent form of that state.
#ifndef KV_DB_UNDERLAY_DEFINITION_H
#define KV_DB_UNDERLAY_DEFINITION_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvDbUnderlayHost.h"
#include "KvGePoint3d.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

// Getters need the definition open for read, setters open for write.
class KvDbUnderlayDefinition : public KvDbObject {
 public:
  // "AcDbUnderlayDefinition" (DXF "UNDERLAYDEFINITION"), abstract.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbUnderlayDefinition> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbUnderlayDefinition>::fromObject(object);
  }
  static KvSmartPtr<KvDbUnderlayDefinition> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbUnderlayDefinition>::queryFrom(object);
  }
  ~KvDbUnderlayDefinition() override;

  KvString sourceFileName() const;
  void setSourceFileName(const KvString& name);
  // The sheet, model or page; empty means the document's first item.
  KvString itemName() const;
  void setItemName(const KvString& name);
  // The source file name resolved by the host's file search (kept once found); may be empty.
  KvString activeFileName() const;

  // Whether an item is held; the first query loads the document once (empty password).
  bool isLoaded() const;
  // The held item, loading first like isLoaded; null when none.
  KvSmartPtr<KvDbUnderlayItem> underlayItem() const;
  // Opens the document through the host module of the class: eBadProtocolExtension when no host
  // module provides one (the failed state is then left alone), eNoDatabase for a protected
  // document outside a database, eInvalidPassword when no password fits, eKeyNotFound when the
  // document lacks the item, else the module's answer. Never throws for a failed load.
  KvResult load(const KvString& password);
  // Drops the document and keeps the definition unloaded through saves ("NOLOAD").
  void unload();
  bool isNotToLoad() const;
  bool hasLoadFailed() const;

  // Stores the definition in its dictionary of the database under the name and gives its id; a
  // definition that already has an id gives that. An empty name raises eInvalidInput, a name in
  // use eDuplicateKey.
  virtual KvDbObjectId postToDatabase(KvDbDatabase* database, const KvString& name);
  // "ACAD_" + the class's DXF name + "S".
  static KvString dictionaryNameFor(const KvRxClass* definitionClass);

  void applyUndoRecord(KvDbUndoFiler* filer) override;
  // DWG: source file name, item name. DXF: 100 "AcDbUnderlayDefinition", 1, 2 (read in any
  // order; a record without the marker reads as an empty definition).
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  explicit KvDbUnderlayDefinition(int kind);
};

class KvDbDwfDefinition : public KvDbUnderlayDefinition {
 public:
  KV_RX_DECLARE_MEMBERS(KvDbDwfDefinition)
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbDwfDefinition> createInstance();
  KvDbDwfDefinition();
};

class KvDbDgnDefinition : public KvDbUnderlayDefinition {
 public:
  KV_RX_DECLARE_MEMBERS(KvDbDgnDefinition)
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbDgnDefinition> createInstance();
  KvDbDgnDefinition();
};

class KvDbPdfDefinition : public KvDbUnderlayDefinition {
 public:
  KV_RX_DECLARE_MEMBERS(KvDbPdfDefinition)
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbPdfDefinition> createInstance();
  KvDbPdfDefinition();
};

// A Navisworks model ("AcDbNavisworksModelDef"): stored, filed and drawn as its extents frame; it
// loads nothing. Its DXF groups must come in their order, else the loader keeps a proxy.
class KvDbNavisworksDefinition : public KvDbObject {
 public:
  KV_RX_DECLARE_MEMBERS(KvDbNavisworksDefinition)
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbNavisworksDefinition> createInstance();
  KvDbNavisworksDefinition();
  ~KvDbNavisworksDefinition() override;

  int16_t formatVersion() const;
  KvString sourceFileName() const;
  void setSourceFileName(const KvString& name);
  bool frameVisible() const;
  void setFrameVisible(bool visible);
  void modelExtents(KvGePoint3d& minimum, KvGePoint3d& maximum) const;
  void setModelExtents(const KvGePoint3d& minimum, const KvGePoint3d& maximum);
  bool isNotToLoad() const;

  // DWG: format version (BS), file name, frame visible, the two corners, auxiliary flag. DXF:
  // 100 "AcDbNavisworksModelDef", 70, 1, 290, 10, 11, 290; any other order answers eMakeMeProxy.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_UNDERLAY_DEFINITION_H
