#include "KvDbBaseProtocolExtensions.h"

#include "KvDbBaseHatchPE.h"

#include <cmath>
#include <utility>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObjectIterator.h"
#include "KvDbSortentsTable.h"
#include "KvDbSymbolTable.h"
#include "KvGiLinetype.h"
#include "KvRxModuleSteps.h"

KV_RX_DEFINE_MEMBERS(KvDbBaseDatabasePE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbBaseLayerPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbBaseVisualStylePE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbBaseMaterialPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbBaseHatchPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbBaseBlockPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbBaseBlockRefPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbBaseLayoutPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbSetBasePlotSettingsPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbBaseSortEntsPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbBaseLongTransactionPE, KvRxObject, nullptr)

namespace {

KvStaticRxObject<KvDbBaseLayerPEImpl> gLayerPE;
KvStaticRxObject<KvDbBaseBlockPEImpl> gBlockPE;
KvStaticRxObject<KvDbBaseSortEntsPEImpl> gSortEntsPE;

// The typed cast by the class registered for a DWG type: NotThatKindOfClass for another class.
KvDbObjectPtr castByType(const KvRxObject* object, uint16_t type) {
  KvRxClass* expected = kvdbBuiltinClass(type);
  if (!object->isKindOf(expected)) kvrxThrowNotThatKindOfClass(object->dynamicClass(), expected);
  return KvDbObject::cast(object);
}

// The record as a layer, or null for a null object.
KvSmartPtr<KvDbLayerTableRecord> layerOf(const KvRxObject* layer) {
  if (!layer) return nullptr;
  castByType(layer, KvDbBuiltinType::kLayerTableRecord);
  return KvDbLayerTableRecord::cast(layer);
}

KvSmartPtr<KvDbBlockTableRecord> blockOf(const KvRxObject* block) {
  if (!block) throw KvError(eNullObjectPointer);
  castByType(block, KvDbBuiltinType::kBlockTableRecord);
  return KvSmartPtr<KvDbBlockTableRecord>(
      static_cast<KvDbBlockTableRecord*>(const_cast<KvRxObject*>(block)));
}

// Sets one flag of a layer through its setter, giving write access only for the call.
template <class Setter>
void setLayerFlag(KvRxObject* object, Setter setter) {
  const KvSmartPtr<KvDbLayerTableRecord> layer = layerOf(object);
  if (!layer) return;
  const bool upgraded = !layer->isOpenForWrite();
  if (upgraded) layer->upgradeToWrite();
  try {
    setter(*layer);
  } catch (...) {
    if (upgraded) layer->downgradeToRead();
    throw;
  }
  if (upgraded) layer->downgradeToRead();
}

}  // namespace

// ---- iterators ---------------------------------------------------------------------------------

KvRxObjectPtr KvDbProtocolIterator::currentObject() const {
  if (done()) throw KvError_InvalidIndex();
  return object();
}

KvDbLayoutIterator::KvDbLayoutIterator(std::vector<KvDbObjectPtr> layouts)
    : layouts_(std::move(layouts)) {}

KvSmartPtr<KvDbLayoutIterator> KvDbLayoutIterator::create(std::vector<KvDbObjectPtr> layouts) {
  return KvRxObjectImpl<KvDbLayoutIterator>::createObject(std::move(layouts));
}

bool KvDbLayoutIterator::done() const { return size_t(position_) >= layouts_.size(); }

bool KvDbLayoutIterator::next() {
  if (done()) return true;
  ++position_;
  return false;
}

KvRxObjectPtr KvDbLayoutIterator::object() const {
  if (done()) return nullptr;
  if (position_ < 0) throw KvError_InvalidIndex();
  return KvRxObjectPtr(layouts_[size_t(position_)].get());
}

SymbolTableIteratorWrapper::SymbolTableIteratorWrapper(KvSmartPtr<KvDbSymbolTableIterator> iterator)
    : iterator_(std::move(iterator)) {
  if (!iterator_) throw KvError(eNullObjectPointer);
}

bool SymbolTableIteratorWrapper::done() const { return iterator_->done(); }

