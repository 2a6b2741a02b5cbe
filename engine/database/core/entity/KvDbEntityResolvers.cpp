#include "KvDbEntityResolvers.h"

#include "KvDbDatabase.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbNamedColors.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

std::unique_ptr<DxfLoadResolver> kvdbCreateMissingLayerResolver(const KvDbEntity* entity,
                                                                const KvString& layerName) {
  return std::make_unique<MissingLayerReferenceResolver>(entity ? entity->id() : KvDbObjectId(),
                                                         layerName);
}

std::unique_ptr<DxfLoadResolver> kvdbCreateColorNameResolver(const KvDbEntity* entity,
                                                             const KvString& key) {
  return std::make_unique<ColorNameDxfLoadResolver>(entity ? entity->id() : KvDbObjectId(), key);
}

void ColorNameDxfLoadResolver::resolve(KvDbDatabase*) {
  if (entity_.isNull() || entity_.objectErased()) return;
  KvDbObjectPtr object = entity_.openOrThrow(KvDb::openForWriting);
  KvDbEntity* entity = KvDbEntity::cast(object.get()).get();
  if (!entity) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
  kvdbColorIdForName(entity, key_);
}

void kvdbAddDxfLoadResolver(KvDbDxfFiler& filer, std::unique_ptr<DxfLoadResolver> resolver) {
  if (!resolver) return;
  KvDbFilerController* controller = filer.controller();
  if (controller && controller->asDxfLoader()) {
    controller->addDxfLoadResolver(std::move(resolver));
    return;
  }
  resolver->resolve(filer.database());
}

void MissingLayerReferenceResolver::resolve(KvDbDatabase* database) {
  if (entity_.isNull() || entity_.objectErased()) return;
  KvDbObjectPtr object = entity_.openOrThrow(KvDb::openForWriting);
  KvDbEntity* entity = KvDbEntity::cast(object.get()).get();
  if (!entity) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
  if (!database) database = entity->owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId tableId = database->layerTableId();
  KvDbObjectPtr tableObject = tableId.openOrThrow(KvDb::openForReading);
  KvDbSymbolTable* table = KvDbSymbolTable::cast(tableObject.get()).get();
  if (!table)
    throw KvError_NotThatKindOfClass(tableObject->dynamicClass(), KvDbSymbolTable::staticClass());
  KvDbObjectId layer = table->fetchRecordId(layerName_);
  if (layer.isNull()) {
    const KvString className(u"AcDbLayerTableRecord");
    const KvRxDictionaryPtr classes = kvrxClassDictionary();
    KvRxClass* layerClass =
        classes ? static_cast<KvRxClass*>(classes->lookup(className).get()) : nullptr;
    KvSmartPtr<KvDbSymbolTableRecord> record;
    if (layerClass) record = KvDbSymbolTableRecord::cast(layerClass->newInstance().get());
    if (!record) {
      if (KvDbHostAppServices* host = database->hostServices())
        host->reportWarningText(KvString(u"Layer \"") + layerName_ +
                                KvString(u"\" cannot be created: class ") + className +
                                KvString(u" is not registered"));
      return;
    }
    // No database flag here asks for the unchecked name: the setter always checks it, and a
    // name no layer may bear is reported below instead of being stored.
    try {
      record->putName(layerName_);
    } catch (const KvError& e) {
      if (e.resultCode() != eInvalidSymbolTableName) throw;
      // A damaged file's name that no layer may bear: the entity goes on layer 0 instead of the
      // whole drawing failing, and is named.
      if (KvDbHostAppServices* host = database->hostServices())
        host->reportWarningText(kvdbObjectDescription(entity) + KvString(u": layer name \"") +
                                layerName_ +
                                KvString(u"\" is no valid name: the entity goes on layer 0"));
      const KvDbObjectId zero = table->fetchRecordId(KvString(u"0"));
      if (!zero.isNull()) entity->putLayerId(zero, true, false);
      return;
    }
    tableObject->upgradeToWrite();
    layer = table->addRecord(record.get());
  }
  entity->putLayerId(layer, true, false);
}

void KvDbFilerController::addDxfLoadResolver(std::unique_ptr<DxfLoadResolver> resolver) {
  if (resolver) dxfResolvers_.push_back(std::move(resolver));
}

void KvDbFilerController::runDxfLoadResolvers() {
  // Newest first, one at a time off the list: a resolver that adds another while it resolves
  // (a record it creates may need fixing up in turn) has that one run next, not lost. A resolver
  // that throws leaves the rest pending; the controller releases them unrun.
  while (!dxfResolvers_.empty()) {
    std::unique_ptr<DxfLoadResolver> next = std::move(dxfResolvers_.back());
    dxfResolvers_.pop_back();
    if (next) next->resolve(database());
  }
}
