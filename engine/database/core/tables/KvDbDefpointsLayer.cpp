#include "KvDbDefpointsLayer.h"

#include "KvDbDatabase.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbSymbolTable.h"

KvDbObjectId kvdbDefpointsLayerId(KvDbDatabase* database) {
  if (!database) return KvDbObjectId();
  const KvString name(u"Defpoints");
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get());
  const KvDbObjectId found = table->fetchRecordId(name);
  if (!found.isNull()) return found;
  table->upgradeToWrite();
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(name);
  return table->addRecord(layer.get());
}