bool SymbolTableIteratorWrapper::next() {
  iterator_->step(true, true);
  return !iterator_->done();
}

KvRxObjectPtr SymbolTableIteratorWrapper::object() const {
  if (iterator_->done()) return nullptr;
  return KvRxObjectPtr(iterator_->openRecord(KvDb::openForReading, false).get());
}

AttribIteratorWrapper::AttribIteratorWrapper(KvSmartPtr<KvDbObjectIterator> iterator,
                                             bool skipErased)
    : iterator_(std::move(iterator)), skipErased_(skipErased) {
  if (!iterator_) throw KvError(eNullObjectPointer);
  iterator_->start(true, skipErased_);
}

bool AttribIteratorWrapper::done() const { return iterator_->done(); }

bool AttribIteratorWrapper::next() {
  iterator_->step(true, skipErased_);
  return !iterator_->done();
}

KvRxObjectPtr AttribIteratorWrapper::object() const {
  if (iterator_->done()) return nullptr;
  return KvRxObjectPtr(iterator_->entity(KvDb::openForReading, !skipErased_).get());
}

LongTransWorkSetIteratorWrapper::LongTransWorkSetIteratorWrapper(
    KvSmartPtr<KvDbLongTransWorkSetIterator> iterator, bool includeRemoved, bool includeSecondary)
    : iterator_(std::move(iterator)) {
  if (!iterator_) throw KvError(eNullObjectPointer);
  iterator_->start(includeRemoved, includeSecondary);
}

bool LongTransWorkSetIteratorWrapper::done() const { return iterator_->done(); }

bool LongTransWorkSetIteratorWrapper::next() {
  if (!iterator_->done()) iterator_->step();
  return !iterator_->done();
}

KvRxObjectPtr LongTransWorkSetIteratorWrapper::object() const {
  if (iterator_->done()) return nullptr;
  KvDbObjectPtr object;
  if (iterator_->objectId().openCore(object, KvDb::openForReading, false) != eOk) return nullptr;
  return KvRxObjectPtr(object.get());
}

// ---- the base of the database extension --------------------------------------------------------

uint64_t KvBaseDatabasePEImpl::handleOf(KvDbObjectId id) const {
  return id.isNull() ? 0 : id.handle().value();
}

KvRxObject* KvBaseDatabasePEImpl::databaseOf(KvDbObjectId id) const {
  return id.isNull() ? nullptr : id.database();
}

KvDbObjectId KvBaseDatabasePEImpl::ownerOf(KvDbObjectId id) const {
  return id.isNull() ? KvDbObjectId() : id.stub()->owner();
}

bool KvBaseDatabasePEImpl::switchMultithreadedRendering(KvRxObject* database, bool on) const {
  constexpr int32_t kSharedReading = 2, kSingleThreaded = 0;
  auto* db = dynamic_cast<KvDbDatabase*>(database);
  if (!db) return false;
  const int32_t mode = db->currentMultiThreadMode();
  // A database being loaded on several threads keeps its mode: its loader ends it.
  if (mode != kSingleThreaded && mode != kSharedReading) return false;
  if (!on && mode != kSharedReading) return false;
  db->setMultiThreadMode(on ? kSharedReading : kSingleThreaded);
  return true;
}

void KvBaseDatabasePEImpl::markNoOpenLock(KvDbStub* id, bool on) const {
  kvdbStubSetNoOpenLock(id, on);
}

KvRxObjectPtr KvBaseDatabasePEImpl::openObject(KvDbObjectId id, bool forWrite) const {
  KvRxObjectPtr object = openObjectForRead(id);
  if (forWrite && object && !upgradeToWrite(object.get())) throw KvError(eNotApplicable);
  return object;
}

KvRxObjectPtr KvBaseDatabasePEImpl::openObjectForRead(KvDbObjectId id) const {
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading, false) != eOk) return nullptr;
  return KvRxObjectPtr(object.get());
}

bool KvBaseDatabasePEImpl::upgradeToWrite(KvRxObject* object) const {
  const KvDbObjectPtr dbObject = KvSmartPtr<KvDbObject>::queryFrom(object);
  if (!dbObject) return false;
  dbObject->upgradeToWrite();
  return true;
}

