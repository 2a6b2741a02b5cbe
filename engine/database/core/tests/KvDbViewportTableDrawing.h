#ifndef KV_DB_VIEWPORT_TABLE_DRAWING_H
#define KV_DB_VIEWPORT_TABLE_DRAWING_H

// A fixture with the database core loaded and one database that holds an empty VPORT table
// (registered as the drawing's) and a named objects dictionary, answering to a recording host.

#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbViewportTable.h"

class KvDbViewportTableDrawing : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    table = database->addObject(KvDbViewportTable::createInstance().get());
    database->databaseImpl()->header_.ids.viewportTable = table;
    database->databaseImpl()->header_.ids.namedObjectsDictionary = addDictionary();
  }
  KvSmartPtr<KvDbViewportTable> openTable(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewportTable::query(table.openOrThrow(mode).get());
  }

  KvDbRecordingHost host;
  KvDbObjectId table;
};

#endif  // KV_DB_VIEWPORT_TABLE_DRAWING_H
