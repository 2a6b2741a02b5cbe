// The viewport's erase hook: a viewport that goes takes its per-viewport layer overrides along.

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvError.h"

namespace {

// Takes the viewport's blocks off one layer; an extension dictionary left without entries goes
// too. Only layers that hold such blocks are opened for write.
void removeOverridesFromLayer(KvDbObjectId layerId, KvDbObjectId viewportId) {
  KvDbObjectPtr object;
  if (layerId.openCore(object, KvDb::openForReading) != eOk) return;
  const KvDbLayerTableRecordPtr layer = KvDbLayerTableRecord::query(object.get());
  if (!layer || !layer->hasViewportOverrides(viewportId)) return;
  layer->upgradeToWrite();
  layer->removeViewportOverrides(viewportId);
  layer->dropEmptyExtensionDictionary();
}

}  // namespace

KvResult KvDbViewport::onErase(bool erasing) {
  // The entity's own answer comes first: overrides taken off for an erase it then refused would
  // be lost with the viewport still there.
  const KvResult own = KvDbEntity::eraseHook(erasing);
  if (own != eOk) return own;
  const KvDbObjectId viewportId = id();
  KvDbDatabase* database = owningDatabase();
  KvDbObjectPtr object;
  if (!database || viewportId.isNull() ||
      database->layerTableId().openCore(object, KvDb::openForReading) != eOk)
    return eOk;
  const KvDbSymbolTablePtr layers = KvDbSymbolTable::query(object.get());
  if (!layers) return eOk;
  for (auto it = layers->newIterator(); !it->done(); it->step()) {
    const KvDbObjectId layerId = it->recordId();
    // Override records come from the drawing: one that cannot be read holds no override for
    // this viewport, and must not keep the viewport from going.
    try {
      removeOverridesFromLayer(layerId, viewportId);
    } catch (const KvError& error) {
      if (KvDbHostAppServices* host = database->hostServices())
        host->reportObjectWarning(error.resultCode(), layerId);
    }
  }
  return eOk;
}
