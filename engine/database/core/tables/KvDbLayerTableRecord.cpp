#include "KvDbLayerTableRecord.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbIdMapping.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLineWeight.h"
#include "KvDbPlotStyleNameText.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar kTransparencyApp[] = u"AcCmTransparency";
const KvChar kDescriptionApp[] = u"AcAecLayerStandard";
const KvChar kDefpoints[] = u"Defpoints";

}  // namespace

// --- implementation -----------------------------------------------------------------------------

KvDbLayerTableRecordImpl* KvDbLayerTableRecordImpl::of(const KvDbObject* record) {
  return static_cast<KvDbLayerTableRecordImpl*>(KvDbObjectImpl::of(record));
}

KvDbLayerTableRecordImpl::KvDbLayerTableRecordImpl() : color_(KvCmEntityColor::kForeground) {}

int32_t KvDbLayerTableRecordImpl::findInvalidNameChar(const KvString& name, bool) const {
  return KvDbSymbolTableRecordImpl::findInvalidNameChar(name, true);
}

void KvDbLayerTableRecordImpl::putName(KvDbSymbolTableRecord* self, const KvString& name) {
  if (!id_.isNull() && name != u"0" && id_ == kvdbZeroLayerId(database_))
    throw KvError(eInvalidInput);
  KvDbSymbolTableRecordImpl::putName(self, name);
}

KvDbObjectId KvDbLayerTableRecordImpl::linetypeIdImpl() {
  // Asked of the drawing, which finds "Continuous" again when the id it kept is gone.
  if (linetypeId_.isNull() && database_) linetypeId_ = database_->continuousLinetypeId();
  return linetypeId_;
}

void KvDbLayerTableRecordImpl::putLinetypeIdImpl(KvDbObjectId id) { linetypeId_ = id; }

KvDbObjectId KvDbLayerTableRecordImpl::materialIdImpl() {
  if (materialId_.isNull() && database_) materialId_ = database_->globalMaterialId();
  return materialId_;
}

KvDbObjectId KvDbLayerTableRecordImpl::plotStyleNameId() {
  if (!plotStyleNameId_.isNull() || !database_) return plotStyleNameId_;
  const KvDbObjectId dictionaryId = database_->databaseImpl()->header_.ids.plotStyleNameDictionary;
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return plotStyleNameId_;
  const KvSmartPtr<KvDbDictionaryWithDefault> dictionary =
      KvSmartPtr<KvDbDictionaryWithDefault>::queryFrom(object.get());
  if (!dictionary)
    throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                     KvDbDictionaryWithDefault::staticClass());
  const KvDbObjectId found = dictionary->defaultId();
  // An entry of another database is used but not kept.
  if (!found.isNull() && found.owningDatabase() == database_) plotStyleNameId_ = found;
  return found;
}

bool KvDbLayerTableRecordImpl::addCloneToTable(KvDbCloneIdPair& pair, KvDbSymbolTable* table,
                                               KvDbIdMapping& map, KvDbSymbolTableRecord* record) {
  KvDbDatabase* destination = map.destinationDatabase();
  const int32_t previous = map.duplicatePolicy();
  const bool retain = destination && destination->databaseImpl()->header_.vars.VISRETAIN;
  map.setDuplicatePolicy(retain ? 1 : 2);
  try {
    const bool added = KvDbSymbolTableRecordImpl::addCloneToTable(pair, table, map, record);
    map.setDuplicatePolicy(previous);
    return added;
  } catch (...) {
    map.setDuplicatePolicy(previous);
    throw;
  }
}

bool KvDbLayerTableRecordImpl::isLayerZero() const { return name_.compareIgnoringCase(u"0") == 0; }

bool KvDbLayerTableRecordImpl::isPlottable() const {
  return plottable_ && name_.compareIgnoringCase(kDefpoints) != 0;
}

int16_t KvDbLayerTableRecordImpl::signedColorIndex(bool negateWhenOff) const {
  const int16_t index = color_.indexValue();
  return negateWhenOff && off_ ? int16_t(-index) : index;
}

KvString KvDbLayerTableRecordImpl::linetypeName() { return kvdbRecordNameOf(linetypeIdImpl()); }

