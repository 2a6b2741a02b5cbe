#ifndef KV_DB_TEST_ENTITY_H
#define KV_DB_TEST_ENTITY_H

// A small entity class, an owner of an entity list and a drawing with the few tables and records
// the entity base refers to, for the tests of the entity base through every filer.

#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbSymbolTables.h"
#include "KvEntityContainer.h"

// An entity with a thickness, so that the thickness default can be seen. Its class is the entity
// base's, unless a test gives it one of its own.
class KvDbTestEntityImpl : public KvDbEntityImpl {
 public:
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }
  double thickness_ = 0.0;
};

class KvDbTestEntity : public KvDbEntity {
 public:
  KvDbTestEntity() : KvDbEntity(new KvDbTestEntityImpl()) {}
  static KvSmartPtr<KvDbTestEntity> create() {
    return KvSmartPtr<KvDbTestEntity>(new KvDbTestEntity(), kvAdopt);
  }
  KvRxClass* dynamicClass() const override {
    return ownClass ? ownClass : KvDbEntity::staticClass();
  }
  double thickness() const {
    requireOpenForRead();
    return static_cast<KvDbTestEntityImpl*>(entityImpl())->thickness_;
  }
  // A class of the test's own; null for the entity base's.
  KvRxClass* ownClass = nullptr;
};

// An owner whose implementation carries an entity list (a block record, a polyline).
class KvDbTestOwnerImpl : public KvDbObjectImpl, public KvEntitySeqEndContainer {
 public:
  KvDbObjectImpl* ownerImpl() const override { return const_cast<KvDbTestOwnerImpl*>(this); }
  bool isAllowedEntityClass(const KvRxClass* c) const override {
    return c && c->derivesFrom(KvDbEntity::staticClass());
  }
};

class KvDbTestOwner : public KvDbObject {
 public:
  KvDbTestOwner() : KvDbObject(new KvDbTestOwnerImpl()) {}
  static KvSmartPtr<KvDbTestOwner> create() {
    return KvSmartPtr<KvDbTestOwner>(new KvDbTestOwner(), kvAdopt);
  }
  KvDbTestOwnerImpl* list() const { return static_cast<KvDbTestOwnerImpl*>(impl()); }
  // The list after the object's common fields; the sequence end only when asked.
  bool withSequenceEnd = false;
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    if (withSequenceEnd)
      list()->KvEntitySeqEndContainer::writeDwgEntityList(filer);
    else
      list()->KvEntityContainer::writeDwgEntityList(filer);
  }
  void readDwgFields(KvDbDwgFiler& filer) override {
    KvDbObject::readDwgFields(filer);
    if (withSequenceEnd)
      list()->KvEntitySeqEndContainer::readDwgEntityList(filer);
    else
      list()->KvEntityContainer::readDwgEntityList(filer);
  }
};

// Layers "0", "Walls", "*Hidden" and linetypes "ByLayer", "ByBlock", "Continuous", "DASHED" in
// tables of the database, the two space blocks as plain owners. Record classes of their own do
// not exist at this level: plain records stand in.
struct KvDbTestDrawing {
  KvDbObjectId layerTable, linetypeTable;
  KvDbObjectId layer0, walls, hidden;
  KvDbObjectId byLayer, byBlock, continuous, dashed;
  KvDbObjectId modelSpace, paperSpace;

  // A record of the class when it is registered (the entity audit checks the class of the
  // layer and linetype an entity names), else a plain record.
  static KvSmartPtr<KvDbSymbolTableRecord> newRecord(KvRxClass* recordClass) {
    KvRxObjectPtr made = recordClass ? recordClass->newInstance() : KvRxObjectPtr();
    if (!made) made = KvDbSymbolTableRecord::createInstance();
    return KvDbSymbolTableRecord::cast(made.get());
  }
  static KvDbObjectId addRecord(KvDbDatabase* db, KvDbObjectId table, const KvChar* name,
                                KvRxClass* recordClass = nullptr) {
    const KvSmartPtr<KvDbSymbolTableRecord> r = newRecord(recordClass);
    r->recordImpl()->assignName(KvString(name));
    const KvDbObjectId id = db->addObject(r.get(), table);
    KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())
        ->tableImpl()
        ->appendLoadedItem(id);
    return id;
  }

  explicit KvDbTestDrawing(KvDbDatabase* db) {
    KvDbHeader::DatabaseIds& ids = db->databaseImpl()->header_.ids;
    layerTable = db->addObject(KvDbLayerTable::createInstance().get());
    // The linetype table's class comes with the linetype records; a table of another built-in
    // class holds the stand-in records.
    linetypeTable = db->addObject(KvDbUCSTable::createInstance().get());
    ids.layerTable = layerTable;
    ids.linetypeTable = linetypeTable;
    KvRxClass* layerClass = KvDbLayerTableRecord::staticClass();
    KvRxClass* linetypeClass = KvDbLinetypeTableRecord::staticClass();
    layer0 = addRecord(db, layerTable, u"0", layerClass);
    walls = addRecord(db, layerTable, u"Walls", layerClass);
    hidden = addRecord(db, layerTable, u"*Hidden", layerClass);
    byLayer = addRecord(db, linetypeTable, u"ByLayer", linetypeClass);
    byBlock = addRecord(db, linetypeTable, u"ByBlock", linetypeClass);
    continuous = addRecord(db, linetypeTable, u"Continuous", linetypeClass);
    dashed = addRecord(db, linetypeTable, u"DASHED", linetypeClass);
    ids.byLayerLinetype = byLayer;
    ids.byBlockLinetype = byBlock;
    ids.continuousLinetype = continuous;
    modelSpace = db->addObject(KvDbTestOwner::create().get());
    paperSpace = db->addObject(KvDbTestOwner::create().get());
    ids.modelSpaceBlock = modelSpace;
    ids.paperSpaceBlock = paperSpace;
  }
};

#endif  // KV_DB_TEST_ENTITY_H