void KvBaseDatabasePEImpl::downgradeToRead(KvRxObject* object) const {
  if (const KvDbObjectPtr dbObject = KvSmartPtr<KvDbObject>::queryFrom(object))
    dbObject->downgradeToRead();
}

KvRxObject* KvBaseDatabasePEImpl::nullQuery(const KvRxObject*) const { return nullptr; }

bool KvBaseDatabasePEImpl::falseQuery(const KvRxObject*) const { return false; }

void KvBaseDatabasePEImpl::notImplemented() const { throw KvError(eNotImplementedYet); }

// ---- linetype descriptions ---------------------------------------------------------------------

void kvdbClearGiLinetype(KvGiLinetype& linetype) {
  linetype.setPatternLength(0.0);
  linetype.setPatternFlags(linetype.patternFlags() & ~KvGiLinetype::kPatternLengthValid);
  linetype.elements().clear();
}

void kvdbCopyLinetypeDashes(const KvDbLinetypeTableRecord& record, double scale,
                            KvGiLinetype& linetype) {
  linetype.setPatternLength(record.fetchPatternLength() / scale);
  KvArray<KvGiLinetypeElement> dashes;
  const int32_t count = record.dashCount();
  for (int32_t i = 0; i < count; ++i) {
    KvGiLinetypeElement dash;
    dash.length = record.fetchDashLengthAt(i) / scale;
    dash.styleId = record.fetchShapeStyleAt(i).stub();
    dash.shapeNumber = record.fetchShapeNumberAt(i);
    const KvGeVector2d offset = record.fetchShapeOffsetAt(i);
    dash.shapeOffset = KvGeVector2d(offset.x / scale, offset.y / scale);
    dash.shapeRotation = record.fetchShapeRotationAt(i);
    dash.shapeScale = record.fetchShapeScaleAt(i) / scale;
    dash.text = record.fetchTextAt(i);
    if (record.isRotationAbsoluteAt(i)) dash.flags |= KvGiLinetypeElement::kAbsoluteRotation;
    append(dashes, dash);
  }
  if (dashes.length() > 0) {
    linetype.elements() = dashes;
  } else {
    linetype.setPatternLength(0.0);
    linetype.elements().clear();
  }
  linetype.setPatternFlags(linetype.patternFlags() & ~KvGiLinetype::kPatternLengthValid);
}

// ---- layers ------------------------------------------------------------------------------------

KvString KvDbBaseLayerPEImpl::layerName(const KvRxObject* layer) const {
  const KvSmartPtr<KvDbLayerTableRecord> record = layerOf(layer);
  return record ? record->fetchName() : KvString();
}

bool KvDbBaseLayerPEImpl::isOff(const KvRxObject* layer) const {
  const KvSmartPtr<KvDbLayerTableRecord> record = layerOf(layer);
  return record && record->isOff();
}

bool KvDbBaseLayerPEImpl::isFrozen(const KvRxObject* layer) const {
  const KvSmartPtr<KvDbLayerTableRecord> record = layerOf(layer);
  return record && record->isFrozen();
}

void KvDbBaseLayerPEImpl::setOff(KvRxObject* layer, bool off) const {
  setLayerFlag(layer, [off](KvDbLayerTableRecord& record) { record.putOff(off); });
}

void KvDbBaseLayerPEImpl::setFrozen(KvRxObject* layer, bool frozen) const {
  setLayerFlag(layer, [frozen](KvDbLayerTableRecord& record) { record.putFrozen(frozen); });
}

bool KvDbBaseLayerPEImpl::fillGiLinetype(const KvRxObject* layer, KvGiLinetype& linetype) const {
  const KvSmartPtr<KvDbLayerTableRecord> record = layerOf(layer);
  if (!record) return false;
  KvDbObjectPtr object;
  if (record->fetchLinetypeId().openCore(object, KvDb::openForReading, false) != eOk) {
    kvdbClearGiLinetype(linetype);
    return false;
  }
  castByType(object.get(), KvDbBuiltinType::kLinetypeTableRecord);
  kvdbCopyLinetypeDashes(*KvDbLinetypeTableRecord::query(object.get()), 1.0, linetype);
  return true;
}