KvDbObjectId kvdbZeroLayerId(KvDbDatabase* database) {
  return database ? database->zeroLayerId() : KvDbObjectId();
}

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbLayerTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kLayerTableRecord);
}

void KvDbLayerTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kLayerTableRecord,
                           &KvDbLayerTableRecord::pseudoConstructor,
                           KvDbSymbolTableRecord::staticClass());
}

void KvDbLayerTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kLayerTableRecord);
}

KvRxClass* KvDbLayerTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbLayerTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbLayerTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbLayerTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbLayerTableRecord> KvDbLayerTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbLayerTableRecord>(KvDbBuiltinType::kLayerTableRecord);
}

KvDbLayerTableRecord::KvDbLayerTableRecord()
    : KvDbSymbolTableRecord(new KvDbLayerTableRecordImpl()) {}

KvDbLayerTableRecordImpl* KvDbLayerTableRecord::layerImpl() const {
  return KvDbLayerTableRecordImpl::of(this);
}

// --- accessors ----------------------------------------------------------------------------------

namespace {

void putFlag(KvDbLayerTableRecordImpl* r, uint8_t bit, bool on) {
  r->flags_ = on ? uint8_t(r->flags_ | bit) : uint8_t(r->flags_ & ~bit);
}

}  // namespace

bool KvDbLayerTableRecord::isFrozen() const {
  requireOpenForRead();
  return (layerImpl()->flags_ & KvDbLayerFlags::kFrozen) != 0;
}

void KvDbLayerTableRecord::putFrozen(bool frozen) {
  requireOpenForWrite();
  putFlag(layerImpl(), KvDbLayerFlags::kFrozen, frozen);
}

bool KvDbLayerTableRecord::isOff() const {
  requireOpenForRead();
  return layerImpl()->off_;
}

void KvDbLayerTableRecord::putOff(bool off) {
  requireOpenForWrite();
  layerImpl()->off_ = off;
}

bool KvDbLayerTableRecord::isLocked() const {
  requireOpenForRead();
  return (layerImpl()->flags_ & KvDbLayerFlags::kLocked) != 0;
}

void KvDbLayerTableRecord::putLocked(bool locked) {
  requireOpenForWrite();
  putFlag(layerImpl(), KvDbLayerFlags::kLocked, locked);
}

bool KvDbLayerTableRecord::isFrozenInNewViewports() const {
  requireOpenForRead();
  return (layerImpl()->flags_ & KvDbLayerFlags::kFrozenInNewViewports) != 0;
}

void KvDbLayerTableRecord::putFrozenInNewViewports(bool frozen) {
  requireOpenForWrite();
  putFlag(layerImpl(), KvDbLayerFlags::kFrozenInNewViewports, frozen);
}

KvDbObjectId KvDbLayerTableRecord::fetchLinetypeId() const {
  requireOpenForRead();
  return layerImpl()->linetypeIdImpl();
}

void KvDbLayerTableRecord::putLinetypeId(KvDbObjectId id) {
  requireOpenForWrite();
  KvDbLayerTableRecordImpl* r = layerImpl();
  if (!r->database_ && !id.isNull()) r->database_ = id.owningDatabase();
  r->putLinetypeIdImpl(id);
}

int32_t KvDbLayerTableRecord::fetchLineweight() const {
  requireOpenForRead();
  return kvdbLineWeightFromIndex(layerImpl()->lineweightIndex_);
}

void KvDbLayerTableRecord::putLineweight(int32_t lineweight) {
  requireOpenForWrite();
  const int32_t index = kvdbLineWeightIndex(lineweight);
  // A value not in the table is kept as no index (0xFF), as the DXF reader keeps one; it reads
  // back as by layer, and the DWG writer writes it as by layer.
  layerImpl()->lineweightIndex_ = int8_t(index);
}

KvDbObjectId KvDbLayerTableRecord::fetchPlotStyleNameId() const {
  requireOpenForRead();
  return layerImpl()->plotStyleNameId();
}

void KvDbLayerTableRecord::putPlotStyleNameId(KvDbObjectId id) {
  requireOpenForWrite();
  layerImpl()->plotStyleNameId_ = id;
}

