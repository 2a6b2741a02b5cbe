#include "KvDbLinetypeTableRecord.h"

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDgnLSPE.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHostAppServices.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"

namespace {

constexpr uint16_t kValidDashFlags = 15;

// Host message numbers of the audit.
constexpr int32_t kMsgNotReal = 534;
constexpr int32_t kMsgNotAbove = 545;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToReal = 551;
constexpr int32_t kMsgSetTo = 552;
constexpr int32_t kMsgDashCount = 683;
constexpr int32_t kMsgBadElement = 684;
constexpr int32_t kMsgContinuousLength = 685;
constexpr int32_t kMsgDescription = 686;

const KvGiLinetypeElement& dashOf(const KvDbLinetypeTableRecord* record, int32_t index) {
  record->requireOpenForRead();
  const KvDbLinetypeTableRecordImpl* r = record->linetypeImpl();
  if (index < 0 || index >= r->elementCount()) throw KvError(eInvalidIndex);
  return r->elementAt(index);
}

// The name that a special linetype of the database must keep, or null for another record.
const KvChar* requiredNameOf(KvDbDatabase* database, KvDbObjectId id) {
  if (!database || id.isNull()) return nullptr;
  if (id == database->continuousLinetypeId()) return u"Continuous";
  if (id == database->byLayerLinetypeId()) return u"ByLayer";
  if (id == database->byBlockLinetypeId()) return u"ByBlock";
  return nullptr;
}

}  // namespace

// --- implementation -----------------------------------------------------------------------------

KvDbLinetypeTableRecordImpl* KvDbLinetypeTableRecordImpl::of(const KvDbObject* record) {
  return static_cast<KvDbLinetypeTableRecordImpl*>(KvDbObjectImpl::of(record));
}

void KvDbLinetypeTableRecordImpl::putName(KvDbSymbolTableRecord* self, const KvString& name) {
  if (const KvChar* required = requiredNameOf(database_, id_)) {
    if (kvdbCompareRecordNames(name, KvString(required)) != 0) throw KvError(eInvalidInput);
  }
  KvDbSymbolTableRecordImpl::putName(self, name);
}

void KvDbLinetypeTableRecordImpl::resolveXrefBlockFromName(const KvDbSymbolTable* blockTable) {
  KvDbSymbolTableRecordImpl::resolveXrefBlockFromName(blockTable);
  for (const KvGiLinetypeElement& dash : elements()) {
    const KvDbObjectId styleId(dash.styleId);
    KvDbObjectPtr object;
    if (styleId.isNull() || styleId.openCore(object, KvDb::openForReading) != eOk) continue;
    // Flag 0x01 is a shape file only on a text style; on a layer it means frozen.
    const KvSmartPtr<KvDbTextStyleTableRecord> style =
        KvDbTextStyleTableRecord::query(object.get());
    if (!style || !kvdbIsShapeFileStyle(style.get())) continue;
    KvDbSymbolTableRecordImpl* s = style->recordImpl();
    if (!(s->flags_ & KvDbRecordFlags::kXrefDependent) || !s->xrefBlockId_.isNull()) continue;
    style->upgradeToWrite();
    s->xrefBlockId_ = xrefBlockId_;
    if (xrefBlockId_.isNull())
      s->flags_ &= uint8_t(~KvDbRecordFlags::kXrefDependent);
    else
      s->flags_ |= KvDbRecordFlags::kXrefDependent;
  }
}

int32_t kvdbAuditLinetypeDescription(KvString& description, bool fixing) {
  int32_t found = 0;
  KvString kept;
  for (int32_t i = 0; i < description.length(); ++i) {
    const KvChar c = description[i];
    if (c >= 1 && c <= 31) {
      ++found;
      continue;
    }
    kept += c;
  }
  if (found && fixing) description = kept;
  return found;
}

void KvDbLinetypeTableRecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbSymbolTableRecordImpl::audit(self, info);
  const bool fixing = info.isFixing();
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  auto text = [host](int32_t id, auto... args) {
    return host ? host->formatMessageText(id, args...) : KvString();
  };
  int32_t errors = 0;
  if (elementCount() == 1) {
    ++errors;
    info.printError(self, text(kMsgDashCount), text(kMsgInvalid), KvString(u"Continuous"));
    if (fixing) {
      elements().clear();
      setPatternLength(0.0);
    }
  } else {
    for (int32_t i = 0; i < elementCount(); ++i) {
      if (elementAt(i).flags <= kValidDashFlags) continue;
      ++errors;
      info.printError(self, text(kMsgBadElement), text(kMsgNotAbove, int(kValidDashFlags)),
                      text(kMsgSetTo, 0));
      if (fixing) writableElementAt(i) = KvGiLinetypeElement();
    }
  }
  if (elementCount() == 0 && patternLength() != 0.0) {
    ++errors;
    info.printError(self, text(kMsgContinuousLength), text(kMsgNotReal, 0.0),
                    text(kMsgSetToReal, 0.0));
    if (fixing) setPatternLength(0.0);
  }
  if (kvdbAuditLinetypeDescription(description_, fixing) > 0) {
    ++errors;
    info.printError(self, text(kMsgDescription), description_, KvString());
  }
  if (errors) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}

KV_RX_DEFINE_MEMBERS(KvDbDgnLSPE, KvRxObject, nullptr)

// --- record -------------------------------------------------------------------------------------

KvRxClass* KvDbLinetypeTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kLinetypeTableRecord);
}

void KvDbLinetypeTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kLinetypeTableRecord,
                           &KvDbLinetypeTableRecord::pseudoConstructor,
                           KvDbSymbolTableRecord::staticClass());
}

void KvDbLinetypeTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kLinetypeTableRecord);
}

KvRxClass* KvDbLinetypeTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbLinetypeTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbLinetypeTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbLinetypeTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbLinetypeTableRecord> KvDbLinetypeTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbLinetypeTableRecord>(
      KvDbBuiltinType::kLinetypeTableRecord);
}

KvDbLinetypeTableRecord::KvDbLinetypeTableRecord()
    : KvDbSymbolTableRecord(new KvDbLinetypeTableRecordImpl()) {}

KvDbLinetypeTableRecordImpl* KvDbLinetypeTableRecord::linetypeImpl() const {
  return KvDbLinetypeTableRecordImpl::of(this);
}

KvString KvDbLinetypeTableRecord::fetchDescription() const {
  requireOpenForRead();
  return linetypeImpl()->description_;
}

void KvDbLinetypeTableRecord::putDescription(const KvString& description) {
  requireOpenForWrite();
  linetypeImpl()->description_ = description;
}

uint8_t KvDbLinetypeTableRecord::fetchAlignment() const {
  requireOpenForRead();
  return linetypeImpl()->alignment_;
}

int32_t KvDbLinetypeTableRecord::dashCount() const {
  requireOpenForRead();
  return linetypeImpl()->elementCount();
}

double KvDbLinetypeTableRecord::fetchPatternLength() const {
  requireOpenForRead();
  return linetypeImpl()->patternLength();
}

double KvDbLinetypeTableRecord::fetchDashLengthAt(int32_t index) const {
  return dashOf(this, index).length;
}

KvDbObjectId KvDbLinetypeTableRecord::fetchShapeStyleAt(int32_t index) const {
  return KvDbObjectId(dashOf(this, index).styleId);
}

uint16_t KvDbLinetypeTableRecord::fetchShapeNumberAt(int32_t index) const {
  const KvGiLinetypeElement& dash = dashOf(this, index);
  return (dash.flags & KvGiLinetypeElement::kShape) ? dash.shapeNumber : uint16_t(0);
}

KvGeVector2d KvDbLinetypeTableRecord::fetchShapeOffsetAt(int32_t index) const {
  return dashOf(this, index).shapeOffset;
}

double KvDbLinetypeTableRecord::fetchShapeScaleAt(int32_t index) const {
  return dashOf(this, index).shapeScale;
}

bool KvDbLinetypeTableRecord::isRotationAbsoluteAt(int32_t index) const {
  return (dashOf(this, index).flags & KvGiLinetypeElement::kAbsoluteRotation) != 0;
}

double KvDbLinetypeTableRecord::fetchShapeRotationAt(int32_t index) const {
  return dashOf(this, index).shapeRotation;
}

KvString KvDbLinetypeTableRecord::fetchTextAt(int32_t index) const {
  return dashOf(this, index).text;
}

KvResult KvDbLinetypeTableRecord::eraseHook(bool erasing) {
  if (erasing) {
    const KvDbLinetypeTableRecordImpl* r = linetypeImpl();
    KvDbDatabase* database = r->database_;
    if (database && !r->id_.isNull() &&
        (requiredNameOf(database, r->id_) ||
         r->id_ == database->databaseImpl()->header_.vars.CELTYPE))
      return eCannotBeErasedByCaller;
  }
  return KvDbSymbolTableRecord::eraseHook(erasing);
}