// ---- blocks ------------------------------------------------------------------------------------

bool KvDbBaseBlockPEImpl::isEntityListChanged(const KvRxObject* block) const {
  const KvSmartPtr<KvDbBlockTableRecord> record = blockOf(block);
  record->requireOpenForRead();
  return (KvDbBlockTableRecordImpl::of(record.get())->statusWord_ &
          KvDbBlockStatus::kEntitiesChanged) != 0;
}

bool KvDbBaseBlockPEImpl::isExternalReference(const KvRxObject* block) const {
  return blockOf(block)->isExternalReference();
}

KvRxObject* KvDbBaseBlockPEImpl::xrefDatabase(const KvRxObject* block) const {
  return blockOf(block)->xrefDatabase();
}

KvDbObjectId KvDbBaseBlockPEImpl::layoutId(const KvRxObject* block) const {
  return blockOf(block)->owningLayoutId();
}

bool KvDbBaseBlockPEImpl::isAnonymous(const KvRxObject* block) const {
  return blockOf(block)->isAnonymous();
}

KvString KvDbBaseBlockPEImpl::blockName(const KvRxObject* block) const {
  return blockOf(block)->fetchName();
}

// ---- draw-order tables -------------------------------------------------------------------------

KvDbObjectId KvDbBaseSortEntsPEImpl::blockId(KvRxObject* sortentsTable) const {
  return kvdbRequireArgument<KvDbSortentsTable>(sortentsTable)->owningBlockId();
}

// ---- registration ------------------------------------------------------------------------------

namespace {

constexpr KvRxClassRegistration kExtensionClasses[] = {
    kvrxRegistrationOf<KvDbBaseDatabasePE>(),    kvrxRegistrationOf<KvDbBaseLayerPE>(),
    kvrxRegistrationOf<KvDbBaseVisualStylePE>(), kvrxRegistrationOf<KvDbBaseMaterialPE>(),
    kvrxRegistrationOf<KvDbBaseBlockPE>(),       kvrxRegistrationOf<KvDbBaseBlockRefPE>(),
    kvrxRegistrationOf<KvDbBaseLayoutPE>(),      kvrxRegistrationOf<KvDbSetBasePlotSettingsPE>(),
    kvrxRegistrationOf<KvDbBaseSortEntsPE>(),    kvrxRegistrationOf<KvDbBaseLongTransactionPE>(),
    kvrxRegistrationOf<KvDbBaseHatchPE>(),
};

}  // namespace

void kvdbRegisterBaseProtocolExtensions() {
  size_t registered = 0;
  try {
    for (const KvRxClassRegistration& c : kExtensionClasses) {
      c.registerClass();
      ++registered;
    }
    kvdbBuiltinClass(KvDbBuiltinType::kLayerTableRecord)
        ->addExtension(KvDbBaseLayerPE::staticClass(), &gLayerPE);
    kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord)
        ->addExtension(KvDbBaseBlockPE::staticClass(), &gBlockPE);
    KvDbSortentsTable::staticClass()->addExtension(KvDbBaseSortEntsPE::staticClass(),
                                                   &gSortEntsPE);
  } catch (...) {
    if (KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord))
      c->removeExtension(KvDbBaseBlockPE::staticClass());
    if (KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kLayerTableRecord))
      c->removeExtension(KvDbBaseLayerPE::staticClass());
    for (size_t i = registered; i > 0; --i)
      kExtensionClasses[i - 1].unregisterClass();
    throw;
  }
}

void kvdbUnregisterBaseProtocolExtensions() {
  if (KvRxClass* c = KvDbSortentsTable::staticClass())
    c->removeExtension(KvDbBaseSortEntsPE::staticClass());
  if (KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord))
    c->removeExtension(KvDbBaseBlockPE::staticClass());
  if (KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kLayerTableRecord))
    c->removeExtension(KvDbBaseLayerPE::staticClass());
  for (size_t i = std::size(kExtensionClasses); i > 0; --i)
    kExtensionClasses[i - 1].unregisterClass();
}