KvString KvDbLayerTableRecord::fetchPlotStyleName() const {
  requireOpenForRead();
  KvDbLayerTableRecordImpl* r = layerImpl();
  return kvdbPlotStyleNameText(r->database_, r->plotStyleNameId_, r->color_.indexValue());
}

KvResult KvDbLayerTableRecord::putPlotStyleName(const KvString& name) {
  requireOpenForWrite();
  KvDbLayerTableRecordImpl* r = layerImpl();
  KvDbObjectId id;
  const KvResult result = kvdbPlotStyleIdForName(r->database_, name, id);
  if (result == eOk || result == eKeyNotFound) r->plotStyleNameId_ = id;
  return result;
}

KvCmColor KvDbLayerTableRecord::fetchColor() const {
  requireOpenForRead();
  return layerImpl()->color_;
}

void KvDbLayerTableRecord::putColor(const KvCmColor& color) {
  requireOpenForWrite();
  layerImpl()->color_ = color;
}

bool KvDbLayerTableRecord::isInUse() const {
  requireOpenForRead();
  return layerImpl()->inUse_;
}

KvDbObjectId KvDbLayerTableRecord::fetchMaterialId() const {
  requireOpenForRead();
  return layerImpl()->materialIdImpl();
}

void KvDbLayerTableRecord::putMaterialId(KvDbObjectId id) {
  requireOpenForWrite();
  layerImpl()->materialId_ = id;
}

bool KvDbLayerTableRecord::isPlottable() const {
  requireOpenForRead();
  return layerImpl()->isPlottable();
}

void KvDbLayerTableRecord::putPlottable(bool plottable) {
  requireOpenForWrite();
  layerImpl()->plottable_ = plottable;
}

bool KvDbLayerTableRecord::isHidden() const {
  requireOpenForRead();
  const KvString& name = layerImpl()->name_;
  return !name.isEmpty() && name.wideText()[0] == u'*';
}

uint32_t KvDbLayerTableRecord::fetchTransparency() const {
  requireOpenForRead();
  KvDbLayerTableRecordImpl* r = layerImpl();
  if (r->transparencyCached_) return r->transparency_;
  uint32_t value = 0;
  const KvResBufPtr chain = xDataFor(KvString(kTransparencyApp));
  for (KvResBufPtr item = chain ? chain->nextInChain() : nullptr; item;
       item = item->nextInChain()) {
    if (item->groupCode() == 1071) {
      value = uint32_t(item->intValue());
      break;
    }
  }
  r->transparency_ = value;
  r->transparencyCached_ = true;
  return value;
}

void KvDbLayerTableRecord::putDescription(const KvString& description) {
  requireOpenForWrite();
  const KvString application(kDescriptionApp);
  KvResBufPtr chain = xDataFor(application);
  if (!chain) {
    KvDbDatabase* database = layerImpl()->database_;
    if (!database) throw KvError(eNoDatabase);
    database->ensureRegApp(application);
    chain = KvResBuf::createWithString(1001, application);
  }
  KvResBuf* last = chain.get();
  KvResBufPtr first, second;
  for (KvResBufPtr item = chain->nextInChain(); item; item = item->nextInChain()) {
    last = item.get();
    if (item->groupCode() != 1000 || second) continue;
    (first ? second : first) = item;
  }
  if (!first) {
    first = KvResBuf::createWithString(1000, u"");
    last->linkNext(first.get());
    last = first.get();
  }
  if (!second) {
    second = KvResBuf::createWithString(1000, u"");
    last->linkNext(second.get());
  }
  second->storeString(description);
  setXData(chain.get());
}

KvResult KvDbLayerTableRecord::eraseHook(bool erasing) {
  if (erasing) {
    const KvDbLayerTableRecordImpl* r = layerImpl();
    if (r->name_ == u"0") return eCannotBeErasedByCaller;
    if (r->database_ && !r->id_.isNull() &&
        r->database_->databaseImpl()->header_.vars.CLAYER == r->id_)
      return eCannotBeErasedByCaller;
  }
  return KvDbSymbolTableRecord::eraseHook(erasing);
}
