// The annotative hooks of the entity base that the conversions of annotative classes call: which
// representation stands for the current annotation scale, which one is the default after an
// older file was read, and the annotative flag of the "AcadAnnotative" data.
#include <vector>

#include "KvDbAnnotationScaleReference.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbSymbolTable.h"
#include "KvResBuf.h"

namespace {

const KvChar kScalesCollection[] = u"ACDB_ANNOTATIONSCALES";
const KvChar kAnnotativeApp[] = u"AcadAnnotative";
const KvChar kDecompositionApp[] = u"AcadAnnotativeDecomposition";
// The last version whose MText keeps its own current-scale representation on reading.
constexpr KvDb::DwgVersion kMTextKeepsItsScale = KvDb::kDwgAC1027;

bool isDefault(const KvDbContextDataEntry& entry) {
  return entry.data && entry.data->contextDataImpl()->isDefault;
}

void setDefault(const KvDbContextDataEntry& entry, bool value) {
  if (entry.data) entry.data->contextDataImpl()->isDefault = value;
}

// "AcadAnnotative" with 1070 1 after its opening 1002.
bool isAnnotativeObject(const KvDbObject* self) {
  const KvResBufPtr chain = self->xDataFor(KvString(kAnnotativeApp));
  for (KvResBufPtr item = chain ? chain->nextInChain() : nullptr; item; item = item->nextInChain())
    if (item->groupCode() == 1002) {
      const KvResBufPtr value = item->nextInChain();
      return value && value->groupCode() == 1070 && value->int16Value() == 1;
    }
  return false;
}

}  // namespace

KvDbObjectContextDataPtr KvDbEntityImpl::currentContextData() {
  KvDbContextDataSubManager* scales =
      contextDataManager() ? contextDataManager()->subManager(KvString(kScalesCollection)) : nullptr;
  if (!database_ || !scales || scales->entries().empty()) return nullptr;
  if (const KvSmartPtr<KvDbObjectContext> current = database_->currentAnnotationScale())
    if (KvDbObjectContextDataPtr data = scales->dataForContext(current.get())) return data;
  if (KvDbObjectContextDataPtr data = scales->defaultData()) return data;
  const KvDbContextDataEntry& first = scales->entries().front();
  setDefault(first, true);
  return first.data;
}

void KvDbEntityImpl::applyDefaultContextData(KvDbObject* self) {
  KvDbContextDataSubManager* scales =
      contextDataManager() ? contextDataManager()->subManager(KvString(kScalesCollection)) : nullptr;
  if (!scales) return;
  if (const KvDbObjectContextDataPtr data = scales->defaultData())
    applyContextData(self, data.get());
}

void KvDbEntityImpl::applyContextData(KvDbObject*, KvDbObjectContextData*) {}

void KvDbEntityImpl::restoreAnnotativeLayer(KvDbObject* self) {
  KvDbEntity* entity = KvDbEntity::cast(self).get();
  if (!entity || !database_ || layerId_.isNull()) return;
  KvDbObjectPtr layer;
  if (layerId_.openCore(layer, KvDb::openForReading, true) != eOk) layer = nullptr;
  if (!layer || !layer->xDataFor(KvString(kDecompositionApp))) {
    // A layer that is gone leaves the entity on the one layer every drawing has.
    if (layerId_.objectErased() && !KvDbLayerTableRecord::cast(layerId_.open().get())) {
      KvDbObjectPtr table;
      if (database_->layerTableId().openCore(table, KvDb::openForReading) != eOk) return;
      const KvSmartPtr<KvDbSymbolTable> layers = KvDbSymbolTable::cast(table.get());
      const KvDbObjectId zero = layers ? layers->fetchRecordId(KvString(u"0")) : KvDbObjectId();
      if (!zero.isNull()) kvdbPutLayerForFileForm(entity, zero);
    }
    return;
  }
  KvDbObjectId former;
  const KvDbObjectId scaleId = kvdbAnnotationScaleReference(layerId_, &former);
  layer = nullptr;
  if (const KvDbObjectContextPtr scale = kvdbAnnotationScaleContextOf(database_, scaleId)) {
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(self);
    if (extension && !extension->hasContextData(self, scale.get()) &&
        extension->attachContext(self, scale.get()) == eOk)
      if (const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
              KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(self))
        annotative->setAnnotative(self, true);
  }
  if (!former.isNull() && !former.objectErased() &&
      KvDbLayerTableRecord::cast(former.open().get()))
    kvdbPutLayerForFileForm(entity, former);
}

void KvDbEntityImpl::fixDefaultContextData(KvDbObject* self, int32_t, KvDb::DwgVersion version) {
  KvDbContextDataSubManager* scales =
      contextDataManager() ? contextDataManager()->subManager(KvString(kScalesCollection)) : nullptr;
  if (!scales || scales->entries().empty()) return;
  std::vector<KvDbContextDataEntry>& entries = scales->entries();
  // Exactly one default: the first entry of the default's scale, else the first entry.
  const KvDbContextDataEntry* flagged = nullptr;
  for (const KvDbContextDataEntry& e : entries)
    if (isDefault(e)) {
      flagged = &e;
      break;
    }
  const KvDbObjectContext* scale = flagged && flagged->data ? flagged->data->context() : nullptr;
  const KvDbContextDataEntry* keeper = nullptr;
  for (const KvDbContextDataEntry& e : entries)
    if (!keeper && (!scale || (e.data && e.data->matchesContext(scale)))) keeper = &e;
  if (!keeper) keeper = &entries.front();
  for (const KvDbContextDataEntry& e : entries)
    setDefault(e, &e == keeper);

  KvDbObjectContextDataPtr current;
  if (database_)
    if (const KvSmartPtr<KvDbObjectContext> scaleNow = database_->currentAnnotationScale())
      current = scales->dataForContext(scaleNow.get());
  const bool mtextOfItsOwn = version > kMTextKeepsItsScale && self->dynamicClass() &&
                             self->dynamicClass() == kvdbBuiltinClass(KvDbBuiltinType::kMText);
  if (isAnnotativeObject(self) || (!current && !mtextOfItsOwn))
    applyContextData(self, current ? current.get() : keeper->data.get());
}

void KvDbEntityImpl::clearAnnotativeFlag(KvDbObject* object, const KvResBuf* xdata) {
  object->setXData(xdata);
  const KvResBufPtr chain = object->xDataFor(KvString(kAnnotativeApp));
  int seen = 0;
  for (KvResBufPtr item = chain ? chain->nextInChain() : nullptr; item; item = item->nextInChain())
    if (item->groupCode() == 1070 && ++seen == 2) {
      item->storeInt16(0);
      object->setXData(chain.get());
      return;
    }
}
