#ifndef KV_DB_LAYER_TABLE_FIXTURE_H
#define KV_DB_LAYER_TABLE_FIXTURE_H

// A fixture with the core module loaded and one database that has a layer table and a host that
// records what it is told.

#include "KvDbLayerTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"

class KvDbLayerTableFixture : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    layers = database->addObject(KvDbLayerTable::createInstance().get());
    database->databaseImpl()->header_.ids.layerTable = layers;
  }
  KvDbObjectId addLayer(const KvString& name) {
    const KvDbLayerTableRecordPtr r = KvDbLayerTableRecord::createInstance();
    r->putName(name);
    return KvDbSymbolTable::cast(layers.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(r.get());
  }
  static KvDbLayerTableRecordPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading,
                                      bool erased = false) {
    return KvDbLayerTableRecord::cast(id.openOrThrow(mode, erased).get());
  }

  KvDbRecordingHost host;
  KvDbObjectId layers;
};

#endif  // KV_DB_LAYER_TABLE_FIXTURE_H
