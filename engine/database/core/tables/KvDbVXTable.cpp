#include "KvDbVXTable.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbLoadSteps.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"

namespace {

constexpr uint8_t kViewportOn = 0x01;

class VXTableImpl : public KvDbSymbolTableImpl {
 public:
  bool needsUniqueName(const KvDbObject*) const override { return false; }
  bool acceptsRecordClass(const KvRxClass* recordClass) const override {
    const KvRxClass* base = KvDbSymbolTableRecord::staticClass();
    return recordClass && base && recordClass->derivesFrom(base);
  }
  KvString tableDxfName() const override { return KvString(u"SYMBOL_TABLE_RECORD"); }
  // Files after R2000 have no VX table: it goes with its records before such a DWG save.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    if (format != kFileTypeDwg || version <= KvDb::kDwgAC1015) return;
    KvDbSymbolTableImpl::downgradeForSave(self, format, version);
    self->setErased(true);
  }
};

class VXRecordImpl : public KvDbSymbolTableRecordImpl {
 public:
  int32_t findInvalidNameChar(const KvString&, bool) const override { return -1; }
  // Names mark the layout's first viewport and need not be unique: the name index is no guide.
  void putName(KvDbSymbolTableRecord*, const KvString& name) override { assignName(name); }
  // Only a DWG save after R2000 drops the record; R2000 files and DXF files keep it.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    if (format == kFileTypeDwg && version > KvDb::kDwgAC1015) self->setErased(true);
  }
  // A DWG read hands the record's on/off state to its viewport; files of other kinds keep the
  // viewport's own.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbSymbolTableRecordImpl::upgradeAfterLoad(self, format, version);
    if (id_.isNull() || format != kFileTypeDwg || viewportId.isNull()) return;
    KvDbObjectPtr viewport;
    if (viewportId.openCore(viewport, KvDb::openForWriting) != eOk || !viewport) return;
    const KvRxClass* viewportClass = kvdbBuiltinClass(KvDbBuiltinType::kViewport);
    if (!viewportClass || !viewport->isKindOf(viewportClass)) {
      // A damaged link in this table of display states must not make the drawing unreadable,
      // recovery included: the record is passed over with a warning.
      if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
        host->reportWarningText(kvdbObjectDescription(self) + u": viewport " +
                                kvdbObjectDescription(viewport.get()) + u" - Ignored");
      return;
    }
    kvdbRunObjectStep(kvdbSwitchViewportStep, viewport.get(), (flags_ & kViewportOn) ? 1 : 0);
  }
  KvDbObjectId viewportId;
  KvDbObjectId nextRecordId;
};

VXRecordImpl* implOf(const KvDbObject* record) {
  return static_cast<VXRecordImpl*>(KvDbObjectImpl::of(record));
}

}  // namespace

// --- table --------------------------------------------------------------------------------------

KvRxClass* KvDbVXTable::staticClass() { return kvdbBuiltinClass(KvDbBuiltinType::kVXTable); }

void KvDbVXTable::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kVXTable, &KvDbVXTable::pseudoConstructor,
                           KvDbSymbolTable::staticClass());
}

void KvDbVXTable::unregisterClass() { kvdbUnregisterBuiltinClass(KvDbBuiltinType::kVXTable); }

KvRxClass* KvDbVXTable::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbVXTable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTable::extensionFor(requested);
}

KvRxObjectPtr KvDbVXTable::pseudoConstructor() { return KvRxObjectPtr(new KvDbVXTable(), kvAdopt); }

KvSmartPtr<KvDbVXTable> KvDbVXTable::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbVXTable>(KvDbBuiltinType::kVXTable);
}

KvDbVXTable::KvDbVXTable() : KvDbSymbolTable(new VXTableImpl()) {}

KvDbObjectId KvDbVXTable::addRecord(KvDbSymbolTableRecord* record) {
  if (!record) throw KvError(eNullObjectPointer);
  requireOpenForWrite();
  KvDbSymbolTableImpl* t = tableImpl();
  if (t->items_.size() == 1) {
    if (const KvSmartPtr<KvDbVXTableRecord> vx = KvDbVXTableRecord::query(record))
      vx->putName(KvString(u"1"));
    else
      record->recordImpl()->assignName(KvString(u"1"));
    return KvDbSymbolTable::addRecord(record);
  }
  KvDbObjectId id = KvDbObjectImpl::of(record)->id_;
  if (!id.isNull()) {
    record->assignOwnerId(t->id_);
  } else {
    if (!t->database_) throw KvError(eNoDatabase);
    id = t->database_->addObject(record, t->id_);
  }
  t->appendLoadedItem(id);
  return id;
}

// --- record -------------------------------------------------------------------------------------

KvRxClass* KvDbVXTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kVXTableRecord);
}

void KvDbVXTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kVXTableRecord, &KvDbVXTableRecord::pseudoConstructor,
                           KvDbSymbolTableRecord::staticClass());
}

void KvDbVXTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kVXTableRecord);
}

KvRxClass* KvDbVXTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbVXTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbVXTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbVXTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbVXTableRecord> KvDbVXTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbVXTableRecord>(KvDbBuiltinType::kVXTableRecord);
}

KvDbVXTableRecord::KvDbVXTableRecord() : KvDbSymbolTableRecord(new VXRecordImpl()) {}

void KvDbVXTableRecord::putName(const KvString& name) {
  requireOpenForWrite();
  implOf(this)->assignName(name);
}

bool KvDbVXTableRecord::isViewportOn() const {
  requireOpenForRead();
  return (implOf(this)->flags_ & kViewportOn) != 0;
}

void KvDbVXTableRecord::setViewportOn(bool on) {
  requireOpenForWrite();
  uint8_t& flags = implOf(this)->flags_;
  flags = on ? uint8_t(flags | kViewportOn) : uint8_t(flags & ~kViewportOn);
}

KvDbObjectId KvDbVXTableRecord::fetchViewportId() const {
  requireOpenForRead();
  return implOf(this)->viewportId;
}

void KvDbVXTableRecord::putViewportId(KvDbObjectId id) {
  requireOpenForWrite();
  implOf(this)->viewportId = id;
}

KvDbObjectId KvDbVXTableRecord::fetchNextRecordId() const {
  requireOpenForRead();
  return implOf(this)->nextRecordId;
}

void KvDbVXTableRecord::putNextRecordId(KvDbObjectId id) {
  requireOpenForWrite();
  implOf(this)->nextRecordId = id;
}

void KvDbVXTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDwgFields(filer);
  const VXRecordImpl* r = implOf(this);
  filer.writeBool(r->flags_ & kViewportOn);
  filer.writeSoftPointerRef(r->viewportId);
  filer.writeHardPointerRef(r->nextRecordId);
}

void KvDbVXTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbSymbolTableRecord::readDwgFields(filer);
  VXRecordImpl* r = implOf(this);
  r->flags_ =
      filer.readBool() ? uint8_t(r->flags_ | kViewportOn) : uint8_t(r->flags_ & ~kViewportOn);
  filer.readSoftPointerRef(r->viewportId);
  filer.readHardPointerRef(r->nextRecordId);
}

void KvDbVXTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDxfFields(filer);
  const VXRecordImpl* r = implOf(this);
  filer.writeBool(290, r->flags_ & kViewportOn);
  filer.writeObjectId(338, r->viewportId);
  filer.writeObjectId(348, r->nextRecordId);
}
